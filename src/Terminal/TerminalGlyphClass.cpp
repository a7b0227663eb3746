/*
 * Classifies a code point by how libvterm lays it out after an "a"; the callback leaves the last
 * glyph in fields that each probe clears and then reads.
 */
#include "Terminal/TerminalGlyphClass.hpp"

#include <vterm.h>

#include <string>

#include "Platform/Utf8.hpp"

namespace korvex {

// A one-line libvterm of its own is fed "a" and the code point: what it puts
// where tells the class.
struct GlyphProbe {
  static int putglyph(VTermGlyphInfo* info, VTermPos, void* user) {
    auto& self = *static_cast<GlyphClasses*>(user);
    self.first_ = info->chars[0];
    self.second_ = info->chars[0] ? info->chars[1] : 0;
    self.width_ = info->width;
    return 1;
  }
};

GlyphClasses::GlyphClasses() {
  vt_ = vterm_new(1, 8);
  vterm_set_utf8(vt_, 1);
  state_ = vterm_obtain_state(vt_);
  // Static because libvterm keeps the pointer, not a copy.
  static const VTermStateCallbacks callbacks = [] {
    VTermStateCallbacks c{};
    c.putglyph = &GlyphProbe::putglyph;
    return c;
  }();
  vterm_state_set_callbacks(state_, &callbacks, this);
}

GlyphClasses::~GlyphClasses() { vterm_free(vt_); }

GlyphClass GlyphClasses::probe(char32_t cp) {
  // Returns the cursor to the start, so earlier probes cannot affect this one.
  vterm_state_reset(state_, 1);
  std::string bytes = "a";
  text::appendUtf8(bytes, cp);
  first_ = second_ = 0;
  vterm_input_write(vt_, bytes.data(), bytes.size());
  // U+0301 joins the "a" in one glyph; U+4E2D gets its own, overwriting the "a", with width 2.
  if (first_ == U'a' && second_ == cp) return GlyphClass::combining;
  if (first_ != cp || second_ != 0) return GlyphClass::other;
  return width_ == 1 ? GlyphClass::narrow : width_ == 2 ? GlyphClass::wide : GlyphClass::other;
}

}  // namespace korvex
