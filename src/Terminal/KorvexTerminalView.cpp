/*
 * Wraps the engine's view with the pane's hooks, a link gate, a drag that scrolls by itself and a
 * wait for the reader. Mouse events record the drag flag and the last point; the timer's tick
 * reads both, scrolls and extends the selection until a release, a hide or a missing intent stops
 * it. Pasted and typed text is offered to a hook first and reaches the base class unless the hook
 * answers true.
 */
#include "Terminal/KorvexTerminalView.hpp"

#include <poll.h>

#include <QHideEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <chrono>
#include <semaphore>
#include <thread>

#include "Terminal/TerminalBacklog.hpp"
#include "Terminal/TerminalLinkDelegate.hpp"

namespace korvex {

namespace {
// Replaces whatever scroll-back the caller's settings carry, before the base constructor sees
// them.
TerminalViewSettings withScrollback(TerminalViewSettings s) {
  s.scrollback = KorvexTerminalView::kScrollback;
  return s;
}
}  // namespace

KorvexTerminalView::KorvexTerminalView(MainQueue& main, const TerminalViewSettings& settings, QWidget* parent)
    : TerminalView(main, withScrollback(settings), parent) {
  autoScrollTimer_.setInterval(50);
  connect(&autoScrollTimer_, &QTimer::timeout, this, [this] { autoScrollTick(); });
  installLinkGate();
}

// Members are destroyed before the base class, so the slot is emptied while linkGate_ still
// exists; otherwise the base would hold a pointer to a freed gate.
KorvexTerminalView::~KorvexTerminalView() {
  stopAutoScroll();
  setDelegate(nullptr);
}

void KorvexTerminalView::installLinkGate() {
  installLinkGate(std::make_unique<TerminalLinkDelegate>(
      static_cast<TerminalViewDelegate&>(*this), [this](const std::string& link, const LinkPolicy::Verdict& verdict) {
        // Looked up when a link arrives, so the hook may be set or changed after the gate is
        // installed.
        if (onLinkActivated) onLinkActivated(link, verdict);
      }));
}

void KorvexTerminalView::installLinkGate(std::unique_ptr<TerminalViewDelegate> gate) {
  linkGate_ = std::move(gate);
  // A null gate puts the view itself in the slot.
  setDelegate(linkGate_ ? linkGate_.get() : this);
}

// Two stages share one deadline: first the pty must have nothing to report, then a block queued
// behind the reader's work must run.
bool KorvexTerminalView::waitUntilPrintedOutputIsInTheBacklog(double timeout) {
  PtyProcess& proc = process();
  if (!proc.running()) return true;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(timeout));
  for (;;) {
    pollfd fd{proc.fd(), POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0 || fd.revents == 0) break;
    // A full backlog waits for the parser, which this thread keeps from
    // the engines while it runs: waiting would only freeze the window.
    if (proc.readerHeld() || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  const auto queue = TerminalBacklog::readQueue(&proc);
  if (!queue) return false;
  // Shared, so a signal that comes after the deadline finds it alive.
  auto done = std::make_shared<std::binary_semaphore>(0);
  // Relies on the queue running its blocks in order: once this one runs, the reads queued before
  // it are done.
  queue->async([done] { done->release(); });
  return done->try_acquire_until(deadline);
}

void KorvexTerminalView::paste(const QString& text) {
  // A null text skips the hook, an empty one does not; insertText below skips it for both.
  if (onPaste && !text.isNull() && onPaste(text.toStdString())) return;
  TerminalView::paste(text);
}

void KorvexTerminalView::insertText(const QString& text) {
  if (!text.isEmpty() && onInsertText && onInsertText(text.toStdString())) return;
  TerminalView::insertText(text);
}

void KorvexTerminalView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    if (onClick) onClick();
    isSelectionDragging_ = true;
  }
  TerminalView::mousePressEvent(event);
}

void KorvexTerminalView::mouseMoveEvent(QMouseEvent* event) {
  // The base class goes first, so the selection it updates is the one the intent is computed from.
  TerminalView::mouseMoveEvent(event);
  if (isSelectionDragging_ && (event->buttons() & Qt::LeftButton)) {
    lastDragPoint_ = event->position().toPoint();
    if (!currentAutoScrollIntent())
      stopAutoScroll();
    else
      startAutoScrollTimer();
  }
}

void KorvexTerminalView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    isSelectionDragging_ = false;
    lastDragPoint_.reset();
    stopAutoScroll();
  }
  TerminalView::mouseReleaseEvent(event);
}

void KorvexTerminalView::wheelEvent(QWheelEvent* event) {
  if (!onScroll) {
    TerminalView::wheelEvent(event);
    return;
  }
  // Whole notches (three lines each): a touchpad's fractions add up first.
  const auto [delta, perLine] = wheelDelta(*event);
  if (const int notches = notches_.add(delta, perLine * 3)) {
    // Set only around the callback, so wheelCell() answers nothing at other times.
    wheelCell_ = cellAt(event->position().toPoint());
    onScroll(notches);
    wheelCell_.reset();
  }
  // The session reports the wheel to programs that asked for the mouse and
  // turns it into arrows on the alternate screen; otherwise the view scrolls.
  if (terminal().mouseMode() == Terminal::MouseMode::off && !terminal().alternateScreen())
    TerminalView::wheelEvent(event);
}

void KorvexTerminalView::hideEvent(QHideEvent* event) {
  // The release may never reach a hidden view, so the drag ends here.
  stopAutoScroll();
  isSelectionDragging_ = false;
  lastDragPoint_.reset();
  TerminalView::hideEvent(event);
}

std::optional<EdgeAutoScroll::Intent> KorvexTerminalView::currentAutoScrollIntent() const {
  if (!lastDragPoint_ || terminal().mouseMode() != Terminal::MouseMode::off) return std::nullopt;
  const int rows = terminal().rows();
  // A view 480 pixels high with 24 rows gives 20 per row; without rows, 20 is assumed.
  const double rowHeight = rows >= 1 ? static_cast<double>(height()) / rows : 20.0;
  return EdgeAutoScroll::decide(lastDragPoint_->y(), 0, height(), true, rowHeight, selectionActive(),
                                isPaneFocused ? isPaneFocused() : true);
}

void KorvexTerminalView::startAutoScrollTimer() {
  // Starting a running timer restarts its interval, so mouse moves less than 50 ms apart would
  // keep it from ever firing.
  if (!autoScrollTimer_.isActive()) autoScrollTimer_.start();
}

void KorvexTerminalView::autoScrollTick() {
  const auto intent = currentAutoScrollIntent();
  if (isSelectionDragging_ && lastDragPoint_ && intent) {
    if (intent->directionUp)
      scrollUp(intent->lines);
    else
      scrollDown(intent->lines);
    // The text moved under a resting pointer, so the selection is extended to the same point
    // again.
    extendSelection(*lastDragPoint_);
    return;
  }
  stopAutoScroll();
}

void KorvexTerminalView::stopAutoScroll() { autoScrollTimer_.stop(); }

}  // namespace korvex
