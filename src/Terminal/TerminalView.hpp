#pragma once
// A terminal on screen: a widget bound to a child process on a pty. Output
// is parsed on the pane's parser thread, which tells the main queue what it
// got through (many reads per notice); the rows it damaged are painted at
// once after a quiet frame, and
// at most once a frame while output keeps coming, so a flood costs one paint
// per frame, not one per read, and still shows. The view is its own
// delegate until something else is put in the slot.

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRawFont>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/Concurrency.hpp"
#include "Terminal/ProcessTerminal.hpp"
#include "Terminal/TerminalViewDelegate.hpp"
#include "Terminal/WheelSteps.hpp"

namespace korvex {

// The terminal settings the view needs, as plain values.
struct TerminalViewSettings {
  enum class CursorStyle { block, underline, bar };
  std::string fontFamily = "monospace";
  double fontSize = 12;
  CursorStyle cursorStyle = CursorStyle::block;
  bool cursorBlinks = true;
  int scrollback = TerminalGrid::kDefaultHistory;
  bool operator==(const TerminalViewSettings&) const = default;
};

// A palette entry with 16-bit components (255 arrives as 65,535).
struct TerminalColor16 {
  std::uint16_t red = 0, green = 0, blue = 0;
};

class TerminalView : public QWidget, public TerminalViewDelegate {
  Q_OBJECT

 public:
  // A point in the buffer: absolute line number and column.
  struct BufferPoint {
    std::int64_t line = 0;
    int col = 0;
    auto operator<=>(const BufferPoint&) const = default;
  };

  TerminalView(MainQueue& main, const TerminalViewSettings& settings = {}, QWidget* parent = nullptr);
  ~TerminalView() override;

  Terminal& terminal() { return process_.terminal(); }
  const Terminal& terminal() const { return process_.terminal(); }
  ProcessTerminal& processTerminal() { return process_; }
  const ProcessTerminal& processTerminal() const { return process_; }
  PtyProcess& process() { return process_.process(); }

  // Starts the child on a pty of the view's size.
  bool startProcess(const std::string& executable, const std::vector<std::string>& args,
                    const std::optional<std::vector<std::string>>& environment, const std::string& directory);
  void terminateProcess() { process_.terminate(); }
  bool processRunning() const { return process_.process().running(); }
  // Text shown as if the child had printed it; nothing reaches the pty.
  void feed(std::string_view text);
  // Bytes to the pty, in order.
  void send(std::string_view bytes);

  void applySettings(const TerminalViewSettings& settings);
  const TerminalViewSettings& settings() const { return settings_; }
  void setTerminalFont(const QFont& font);
  const QFont& terminalFont() const { return font_; }
  QSize cellSize() const { return {cellWidth_, cellHeight_}; }
  // Colours 0 to 15; any other count is ignored.
  void installPalette(const std::vector<TerminalColor16>& colors);
  void setForegroundColor(const QColor& color);
  void setBackgroundColor(const QColor& color);
  QColor backgroundColor() const { return background_; }
  void setSelectionColor(const QColor& color);
  QColor selectionColor() const { return selectionColor_; }

  // The viewport.
  void scrollUp(int lines);
  void scrollDown(int lines);
  // Shift+PageUp, PageDown, Home and End move the view through the history
  // (wherever the keyboard is); false for any other key, and on the
  // alternate screen, where the program has them.
  bool scrollKey(int key, Qt::KeyboardModifiers modifiers);
  // After every paint or scroll that may have moved the view or grown the
  // history (the host's scroll bar follows).
  std::function<void()> onViewportChanged;

  // The find bar's matches, drawn over the text; the current one in a
  // colour of its own. Lines are the grid's absolute line numbers, columns
  // count characters.
  struct FindHighlight {
    std::int64_t line = 0;
    int column = 0;
    int length = 0;
    bool current = false;
    friend bool operator==(const FindHighlight&, const FindHighlight&) = default;
  };
  void setFindHighlights(std::vector<FindHighlight> highlights);
  const std::vector<FindHighlight>& findHighlights() const { return findHighlights_; }

  // Selection, by buffer points (inclusive start, exclusive end).
  bool hasSelection() const { return selection_.has_value(); }
  bool selectionActive() const { return selecting_; }
  void select(BufferPoint from, BufferPoint to);
  void selectAll();
  void clearSelection();
  std::string selectedText() const;
  void copySelection();
  virtual void paste(const QString& text);
  void pasteFromClipboard();

  // The delegate slot (not owned; the view itself when unset).
  void setDelegate(TerminalViewDelegate* delegate) { delegate_ = delegate; }
  TerminalViewDelegate* delegate() const { return delegate_; }
  void setProcessDelegate(TerminalProcessDelegate* delegate) { processDelegate_ = delegate; }

