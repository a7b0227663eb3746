// The controls and sequences that the engine carries out or answers itself,
// where libvterm 0.1's state layer does not do what xterm does: cursor moves
// that keep to the margins, reverse wrap, one saved cursor per screen, the
// resets' extra parts, and the reports. libvterm stays the owner of the
// cursor, the modes and the margins: what is needed of them is asked of it
// (its own DECRQSS and DECRQM answers, captured), and the result is handed
// back to it as plain cursor moves.
//
// Replies carry only what Korvex holds (positions, sizes, modes, the pen);
// nothing a program sent is ever echoed back, and what would read back the
// screen or the title (CSI 20 t, 21 t, DECRQCRA) gets no answer at all.

#include <vterm.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "Platform/Utf8.hpp"
#include "Terminal/CsiArgument.hpp"
#include "Terminal/Terminal.hpp"
#include "Terminal/TerminalGlyphClass.hpp"
#include "Terminal/TerminalRectangles.hpp"

namespace korvex {

namespace {

constexpr std::size_t kTitleStackDepth = 10;  // as xterm
// A VT220 with selective erase, ANSI colour and rectangular editing.
constexpr std::string_view kPrimaryAttributes = "\x1b[?62;6;22;28c";

// The numbers of a parameter list; an empty one is -1.
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  for (;;) {
    const auto semi = params.find(';');
    const std::string_view item = params.substr(0, semi);
    const bool digits = !item.empty() && item.find_first_not_of("0123456789") == std::string_view::npos;
    out.push_back(digits ? csiArgument(item) : -1);
    if (semi == std::string_view::npos || out.size() >= 32) break;
    params.remove_prefix(semi + 1);
  }
  return out;
}

int countOf(const std::vector<int>& args, std::size_t k = 0) {
  return k < args.size() && args[k] > 0 ? std::min(args[k], 65535) : 1;
}

bool onlyDigits(std::string_view s) { return s.find_first_not_of("0123456789;") == std::string_view::npos; }

// Parameters, then the one intermediate `last` (as in "1;2$").
bool digitsThen(std::string_view body, char last) {
  return body.ends_with(last) && onlyDigits(body.substr(0, body.size() - 1));
}

std::string number(int n) { return std::to_string(n); }

// Modes that change nothing here (smooth scroll, printer form feed and
// extent, the Hebrew keyboard, national character sets, no clearing on a
// column change; keyboard lock and local echo, which a program must not be
// able to impose): set and reset are only remembered, for DECRQM. The index
// is the bit in `recordedModes_`.
constexpr int kRecordedDec[] = {4, 18, 19, 35, 42, 95};
constexpr int kRecordedAnsi[] = {2, 12};
constexpr int kRecordedAnsiBase = 8;
// The bits whose mode starts set: SRM (Korvex never echoes locally). Bits
// are kept flipped from these, so that zero is the power-on state.
constexpr std::uint16_t kRecordedDefault = 1u << (kRecordedAnsiBase + 1);

int recordedBit(int mode, bool dec) {
  if (dec) {
    for (int k = 0; k < static_cast<int>(std::size(kRecordedDec)); ++k)
      if (kRecordedDec[k] == mode) return k;
  } else {
    for (int k = 0; k < static_cast<int>(std::size(kRecordedAnsi)); ++k)
      if (kRecordedAnsi[k] == mode) return kRecordedAnsiBase + k;
  }
  return -1;
}

// The private modes whose DECSET/DECRST the engine takes over.
bool ownMode(int mode) {
  return mode == 7 || mode == 41 || mode == 45 || mode == 47 || mode == 69 || mode == 1047 || mode == 1048 ||
         mode == 1049 || mode == 66 || mode == 67 || recordedBit(mode, true) >= 0;
}

}  // namespace

bool Terminal::takesCsi(unsigned char final, std::string_view body) const {
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G':
    case '`':
    case 'I':
    case 'Z': return onlyDigits(body);
    case 'n': return body.empty() || onlyDigits(body.starts_with('?') ? body.substr(1) : body);
    case 'c': return body.empty() || body == "0" || body == ">" || body == ">0";
    case 'p': return body == "!" || digitsThen(body.starts_with('?') ? body.substr(1) : body, '$');
    case 's':
    case 'r':
      if (body.ends_with('$')) return final == 'r' && digitsThen(body, '$');
      return onlyDigits(body.starts_with('?') ? body.substr(1) : body);
    case 'u': return body.empty();
    case 'J': return body == "3";  // libvterm 0.1 ignores it
    case '@':
    case 'P': return onlyDigits(body);
    case 't': return onlyDigits(body) || digitsThen(body, '$');
    case 'y': return body.ends_with('*');  // DECRQCRA: never answered
    case 'v':
    case 'z':
    case '{': return digitsThen(body, '$');
    case 'x': return digitsThen(body, '$') || digitsThen(body, '*');
    case 'q': return digitsThen(body, '"');
    case 'h':
    case 'l': {
      const bool dec = body.starts_with('?');
      if (!onlyDigits(body.substr(dec ? 1 : 0))) return false;
      const auto modes = numbers(body.substr(dec ? 1 : 0));
      // libvterm sets or resets only the first mode of a list: each goes on
      // its own ("ESC[?1000;1006h" asks for both).
      if (modes.size() > 1) return true;
      if (dec) return std::any_of(modes.begin(), modes.end(), ownMode);
      return std::any_of(modes.begin(), modes.end(), [](int m) { return m == 20 || recordedBit(m, false) >= 0; });
    }
    default: return false;
  }
}

bool Terminal::takesEscape(unsigned char final, std::string_view intermediates) {
  if (intermediates.empty()) {
    switch (final) {
      case '7':
      case '8':
      case '6':
      case '9':
      case 'c':
      case 'Z':
      case 'D':
      case 'E':
      case 'M':
      case 'V':
      case 'W': return true;
      default: return false;
    }
  }
  return intermediates == "#" && (final == '8' || final == '3' || final == '4' || final == '6');
}

