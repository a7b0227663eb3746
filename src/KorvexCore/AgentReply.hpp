#pragma once
// One agent turn's reply read into its outcome: a whole-file write, the next
// command, the end of the task, a broken write the model must be told about,
// or nothing usable. File writes take precedence, so a reply with a misspelt
// write header anywhere is never run as a command.

#include <string>
#include <string_view>
#include <variant>

#include "KorvexCore/AgentTool.hpp"

namespace korvex {

struct AgentReply {
  struct Write {
    AgentToolCall::WriteFile write;
    friend bool operator==(const Write&, const Write&) = default;
  };
  struct Command {
    std::string text;  // trimmed, never empty
    friend bool operator==(const Command& a, const Command& b) { return text::canonicallyEqual(a.text, b.text); }
  };
  struct Done {
    std::string text;  // trimmed, possibly empty
    friend bool operator==(const Done& a, const Done& b) { return text::canonicallyEqual(a.text, b.text); }
  };
  using InvalidTool = AgentTool::InvalidTool;
  struct Untagged {
    friend bool operator==(const Untagged&, const Untagged&) = default;
  };
  using Result = std::variant<Write, Command, Done, InvalidTool, Untagged>;

  static Result parse(std::string_view reply);

  AgentReply() = delete;

 private:
  static Result parseCommandOrDone(std::string_view reply);
};

}  // namespace korvex
