/*
 * Turns a glob into pieces cut at its stars, then matches a text by pinning the first and last
 * piece to its ends and searching for the middle ones from left to right. Each piece settles how
 * it will be searched when it is built: a literal over 64 bytes gets a border table, any other
 * piece gets bit masks. Later calls only read this, so one pattern can serve many texts. Pattern
 * and text must be lower-cased alike, which the constructors do for the pattern and the caller of
 * matchesLowered does for the text.
 */
#include "KorvexSafety/Parser/Glob.hpp"

#include <algorithm>
#include <utility>

#include "Platform/Text.hpp"

namespace korvex::Glob {

// Builds the pattern anew for each call, so it suits a single test; for many texts keep a Pattern.
bool matches(std::string_view text, std::string_view pattern) {
  return Pattern(pattern).matchesLowered(text::lowercase(text));
}

Pattern::Piece::Piece(std::string bytes, bool questionIsAny) : bytes_(std::move(bytes)) {
  const std::size_t n = bytes_.size();
  // any_ is filled only when there is a "?" to honour, so an empty any_ means that every byte is
  // literal.
  if (questionIsAny && bytes_.find('?') != std::string::npos) {
    any_.resize(n);
    for (std::size_t p = 0; p < n; ++p) any_[p] = bytes_[p] == '?';
  }
  // Up to 64 bytes the masks fit one word and cost one step a byte, so the table is kept for
  // longer literals.
  if (any_.empty() && n > 64) {
    border_.assign(n, 0);
    // k is the border length of the prefix before p, and a mismatch falls back to the next shorter
    // border. For "abab" the borders are 0, 0, 1, 2. Starting at p = 1 keeps a prefix from
    // counting as its own border.
    for (std::size_t p = 1, k = 0; p < n; ++p) {
      while (k > 0 && bytes_[p] != bytes_[k]) k = border_[k - 1];
      if (bytes_[p] == bytes_[k]) ++k;
      border_[p] = k;
    }
    // Leaves words_ at 0, which is how find knows to use the table.
    return;
  }
  words_ = (n + 63) / 64;
  std::vector<std::uint64_t> anyBits(words_, 0);
  for (std::size_t p = 0; p < n; ++p) {
    if (!any_.empty() && any_[p]) anyBits[p / 64] |= std::uint64_t{1} << (p % 64);
  }
  // Set 0 serves every byte that the piece does not name, so such a byte can pass only at a "?".
  maskOf_.assign(256, 0);
  masks_ = anyBits;
  // For "a?b", with bit 0 on the right, set 0 is 010, the set of "a" is 011 and that of "b" is
  // 110.
  for (std::size_t p = 0; p < n; ++p) {
    if (!any_.empty() && any_[p]) continue;
    const auto b = static_cast<unsigned char>(bytes_[p]);
    if (maskOf_[b] == 0) {
      // The number must be taken before the insert below, while masks_.size() still points at
      // where the new set will start.
      maskOf_[b] = static_cast<std::uint16_t>(masks_.size() / words_);
      masks_.insert(masks_.end(), anyBits.begin(), anyBits.end());
    }
    masks_[maskOf_[b] * words_ + p / 64] |= std::uint64_t{1} << (p % 64);
  }
}

bool Pattern::Piece::matchesAt(std::string_view text, std::size_t at) const {
  // Checking `at` first keeps the unsigned subtraction from wrapping.
  if (at > text.size() || text.size() - at < bytes_.size()) return false;
  for (std::size_t p = 0; p < bytes_.size(); ++p) {
    if (bytes_[p] != text[at + p] && (any_.empty() || !any_[p])) return false;
  }
  return true;
}

std::optional<std::size_t> Pattern::Piece::find(std::string_view text, std::size_t from) const {
  if (from > text.size() || text.size() - from < bytes_.size()) return std::nullopt;
  // An empty piece is found where the search starts. It has to be answered here, as both searches
  // assume at least one byte.
  if (bytes_.empty()) return from;
  return words_ == 0 ? findLiteral(text, from) : findWithAny(text, from);
}

// k is how many bytes of the piece match just before text[i]. On a mismatch only k falls back,
// never i.
std::optional<std::size_t> Pattern::Piece::findLiteral(std::string_view text, std::size_t from) const {
  const std::size_t n = bytes_.size();
  for (std::size_t i = from, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != bytes_[k]) k = border_[k - 1];
    if (text[i] == bytes_[k]) ++k;
    if (k == n) return i + 1 - n;
  }
  return std::nullopt;
}

