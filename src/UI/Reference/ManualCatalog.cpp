/*
 * Reads the manual's pages from a folder of Markdown files. load checks and reads each file,
 * parsePage splits it into header fields and body, and sortInCatalogueOrder puts the result in
 * order. A page that fails becomes a line in the failures and the rest go on, while a folder that
 * cannot be listed throws; bundled logs both and returns an empty list for the latter. The parsing
 * helpers work on views into the file's bytes, so whatever a page keeps is copied into strings.
 */
#include "UI/Reference/ManualCatalog.hpp"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <map>
#include <numeric>
#include <optional>

#include "Platform/Log.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

const char* caseName(ManualCatalogError::Case which) {
  using C = ManualCatalogError::Case;
  switch (which) {
    case C::missingFrontmatter: return "no front matter";
    case C::invalidFrontmatter: return "the front matter is not closed";
    case C::missingField: return "missing field";
    case C::unreadableBundle: return "the page folder cannot be listed";
    case C::unreadableFile: return "unreadable";
  }
  return "unreadable";
}

}  // namespace

// The base class is built first, so the message can read the payload before it is moved into
// payload_. A payload of "slug" with missingField reads "missing field: slug".
ManualCatalogError::ManualCatalogError(Case which, std::string payload)
    : std::runtime_error(std::string(caseName(which)) + (payload.empty() ? "" : ": " + payload)),
      which_(which),
      payload_(std::move(payload)) {}

