#pragma once
// What a terminal shows, as plain text safe to send to a model: trailing
// blank rows dropped, known secret shapes redacted, control characters
// removed, and the length capped from the front so that the end survives.
// Rows count from the top row in view, so a pane scrolled back captures
// what the user sees.

#include <string>
#include <vector>

namespace korvex {

class Terminal;
struct TerminalRow;

namespace OutputCapture {

// The last `maxLines` non-trailing-blank rows of the screen, redacted.
std::string snapshot(const Terminal* terminal, int maxLines, int maxCharacters);
// Rows between the two numbers (either order, both included), redacted.
std::string region(const Terminal* terminal, int startRow, int endRow, int maxCharacters);
// The same without redaction.
std::string regionRaw(const Terminal* terminal, int startRow, int endRow, int maxCharacters);

// Rows as the lines they hold: a row that wrapped softly runs on into the
// next without a break, as the program wrote it; trailing blank rows are
// dropped. A missing row reads as blank. Every capture joins rows here.
std::string joinRows(const std::vector<const TerminalRow*>& rows, int cols);

// The final steps, exposed for tests: control characters removed, then the
// tail cap with "…\n" in front when anything was cut.
std::string sanitize(std::string_view text);
std::string capTail(std::string_view text, int maxCharacters);

}  // namespace OutputCapture
}  // namespace korvex
