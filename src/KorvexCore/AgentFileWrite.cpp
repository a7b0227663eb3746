/*
 * Works out what a file write would change and how to show it to the user for approval. A preview
 * goes from the file's snapshot to line counts, exact for small files and coarser for large or
 * unreadable ones, and then to a one-line summary. The new contents are shown separately as an
 * excerpt, cut to a line and byte cap and with invisible characters escaped. A third part turns
 * the path's location into a verdict. The functions share no state and do not touch the disk
 * themselves.
 */
#include "KorvexCore/AgentFileWrite.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "KorvexSafety/Rules/FileWriteRisk.hpp"
#include "Platform/Text.hpp"
#include "Platform/Utf8.hpp"

namespace korvex {

namespace {

// Builds the digits from the lowest up and pads to at least four: 0x1B gives "001B", while 0x1F600
// keeps its five digits.
std::string hex4(char32_t c) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char32_t v = c; v != 0; v >>= 4) out.insert(out.begin(), digits[v & 0xF]);
  while (out.size() < 4) out.insert(out.begin(), '0');
  return out;
}

// Tab and line feed stay as they are, since they lay out the text. Carriage return is escaped, as
// it could make a terminal-like view overwrite a line.
bool needsEscape(char32_t c) {
  if (c == 0x09 || c == 0x0A) return false;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || text::isFormat(c);
}

}  // namespace

// A final line feed ends the last line and does not open another: "a\nb" and "a\nb\n" both count
// 2. This must agree with lines().
std::size_t AgentFileWrite::lineCount(std::string_view t) {
  if (t.empty()) return 0;
  const auto feeds = static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n'));
  return feeds + (t.back() == '\n' ? 0 : 1);
}

// Each view keeps its line feed, so "a" and "a\n" differ and a change in the final newline shows
// up as one line removed and one added. The views point into the given text, which must outlive
// them.
std::vector<std::string_view> AgentFileWrite::lines(std::string_view t) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < t.size()) {
    const std::size_t feed = t.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? t.size() : feed + 1;
    out.push_back(t.substr(start, end - start));
    start = end;
  }
  return out;
}

// Length of the longest common subsequence, found row by row with only two rows kept. Old lines a,
// b, c against new lines a, c, d give 2.
std::size_t AgentFileWrite::lcsLength(const std::vector<std::string_view>& oldLines,
                                      const std::vector<std::string_view>& newLines) {
  if (oldLines.empty() || newLines.empty()) return 0;
  // One table serves both sides, so equal lines get equal numbers and the inner loop compares
  // integers instead of text.
  std::unordered_map<std::string_view, std::uint32_t> ids;
  const auto intern = [&](const std::vector<std::string_view>& ls) {
    std::vector<std::uint32_t> out;
    out.reserve(ls.size());
    for (const auto l : ls) out.push_back(ids.try_emplace(l, static_cast<std::uint32_t>(ids.size())).first->second);
    return out;
  };
  const auto a = intern(oldLines);
  const auto b = intern(newLines);
  std::vector<std::size_t> previous(b.size() + 1, 0), current(b.size() + 1, 0);
  for (const auto x : a) {
    for (std::size_t j = 1; j <= b.size(); ++j)
      current[j] = x == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
    std::swap(previous, current);
    std::fill(current.begin(), current.end(), 0);
  }
  // The swap after each row leaves the last finished row in previous, not in current.
  return previous[b.size()];
}

AgentFileWrite::Preview AgentFileWrite::preview(const std::string& path, std::string_view newContents,
                                                const std::optional<std::string>& oldContents) {
  Preview p;
  p.path = path;
  const std::size_t newCount = lineCount(newContents);
  p.newLineCount = newCount;
  if (!oldContents) {
    p.isNewFile = true;
    p.addedLines = newCount;
    return p;
  }
  const std::string_view old = *oldContents;
  const std::size_t oldCount = lineCount(old);
  p.oldLineCount = oldCount;
  // Tested before the size limits, so an identical large file is not reported as a full
  // replacement.
  if (old == newContents) {
    p.newLineCount = oldCount;
    return p;
  }
  // The comparison takes old lines times new lines in steps, so both sides must be within both
  // limits.
  if (old.size() <= diffByteLimit && newContents.size() <= diffByteLimit && oldCount <= diffLineLimit &&
      newCount <= diffLineLimit) {
    const auto oldLines = lines(old);
    const auto newLines = lines(newContents);
    const std::size_t common = lcsLength(oldLines, newLines);
    // Lines outside the common part count as changed: three old, three new and two in common give
    // one added and one removed.
    p.addedLines = newLines.size() - common;
    p.removedLines = oldLines.size() - common;
    return p;
  }
  p.addedLines = newCount;
  p.removedLines = oldCount;
  p.mode = Preview::Mode::fullReplacement;
  return p;
}

// A file that exists but yields no text is marked opaque. Only the new side can be counted then,
// and it must not pass for a new file.
AgentFileWrite::Preview AgentFileWrite::preview(const std::string& path, std::string_view newContents,
                                                const FileSnapshot& current) {
  if (current.isAbsent()) return preview(path, newContents, std::nullopt);
  if (auto old = current.text()) return preview(path, newContents, old);
  Preview p;
  p.path = path;
  p.newLineCount = lineCount(newContents);
  p.addedLines = p.newLineCount;
  p.mode = Preview::Mode::opaqueReplacement;
  return p;
}

