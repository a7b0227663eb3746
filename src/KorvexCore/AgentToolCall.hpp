#pragma once
// The agent's next step as the model proposed it: a command, the end of the
// task, or one whole-file write.

#include <string>
#include <variant>

#include "Platform/Text.hpp"

namespace korvex {

struct AgentToolCall {
  // A proposed whole-file write. Equal only when byte for byte equal: a path
  // that differs only in composed versus decomposed accents names another
  // file.
  struct WriteFile {
    std::string path;      // as the model wrote it, trimmed; neither resolved nor normalised
    std::string contents;  // every body line followed by a line feed, or empty
    friend bool operator==(const WriteFile&, const WriteFile&) = default;
  };
  struct Command {
    std::string text;
    friend bool operator==(const Command& a, const Command& b) { return text::canonicallyEqual(a.text, b.text); }
  };
  struct Done {
    std::string text;
    friend bool operator==(const Done& a, const Done& b) { return text::canonicallyEqual(a.text, b.text); }
  };
  std::variant<Command, Done, WriteFile> value;
  friend bool operator==(const AgentToolCall&, const AgentToolCall&) = default;
};

}  // namespace korvex
