// The opener against the test run's own session bus: a file manager that
// answers ShowItems there, and none at all.
#include "Security/LinkOpener.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "Terminal/ViewTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

// Answers org.freedesktop.FileManager1.ShowItems and keeps what it was asked.
class FakeFileManager final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != "ShowItems") return false;
    shown.push_back(message.arguments().value(0).toStringList());
    connection.send(message.createReply());
    return true;
  }
  std::vector<QStringList> shown;
};

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

class LinkOpenerTest : public ::testing::Test {
 protected:
  LinkOpenerTest() {
    testing::widgetApp();
    testing::writeFile(dir_ / "My File.txt", "x");
  }
  testing::TempDir dir_;
  std::vector<std::string> opened;
  // A bus name of this test process's own: tests run side by side on one bus.
  const std::string service = "org.freedesktop.FileManager1.test" + std::to_string(::getpid());
  SystemLinkOpener opener{[this](const std::string& url) { opened.push_back(url); }, service};
};

TEST_F(LinkOpenerTest, TheFileManagerShowsTheFile) {
  auto bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected()) << "run under scripts/with-test-services";
  FakeFileManager manager;
  ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
  ASSERT_TRUE(bus.registerService(QString::fromStdString(service)));
  const std::string path = (dir_ / "My File.txt").string();
  EXPECT_TRUE(opener.revealInFileManager(path));
  EXPECT_TRUE(pumpUntil([&] { return !manager.shown.empty(); }));
  pumpUntil([] { return false; }, std::chrono::milliseconds(300));  // a wrong fallback would show now
  bus.unregisterService(QString::fromStdString(service));
  bus.unregisterObject("/org/freedesktop/FileManager1");
  ASSERT_EQ(manager.shown.size(), 1u);
  EXPECT_EQ(manager.shown[0], QStringList{QString::fromStdString(SystemLinkOpener::fileUrl(path))});
  EXPECT_NE(SystemLinkOpener::fileUrl(path).find("My%20File.txt"), std::string::npos);
  EXPECT_TRUE(opened.empty());
}

TEST_F(LinkOpenerTest, WithoutAFileManagerTheFolderOpens) {
  EXPECT_TRUE(opener.revealInFileManager((dir_ / "My File.txt").string()));
  ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened[0], SystemLinkOpener::fileUrl(dir_.path().string()));
}

TEST_F(LinkOpenerTest, NothingThereIsRefusedAtOnce) {
  EXPECT_FALSE(opener.revealInFileManager((dir_ / "gone").string()));
  EXPECT_TRUE(opener.revealInFileManager(dir_.path().string()));  // a folder counts
  opener.open("https://example.com/");
  EXPECT_EQ(opened.front(), "https://example.com/");
}

// The file manager's answer comes on a later pass of the loop: one that
// arrives once the opener is gone must not run the opener's handler.
TEST_F(LinkOpenerTest, AnAnswerAfterTheOpenerIsGoneReachesNothing) {
  auto calls = std::make_shared<int>(0);
  {
    SystemLinkOpener gone{[calls](const std::string&) { ++*calls; }, service};
    EXPECT_TRUE(gone.revealInFileManager(dir_.path().string()));
  }
  pumpUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(*calls, 0);
}

}  // namespace
}  // namespace korvex
