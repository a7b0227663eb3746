#include "Terminal/Terminal.hpp"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "Platform/Utf8.hpp"
#include "Terminal/CsiArgument.hpp"
#include "Terminal/TerminalGlyphClass.hpp"

namespace korvex {

namespace {

TerminalColor fromVTerm(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return {};
  if (VTERM_COLOR_IS_INDEXED(&c)) return TerminalColor::indexed(c.indexed.idx);
  return TerminalColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// Where an SGR list is cut when its last colour lacks its values (38 or 48
// with nothing after it, 5 without an index, 2 without three components):
// xterm ignores that colour; libvterm 0.1 reads the values of an earlier
// sequence. npos when every colour is whole or the list is not plain.
std::size_t incompleteColour(std::string_view params) {
  if (params.find_first_not_of("0123456789;") != std::string_view::npos) return std::string_view::npos;
  std::vector<std::pair<int, std::size_t>> items;  // value (-1 empty), offset
  for (std::size_t pos = 0;;) {
    const std::size_t semi = params.find(';', pos);
    const std::string_view item = params.substr(pos,
                                                semi == std::string_view::npos ? std::string_view::npos : semi - pos);
    const int value = item.empty() ? -1 : csiArgument(item);
    items.emplace_back(value, pos);
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  const std::size_t n = items.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (items[k].first != 38 && items[k].first != 48) continue;
    const std::size_t need = k + 1 >= n ? 1 : items[k + 1].first == 5 ? 2 : items[k + 1].first == 2 ? 4 : 0;
    if (need == 0) continue;
    if (k + need >= n) return items[k].second == 0 ? 0 : items[k].second - 1;
    k += need;
  }
  return std::string_view::npos;
}

}  // namespace


struct TerminalCallbacks {
  static Terminal& self(void* user) { return *static_cast<Terminal*>(user); }

  static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    static_assert(Terminal::kMaxGlyphChars == VTERM_MAX_CHARS_PER_CELL);
    Terminal& t = self(user);
    char32_t base = info->chars[0];
    int n = 0;
    while (n < VTERM_MAX_CHARS_PER_CELL && info->chars[n]) ++n;
    std::u32string_view extra;
    char32_t marks[VTERM_MAX_CHARS_PER_CELL];
    for (int i = 1; i < n; ++i) marks[i - 1] = info->chars[i];
    if (n > 1) extra = std::u32string_view(marks, static_cast<std::size_t>(n - 1));
    if (base == 0) base = U' ';
    // A character at column 0 right after one in the last column, with no
    // cursor movement between, continues a soft-wrapped line.
    if (pos.col == 0 && t.wrapCandidateRow_ >= 0) {
      const int prev = t.wrapCandidateRow_;
      if (pos.row == prev + 1 - t.scrollsSinceWrapCandidate_ && prev - t.scrollsSinceWrapCandidate_ >= 0)
        t.grid_.setWrapped(prev - t.scrollsSinceWrapCandidate_, true);
    }
    t.wrapCandidateRow_ = -1;
    TerminalPen pen = t.pen_;
    pen.link = t.link_;
    t.lastGlyphLength_ = static_cast<std::size_t>(n);
    std::copy(info->chars, info->chars + n, t.lastGlyph_);
    t.lastGlyphWidth_ = info->width;
    t.grid_.put(pos.row, pos.col, base, extra, info->width, pen);
    // libvterm's cursor stays on a character in the last column.
    t.glyphKept_ = true;
    t.glyphAt_ = {pos.row, pos.col};
    t.glyphCursor_ = {pos.row, pos.col + info->width < t.grid_.cols() ? pos.col + info->width : pos.col};
    if (pos.col + info->width >= t.grid_.cols()) {
      t.wrapCandidateRow_ = pos.row;
      t.wrapCandidateCol_ = pos.col;
      t.scrollsSinceWrapCandidate_ = 0;
    } else if (pos.col == 0) {
      t.grid_.setWrapped(pos.row, false);
    }
    return 1;
  }

  static int movecursor(VTermPos pos, VTermPos old, int visible, void* user) {
    Terminal& t = self(user);
    // Text that ends in the last column leaves the cursor on its last
    // character (the wrap is pending; a wide one's first column); any other
    // move means the next line is not a soft wrap.
    if (pos.row != t.wrapCandidateRow_ || pos.col != t.wrapCandidateCol_) t.wrapCandidateRow_ = -1;
    t.grid_.damageRow(old.row);
    t.grid_.damageRow(pos.row);
    t.cursor_ = {pos.row, pos.col};
    t.cursorVisible_ = visible != 0;
    return 1;
  }

  static int scrollrect(VTermRect rect, int downward, int rightward, void* user) {
    Terminal& t = self(user);
    if (t.wrapCandidateRow_ >= 0 && rightward == 0 && downward > 0) t.scrollsSinceWrapCandidate_ += downward;
    t.grid_.scroll(rect.start_row, rect.end_row, rect.start_col, rect.end_col, downward, rightward, t.pen_.bg);
    return 1;
  }

  static int moverect(VTermRect, VTermRect, void*) { return 1; }

  static int erase(VTermRect rect, int selective, void* user) {
    Terminal& t = self(user);
    if (t.keepCells_) return 1;
    // Guarded cells (SPA) survive every erase, protected ones (DECSCA) the
    // selective erases.
    const std::uint16_t keep = !t.protectionUsed_ ? 0
                               : selective        ? cellattr::anyProtection
                                                  : cellattr::protectedGuarded;
    t.grid_.erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col, t.pen_.bg, keep);
    return 1;
  }

  static int initpen(void* user) {
    Terminal& t = self(user);
    t.pen_ = TerminalPen{};
    return 1;
  }

  static int setpenattr(VTermAttr attr, VTermValue* val, void* user) {
    TerminalPen& pen = self(user).pen_;
    const auto flag = [&](std::uint16_t bit, bool on) {
      pen.attrs = static_cast<std::uint16_t>(on ? (pen.attrs | bit) : (pen.attrs & ~bit));
    };
    switch (attr) {
      case VTERM_ATTR_BOLD: flag(cellattr::bold, val->boolean); break;
      case VTERM_ATTR_ITALIC: flag(cellattr::italic, val->boolean); break;
      case VTERM_ATTR_BLINK: flag(cellattr::blink, val->boolean); break;
      case VTERM_ATTR_REVERSE: flag(cellattr::reverse, val->boolean); break;
      case VTERM_ATTR_STRIKE: flag(cellattr::strike, val->boolean); break;
      case VTERM_ATTR_UNDERLINE:
        flag(cellattr::anyUnderline, false);
        if (val->number == VTERM_UNDERLINE_SINGLE) flag(cellattr::underline, true);
        if (val->number == VTERM_UNDERLINE_DOUBLE) flag(cellattr::doubleUnderline, true);
        if (val->number == VTERM_UNDERLINE_CURLY) flag(cellattr::curlyUnderline, true);
        break;
      case VTERM_ATTR_FOREGROUND: pen.fg = fromVTerm(val->color, true); break;
      case VTERM_ATTR_BACKGROUND: pen.bg = fromVTerm(val->color, false); break;
      default: break;
    }
    return 1;
  }

  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    Terminal& t = self(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        t.cursorVisible_ = val->boolean != 0;
        t.grid_.damageRow(t.cursor_.row);
        break;
      case VTERM_PROP_CURSORBLINK: t.cursorBlink_ = val->boolean != 0; break;
      case VTERM_PROP_ALTSCREEN: t.grid_.setAlternateActive(val->boolean != 0); break;
      case VTERM_PROP_REVERSE:
        t.reverseVideo_ = val->boolean != 0;
        t.grid_.damageAll();
        break;
      case VTERM_PROP_CURSORSHAPE:
        t.cursorShape_ = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? Terminal::CursorShape::underline
                         : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? Terminal::CursorShape::bar
                                                                          : Terminal::CursorShape::block;
        break;
      case VTERM_PROP_MOUSE:
        t.mouseMode_ = val->number == VTERM_PROP_MOUSE_CLICK  ? Terminal::MouseMode::click
                       : val->number == VTERM_PROP_MOUSE_DRAG ? Terminal::MouseMode::drag
                       : val->number == VTERM_PROP_MOUSE_MOVE ? Terminal::MouseMode::move
                                                              : Terminal::MouseMode::off;
        break;
      default: break;  // the title arrives through our own OSC handling
    }
    return 1;
  }

  static int bell(void* user) {
    Terminal& t = self(user);
    t.bellRang();
    return 1;
  }

  static int resize(int rows, int cols, VTermPos* delta, void* user) {
    Terminal& t = self(user);
    VTermPos pos;
    vterm_state_get_cursorpos(t.state_, &pos);
    // The cursor follows its text; so does the primary screen's saved one,
    // and while a program holds the alternate screen, the one saved on
    // entering it keeps to the line it stood on, or the shell's next prompt
    // overwrites the last line above.
    const bool alt = t.grid_.alternateActive();
    // A character in the last column holds the cursor there until the next
    // one wraps.
    const bool pending = t.wrapCandidateRow_ == pos.row && t.wrapCandidateCol_ == pos.col &&
                         t.scrollsSinceWrapCandidate_ == 0 && !t.modes_.autowrapOff;
    TerminalGrid::ScreenPoint cursor{pos.row, pos.col, pending};
    auto& primarySaved = t.saved_[0];
    auto& alternateSaved = t.saved_[1];
    TerminalGrid::ScreenPoint primaryPlace{primarySaved.row, primarySaved.col, false};
    TerminalGrid::ScreenPoint alternatePlace{alternateSaved.row, alternateSaved.col, false};
    TerminalGrid::ResizePlaces places;
    if (alt) {
      places.alternateCursor = &cursor;
      if (primarySaved.valid) places.primaryCursor = &primaryPlace;
    } else {
      places.primaryCursor = &cursor;
      if (primarySaved.valid) places.primarySaved = &primaryPlace;
      if (alternateSaved.valid) places.alternateCursor = &alternatePlace;
    }
    t.lastRemap_ = t.grid_.resize(rows, cols, places);
    if (primarySaved.valid) {
      primarySaved.row = primaryPlace.row;
      primarySaved.col = primaryPlace.col;
    }
    if (alternateSaved.valid && !alt) alternateSaved.row = alternatePlace.row;
    // Terminal::resize puts the cursor here once libvterm has its new size.
    t.resizedCursor_ = {cursor.row, cursor.col};
    delta->row = 0;
    delta->col = 0;
    t.wrapCandidateRow_ = -1;
    t.glyphKept_ = false;
    return 1;
  }

  static int setlineinfo(int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; }

  static void output(const char* s, std::size_t len, void* user) { self(user).sendOutput({s, len}); }
};

