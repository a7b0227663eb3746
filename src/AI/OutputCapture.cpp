/*
 * Turns rows of the terminal view into bounded plain text. A snapshot takes the last lines of the
 * whole view, a region the rows asked for. Both drop blank rows at the end, then share one
 * clean-up: redaction, removal of control characters, length cap. The raw region skips the
 * redaction. A null terminal gives empty text.
 */
#include "AI/OutputCapture.hpp"

#include <algorithm>
#include <vector>

#include "AI/SecretRedactor.hpp"
#include "Platform/Text.hpp"
#include "Terminal/Terminal.hpp"

namespace korvex::OutputCapture {

namespace {

constexpr std::string_view kCutMarker = "\u2026\n";

bool blank(std::string_view row) { return text::trim(row, text::TrimSet::whitespace).empty(); }

std::vector<std::string> rows(const Terminal& terminal, int low, int high) {
  std::vector<std::string> out;
  for (int r = low; r <= high; ++r) out.push_back(terminal.grid().viewRowText(r));
  while (!out.empty() && blank(out.back())) out.pop_back();
  return out;
}

std::string join(const std::vector<std::string>& lines, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

// Redaction comes before the cap, since a secret that lost its start to the cut might no longer be
// recognised.
std::string clean(std::string text, bool redact, int maxCharacters) {
  if (redact) text = SecretRedactor::redact(text);
  return capTail(sanitize(text), maxCharacters);
}

std::string regionText(const Terminal* terminal, int startRow, int endRow, int maxCharacters, bool redact) {
  if (!terminal) return {};
  // The ends may come in either order: rows 7 to 3 on a 5-row view become 3 to 4.
  const int low = std::max(0, std::min(startRow, endRow));
  const int high = std::min(terminal->rows() - 1, std::max(startRow, endRow));
  if (high < low) return {};
  return clean(join(rows(*terminal, low, high), 0), redact, maxCharacters);
}

}  // namespace

std::string sanitize(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  text::forEachScalar(input, [&](char32_t c, std::size_t offset, std::size_t length) {
    // Tab (9) and line feed (10) stay, carriage return (13) goes.
    if (c <= 8 || (c >= 11 && c <= 31) || c == 127) return;
    out.append(input.substr(offset, length));
  });
  return out;
}

std::string capTail(std::string_view input, int maxCharacters) {
  const auto cap = static_cast<std::size_t>(std::max(0, maxCharacters));
  if (text::graphemeCount(input) <= cap) return std::string(input);
  // The marker is added on top of the cap.
  std::string out(kCutMarker);
  out += text::graphemeSuffix(input, cap);
  return out;
}

std::string snapshot(const Terminal* terminal, int maxLines, int maxCharacters) {
  if (!terminal) return {};
  const auto lines = rows(*terminal, 0, terminal->rows() - 1);
  const auto keep = static_cast<std::size_t>(std::max(0, maxLines));
  // Counted after the blank end rows are gone: 10 lines with a limit of 4 start at index 6.
  const std::size_t from = lines.size() > keep ? lines.size() - keep : 0;
  return clean(join(lines, from), true, maxCharacters);
}

std::string region(const Terminal* terminal, int startRow, int endRow, int maxCharacters) {
  return regionText(terminal, startRow, endRow, maxCharacters, true);
}

std::string regionRaw(const Terminal* terminal, int startRow, int endRow, int maxCharacters) {
  return regionText(terminal, startRow, endRow, maxCharacters, false);
}

}  // namespace korvex::OutputCapture