void Terminal::vt(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

std::string Terminal::probe(std::string_view query) {
  return captureOutput([&] { vt(query); });
}

Terminal::CursorPosition Terminal::vtCursor() {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return {pos.row, pos.col};
}

bool Terminal::vtMode(int mode) {
  const std::string answer = probe("\x1b[?" + number(mode) + "$p");
  return answer.find(";1$y") != std::string::npos;
}

Terminal::Margins Terminal::margins() {
  Margins m;
  m.bottom = rows() - 1;
  m.right = cols() - 1;
  // libvterm answers DECRQSS with "ESC P 1 $ r top ; bottom r ESC \".
  const auto pair = [this](std::string_view query, char final, int& first, int& second) {
    const std::string answer = probe(query);
    const auto start = answer.find("$r");
    const auto end = answer.find(final, start == std::string::npos ? 0 : start + 2);
    if (start == std::string::npos || end == std::string::npos) return;
    const auto values = numbers(std::string_view(answer).substr(start + 2, end - start - 2));
    if (values.size() == 2 && values[0] >= 1 && values[1] >= values[0]) {
      first = values[0] - 1;
      second = values[1] - 1;
    }
  };
  pair("\x1bP$qr\x1b\\", 'r', m.top, m.bottom);
  m.leftRight = vtMode(69);
  if (m.leftRight) pair("\x1bP$qs\x1b\\", 's', m.left, m.right);
  m.top = std::clamp(m.top, 0, rows() - 1);
  m.bottom = std::clamp(m.bottom, m.top, rows() - 1);
  m.left = std::clamp(m.left, 0, cols() - 1);
  m.right = std::clamp(m.right, m.left, cols() - 1);
  m.origin = vtMode(6);
  return m;
}

// libvterm addresses the cursor inside the margins in origin mode.
// The last column of a screen row: half the screen on a double-width line.
int Terminal::rowEnd(int row) {
  const VTermLineInfo* info = lineAttributes_ ? vterm_state_get_lineinfo(state_, row) : nullptr;
  return info && info->doublewidth ? std::max(0, cols() / 2 - 1) : cols() - 1;
}

void Terminal::moveCursor(int row, int col, const Margins& m) {
  row = std::clamp(row, 0, rows() - 1);
  col = std::clamp(col, 0, cols() - 1);
  if (m.origin) {
    row -= m.top;
    col -= m.leftRight ? m.left : 0;
  }
  cursorTo(row, col);
}

bool Terminal::controls8bit() {
  const bool raw = captureRaw_;
  captureRaw_ = true;
  const std::string answer = captureOutput([&] { vt("\x1b[5n"); });
  captureRaw_ = raw;
  return answer.starts_with('\x9b');
}

void Terminal::reply(std::string_view bytes) {
  if (!controls8bit()) {
    sendOutput(bytes);
    return;
  }
  // ESC and a byte of 0x40-0x5F (CSI, DCS, OSC, ST…) become that C1 byte.
  std::string c1;
  c1.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    if (bytes[i] == '\x1b' && next >= 0x40 && next <= 0x5f) {
      c1.push_back(static_cast<char>(next + 0x40));
      ++i;
    } else {
      c1.push_back(bytes[i]);
    }
  }
  sendOutput(c1);
}

// C0 controls while left and right margins or reverse wrap are in use.
void Terminal::runControl(unsigned char c) {
  if (c == '\b') {
    backspace(1);
    return;
  }
  if (c == '\t' && moreFix_ && vtMode(7)) {
    // Mode 41 (xterm's fix for more(1)): with the wrap pending, the tab
    // starts from the next line's first column.
    const Margins m = margins();
    const CursorPosition at = vtCursor();
    if (m.leftRight ? marginWrapPending_ && at == marginWrapAt_ : wrapCandidateRow_ >= 0) {
      marginWrapPending_ = false;
      lineFeed('D', m);
      moveCursor(vtCursor().row, 0, m);
    }
  }
  if (!modes_.leftRight) {
    vt(std::string_view(reinterpret_cast<const char*>(&c), 1));
    return;
  }
  if (c == '\r') {
    const Margins m = margins();
    const CursorPosition at = vtCursor();
    moveCursor(at.row, m.returnColumn(at.col), m);
  } else if (c == '\t') {
    // A tab stops at the right margin when it starts left of it.
    const Margins m = margins();
    const CursorPosition at = vtCursor();
    vt("\t");
    const CursorPosition after = vtCursor();
    if (m.leftRight && at.col <= m.right && after.col > m.right) moveCursor(after.row, m.right, m);
  } else {
    lineFeed(c);
  }
}

// LF, VT, FF and IND (and NEL, RI): outside the left and right margins the
// region does not scroll; the cursor only moves as far as the margin.
void Terminal::lineFeed(unsigned char c) { lineFeed(c, margins()); }

void Terminal::lineFeed(unsigned char c, const Margins& m) {
  const CursorPosition at = vtCursor();
  const bool outside = m.leftRight && (at.col < m.left || at.col > m.right);
  if (!outside) {
    if (c == '\n' || c == '\v' || c == '\f')
      vt(std::string_view(reinterpret_cast<const char*>(&c), 1));
    else
      vt(c == 'M' ? "\x1bM"
                  : "\x1b"
                    "D");  // NEL is IND and a return to the margin
    if (c == 'E') moveCursor(vtCursor().row, m.returnColumn(at.col), m);
    return;
  }
  int row = at.row;
  if (c == 'M') {
    if (row != m.top) row = std::max(0, row - 1);
  } else if (row != m.bottom) {
    row = std::min(rows() - 1, row + 1);
  }
  moveCursor(row, c == 'E' ? m.returnColumn(at.col) : at.col, m);
}

// BS and CUB: left to the margin, or with reverse wrap (mode 45, with
// autowrap on) on round to the end of the line above, within the scroll
// region when the cursor is inside it, as xterm 379 does.
void Terminal::backspace(int count) {
  const Margins m = margins();
  const CursorPosition at = vtCursor();
  int left = m.leftRight ? m.left : 0;
  if (at.col < left) left = 0;
  const bool reverse = reverseWrap_ && vtMode(7);
  if (reverse && wrapCandidateRow_ >= 0) --count;  // the pending wrap is undone first
  if (count <= 0) {
    moveCursor(at.row, at.col, m);
    return;
  }
  if (at.col - count >= left || !reverse) {
    moveCursor(at.row, std::max(at.col - count, left), m);
    return;
  }
  const int right = m.leftRight ? m.right : cols() - 1;
  const int inRow = std::max(1, right - left + 1);
  const bool inRegion = at.row >= m.top && at.row <= m.bottom;
  const int top = inRegion ? m.top : 0;
  const int height = inRegion ? m.bottom - m.top + 1 : rows();
  const long long span = static_cast<long long>(inRow) * height;
  long long offset = static_cast<long long>(inRow) * (at.row - top) + std::max(0, at.col - left) - count;
  offset %= span;
  if (offset < 0) offset += span;
  moveCursor(top + static_cast<int>(offset / inRow), left + static_cast<int>(offset % inRow), m);
}