namespace {
const VTermStateCallbacks kStateCallbacks = {
    &TerminalCallbacks::putglyph,   &TerminalCallbacks::movecursor,  &TerminalCallbacks::scrollrect,
    &TerminalCallbacks::moverect,   &TerminalCallbacks::erase,       &TerminalCallbacks::initpen,
    &TerminalCallbacks::setpenattr, &TerminalCallbacks::settermprop, &TerminalCallbacks::bell,
    &TerminalCallbacks::resize,     &TerminalCallbacks::setlineinfo,
};
}  // namespace

Terminal::Terminal(int rows, int cols, int historyLimit) : grid_(rows, std::max(kMinCols, cols), historyLimit) {
  vt_ = vterm_new(grid_.rows(), grid_.cols());
  if (!vt_) throw std::bad_alloc();  // its only failure; no pane without a parser
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &TerminalCallbacks::output, this);
  state_ = vterm_obtain_state(vt_);
  vterm_state_set_callbacks(state_, &kStateCallbacks, this);
  vterm_state_reset(state_, 1);
}

Terminal::~Terminal() { vterm_free(vt_); }

void Terminal::feed(std::string_view bytes) { scanner_.feed(bytes, *this); }

std::size_t Terminal::feedRelayed(std::string_view bytes, Relay& relay) {
  relay_ = &relay;
  stopFeed_ = false;
  const std::size_t read = scanner_.feed(bytes, *this);
  relay_ = nullptr;
  stopFeed_ = false;
  return read;
}

void Terminal::runOscHandler(int code, std::string_view payload) {
  if (auto it = oscHandlers_.find(code); it != oscHandlers_.end() && it->second) it->second(payload);
}

void Terminal::titleChanged() {
  if (relay_)
    relay_->titleChanged(title_);
  else if (onTitleChanged)
    onTitleChanged(title_);
}

void Terminal::bellRang() {
  if (relay_)
    relay_->bell();
  else if (onBell)
    onBell();
}

namespace {
// Where `count` glyphs (a character and the combining marks after it) from
// `from` end, at most at `to`; the bytes between are text the feed loop
// scanned (printable ASCII, whole characters above it).
std::size_t glyphsEnd(std::string_view bytes, std::size_t from, std::size_t to, int count) {
  GlyphClasses& classes = glyphClasses();
  std::size_t at = from;
  for (int g = 0; g < count && at < to; ++g) {
    at += text::decodeUtf8At(bytes, at).length;
    while (at < to && static_cast<unsigned char>(bytes[at]) >= 0x80) {
      const text::DecodedScalar mark = text::decodeUtf8At(bytes, at);
      if (!mark.valid || classes.of(mark.scalar) != GlyphClass::combining) break;
      at += mark.length;
    }
  }
  return std::min(at, to);
}
}  // namespace

