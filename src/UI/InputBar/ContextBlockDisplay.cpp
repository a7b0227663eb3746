/*
 * Cuts a text block to its first lines for display in one scan, counting the rest for the note.
 */
#include "UI/InputBar/ContextBlockDisplay.hpp"

namespace korvex {

ContextBlockDisplay ContextBlockDisplay::resolve(std::string_view block, std::size_t cap) {
  if (block.empty()) return {"(no session context was sent)", std::nullopt};
  // The end of line `cap`, found without splitting the whole block.
  std::size_t end = 0, lines = 1;
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (block[i] != '\n') continue;
    // With cap 2, "a\nb\nc" sets end to 3, the second line feed, so the text is "a\nb" and one
    // line is left.
    if (lines == cap) end = i;
    ++lines;
  }
  if (lines <= cap) return {std::string(block), std::nullopt};
  const std::size_t left = lines - cap;
  return {std::string(block.substr(0, end)), "\u2026and " + std::to_string(left) + " more line" +
                                                 (left == 1 ? "" : "s") + " \u2014 Copy shows the full context."};
}

}  // namespace korvex
