#include "Terminal/TerminalView.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <tuple>

#include "Platform/Crypto.hpp"
#include "Platform/Text.hpp"
#include "Terminal/EngineGate.hpp"

namespace korvex {

namespace {

constexpr std::chrono::milliseconds kFrame{16};
constexpr std::chrono::milliseconds kLongestFrame{40};
constexpr int kBlinkMs = 530;

VTermModifier modifiersOf(Qt::KeyboardModifiers m) {
  int mods = VTERM_MOD_NONE;
  if (m & Qt::ShiftModifier) mods |= VTERM_MOD_SHIFT;
  if (m & Qt::ControlModifier) mods |= VTERM_MOD_CTRL;
  if (m & Qt::AltModifier) mods |= VTERM_MOD_ALT;
  return static_cast<VTermModifier>(mods);
}

std::optional<VTermKey> keyOf(int key, bool keypad) {
  switch (key) {
    case Qt::Key_Return: return VTERM_KEY_ENTER;
    case Qt::Key_Enter: return keypad ? VTERM_KEY_KP_ENTER : VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VTERM_KEY_TAB;
    case Qt::Key_Backspace: return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape: return VTERM_KEY_ESCAPE;
    case Qt::Key_Up: return VTERM_KEY_UP;
    case Qt::Key_Down: return VTERM_KEY_DOWN;
    case Qt::Key_Left: return VTERM_KEY_LEFT;
    case Qt::Key_Right: return VTERM_KEY_RIGHT;
    case Qt::Key_Insert: return VTERM_KEY_INS;
    case Qt::Key_Delete: return VTERM_KEY_DEL;
    case Qt::Key_Home: return VTERM_KEY_HOME;
    case Qt::Key_End: return VTERM_KEY_END;
    case Qt::Key_PageUp: return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return static_cast<VTermKey>(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
  return std::nullopt;
}

// Ctrl with a character: the C0 byte of the classic terminal keyboard
// (Ctrl+Space and Ctrl+2 NUL, Ctrl+3 to Ctrl+7 ESC to US, Ctrl+8 DEL, Ctrl+/
// US as Ctrl+_); the character itself where it has none.
char32_t controlCharacter(char32_t ch) {
  if (ch >= U'a' && ch <= U'z') return ch - U'a' + 1;
  if (ch >= U'@' && ch <= U'_') return ch - U'@';  // @, A-Z, [ \ ] ^ _
  switch (ch) {
    case U' ':
    case U'2':
    case U'`': return 0;
    case U'3': return 0x1B;
    case U'4': return 0x1C;
    case U'5': return 0x1D;
    case U'6':
    case U'~': return 0x1E;
    case U'7':
    case U'/': return 0x1F;
    case U'8':
    case U'?': return 0x7F;
    default: return ch;
  }
}

QString stringOf(const TerminalCell& cell, const TerminalRow& row, int col) {
  QString s = QString::fromUcs4(&cell.ch, 1);
  if (cell.has(cellattr::combining))
    if (const auto* marks = row.marksAt(col))
      s += QString::fromUcs4(marks->data(), static_cast<qsizetype>(marks->size()));
  return s;
}

}  // namespace

TerminalView::TerminalView(MainQueue& main, const TerminalViewSettings& settings, QWidget* parent)
    : QWidget(parent), main_(main), process_(main, 24, 80), settings_(settings) {
  // The pane's parser runs while the event loop sleeps.
  EngineGate::followEventLoop();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled);
  setMouseTracking(true);
  setCursor(Qt::IBeamCursor);
  static constexpr std::uint8_t kStandard[16][3] = {{28, 28, 28},    {204, 68, 59},   {78, 154, 6},   {196, 160, 0},
                                                    {52, 101, 164},  {117, 80, 123},  {6, 152, 154},  {211, 215, 207},
                                                    {85, 87, 83},    {239, 41, 41},   {138, 226, 52}, {252, 233, 79},
                                                    {114, 159, 207}, {173, 127, 168}, {52, 226, 226}, {238, 238, 236}};
  for (int i = 0; i < 16; ++i) terminal().setPaletteColor(i, {kStandard[i][0], kStandard[i][1], kStandard[i][2]});
  terminal().setDefaultColors({214, 214, 214}, {30, 30, 30});

  process_.onParsed = [this] { outputParsed(); };
  process_.onExit = [this](std::optional<int> code) {
    if (processDelegate_) processDelegate_->processTerminated(*this, code);
  };
  terminal().onOutput = [this](std::string_view bytes) {
    if (delegate_) delegate_->send(*this, bytes);
  };
  terminal().onTitleChanged = [this](const std::string& title) {
    if (delegate_) delegate_->setTerminalTitle(*this, title);
  };
  terminal().onBell = [this] {
    if (delegate_) delegate_->bell(*this);
  };
  installOscHandlers();
  // A selection keeps to its text when the lines are laid out anew.
  terminal().addReflowObserver([this](const LineRemap& remap) {
    const auto move = [&](BufferPoint& p) {
      const LineRemap::Point to = remap.point({p.line, p.col});
      p = {to.line, to.col};
    };
    if (selection_) {
      move(selection_->first);
      move(selection_->second);
    }
    move(selectionAnchor_);
  });

  frameTimer_.setSingleShot(true);
  frameTimer_.setTimerType(Qt::PreciseTimer);
  connect(&frameTimer_, &QTimer::timeout, this, [this] { renderFrame(); });
  blinkTimer_.setInterval(kBlinkMs);
  connect(&blinkTimer_, &QTimer::timeout, this, [this] {
    blinkOn_ = !blinkOn_;
    const auto c = terminal().cursor();
    update(QRect(c.col * cellWidth_, c.row * cellHeight_, cellWidth_ * 2, cellHeight_));
  });
  applySettings(settings_);
}

TerminalView::~TerminalView() {
  delegate_ = nullptr;
  processDelegate_ = nullptr;
}

void TerminalView::installOscHandlers() {
  terminal().registerOscHandler(7, [this](std::string_view payload) {
    std::optional<std::string> dir;
    if (!payload.empty()) dir = std::string(payload);
    if (delegate_) delegate_->hostCurrentDirectoryUpdate(*this, dir);
  });
  terminal().registerOscHandler(52, [this](std::string_view payload) {
    // "c;<base64>" sets the clipboard; a query ("?") is never answered, so
    // a program cannot read what the user copied elsewhere.
    const auto semi = payload.find(';');
    if (semi == std::string_view::npos) return;
    const std::string_view data = payload.substr(semi + 1);
    if (data == "?") return;
    if (auto decoded = crypto::base64Decode(data); decoded && delegate_) delegate_->clipboardCopy(*this, *decoded);
  });
  terminal().registerOscHandler(1337, [this](std::string_view payload) {
    if (delegate_) delegate_->inlineContent(*this, payload);
  });
}

bool TerminalView::startProcess(const std::string& executable, const std::vector<std::string>& args,
                                const std::optional<std::vector<std::string>>& environment,
                                const std::string& directory) {
  PtyProcess::Options o;
  o.executable = executable;
  o.arguments = args;
  o.environment = environment;
  o.workingDirectory = directory;
  const bool ok = process_.start(o);
  if (ok) process_.process().resize(terminal().rows(), terminal().cols(), width(), height());
  return ok;
}

void TerminalView::feed(std::string_view text) { process_.feed(text); }

void TerminalView::send(std::string_view bytes) { process_.send(bytes); }

void TerminalView::applySettings(const TerminalViewSettings& settings) {
  settings_ = settings;
  QFont font(QString::fromStdString(settings_.fontFamily));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSizeF(settings_.fontSize > 0 ? settings_.fontSize : 12);
  setTerminalFont(font);
  terminal().grid().setHistoryLimit(settings_.scrollback);
}

void TerminalView::setTerminalFont(const QFont& font) {
  font_ = font;
  font_.setKerning(false);
  font_.setStyleStrategy(QFont::PreferAntialias);
  boldFont_ = font_;
  boldFont_.setBold(true);
  italicFont_ = font_;
  italicFont_.setItalic(true);
  boldItalicFont_ = boldFont_;
  boldItalicFont_.setItalic(true);
  const QFontMetrics metrics(font_);
  cellWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
  cellHeight_ = std::max(1, metrics.height());
  terminal().setCellPixelSize(cellWidth_, cellHeight_);
  ascent_ = metrics.ascent();
  // Each glyph advanced by exactly one cell, so that a run of plain text is
  // drawn in one call and still lands on the grid; a face that will not fit
  // so is drawn cell by cell.
  QFont* faces[] = {&font_, &boldFont_, &italicFont_, &boldItalicFont_};
  for (std::size_t i = 0; i < 4; ++i) {
    QFont& face = *faces[i];
    face.setLetterSpacing(QFont::AbsoluteSpacing, cellWidth_ - QFontMetricsF(face).horizontalAdvance(QLatin1Char('M')));
    const QString probe = QStringLiteral("Mil.W_ |#m0");
    fitsCells_[i] = std::abs(QFontMetricsF(face).horizontalAdvance(probe) - probe.size() * cellWidth_) < 0.05;
    charFits_[i].clear();
    laidOut_[i].clear();
    rawFaces_[i] = QRawFont::fromFont(face);
  }
  updateGridSize();
  terminal().grid().damageAll();
  update();
}

void TerminalView::installPalette(const std::vector<TerminalColor16>& colors) {
  if (colors.size() != 16) return;
  for (std::size_t i = 0; i < 16; ++i) {
    const auto& c = colors[i];
    const TerminalRGB rgb{static_cast<std::uint8_t>(c.red / 257), static_cast<std::uint8_t>(c.green / 257),
                          static_cast<std::uint8_t>(c.blue / 257)};
    terminal().setPaletteColor(static_cast<int>(i), rgb);
  }
  update();
}

void TerminalView::setForegroundColor(const QColor& color) {
  foreground_ = color;
  terminal().setDefaultColors({static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                               static_cast<std::uint8_t>(color.blue())},
                              terminal().defaultBackground());
  update();
}

void TerminalView::setBackgroundColor(const QColor& color) {
  background_ = color;
  terminal().setDefaultColors(terminal().defaultForeground(),
                              {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                               static_cast<std::uint8_t>(color.blue())});
  update();
}

void TerminalView::setSelectionColor(const QColor& color) {
  selectionColor_ = color;
  update();
}

QSize TerminalView::sizeHint() const { return {80 * cellWidth_, 24 * cellHeight_}; }

void TerminalView::updateGridSize() {
  const int cols = std::max(1, width() / cellWidth_);
  const int rows = std::max(1, height() / cellHeight_);
  if (cols == terminal().cols() && rows == terminal().rows()) return;
  process_.resize(rows, cols, width(), height());
  if (delegate_) delegate_->sizeChanged(*this, cols, rows);
  update();
}

void TerminalView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateGridSize();
}

void TerminalView::outputParsed() {
  if (terminal().grid().anyDamage()) scheduleFrame();
}

// Output after a quiet frame (a typed key's echo) is painted at once; only
// output that keeps coming waits, for one paint a frame. The paint is due by
// the clock, not only by the timer: Qt runs timers late while posted work
// keeps the loop busy, and a flood keeps it busy. A frame that costs more
// than a quarter of one (a large pane, a loaded machine) spaces the next out,
// up to `kLongestFrame`, so that painting never takes the parse's time: the
// flood would go at the pace of the paints.
void TerminalView::scheduleFrame() {
  const auto now = std::chrono::steady_clock::now();
  const bool quiet = !parsedSinceFrame_ && now - lastFrameEnd_ >= kFrame;
  parsedSinceFrame_ = true;
  const auto due = lastFrame_ + frameInterval_;
  if (quiet || now >= due) {
    frameTimer_.stop();
    renderFrame();
  } else if (!frameTimer_.isActive()) {
    frameTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(due - now));
  }
}