// libvterm spends most of its time on text and SGR, one callback per
// character and per attribute. Plain ASCII text in a plain mode is written to
// the grid here instead, and plain SGR applied to our pen (which is the one
// that paints), while libvterm keeps everything else: its cursor is brought
// to ours before it sees any other byte (and at the end of every call, so
// readers of the cursor never see a stale one), its pen before it saves the
// cursor, is asked about the pen or reads an SGR of its own. A plain SGR that
// a read holds whole is read in one step, without the tracker; the tracker
// sees the rest. A run never fills the last column, and
// its last character goes through libvterm when a non-ASCII byte (perhaps a
// combining mark) may follow, so the pending wrap and the last glyph stay
// libvterm's; a REP after our text repeats our character. The modes that
// would make ASCII mean something else (charsets, shifts, insert, origin,
// left and right margins, autowrap off, double-width lines) are followed
// from the bytes; while any is on, everything goes to libvterm, except text
// within left and right margins or without autowrap, which marginText lays
// out as xterm does.
void Terminal::passThrough(std::string_view input) {
  constexpr std::size_t npos = std::string_view::npos;
  constexpr std::size_t kMaxCarry = 4096;
  std::string joined;
  std::string_view bytes = input;
  if (!carry_.empty()) {
    joined = std::move(carry_);
    carry_.clear();
    joined.append(input);
    bytes = joined;
  }
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t flushed = 0;
  // Where the sequence being read began in these bytes.
  std::size_t seqStart = npos;
  const auto forward = [&](std::size_t from, std::size_t to) {
    if (to <= from) return;
    if (p[from] != '\r' || !carriageReturnSyncs()) syncCursor();
    vterm_input_write(vt_, p + from, to - from);
  };
  std::size_t i = 0;
  // An incomplete UTF-8 character that ends the read: libvterm 0.1 loses
  // one split across writes after ASCII, so it waits for the rest.
  std::size_t utf8Tail = npos;
  SgrEffect sgr;
  GlyphClasses& classes = glyphClasses();
  // Text the fast path left (see below) goes on without it up to here.
  std::size_t slowTo = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (seq_ != Seq::ground || c < 0x20 || c == 0x7f) lineEndRun_ = LineEndRun::none;
    // libvterm brings a cursor beyond a double-width line's half or the
    // margins back at any CSI it reads, an SGR too: with such lines or
    // margins about, it reads them all.
    if (c == 0x1b && seq_ == Seq::ground && sgrFastPathAllowed()) {
      if (const std::size_t length = readWholeSgr(p + i, p + n, sgr)) {
        // What came before is printed with the pen it had.
        forward(flushed, i);
        applySgr(sgr);
        flushed = i += length;
        textLast_ = false;
        i = colouredText(p, i, n, flushed);
        continue;
      }
    }
    if (seq_ == Seq::ground && c >= 0x80) {
      const text::DecodedScalar d = text::decodeUtf8At(bytes, i);
      if (!d.valid && i + d.length == n && c >= 0xC2 && c <= 0xF4) {
        utf8Tail = i;
        break;
      }
      if (!d.valid || d.scalar < 0xA0) {
        // libvterm only ever sees whole, valid characters: its decoder
        // would join bytes across the controls between them, and print a
        // C1 control one column wide backwards. Invalid bytes show as
        // U+FFFD; a C1 control is dropped.
        singleShift_ = false;
        lineEndRun_ = LineEndRun::none;
        forward(flushed, i);
        syncCursor();  // our text may have been the last written
        if (!d.valid && placesText())
          marginText(kReplacementCharacter);
        else if (!d.valid)
          vt(kReplacementCharacter);
        flushed = i += d.length;
        textLast_ = !d.valid;
        continue;
      }
    }
    if (seq_ == Seq::ground && c >= 0x20 && c != 0x7F) {
      // A run of text: printable ASCII, and UTF-8 characters libvterm
      // lays out one or two columns wide, with combining marks after them;
      // within left and right margins, any whole character.
      const bool fast = fastPathAllowed() && i >= slowTo;
      bool utf8 = false;
      std::size_t j = i;
      if (fast) runChars_.clear();
      // No more than a row's glyphs: a long line's rest is scanned for the
      // row it wraps onto when it gets there, not again for every row.
      std::size_t scanEnd = fast ? i + static_cast<std::size_t>(grid_.cols()) : i >= slowTo ? n : slowTo;
      while (j < std::min(scanEnd, n)) {
        const auto b = static_cast<unsigned char>(p[j]);
        if (b >= 0x20 && b < 0x7F) {
          ++j;
          continue;
        }
        if (b < 0x80 || !(fast || placesText())) break;
        const text::DecodedScalar d = text::decodeUtf8At(bytes, j);
        if (!d.valid || d.scalar < 0xA0) break;
        if (fast) {
          const GlyphClass k = classes.of(d.scalar);
          if (k == GlyphClass::other || (k == GlyphClass::combining && j == i)) break;
          runChars_.push_back({static_cast<std::uint32_t>(j - i), d.scalar, static_cast<std::uint8_t>(d.length), k});
          // Its bytes past the first (all of a mark's) take no column of their own.
          scanEnd += k == GlyphClass::combining ? d.length : d.length - 1;
        }
        utf8 = true;
        j += d.length;
      }
      const bool shifted = singleShift_;
      singleShift_ = false;
      if (j == i) {
        // Combining marks with nothing before them in this run are joined
        // here; other characters the fast path does not write (or all, with
        // it off) are libvterm's.
        const text::DecodedScalar d = text::decodeUtf8At(bytes, i);
        textLast_ = true;
        if (!d.valid || classes.of(d.scalar) != GlyphClass::combining) {
          i += d.length;
          // libvterm decodes the ASCII after a UTF-8 character in one write
          // as UTF-8 too, past the charset in G0 or GL: the character goes
          // alone.
          if (!modes_.g0Ascii || modes_.gl != 0) {
            forward(flushed, i);
            flushed = i;
          }
          continue;
        }
        std::size_t end = i + d.length;
        while (end < n && static_cast<unsigned char>(p[end]) >= 0x80) {
          const text::DecodedScalar mark = text::decodeUtf8At(bytes, end);
          if (!mark.valid || mark.scalar < 0xA0 || classes.of(mark.scalar) != GlyphClass::combining) break;
          end += mark.length;
        }
        forward(flushed, i);
        syncCursor();
        combineMarks(std::string_view(p + i, end - i));
        flushed = i = end;
        continue;
      }
      if (fast) {
        forward(flushed, i);
        flushed = i;
        const bool leaveLast = j == n || static_cast<unsigned char>(p[j]) >= 0x80;
        flushed = i + (utf8 ? writeTextRun(p + i, j - i, leaveLast) : writeRun(p + i, j - i, leaveLast));
        if (flushed < j) {
          // What it left (the line's last column and what wraps after it, a
          // character that marks may follow) goes on character by
          // character, as without the fast path: libvterm would split a
          // character from its marks at the last column after ESC ( B.
          // Two glyphs take the wrap; a long line's next row is fast again.
          slowTo = glyphsEnd(bytes, flushed, j, 2);
          textLast_ = true;
          i = flushed;
          continue;
        }
      } else if (placesText()) {
        // libvterm wraps at the screen's edge, xterm at the margins (and
        // without autowrap drops a wide character that has no room).
        forward(flushed, i);
        syncCursor();
        marginText(std::string_view(p + i, j - i), shifted);
        flushed = j;
      }
      textLast_ = true;
      i = j;
      continue;
    }
    if (seq_ == Seq::csi && c >= 0x20 && c < 0x40) {
      // Parameters and intermediates, kept only as far as the modes need.
      std::size_t j = i;
      bool tooMany = false;
      for (; j < n; ++j) {
        const auto b = static_cast<unsigned char>(p[j]);
        if (b < 0x20 || b >= 0x40) break;
        if (endsCsiAt(b)) break;  // it ends the sequence: read below
        if ((b == ';' || b == ':') && ++seqSeparators_ >= static_cast<int>(kMaxCsiArgs)) {
          tooMany = true;
          break;
        }
        keepParameter(p[j]);
      }
      if (tooMany) {
        // libvterm 0.1 writes past its argument array on a longer list
        // (and crashes): cancel the sequence there and drop the rest of it.
        forward(flushed, j);
        vterm_input_write(vt_, "\x18", 1);
        seq_ = Seq::csiDiscard;
        flushed = i = j + 1;
        continue;
      }
      if (j == i) {
        // The byte that ends the sequence after an intermediate goes the
        // general way below.
      } else {
        i = j;
        continue;
      }
    }
    if (seq_ == Seq::csiDiscard) {
      std::size_t j = i;
      while (j < n) {
        const auto b = static_cast<unsigned char>(p[j]);
        if (b >= 0x40 && b != 0x7F) {
          seq_ = Seq::ground;
          ++j;
          break;
        }
        if (b == 0x1b || b == 0x18 || b == 0x1a) {
          seq_ = Seq::ground;
          break;
        }
        ++j;
      }
      flushed = i = j;
      continue;
    }
    if (c >= 0x80 && (seq_ == Seq::escape || seq_ == Seq::escapeIntermediate || seq_ == Seq::csi)) {
      // A byte above 0x7F ends a sequence, unfinished, and is read as text:
      // libvterm would hold it in its decoder with the text after it, or
      // not, by where reads split.
      forward(flushed, i);
      vterm_input_write(vt_, "\x18", 1);
      flushed = i;
      seq_ = Seq::ground;
      continue;
    }
    if (c == 0x1b && seq_ != Seq::ground) {
      // A new ESC abandons the sequence open before it. libvterm gets what
      // came before (it executes the controls inside) and a CAN, so it never
      // holds a stale part while bytes of ours are written to it.
      forward(flushed, i);
      vterm_input_write(vt_, "\x18", 1);
      flushed = i;
    }
    const Seq before = seq_;
    if (seq_ == Seq::ground && c == 0x1b) textBeforeSequence_ = textLast_;
    track(c);
    textLast_ = false;
    if (seq_ == Seq::escape && (before != Seq::escape || c == 0x1b)) seqStart = i;
    const bool unflushed = seqStart != npos && seqStart >= flushed;
    if (seq_ == Seq::ground) {
      // What the engine carries out itself (see TerminalControls.cpp): the
      // bytes before it go to libvterm first.
      const auto control = [](char b) { return static_cast<unsigned char>(b) < 0x20; };
      std::size_t from = npos;
      if (before == Seq::ground) {
        if (takesControl(c)) from = i;
      } else if (unflushed && !seqOverflow_ &&
                 (before == Seq::csi ? takesCsi(c, seqBody()) : takesEscape(c, seqBody()))) {
        from = seqStart;
      }
      if (from != npos) {
        forward(flushed, from);
        syncCursor();
        std::string_view whole(p + from, i + 1 - from);
        std::string withoutControls;
        if (before != Seq::ground && std::any_of(p + from + 1, p + i, control)) {
          // Controls inside a sequence take effect where they stand, before
          // it; the sequence is then read (and checked) without them.
          withoutControls = runInnerControls(std::string_view(p + from, i + 1 - from));
          whole = withoutControls;
        }
        if (before == Seq::ground)
          runControl(c);
        else if (before == Seq::csi)
          runCsi(c, seqBody(), whole);
        else
          runEscape(c, seqBody(), whole);
        flushed = ++i;
        continue;
      }
    }
    if (seq_ == Seq::ground && before == Seq::csi && c >= 0x40 && c <= 0x7E) {
      if (c == 'm') {
        // What came before is printed with the pen it had.
        if (unflushed) {
          forward(flushed, seqStart);
          flushed = seqStart;
        }
        // Controls inside the sequence are libvterm's to execute, so such a
        // sequence is too.
        const auto control = [](char b) { return static_cast<unsigned char>(b) < 0x20; };
        const bool held = unflushed && !seqOverflow_;
        const bool whole = held && std::none_of(p + seqStart + 1, p + i, control);
        std::string_view params = seqBody();
        const std::size_t cut = held ? incompleteColour(params) : npos;
        // The controls inside run first, where they stand.
        if (cut != npos && !whole) {
          syncCursor();
          runInnerControls(std::string_view(p + seqStart, i + 1 - seqStart));
        }
        if (cut != npos) params = params.substr(0, cut);
        if (sgrFastPathAllowed() && whole && !params.empty() && absorbSgr(params)) {
          flushed = i + 1;
        } else if (cut != npos) {
          // libvterm would take the missing values from an earlier
          // sequence: it is given the list without that colour.
          if (!params.empty()) {
            syncPen();
            vt("\x1b[" + std::string(params) + "m");
            applyFaint(params);
          }
          flushed = i + 1;
        } else {
          // libvterm reports what this sets from its own pen: ours first.
          if (unflushed) syncPen();
          if (!seqOverflow_) applyFaint(seqBody());
        }
      } else if (c == 'b' && seqBody().find_first_not_of("0123456789;:") == std::string_view::npos) {
        // REP is ours: libvterm 0.1 loops forever on one before it printed
        // a glyph itself, and the last glyph may have been ours.
        if (unflushed) {
          forward(flushed, seqStart);
        } else {
          forward(flushed, i);
          vterm_input_write(vt_, "\x18", 1);  // the part libvterm holds
        }
        int count = 0;
        std::from_chars(seqBuffer_, seqBuffer_ + seqLength_, count);
        repeatLastGlyph(count);
        flushed = i + 1;
      } else if (restoresCursor(c)) {
        forward(flushed, i + 1);
        flushed = i + 1;
        keepCursorOnScreen();
      } else if (vtPenStale_ && savesCursor(c)) {
        forward(flushed, i + 1);
        flushed = i + 1;
        resaveWithPen();
      }
    } else if (seq_ == Seq::ground && before == Seq::escape && c == '7' && vtPenStale_) {
      forward(flushed, i + 1);
      flushed = i + 1;
      resaveWithPen();
    } else if (seq_ == Seq::ground && before == Seq::escape && c == '8') {
      forward(flushed, i + 1);
      flushed = i + 1;
      keepCursorOnScreen();
    }
    ++i;
  }
  // An unfinished sequence waits for the rest, so that it is judged whole.
  std::size_t end = n;
  if (utf8Tail != npos) {
    carry_.assign(p + utf8Tail, n - utf8Tail);
    end = utf8Tail;
  } else if ((seq_ == Seq::escape || seq_ == Seq::escapeIntermediate || seq_ == Seq::csi) && seqStart != npos &&
             seqStart >= flushed && n - seqStart <= kMaxCarry) {
    carry_.assign(p + seqStart, n - seqStart);
    end = seqStart;
    seq_ = Seq::ground;
    textLast_ = textBeforeSequence_;  // the sequence is read again
  } else if (seq_ != Seq::ground && seqStart != npos && seqStart >= flushed) {
    // Too long to hold: libvterm reads it in parts, and may read it with
    // its pen (an SGR), so it gets ours before the first part.
    forward(flushed, seqStart);
    flushed = seqStart;
    syncPen();
  }
  forward(flushed, end);
  syncCursor();
}