void Terminal::cursorHorizontal(unsigned char final, int count) {
  const Margins m = margins();
  const CursorPosition at = vtCursor();
  const int left = m.leftRight ? m.left : 0;
  const int right = m.leftRight ? m.right : cols() - 1;
  switch (final) {
    case 'C': {
      const int max = at.col <= right ? right : cols() - 1;
      moveCursor(at.row, std::min(at.col + count, max), m);
      break;
    }
    case 'D': backspace(count); break;
    case 'G':
    case '`':
      // Relative to the left margin in origin mode, as CUP.
      if (m.origin)
        moveCursor(at.row, std::min(left + count - 1, right), m);
      else
        moveCursor(at.row, count - 1, m);
      break;
    case 'I': {
      vt("\x1b[" + number(count) + "I");
      const CursorPosition after = vtCursor();
      if (m.leftRight && at.col <= right && after.col > right) moveCursor(after.row, right, m);
      break;
    }
    case 'Z': vt("\x1b[" + number(count) + "Z"); break;  // xterm's CBT passes the left margin
    default: break;
  }
}

// CUU, CUD, CPL and CNL stop at the top and bottom margins when the cursor
// starts between them.
void Terminal::cursorVertical(unsigned char final, int count) {
  const Margins m = margins();
  const CursorPosition at = vtCursor();
  int row = at.row;
  if (final == 'A' || final == 'F')
    row = std::max(row - count, at.row >= m.top ? m.top : 0);
  else
    row = std::min(row + count, at.row <= m.bottom ? m.bottom : rows() - 1);
  moveCursor(row, final == 'E' || final == 'F' ? m.returnColumn(at.col) : at.col, m);
}

void Terminal::saveCursor() {
  SavedCursor& s = saved_[grid_.alternateActive() ? 1 : 0];
  const CursorPosition at = vtCursor();
  s.valid = true;
  s.row = at.row;
  s.col = at.col;
  s.pen = pen_;
  s.pen.link = 0;
  s.origin = vtMode(6);
  s.g0 = g0_;
  s.gl = modes_.gl;
}

// What DECRC brings back; without a save, the cursor goes home with the
// default pen and origin mode off (xterm).
void Terminal::restoreCursor() {
  const SavedCursor s = saved_[grid_.alternateActive() ? 1 : 0];
  if (vtMode(6) != s.origin) vt(s.origin ? "\x1b[?6h" : "\x1b[?6l");
  modes_.origin = s.origin;
  if (g0_ != s.g0) {
    vt(std::string("\x1b(") + s.g0);
    g0_ = s.g0;
    modes_.g0Ascii = s.g0 == 'B';
  }
  if (modes_.gl != s.gl && (s.gl == 0 || s.gl == 1)) {
    vt(s.gl == 0 ? "\x0f" : "\x0e");
    modes_.gl = s.gl;
  }
  const std::uint16_t link = link_;
  pen_ = s.pen;
  link_ = link;
  vtPenStale_ = true;
  syncPen();
  moveCursor(s.row, s.col, margins());
}

void Terminal::setModes(std::string_view body, bool on) {
  const bool dec = body.starts_with('?');
  for (const int mode : numbers(body.substr(dec ? 1 : 0))) {
    if (const int bit = recordedBit(mode, dec); bit >= 0) {
      const bool flipped = on != (((kRecordedDefault >> bit) & 1) != 0);
      recordedModes_ = static_cast<std::uint16_t>(flipped ? recordedModes_ | (1u << bit)
                                                          : recordedModes_ & ~(1u << bit));
      continue;
    }
    if (!dec) {
      if (mode == 20) newLineMode_ = on;  // libvterm keeps LNM but does not report it
      if (mode >= 0) vt("\x1b[" + number(mode) + (on ? "h" : "l"));
      continue;
    }
    switch (mode) {
      case 41: moreFix_ = on; break;
      case 45: reverseWrap_ = on; break;
      case 66: vt(on ? "\x1b=" : "\x1b>"); break;  // DECNKM is DECKPAM/DECKPNM
      case 67: backarrowSendsBs_ = on; break;
      case 7:
        modes_.autowrapOff = !on;
        vt(on ? "\x1b[?7h" : "\x1b[?7l");
        if (!on) {
          // A wrap pending at the line's end goes with autowrap (xterm):
          // what follows overwrites the last column.
          const CursorPosition at = vtCursor();
          moveCursor(at.row, at.col, margins());
          marginWrapPending_ = false;
        }
        break;
      case 69:
        // Left and right margins do not outlive the mode (xterm): they are
        // the full width when it comes back.
        if (!on && vtMode(69)) {
          const CursorPosition at = vtCursor();
          vt("\x1b[s");
          moveCursor(at.row, at.col, margins());
        }
        modes_.leftRight = on;
        vt(on ? "\x1b[?69h" : "\x1b[?69l");
        break;
      case 1048:
        if (on)
          saveCursor();
        else
          restoreCursor();
        break;
      case 47:
      case 1047:
      case 1049: {
        if (on == grid_.alternateActive()) {
          if (mode == 1049 && on) saveCursor();
          break;
        }
        if (mode == 1049 && on) saveCursor();
        // xterm 1047 clears the alternate screen as it leaves it, 1049 as it
        // enters it; 47 keeps it.
        if (mode == 1047 && !on) vt("\x1b[2J");
        // libvterm blanks the screen it switches to; xterm leaves that to
        // the mode.
        keepCells_ = true;
        vt(on ? "\x1b[?1047h" : "\x1b[?1047l");
        keepCells_ = false;
        if (mode == 1049 && on) {
          const Margins m = margins();
          const CursorPosition at = vtCursor();
          vt("\x1b[2J");
          moveCursor(at.row, at.col, m);
        }
        if (mode == 1049 && !on) restoreCursor();
        break;
      }
      default:
        if (mode >= 0) vt(std::string("\x1b[?") + number(mode) + (on ? "h" : "l"));
        break;
    }
  }
}