std::optional<std::size_t> Pattern::Piece::findWithAny(std::string_view text, std::size_t from) const {
  const std::size_t n = bytes_.size();
  const std::size_t top = (n - 1) / 64;
  const std::uint64_t last = std::uint64_t{1} << ((n - 1) % 64);
  auto maskFor = [&](char c) { return masks_.data() + maskOf_[static_cast<unsigned char>(c)] * words_; };
  if (words_ == 1) {
    std::uint64_t state = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
      // The 1 shifted in lets a match start at any byte. "a?b" over "xaxb" gives the states 000,
      // 001, 010, 100; the last has the top bit at i = 3, so the match starts at 3 + 1 - 3 = 1.
      state = ((state << 1) | 1) & *maskFor(text[i]);
      if (state & last) return i + 1 - n;
    }
    return std::nullopt;
  }
  // Bit p of the state: the piece's first p + 1 bytes end here. A bit moves
  // up one place a byte, so only the words up to the highest set one, and
  // the next, can change: text that starts no long partial match costs a
  // word or two a byte.
  std::vector<std::uint64_t> state(words_, 0);
  // Counts the low words up to the highest one with a bit set, and is never below 1, since a new
  // match may start in word 0 at any byte.
  std::size_t live = 1;
  for (std::size_t i = from; i < text.size(); ++i) {
    const std::uint64_t* mask = maskFor(text[i]);
    const std::size_t upto = std::min(live + 1, words_);
    // Runs from the top down because each word takes its carry, bit 63 of the word below, as that
    // word stood before this byte.
    for (std::size_t w = upto; w-- > 1;) state[w] = ((state[w] << 1) | (state[w - 1] >> 63)) & mask[w];
    state[0] = ((state[0] << 1) | 1) & mask[0];
    if (state[top] & last) return i + 1 - n;
    live = upto;
    while (live > 1 && state[live - 1] == 0) --live;
  }
  return std::nullopt;
}

// "*a**b" gives the pieces "", "a" and "b" with 2 fixed bytes: the empty run between the two stars
// is dropped, the empty one at the start is kept.
Pattern::Pattern(std::string_view patternIn) {
  const std::string pattern = text::lowercase(patternIn);
  std::size_t from = 0;
  while (true) {
    const auto star = pattern.find('*', from);
    const auto end = star == std::string::npos ? pattern.size() : star;
    // The first and last pieces are kept even when empty: they mark the ends.
    if (end > from || pieces_.empty() || star == std::string::npos) {
      pieces_.emplace_back(pattern.substr(from, end - from), true);
      fixedBytes_ += end - from;
    }
    if (star == std::string::npos) break;
    starred_ = true;
    from = star + 1;
  }
}

// Passing false for every piece keeps "?" literal, and the needle is never split at a "*". An
// empty needle matches every text.
Pattern Pattern::substring(std::string_view needle) {
  Pattern p;
  p.starred_ = true;
  p.pieces_.emplace_back(std::string(), false);
  p.pieces_.emplace_back(text::lowercase(needle), false);
  p.pieces_.emplace_back(std::string(), false);
  p.fixedBytes_ = p.pieces_[1].size();
  return p;
}

bool Pattern::matchesLowered(std::string_view text) const {
  const Piece& front = pieces_.front();
  if (!starred_) return text.size() == front.size() && front.matchesAt(text, 0);
  // This also ensures that the front and back pieces cannot overlap and that `end` below cannot
  // wrap: "ab*ba" needs 4 bytes, so "aba" fails here.
  if (text.size() < fixedBytes_) return false;
  const Piece& back = pieces_.back();
  const std::size_t end = text.size() - back.size();
  if (!front.matchesAt(text, 0) || !back.matchesAt(text, end)) return false;
  // The middle pieces may not use the bytes of the last one. For "*b*bc" on "abc" the window is
  // "a", so "b" is not found and the match fails.
  const std::string_view window = text.substr(0, end);
  std::size_t at = front.size();
  for (std::size_t k = 1; k + 1 < pieces_.size(); ++k) {
    const auto found = pieces_[k].find(window, at);
    if (!found) return false;
    at = *found + pieces_[k].size();
  }
  return true;
}

}  // namespace korvex::Glob