void TerminalView::flushFrame() {
  frameTimer_.stop();
  renderFrame();
}

void TerminalView::commandEnded() {
  flushFrame();
  lastFrame_ = {};
  lastFrameEnd_ = {};
}

void TerminalView::renderFrame() {
  const auto start = std::chrono::steady_clock::now();
  lastFrame_ = start;
  parsedSinceFrame_ = false;
  paintFrame();
  lastFrameEnd_ = std::chrono::steady_clock::now();
  if (paintedRows_ > 0)
    frameInterval_ = std::clamp<std::chrono::steady_clock::duration>(4 * (lastFrameEnd_ - start), kFrame,
                                                                     kLongestFrame);
}

void TerminalView::paintFrame() {
  TerminalGrid& grid = terminal().grid();
  // Damage is in screen rows; scrolled back, screen row r shows lower down.
  const int offset = grid.viewOffset();
  std::vector<int> rows;
  for (int r : grid.takeDamage())
    if (r + offset < grid.rows()) rows.push_back(r + offset);
  // Consecutive damaged rows become one rectangle, painted now: a request
  // for later would wait behind a flood's posted work.
  QRegion region;
  std::size_t i = 0;
  while (i < rows.size()) {
    std::size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    region += QRect(0, rows[i] * cellHeight_, width(), (rows[j] - rows[i] + 1) * cellHeight_);
    i = j + 1;
  }
  paintedRows_ = rows.size();
  if (!region.isEmpty()) repaint(region);
  if (onViewportChanged) onViewportChanged();
  if (!rows.empty()) {
    const int first = rows.front();
    const int last = rows.back();
    if (delegate_) delegate_->rangeChanged(*this, first, last);
  }
  // Restart the blink so that the cursor shows while output arrives.
  blinkOn_ = true;
}