std::string AgentFileWrite::Preview::approvalSummary() const {
  const auto n = [](std::size_t v) { return std::to_string(v); };
  switch (mode) {
    case Mode::opaqueReplacement: return "Replaces an existing file whose contents can't be shown";
    case Mode::fullReplacement:
      return "Replaces entire file (" + n(oldLineCount) + " \u2192 " + n(newLineCount) + " lines)";
    case Mode::exact: break;
  }
  if (isNewFile) return newLineCount == 1 ? "New file, 1 line" : "New file, " + n(newLineCount) + " lines";
  return "Overwrites an existing file: +" + n(addedLines) + " / \u2212" + n(removedLines) + " (" + n(oldLineCount) +
         " \u2192 " + n(newLineCount) + " lines)";
}

std::string AgentFileWrite::escapeForDisplay(std::string_view t) {
  bool any = false;
  std::size_t scalars = 0;
  text::forEachScalar(t, [&](char32_t c, std::size_t, std::size_t) {
    ++scalars;
    any = any || needsEscape(c);
  });
  // Most of the work is skipped when nothing needs escaping: the text is returned as it is.
  if (!any) return std::string(t);
  std::string out;
  out.reserve(scalars);
  text::forEachScalar(t, [&](char32_t c, std::size_t offset, std::size_t length) {
    if (needsEscape(c)) {
      out += "\\u{" + hex4(c) + "}";
    } else {
      out.append(t.substr(offset, length));
    }
  });
  return out;
}

// Text within both caps is shown whole. Otherwise whole lines are collected until the next would
// pass a cap, and only if that yields nothing readable is a line cut in the middle.
AgentFileWrite::ContentsExcerpt AgentFileWrite::contentsExcerpt(std::string_view t, std::size_t maxLines,
                                                                std::size_t maxBytes) {
  ContentsExcerpt e;
  if (t.empty()) return e;
  const std::size_t total = lineCount(t);
  e.totalLines = total;
  e.totalBytes = t.size();
  if (t.size() <= maxBytes && total <= maxLines) {
    e.text = escapeForDisplay(t);
    e.shownLines = e.totalLines;
    e.shownBytes = e.totalBytes;
    return e;
  }
  std::string out;
  std::size_t collected = 0;
  std::size_t start = 0;
  while (start < t.size() && collected < maxLines) {
    const std::size_t feed = t.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? t.size() : feed;
    const std::size_t length = end - start;
    // Only a line that fits is ever copied, so the buffer stays within the cap.
    if (length > maxBytes) break;
    // The extra byte is the line feed that joins this line to the one before. With a cap of 10,
    // "abcd" and "efgh" take 9 bytes, and "ij" would need 3 more, so two lines are shown.
    const std::size_t need = (collected > 0 ? 1 : 0) + length;
    if (out.size() + need > maxBytes) break;
    if (collected > 0) out.push_back('\n');
    out.append(t.substr(start, length));
    ++collected;
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  e.shownLines = collected;
  // Reached when the byte cap stopped the loop with nothing but blank lines collected, as with one
  // very long line. The excerpt then becomes a plain prefix of the text, and its cut moves back to
  // the start of a UTF-8 character rather than splitting it.
  if (collected < maxLines && out.find_first_not_of('\n') == std::string::npos) {
    std::size_t cut = std::min(maxBytes, t.size());
    while (cut > 0 && cut < t.size() && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
    out.assign(t.substr(0, cut));
    e.shownLines = lineCount(out);
  }
  // Measured before escaping, which lengthens the text, so that note() can compare it with
  // totalBytes.
  e.shownBytes = out.size();
  e.text = escapeForDisplay(text::isValidUtf8(out) ? out : text::repairUtf8(out));
  return e;
}

std::optional<std::string> AgentFileWrite::ContentsExcerpt::note() const {
  if (shownBytes >= totalBytes) return std::nullopt;
  if (shownLines < totalLines)
    return "Showing the first " + std::to_string(shownLines) + " of " + std::to_string(totalLines) +
           " lines \u2014 approve only if you trust the rest.";
  // All lines are shown but bytes are missing: "abcd\n" under a cap of 4 shows 4 of 5 bytes, still
  // one line of one.
  return "Showing the first " + std::to_string(shownBytes) + " of " + std::to_string(totalBytes) +
         " bytes \u2014 approve only if you trust the rest.";
}

AgentFileWrite::Verdict AgentFileWrite::classify(std::string_view path, std::string_view runRoot,
                                                 std::string_view home) {
  switch (FileWriteRisk::location(path, runRoot, home)) {
    case FileWriteRisk::Location::insideRoot: return Verdict::allow;
    case FileWriteRisk::Location::outsideRoot: return Verdict::warnOutsideRoot;
    case FileWriteRisk::Location::protectedSystem: return Verdict::blockProtected;
  }
  // A location value outside the cases above is refused rather than allowed.
  return Verdict::blockProtected;
}

}  // namespace korvex