bool Terminal::runPosition(int& row, int& col) const {
  if (deferred_) {
    row = curRow_;
    col = curCol_;
  } else {
    // A pending wrap (the last glyph went into the last column): libvterm
    // wraps first, so it takes the run.
    if (wrapCandidateRow_ >= 0) return false;
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    row = pos.row;
    col = pos.col;
  }
  return col < grid_.cols() - 1 && row >= 0 && row < grid_.rows();
}

std::size_t Terminal::writeRun(const char* run, std::size_t length, bool leaveLast) {
  int row, col;
  if (!runPosition(row, col)) return 0;
  const int cols = grid_.cols();
  const std::size_t room = static_cast<std::size_t>(cols - 1 - col);
  const std::size_t count = std::min(leaveLast ? length - 1 : length, room);
  if (count == 0) return 0;
  TerminalPen pen = pen_;
  pen.link = link_;
  if (col == 0) grid_.setWrapped(row, false);
  grid_.putAscii(row, col, std::string_view(run, count), pen);
  curRow_ = row;
  curCol_ = col + static_cast<int>(count);
  deferred_ = true;
  lastGlyph_[0] = static_cast<unsigned char>(run[count - 1]);
  lastGlyphLength_ = 1;
  lastGlyphWidth_ = 1;
  return count;
}

// The UTF-8 run: glyph by glyph (a character and the marks after it, as
// libvterm groups them), never into the last column; the last glyph is left
// to libvterm when more marks may follow it. Its characters above ASCII come
// decoded from the feed loop's scan (runChars_), and its cells go to the grid
// in one call.
std::size_t Terminal::writeTextRun(const char* run, std::size_t length, bool leaveLast) {
  int row, col;
  if (!runPosition(row, col)) return 0;
  const int startCol = col;
  const int last = grid_.cols() - 1;
  const TerminalCell plain{0, pen_.fg, pen_.bg, pen_.attrs, link_};
  // A glyph takes at least as many bytes as cells, so `length` cells hold
  // the run; they are written through a local pointer, as stores through
  // the member vector would reload it after every byte read from `run`.
  if (runCells_.size() < length) runCells_.resize(length);
  TerminalCell* const cells = runCells_.data();
  TerminalCell* out = cells;
  runMarks_.clear();
  std::size_t at = 0;
  char32_t marks[kMaxGlyphChars - 1];
  // The scan's characters are met in order: the one that ended a glyph's
  // marks (or an ASCII stretch) begins the next glyph.
  const RunChar* next = runChars_.data();
  const auto charAt = [&](std::size_t i) -> const RunChar& {
    while (next->at < i) ++next;
    return *next;
  };
  while (at < length) {
    if (static_cast<unsigned char>(run[at]) < 0x80) {
      // ASCII between the characters: its last letter stays a glyph of its
      // own when marks follow it.
      std::size_t end = at;
      while (end < length && static_cast<unsigned char>(run[end]) < 0x80) ++end;
      std::size_t count = end - at;
      if (end < length && charAt(end).k == GlyphClass::combining) --count;
      if (leaveLast && end == length) --count;
      count = std::min(count, static_cast<std::size_t>(std::max(0, last - col)));
      if (count > 0) {
        for (std::size_t k = 0; k < count; ++k) {
          *out = plain;
          out->ch = static_cast<unsigned char>(run[at + k]);
          ++out;
        }
        lastGlyph_[0] = static_cast<unsigned char>(run[at + count - 1]);
        lastGlyphLength_ = 1;
        lastGlyphWidth_ = 1;
        col += static_cast<int>(count);
        at += count;
      }
      if (at < end - 1 || (at == end - 1 && (col >= last || (leaveLast && end == length)))) break;
      if (at == end) continue;
    }
    // An ASCII letter begins a glyph here only when marks follow it.
    const auto lead = static_cast<unsigned char>(run[at]);
    const RunChar base = lead < 0x80 ? RunChar{0, lead, 1, GlyphClass::narrow} : charAt(at);
    const int width = base.k == GlyphClass::narrow ? 1 : 2;
    const char32_t scalar = base.scalar;
    std::size_t end = at + base.length;
    std::size_t markCount = 0;
    while (end < length && static_cast<unsigned char>(run[end]) >= 0x80) {
      const RunChar& mark = charAt(end);
      if (mark.k != GlyphClass::combining) break;
      if (markCount < kMaxGlyphChars - 1) marks[markCount++] = mark.scalar;
      end += mark.length;
    }
    if ((leaveLast && end == length) || col + width > last) break;
    TerminalCell cell = plain;
    cell.ch = scalar;
    if (markCount > 0) {
      cell.attrs |= cellattr::combining;
      runMarks_.emplace_back(static_cast<std::uint16_t>(col), std::u32string(marks, markCount));
    }
    if (width == 2) cell.attrs |= cellattr::wide;
    *out++ = cell;
    if (width == 2) {
      *out = plain;
      out->attrs |= cellattr::wideTail;
      ++out;
    }
    lastGlyph_[0] = scalar;
    std::copy(marks, marks + markCount, lastGlyph_ + 1);
    lastGlyphLength_ = markCount + 1;
    lastGlyphWidth_ = width;
    col += width;
    at = end;
  }
  if (at == 0) return 0;
  grid_.putCells(row, startCol, std::span<const TerminalCell>(cells, static_cast<std::size_t>(out - cells)), runMarks_);
  if (startCol == 0) grid_.setWrapped(row, false);
  curRow_ = row;
  curCol_ = col;
  deferred_ = true;
  return at;
}