QColor TerminalView::colorOf(TerminalColor color, bool foreground) const {
  switch (color.kind) {
    case TerminalColor::Kind::defaultColor: return foreground ? foreground_ : background_;
    case TerminalColor::Kind::indexed: {
      const auto rgb = terminal().paletteColor(color.index());
      return QColor(rgb.r, rgb.g, rgb.b);
    }
    case TerminalColor::Kind::rgb: return QColor(color.r, color.g, color.b);
  }
  return foreground_;
}

bool TerminalView::cellSelected(std::int64_t line, int col) const {
  if (!selection_) return false;
  const BufferPoint p{line, col};
  return p >= selection_->first && p <= selection_->second;
}

void TerminalView::paintRow(QPainter& painter, int r) {
  const TerminalGrid& grid = terminal().grid();
  const int y = r * cellHeight_;
  const int cols = grid.cols();
  painter.fillRect(QRect(0, y, width(), cellHeight_), terminal().reverseVideo() ? foreground_ : background_);
  const TerminalRow* row = grid.viewRow(r);
  if (!row) return;
  const std::int64_t line = grid.viewTopLine() + r;
  const int n = std::min(cols, static_cast<int>(row->cells.size()));
  // The find matches on this line; their columns count characters, which a
  // wide character's second cell is not.
  const auto lineHighlights = std::equal_range(
      findHighlights_.begin(), findHighlights_.end(), FindHighlight{line, 0, 0, false},
      [](const FindHighlight& a, const FindHighlight& b) { return a.line < b.line; });
  const auto highlightAt = [&](int character) -> const FindHighlight* {
    for (auto it = lineHighlights.first; it != lineHighlights.second; ++it)
      if (character >= it->column && character < it->column + it->length) return &*it;
    return nullptr;
  };
  int character = -1;
  // Plain cells of one face and colour, drawn together; blanks inside a run
  // keep it going and are cut from its end.
  struct Run {
    int start = 0;
    int face = 0;
    QColor fg;
    QString text;
  } run;
  const auto flush = [&] {
    while (!run.text.isEmpty() && run.text.back() == QLatin1Char(' ')) run.text.chop(1);
    if (run.text.isEmpty()) return;
    painter.setPen(run.fg);
    if (!drawRun(painter, run.face, QPointF(run.start * cellWidth_, y + ascent_), run.text)) {
      painter.setFont(faceAt(run.face));
      painter.drawText(QPoint(run.start * cellWidth_, y + ascent_), run.text);
    }
    run.text.clear();
  };
  for (int c = 0; c < n; ++c) {
    const TerminalCell& cell = row->cells[static_cast<std::size_t>(c)];
    if (cell.has(cellattr::wideTail)) continue;
    ++character;
    const int span = cell.has(cellattr::wide) ? 2 : 1;
    QColor fg = colorOf(cell.fg, true);
    QColor bg = colorOf(cell.bg, false);
    if (cell.has(cellattr::faint))
      fg = QColor((fg.red() + bg.red()) / 2, (fg.green() + bg.green()) / 2, (fg.blue() + bg.blue()) / 2);
    if (cell.has(cellattr::reverse) != terminal().reverseVideo()) std::swap(fg, bg);
    const bool selected = cellSelected(line, c) || (span == 2 && cellSelected(line, c + 1));
    if (selected) {
      bg = selectionColor_;
    } else if (const FindHighlight* found = lineHighlights.first == lineHighlights.second ? nullptr
                                                                                          : highlightAt(character)) {
      // Every match marked, the current one brighter; dark text on both.
      bg = found->current ? QColor(255, 150, 50) : QColor(255, 230, 110);
      fg = QColor(20, 20, 20);
    }
    const QRect rect(c * cellWidth_, y, span * cellWidth_, cellHeight_);
    if (bg != background_ || terminal().reverseVideo() || selected) painter.fillRect(rect, bg);
    const bool blank = cell.ch == 0 || cell.ch == U' ';
    const int face = (cell.has(cellattr::bold) ? 1 : 0) + (cell.has(cellattr::italic) ? 2 : 0);
    const bool plain = span == 1 && !cell.has(cellattr::combining) &&
                       (blank ? fitsCells_[static_cast<std::size_t>(face)] : runnable(face, cell.ch));
    if (plain && !run.text.isEmpty() && run.start + run.text.size() == c &&
        (blank || (run.face == face && run.fg == fg))) {
      run.text += blank ? QLatin1Char(' ') : QChar(static_cast<char16_t>(cell.ch));
    } else {
      flush();
      if (plain && !blank) {
        run.start = c;
        run.face = face;
        run.fg = fg;
        run.text = QChar(static_cast<char16_t>(cell.ch));
      } else if (!blank) {
        painter.setPen(fg);
        drawCellText(painter, face, QPoint(rect.x(), y + ascent_), stringOf(cell, *row, c));
      }
    }
    if (cell.attrs & (cellattr::anyUnderline | cellattr::strike) || cell.link) {
      painter.setPen(fg);
      const int under = y + ascent_ + 2;
      if (cell.has(cellattr::underline) || cell.has(cellattr::curlyUnderline) ||
          (cell.link && !cell.has(cellattr::anyUnderline)))
        painter.drawLine(rect.left(), under, rect.right(), under);
      if (cell.has(cellattr::doubleUnderline)) {
        painter.drawLine(rect.left(), under, rect.right(), under);
        painter.drawLine(rect.left(), under + 2, rect.right(), under + 2);
      }
      if (cell.has(cellattr::strike))
        painter.drawLine(rect.left(), y + cellHeight_ / 2, rect.right(), y + cellHeight_ / 2);
    }
  }
  flush();
}

