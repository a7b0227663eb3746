/*
 * Turns rows of a terminal's view into one bounded string. A capture collects row pointers, joins
 * them into lines, redacts if asked, strips control characters and caps the length, in that order.
 * Redaction runs on joined lines, so text split by a soft wrap reaches it in one piece. A null
 * terminal gives an empty string.
 */
#include "Terminal/OutputCapture.hpp"

#include <algorithm>
#include <vector>

#include "Platform/Text.hpp"
#include "Security/SecretRedactor.hpp"
#include "Terminal/Terminal.hpp"
#include "Terminal/TerminalRow.hpp"

namespace korvex::OutputCapture {

namespace {

constexpr std::string_view kCutMarker = "\u2026\n";

bool blank(std::string_view row) { return text::trim(row, text::TrimSet::whitespace).empty(); }

std::vector<const TerminalRow*> viewRows(const Terminal& terminal, int low, int high) {
  std::vector<const TerminalRow*> out;
  for (int r = low; r <= high; ++r) out.push_back(terminal.grid().viewRow(r));
  return out;
}

std::string clean(std::string text, bool redact, int maxCharacters) {
  if (redact) text = SecretRedactor::redact(text);
  // Capped last, so the limit counts only characters that are kept.
  return capTail(sanitize(text), maxCharacters);
}

std::string regionText(const Terminal* terminal, int startRow, int endRow, int maxCharacters, bool redact) {
  if (!terminal) return {};
  const int low = std::max(0, std::min(startRow, endRow));
  // With 24 rows, 30 and 20 become 20 to 23; 30 and 40 leave low above high, which gives nothing.
  const int high = std::min(terminal->rows() - 1, std::max(startRow, endRow));
  if (high < low) return {};
  return clean(joinRows(viewRows(*terminal, low, high), terminal->cols()), redact, maxCharacters);
}

}  // namespace

std::string joinRows(const std::vector<const TerminalRow*>& rows, int cols) {
  std::size_t end = rows.size();
  while (end > 0 && (!rows[end - 1] || blank(rows[end - 1]->text(cols)))) --end;
  std::string out;
  for (std::size_t i = 0; i < end; ++i) {
    const TerminalRow* row = rows[i];
    // The last kept row has nothing after it to run on into.
    const bool runsOn = row && row->wrapped && i + 1 < end;
    if (row) out += row->text(cols, runsOn);
    // A null row adds no text but still gets its break, so it shows as an empty line.
    if (i + 1 < end && !runsOn) out += '\n';
  }
  return out;
}

std::string sanitize(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  text::forEachScalar(input, [&](char32_t c, std::size_t offset, std::size_t length) {
    // Tab (9) and newline (10) pass, which keeps the breaks made by joinRows.
    if (c <= 8 || (c >= 11 && c <= 31) || c == 127) return;
    out.append(input.substr(offset, length));
  });
  return out;
}

std::string capTail(std::string_view input, int maxCharacters) {
  const auto cap = static_cast<std::size_t>(std::max(0, maxCharacters));
  if (text::graphemeCount(input) <= cap) return std::string(input);
  std::string out(kCutMarker);
  // The marker comes on top of the cap; with a cap of 0, non-empty input gives the marker alone.
  out += text::graphemeSuffix(input, cap);
  return out;
}

std::string snapshot(const Terminal* terminal, int maxLines, int maxCharacters) {
  if (!terminal) return {};
  auto rows = viewRows(*terminal, 0, terminal->rows() - 1);
  while (!rows.empty() && (!rows.back() || blank(rows.back()->text(terminal->cols())))) rows.pop_back();
  const auto keep = static_cast<std::size_t>(std::max(0, maxLines));
  // Counts screen rows, not joined lines: with rows 0 to 19 left and 5 to keep, rows 15 to 19
  // stay, even if row 15 continues a wrapped line.
  if (rows.size() > keep) rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(keep));
  return clean(joinRows(rows, terminal->cols()), true, maxCharacters);
}

std::string region(const Terminal* terminal, int startRow, int endRow, int maxCharacters) {
  return regionText(terminal, startRow, endRow, maxCharacters, true);
}

std::string regionRaw(const Terminal* terminal, int startRow, int endRow, int maxCharacters) {
  return regionText(terminal, startRow, endRow, maxCharacters, false);
}

}  // namespace korvex::OutputCapture
