#pragma once
// What a shell session needs of the widget that shows its terminal, so that
// the session itself stays a model: the terminal and its pty, text fed or
// sent, the hooks that see pasted and typed text first, the appearance, the
// window and focus questions, and an application-wide key-down monitor.
// The program's implementation is the terminal widget side (Qt Widgets);
// `makeShellSessionView` builds it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Configuration/Configuration.hpp"
#include "Platform/Concurrency.hpp"
#include "Terminal/KeyPress.hpp"
#include "Terminal/ProcessTerminal.hpp"
#include "Terminal/TerminalViewDelegate.hpp"

namespace korvex {

class KorvexTerminalView;

// What the session needs of the window that shows its terminal. Without a
// host (or without a window) focus and title operations do nothing.
class ShellSessionHost {
 public:
  virtual ~ShellSessionHost() = default;
  virtual bool hasWindow() const = 0;
  virtual bool windowIsKey() const = 0;
  // The terminal view, or a widget inside it, has the keyboard focus.
  virtual bool terminalHasFocus() const = 0;
  virtual void focusTerminal() = 0;
  virtual void resignTerminalFocus() = 0;
  virtual void setWindowTitle(const std::string& title) = 0;
};

class ShellSessionView : public ShellSessionHost {
 public:
  // The view's hooks, each called on the main thread.
  struct Hooks {
    std::function<bool(const std::string&)> onPaste;       // true: handled
    std::function<bool(const std::string&)> onInsertText;  // true: handled
    std::function<void()> onClick;
    std::function<void(double)> onScroll;
    std::function<bool()> isPaneFocused;
  };

  virtual ProcessTerminal& processTerminal() = 0;
  virtual const ProcessTerminal& processTerminal() const = 0;
  // The widget itself, for the views that place it in a window.
  virtual KorvexTerminalView& widget() = 0;

  virtual void setHooks(Hooks hooks) = 0;
  virtual void setProcessDelegate(TerminalProcessDelegate* delegate) = 0;
  virtual bool startProcess(const std::string& executable, const std::vector<std::string>& args,
                            const std::optional<std::vector<std::string>>& environment,
                            const std::string& directory) = 0;
  virtual void terminateProcess() = 0;
  // Text shown as if the child had printed it; nothing reaches the pty.
  virtual void feed(std::string_view text) = 0;
  virtual void send(std::string_view bytes) = 0;
  virtual const std::string& parsedTail() const = 0;
  virtual bool waitUntilPrintedOutputIsInTheBacklog(double timeout) = 0;
  // A command ended: what it printed last is shown now, not at a flood's pace.
  virtual void commandEnded() = 0;
  // The cell (row, column) under the pointer while `onScroll` runs, if known.
  virtual std::optional<std::pair<int, int>> wheelCell() const { return std::nullopt; }
  // Font size and theme.
  virtual void applyAppearance(const TerminalConfiguration& config) = 0;

  // Sees every key press of the application before its widgets do; a press
  // the handler answers true for goes no further. One monitor at a time.
  virtual void installKeyMonitor(std::function<bool(const KeyPress&)> handler) = 0;
  virtual void removeKeyMonitor() = 0;
  virtual bool keyMonitorInstalled() const = 0;
};

// The program's view of a session: a terminal widget with the settings'
// font, answering for its own window.
std::unique_ptr<ShellSessionView> makeShellSessionView(MainQueue& main, const TerminalConfiguration& config);

}  // namespace korvex
