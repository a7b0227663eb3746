#pragma once
// How libvterm 0.1 lays out a code point, learnt from libvterm itself (its
// width and combining tables are not exported) and kept, so that text the
// engine places itself (the fast path, text within left and right margins)
// matches it cell for cell.

#include <array>
#include <cstdint>
#include <memory>

struct VTerm;
struct VTermState;

namespace korvex {

enum class GlyphClass : std::uint8_t { unknown, narrow, wide, combining, other };

class GlyphClasses {
 public:
  GlyphClasses();
  ~GlyphClasses();
  GlyphClasses(const GlyphClasses&) = delete;
  GlyphClasses& operator=(const GlyphClasses&) = delete;

  // The first question about a code point asks libvterm, later ones are a
  // table look-up.
  GlyphClass of(char32_t cp) {
    if (cp > 0x10FFFF) return GlyphClass::other;
    auto& page = pages_[cp >> 8];
    if (!page) page = std::make_unique<std::array<GlyphClass, 256>>();
    GlyphClass& known = (*page)[cp & 0xFF];
    if (known == GlyphClass::unknown) known = probe(cp);
    return known;
  }
  // Columns libvterm gives a character that starts a cell: one, or two.
  int width(char32_t cp) { return cp >= 0x80 && of(cp) == GlyphClass::wide ? 2 : 1; }

 private:
  friend struct GlyphProbe;
  GlyphClass probe(char32_t cp);

  VTerm* vt_;
  VTermState* state_;
  char32_t first_ = 0, second_ = 0;
  int width_ = 0;
  std::array<std::unique_ptr<std::array<GlyphClass, 256>>, 0x1100> pages_;
};

// This thread's table.
inline GlyphClasses& glyphClasses() {
  thread_local GlyphClasses classes;
  return classes;
}

}  // namespace korvex
