#pragma once
// The band under the panes that belongs to the focused session: status
// strip, the agent and runbook sections while they run, and the input bar,
// each a widget of its own handed in. The chrome also decides, in one place,
// whether keys go to the command field or to the terminal (`ChromeFocus`).
// It is rebuilt whenever the focused session changes, so its view-local
// state (the focus request, the save-workspace text) starts afresh.

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QFrame;
class QVBoxLayout;

namespace korvex {

class AppState;
class CommandInputBar;
class Session;

// The focus rules over the session's typing state. Effects go through the
// hooks; `later` runs a step after a delay (the chrome's own timer), and a
// step of a discarded chrome never runs.
class ChromeFocus {
 public:
  static constexpr std::chrono::milliseconds inputDelay{50};
  struct Hooks {
    std::function<bool()> prefersTerminalInput;
    std::function<bool()> fullScreenProgram;  // foreground is passthrough
    std::function<void()> focusTerminal;
    std::function<void(bool)> setFocusRequest;  // the command field takes focus on true
    std::function<void()> exitDirectTyping;     // cancels the idle return, ends direct typing
    std::function<void()> cancelIdleReturn;
    std::function<void()> clearModelFocusRequest;
    std::function<void()> agentFocusReturned;
    std::function<void(std::chrono::milliseconds, std::function<void()>)> later;
  };
  explicit ChromeFocus(Hooks hooks) : hooks_(std::move(hooks)) {}

  void focusByMode();
  void focusInput();
  // The events the chrome reacts to.
  void shown() { focusByMode(); }
  void focusedSessionChanged() { focusByMode(); }
  void sheetDismissed() { focusByMode(); }
  void modelRequestedInputFocus();
  void foregroundBecamePrompt();
  void proposalStarted();
  void directTypingChanged(bool on);
  void inputFocused() { hooks_.exitDirectTyping(); }

 private:
  Hooks hooks_;
};

struct ActiveChromePresentation {
  bool agentRun = false;
  bool stepThrough = false;  // the agent bar, else the Autopilot panel
  bool runbook = false;
  friend bool operator==(const ActiveChromePresentation&, const ActiveChromePresentation&) = default;
};

class ActiveChrome : public QWidget {
 public:
  struct Rows {
    QWidget* statusStrip = nullptr;
    QWidget* agentBar = nullptr;
    QWidget* autopilotPanel = nullptr;
    QWidget* runbookBar = nullptr;
    QWidget* inputBar = nullptr;
  };
  // The rows become the chrome's children; any may be none.
  explicit ActiveChrome(Rows rows, QWidget* parent = nullptr);
  ~ActiveChrome() override;

  // The chrome of a live session: its status strip and input bar built over
  // the session's models and kept in step with them, its alerts, and the
  // focus rules wired to the shell and the input line. Focus first moves
  // when the chrome is shown.
  static ActiveChrome* make(AppState& app, Session& session, QWidget* parent = nullptr);

  void sync(const ActiveChromePresentation& presentation);
  const Rows& rows() const { return rows_; }
  // The live session's input bar and focus rules; none for a chrome of plain rows.
  CommandInputBar* inputBar() const;
  ChromeFocus* focus() const;

  // The save-workspace form's text: view-local, gone with the chrome.
  std::string newWorkspaceName;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Live;
  Rows rows_;
  std::unique_ptr<Live> live_;
  QFrame* agentDivider_ = nullptr;
  QFrame* runbookDivider_ = nullptr;
};

}  // namespace korvex