// A run's characters (one cell each, unshaped scripts) are the face's
// glyphs side by side, so they are drawn as such at the cells' places:
// shaping them again on every frame cost half of a flood's paint. False
// when the face lacks a glyph: text drawn as text finds a fallback font.
bool TerminalView::drawRun(QPainter& painter, int face, QPointF origin, const QString& text) {
  const QRawFont& raw = rawFaces_[static_cast<std::size_t>(face)];
  if (!raw.isValid()) return false;
  int count = static_cast<int>(text.size());
  runGlyphs_.resize(count);
  if (!raw.glyphIndexesForChars(text.constData(), count, runGlyphs_.data(), &count) || count != text.size())
    return false;
  if (std::find(runGlyphs_.begin(), runGlyphs_.end(), 0u) != runGlyphs_.end()) return false;
  runPositions_.resize(count);
  for (int i = 0; i < count; ++i) runPositions_[i] = QPointF(static_cast<double>(i) * cellWidth_, 0);
  QGlyphRun run;
  run.setRawFont(raw);
  run.setGlyphIndexes(runGlyphs_);
  run.setPositions(runPositions_);
  painter.drawGlyphRun(origin, run);
  return true;
}

// The glyphs that text drawn at `baseline` would show, as a layout of the
// face gives them once: what drawing the text does, less its shaping and
// font look-ups.
void TerminalView::drawCellText(QPainter& painter, int face, QPoint baseline, const QString& text) {
  auto& known = laidOut_[static_cast<std::size_t>(face)];
  auto it = known.constFind(text);
  if (it == known.constEnd()) {
    if (known.size() >= 4096) known.clear();  // output may show any number of characters
    QTextLayout layout(text, faceAt(face), this);
    QTextOption option;
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    it = known.insert(text, LaidOutText{layout.glyphRuns(), line.isValid() ? line.ascent() : 0});
  }
  const QPointF origin(baseline.x(), baseline.y() - it->ascent);
  for (const QGlyphRun& run : it->runs) painter.drawGlyphRun(origin, run);
}

