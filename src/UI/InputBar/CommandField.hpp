#pragma once
// The input bar's line editor. It decides nothing about commands: Return,
// Escape, the arrows, Tab and Control-C go to callbacks, and a callback's
// answer says whether the key was consumed (false lets the line edit do its
// usual thing). It also draws the inline suggestion (the ghost): the untyped
// rest of a suggested line in a faint colour right after the caret, with an
// optional hint at the right edge. Main thread only.

#include <QLineEdit>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace korvex {

struct CommandFieldPresentation {
  std::string text;
  std::string placeholder;
  bool focusRequest = false;             // the field takes focus one turn later, then calls onFocusRequestDone
  bool caretToEnd = false;               // with the focus step, the caret goes to the end
  std::optional<std::string> ghost;      // the full suggested line
  std::optional<std::string> ghostHint;  // drawn at the right edge while the ghost shows
  bool hidden = false;                   // a secret: drawn masked, never copied
  friend bool operator==(const CommandFieldPresentation&, const CommandFieldPresentation&) = default;
};

class CommandField : public QLineEdit {
 public:
  explicit CommandField(QWidget* parent = nullptr);

  std::function<void()> onSubmit;
  std::function<void()> onCancel;  // Escape while no ghost shows
  std::function<bool()> onHistoryUp;
  std::function<bool()> onHistoryDown;
  std::function<bool()> onComplete;
  // Shift+PageUp, PageDown, Home and End: the pane's terminal scrolls; true
  // when it took the key.
  std::function<bool(int key, Qt::KeyboardModifiers modifiers)> onScrollKey;
  std::function<void()> onInterrupt;
  std::function<void()> onFocused;
  std::function<bool(const std::optional<std::string>&)> onAcceptGhost;
  std::function<void()> onDismissGhost;                  // Escape while the ghost shows
  std::function<void(const std::string&)> onTextEdited;  // every edit by the user
  std::function<void()> onFocusRequestDone;
  std::function<void()> onCaretToEndDone;

  void sync(const CommandFieldPresentation& presentation);

  bool ghostShown() const;
  QLabel* ghostLabel() const { return ghost_; }
  QLabel* ghostHintLabel() const { return hint_; }
  // Where the line's breaks are marked: the toolkit draws each as a space,
  // which would join a pasted script into one run-on line.
  std::vector<QRect> lineBreakMarks() const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  struct GhostRequest {
    std::string full;
    std::string typed;
    std::optional<std::string> hint;
  };
  static bool isInterrupt(const QKeyEvent& event);
  void layoutGhost();
  void hideGhost();
  void focusStep();

  QLabel* ghost_ = nullptr;
  QLabel* hint_ = nullptr;
  std::optional<GhostRequest> ghostRequest_;
  bool composing_ = false;
  bool focusRequest_ = false;
  bool caretToEnd_ = false;
};

}  // namespace korvex
