#pragma once
// The kind of one piece of input sent to the terminal.

#include <string_view>

namespace korvex {

enum class TerminalInput { text, lineEnd, interrupt };

// `lineEnd` when the text ends with a line feed or a carriage return.
inline TerminalInput terminalInputSending(std::string_view text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\r') ? TerminalInput::lineEnd : TerminalInput::text;
}

}  // namespace korvex
