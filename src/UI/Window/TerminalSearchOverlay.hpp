#pragma once
// The floating find bar of one pane. It holds no search logic: the field is
// bound to the find model's query, the label shows the model's position and
// every button, Return and Escape goes to the model. Return only steps (the
// query already went in with each edit), so after "1/N" it lands on the
// second match rather than rescanning and stepping past it.

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace korvex {

class TerminalSearchModel;

class TerminalSearchOverlay : public QWidget {
 public:
  static constexpr int maxWidth = 380, minFieldWidth = 140;
  explicit TerminalSearchOverlay(TerminalSearchModel& model, QWidget* parent = nullptr);

  void sync();
  QLineEdit* field() const { return field_; }
  QLabel* position() const { return position_; }
  QToolButton* previousButton() const { return previous_; }
  QToolButton* nextButton() const { return next_; }
  QToolButton* closeButton() const { return close_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<TerminalSearchModel> model_;
  QLineEdit* field_ = nullptr;
  QLabel* position_ = nullptr;
  QToolButton* previous_ = nullptr;
  QToolButton* next_ = nullptr;
  QToolButton* close_ = nullptr;
};

}  // namespace korvex
