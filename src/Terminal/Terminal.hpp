#pragma once
// The terminal engine: bytes from the program go through the stream layer
// (escape strings cut out whole) into libvterm's state layer, whose parser
// and VT semantics drive our grid. libvterm's screen layer is not used: it
// moves the whole screen on every scrolled line.
//
// One thread at a time (EngineGate says which in the program). What the
// program is sent back (answers to queries, encoded keys, mouse reports,
// pastes) leaves through `onOutput`, or the relay while it is fed through one.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vterm_keycodes.h>

#include "Terminal/EscapeStringScanner.hpp"
#include "Terminal/TerminalGlyphClass.hpp"
#include "Terminal/TerminalGrid.hpp"
#include "Terminal/TerminalPalette.hpp"

struct VTerm;
struct VTermState;

namespace korvex {

class Terminal final : private EscapeStringScanner::Sink {
 public:
  enum class MouseMode { off, click, drag, move };
  enum class CursorShape { block, underline, bar };
  struct CursorPosition {
    int row = 0;
    int col = 0;
    bool operator==(const CursorPosition&) const = default;
  };
  // Called with the bytes after "<code>;" and before the terminator, during
  // `feed`, in stream order.
  using OscHandler = std::function<void(std::string_view payload)>;

  // A line attribute (double width) halves a row: with one column a row
  // would have none, so the screen is never narrower than this.
  static constexpr int kMinCols = 2;

  Terminal(int rows, int cols, int historyLimit = TerminalGrid::kDefaultHistory);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Parses bytes as the program printed them.
  void feed(std::string_view bytes);

  // Where the engine's calls to its owner's handlers go while it is fed off
  // the owner's thread: the owner runs them later, in the same order.
  class Relay {
   public:
    virtual ~Relay() = default;
    virtual void titleChanged(const std::string& title) = 0;
    virtual void bell() = 0;
    // A string for a registered OSC handler: the feed stops after it, so
    // the handler can run with the engine as the string left it.
    virtual void oscString(int code, std::string_view payload) = 0;
    // Answers to the program's queries.
    virtual void reply(std::string_view bytes) = 0;
  };
  // Parses as `feed` does, the handlers' calls going to `relay`, up to and
  // including the first string for a registered handler; answers how many
  // bytes were read.
  std::size_t feedRelayed(std::string_view bytes, Relay& relay);
  // The handler registered for `code`, called as a feed would have.
  void runOscHandler(int code, std::string_view payload);
  void resize(int rows, int cols);
  // Back to the power-on state; the scroll-back stays.
  void reset();
  // Called after each resize that re-wrapped the lines to a new width, with
  // where they went, for whoever keeps line numbers (marks, a selection).
  // Answers an id for `removeReflowObserver`.
  int addReflowObserver(std::function<void(const LineRemap&)> observer);
  void removeReflowObserver(int id);

  int rows() const { return grid_.rows(); }
  int cols() const { return grid_.cols(); }
  TerminalGrid& grid() { return grid_; }
  const TerminalGrid& grid() const { return grid_; }

