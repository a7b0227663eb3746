#pragma once
// Puts a shell session's terminal widget into a pane's view. Making the host
// view starts the shell (once: later hosts find it running) and routes the
// text the session takes away from the terminal to the newest closure. The
// session keeps owning its widget: taking the host away leaves the shell
// running until its pane is closed.

#include <QPointer>
#include <QWidget>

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

 private:
  ShellSession& session_;
  QPointer<KorvexTerminalView> hosted_;
};

}  // namespace korvex
