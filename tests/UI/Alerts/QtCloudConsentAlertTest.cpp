/*
 * Checks which answer the cloud consent alert gives for each way of closing it. Each pass
 * configures a fresh message box, queues the input, runs the box modally and then reads the answer
 * from it.
 */
#include "UI/Alerts/QtCloudConsentAlert.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "Terminal/ViewTestSupport.hpp"

namespace korvex {
namespace {

using CloudConsentAlertPlan::Action;
using CloudConsentAlertPlan::Origin;

TEST(QtCloudConsentAlertTest, ReturnAndEscapeKeepRequestsOnThisComputer) {
  testing::widgetApp();
  for (Origin origin : {Origin::switchConnection, Origin::sheetSave, Origin::readinessReview, Origin::onboardingDoor}) {
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
      QMessageBox alert;
      QtCloudConsentAlert::configure(alert, origin, "Requests go to Anthropic (Claude).");
      ASSERT_NE(alert.defaultButton(), nullptr);
      EXPECT_EQ(alert.defaultButton()->text(), origin == Origin::onboardingDoor ? "Not now" : "Use local instead");
      // exec() blocks until the box closes, so the key press is queued first; the zero timer fires
      // inside exec()'s own event loop.
      QTimer::singleShot(0, &alert, [&alert, key] { QTest::keyClick(&alert, static_cast<Qt::Key>(key)); });
      alert.exec();
      EXPECT_EQ(QtCloudConsentAlert::answer(alert), Action::useLocal) << static_cast<int>(origin) << " " << key;
    }
  }
  // The cloud answer takes a click on its own button, found by its label.
  QMessageBox alert;
  QtCloudConsentAlert::configure(alert, Origin::switchConnection, "");
  QTimer::singleShot(0, &alert, [&alert] {
    for (QAbstractButton* b : alert.buttons())
      if (b->text() == "Use the cloud model") b->click();
  });
  alert.exec();
  EXPECT_EQ(QtCloudConsentAlert::answer(alert), Action::useCloud);
}

}  // namespace
}  // namespace korvex
