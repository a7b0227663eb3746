/*
 * Finds a trimmed query in rows fetched one at a time and steps through the resulting matches.
 * Query and row are folded in the same way and compared as bytes; each byte hit is then checked
 * against the row's character boundaries, which also give its column. The lookup by row relies on
 * the row order that the search produces.
 */
#include "KorvexCore/BufferSearch.hpp"

#include <algorithm>

#include "Platform/Text.hpp"

namespace korvex {

namespace {

bool isPlainAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && b != '\r';  // CR LF would be one character
  });
}

// Both sides of the comparison go through this, so case (when ignored) and
// canonically equivalent spellings compare equal.
std::string comparable(std::string_view s, bool caseSensitive) {
  if (isPlainAscii(s)) return caseSensitive ? std::string(s) : text::asciiLowercase(s);
  // Normalised last, so that whatever lowercasing yields ends up composed as well.
  return text::nfc(caseSensitive ? std::string(s) : text::lowercase(s));
}

}  // namespace

std::vector<BufferSearch::Match> BufferSearch::search(std::string_view query, bool caseSensitive, const Lines& lines,
                                                      int rowCount, int maxMatches) {
  std::vector<Match> matches;
  const std::string_view trimmed = text::trim(query, text::TrimSet::whitespaceAndNewlines);
  if (trimmed.empty() || rowCount <= 0) return matches;
  const std::string needle = comparable(trimmed, caseSensitive);
  const int length = static_cast<int>(text::graphemeCount(trimmed));

  for (int row = 0; row < rowCount && static_cast<int>(matches.size()) < maxMatches; ++row) {
    const std::optional<std::string> line = lines(row);
    if (!line || line->empty()) continue;
    const bool ascii = isPlainAscii(*line);
    const std::string haystack = comparable(*line, caseSensitive);
    // In plain ASCII every byte is a character; otherwise a match must start
    // and end on character boundaries.
    std::vector<std::size_t> bounds;
    if (!ascii) bounds = text::graphemeBoundaries(haystack);
    // With boundaries 0, 1, 3, 4, offset 3 is column 2 and offset 2 is no boundary. The list must
    // include the row's end, or a match reaching it would be dropped.
    auto boundaryIndex = [&](std::size_t offset) -> std::optional<std::size_t> {
      if (ascii) return offset;
      const auto it = std::lower_bound(bounds.begin(), bounds.end(), offset);
      if (it == bounds.end() || *it != offset) return std::nullopt;
      return static_cast<std::size_t>(it - bounds.begin());
    };

    std::size_t from = 0;
    while (from < haystack.size()) {
      const std::size_t at = haystack.find(needle, from);
      if (at == std::string::npos) break;
      const auto column = boundaryIndex(at);
      if (!column || !boundaryIndex(at + needle.size())) {
        // Moves on by one byte only, so an overlapping hit that does lie on boundaries is still
        // found.
        from = at + 1;
        continue;
      }
      matches.push_back({row, static_cast<int>(*column), length});
      if (static_cast<int>(matches.size()) >= maxMatches) return matches;
      // Searching "aa" in "aaaa" gives columns 0 and 2, not 1.
      from = at + needle.size();
    }
  }
  return matches;
}

std::optional<std::size_t> BufferSearch::firstIndex(const std::vector<Match>& matches, int row) {
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (matches[i].row >= row) return i;
  }
  return std::nullopt;
}

int BufferSearch::step(int index, int delta, int count) {
  if (count < 1) return 0;
  const long long c = count;
  // The remainder takes the sign of the dividend, hence the added count: index 0, delta -1, count
  // 5 gives -1, then 4.
  const long long r = ((static_cast<long long>(index) + delta) % c + c) % c;
  return static_cast<int>(r);
}

}  // namespace korvex
