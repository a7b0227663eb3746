#include "Terminal/TerminalHostView.hpp"

#include <QVBoxLayout>

#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/ShellSession.hpp"

namespace korvex {

TerminalHostView::TerminalHostView(ShellSession& session, InterceptedText onInterceptedText, QWidget* parent)
    : QWidget(parent), session_(session) {
  update(std::move(onInterceptedText));
  session_.startIfNeeded();
  hosted_ = &session_.terminalView();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(hosted_);
  hosted_->show();
}

TerminalHostView::~TerminalHostView() {
  // The session owns the widget; it must outlive this host.
  if (hosted_ && hosted_->parentWidget() == this) {
    hosted_->hide();
    hosted_->setParent(nullptr);
  }
}

void TerminalHostView::update(InterceptedText onInterceptedText) { session_.onInterceptedText = std::move(onInterceptedText); }

}  // namespace korvex