// REP: the last glyph again, `count` times (0 is once), wrapping as text
// does; nothing unless the glyph was printed right before the REP (xterm),
// or when it had no width. Past a screenful more copies only scroll the same
// glyph on, so the count is cut to a screen and the same remainder of a line.
void Terminal::repeatLastGlyph(int count) {
  if (!textBeforeSequence_ || lastGlyphLength_ == 0 || lastGlyphWidth_ < 1) return;
  syncCursor();
  const int rowWidth = lineAttributes_ ? grid_.cols() / 2 : grid_.cols();
  int perLine = std::max(1, rowWidth / lastGlyphWidth_);
  const int area = grid_.rows() * perLine;
  if (modes_.leftRight) {
    const Margins m = margins();
    perLine = std::max(1, (m.right - m.left + 1) / lastGlyphWidth_);
  }
  int copies = std::max(count, 1);
  if (copies > area) copies = area + (copies - area) % perLine;
  std::string glyph;
  for (std::size_t k = 0; k < lastGlyphLength_; ++k) text::appendUtf8(glyph, lastGlyph_[k]);
  std::string repeated;
  repeated.reserve(glyph.size() * static_cast<std::size_t>(copies));
  for (int k = 0; k < copies; ++k) repeated += glyph;
  if (placesText())
    marginText(repeated);
  else
    vtText(repeated);
}

// libvterm restores a saved cursor as it was saved, even when the screen
// has shrunk since; it must never work off the screen.
void Terminal::keepCursorOnScreen() {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  const int row = std::clamp(pos.row, 0, grid_.rows() - 1);
  const int col = std::clamp(pos.col, 0, grid_.cols() - 1);
  if (row != pos.row || col != pos.col) cursorTo(row, col);
  // libvterm may report a restored position it then clamps itself.
  cursor_ = {row, col};
}

bool Terminal::restoresCursor(unsigned char final) const {
  const std::string_view body = seqBody();
  if (final == 'u') return body.empty();
  return final == 'l' && body.starts_with('?') && listsMode(body.substr(1), {"1048", "1049"});
}

// Our text never leaves its row, so before a carriage return libvterm's
// cursor is only in the wrong column, which the return itself mends: no CUP
// to parse at the end of every line of a flood.
bool Terminal::carriageReturnSyncs() {
  if (!deferred_ || modes_.leftRight) return !deferred_;
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  if (pos.row != curRow_) return false;
  deferred_ = false;
  return true;
}

void Terminal::syncCursor() {
  if (!deferred_) return;
  deferred_ = false;
  // Our text was the last written, its last character just left of the
  // cursor (kept here rather than on every run).
  glyphKept_ = true;
  glyphAt_ = {curRow_, curCol_ - lastGlyphWidth_};
  glyphCursor_ = {curRow_, curCol_};
  cursorTo(curRow_, curCol_);
}

// Whether `b` (0x20 to 0x3F) ends the sequence being read unfinished, as
// libvterm reads it: after an intermediate byte anything but another one
// does, and so does a private marker (<=>?) after the first argument byte.
bool Terminal::endsCsiAt(unsigned char b) const {
  const std::string_view body = seqBody();
  if (b >= 0x30 && body.find_first_of(" !\"#$%&'()*+,-./") != std::string_view::npos) return true;
  return b >= 0x3c && body.find_first_not_of("<=>?") != std::string_view::npos;
}

// A CSI parameter byte, kept as the modes read it: a number's leading zeros
// go ("0007" is 7, as libvterm reads it), and a list that still does not fit
// is marked too long, however the reads split it.
void Terminal::keepParameter(char c) {
  const bool digit = c >= '0' && c <= '9';
  if (digit && seqLength_ > 0 && seqBuffer_[seqLength_ - 1] == '0' &&
      (seqLength_ == 1 || seqBuffer_[seqLength_ - 2] < '0' || seqBuffer_[seqLength_ - 2] > '9')) {
    seqBuffer_[seqLength_ - 1] = c;
    return;
  }
  if (seqLength_ == sizeof seqBuffer_ && digit) {
    // A number too long to keep is kept as its value modulo 2^64, which is
    // all of it that libvterm's reading keeps; the digits after it go on
    // from there.
    std::size_t start = seqLength_;
    while (start > 0 && seqBuffer_[start - 1] >= '0' && seqBuffer_[start - 1] <= '9') --start;
    if (seqLength_ - start > 20) {
      std::uint64_t value = 0;
      for (std::size_t k = start; k < seqLength_; ++k)
        value = value * 10 + static_cast<std::uint64_t>(seqBuffer_[k] - '0');
      char* end = std::to_chars(seqBuffer_ + start, seqBuffer_ + seqLength_, value).ptr;
      seqLength_ = static_cast<std::size_t>(end - seqBuffer_);
    }
  }
  if (seqLength_ < sizeof seqBuffer_)
    seqBuffer_[seqLength_++] = c;
  else
    seqOverflow_ = true;
}

// Runs the controls inside a sequence (from its ESC to its final byte) as
// they stand, and answers the sequence without them.
std::string Terminal::runInnerControls(std::string_view sequence) {
  std::string rest = "\x1b";
  for (std::size_t k = 1; k < sequence.size(); ++k) {
    const auto b = static_cast<unsigned char>(sequence[k]);
    if (b == 0x7f) continue;
    if (b >= 0x20) {
      rest.push_back(static_cast<char>(b));
    } else if (takesControl(b)) {
      runControl(b);
    } else {
      if (b == 0x0e || b == 0x0f) modes_.gl = b == 0x0e ? 1 : 0;
      vterm_input_write(vt_, sequence.data() + k, 1);
    }
  }
  return rest;
}

void Terminal::cursorTo(int row, int col) {
  char cup[32] = "\x1b[";
  char* out = std::to_chars(cup + 2, cup + 14, row + 1).ptr;
  *out++ = ';';
  out = std::to_chars(out, out + 12, col + 1).ptr;
  *out++ = 'H';
  vterm_input_write(vt_, cup, static_cast<std::size_t>(out - cup));
}

