#pragma once
// The escalation consent over the main window: while the application model
// holds a request to hand a fix thread to a cloud model, a window-modal
// alert asks first. "Use the cloud model" records the consent and lets the
// hand-off go on; "Not now", Escape or closing it only drop the request.
// Bound both ways: a request cleared elsewhere closes the alert.

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <optional>

#include "Platform/Uuid.hpp"
#include "UI/InputAlerts.hpp"


namespace korvex {

class AppState;

class EscalationConsentAlert : public QObject {
 public:
  static constexpr const char* title = "Using a cloud model";
  static constexpr const char* message =
      "Escalating sends this fix conversation \u2014 the failing command, its output, and the thread so far \u2014 to "
      "that provider using your API key. Obvious secrets are redacted first, and nothing is stored by Korvex.";

  EscalationConsentAlert(AppState& app, QWidget* window);

  static AlertPlan plan(AppState& app);
  QMessageBox* shown() const { return shown_; }

 private:
  void follow();

  AppState& app_;
  QPointer<QWidget> window_;
  QPointer<QMessageBox> shown_;
  std::optional<Uuid> shownID_;
};

}  // namespace korvex