// DECSTR, which libvterm 0.1 leaves alone: what xterm's soft reset resets.
// The screen, the cursor's place and the tab stops stay.
void Terminal::softReset() {
  const CursorPosition at = vtCursor();
  vt("\x1b[?25h\x1b[4l\x1b[?6l\x1b[?7h\x1b[?1l\x1b>\x1b[r");
  if (vtMode(69)) vt("\x1b[s\x1b[?69l");
  vt("\x1b(B\x1b)B\x1b*B\x1b+B\x0f");
  pen_ = TerminalPen{};
  vtPenStale_ = false;
  vt("\x1b[0m");
  pen_.attrs = 0;  // faint too, which libvterm does not hold
  vt("\x1b[" + number(at.row + 1) + ";" + number(at.col + 1) + "H");
  saved_[0] = saved_[1] = SavedCursor{};
  reverseWrap_ = false;
  // Protection is off until a program asks for it again: cells written
  // protected before erase like any other (xterm).
  protectionUsed_ = false;
  recordedModes_ &= static_cast<std::uint16_t>(~(1u << recordedBit(2, false)));  // KAM
  g0_ = 'B';
}

void Terminal::hardResetExtras() {
  saved_[0] = saved_[1] = SavedCursor{};
  glyphKept_ = false;
  recordedModes_ = 0;
  backarrowSendsBs_ = false;
  newLineMode_ = false;
  reverseWrap_ = false;
  moreFix_ = false;
  g0_ = 'B';
  titleStack_.clear();
  colors_.resetAll();
  attributeStream_ = true;
}

void Terminal::runCsi(unsigned char final, std::string_view body, std::string_view whole) {
  switch (final) {
    case 'A':
    case 'B':
    case 'E':
    case 'F': cursorVertical(final, countOf(numbers(body))); return;
    case 'C':
    case 'D':
    case 'G':
    case '`':
    case 'I':
    case 'Z': cursorHorizontal(final, countOf(numbers(body))); return;
    case 'n': statusReport(body); return;
    case 'J':
      // ED 3, the scroll-back erased (clear(1) sends it after ED 2); the
      // screen stays. A full-screen program on the alternate screen leaves
      // the shell's scroll-back alone.
      if (!grid_.alternateActive()) grid_.clearHistory();
      return;
    case 'c':
      if (body.starts_with('>'))
        reply("\x1b[>1;10;0c");  // a VT220, firmware 10 (Korvex 0.1)
      else
        reply(kPrimaryAttributes);
      return;
    case 'p':
      if (body == "!")
        softReset();
      else
        modeReport(body);
      return;
    case 's':
    case 'r': {
      if (body.ends_with('$')) {
        rectangleOp(final, body);
        return;
      }
      if (body.starts_with('?')) {
        saveOrRestoreModes(body.substr(1), final == 's');
        return;
      }
      // With left and right margins on, CSI s is DECSLRM; else it saves the
      // cursor. Margins that leave less than two lines or columns are
      // ignored (xterm), where libvterm would take them.
      const bool slrm = final == 's' && vtMode(69);
      if (final == 's' && !slrm && body.empty()) {
        saveCursor();
        return;
      }
      if (final == 's' && !slrm) return;
      const auto args = numbers(body);
      const int size = final == 'r' ? rows() : cols();
      const int first = args[0] > 0 ? args[0] : 1;
      const int last = args.size() > 1 && args[1] > 0 ? std::min(args[1], size) : size;
      if (first < last) vt(whole);
      return;
    }
    case '@':
    case 'P': insertOrDelete(whole); return;
    case 'u': restoreCursor(); return;
    case 't':
      if (body.ends_with('$'))
        rectangleOp(final, body);
      else
        windowOp(body);
      return;
    case 'y': return;  // DECRQCRA would read the screen back: no answer
    case 'v':
    case 'z':
    case '{':
    case 'x': rectangleOp(final, body); return;
    case 'q': {
      // DECSCA: 1 protects what is written from DECSED, DECSEL and DECSERA.
      const auto args = numbers(body.substr(0, body.size() - 1));
      protection(cellattr::protectedSelective, !args.empty() && args[0] == 1);
      vt(whole);
      return;
    }
    case 'h':
    case 'l': setModes(body, final == 'h'); return;
    default: vt(whole); return;
  }
}

void Terminal::runEscape(unsigned char final, std::string_view intermediates, std::string_view whole) {
  if (intermediates == "#" && final != '8') {
    // A line made double width halves it; libvterm brings a cursor beyond
    // the half back only at its next move, which the fast path may not make
    // (and in origin mode not even then).
    vt(whole);
    const CursorPosition at = vtCursor();
    moveCursor(at.row, std::min(at.col, rowEnd(at.row)), margins());
    return;
  }
  if (intermediates == "#") {
    // DECALN fills the screen, resets the margins and homes the cursor.
    vt(whole);
    vt("\x1b[r");
    if (vtMode(69)) vt("\x1b[s");
    vt("\x1b[H");
    return;
  }
  switch (final) {
    case '7': saveCursor(); return;
    case '8': restoreCursor(); return;
    case 'c':
      protectionUsed_ = false;  // the reset blanks everything
      vt(whole);
      hardResetExtras();
      return;
    case 'V': protection(cellattr::protectedGuarded, true); return;   // SPA
    case 'W': protection(cellattr::protectedGuarded, false); return;  // EPA
    case 'Z': reply(kPrimaryAttributes); return;                      // DECID answers as DA
    case 'D':
    case 'E':
    case 'M':
      if (modes_.leftRight)
        lineFeed(final);
      else
        vt(whole);
      return;
    case '6':
    case '9': {
      // DECBI and DECFI: a column left or right, or at the margin, the
      // region's columns move the other way.
      const Margins m = margins();
      const CursorPosition at = vtCursor();
      const int left = m.leftRight ? m.left : 0;
      const int right = m.leftRight ? m.right : cols() - 1;
      const bool inRegion = at.row >= m.top && at.row <= m.bottom;
      if (final == '6') {
        if (at.col != left) {
          if (at.col > 0) moveCursor(at.row, at.col - 1, m);
        } else if (inRegion) {
          vt("\x1b['}");
        }
      } else {
        if (at.col != right) {
          if (at.col < cols() - 1) moveCursor(at.row, at.col + 1, m);
        } else if (inRegion) {
          moveCursor(at.row, left, m);
          vt("\x1b['~");
          moveCursor(at.row, right, m);
        }
      }
      return;
    }
    default: vt(whole); return;
  }
}

