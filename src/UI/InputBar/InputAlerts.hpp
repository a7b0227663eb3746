#pragma once
// The input model's alerts over the main window: a risky command's and a file
// write's confirmations and the open-this-link check. Each shows while its
// trigger is set and turns the answer into one call back; every dismissal
// declines the confirmation it showed, which is harmless once it was answered.
// Window-modal, with Cancel the default (Return) and the escape button.

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QMessageBox;
class QWidget;

namespace korvex {

class InputModel;

struct AlertPlan {
  struct Button {
    enum class Role { none, cancel, destructive };
    std::string label;
    Role role = Role::none;
    bool isDefault = false;
    std::function<void()> action;
  };
  std::string title;
  std::string message;
  std::vector<Button> buttons;
  std::function<void()> onDismiss;  // after any button, Escape or closing
  // Raised by the program, not by something the user did: it must not take
  // the keyboard from the pane or the input line, so it is shown without
  // modality or activation and has no button that a typed key presses.
  bool unasked = false;
};

// Shows the plan window-modal over `window`; the box deletes itself when done.
QMessageBox* presentAlert(QWidget* window, const AlertPlan& plan);

class InputAlerts : public QObject {
 public:
  InputAlerts(InputModel& model, QWidget* window);

  static AlertPlan commandPlan(InputModel& model);
  static AlertPlan fileWritePlan(InputModel& model);
  static AlertPlan linkPlan(InputModel& model);

  QMessageBox* shown() const { return shown_; }

 private:
  void present();

  InputModel& model_;
  QPointer<QWidget> window_;
  QPointer<QMessageBox> shown_;
};

}  // namespace korvex
