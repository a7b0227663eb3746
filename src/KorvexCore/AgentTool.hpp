#pragma once
// The whole-file write of the agent protocol: its contract text and its
// strict parser. A reply that is, or looks like, a write but breaks the
// grammar is refused with a sentence for the model, never half read and
// never taken for a command. The reply is untrusted: it is bounded before it
// is read, and every step is linear in its length.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "KorvexCore/AgentToolCall.hpp"

namespace korvex {

struct AgentTool {
  static const std::string& writeFileContract();

  struct Write {
    AgentToolCall::WriteFile write;
    friend bool operator==(const Write&, const Write&) = default;
  };
  struct InvalidTool {
    std::string message;
    friend bool operator==(const InvalidTool&, const InvalidTool&) = default;
  };
  struct NotATool {
    friend bool operator==(const NotATool&, const NotATool&) = default;
  };
  using ParseResult = std::variant<Write, InvalidTool, NotATool>;

  // Far above a 1,024-token answer, and a file of the largest size a preview
  // reads plus its fences.
  static constexpr std::size_t maxReplyBytes = 4 * 1024 * 1024 + 64 * 1024;
  static constexpr std::size_t maxPathBytes = 4096;
  static constexpr std::string_view replyTooLong = "The reply is too long to read as one step.";

  static ParseResult parseWriteFile(std::string_view reply);

  // The reply's lines: a line ends at a line feed, a carriage return or the
  // pair; empty lines are kept. The views point into `storage`.
  static std::vector<std::string_view> splitLines(std::string& storage, std::string_view reply);

  // Removes every default-ignorable, control (Cc) and format (Cf) scalar.
  static std::string deobfuscate(std::string_view text);
  // Removes the default-ignorable and format scalars only: what must never
  // reach a command line, while its tabs stay for the gate to judge.
  static std::string withoutInvisibles(std::string_view text);

  AgentTool() = delete;

 private:
  static std::optional<std::string> literalWritePath(std::string_view header);
  static std::optional<std::size_t> openingFenceLength(std::string_view line);
};

// The process-wide switch of file-writing mode; on from the start.
struct AgentTools {
  static bool fileWriteEnabled();
  static void setFileWriteEnabled(bool on);
  AgentTools() = delete;
};

}  // namespace korvex
