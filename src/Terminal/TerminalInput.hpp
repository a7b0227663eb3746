#pragma once
// The kind of one piece of input sent to the terminal, as the prompt tracking
// sees it.

#include <string_view>

namespace korvex {

enum class TerminalInput {
  text,       // characters that do not end a line
  lineEnd,    // ends with a line feed or carriage return: submits the line
  interrupt,  // the interrupt byte 0x03; never derived from text
};

namespace terminal_input {

inline TerminalInput sending(std::string_view text) {
  if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) return TerminalInput::lineEnd;
  return TerminalInput::text;
}

}  // namespace terminal_input
}  // namespace korvex