  // The view's own answers to its delegate events.
  void sizeChanged(TerminalView& source, int cols, int rows) override;
  void setTerminalTitle(TerminalView& source, const std::string& title) override;
  void hostCurrentDirectoryUpdate(TerminalView& source, const std::optional<std::string>& directory) override;
  void send(TerminalView& source, std::string_view bytes) override;
  void scrolled(TerminalView& source, double position) override;
  void requestOpenLink(TerminalView& source, const std::string& link,
                       const std::map<std::string, std::string>& params) override;
  void bell(TerminalView& source) override;
  void clipboardCopy(TerminalView& source, std::string_view bytes) override;
  void inlineContent(TerminalView& source, std::string_view bytes) override;
  void rangeChanged(TerminalView& source, int startRow, int endRow) override;

  // Paints what is damaged now instead of at the next frame (tests, renders).
  void flushFrame();
  // The shell has said that a command ended: its last output is painted now,
  // and the prompt that follows at once too, not at a flood's pace.
  void commandEnded();
  // The cell under a point of the widget, limited to the grid.
  std::pair<int, int> cellAt(QPoint point) const;  // row, col

  QSize sizeHint() const override;

 protected:
  // Typed text without Ctrl or Alt; the default encodes it for the program.
  virtual void insertText(const QString& text);
  // The drag handler: extends the selection to the point.
  void extendSelection(QPoint point);
  // A wheel event's vertical movement, and how much of it makes one line.
  struct WheelDelta {
    double delta = 0;
    double perLine = 40;
  };
  WheelDelta wheelDelta(const QWheelEvent& event) const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void outputParsed();
  void sendNamedKey(VTermKey key, Qt::KeyboardModifiers mods);
  void scheduleFrame();
  void renderFrame();
  void paintFrame();
  void updateGridSize();
  void paintRow(QPainter& painter, int row);
  QColor colorOf(TerminalColor color, bool foreground) const;
  bool cellSelected(std::int64_t line, int col) const;
  bool reportsMouse(const QMouseEvent* event) const;
  void reportMouse(QMouseEvent* event, bool pressed, bool release);
  BufferPoint pointAt(QPoint point) const;
  void selectWordAt(BufferPoint p);
  void selectLineAt(BufferPoint p);
  void copyToPrimarySelection();
  void installOscHandlers();

  MainQueue& main_;
  ProcessTerminal process_;
  TerminalViewSettings settings_;
  QFont font_;
  QFont boldFont_, italicFont_, boldItalicFont_;
  std::array<bool, 4> fitsCells_{};  // by face: regular, bold, italic, bold italic
  const QFont& faceAt(int face) const;
  bool runnable(int face, char32_t ch) const;
  mutable std::array<std::unordered_map<char32_t, bool>, 4> charFits_;  // by face
  // The faces' own glyphs, for runs drawn at the cells' places without
  // being shaped again on every frame.
  std::array<QRawFont, 4> rawFaces_;
  QList<quint32> runGlyphs_;
  QList<QPointF> runPositions_;
  bool drawRun(QPainter& painter, int face, QPointF origin, const QString& text);
  // Cells drawn on their own (wide, with marks, of other scripts, from
  // fallback fonts), laid out once per face and text: drawing them as text
  // would shape them and look their fonts up again on every frame.
  struct LaidOutText {
    QList<QGlyphRun> runs;
    double ascent = 0;  // the runs' baseline below their origin
  };
  std::array<QHash<QString, LaidOutText>, 4> laidOut_;  // by face
  void drawCellText(QPainter& painter, int face, QPoint baseline, const QString& text);
  int cellWidth_ = 8;
  int cellHeight_ = 16;
  int ascent_ = 12;
  QColor foreground_{214, 214, 214};
  QColor background_{30, 30, 30};
  QColor selectionColor_{38, 79, 120};
  TerminalViewDelegate* delegate_ = this;
  TerminalProcessDelegate* processDelegate_ = nullptr;

  QTimer frameTimer_;
  std::chrono::steady_clock::time_point lastFrame_{}, lastFrameEnd_{};  // the last frame's start and end
  std::chrono::steady_clock::duration frameInterval_ = std::chrono::milliseconds(16);
  bool parsedSinceFrame_ = false;
  std::size_t paintedRows_ = 0;  // by the last frame
  QTimer blinkTimer_;
  bool blinkOn_ = true;
  TerminalView::BufferPoint lastCursor_{};

  std::optional<std::pair<BufferPoint, BufferPoint>> selection_;
  std::vector<FindHighlight> findHighlights_;  // ordered by line, then column
  BufferPoint selectionAnchor_{};
  bool selecting_ = false;
  struct Click {
    std::chrono::steady_clock::time_point when;
    QPoint at;
  };
  std::optional<Click> lastDoubleClick_;  // a third click after it selects the line
  int mouseButtonsDown_ = 0;
  WheelSteps wheelLines_;
  WheelSteps wheelReports_;
};

}  // namespace korvex
