#include "Terminal/TerminalHostView.hpp"

#include <QHBoxLayout>
#include <QScrollBar>

#include <algorithm>

#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/ShellSession.hpp"

namespace korvex {

TerminalHostView::TerminalHostView(ShellSession& session, InterceptedText onInterceptedText, QWidget* parent)
    : QWidget(parent), session_(session) {
  update(std::move(onInterceptedText));
  session_.startIfNeeded();
  hosted_ = &session_.terminalView();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(hosted_, 1);
  scrollBar_ = new QScrollBar(Qt::Vertical, this);
  scrollBar_->setAccessibleName("Scroll back");
  scrollBar_->setFocusPolicy(Qt::NoFocus);  // the keyboard stays with the pane
  layout->addWidget(scrollBar_);
  // The bar's value counts lines from the oldest kept; the view's offset
  // counts them up from the live screen.
  connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (syncing_ || !hosted_) return;
    const TerminalGrid& grid = hosted_->terminal().grid();
    hosted_->scrollUp((grid.buffer().historySize() - value) - grid.viewOffset());
  });
  hosted_->onViewportChanged = [this] { syncScrollBar(); };
  hosted_->show();
  syncScrollBar();
}

TerminalHostView::~TerminalHostView() {
  // The session owns the widget; it must outlive this host.
  if (hosted_) hosted_->onViewportChanged = nullptr;
  if (hosted_ && hosted_->parentWidget() == this) {
    hosted_->hide();
    hosted_->setParent(nullptr);
  }
}

void TerminalHostView::update(InterceptedText onInterceptedText) {
  session_.onInterceptedText = std::move(onInterceptedText);
}

void TerminalHostView::syncScrollBar() {
  if (!hosted_) return;
  const TerminalGrid& grid = hosted_->terminal().grid();
  const int history = grid.buffer().historySize();
  syncing_ = true;
  scrollBar_->setRange(0, history);
  scrollBar_->setPageStep(std::max(1, grid.rows()));
  scrollBar_->setValue(history - grid.viewOffset());
  syncing_ = false;
  // Nothing to scroll on the alternate screen or before any history.
  scrollBar_->setEnabled(history > 0);
}

}  // namespace korvex
