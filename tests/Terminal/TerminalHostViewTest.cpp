// The pane's terminal behind its link gate, and the host view that places it.
#include "Terminal/TerminalHostView.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QMouseEvent>
#include <QScrollBar>

#include "Terminal/KeyWindow.hpp"
#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "Terminal/ShellSession.hpp"
#include "Terminal/TerminalLinkDelegate.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;

// Keeps the last value of each report the view makes, so a test compares the final state and not a
// history. An exit is ignored.
struct RecordingProcess : TerminalProcessDelegate {
  void sizeChanged(TerminalView&, int cols, int rows) override { size = {cols, rows}; }
  void setTerminalTitle(TerminalView&, const std::string& t) override { title = t; }
  void hostCurrentDirectoryUpdate(TerminalView&, const std::optional<std::string>& d) override { directory = d; }
  void processTerminated(TerminalView&, std::optional<int>) override {}
  std::pair<int, int> size{};
  std::string title;
  std::optional<std::string> directory;
};

class LinkGate : public ::testing::Test {
 protected:
  LinkGate() {
    view.resize(640, 384);
    view.setProcessDelegate(&process);
    view.onLinkActivated = [this](const std::string& link, const LinkPolicy::Verdict& verdict) {
      links.emplace_back(link, verdict);
    };
  }
  // Turns a cell into a point two pixels inside its top left corner, so the click hits that cell
  // whatever the font measures. sendEvent delivers at once, so any link callback made during
  // handling has filled links by the time this returns.
  void ctrlClick(int row, int col) {
    const QPoint at(col * view.cellSize().width() + 2, row * view.cellSize().height() + 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), view.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(&view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), view.mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(&view, &release);
  }
  // Declared first because members are built in order: a QWidget needs the application object to
  // exist before view is constructed. The comma expression runs widgetApp() and yields true.
  bool app_ = (testing::widgetApp(), true);
  // Stands before view, which is built from it, and so is also destroyed after it.
  DrainableMainQueue main;
  KorvexTerminalView view{main};
  RecordingProcess process;
  std::vector<std::pair<std::string, LinkPolicy::Verdict>> links;
};

TEST_F(LinkGate, ClickedLinksReachThePaneClassifiedAndNeverOpen) {
  ASSERT_NE(dynamic_cast<TerminalLinkDelegate*>(view.linkGate()), nullptr);
  // Three OSC 8 hyperlinks on one row: "secure" covers columns 0 to 5, "file" 7 to 10 and
  // "numeric" 12 to 18, with a blank between them. The clicks at columns 1, 8 and 14 therefore
  // land one in each.
  view.feed(
      "\x1b]8;;https://example.com/a\x1b\\secure\x1b]8;;\x1b\\ \x1b]8;id=7;file:///tmp/./x\x1b\\file\x1b]8;;\x1b\\ "
      "\x1b]8;;http://0x7f.1/\x1b\\numeric\x1b]8;;\x1b\\");
  ctrlClick(0, 1);
  ctrlClick(0, 8);
  ctrlClick(0, 14);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].first, "https://example.com/a");
  ASSERT_TRUE(std::holds_alternative<LinkPolicy::Verdict::ConfirmOpen>(links[0].second.value));
  // The verdict carries the normalised path: /tmp/./x comes back as /tmp/x.
  EXPECT_EQ(links[1].second, LinkPolicy::Verdict{LinkPolicy::Verdict::RevealInFileManager{"/tmp/x"}});
  EXPECT_EQ(links[2].second,
            (LinkPolicy::Verdict{LinkPolicy::Verdict::Blocked{{LinkPolicy::Block::NumericHost{"0x7f.1"}}}}));
}

TEST_F(LinkGate, OtherEventsStillReachTheView) {
  // OSC 2 sets the title and OSC 7 the directory, each ended by BEL. The directory arrives as the
  // whole file URL, host included, not as a path.
  view.feed("\x1b]2;vim notes\x07\x1b]7;file://host/tmp/dir\x07");
  EXPECT_EQ(process.title, "vim notes");
  EXPECT_EQ(process.directory, "file://host/tmp/dir");
  view.show();
  view.resize(400, 200);
  view.flushFrame();
  QApplication::processEvents();
  // The expected size is read from the terminal itself, so the check holds for any cell size; the
  // pair is columns first, then rows.
  EXPECT_EQ(process.size, (std::pair<int, int>{view.terminal().cols(), view.terminal().rows()}));
}

class HostView : public ::testing::Test {
 public:
  // scoped_ takes its path from home_, so home_ must be declared before it.
  HostView() : scoped_(home_.path()) {
    runtime_ = home_.path() / "run";
    ::mkdir(runtime_.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  ~HostView() override { ::unsetenv("XDG_RUNTIME_DIR"); }

 protected:
  testing::TempDir home_;
  testing::ScopedHome scoped_;
  std::filesystem::path runtime_;
};

TEST_F(HostView, StartsTheShellOnceAndRoutesToTheNewestClosure) {
  testing::widgetApp();
  DrainableMainQueue main;
  testing::KeyWindow window;
  TerminalConfiguration config;
  config.shell = "/usr/bin/bash";
  ShellSession session(main, config, std::nullopt);
  session.setHost(&window);
  std::vector<std::string> first, second;
  {
    TerminalHostView host(session, [&](const std::string& t) { first.push_back(t); });
    EXPECT_EQ(session.terminalView().parentWidget(), &host);
    // The shell comes up while the main queue is pumped, so the test waits here, up to ten
    // seconds, before it reads the pid.
    ASSERT_TRUE(testing::MainLoopPump{main}.until([&] { return session.terminal().process().running(); }, 10s));
    const pid_t shell = session.terminal().process().pid();
    // A picture for a person to look at.
    host.resize(640, 300);
    host.show();
    // Text in the top row means the shell has printed something, so the saved picture is not
    // blank.
    ASSERT_TRUE(testing::MainLoopPump{main}.until(
        [&] { return !session.terminal().terminal().grid().screenRowText(0).empty(); }, 10s));
    QApplication::processEvents();
    // The terminal fills the host beside its scroll bar.
    EXPECT_EQ(session.terminalView().height(), host.height());
    EXPECT_EQ(session.terminalView().width() + host.scrollBar()->width(), host.width());
    EXPECT_TRUE(host.scrollBar()->isVisible());
    session.terminalView().flushFrame();
    const auto dir = testing::outputDir() / "terminal";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(host.grab().toImage().save(QString::fromStdString((dir / "host-view.png").string())));
    // A second host on the same session while the first still lives; the unchanged pid shows that
    // the running shell was taken over.
    TerminalHostView rebuilt(session, [&](const std::string& t) { second.push_back(t); });
    EXPECT_EQ(session.terminal().process().pid(), shell);  // not started again
    EXPECT_TRUE(session.handlePaste("ls -la"));
    // Updating the older host makes its closure the newest again, so "pwd" goes to first although
    // rebuilt was constructed later.
    host.update([&](const std::string& t) { first.push_back("again " + t); });
    EXPECT_TRUE(session.handlePaste("pwd"));
  }
  EXPECT_EQ(second, std::vector<std::string>{"ls -la"});
  // Comparing the whole vector also proves that "ls -la" never reached the first host's original
  // closure.
  EXPECT_EQ(first, std::vector<std::string>{"again pwd"});
  // The hosts are gone; the widget and the shell are the session's still.
  EXPECT_EQ(session.terminalView().parentWidget(), nullptr);
  EXPECT_TRUE(session.terminal().process().running());
  session.shutdown();
  testing::MainLoopPump{main}.pump(50ms);
}

}  // namespace
}  // namespace korvex
