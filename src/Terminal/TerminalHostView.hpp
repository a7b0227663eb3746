#pragma once
// Puts a shell session's terminal widget into a pane's view. Making the host
// view starts the shell (once: later hosts find it running) and routes the
// text the session takes away from the terminal to the newest closure. The
// session keeps owning its widget: taking the host away leaves the shell
// running until its pane is closed. A scroll bar beside the terminal shows
// and moves the view's place in the history.

#include <QPointer>
#include <QWidget>

class QScrollBar;

#include <functional>
#include <string>

namespace korvex {

class ShellSession;
class KorvexTerminalView;

class TerminalHostView final : public QWidget {
 public:
  using InterceptedText = std::function<void(const std::string&)>;

  TerminalHostView(ShellSession& session, InterceptedText onInterceptedText, QWidget* parent = nullptr);
  ~TerminalHostView() override;

  // The pane view was rebuilt: its newest closure takes the intercepted text.
  void update(InterceptedText onInterceptedText);

  // Beside the terminal: the history above the screen, the view's place in it.
  QScrollBar* scrollBar() const { return scrollBar_; }

 private:
  void syncScrollBar();

  ShellSession& session_;
  QPointer<KorvexTerminalView> hosted_;
  QScrollBar* scrollBar_ = nullptr;
  bool syncing_ = false;
};

}  // namespace korvex