  CursorPosition cursor() const { return cursor_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool cursorBlinks() const { return cursorBlink_; }
  CursorShape cursorShape() const { return cursorShape_; }
  bool alternateScreen() const { return grid_.alternateActive(); }
  bool reverseVideo() const { return reverseVideo_; }
  MouseMode mouseMode() const { return mouseMode_; }
  // DECCKM: arrows are sent as ESC O sequences.
  bool applicationCursor();
  // DECKPAM: the keypad sends ESC O sequences.
  bool applicationKeypad();
  const std::string& title() const { return title_; }

  // One handler per code; registering again replaces it. OSC 8 is also read
  // by the engine itself (links on the cells); OSC 0 and 2 set the title.
  void registerOscHandler(int code, OscHandler handler);

  // Colours: the defaults and the 256-colour palette, used to paint and to
  // answer a program's colour queries. The setters give the theme's; a
  // program's own (OSC 4, 10-19) win until it resets them.
  TerminalRGB defaultForeground() const { return colors_.dynamic(10); }
  TerminalRGB defaultBackground() const { return colors_.dynamic(11); }
  TerminalRGB cursorColor() const { return colors_.dynamic(12); }
  void setDefaultColors(TerminalRGB fg, TerminalRGB bg);
  void setPaletteColor(int index, TerminalRGB rgb);
  TerminalRGB paletteColor(int index) const { return colors_.color(index); }
  const TerminalPalette& colors() const { return colors_; }
  TerminalRGB resolve(TerminalColor color, bool foreground) const;

  // Input from the user, encoded as the program asked (modes, bracketed
  // paste, mouse protocol and encoding); the bytes go to `onOutput`.
  void sendKey(VTermKey key, VTermModifier mods);
  void sendChar(char32_t ch, VTermModifier mods);
  void paste(std::string_view text);
  // Row and column on the screen, 0-based; button 1-3, 4 and 5 the wheel.
  void mouseMove(int row, int col, VTermModifier mods);
  void mouseButton(int button, bool pressed, VTermModifier mods);
  void focusChanged(bool in);

  // The size of one cell in pixels, for the size reports (CSI 14 t, 16 t).
  void setCellPixelSize(int width, int height);

  // Off: every byte goes through libvterm (the reference the fast paths are
  // tested against). On by default.
  void setFastPaths(bool on) { fastPaths_ = on; }

  std::function<void(std::string_view)> onOutput;
  std::function<void(const std::string&)> onTitleChanged;
  std::function<void()> onBell;

 private:
  friend struct TerminalCallbacks;
  void passThrough(std::string_view bytes) override;
  void escapeString(EscapeStringScanner::Kind kind, std::string_view body) override;
  bool stopsAfterString() override { return stopFeed_; }
  void titleChanged();
  void bellRang();
  void osc(std::string_view body);
  void linkOsc(std::string_view payload);
  void colorOsc(int code, std::string_view payload);
  void sendOutput(std::string_view bytes);
  std::string encodedKey(VTermKey key);
  std::string captureOutput(const std::function<void()>& produce);
  // S8C1T: replies start with C1 controls, as libvterm's own do.
  bool controls8bit();
  // Controls and sequences the engine carries out or answers itself, where
  // libvterm 0.1 does not do what xterm does (TerminalControls.cpp). libvterm
  // keeps the cursor, the modes and the margins; these read them from it.
  bool takesControl(unsigned char c) const {
    return (modes_.leftRight || reverseWrap_ || (moreFix_ && c == '\t')) &&
           (c == '\b' || c == '\t' || c == '\r' || (c >= '\n' && c <= '\f'));
  }
  bool takesCsi(unsigned char final, std::string_view body) const;
  static bool takesEscape(unsigned char final, std::string_view intermediates);
  void runControl(unsigned char c);
  void runCsi(unsigned char final, std::string_view body, std::string_view whole);
  void runEscape(unsigned char final, std::string_view intermediates, std::string_view whole);
  struct Margins {
    int top = 0, bottom = 0, left = 0, right = 0;  // inclusive, 0-based
    bool origin = false;
    bool leftRight = false;  // DECLRMM
    // Where CR takes the cursor from `col`: the left margin, or column 0
    // from left of it outside origin mode (xterm).
    int returnColumn(int col) const {
      const int margin = leftRight ? left : 0;
      return origin || col >= margin ? margin : 0;
    }
  };
  Margins margins();
  bool vtMode(int decMode);
  std::string probe(std::string_view query);
  void vt(std::string_view bytes);
  void vtText(std::string_view text);
  CursorPosition vtCursor();
  void moveCursor(int row, int col, const Margins& m);
  void cursorHorizontal(unsigned char final, int count);
  void cursorVertical(unsigned char final, int count);
  void backspace(int count);
  void lineFeed(unsigned char c);
  void lineFeed(unsigned char c, const Margins& m);
  void setModes(std::string_view body, bool on);
  void saveCursor();
  void restoreCursor();
  void softReset();
  void hardResetExtras();
  void statusReport(std::string_view body);
  void modeReport(std::string_view body);
  void windowOp(std::string_view body);
  void statusString(std::string_view request);
  void reply(std::string_view bytes);
  void protection(std::uint16_t bit, bool on);
  // `shifted`: a single shift (SS2, SS3) waits for the text's first character.
  void marginText(std::string_view text, bool shifted = false);
  int rowEnd(int row);
  std::string runInnerControls(std::string_view sequence);
  void keepParameter(char c);
  bool endsCsiAt(unsigned char b) const;
  void combineMarks(std::string_view marks);
  void insertOrDelete(std::string_view whole);
  void saveOrRestoreModes(std::string_view body, bool save);
  void rectangleOp(unsigned char final, std::string_view body);
  // Fast path for runs of plain ASCII text (see Terminal.cpp).
  void track(unsigned char c);
  bool fastPathAllowed() const {
    return fastPaths_ && !modes_.insert && !modes_.origin && !placesText() && modes_.gl == 0 && modes_.g0Ascii &&
           !singleShift_ && !lineAttributes_;
  }
  bool sgrFastPathAllowed() const { return fastPaths_ && !lineAttributes_ && !modes_.origin && !modes_.leftRight; }
  // Text that libvterm would lay out unlike xterm (left and right margins,
  // autowrap off) goes through marginText.
  bool placesText() const { return modes_.leftRight || modes_.autowrapOff; }
  bool runPosition(int& row, int& col) const;
  std::size_t writeRun(const char* run, std::size_t length, bool leaveLast);
  std::size_t writeTextRun(const char* run, std::size_t length, bool leaveLast);
  // A character above ASCII in the run the feed loop scanned, decoded and
  // classed there once for writeTextRun; `at` is its offset in the run.
  struct RunChar {
    std::uint32_t at;
    char32_t scalar;
    std::uint8_t length;
    GlyphClass k;
  };
  // Text and plain SGR in turn from `i` (see TerminalSgrFastPath.cpp):
  // answers where the loop goes on, `flushed` where its bytes start.
  std::size_t colouredText(const char* p, std::size_t i, std::size_t n, std::size_t& flushed);
  void syncCursor();
  bool carriageReturnSyncs();
  void cursorTo(int row, int col);  // CUP, 0-based
  bool absorbSgr(std::string_view params);
  // What a plain SGR does to a pen, whatever the pen was, so that it can be
  // read before the text in front of it has gone to libvterm and applied
  // after.
  struct SgrEffect {
    bool reset = false;
    std::uint16_t set = 0;
    std::uint16_t clear = 0;
    bool fg = false;
    bool bg = false;
    TerminalColor fgColor;
    TerminalColor bgColor;
  };
  static bool readSgrEffect(const int* args, std::size_t count, SgrEffect& effect);
  static std::size_t readWholeSgr(const char* p, const char* end, SgrEffect& effect);
  void applySgr(const SgrEffect& effect);
  void applyFaint(std::string_view params);
  static bool listsMode(std::string_view params, std::initializer_list<std::string_view> modes);
  bool savesCursor(unsigned char final) const;
  bool restoresCursor(unsigned char final) const;
  void keepCursorOnScreen();
  void repeatLastGlyph(int count);
  void resaveWithPen();
  void syncPen();
  static std::string sgrParams(const TerminalPen& pen);

  TerminalGrid grid_;
  EscapeStringScanner scanner_;
  VTerm* vt_ = nullptr;
  VTermState* state_ = nullptr;
  TerminalPen pen_;
  std::uint16_t link_ = 0;
  CursorPosition cursor_;
  bool cursorVisible_ = true;
  bool cursorBlink_ = true;
  CursorShape cursorShape_ = CursorShape::block;
  bool reverseVideo_ = false;
  MouseMode mouseMode_ = MouseMode::off;
  std::string title_;
  std::map<int, OscHandler> oscHandlers_;
  Relay* relay_ = nullptr;  // while feedRelayed runs
  bool stopFeed_ = false;
  TerminalPalette colors_;
  // Soft-wrap detection: the row whose last column was just written, and
  // the column of the character written there.
  int wrapCandidateRow_ = -1;
  int wrapCandidateCol_ = 0;
  int scrollsSinceWrapCandidate_ = 0;
  // What the fast path must know of libvterm's modes, followed from the
  // sequences that change them.
  struct Modes {
    bool insert = false;       // IRM
    bool origin = false;       // DECOM
    bool leftRight = false;    // DECLRMM: margins may narrow the line
    bool autowrapOff = false;  // DECAWM may be reset
    bool g0Ascii = true;       // G0 designated as ASCII
    int gl = 0;                // which of G0..G3 is shifted in
    bool operator==(const Modes&) const = default;
  };
  enum class Seq { ground, escape, escapeIntermediate, csi, csiDiscard };
  Seq seq_ = Seq::ground;
  char seqBuffer_[32] = {};
  std::size_t seqLength_ = 0;
  bool seqOverflow_ = false;
  int seqSeparators_ = 0;
  std::string_view seqBody() const { return {seqBuffer_, seqLength_}; }
  Modes modes_;
  Modes savedModes_;
  bool singleShift_ = false;
  bool lineAttributes_ = false;
  static constexpr std::size_t kSgrArgs = 32;
  // libvterm 0.1 holds no more arguments than this (see passThrough).
  static constexpr std::size_t kMaxCsiArgs = 16;
  // Our cursor is ahead of libvterm's (text written here); see syncCursor.
  bool deferred_ = false;
  int curRow_ = 0;
  int curCol_ = 0;
  // The last glyph printed, ours or libvterm's, for REP.
  static constexpr std::size_t kMaxGlyphChars = 6;  // libvterm's chars per cell
  char32_t lastGlyph_[kMaxGlyphChars] = {};
  // The run being written: its characters above ASCII, then its cells and
  // marks, handed to the grid in one call (kept to save allocations).
  std::vector<RunChar> runChars_;
  std::vector<TerminalCell> runCells_;
  std::vector<std::pair<std::uint16_t, std::u32string>> runMarks_;
  std::size_t lastGlyphLength_ = 0;
  int lastGlyphWidth_ = 0;
  bool textLast_ = false;            // the last byte read was printed text
  bool textBeforeSequence_ = false;  // so was the byte before this sequence (REP)
  // Our pen is ahead of libvterm's (SGR applied here); see syncPen.
  bool vtPenStale_ = false;
  bool fastPaths_ = true;
  // The start of a sequence that the last read cut.
  std::string carry_;  // double-width lines were seen: no fast path
  // While probing a mode through the key encoder, output is kept here.
  std::string* capture_ = nullptr;
  bool captureRaw_ = false;  // kept as libvterm wrote it
  // DECSC's cursor, one per screen (xterm's), kept here because libvterm 0.1
  // has one for both.
  struct SavedCursor {
    bool valid = false;
    int row = 0, col = 0;
    TerminalPen pen;
    bool origin = false;
    char g0 = 'B';
    int gl = 0;
  };
  SavedCursor saved_[2];
  char g0_ = 'B';                // G0's designation, for DECSC
  bool reverseWrap_ = false;     // mode 45
  bool moreFix_ = false;         // mode 41: a tab with the wrap pending goes to the next line
  bool keepCells_ = false;       // libvterm's erases are not passed on
  bool protectionUsed_ = false;  // some cell may be protected from erases
  // Text reached the right margin (with left and right margins): the next
  // character wraps, if the cursor is still here.
  bool marginWrapPending_ = false;
  // Without autowrap, what the current run of text has put in the line's
  // last column (see marginText); any control, sequence or string ends it.
  // After a skipped or dropped wide character, marks that follow in a later
  // read are its own and go with it.
  enum class LineEndRun : std::uint8_t { none, narrowHeld, wideSkipped, dropping };
  LineEndRun lineEndRun_ = LineEndRun::none;
  CursorPosition marginWrapAt_;
  // Where the last character was written, whoever wrote it, and where it
  // left the cursor: combining marks that come after it on their own join
  // it while the cursor is still there.
  bool glyphKept_ = false;
  CursorPosition glyphAt_;
  CursorPosition glyphCursor_;
  static constexpr std::string_view kReplacementCharacter = "\xef\xbf\xbd";  // U+FFFD
  std::map<int, bool> savedDecModes_;                                        // XTSAVE
  bool attributeStream_ = true;    // DECSACE: DECCARA and DECRARA work in a stream
  bool backarrowSendsBs_ = false;  // DECBKM
  bool newLineMode_ = false;       // LNM
  std::uint16_t recordedModes_ = 0;
  std::vector<std::string> titleStack_;
  int cellWidth_ = 8, cellHeight_ = 16;
  // What the last resize did, while it runs: where the lines and the cursor went.
  LineRemap lastRemap_;
  std::optional<CursorPosition> resizedCursor_;
  std::vector<std::pair<int, std::function<void(const LineRemap&)>>> reflowObservers_;
  int lastObserverId_ = 0;
};

}  // namespace korvex
