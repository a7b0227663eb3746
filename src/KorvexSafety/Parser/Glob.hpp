#pragma once
// The policy rules' glob: case-insensitive, anchored, over UTF-8 bytes; "*"
// is any run of bytes and "?" exactly one byte. No classes, no escapes.
// Beside it, the wildcard walk of the host and file-name globs, whose
// elements are judged by a callback.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::Glob {

bool matches(std::string_view text, std::string_view pattern);

// A policy glob made ready once for many texts. Its stars cut it into pieces
// of fixed length: the first must start the text, the last must end it, and
// the ones between are taken leftmost, each searched from where the one
// before ended. Taking the leftmost is never wrong (a piece placed earlier
// leaves the next more room), so nothing is ever tried twice and a text
// costs one pass, whatever the pattern's stars and "?"s: a pack's 200 long
// rules over a long line stay linear in the line.
class Pattern {
 public:
  explicit Pattern(std::string_view pattern);
  // The text's own lower-casing contains the lower-cased `needle`, every
  // byte of it literal: a substring rule, one piece with a star either side.
  static Pattern substring(std::string_view needle);

  // `loweredText` is already lower-cased (one lowering serves every rule).
  bool matchesLowered(std::string_view loweredText) const;
  // No shorter text matches: the bytes of the pattern that are not stars.
  std::size_t minimumSize() const { return fixedBytes_; }

 private:
  // A run of pattern bytes between stars; "?" takes any one byte.
  class Piece {
   public:
    Piece(std::string bytes, bool questionIsAny);
    std::size_t size() const { return bytes_.size(); }
    bool matchesAt(std::string_view text, std::size_t at) const;
    // The start of the leftmost occurrence at or after `from`, if any.
    std::optional<std::size_t> find(std::string_view text, std::size_t from) const;

   private:
    std::optional<std::size_t> findLiteral(std::string_view text, std::size_t from) const;
    std::optional<std::size_t> findWithAny(std::string_view text, std::size_t from) const;

    std::string bytes_;
    std::vector<bool> any_;  // empty when no byte is "?"
    // A literal piece: the longest proper border of each prefix (a
    // Knuth–Morris–Pratt search never steps back in the text).
    std::vector<std::size_t> border_;
    // A piece with "?": bit-parallel (shift-and) over the piece, one set of
    // bits per distinct byte, the "?" positions set in every one.
    std::size_t words_ = 0;
    std::vector<std::uint64_t> masks_;   // (distinct bytes + 1) × words_; set 0 is "?" alone
    std::vector<std::uint16_t> maskOf_;  // byte → its set
  };

  Pattern() = default;

  bool starred_ = false;       // false: the whole text is one piece, exactly
  std::vector<Piece> pieces_;  // the first and last stand at the ends, even when empty
  std::size_t fixedBytes_ = 0;
};

// An anchored match of `textSize` units against `patternSize` elements where
// every element but a star takes exactly one unit (`one(p, t)` says whether
// element p takes unit t). One pass with a single back-up point, the last
// star: exact for such patterns, O(text × pattern) at worst, no recursion.
template <class IsStar, class One>
bool wildcardMatch(std::size_t textSize, std::size_t patternSize, IsStar isStar, One one) {
  std::size_t t = 0, p = 0;
  std::optional<std::size_t> star;
  std::size_t starText = 0;
  while (t < textSize) {
    if (p < patternSize && isStar(p)) {
      if (p + 1 == patternSize) return true;  // a final star takes the rest at once
      star = p++;
      starText = t;
    } else if (p < patternSize && one(p, t)) {
      ++t;
      ++p;
    } else if (star) {
      p = *star + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < patternSize && isStar(p)) ++p;
  return p == patternSize;
}

}  // namespace korvex::Glob