namespace ManualCatalog {

namespace {

using C = ManualCatalogError::Case;

bool isQuote(char32_t c) { return c == U'"' || c == U'\''; }

// Quotes come off each end one by one, whether or not they pair up; those inside the value stay.
std::string_view trimQuotes(std::string_view value) {
  while (!value.empty() && isQuote(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
  while (!value.empty() && isQuote(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
  return value;
}

// Later lines win; lines without a colon, blank ones included, are ignored.
std::map<std::string, std::string, std::less<>> parseFrontmatter(std::string_view text) {
  // The transparent comparison lets parsePage look up a key by view without making a string.
  std::map<std::string, std::string, std::less<>> fields;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Only the first colon splits, so "title: Tabs: basics" gives the value "Tabs: basics".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = text::trimSpacesAndTabs(line.substr(0, colon));
    // Blanks are trimmed before quotes, so blanks inside the quotes are kept.
    fields[std::string(key)] = std::string(trimQuotes(text::trimSpacesAndTabs(line.substr(colon + 1))));
  }
  return fields;
}

// ASCII digits with an optional sign, within 64 bits; anything else is 0.
std::int64_t parseOrder(std::string_view value) {
  // from_chars takes a minus sign but no plus, so the plus is removed by hand. Without the second
  // test "+-5" would be read as -5.
  if (value.starts_with('+')) {
    value.remove_prefix(1);
    if (value.starts_with('-')) return 0;
  }
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number, 10);
  if (error != std::errc() || end != value.data() + value.size()) return 0;
  return number;
}

// Each piece loses white space, line ends and quotes at both ends, in any mix.
std::string_view trimKeyword(std::string_view piece) {
  // One pass marks the start of the first scalar to keep and the end of the last, so anything
  // between them survives. For a blank, "a b" in double quotes and a blank, from is 2 and to is 5,
  // which gives a b.
  std::size_t from = std::string_view::npos, to = 0;
  text::forEachScalar(piece, [&](char32_t c, std::size_t offset, std::size_t length) {
    if (isQuote(c) || text::isInSet(c, text::TrimSet::whitespaceAndNewlines)) return;
    if (from == std::string_view::npos) from = offset;
    to = offset + length;
  });
  if (from == std::string_view::npos) return {};
  return piece.substr(from, to - from);
}

std::vector<std::string> parseKeywords(std::string_view value) {
  std::vector<std::string> keywords;
  // A value not in square brackets gives an empty list, not an error. The size test keeps a lone
  // "[" from counting as both brackets.
  if (value.size() < 2 || value.front() != '[' || value.back() != ']') return keywords;
  std::string_view inner = value.substr(1, value.size() - 2);
  while (true) {
    const std::size_t comma = inner.find(',');
    const std::string_view piece = trimKeyword(inner.substr(0, comma));
    if (!piece.empty()) keywords.emplace_back(piece);
    // This must come before the prefix is removed, since the last piece has no comma to step over.
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  return keywords;
}

}  // namespace

ManualPage parsePage(std::string_view text, const std::string& source) {
  if (!text.starts_with("---\n")) throw ManualCatalogError(C::missingFrontmatter, source);
  // The search starts after the opening line, and closing is the line end before the second
  // marker. In "---\na: b\n---\nText" it is 8, so the fields are the 4 bytes from offset 4 and the
  // body starts at 13.
  const std::size_t closing = text.find("\n---\n", 4);
  if (closing == std::string_view::npos) throw ManualCatalogError(C::invalidFrontmatter, source);
  const auto fields = parseFrontmatter(text.substr(4, closing - 4));
  // An empty value counts as missing. The error names just the field, and load puts the file name
  // in front. The reference points into fields, so it must not outlive that map.
  const auto required = [&](std::string_view key) -> const std::string& {
    const auto found = fields.find(key);
    if (found == fields.end() || found->second.empty()) throw ManualCatalogError(C::missingField, std::string(key));
    return found->second;
  };
  ManualPage page;
  // Only a missing order throws; one that is not a number sorts as 0.
  page.order = parseOrder(required("order"));
  page.keywords = parseKeywords(required("keywords"));
  page.title = required("title");
  page.slug = required("slug");
  page.category = required("category");
  page.body = std::string(text::trimWhitespaceAndNewlines(text.substr(closing + 5)));
  return page;
}

void sortInCatalogueOrder(std::vector<ManualPage>& pages) {
  // UTF-8 bytes order as code points do; the normal forms are made once.
  std::vector<std::string> keys;
  keys.reserve(pages.size());
  for (const auto& page : pages) keys.push_back(text::nfc(page.title));
  // Indices are sorted instead of pages, so each page stays matched with its key. Orders 2, 1, 1
  // with titles A, C, B give the indices 2, 1, 0. Pages equal in both keep the order they came in,
  // which from load is by file name.
  std::vector<std::size_t> index(pages.size());
  std::iota(index.begin(), index.end(), 0);
  std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
    if (pages[a].order != pages[b].order) return pages[a].order < pages[b].order;
    return keys[a] < keys[b];
  });
  std::vector<ManualPage> sorted;
  sorted.reserve(pages.size());
  // Each index occurs once, so no page is moved from twice.
  for (std::size_t i : index) sorted.push_back(std::move(pages[i]));
  pages = std::move(sorted);
}

Loaded load(const QString& folder) {
  const QDir dir(folder);
  // Listing an unreadable folder would just give no entries, so this is tested first to tell it
  // from a folder without pages, which is no error.
  if (!dir.exists() || !dir.isReadable()) throw ManualCatalogError(C::unreadableBundle, {});
  Loaded loaded;
  for (const QFileInfo& info : dir.entryInfoList({"*.md"}, QDir::Files, QDir::Name)) {
    const std::string name = info.fileName().toStdString();
    try {
      QFile file(info.filePath());
      if (info.size() > kMaxPageBytes || !file.open(QIODevice::ReadOnly))
        throw ManualCatalogError(C::unreadableFile, name);
      // Asking for one byte over the limit shows whether the file is longer than the size reported
      // above, without reading all of it.
      const QByteArray bytes = file.read(kMaxPageBytes + 1);
      const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      if (bytes.size() > kMaxPageBytes || !text::isValidUtf8(text)) throw ManualCatalogError(C::unreadableFile, name);
      loaded.pages.push_back(parsePage(text, name));
    } catch (const ManualCatalogError& error) {
      loaded.failures.push_back(name + ": " + error.what());
    }
  }
  sortInCatalogueOrder(loaded.pages);
  return loaded;
}

std::vector<ManualPage> bundled() {
  const Log log("Manual");
  try {
    Loaded loaded = load(kResourceFolder);
    for (const auto& failure : loaded.failures) log.error("manual page left out: " + failure);
    // A member of a local is not moved on return by itself, so without std::move the pages would
    // be copied.
    return std::move(loaded.pages);
  } catch (const ManualCatalogError& error) {
    log.error(std::string("no manual: ") + error.what());
    return {};
  }
}

}  // namespace ManualCatalog

}  // namespace korvex