// Letters and symbols of left-to-right scripts that need no shaping, whose
// glyph in the face advances by exactly one cell: text of other scripts
// (right-to-left, joined, with marks) is drawn cell by cell, as it stands in
// the grid.
bool TerminalView::runnable(int face, char32_t ch) const {
  const auto f = static_cast<std::size_t>(face);
  if (!fitsCells_[f]) return false;
  if (ch > U' ' && ch < 0x7F) return true;
  const bool simple = (ch >= 0xA1 && ch < 0x250) || (ch >= 0x370 && ch < 0x530) || (ch >= 0x2010 && ch < 0x2028) ||
                      (ch >= 0x2030 && ch < 0x205F) || (ch >= 0x2190 && ch < 0x2200) || (ch >= 0x2500 && ch < 0x25A0);
  if (!simple || QChar::isMark(ch)) return false;
  auto& known = charFits_[f];
  if (const auto it = known.find(ch); it != known.end()) return it->second;
  if (known.size() >= 4096) known.clear();  // output may show any number of characters
  const bool fits = std::abs(QFontMetricsF(faceAt(face)).horizontalAdvance(QChar(static_cast<char16_t>(ch))) -
                             cellWidth_) < 0.05;
  known.emplace(ch, fits);
  return fits;
}

const QFont& TerminalView::faceAt(int face) const {
  switch (face) {
    case 1: return boldFont_;
    case 2: return italicFont_;
    case 3: return boldItalicFont_;
    default: return font_;
  }
}

void TerminalView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The program may have set its own colours (OSC 10, 11, 12).
  const auto qcolor = [](TerminalRGB c) { return QColor(c.r, c.g, c.b); };
  foreground_ = qcolor(terminal().defaultForeground());
  background_ = qcolor(terminal().defaultBackground());
  const QColor cursorColor = qcolor(terminal().cursorColor());
  const QRect area = event->rect();
  const int rows = terminal().rows();
  const int first = std::max(0, area.top() / cellHeight_);
  const int last = std::min(rows - 1, area.bottom() / cellHeight_);
  for (int r = first; r <= last; ++r) paintRow(painter, r);
  // The margin right of and below the grid.
  const QRect gridRect(0, 0, terminal().cols() * cellWidth_, rows * cellHeight_);
  painter.fillRect(QRect(gridRect.right() + 1, 0, width() - gridRect.width(), height()), background_);
  painter.fillRect(QRect(0, gridRect.bottom() + 1, width(), height() - gridRect.height()), background_);

  // The cursor, on the live screen only.
  const TerminalGrid& grid = terminal().grid();
  const auto cur = terminal().cursor();
  if (!terminal().cursorVisible() || grid.viewOffset() > 0) return;
  const bool blinks = settings_.cursorBlinks && terminal().cursorBlinks();
  if (hasFocus() && blinks && !blinkOn_) return;
  const TerminalRow& row = grid.screenRow(cur.row);
  const bool wide = cur.col < static_cast<int>(row.cells.size()) &&
                    row.cells[static_cast<std::size_t>(cur.col)].has(cellattr::wide);
  const QRect cell(cur.col * cellWidth_, cur.row * cellHeight_, (wide ? 2 : 1) * cellWidth_, cellHeight_);
  auto shape = settings_.cursorStyle;
  switch (terminal().cursorShape()) {
    case Terminal::CursorShape::underline: shape = TerminalViewSettings::CursorStyle::underline; break;
    case Terminal::CursorShape::bar: shape = TerminalViewSettings::CursorStyle::bar; break;
    case Terminal::CursorShape::block: break;
  }
  if (!hasFocus()) {
    painter.setPen(cursorColor);
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    return;
  }
  switch (shape) {
    case TerminalViewSettings::CursorStyle::block: {
      painter.fillRect(cell, cursorColor);
      if (cur.col < static_cast<int>(row.cells.size())) {
        const TerminalCell& c = row.cells[static_cast<std::size_t>(cur.col)];
        if (c.ch != 0 && c.ch != U' ') {
          painter.setPen(background_);
          drawCellText(painter, 0, QPoint(cell.x(), cell.y() + ascent_), stringOf(c, row, cur.col));
        }
      }
      break;
    }
    case TerminalViewSettings::CursorStyle::underline:
      painter.fillRect(QRect(cell.x(), cell.bottom() - 1, cell.width(), 2), cursorColor);
      break;
    case TerminalViewSettings::CursorStyle::bar:
      painter.fillRect(QRect(cell.x(), cell.y(), 2, cell.height()), cursorColor);
      break;
  }
}

void TerminalView::scrollUp(int lines) {
  terminal().grid().scrollView(lines);
  if (delegate_) delegate_->scrolled(*this, terminal().grid().viewOffset());
  update();
  if (onViewportChanged) onViewportChanged();
}

void TerminalView::scrollDown(int lines) { scrollUp(-lines); }

bool TerminalView::scrollKey(int key, Qt::KeyboardModifiers modifiers) {
  if ((modifiers & ~Qt::KeypadModifier) != Qt::ShiftModifier || terminal().alternateScreen()) return false;
  TerminalGrid& grid = terminal().grid();
  const int page = std::max(1, terminal().rows() - 1);
  switch (key) {
    case Qt::Key_PageUp: scrollUp(page); return true;
    case Qt::Key_PageDown: scrollUp(-page); return true;
    case Qt::Key_Home: scrollUp(grid.buffer().historySize() - grid.viewOffset()); return true;
    case Qt::Key_End: scrollUp(-grid.viewOffset()); return true;
    default: return false;
  }
}