// Faint for an SGR that libvterm reads: 2 sets it, 0, 22 and an empty list
// clear it; colour arguments and colon groups are skipped.
void Terminal::applyFaint(std::string_view params) {
  if (params.find_first_not_of("0123456789;:") != std::string_view::npos) return;
  // Values as libvterm reads them ("02" is 2); an empty one is 0, a colon
  // group -2.
  std::vector<int> values;
  for (;;) {
    const auto semi = params.find(';');
    const std::string_view item = params.substr(0, semi);
    int value = 0;
    if (item.find(':') != std::string_view::npos)
      value = -2;
    else if (!item.empty())
      value = csiArgument(item);
    values.push_back(value);
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  for (std::size_t k = 0; k < values.size(); ++k) {
    const int value = values[k];
    if (value == 38 || value == 48) {
      if (k + 1 < values.size() && values[k + 1] == 5)
        k += 2;
      else if (k + 1 < values.size() && values[k + 1] == 2)
        k += 4;
      continue;
    }
    if (value == 2)
      pen_.attrs |= cellattr::faint;
    else if (value == 0 || value == 22)
      pen_.attrs &= static_cast<std::uint16_t>(~cellattr::faint);
  }
}

bool Terminal::listsMode(std::string_view params, std::initializer_list<std::string_view> modes) {
  while (!params.empty()) {
    const auto semi = params.find(';');
    const std::string_view item = params.substr(0, semi);
    for (const std::string_view mode : modes)
      if (item == mode) return true;
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  return false;
}

bool Terminal::savesCursor(unsigned char final) const {
  const std::string_view body = seqBody();
  if (final == 's') return body.empty() && !modes_.leftRight;
  return final == 'h' && body.starts_with('?') && listsMode(body.substr(1), {"1048", "1049"});
}

// libvterm has just saved the cursor with a pen older than ours: give it our
// pen and save again. Nothing else changed since the save, so this is the
// save it would have made.
void Terminal::resaveWithPen() {
  syncPen();
  vterm_input_write(vt_,
                    "\x1b"
                    "7",
                    2);
}

// The SGR parameters that give a pen, from a reset: what libvterm is told,
// and what DECRQSS answers.
std::string Terminal::sgrParams(const TerminalPen& pen) {
  std::string sgr = "0";
  const auto color = [&sgr](TerminalColor c, int base) {
    if (c.kind == TerminalColor::Kind::indexed) {
      sgr += ";" + std::to_string(base) + ";5;" + std::to_string(c.index());
    } else if (c.kind == TerminalColor::Kind::rgb) {
      sgr += ";" + std::to_string(base) + ";2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" +
             std::to_string(c.b);
    }
  };
  const std::uint16_t a = pen.attrs;
  if (a & cellattr::bold) sgr += ";1";
  if (a & cellattr::faint) sgr += ";2";
  if (a & cellattr::italic) sgr += ";3";
  if (a & cellattr::underline) sgr += ";4";
  if (a & cellattr::doubleUnderline) sgr += ";21";
  if (a & cellattr::curlyUnderline) sgr += ";4:3";
  if (a & cellattr::blink) sgr += ";5";
  if (a & cellattr::reverse) sgr += ";7";
  if (a & cellattr::strike) sgr += ";9";
  color(pen.fg, 38);
  color(pen.bg, 48);
  return sgr;
}

void Terminal::syncPen() {
  if (!vtPenStale_) return;
  syncCursor();
  const std::string sgr = "\x1b[" + sgrParams(pen_) + "m";
  vtPenStale_ = false;
  const std::uint16_t faint = pen_.attrs & cellattr::faint;  // libvterm has none
  vterm_input_write(vt_, sgr.data(), sgr.size());
  pen_.attrs |= faint;
}

// The SGR parameters libvterm gives a plain meaning; anything else (colons,
// other codes, values out of range, a colour with an empty component) is left
// to libvterm. It reports what such an SGR sets from its own pen, so that pen
// is brought up to ours before it reads one.
bool Terminal::readSgrEffect(const int* args, std::size_t count, SgrEffect& e) {
  e = SgrEffect{};
  const auto on = [&e](std::uint16_t bits) {
    e.set |= bits;
    e.clear &= static_cast<std::uint16_t>(~bits);
  };
  const auto off = [&e](std::uint16_t bits) {
    e.clear |= bits;
    e.set &= static_cast<std::uint16_t>(~bits);
  };
  const auto color = [&e](bool foreground, TerminalColor c) {
    (foreground ? e.fg : e.bg) = true;
    (foreground ? e.fgColor : e.bgColor) = c;
  };
  for (std::size_t k = 0; k < count; ++k) {
    const int v = args[k];
    switch (v) {
      case -1:
      case 0:
        e = SgrEffect{};
        e.reset = true;
        break;
      case 1: on(cellattr::bold); break;
      case 2: on(cellattr::faint); break;
      case 22: off(cellattr::bold | cellattr::faint); break;
      case 3: on(cellattr::italic); break;
      case 23: off(cellattr::italic); break;
      case 4:
        off(cellattr::anyUnderline);
        on(cellattr::underline);
        break;
      case 21:
        off(cellattr::anyUnderline);
        on(cellattr::doubleUnderline);
        break;
      case 24: off(cellattr::anyUnderline); break;
      case 5: on(cellattr::blink); break;
      case 25: off(cellattr::blink); break;
      case 7: on(cellattr::reverse); break;
      case 27: off(cellattr::reverse); break;
      case 9: on(cellattr::strike); break;
      case 29: off(cellattr::strike); break;
      case 39: color(true, {}); break;
      case 49: color(false, {}); break;
      case 38:
      case 48:
        // libvterm leaves the colour alone, or reads 255, for an empty component.
        if (k + 2 < count && args[k + 1] == 5 && args[k + 2] >= 0) {
          color(v == 38, TerminalColor::indexed(static_cast<std::uint8_t>(args[k + 2])));
          k += 2;
        } else if (k + 4 < count && args[k + 1] == 2 && args[k + 2] >= 0 && args[k + 3] >= 0 && args[k + 4] >= 0) {
          color(v == 38,
                TerminalColor::rgb(static_cast<std::uint8_t>(args[k + 2]), static_cast<std::uint8_t>(args[k + 3]),
                                   static_cast<std::uint8_t>(args[k + 4])));
          k += 4;
        } else if (k + 1 == count || (args[k + 1] == 5 && k + 2 >= count) || (args[k + 1] == 2 && k + 4 >= count)) {
          k = count;  // a colour without its values ends the list (xterm)
        } else {
          return false;
        }
        break;
      default:
        if (v >= 30 && v <= 37) {
          color(true, TerminalColor::indexed(static_cast<std::uint8_t>(v - 30)));
        } else if (v >= 40 && v <= 47) {
          color(false, TerminalColor::indexed(static_cast<std::uint8_t>(v - 40)));
        } else if (v >= 90 && v <= 97) {
          color(true, TerminalColor::indexed(static_cast<std::uint8_t>(v - 90 + 8)));
        } else if (v >= 100 && v <= 107) {
          color(false, TerminalColor::indexed(static_cast<std::uint8_t>(v - 100 + 8)));
        } else {
          return false;
        }
    }
  }
  return true;
}

void Terminal::applySgr(const SgrEffect& e) {
  TerminalPen pen = e.reset ? TerminalPen{} : pen_;
  pen.attrs |= pen_.attrs & cellattr::anyProtection;  // not an SGR attribute
  pen.attrs = static_cast<std::uint16_t>((pen.attrs & ~e.clear) | e.set);
  if (e.fg) pen.fg = e.fgColor;
  if (e.bg) pen.bg = e.bgColor;
  pen_ = pen;
  vtPenStale_ = true;
}

namespace {

// Reads SGR parameters (digits and ';') up to the first other byte, where `p`
// is left. An empty parameter reads as -1. False on a value above 255 or
// more parameters than `max`: those are libvterm's.
bool readSgrParams(const char*& p, const char* end, int* args, std::size_t max, std::size_t& count) {
  count = 0;
  int value = -1;
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 255) return false;
    } else if (c == ';') {
      if (count + 1 == max) return false;
      args[count++] = value;
      value = -1;
    } else {
      break;
    }
  }
  args[count++] = value;
  return true;
}

}  // namespace

bool Terminal::absorbSgr(std::string_view params) {
  int args[kSgrArgs];
  std::size_t count = 0;
  const char* p = params.data();
  const char* const end = p + params.size();
  SgrEffect effect;
  if (!readSgrParams(p, end, args, kSgrArgs, count) || p != end || !readSgrEffect(args, count, effect)) return false;
  applySgr(effect);
  return true;
}

// A plain SGR sequence whole at `p` (ESC [ ... m), read without the
// byte-by-byte tracker: answers its length, or 0 when it is anything else,
// unfinished, or not plain (the tracker then reads it as before).
std::size_t Terminal::readWholeSgr(const char* p, const char* end, SgrEffect& effect) {
  if (end - p < 3 || p[1] != '[') return 0;
  // A reset, the most common of all, read at once.
  if (p[2] == 'm' || (end - p >= 4 && p[2] == '0' && p[3] == 'm')) {
    effect = SgrEffect{};
    effect.reset = true;
    return p[2] == 'm' ? 3 : 4;
  }
  int args[kMaxCsiArgs];
  std::size_t count = 0;
  const char* q = p + 2;
  if (!readSgrParams(q, end, args, kMaxCsiArgs, count) || q == end || *q != 'm') return 0;
  if (!readSgrEffect(args, count, effect)) return 0;
  return static_cast<std::size_t>(q + 1 - p);
}

