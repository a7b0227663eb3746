#pragma once
// Reading the shell's integration reports: what one OSC 133 payload means
// for a session with a given nonce, and the local path of an OSC 7 report.
// Pure functions, so they can be checked without a shell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Terminal/CommandMarkToken.hpp"

namespace korvex {

struct MarkOutcome {
  struct CommandStart {
    std::optional<CommandMarkToken> token;
    friend bool operator==(const CommandStart&, const CommandStart&) = default;
  };
  struct Finished {
    std::int32_t exit = 0;
    std::optional<std::int64_t> seq;
    friend bool operator==(const Finished&, const Finished&) = default;
  };
  struct LineSettled {
    bool hasText = false;
    friend bool operator==(const LineSettled&, const LineSettled&) = default;
  };
  struct Prompt {
    friend bool operator==(const Prompt&, const Prompt&) = default;
  };
  struct LineStartsWithInput {
    friend bool operator==(const LineStartsWithInput&, const LineStartsWithInput&) = default;
  };
  struct Ignored {
    friend bool operator==(const Ignored&, const Ignored&) = default;
  };
  using Value = std::variant<CommandStart, Finished, LineSettled, Prompt, LineStartsWithInput, Ignored>;

  Value value = Ignored{};

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }
  friend bool operator==(const MarkOutcome&, const MarkOutcome&) = default;
};

namespace shell_marks {

// Compares the UTF-8 bytes in time that does not depend on where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

// The meaning of one payload (the text after "133;"). Only marks carrying
// `nonce` can start, finish or describe a line; prompt marks need none.
MarkOutcome classifyMark(std::string_view payload, std::string_view nonce);

// The directory an OSC 7 text names: a file URL's path, percent-decoded; a
// plain path as it is; nothing for an empty text.
std::optional<std::string> localPathFromOsc7(const std::optional<std::string>& text);

}  // namespace shell_marks

}  // namespace korvex
