/*
 * Ties at most one open alert to the application model's current request by id. The constructor
 * and each requestsChanged signal run follow, which opens an alert when none is shown, leaves a
 * matching one alone and closes a stale one. The alert's actions hold a guarded pointer and the
 * id, so they act only while that same request is still current.
 */
#include "UI/EscalationConsentAlert.hpp"

#include <QMessageBox>

#include "App/AppState.hpp"

namespace korvex {

AlertPlan EscalationConsentAlert::plan(AppState& app) {
  using Role = AlertPlan::Button::Role;
  const QPointer<AppState> a(&app);
  // Needs a request to be present, which follow checks before calling.
  const Uuid id = app.escalationConsentRequest()->id;
  AlertPlan plan;
  plan.title = title;
  plan.message = message;
  plan.buttons.push_back({"Not now", Role::cancel, true, {}});
  plan.buttons.push_back({"Use the cloud model", Role::none, false, [a, id] {
                            if (a && a->escalationConsentRequest() && a->escalationConsentRequest()->id == id)
                              a->acceptEscalationConsent();
                          }});
  // Every other way out drops exactly the request this alert showed.
  plan.onDismiss = [a, id] {
    if (a && a->escalationConsentRequest() && a->escalationConsentRequest()->id == id)
      a->clearEscalationConsentRequest();
  };
  return plan;
}

EscalationConsentAlert::EscalationConsentAlert(AppState& app, QWidget* window)
    : QObject(window), app_(app), window_(window) {
  connect(&app_, &AppState::requestsChanged, this, [this] { follow(); });
  follow();
}

void EscalationConsentAlert::follow() {
  const auto& request = app_.escalationConsentRequest();
  if (shown_) {
    // done emits finished, whose handler clears both fields and queues the next follow.
    if (!request || request->id != *shownID_) shown_->done(QMessageBox::Cancel);
    return;
  }
  if (!request) return;
  shownID_ = request->id;
  shown_ = presentAlert(window_, plan(app_));
  connect(shown_, &QMessageBox::finished, this, [this] {
    shown_ = nullptr;
    shownID_.reset();
    // A request made while this one was open gets its own alert.
    QMetaObject::invokeMethod(this, [this] { follow(); }, Qt::QueuedConnection);
  });
}

}  // namespace korvex