// DSR: the ANSI and the DEC forms xterm answers.
void Terminal::statusReport(std::string_view body) {
  const bool dec = body.starts_with('?');
  const auto args = numbers(dec ? body.substr(1) : body);
  const int what = args.empty() ? -1 : args[0];
  if (what == 6) {
    // The cursor, relative to the margins in origin mode.
    const Margins m = margins();
    const CursorPosition at = vtCursor();
    int row = at.row, col = at.col;
    if (m.origin) {
      row -= m.top;
      col -= m.leftRight ? m.left : 0;
    }
    // DECXCPR as a VT220 gives it: no page.
    reply("\x1b[" + std::string(dec ? "?" : "") + number(row + 1) + ";" + number(col + 1) + "R");
    return;
  }
  if (!dec) {
    if (what == 5) reply("\x1b[0n");
    return;
  }
  switch (what) {
    case 15: reply("\x1b[?13n"); break;    // no printer
    case 25: reply("\x1b[?21n"); break;    // user-defined keys: locked (there are none)
    case 26: reply("\x1b[?27;1n"); break;  // North American keyboard (VT220 form)
    case 53:
    case 55: reply("\x1b[?50n"); break;  // no locator
    case 56: reply("\x1b[?57;0n"); break;
    case 62: reply("\x1b[0000*{"); break;  // no macro space (xterm's form)
    case 63: {
      // The macro checksum: there are no macros. The id is a number.
      const int id = args.size() > 1 ? std::clamp(args[1], 0, 65535) : 0;
      reply("\x1bP" + number(id) + "!~0000\x1b\\");
      break;
    }
    case 75: reply("\x1b[?70n"); break;  // no link errors
    case 85: reply("\x1b[?83n"); break;  // no multiple sessions
    default: break;
  }
}

// DECRQM: set (1), reset (2), permanently set or reset (3, 4), unknown (0).
void Terminal::modeReport(std::string_view body) {
  const bool dec = body.starts_with('?');
  const std::string_view digits = body.substr(dec ? 1 : 0, body.size() - (dec ? 2 : 1));
  const auto args = numbers(digits);
  const int mode = args.empty() ? -1 : args[0];
  if (mode < 0) return;
  int state = 0;
  if (const int bit = recordedBit(mode, dec); bit >= 0) {
    state = ((recordedModes_ ^ kRecordedDefault) >> bit) & 1 ? 1 : 2;
  } else if (dec) {
    switch (mode) {
      case 41: state = moreFix_ ? 1 : 2; break;
      case 45: state = reverseWrap_ ? 1 : 2; break;
      case 66: state = applicationKeypad() ? 1 : 2; break;
      case 67: state = backarrowSendsBs_ ? 1 : 2; break;
      case 47:
      case 1047:
      case 1049: state = grid_.alternateActive() ? 1 : 2; break;
      case 1048: state = 2; break;
      case 3: state = 4; break;  // the width is the window's, never 132 columns
      default: {
        const std::string answer = probe("\x1b[?" + number(mode) + "$p");
        if (answer.find(";1$y") != std::string::npos)
          state = 1;
        else if (answer.find(";2$y") != std::string::npos)
          state = 2;
        break;
      }
    }
  } else {
    switch (mode) {
      case 4: state = modes_.insert ? 1 : 2; break;
      case 20: state = newLineMode_ ? 1 : 2; break;
      case 1:
      case 5:
      case 7:
      case 10:
      case 11:
      case 13:
      case 14:
      case 15:
      case 16:
      case 17:
      case 18:
      case 19: state = 4; break;
      default: break;
    }
  }
  reply("\x1b[" + std::string(dec ? "?" : "") + number(mode) + ";" + number(state) + "$y");
}

// Window operations: the size reports and the title stack. Moving, resizing
// or raising the window is the user's business, and the title is never
// reported (CSI 20 t, 21 t), so that a program cannot have it typed back.
void Terminal::windowOp(std::string_view body) {
  const auto args = numbers(body);
  const int op = args.empty() ? -1 : args[0];
  const int heightPx = rows() * cellHeight_, widthPx = cols() * cellWidth_;
  switch (op) {
    case 11: reply("\x1b[1t"); break;
    case 13: reply("\x1b[3;0;0t"); break;
    case 14: reply("\x1b[4;" + number(heightPx) + ";" + number(widthPx) + "t"); break;
    case 15: reply("\x1b[5;" + number(heightPx) + ";" + number(widthPx) + "t"); break;
    case 16: reply("\x1b[6;" + number(cellHeight_) + ";" + number(cellWidth_) + "t"); break;
    case 18: reply("\x1b[8;" + number(rows()) + ";" + number(cols()) + "t"); break;
    case 19: reply("\x1b[9;" + number(rows()) + ";" + number(cols()) + "t"); break;
    case 22: {
      const int which = args.size() > 1 ? args[1] : 0;
      if (which == 0 || which == 2 || which < 0) {
        if (titleStack_.size() >= kTitleStackDepth) titleStack_.erase(titleStack_.begin());
        titleStack_.push_back(title_);
      }
      break;
    }
    case 23: {
      const int which = args.size() > 1 ? args[1] : 0;
      if ((which == 0 || which == 2 || which < 0) && !titleStack_.empty()) {
        title_ = std::move(titleStack_.back());
        titleStack_.pop_back();
        titleChanged();
      }
      break;
    }
    default: break;
  }
}

