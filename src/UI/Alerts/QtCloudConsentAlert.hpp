#pragma once
// The cloud-use consent alert on Qt: the plan's two buttons in its order,
// Return on the one that keeps requests on this computer.

#include <QMessageBox>

#include <functional>
#include <string>

#include "App/AIConnection/CloudConsent.hpp"

namespace korvex::QtCloudConsentAlert {

// Fills `alert`; `answer` tells which button the user chose.
void configure(QMessageBox& alert, CloudConsentAlertPlan::Origin origin, const std::string& message);
CloudConsentAlertPlan::Action answer(const QMessageBox& alert);
// Shows the alert window-modal over `window`; `answered` gets the answer once,
// however the alert closed. The box deletes itself when done.
QMessageBox* present(QWidget* window, CloudConsentAlertPlan::Origin origin, const std::string& message,
                     std::function<void(CloudConsentAlertPlan::Action)> answered);

}  // namespace korvex::QtCloudConsentAlert