// Follows escape sequences far enough to know the modes above; everything
// else about them is libvterm's business.
void Terminal::track(unsigned char c) {
  const auto resetAll = [this] {
    modes_ = Modes{};
    savedModes_ = Modes{};
    singleShift_ = false;
    vtPenStale_ = false;  // libvterm resets its pen, and ours through initpen
  };
  switch (seq_) {
    case Seq::ground:
      if (c == 0x1b) {
        seq_ = Seq::escape;
        seqLength_ = 0;
        seqOverflow_ = false;  // an SGR the fast path read whole never came here to clear it
      } else if (c == 0x0e) {
        modes_.gl = 1;
      } else if (c == 0x0f) {
        modes_.gl = 0;
      } else if (c >= 0x80) {
        singleShift_ = false;
      }
      return;
    case Seq::escape:
      if (c == 0x1b) return;
      if (c == 0x18 || c == 0x1a) {
        seq_ = Seq::ground;
        return;
      }
      // Controls are executed inside the sequence; NUL, DEL and bytes above
      // 0x7F are ignored by libvterm.
      if (c < 0x20 || c >= 0x7f) return;
      if (c == '[') {
        seq_ = Seq::csi;
        seqOverflow_ = false;
        seqSeparators_ = 0;
        return;
      }
      if (c >= 0x20 && c <= 0x2F) {
        if (seqLength_ < sizeof seqBuffer_) seqBuffer_[seqLength_++] = static_cast<char>(c);
        seq_ = Seq::escapeIntermediate;
        return;
      }
      seq_ = Seq::ground;
      switch (c) {
        case 'c': resetAll(); break;
        case '7': savedModes_ = modes_; break;
        case '8':
          // Whatever the restore brings back, stay on the safe side.
          modes_.insert = modes_.insert || savedModes_.insert;
          modes_.origin = modes_.origin || savedModes_.origin;
          modes_.g0Ascii = modes_.g0Ascii && savedModes_.g0Ascii;
          modes_.gl = modes_.gl != 0 ? modes_.gl : savedModes_.gl;
          break;
        case 'n': modes_.gl = 2; break;
        case 'o': modes_.gl = 3; break;
        case 'N':
        case 'O': singleShift_ = true; break;
        default: break;
      }
      return;
    case Seq::escapeIntermediate:
      if (c == 0x1b) {
        seq_ = Seq::escape;
        seqLength_ = 0;
        seqOverflow_ = false;
        return;
      }
      if (c == '[') {
        // libvterm starts a CSI here too, intermediates or not.
        seq_ = Seq::csi;
        seqLength_ = 0;
        seqOverflow_ = false;
        seqSeparators_ = 0;
        return;
      }
      if (c == 0x18 || c == 0x1a) {
        seq_ = Seq::ground;
        return;
      }
      if (c < 0x20 || c >= 0x7f) return;
      if (c <= 0x2F) {
        if (seqLength_ < sizeof seqBuffer_) seqBuffer_[seqLength_++] = static_cast<char>(c);
        return;
      }
      seq_ = Seq::ground;
      if (seqBody() == "(") {
        modes_.g0Ascii = c == 'B';
        g0_ = static_cast<char>(c);
      }
      if (seqBody() == "#" && (c == '3' || c == '4' || c == '6')) lineAttributes_ = true;
      return;
    case Seq::csiDiscard: return;  // handled where the bytes are passed on
    case Seq::csi: {
      if (c == 0x1b) {
        seq_ = Seq::escape;
        seqLength_ = 0;
        seqOverflow_ = false;
        return;
      }
      if (c == 0x18 || c == 0x1a) {
        seq_ = Seq::ground;
        return;
      }
      // DEL is ignored; any byte above 0x7F ends the sequence, as libvterm
      // reads it.
      if (c < 0x20 || c == 0x7f) return;
      if (c < 0x40) {
        // A byte out of its place ends the sequence, as libvterm reads it:
        // what follows is text.
        if (endsCsiAt(static_cast<unsigned char>(c))) {
          seq_ = Seq::ground;
          return;
        }
        keepParameter(static_cast<char>(c));
        return;
      }
      seq_ = Seq::ground;
      const std::string_view body = seqBody();
      const bool priv = body.starts_with('?');
      if ((c == 'h' || c == 'l') && seqOverflow_) {
        // A list too long to keep: assume it turned on whatever it could.
        if (c == 'h') modes_.insert = modes_.origin = modes_.leftRight = true;
        if (c == 'l') modes_.autowrapOff = true;
      } else if ((c == 'h' || c == 'l') && body.find_first_of(" !\"#$%&'()*+,-./") == std::string_view::npos) {
        // With an intermediate byte (`ESC[4 l`) it is no mode change.
        const bool on = c == 'h';
        std::string_view params = priv ? body.substr(1) : body;
        while (!params.empty()) {
          const auto semi = params.find(';');
          const std::string_view item = params.substr(0, semi);
          const std::string_view digits = item.substr(0, item.find_first_not_of("0123456789"));
          const int value = digits.empty() ? -1 : csiArgument(digits);
          if (!priv && value == 4) modes_.insert = on;
          if (priv && value == 6) modes_.origin = on;
          if (priv && value == 69) modes_.leftRight = on;
          if (priv && value == 7) modes_.autowrapOff = !on;
          if (priv && (value == 1048 || value == 1049)) {
            if (on) {
              savedModes_ = modes_;
            } else {
              modes_.insert = modes_.insert || savedModes_.insert;
              modes_.origin = modes_.origin || savedModes_.origin;
              modes_.g0Ascii = modes_.g0Ascii && savedModes_.g0Ascii;
            }
          }
          if (semi == std::string_view::npos) break;
          params.remove_prefix(semi + 1);
        }
      } else if (c == 'p' && body == "!") {
        resetAll();  // DECSTR
      } else if (c == 's' && body.empty() && !modes_.leftRight) {
        savedModes_ = modes_;
      } else if (c == 'u' && body.empty()) {
        modes_.origin = modes_.origin || savedModes_.origin;
        modes_.g0Ascii = modes_.g0Ascii && savedModes_.g0Ascii;
      }
      return;
    }
  }
}

void Terminal::escapeString(EscapeStringScanner::Kind kind, std::string_view body) {
  // The string's ESC ended any sequence still open before it; an
  // incomplete character before it is libvterm's to show as invalid.
  if (!carry_.empty() && static_cast<unsigned char>(carry_[0]) >= 0x80) {
    // A character the string's ESC cut short is one invalid character.
    syncCursor();
    if (placesText())
      marginText(kReplacementCharacter);
    else
      vt(kReplacementCharacter);
  }
  carry_.clear();
  textLast_ = false;
  lineEndRun_ = LineEndRun::none;
  if (seq_ != Seq::ground) {
    vterm_input_write(vt_, "\x18", 1);
    seq_ = Seq::ground;
  }
  switch (kind) {
    case EscapeStringScanner::Kind::osc: osc(body); break;
    case EscapeStringScanner::Kind::dcs: {
      // libvterm passes over DEL anywhere in the string, so "$<DEL>q" is a
      // request too: it must never reach libvterm's own answer to one.
      std::string cleaned;
      if (body.find('\x7f') != std::string_view::npos) {
        cleaned.reserve(body.size());
        for (const char c : body)
          if (c != '\x7f') cleaned += c;
        body = cleaned;
      }
      if (body.starts_with("$q")) {
        statusString(body.substr(2));  // DECRQSS, answered from what Korvex holds
        break;
      }
      // libvterm answers the short requests (DECRQSS); it gets them whole,
      // and our pen first, which it may be asked about.
      if (body.size() <= 60) {
        syncPen();
        std::string whole = "\x1bP";
        whole.append(body);
        whole += "\x1b\\";
        vterm_input_write(vt_, whole.data(), whole.size());
      }
      break;
    }
    default: break;  // APC, PM and SOS mean nothing here
  }
}

void Terminal::osc(std::string_view body) {
  const auto semi = body.find(';');
  const std::string_view codeText = body.substr(0, semi);
  int code = -1;
  const auto [ptr, ec] = std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
  if (ec != std::errc() || ptr != codeText.data() + codeText.size() || codeText.empty()) return;
  const std::string_view payload = semi == std::string_view::npos ? std::string_view() : body.substr(semi + 1);
  switch (code) {
    case 0:
    case 2:
      title_.assign(payload);
      titleChanged();
      break;
    case 8: linkOsc(payload); break;
    default:
      if (code == 4 || code == 5 || (code >= 10 && code <= 19) || code == 104 || code == 105 ||
          (code >= 110 && code <= 119))
        colorOsc(code, payload);
      break;
  }
  if (!relay_) {
    runOscHandler(code, payload);
  } else if (auto it = oscHandlers_.find(code); it != oscHandlers_.end() && it->second) {
    relay_->oscString(code, payload);
    stopFeed_ = true;
  }
}