void TerminalView::setFindHighlights(std::vector<FindHighlight> highlights) {
  std::sort(highlights.begin(), highlights.end(), [](const FindHighlight& a, const FindHighlight& b) {
    return std::tie(a.line, a.column) < std::tie(b.line, b.column);
  });
  if (highlights == findHighlights_) return;
  findHighlights_ = std::move(highlights);
  update();
}

std::pair<int, int> TerminalView::cellAt(QPoint point) const {
  const int row = std::clamp(point.y() / cellHeight_, 0, terminal().rows() - 1);
  const int col = std::clamp(point.x() / cellWidth_, 0, terminal().cols() - 1);
  return {row, col};
}

TerminalView::BufferPoint TerminalView::pointAt(QPoint point) const {
  const int row = std::clamp(point.y() < 0 ? -1 : point.y() / cellHeight_, -1, terminal().rows());
  const int col = std::clamp(point.x() / cellWidth_, 0, terminal().cols() - 1);
  return {terminal().grid().viewTopLine() + row, col};
}

void TerminalView::select(BufferPoint from, BufferPoint to) {
  if (to < from) std::swap(from, to);
  selection_ = std::make_pair(from, to);
  update();
}

void TerminalView::selectAll() {
  const TerminalGrid& g = terminal().grid();
  select({g.oldestLine(), 0}, {g.screenTopLine() + g.rows() - 1, g.cols() - 1});
}

void TerminalView::clearSelection() {
  if (!selection_) return;
  selection_.reset();
  update();
}

std::string TerminalView::selectedText() const {
  if (!selection_) return {};
  const TerminalGrid& g = terminal().grid();
  const auto [from, to] = *selection_;
  std::string out;
  for (std::int64_t line = from.line; line <= to.line; ++line) {
    const TerminalRow* row = g.line(line);
    if (!row) continue;
    int start = line == from.line ? from.col : 0;
    const int end = line == to.line ? to.col + 1 : g.cols();
    const int n = std::min(end, static_cast<int>(row->cells.size()));
    // A selection that starts on the right half of a wide character takes
    // the character, as it is drawn.
    if (start > 0 && start < n && row->cells[static_cast<std::size_t>(start)].has(cellattr::wideTail)) --start;
    TerminalRow part;
    for (int c = start; c < n; ++c) part.cells.push_back(row->cells[static_cast<std::size_t>(c)]);
    for (const auto& m : row->marks)
      if (m.first >= start && m.first < n)
        part.marks.emplace_back(static_cast<std::uint16_t>(m.first - start), m.second);
    out += part.text(g.cols());
    if (line != to.line && !row->wrapped) out += '\n';
  }
  return out;
}

void TerminalView::copySelection() {
  const std::string text = selectedText();
  if (!text.empty()) QApplication::clipboard()->setText(QString::fromStdString(text));
}

void TerminalView::paste(const QString& text) {
  if (text.isEmpty()) return;
  terminal().grid().setViewOffset(0);
  terminal().paste(text.toStdString());
}

void TerminalView::pasteFromClipboard() { paste(QApplication::clipboard()->text()); }

void TerminalView::insertText(const QString& text) {
  for (const char32_t cp : text.toUcs4()) terminal().sendChar(cp, VTERM_MOD_NONE);
}

void TerminalView::sendNamedKey(VTermKey key, Qt::KeyboardModifiers mods) {
  // Shift and Ctrl with Return, Tab, Escape and Backspace send what the bare
  // key sends, as xterm does: libvterm's CSI u forms for them would reach a
  // shell as text ("13;2u" on Shift+Return). Ctrl+Backspace is BS, the
  // word rubout that shells bind to it; Keypad Enter is Return unless the
  // program put the keypad in application mode.
  const auto altOnly = (mods & Qt::AltModifier) ? VTERM_MOD_ALT : VTERM_MOD_NONE;
  if (key == VTERM_KEY_KP_ENTER && !terminal().applicationKeypad()) key = VTERM_KEY_ENTER;
  switch (key) {
    case VTERM_KEY_ENTER:
    case VTERM_KEY_ESCAPE: terminal().sendKey(key, altOnly); return;
    case VTERM_KEY_TAB:
      if (!(mods & Qt::ShiftModifier)) {
        terminal().sendKey(key, altOnly);
        return;
      }
      break;
    case VTERM_KEY_BACKSPACE:
      if (mods & Qt::ControlModifier)
        terminal().sendChar(U'h', static_cast<VTermModifier>(VTERM_MOD_CTRL | altOnly));
      else
        terminal().sendKey(key, altOnly);
      return;
    default: break;
  }
  terminal().sendKey(key, modifiersOf(mods));
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
  const auto mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier;
  const bool shift = mods & Qt::ShiftModifier;
  const bool alt = mods & Qt::AltModifier;
  if (ctrl && shift && event->key() == Qt::Key_C) {
    copySelection();
    return;
  }
  if (ctrl && shift && event->key() == Qt::Key_V) {
    pasteFromClipboard();
    return;
  }
  if (scrollKey(event->key(), mods)) return;
  const auto key = keyOf(event->key(), mods & Qt::KeypadModifier);
  if (key) {
    terminal().grid().setViewOffset(0);
    sendNamedKey(*key, mods);
    return;
  }
  if (ctrl && shift) {
    // Ctrl+Shift with a character is the application's shortcut scheme; one
    // that no shortcut took (the window not active) is dropped, never turned
    // into a control byte (Ctrl+Shift+D would end the shell).
    QWidget::keyPressEvent(event);
    return;
  }
  if (ctrl || alt) {
    // Ctrl and Alt chords go through the key encoder with the unmodified key.
    const int k = event->key();
    char32_t base = 0;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
      base = static_cast<char32_t>(U'a' + (k - Qt::Key_A));
    else if (k >= 0x20 && k < 0x7F)
      base = static_cast<char32_t>(k);
    else if (!event->text().isEmpty())
      base = event->text().toUcs4().value(0);
    if (base) {
      terminal().grid().setViewOffset(0);
      const auto altOnly = alt ? VTERM_MOD_ALT : VTERM_MOD_NONE;
      if (ctrl) {
        // The control byte xterm sends, or the character itself where there
        // is none (Ctrl+1 is "1"); libvterm would send a CSI u form for
        // Ctrl+I, J, M, [ and every digit, which shells insert as text.
        if (const char32_t c = controlCharacter(base); c == 0)
          terminal().sendChar(U' ',
                              static_cast<VTermModifier>(VTERM_MOD_CTRL | altOnly));  // NUL, as libvterm writes it
        else
          terminal().sendChar(c, altOnly);
      } else {
        // Alt with the character the layout gives (Alt+Shift+B is ESC B).
        const QString text = event->text();
        const char32_t typed = text.size() == 1 && text.at(0).isPrint() ? text.at(0).unicode() : base;
        terminal().sendChar(typed, altOnly);
      }
      return;
    }
  }
  const QString text = event->text();
  if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
    terminal().grid().setViewOffset(0);
    insertText(text);
    return;
  }
  QWidget::keyPressEvent(event);
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty()) insertText(event->commitString());
  event->accept();
}

