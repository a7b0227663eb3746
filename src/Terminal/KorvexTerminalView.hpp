#pragma once
// The terminal view of one pane. Around the engine's view it adds what the
// rest of the application needs: a 10,000-line scroll-back, a strongly held
// gate in the delegate slot (so the engine never opens a link by itself),
// the last 512 bytes handed to the parser (read with the reader's backlog to
// find marks that straddle the two), a wait until what the shell printed has
// been read, hooks that see pasted and typed text first, click and wheel
// reports for the pane, and a selection drag that keeps scrolling while the
// pointer is held above or below the view.

#include <QPoint>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Security/LinkPolicy.hpp"
#include "Terminal/EdgeAutoScroll.hpp"
#include "Terminal/TerminalView.hpp"

namespace korvex {

class KorvexTerminalView final : public TerminalView {
  Q_OBJECT

 public:
  static constexpr int kScrollback = 10'000;

  explicit KorvexTerminalView(MainQueue& main, const TerminalViewSettings& settings = {}, QWidget* parent = nullptr);
  ~KorvexTerminalView() override;

  std::function<bool(const std::string&)> onPaste;       // true: handled, the engine does not paste
  std::function<bool(const std::string&)> onInsertText;  // true: handled
  std::function<void()> onClick;
  std::function<void(double)> onScroll;  // the vertical wheel delta, in whole notches
  // The cell (row, column) under the pointer while `onScroll` runs.
  std::optional<std::pair<int, int>> wheelCell() const { return wheelCell_; }
  std::function<bool()> isPaneFocused;
  // A link the engine would open, with the link policy's verdict.
  std::function<void(const std::string&, const LinkPolicy::Verdict&)> onLinkActivated;

  // Puts the link gate in the delegate slot (done at creation): links reach
  // `onLinkActivated`, everything else this view.
  void installLinkGate();
  // Puts `gate` in the delegate slot instead and keeps it alive.
  void installLinkGate(std::unique_ptr<TerminalViewDelegate> gate);
  TerminalViewDelegate* linkGate() const { return linkGate_.get(); }

  const std::string& parsedTail() const { return processTerminal().parsedTail(); }
  // Waits at most `timeout` seconds until the pty has nothing left to read
  // and the reader has handed on what it read; true when that was reached
  // (at once when no child runs), false at once when the reader waits for
  // the parser (its backlog is full).
  bool waitUntilPrintedOutputIsInTheBacklog(double timeout);

  bool isSelectionDragging() const { return isSelectionDragging_; }
  std::optional<EdgeAutoScroll::Intent> currentAutoScrollIntent() const;
  void startAutoScrollTimer();
  void autoScrollTick();
  bool autoScrollRunning() const { return autoScrollTimer_.isActive(); }

  void paste(const QString& text) override;

  // Bytes as the pty delivered them; exposed for tests that feed the view.
  void receive(std::string_view bytes) { feed(bytes); }

 protected:
  void insertText(const QString& text) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void stopAutoScroll();

  std::unique_ptr<TerminalViewDelegate> linkGate_;
  bool isSelectionDragging_ = false;
  std::optional<QPoint> lastDragPoint_;
  QTimer autoScrollTimer_;
  WheelSteps notches_;
  std::optional<std::pair<int, int>> wheelCell_;
};

}  // namespace korvex
