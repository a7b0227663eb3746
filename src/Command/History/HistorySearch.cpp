/*
 * Compares a query with each entry's command and, where there is one, with the request it came
 * from, and returns copies of the entries that match. Both sides are wrapped as Prepared, whose
 * NFC form gives canonically equal spellings equal bytes, so a plain byte search finds the hits
 * and character boundaries only confirm them. The filter keeps the order of its input, while the
 * ranking gives each entry a tier and sorts by it. A blank query returns the whole list in either
 * case.
 */
#include "Command/History/HistorySearch.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "Platform/Text.hpp"

namespace korvex::HistorySearch {

namespace {

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A text prepared for comparison: NFC, and its cluster boundaries unless it
// is ASCII (where every byte is one). The boundaries are found only when a
// match asks for them: most texts fail on bytes alone, and a break iterator
// per text would cost more than all the rest of a keystroke's search.
struct Prepared {
  std::string text;
  bool ascii = true;

  // The flag is taken in the initializer list because the body then moves `raw` away. ASCII skips
  // the normalization, which would leave it unchanged.
  explicit Prepared(std::string raw) : ascii(isAscii(raw)) { text = ascii ? std::move(raw) : text::nfc(raw); }
  // ASCII folds byte by byte, as the root locale folds it.
  static Prepared lowered(std::string_view raw) {
    return Prepared(isAscii(raw) ? text::asciiLowercase(raw) : text::lowercase(raw));
  }
  // The first call on a non-ASCII text fills the cache from a const method without a lock, so a
  // Prepared must stay on one thread.
  bool boundary(std::size_t offset) const {
    if (ascii) return true;
    if (!boundaries_) boundaries_ = text::graphemeBoundaries(text);
    return std::binary_search(boundaries_->begin(), boundaries_->end(), offset);
  }

 private:
  mutable std::optional<std::vector<std::size_t>> boundaries_;
};

// Every byte of `needle` in `hay`, in order: what any match by characters needs.
bool byteSubsequence(std::string_view needle, std::string_view hay) {
  // Taking the earliest hit for each byte is enough: if any in-order match exists, this one
  // succeeds too.
  std::size_t i = 0;
  for (char c : hay)
    if (i < needle.size() && c == needle[i]) ++i;
  return i == needle.size();
}

// The first occurrence of `needle` that starts and ends on character boundaries.
bool containsWhole(const Prepared& hay, const Prepared& needle) {
  if (needle.text.empty()) return true;
  // Resumes one byte after a rejected hit, so overlapping hits are tried too. Searching for "x" in
  // an x followed by a combining circumflex hits at 0 but ends at 1, inside the character, and is
  // refused.
  for (std::size_t at = hay.text.find(needle.text); at != std::string::npos; at = hay.text.find(needle.text, at + 1))
    if (hay.boundary(at) && hay.boundary(at + needle.text.size())) return true;
  return false;
}

bool startsWhole(const Prepared& hay, const Prepared& needle) {
  // When the text is shorter than the needle the comparison is already unequal, so no offset past
  // its end is looked up.
  return hay.text.compare(0, needle.text.size(), needle.text) == 0 && hay.boundary(needle.text.size());
}

bool subsequenceOf(const Prepared& needle, const Prepared& hay) {
  if (needle.text.empty()) return true;
  if (!byteSubsequence(needle.text, hay.text)) return false;
  if (needle.ascii && hay.ascii) return true;
  const auto n = text::graphemes(needle.text);
  const auto h = text::graphemes(hay.text);
  std::size_t i = 0;
  // Returns as soon as the last character is found, so `n[i]` is never read past the end.
  for (auto g : h)
    if (g == n[i] && ++i == n.size()) return true;
  return false;
}

// Goes from strongest to weakest, since an exact match would pass the later tests as well. For
// "git": "git" gives 4, "git log" 3, "legit" 2, "grep it" 1 and "ls" 0.
int tierOf(const Prepared& text, const Prepared& needle) {
  if (text.text == needle.text) return 4;
  if (startsWhole(text, needle)) return 3;
  if (containsWhole(text, needle)) return 2;
  if (subsequenceOf(needle, text)) return 1;
  return 0;
}

int entryTierOf(const HistoryEntry& e, const Prepared& needle) {
  int tier = tierOf(Prepared::lowered(e.command), needle);
  // An exact command cannot be beaten, so the request is then not even lower-cased.
  if (e.originalInput && tier < 4) tier = std::max(tier, tierOf(Prepared::lowered(*e.originalInput), needle));
  return tier;
}

}  // namespace

int entryTier(const HistoryEntry& entry, std::string_view needle) {
  return entryTierOf(entry, Prepared{std::string(needle)});
}

std::string needleOf(std::string_view query) { return text::lowercase(text::trimWhitespaceAndNewlines(query)); }

bool matches(const HistoryEntry& entry, std::string_view needle) {
  const Prepared n{std::string(needle)};
  if (containsWhole(Prepared::lowered(entry.command), n)) return true;
  return entry.originalInput && containsWhole(Prepared::lowered(*entry.originalInput), n);
}

std::vector<HistoryEntry> search(const std::vector<HistoryEntry>& entries, std::string_view query) {
  const std::string needle = needleOf(query);
  if (needle.empty()) return entries;
  std::vector<HistoryEntry> out;
  for (const auto& e : entries)
    if (matches(e, needle)) out.push_back(e);
  return out;
}

// Neither side is folded here: "Git" against "git" gives 0.
int matchTier(std::string_view text, std::string_view needle) {
  return tierOf(Prepared{std::string(text)}, Prepared{std::string(needle)});
}

std::vector<HistoryEntry> rank(const std::vector<HistoryEntry>& entries, std::string_view query,
                               const std::optional<std::string>& currentDirectory) {
  const std::string q = needleOf(query);
  if (q.empty()) return entries;
  const Prepared needle{q};
  struct Candidate {
    // Points into the caller's list, so that sorting moves small records and only the final order
    // copies entries.
    const HistoryEntry* entry;
    int tier;
    bool sameCwd;
    std::int64_t recency;
  };
  std::vector<Candidate> candidates;
  for (std::size_t p = 0; p < entries.size(); ++p) {
    const auto& e = entries[p];
    const int tier = entryTierOf(e, needle);
    if (tier == 0) continue;
    const bool same = currentDirectory && e.cwd && *currentDirectory == *e.cwd;
    // The position stands for age, so the newest-first rule holds only for a list passed oldest
    // first.
    candidates.push_back({&e, tier, same, static_cast<std::int64_t>(p)});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    // The tier outweighs the directory: a prefix match from elsewhere comes before a substring
    // match from the current one. Positions are unique, so no two candidates tie.
    if (a.tier != b.tier) return a.tier > b.tier;
    if (a.sameCwd != b.sameCwd) return a.sameCwd;
    return a.recency > b.recency;
  });
  std::vector<HistoryEntry> out;
  out.reserve(candidates.size());
  for (const auto& c : candidates) out.push_back(*c.entry);
  return out;
}

bool isSubsequence(std::string_view needle, std::string_view text) {
  return subsequenceOf(Prepared{std::string(needle)}, Prepared{std::string(text)});
}

}  // namespace korvex::HistorySearch