// DECRQSS: the settings Korvex holds, in the form that sets them.
void Terminal::statusString(std::string_view request) {
  std::string value;
  if (request == "m") {
    value = sgrParams(pen_) + "m";
  } else if (request == "r" || request == "s" || request == " q") {
    // libvterm holds the margins and the cursor style; its answer is ours.
    const std::string answer = probe("\x1bP$q" + std::string(request) + "\x1b\\");
    if (answer.starts_with("\x1bP1$r")) {
      reply(answer);
      return;
    }
  } else if (request == "\"q") {
    value = (pen_.attrs & cellattr::protectedSelective) ? "1\"q" : "0\"q";
  } else if (request == "\"p") {
    value = controls8bit() ? "62;0\"p" : "62;1\"p";  // VT220 level, 8- or 7-bit controls
  } else if (request == "t") {
    value = number(rows()) + "t";
  } else if (request == "$|") {
    value = number(cols()) + "$|";
  } else if (request == "*|") {
    value = number(rows()) + "*|";
  }
  if (value.empty())
    reply("\x1bP0$r\x1b\\");
  else
    reply("\x1bP1$r" + value + "\x1b\\");
}

void Terminal::setCellPixelSize(int width, int height) {
  cellWidth_ = std::max(1, width);
  cellHeight_ = std::max(1, height);
}

}  // namespace korvex

namespace korvex {

// OSC 4 and 5 set or ask for palette and special colours ("index;spec" or
// "index;?", repeated), OSC 10-19 for the dynamic colours from that code on;
// OSC 104, 105 and 110-119 give the theme's back. Answers are in xterm's
// form and hold only the colour.
void Terminal::colorOsc(int code, std::string_view payload) {
  std::vector<std::string_view> items;
  for (std::string_view rest = payload;;) {
    const auto semi = rest.find(';');
    items.push_back(rest.substr(0, semi));
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  const auto answer = [this](const std::string& head, TerminalRGB c) {
    reply("\x1b]" + head + ";" + TerminalPalette::formatSpec(c) + "\x1b\\");
  };
  const auto indexOf = [](std::string_view item) {
    int index = -1;
    const auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), index);
    return ec == std::errc() && ptr == item.data() + item.size() && !item.empty() ? index : -1;
  };
  bool changed = false;
  if (code == 4 || code == 5) {
    const int count = code == 4 ? TerminalPalette::kColors : TerminalPalette::kSpecial;
    for (std::size_t k = 0; k + 1 < items.size(); k += 2) {
      const int index = indexOf(items[k]);
      if (index < 0 || index >= count) continue;
      if (items[k + 1] == "?") {
        answer(number(code) + ";" + number(index), code == 4 ? colors_.color(index) : colors_.special(index));
      } else if (const auto rgb = TerminalPalette::parseSpec(items[k + 1])) {
        if (code == 4)
          colors_.setColor(index, *rgb);
        else
          colors_.setSpecial(index, *rgb);
        changed = true;
      }
    }
  } else if (code >= 10 && code <= 19) {
    int dynamic = code;
    for (const std::string_view item : items) {
      if (dynamic > 19) break;
      if (item == "?") {
        answer(number(dynamic), colors_.dynamic(dynamic));
      } else if (const auto rgb = TerminalPalette::parseSpec(item)) {
        colors_.setDynamic(dynamic, *rgb);
        changed = true;
      }
      ++dynamic;
    }
  } else if (code == 104 || code == 105) {
    const bool all = payload.empty();
    if (all && code == 104) colors_.resetColors();
    for (int k = 0; all && code == 105 && k < TerminalPalette::kSpecial; ++k) colors_.resetSpecial(k);
    for (const std::string_view item : items) {
      if (all) break;
      const int index = indexOf(item);
      if (code == 104)
        colors_.resetColor(index);
      else
        colors_.resetSpecial(index);
    }
    changed = true;
  } else {
    colors_.resetDynamic(code - 100);
    changed = true;
  }
  if (changed) grid_.damageAll();
}

}  // namespace korvex

namespace korvex {

void Terminal::protection(std::uint16_t bit, bool on) {
  pen_.attrs = static_cast<std::uint16_t>(on ? pen_.attrs | bit : pen_.attrs & ~bit);
  if (on) protectionUsed_ = true;
}

// DECCRA, DECERA, DECFRA, DECSERA, DECCARA, DECRARA and DECSACE. Rectangles
// are given as top;left;bottom;right, relative to the margins in origin
// mode, and clipped to the screen (or the margins).
void Terminal::rectangleOp(unsigned char final, std::string_view body) {
  const auto args = numbers(body.substr(0, body.size() - 1));
  if (final == 'x' && body.ends_with('*')) {
    attributeStream_ = args.empty() || args[0] != 2;
    return;
  }
  const Margins m = margins();
  const int top0 = m.origin ? m.top : 0;
  const int left0 = m.origin && m.leftRight ? m.left : 0;
  const int bottomMax = m.origin ? m.bottom : rows() - 1;
  const int rightMax = m.origin && m.leftRight ? m.right : cols() - 1;
  const auto arg = [&args](std::size_t k) { return k < args.size() && args[k] > 0 ? std::min(args[k], 65535) : 0; };
  const auto rect = [&](std::size_t k) -> std::optional<TerminalRect> {
    TerminalRect r;
    r.top = top0 + (arg(k) ? arg(k) : 1) - 1;
    r.left = left0 + (arg(k + 1) ? arg(k + 1) : 1) - 1;
    r.bottom = arg(k + 2) ? std::min(top0 + arg(k + 2) - 1, bottomMax) : bottomMax;
    r.right = arg(k + 3) ? std::min(left0 + arg(k + 3) - 1, rightMax) : rightMax;
    // A stream of attribute changes may end left of where it starts.
    const bool stream = (final == 'r' || final == 't') && attributeStream_ && r.top < r.bottom;
    if (r.top > r.bottom || (r.left > r.right && !stream)) return std::nullopt;
    return r;
  };
  const std::size_t first = final == 'x' ? 1 : 0;
  const auto area = rect(first);
  if (!area) return;
  switch (final) {
    case 'v': {
      const int row = top0 + (arg(5) ? arg(5) : 1) - 1;
      const int col = left0 + (arg(6) ? arg(6) : 1) - 1;
      if (row > bottomMax || col > rightMax) return;
      TerminalRect source = *area;
      source.bottom = std::min(source.bottom, source.top + bottomMax - row);
      source.right = std::min(source.right, source.left + rightMax - col);
      rectangles::copy(grid_, source, row, col);
      break;
    }
    case 'z': rectangles::erase(grid_, *area, {}, 0); break;  // DECERA erases protected cells too
    case '{': rectangles::erase(grid_, *area, {}, cellattr::protectedSelective); break;
    case 'x': {
      const int ch = args.empty() ? -1 : args[0];
      if (!((ch >= 32 && ch <= 126) || (ch >= 160 && ch <= 255))) return;
      TerminalPen pen = pen_;
      pen.link = 0;
      rectangles::fill(grid_, *area, static_cast<char32_t>(ch), pen);
      break;
    }
    case 'r':
    case 't': {
      constexpr std::uint16_t kAll = cellattr::bold | cellattr::underline | cellattr::blink | cellattr::reverse;
      std::uint16_t set = 0, clear = 0, flip = 0;
      const bool reverse = final == 't';
      for (std::size_t k = 4; k < std::max<std::size_t>(args.size(), 5); ++k) {
        const int v = k < args.size() ? std::max(args[k], 0) : 0;
        std::uint16_t bit = 0;
        switch (v) {
          case 0: bit = kAll; break;
          case 1:
          case 22: bit = cellattr::bold; break;
          case 4:
          case 24: bit = cellattr::underline; break;
          case 5:
          case 25: bit = cellattr::blink; break;
          case 7:
          case 27: bit = cellattr::reverse; break;
          default: break;
        }
        if (reverse) {
          if (v < 20) flip = static_cast<std::uint16_t>(flip ^ bit);
        } else if (v == 0 || v >= 20) {
          clear |= bit;
          set = static_cast<std::uint16_t>(set & ~bit);
        } else {
          set |= bit;
          clear = static_cast<std::uint16_t>(clear & ~bit);
        }
      }
      if (!reverse) clear |= set & cellattr::underline ? cellattr::doubleUnderline | cellattr::curlyUnderline : 0;
      rectangles::changeAttributes(grid_, *area, attributeStream_, set, clear, flip);
      break;
    }
    default: break;
  }
}

}  // namespace korvex