// OSC 8: "params;URI" opens a link span, an empty URI closes it.
void Terminal::linkOsc(std::string_view payload) {
  const auto semi = payload.find(';');
  if (semi == std::string_view::npos) {
    link_ = 0;
    return;
  }
  const std::string_view params = payload.substr(0, semi);
  const std::string_view uri = payload.substr(semi + 1);
  // Longer than any address a person follows: no link.
  constexpr std::size_t kMaxUri = 8192, kMaxId = 256;
  if (uri.empty() || uri.size() > kMaxUri || params.size() > kMaxId) {
    link_ = 0;
    return;
  }
  TerminalLink link{std::string(uri), {}};
  std::size_t pos = 0;
  while (pos <= params.size()) {
    const auto colon = params.find(':', pos);
    const std::string_view item = params.substr(pos,
                                                colon == std::string_view::npos ? std::string_view::npos : colon - pos);
    if (item.starts_with("id=")) link.id.assign(item.substr(3));
    if (colon == std::string_view::npos) break;
    pos = colon + 1;
  }
  link_ = grid_.internLink(link);
}

void Terminal::sendOutput(std::string_view bytes) {
  if (capture_ && captureRaw_) {
    capture_->append(bytes);
    return;
  }
  if (capture_) {
    // What the engine reads back from libvterm, in one form: a C1 control
    // (8-bit controls on) as its ESC pair.
    for (const char b : bytes) {
      const auto c = static_cast<unsigned char>(b);
      if (c >= 0x80 && c <= 0x9f) {
        capture_->push_back('\x1b');
        capture_->push_back(static_cast<char>(c - 0x40));
      } else {
        capture_->push_back(b);
      }
    }
    return;
  }
  if (relay_)
    relay_->reply(bytes);
  else if (onOutput)
    onOutput(bytes);
}

void Terminal::resize(int rows, int cols) {
  rows = std::max(1, rows);
  cols = std::max(kMinCols, cols);
  if (rows == grid_.rows() && cols == grid_.cols()) return;
  lineEndRun_ = LineEndRun::none;
  // A sequence libvterm holds in part ends here.
  if (seq_ != Seq::ground) {
    vterm_input_write(vt_, "\x18", 1);
    seq_ = Seq::ground;
  }
  lastRemap_ = LineRemap{};
  resizedCursor_.reset();
  vterm_set_size(vt_, rows, cols);
  // libvterm 0.1 keeps the scroll region and the margins as they were, past
  // a smaller screen, and then moves memory by a negative size. They are
  // reset, as xterm does on a resize; that homes the cursor, which is put
  // back where the grid carried it.
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  const CursorPosition to = resizedCursor_.value_or(CursorPosition{pos.row, pos.col});
  std::string margins = modes_.leftRight ? "\x1b[r\x1b[s" : "\x1b[r";
  vterm_input_write(vt_, margins.data(), margins.size());
  cursorTo(to.row, to.col);
  vterm_state_get_cursorpos(state_, &pos);
  cursor_ = {pos.row, pos.col};
  if (lastRemap_.moved())
    for (const auto& [id, observer] : reflowObservers_) observer(lastRemap_);
}

int Terminal::addReflowObserver(std::function<void(const LineRemap&)> observer) {
  const int id = ++lastObserverId_;
  reflowObservers_.emplace_back(id, std::move(observer));
  return id;
}

void Terminal::removeReflowObserver(int id) {
  std::erase_if(reflowObservers_, [id](const auto& entry) { return entry.first == id; });
}

void Terminal::reset() {
  syncCursor();
  glyphKept_ = false;
  vterm_state_reset(state_, 1);
  vtPenStale_ = false;
  carry_.clear();
  lineEndRun_ = LineEndRun::none;
  modes_ = Modes{};
  savedModes_ = Modes{};
  seq_ = Seq::ground;
  link_ = 0;
  hardResetExtras();
  grid_.setAlternateActive(false);
  grid_.damageAll();
}

// What a key would send now: the modes as the key encoder sees them.
std::string Terminal::encodedKey(VTermKey key) {
  return captureOutput([&] { vterm_keyboard_key(vt_, key, VTERM_MOD_NONE); });
}

// What `produce` sends the program, kept here instead (probes of libvterm's
// state and of the key encoder); nests.
std::string Terminal::captureOutput(const std::function<void()>& produce) {
  std::string captured;
  std::string* const outer = capture_;
  capture_ = &captured;
  produce();
  capture_ = outer;
  return captured;
}

bool Terminal::applicationCursor() { return encodedKey(VTERM_KEY_UP) == "\x1bOA"; }

bool Terminal::applicationKeypad() { return encodedKey(VTERM_KEY_KP_0) == "\x1bOp"; }

void Terminal::registerOscHandler(int code, OscHandler handler) { oscHandlers_[code] = std::move(handler); }

void Terminal::setDefaultColors(TerminalRGB fg, TerminalRGB bg) {
  // The cursor, pointer and Tek colours follow the theme's foreground and
  // background.
  for (const int code : {10, 12, 13, 15, 17, 18}) colors_.setThemeDynamic(code, fg);
  for (const int code : {11, 14, 16, 19}) colors_.setThemeDynamic(code, bg);
  grid_.damageAll();
}

void Terminal::setPaletteColor(int index, TerminalRGB rgb) {
  colors_.setThemeColor(index, rgb);
  grid_.damageAll();
}

TerminalRGB Terminal::resolve(TerminalColor color, bool foreground) const {
  switch (color.kind) {
    case TerminalColor::Kind::defaultColor: return foreground ? defaultForeground() : defaultBackground();
    case TerminalColor::Kind::indexed: return colors_.color(color.index());
    case TerminalColor::Kind::rgb: return {color.r, color.g, color.b};
  }
  return defaultForeground();
}

void Terminal::sendKey(VTermKey key, VTermModifier mods) {
  // DECBKM: the backarrow key sends BS instead of DEL.
  if (key == VTERM_KEY_BACKSPACE && backarrowSendsBs_ && mods == VTERM_MOD_NONE) {
    sendOutput("\b");
    return;
  }
  vterm_keyboard_key(vt_, key, mods);
}

void Terminal::sendChar(char32_t ch, VTermModifier mods) { vterm_keyboard_unichar(vt_, ch, mods); }

void Terminal::paste(std::string_view text) {
  std::string open, close;
  capture_ = &open;
  vterm_keyboard_start_paste(vt_);
  capture_ = &close;
  vterm_keyboard_end_paste(vt_);
  capture_ = nullptr;
  // In a bracket nothing pasted may end it: erasing an end marker would only
  // join the bytes around it into a new one, so every ESC goes, and C1 CSI
  // in either form. Line ends are typed as Return, as a keyboard sends them.
  const bool bracketed = !open.empty();
  std::string typed = open;
  typed.reserve(open.size() + text.size() + close.size());
  for (std::size_t i = 0; i < text.size();) {
    const text::DecodedScalar d = text::decodeUtf8At(text, i);
    const std::string_view unit = text.substr(i, d.length);
    i += d.length;
    if (unit == "\r" && i < text.size() && text[i] == '\n') continue;
    if (unit == "\n") {
      typed.push_back('\r');
    } else if (!bracketed) {
      typed.append(unit);
    } else if (d.valid) {
      if (d.scalar != 0x1b && d.scalar != 0x9b) typed.append(unit);
    } else {
      for (const char b : unit)
        if (b != '\x9b') typed.push_back(b);
    }
  }
  typed += close;
  sendOutput(typed);
}

void Terminal::mouseMove(int row, int col, VTermModifier mods) {
  if (mouseMode_ == MouseMode::off) return;
  vterm_mouse_move(vt_, std::clamp(row, 0, rows() - 1), std::clamp(col, 0, cols() - 1), mods);
}

void Terminal::mouseButton(int button, bool pressed, VTermModifier mods) {
  // libvterm would report even with reporting off.
  if (mouseMode_ == MouseMode::off) return;
  vterm_mouse_button(vt_, button, pressed, mods);
}

void Terminal::focusChanged(bool in) {
  if (in)
    vterm_state_focus_in(state_);
  else
    vterm_state_focus_out(state_);
}

}  // namespace korvex
