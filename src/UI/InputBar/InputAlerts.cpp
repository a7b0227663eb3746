/*
 * Builds alert plans from the input model's pending confirmations and shows them one at a time as
 * message boxes. A model signal leads to present, which picks a pending trigger, has one of the
 * plan functions put its texts and callbacks into an AlertPlan, and passes that to presentAlert.
 * When the box finishes, the clicked button's action runs first, then onDismiss, and last the
 * handler that clears shown_ and queues another present. shown_ stays set through the first two,
 * so a model signal raised by an action does not open a second box.
 */
#include "UI/InputBar/InputAlerts.hpp"

#include <QMessageBox>
#include <QPushButton>

#include <memory>

#include "Input/InputModel.hpp"
#include "Security/LinkConfirmPlan.hpp"
#include "UI/Style/DialogFit.hpp"
#include "UI/Window/WidgetPositionLog.hpp"

namespace korvex {

QMessageBox* presentAlert(QWidget* window, const AlertPlan& plan) {
  auto* box = new QMessageBox(window);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(plan.unasked ? Qt::NonModal : Qt::WindowModal);
  if (plan.unasked) box->setAttribute(Qt::WA_ShowWithoutActivating);
  box->setIcon(QMessageBox::Warning);
  box->setText(QString::fromStdString(plan.title));
  box->setInformativeText(QString::fromStdString(plan.message));
  // Shared so that the finished handler still has the pairs after this function returns.
  auto actions = std::make_shared<std::vector<std::pair<QAbstractButton*, std::function<void()>>>>();
  for (const auto& b : plan.buttons) {
    const auto role = b.role == AlertPlan::Button::Role::cancel        ? QMessageBox::RejectRole
                      : b.role == AlertPlan::Button::Role::destructive ? QMessageBox::DestructiveRole
                                                                       : QMessageBox::ActionRole;
    auto* button = box->addButton(QString::fromStdString(b.label), role);
    // Escape or closing the box then counts as a click on this button, so its action runs too.
    if (b.role == AlertPlan::Button::Role::cancel) box->setEscapeButton(button);
    if (plan.unasked) {
      // Neither Return nor a space typed for the pane may answer it.
      if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
      button->setFocusPolicy(Qt::ClickFocus);
    } else if (b.isDefault) {
      box->setDefaultButton(button);
    }
    actions->emplace_back(button, b.action);
    // Where each button sits, for an end-to-end driver (the debug log only).
    button->installEventFilter(new WidgetPositionLog(
        button, "Alerts", [label = b.label] { return "Alert button \u201c" + label + "\u201d"; }, button));
  }
  // The action goes before dismiss: for a link, confirmLinkOpen must run while the link is still
  // pending, as onDismiss clears it.
  QObject::connect(box, &QMessageBox::finished, box, [box, actions, dismiss = plan.onDismiss] {
    auto* clicked = box->clickedButton();
    for (const auto& [button, action] : *actions)
      if (button == clicked && action) action();
    if (dismiss) dismiss();
  });
  DialogFit::fitMessageBox(box);
  // open() would make it window-modal.
  if (plan.unasked)
    box->show();
  else
    box->open();
  return box;
}

namespace {

using Role = AlertPlan::Button::Role;

}  // namespace

// Call only while a confirmation is pending. The id is copied so that a late click names this
// confirmation, and the QPointer turns the button actions into no-ops once the model is gone.
AlertPlan InputAlerts::commandPlan(InputModel& model) {
  const auto& pending = *model.pendingConfirmation();
  const auto id = pending.id;
  AlertPlan plan;
  plan.title = "Confirm command";
  plan.message = pending.warning + "\n\n" + pending.displayCommand;
  // Asked once, so the message line and the extra button appear together or not at all.
  const auto backup = model.backupThenRunCommand(pending);
  if (backup) plan.message += "\n\nBack up first: " + *backup;
  QPointer<InputModel> m(&model);
  plan.buttons.push_back({"Cancel", Role::cancel, true, [m, id] {
                            if (m) m->cancelPending(id);
                          }});
  if (pending.suggestion)
    plan.buttons.push_back({"Use safer alternative", Role::none, false, [m, id] {
                              if (m) m->useSaferAlternative(id);
                            }});
  if (backup)
    plan.buttons.push_back({"Back up, then run", Role::none, false, [m, id] {
                              if (m) m->backupThenRunPending(id);
                            }});
  plan.buttons.push_back({"Run anyway", Role::destructive, false, [m, id] {
                            if (m) m->confirmPending(id);
                          }});
  plan.onDismiss = [binding = model.confirmationAlertIsPresented()] { binding.set(false); };
  return plan;
}

// Call only while a file write is pending; it follows commandPlan, with two buttons.
AlertPlan InputAlerts::fileWritePlan(InputModel& model) {
  const auto& pending = *model.pendingFileWriteConfirmation();
  const auto id = pending.id;
  QPointer<InputModel> m(&model);
  AlertPlan plan;
  plan.title = "Confirm file write";
  plan.message = pending.warning + "\n\n" + pending.displayPath;
  plan.buttons.push_back({"Cancel", Role::cancel, true, [m, id] {
                            if (m) m->cancelPendingFileWrite(id);
                          }});
  plan.buttons.push_back({"Write anyway", Role::destructive, false, [m, id] {
                            if (m) m->confirmPendingFileWrite(id);
                          }});
  plan.onDismiss = [binding = model.fileWriteConfirmationAlertIsPresented()] { binding.set(false); };
  return plan;
}

AlertPlan InputAlerts::linkPlan(InputModel& model) {
  QPointer<InputModel> m(&model);
  AlertPlan plan;
  plan.title = LinkConfirmPlan::title;
  plan.message = LinkConfirmPlan::message(*model.pendingLinkOpen());
  for (const auto& b : LinkConfirmPlan::buttons) {
    const bool open = b.action == LinkConfirmPlan::Action::open;
    plan.buttons.push_back(
        {b.label, b.role == LinkConfirmPlan::Role::cancel ? Role::cancel : Role::none, b.isDefault, [m, open] {
           if (!m) return;
           // Cancel does nothing here, since onDismiss below clears the pending link.
           if (open) m->confirmLinkOpen();
         }});
  }
  plan.onDismiss = [m] {
    // After an accepted link nothing may be pending any more, so it is checked first.
    if (m && m->pendingLinkOpen()) m->clearPendingLinkOpen();
  };
  return plan;
}

InputAlerts::InputAlerts(InputModel& model, QWidget* window) : QObject(window), model_(model), window_(window) {
  for (auto signal : {&InputModel::pendingConfirmationChanged, &InputModel::pendingFileWriteConfirmationChanged,
                      &InputModel::pendingLinkOpenChanged})
    connect(&model_, signal, this, [this] { present(); });
  // A trigger set before the signals were connected would otherwise get no alert until the next
  // change.
  present();
}

// When several triggers are set, the command goes first, then the file write, then the link.
void InputAlerts::present() {
  if (shown_) return;  // one at a time; the next shows once this one is answered
  if (model_.pendingConfirmation())
    shown_ = presentAlert(window_, commandPlan(model_));
  else if (model_.pendingFileWriteConfirmation())
    shown_ = presentAlert(window_, fileWritePlan(model_));
  else if (model_.pendingLinkOpen())
    shown_ = presentAlert(window_, linkPlan(model_));
  if (!shown_) return;
  // Answered: the next pending trigger, if any, gets its alert.
  connect(shown_, &QMessageBox::finished, this, [this] {
    shown_ = nullptr;
    // Queued so the next box opens after the finished handling of this one has unwound; if a
    // signal opens one sooner, this call finds shown_ set and returns.
    QMetaObject::invokeMethod(
        this, [this] { present(); }, Qt::QueuedConnection);
  });
}

}  // namespace korvex
