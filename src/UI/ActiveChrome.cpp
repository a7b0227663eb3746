/*
 * Decides whether the keyboard goes to the input line or the terminal, and stacks the rows shown
 * around the input bar. The focus rules act only through the hooks; focus for the input line is
 * requested after a delay, and the mode is read again when that step runs. The stack is built
 * once, and each presentation then only shows or hides rows.
 */
#include "UI/ActiveChrome.hpp"

#include <QFrame>
#include <QVBoxLayout>

#include "UI/ViewStyle.hpp"

namespace korvex {

void ChromeFocus::focusInput() {
  hooks_.later(inputDelay, [this] {
    // Read again when the step runs: direct typing begun meanwhile wins.
    if (!hooks_.prefersTerminalInput()) hooks_.setFocusRequest(true);
  });
}

void ChromeFocus::focusByMode() {
  if (hooks_.prefersTerminalInput() || hooks_.fullScreenProgram())
    hooks_.focusTerminal();
  else
    focusInput();
}

void ChromeFocus::modelRequestedInputFocus() {
  hooks_.setFocusRequest(true);
  hooks_.clearModelFocusRequest();
}

void ChromeFocus::foregroundBecamePrompt() {
  if (!hooks_.prefersTerminalInput()) focusInput();
}

void ChromeFocus::proposalStarted() {
  // A proposal always brings the user back to the input line.
  hooks_.cancelIdleReturn();
  // Direct typing ends before the focus step is queued, because that step gives up if the terminal
  // is still preferred when it runs.
  hooks_.exitDirectTyping();
  focusInput();
}

void ChromeFocus::directTypingChanged(bool on) {
  if (on) {
    hooks_.setFocusRequest(false);
    hooks_.focusTerminal();
  } else {
    focusInput();
    hooks_.agentFocusReturned();
  }
}

ActiveChrome::ActiveChrome(Rows rows, QWidget* parent) : QWidget(parent), rows_(rows) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto add = [&](QWidget* w) {
    // A null row is skipped, so sync tests the optional rows before touching them.
    if (!w) return;
    w->setParent(this);
    layout->addWidget(w);
  };
  add(rows_.statusStrip);
  layout->addWidget(ViewStyle::separatorLine(this));
  add(rows_.agentBar);
  add(rows_.autopilotPanel);
  agentDivider_ = ViewStyle::separatorLine(this);
  layout->addWidget(agentDivider_);
  add(rows_.runbookBar);
  runbookDivider_ = ViewStyle::separatorLine(this);
  layout->addWidget(runbookDivider_);
  add(rows_.inputBar);
  sync({});
}

void ActiveChrome::sync(const ActiveChromePresentation& p) {
  // The bar and the panel exclude each other: stepThrough picks which one a run shows, and without
  // a run both are hidden.
  if (rows_.agentBar) rows_.agentBar->setVisible(p.agentRun && p.stepThrough);
  if (rows_.autopilotPanel) rows_.autopilotPanel->setVisible(p.agentRun && !p.stepThrough);
  agentDivider_->setVisible(p.agentRun);
  if (rows_.runbookBar) rows_.runbookBar->setVisible(p.runbook);
  runbookDivider_->setVisible(p.runbook);
}

}  // namespace korvex