bool TerminalView::reportsMouse(const QMouseEvent* event) const {
  // Shift always selects, as users of every terminal expect.
  return terminal().mouseMode() != Terminal::MouseMode::off && !(event->modifiers() & Qt::ShiftModifier);
}

void TerminalView::reportMouse(QMouseEvent* event, bool pressed, bool release) {
  const auto [row, col] = cellAt(event->position().toPoint());
  const auto mods = modifiersOf(event->modifiers());
  terminal().mouseMove(row, col, mods);
  if (!pressed && !release) return;
  int button = 0;
  switch (event->button()) {
    case Qt::LeftButton: button = 1; break;
    case Qt::MiddleButton: button = 2; break;
    case Qt::RightButton: button = 3; break;
    default: return;
  }
  terminal().mouseButton(button, pressed, mods);
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  ++mouseButtonsDown_;
  if (reportsMouse(event)) {
    reportMouse(event, true, false);
    return;
  }
  if (event->button() == Qt::LeftButton) {
    const auto [row, col] = cellAt(event->position().toPoint());
    if (event->modifiers() & Qt::ControlModifier) {
      const TerminalRow* r = terminal().grid().viewRow(row);
      if (r && col < static_cast<int>(r->cells.size()))
        if (const TerminalLink* link = terminal().grid().link(r->cells[static_cast<std::size_t>(col)].link)) {
          std::map<std::string, std::string> params;
          if (!link->id.empty()) params["id"] = link->id;
          if (delegate_) delegate_->requestOpenLink(*this, link->uri, params);
          return;
        }
    }
    // A third click soon after a double click at the same place: the line.
    const QPoint at = event->position().toPoint();
    if (lastDoubleClick_ &&
        std::chrono::steady_clock::now() - lastDoubleClick_->when <
            std::chrono::milliseconds(QApplication::doubleClickInterval()) &&
        (at - lastDoubleClick_->at).manhattanLength() <= QApplication::startDragDistance()) {
      lastDoubleClick_.reset();
      selecting_ = false;
      selectLineAt(pointAt(at));
      copyToPrimarySelection();
      return;
    }
    clearSelection();
    selectionAnchor_ = pointAt(at);
    selecting_ = true;
  } else if (event->button() == Qt::MiddleButton) {
    paste(QApplication::clipboard()->text(QClipboard::Selection));
  }
}

void TerminalView::extendSelection(QPoint point) {
  if (!selecting_) return;
  BufferPoint p = pointAt(point);
  const TerminalGrid& g = terminal().grid();
  p.line = std::clamp(p.line, g.oldestLine(), g.screenTopLine() + g.rows() - 1);
  if (p == selectionAnchor_ && !selection_) return;
  select(selectionAnchor_, p);
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
  if (reportsMouse(event)) {
    const auto mode = terminal().mouseMode();
    if (mode == Terminal::MouseMode::move || (mode == Terminal::MouseMode::drag && event->buttons() != Qt::NoButton))
      reportMouse(event, false, false);
    return;
  }
  if (event->buttons() & Qt::LeftButton) extendSelection(event->position().toPoint());
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
  mouseButtonsDown_ = std::max(0, mouseButtonsDown_ - 1);
  if (reportsMouse(event)) {
    reportMouse(event, false, true);
    return;
  }
  if (event->button() == Qt::LeftButton && selecting_) {
    selecting_ = false;
    copyToPrimarySelection();
  }
}

void TerminalView::copyToPrimarySelection() {
  const std::string text = selectedText();
  if (!text.empty() && QApplication::clipboard()->supportsSelection())
    QApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Selection);
}

