/*
 * Checks the keyboard-focus rules without a widget, then the visibility, order and dividers of the
 * chrome's rows with real ones. For the focus rules, a fixture stands in for the session: its
 * flags answer the hooks' questions, and each action a hook is asked for becomes a word in a log.
 * Delayed work goes into a queue instead of a timer, so a test can change the flags between a
 * request and its execution. The expected logs are compared whole, so an extra, missing or
 * reordered step fails.
 */
#include "UI/Window/ActiveChrome.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <deque>

#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

// The session's typing state and a record of what the rules did.
struct Focus {
  Focus() {
    // The hooks capture `this`, so a Focus must stay where it was built.
    ChromeFocus::Hooks h;
    h.prefersTerminalInput = [this] { return directTyping; };
    h.fullScreenProgram = [this] { return fullScreen; };
    h.focusTerminal = [this] { log.push_back("terminal"); };
    h.setFocusRequest = [this](bool on) { log.push_back(on ? "request" : "no-request"); };
    h.exitDirectTyping = [this] {
      // Logged even when direct typing is off; only the flag's real change adds "typing-ended".
      log.push_back("cancel-idle");
      if (directTyping) {
        directTyping = false;
        log.push_back("typing-ended");
      }
    };
    h.cancelIdleReturn = [this] { log.push_back("cancel-idle"); };
    h.clearModelFocusRequest = [this] { log.push_back("model-cleared"); };
    h.agentFocusReturned = [this] { log.push_back("agent-returned"); };
    h.later = [this](std::chrono::milliseconds d, std::function<void()> f) {
      EXPECT_EQ(d, std::chrono::milliseconds(50));
      pending.push_back(std::move(f));
    };
    focus = std::make_unique<ChromeFocus>(h);
  }
  std::vector<std::string> run() {
    while (!pending.empty()) {
      // Taken off the queue before it is called, so a callback may queue another, which this same
      // loop then runs.
      auto f = std::move(pending.front());
      pending.pop_front();
      f();
    }
    // Emptying the log makes each run() report only what happened since the previous one.
    return std::exchange(log, {});
  }
  bool directTyping = false, fullScreen = false;
  std::vector<std::string> log;
  std::deque<std::function<void()>> pending;
  std::unique_ptr<ChromeFocus> focus;
};

using Log = std::vector<std::string>;

TEST(ChromeFocusTest, ShownAtAPromptTheFieldTakesFocusLaterElseTheTerminalAtOnce) {
  Focus f;
  f.focus->shown();
  EXPECT_TRUE(f.log.empty());  // 0.05 s later, not at once
  EXPECT_EQ(f.run(), Log{"request"});
  f.fullScreen = true;
  f.focus->shown();
  EXPECT_EQ(f.run(), Log{"terminal"});
  f.fullScreen = false;
  f.directTyping = true;
  f.focus->focusedSessionChanged();
  EXPECT_EQ(f.run(), Log{"terminal"});
}

TEST(ChromeFocusTest, DirectTypingBegunDuringTheDelayCancelsTheRequest) {
  Focus f;
  f.focus->focusInput();
  f.directTyping = true;
  f.focus->directTypingChanged(true);
  // No "request" appears, though focusInput() had queued its work before typing began.
  EXPECT_EQ(f.run(), (Log{"no-request", "terminal"}));
  f.directTyping = false;
  f.focus->directTypingChanged(false);
  EXPECT_EQ(f.run(), (Log{"agent-returned", "request"}));
}

TEST(ChromeFocusTest, AProposalEndsDirectTypingAndAModelRequestIsImmediateAndConsumed) {
  Focus f;
  f.directTyping = true;
  f.focus->proposalStarted();
  // The first "cancel-idle" comes from cancelIdleReturn, the second from exitDirectTyping, which
  // logs its own just before "typing-ended".
  EXPECT_EQ(f.run(), (Log{"cancel-idle", "cancel-idle", "typing-ended", "request"}));
  f.focus->modelRequestedInputFocus();
  // Reads the log without run(), so a request that was merely queued would fail here.
  EXPECT_EQ(f.log, (Log{"request", "model-cleared"}));
  f.run();
  // A full-screen program ending while typing into the terminal keeps focus there.
  f.directTyping = true;
  f.focus->foregroundBecamePrompt();
  EXPECT_TRUE(f.run().empty());
}

TEST(ActiveChromeTest, SectionsShowWithTheirRunsEachWithItsOwnDivider) {
  testing::widgetApp();
  auto label = [](const char* text) {
    auto* l = new QLabel(text);
    l->setMinimumHeight(26);
    return l;
  };
  ActiveChrome::Rows rows{label("status strip"), label("agent bar"), label("autopilot panel"), label("runbook bar"),
                          label("input bar")};
  ActiveChrome chrome(rows);
  chrome.resize(720, 160);
  chrome.show();
  auto lines = [&] {
    int n = 0;
    for (auto* f : chrome.findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
      if (!qobject_cast<QLabel*>(f) && f->isVisible()) ++n;
    return n;
  };
  EXPECT_FALSE(rows.agentBar->isVisible());
  EXPECT_FALSE(rows.autopilotPanel->isVisible());
  EXPECT_EQ(lines(), 1);
  chrome.sync({.agentRun = true, .stepThrough = true});
  EXPECT_TRUE(rows.agentBar->isVisible());
  EXPECT_FALSE(rows.autopilotPanel->isVisible());
  chrome.sync({.agentRun = true, .stepThrough = false, .runbook = true});
  EXPECT_FALSE(rows.agentBar->isVisible());
  EXPECT_TRUE(rows.autopilotPanel->isVisible());
  EXPECT_TRUE(rows.runbookBar->isVisible());
  // The one line of the idle chrome, plus one each for the autopilot panel and the runbook bar.
  EXPECT_EQ(lines(), 3);
  // Lets the pending layout settle before positions are compared.
  QApplication::processEvents();
  EXPECT_LT(rows.autopilotPanel->y(), rows.runbookBar->y());
  EXPECT_TRUE(testing::savePicture(chrome, "active-chrome-agent-runbook"));
}

}  // namespace
}  // namespace korvex
