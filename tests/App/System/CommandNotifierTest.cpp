#include "App/System/CommandNotifier.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "App/NotificationRecorder.hpp"
#include "App/System/DBusNotifications.hpp"
#include "Terminal/ViewTestSupport.hpp"

namespace korvex {
namespace {

bool havePrivateBus() { return std::getenv("KORVEX_TEST_SECRET_SERVICE") != nullptr; }

TEST(CommandNotifierTest, SubstituteDeliveryGetsOnlyDueNotificationsWithSecretsRedacted) {
  CommandNotifier notifier;
  bool active = false;
  notifier.isAppActive = [&] { return active; };
  std::vector<std::pair<std::string, std::string>> got;
  notifier.deliver = [&](const std::string& title, const std::string& body) { got.emplace_back(title, body); };
  const Uuid pane = Uuid::random();

  notifier.commandFinished(std::nullopt, "make", pane, 0);  // no recorded start
  notifier.commandFinished(14.9, "make", pane, 0);
  active = true;  // no model: the pane counts as in view
  notifier.commandFinished(100, "make", pane, 0);
  EXPECT_TRUE(got.empty());

  active = false;
  notifier.commandFinished(
      20, "curl -H 'Authorization: Bearer sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123456789' https://x", pane, 7);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, "Command failed (exit 7) after 20s");
  EXPECT_EQ(got[0].second.find("abcdefghijklmnop"), std::string::npos) << got[0].second;
  EXPECT_NE(got[0].second.find("curl"), std::string::npos);
}

TEST(CommandNotifierTest, PostsThroughTheNotificationServiceOnTheSessionBus) {
  if (!havePrivateBus()) GTEST_SKIP() << "needs the private session bus of scripts/with-test-services";
  testing::widgetApp();
  testing::NotificationRecorder recorder;
  ASSERT_TRUE(recorder.connected());
  DBusNotifications service(QDBusConnection::sessionBus(), recorder.serviceName());
  CommandNotifier notifier;
  notifier.isAppActive = [] { return false; };
  notifier.service = &service;
  const Uuid pane = Uuid::random();

  notifier.commandFinished(3, "ls", pane, 0);  // too short: never reaches the bus
  notifier.commandFinished(15, "  make all  ", pane, 0);
  notifier.commandFinished(61.5, "export GITHUB_TOKEN=ghp_abcdefghijklmnopqrstuvwxyz0123456789AB && ./deploy", pane, 1);
  ASSERT_TRUE(recorder.awaitShown(2)) << "the recording service was not asked to show two notifications";
  ASSERT_EQ(recorder.shown().size(), 2u);
  const auto& first = recorder.shown()[0];
  EXPECT_EQ(first.appName, "Korvex");
  EXPECT_EQ(first.replacesID, 0u);  // each one new, never replacing another
  EXPECT_EQ(first.summary, "Command finished after 15s");
  EXPECT_EQ(first.body, "make all");
  EXPECT_EQ(first.hints.value("desktop-entry").toString(), "com.holbrin.korvex");
  const auto& second = recorder.shown()[1];
  EXPECT_EQ(second.summary, "Command failed (exit 1) after 1m 1s");
  EXPECT_EQ(second.body.find("ghp_"), std::string::npos) << second.body;

  std::optional<CommandNotifier::Authorization> status;
  bool answered = false;
  notifier.authorizationStatus([&](auto answer) {
    status = answer;
    answered = true;
  });
  ASSERT_TRUE(testing::pumpUntil([&] { return answered; }));
  EXPECT_EQ(status, CommandNotifier::Authorization::authorized);
}

TEST(CommandNotifierTest, MarkupReadingServicesGetTheCommandEscaped) {
  if (!havePrivateBus()) GTEST_SKIP() << "needs the private session bus of scripts/with-test-services";
  testing::widgetApp();
  testing::NotificationRecorder recorder({"body", "body-markup"});
  ASSERT_TRUE(recorder.connected());
  DBusNotifications service(QDBusConnection::sessionBus(), recorder.serviceName());
  service.post("Command finished after 20s", "grep '<a href=x>' a&b");
  ASSERT_TRUE(recorder.awaitShown(1));
  EXPECT_EQ(recorder.shown()[0].body, "grep '&lt;a href=x&gt;' a&amp;b");
}

TEST(CommandNotifierTest, SilentWithoutAServiceAndAbsentServiceIsDenied) {
  CommandNotifier notifier;
  bool called = false;
  notifier.authorizationStatus([&](auto answer) {
    called = true;
    EXPECT_FALSE(answer.has_value());
  });
  EXPECT_TRUE(called);
  notifier.isAppActive = [] { return false; };
  notifier.commandFinished(100, "make", Uuid::random(), 0);  // nowhere to go, no crash

  if (!havePrivateBus()) return;
  testing::widgetApp();
  DBusNotifications nobody(QDBusConnection::sessionBus(), "org.korvex.NoSuchNotificationService");
  notifier.service = &nobody;
  std::optional<std::optional<CommandNotifier::Authorization>> status;
  notifier.authorizationStatus([&](auto answer) { status = answer; });
  ASSERT_TRUE(testing::pumpUntil([&] { return status.has_value(); }));
  EXPECT_EQ(*status, CommandNotifier::Authorization::denied);
}

}  // namespace
}  // namespace korvex