namespace korvex {

// Text while left and right margins are on or autowrap is off (whole
// characters, as the stream layer cuts them). As xterm: it wraps at the right margin to the left
// one, scrolling the region's columns at its bottom; from right of the margin
// the line ends at the screen's edge. A wide character with one column left
// goes to the next line and leaves that column as it was; without autowrap
// it is dropped, with the rest of the text. After a wide character in the
// line's last two columns the cursor is on its second column. Insert mode
// shifts only what lies within the margins.
void Terminal::marginText(std::string_view text, bool shifted) {
  GlyphClasses& classes = glyphClasses();
  // The end of the combining marks from `from` on.
  const auto marksEnd = [&](std::size_t from) {
    while (from < text.size() && static_cast<unsigned char>(text[from]) >= 0x80) {
      const text::DecodedScalar mark = text::decodeUtf8At(text, from);
      if (classes.of(mark.scalar) != GlyphClass::combining) break;
      from += mark.length;
    }
    return from;
  };
  std::size_t at = marksEnd(0);
  if (at > 0) combineMarks(text.substr(0, at));
  if (at == text.size()) return;
  const Margins m = margins();
  const bool autowrap = vtMode(7);
  if (autowrap && (!m.leftRight || (m.left == 0 && m.right == cols() - 1))) {
    vtText(text.substr(at));
    return;
  }
  // The end of the character at `at` with the marks after it, and its width.
  const auto glyphEnd = [&](std::size_t at, int& width) {
    const text::DecodedScalar base = text::decodeUtf8At(text, at);
    width = classes.width(base.scalar);
    return marksEnd(at + base.length);
  };
  while (at < text.size()) {
    CursorPosition cursor = vtCursor();
    if (marginWrapPending_ && cursor == marginWrapAt_ && autowrap) {
      lineFeed('D', m);
      cursor = {vtCursor().row, m.left};
      moveCursor(cursor.row, cursor.col, m);
    }
    marginWrapPending_ = false;
    const bool inside = cursor.col >= m.left && cursor.col <= m.right;
    const bool insert = modes_.insert && inside;
    // Right of the margin, the line ends at the screen's edge (half of it
    // on a double-width line).
    const int lineEnd = rowEnd(cursor.row);
    if (cursor.col > lineEnd) {
      // A cursor beyond a double-width line's half (origin mode lets one
      // stay there) writes at the half's end, where libvterm puts it.
      moveCursor(cursor.row, lineEnd, m);
      cursor = vtCursor();
    }
    const int right = std::min(m.right, lineEnd);
    const int end = cursor.col <= right ? right : std::max(lineEnd, cursor.col);
    const int room = end - cursor.col + 1;
    if (!autowrap && room == 1) {
      // At the line's end the run's last character is what stays, as each
      // replaces the one before. A wide one has no room: after a narrow one
      // of the run it is skipped; as the first thing the run puts there, it
      // and the rest of the run are dropped. The run goes on across reads
      // (it ends at any control, sequence or string).
      std::size_t last = text.size();
      for (std::size_t k = at; k < text.size() && lineEndRun_ != LineEndRun::dropping;) {
        int width;
        const std::size_t next = glyphEnd(k, width);
        if (width > 1) lineEndRun_ = lineEndRun_ == LineEndRun::none ? LineEndRun::dropping : LineEndRun::wideSkipped;
        if (width == 1) {
          last = k;
          lineEndRun_ = LineEndRun::narrowHeld;
        }
        k = next;
      }
      if (lineEndRun_ == LineEndRun::dropping) return;
      if (shifted && last != text.size() && last != at) {
        // The single shift is the first character's, which the last replaces.
        int width;
        const std::size_t first = glyphEnd(at, width);
        if (width == 1) {
          if (insert) vt("\x1b[4l\x1b[@");
          vtText(text.substr(at, first - at));
          if (insert) vt("\x1b[4h");
          moveCursor(cursor.row, cursor.col, m);
        }
      }
      at = last;
    }
    shifted = false;
    // What fits before the line's end goes in one write (one character at
    // a time when inserting).
    std::size_t stop = at;
    int used = 0, lastWidth = 0;
    while (stop < text.size()) {
      int width;
      const std::size_t next = glyphEnd(stop, width);
      if (used + width > room) break;
      lastWidth = width;
      used += width;
      stop = next;
      if (modes_.insert) break;  // inside or not is decided for each character
    }
    if (stop == at) {
      // A wide character with one column left; one wider than the whole
      // line (margins a column apart) is skipped.
      if (!autowrap) return;
      if (cursor.col == m.left && room < 2) {
        int width;
        at = glyphEnd(at, width);
        continue;
      }
      marginWrapPending_ = true;
      marginWrapAt_ = cursor;
      continue;
    }
    const std::string_view chunk = text.substr(at, stop - at);
    if (insert) {
      vt("\x1b[4l\x1b[" + number(used) + "@");
      vtText(chunk);
      vt("\x1b[4h");
    } else {
      vtText(chunk);
    }
    if (used == room) {
      moveCursor(cursor.row, end, m);
      marginWrapPending_ = true;
      marginWrapAt_ = vtCursor();
      // Without autowrap the run has now put a character at the line's end:
      // a wide one after it is skipped, not the end of the run.
      if (!autowrap && lineEndRun_ == LineEndRun::none) lineEndRun_ = LineEndRun::narrowHeld;
    }
    glyphKept_ = true;
    glyphAt_ = {cursor.row, cursor.col + used - lastWidth};
    glyphCursor_ = vtCursor();
    at = stop;
  }
}

// Whole characters to libvterm, their marks joined here: libvterm puts a
// mark that follows an ASCII character at the last column on the next line
// once G0 has been designated (ESC ( B, which `tput sgr0` sends). Under
// another charset each UTF-8 character is a write of its own.
void Terminal::vtText(std::string_view text) {
  GlyphClasses& classes = glyphClasses();
  std::size_t from = 0;
  for (std::size_t k = 0; k < text.size();) {
    if (static_cast<unsigned char>(text[k]) < 0x80) {
      ++k;
      continue;
    }
    const text::DecodedScalar d = text::decodeUtf8At(text, k);
    if (classes.of(d.scalar) != GlyphClass::combining) {
      k += d.length;
      if (!modes_.g0Ascii || modes_.gl != 0) {
        // It would decode the ASCII after it as UTF-8 too, past the
        // charset: the character goes alone.
        vt(text.substr(from, k - from));
        from = k;
      }
      continue;
    }
    std::size_t end = k + d.length;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) {
      const text::DecodedScalar mark = text::decodeUtf8At(text, end);
      if (classes.of(mark.scalar) != GlyphClass::combining) break;
      end += mark.length;
    }
    vt(text.substr(from, k - from));
    combineMarks(text.substr(k, end - k));
    from = k = end;
  }
  vt(text.substr(from));
}

