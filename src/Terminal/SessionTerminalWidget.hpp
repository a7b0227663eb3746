#pragma once
// The widget side of a shell session: it owns the pane's terminal widget,
// answers focus and title questions for the widget's own window, and puts
// the session's key-down monitor on the application as an event filter.
// The session reaches all of it through `ShellSessionView` only.

#include <QKeyEvent>
#include <QObject>

#include <memory>

#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/ShellSessionView.hpp"

namespace korvex {

// The key press of a Qt key event, as the monitor reads it.
KeyPress keyPressOf(const QKeyEvent& event);

class SessionTerminalWidget final : public ShellSessionView {
 public:
  SessionTerminalWidget(MainQueue& main, const TerminalConfiguration& config);
  ~SessionTerminalWidget() override;

  bool hasWindow() const override;
  bool windowIsKey() const override;
  bool terminalHasFocus() const override;
  void focusTerminal() override;
  void resignTerminalFocus() override;
  void setWindowTitle(const std::string& title) override;

  ProcessTerminal& processTerminal() override { return view_->processTerminal(); }
  const ProcessTerminal& processTerminal() const override { return view_->processTerminal(); }
  KorvexTerminalView& widget() override { return *view_; }

  void setHooks(Hooks hooks) override;
  void setProcessDelegate(TerminalProcessDelegate* delegate) override { view_->setProcessDelegate(delegate); }
  bool startProcess(const std::string& executable, const std::vector<std::string>& args,
                    const std::optional<std::vector<std::string>>& environment, const std::string& directory) override {
    return view_->startProcess(executable, args, environment, directory);
  }
  void terminateProcess() override { view_->terminateProcess(); }
  void feed(std::string_view text) override { view_->feed(text); }
  void send(std::string_view bytes) override { view_->send(bytes); }
  const std::string& parsedTail() const override { return view_->parsedTail(); }
  void commandEnded() override { view_->commandEnded(); }
  bool waitUntilPrintedOutputIsInTheBacklog(double timeout) override {
    return view_->waitUntilPrintedOutputIsInTheBacklog(timeout);
  }
  std::optional<std::pair<int, int>> wheelCell() const override { return view_->wheelCell(); }
  void applyAppearance(const TerminalConfiguration& config) override;

  void installKeyMonitor(std::function<bool(const KeyPress&)> handler) override;
  void removeKeyMonitor() override;
  bool keyMonitorInstalled() const override { return keyMonitor_ != nullptr; }

 private:
  std::unique_ptr<KorvexTerminalView> view_;
  std::unique_ptr<QObject> keyMonitor_;  // an application-wide key-down filter
};

}  // namespace korvex