// Words and lines go on across a row that wrapped softly into the next, as
// the program wrote them: a long path or address at the right edge is one.
void TerminalView::selectWordAt(BufferPoint p) {
  const TerminalGrid& g = terminal().grid();
  const auto isWord = [&](BufferPoint q) {
    const TerminalRow* row = g.line(q.line);
    if (!row || q.col < 0 || q.col >= static_cast<int>(row->cells.size())) return false;
    const TerminalCell& cell = row->cells[static_cast<std::size_t>(q.col)];
    if (cell.has(cellattr::wideTail)) return true;
    return cell.ch != 0 && cell.ch != U' ' &&
           std::u32string_view(U"\"'`()[]{}<>|;").find(cell.ch) == std::u32string_view::npos;
  };
  const auto before = [&](BufferPoint q) -> std::optional<BufferPoint> {
    if (q.col > 0) return BufferPoint{q.line, q.col - 1};
    const TerminalRow* above = g.line(q.line - 1);
    if (above && above->wrapped) return BufferPoint{q.line - 1, g.cols() - 1};
    return std::nullopt;
  };
  const auto after = [&](BufferPoint q) -> std::optional<BufferPoint> {
    if (q.col + 1 < g.cols()) return BufferPoint{q.line, q.col + 1};
    const TerminalRow* row = g.line(q.line);
    if (row && row->wrapped && g.line(q.line + 1)) return BufferPoint{q.line + 1, 0};
    return std::nullopt;
  };
  if (!isWord(p)) return;
  BufferPoint start = p, end = p;
  for (auto q = before(start); q && isWord(*q); q = before(start)) start = *q;
  for (auto q = after(end); q && isWord(*q); q = after(end)) end = *q;
  select(start, end);
}

void TerminalView::selectLineAt(BufferPoint p) {
  const TerminalGrid& g = terminal().grid();
  if (!g.line(p.line)) return;
  std::int64_t first = p.line, last = p.line;
  while (const TerminalRow* above = g.line(first - 1)) {
    if (!above->wrapped) break;
    --first;
  }
  while (g.line(last)->wrapped && g.line(last + 1)) ++last;
  select({first, 0}, {last, g.cols() - 1});
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (reportsMouse(event) || event->button() != Qt::LeftButton) {
    mousePressEvent(event);
    return;
  }
  selecting_ = false;
  selectWordAt(pointAt(event->position().toPoint()));
  lastDoubleClick_ = Click{std::chrono::steady_clock::now(), event->position().toPoint()};
  copyToPrimarySelection();
}

TerminalView::WheelDelta TerminalView::wheelDelta(const QWheelEvent& event) const {
  // Pixels where the device gives them (touchpads), rows of text apart;
  // otherwise eighths of a degree, 120 a notch and a notch three lines.
  if (const int pixels = event.pixelDelta().y(); pixels != 0)
    return {static_cast<double>(pixels), static_cast<double>(cellHeight_)};
  return {static_cast<double>(event.angleDelta().y()), 40.0};
}

void TerminalView::wheelEvent(QWheelEvent* event) {
  const auto [delta, perLine] = wheelDelta(*event);
  if (terminal().mouseMode() != Terminal::MouseMode::off && !(event->modifiers() & Qt::ShiftModifier)) {
    // One report a notch.
    const int notches = wheelReports_.add(delta, perLine * 3);
    if (notches == 0) return;
    const auto [row, col] = cellAt(event->position().toPoint());
    const auto mods = modifiersOf(event->modifiers());
    terminal().mouseMove(row, col, mods);
    for (int i = 0; i < std::abs(notches); ++i) terminal().mouseButton(notches > 0 ? 4 : 5, true, mods);
    return;
  }
  if (terminal().alternateScreen()) return;
  if (const int lines = wheelLines_.add(delta, perLine)) scrollUp(lines);
}

void TerminalView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  terminal().focusChanged(true);
  blinkOn_ = true;
  if (settings_.cursorBlinks) blinkTimer_.start();
  update();
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  terminal().focusChanged(false);
  blinkTimer_.stop();
  blinkOn_ = true;
  update();
}

bool TerminalView::focusNextPrevChild(bool) { return false; }  // Tab belongs to the program

// The view's own answers.
void TerminalView::sizeChanged(TerminalView&, int cols, int rows) {
  if (processDelegate_) processDelegate_->sizeChanged(*this, cols, rows);
}
void TerminalView::setTerminalTitle(TerminalView&, const std::string& title) {
  if (processDelegate_) processDelegate_->setTerminalTitle(*this, title);
}
void TerminalView::hostCurrentDirectoryUpdate(TerminalView&, const std::optional<std::string>& directory) {
  if (processDelegate_) processDelegate_->hostCurrentDirectoryUpdate(*this, directory);
}
void TerminalView::send(TerminalView&, std::string_view bytes) { send(bytes); }
void TerminalView::scrolled(TerminalView&, double) {}
// Links are never opened by the view itself: whoever sits in the delegate
// slot decides.
void TerminalView::requestOpenLink(TerminalView&, const std::string&, const std::map<std::string, std::string>&) {}
void TerminalView::bell(TerminalView&) { QApplication::beep(); }
void TerminalView::clipboardCopy(TerminalView&, std::string_view bytes) {
  QApplication::clipboard()->setText(QString::fromStdString(text::repairUtf8(bytes)));
}
void TerminalView::inlineContent(TerminalView&, std::string_view) {}
void TerminalView::rangeChanged(TerminalView&, int, int) {}

}  // namespace korvex
