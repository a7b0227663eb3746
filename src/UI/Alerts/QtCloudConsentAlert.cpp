/*
 * Builds the cloud consent question as a window-modal message box and reports the choice once.
 * configure() fills the box from the plan's buttons, present() opens it without blocking, and when
 * it finishes answer() turns the clicked button into an action for the callback.
 */
#include "UI/Alerts/QtCloudConsentAlert.hpp"

#include <QAbstractButton>
#include <QPushButton>

namespace korvex::QtCloudConsentAlert {

namespace {
constexpr const char* kAction = "korvexConsentAction";
}

void configure(QMessageBox& alert, CloudConsentAlertPlan::Origin origin, const std::string& message) {
  alert.setIcon(QMessageBox::Question);
  alert.setText(QString::fromUtf8(CloudConsentAlertPlan::title));
  alert.setInformativeText(QString::fromStdString(message));
  for (const auto& plan : CloudConsentAlertPlan::buttons(origin)) {
    const bool cancel = plan.role == CloudConsentAlertPlan::Role::cancel;
    QPushButton* button = alert.addButton(QString::fromStdString(plan.label),
                                          cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    // The action travels on the button itself, so answer() need not compare labels, which can
    // change freely.
    button->setProperty(kAction, static_cast<int>(plan.action));
    if (plan.isDefault) alert.setDefaultButton(button);
    // Ties Escape and the window's close button to the cancelling choice.
    if (cancel) alert.setEscapeButton(button);
  }
}

CloudConsentAlertPlan::Action answer(const QMessageBox& alert) {
  const QAbstractButton* clicked = alert.clickedButton();
  // Closed any other way: nothing leaves this computer.
  if (!clicked || !clicked->property(kAction).isValid()) return CloudConsentAlertPlan::Action::useLocal;
  return static_cast<CloudConsentAlertPlan::Action>(clicked->property(kAction).toInt());
}

QMessageBox* present(QWidget* window, CloudConsentAlertPlan::Origin origin, const std::string& message,
                     std::function<void(CloudConsentAlertPlan::Action)> answered) {
  auto* alert = new QMessageBox(window);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowModality(Qt::WindowModal);
  configure(*alert, origin, message);
  // Deletion on close is deferred to the event loop, so the box can still be read here.
  QObject::connect(alert, &QMessageBox::finished, alert, [alert, answered = std::move(answered)] {
    if (answered) answered(answer(*alert));
  });
  alert->open();
  return alert;
}

}  // namespace korvex::QtCloudConsentAlert
