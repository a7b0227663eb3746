#pragma once
// The one row above the input line that shows the input model's current
// notice: the kind's symbol and tint, the sentence (four lines at most, the
// whole of it in the tooltip, selectable), the notice's action as a pill and
// a dismiss button. Hidden while there is no notice.

#include <QWidget>

#include <functional>
#include <optional>

#include "Input/InputModel.hpp"

class QLabel;
class QToolButton;
class QPushButton;

namespace korvex {

class NoticeLine : public QWidget {
 public:
  explicit NoticeLine(QWidget* parent = nullptr);

  std::function<void()> onAction;   // the model's performNoticeAction
  std::function<void()> onDismiss;  // the model's dismissNotice

  void sync(const std::optional<InputModel::Notice>& notice);

  QLabel* icon() const { return icon_; }
  QLabel* text() const { return text_; }
  QPushButton* actionButton() const { return action_; }
  QToolButton* dismissButton() const { return dismiss_; }

  static constexpr int maximumLines = 4;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitText();

  QLabel* icon_ = nullptr;
  QLabel* text_ = nullptr;
  QPushButton* action_ = nullptr;
  QToolButton* dismiss_ = nullptr;
};

}  // namespace korvex