// Combining marks with no character before them in their run of text (after
// a control, a sequence, the end of a read): they join the character last
// written if the cursor has not moved since, else the one under the cursor
// (xterm); with neither, they are dropped. The cell keeps its own colours
// and attributes. (libvterm would put them in a cell of their own, or on the
// next line after a character in the last column.)
void Terminal::combineMarks(std::string_view marks) {
  if (lineEndRun_ == LineEndRun::dropping || lineEndRun_ == LineEndRun::wideSkipped) return;
  const CursorPosition cursor = vtCursor();
  CursorPosition at = glyphKept_ && cursor == glyphCursor_ ? glyphAt_ : cursor;
  if (at.row < 0 || at.row >= rows() || at.col < 0 || at.col >= cols()) return;
  const TerminalRow& row = grid_.screenRow(at.row);
  if (at.col >= static_cast<int>(row.cells.size())) return;
  if (row.cells[static_cast<std::size_t>(at.col)].has(cellattr::wideTail) && at.col > 0) --at.col;
  const TerminalCell cell = row.cells[static_cast<std::size_t>(at.col)];
  if (cell.ch == 0 || cell.has(cellattr::wideTail)) return;
  std::u32string extra;
  if (const std::u32string* held = row.marksAt(at.col)) extra = *held;
  for (std::size_t k = 0; k < marks.size();) {
    const text::DecodedScalar mark = text::decodeUtf8At(marks, k);
    if (extra.size() + 1 < kMaxGlyphChars) extra.push_back(mark.scalar);
    k += mark.length;
  }
  constexpr std::uint16_t kShape = cellattr::wide | cellattr::wideTail | cellattr::combining;
  const TerminalPen pen{cell.fg, cell.bg, static_cast<std::uint16_t>(cell.attrs & ~kShape), cell.link};
  const int width = cell.has(cellattr::wide) ? 2 : 1;
  grid_.put(at.row, at.col, cell.ch, extra, width, pen);
  lastGlyph_[0] = cell.ch;
  std::copy(extra.begin(), extra.end(), lastGlyph_ + 1);
  lastGlyphLength_ = extra.size() + 1;
  lastGlyphWidth_ = width;
}

// ICH and DCH work on the cursor's line even outside the top and bottom
// margins (libvterm's do nothing there): the region is widened around them.
void Terminal::insertOrDelete(std::string_view whole) {
  const Margins m = margins();
  const CursorPosition at = vtCursor();
  if (at.row >= m.top && at.row <= m.bottom) {
    vt(whole);
    return;
  }
  vt("\x1b[r");
  moveCursor(at.row, at.col, Margins{0, rows() - 1, m.left, m.right, false, m.leftRight});
  vt(whole);
  vt("\x1b[" + number(m.top + 1) + ";" + number(m.bottom + 1) + "r");
  moveCursor(at.row, at.col, m);
}

// XTSAVE and XTRESTORE: DEC modes by number, as DECRQM reads them.
void Terminal::saveOrRestoreModes(std::string_view body, bool save) {
  for (const int mode : numbers(body)) {
    if (mode <= 0) continue;
    if (save) {
      if (savedDecModes_.size() >= 64 && !savedDecModes_.contains(mode)) continue;
      const std::string answer = captureOutput([&] { modeReport("?" + number(mode) + "$"); });
      if (answer.find(";1$y") != std::string::npos || answer.find(";2$y") != std::string::npos)
        savedDecModes_[mode] = answer.find(";1$y") != std::string::npos;
    } else if (const auto it = savedDecModes_.find(mode); it != savedDecModes_.end()) {
      setModes("?" + number(mode), it->second);
    }
  }
}

}  // namespace korvex
