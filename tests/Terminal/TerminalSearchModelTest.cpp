// Find over a terminal that was fed 30,000 lines (it keeps its 10,000 lines
// of scroll-back and the screen).
#include "Terminal/TerminalSearchModel.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/ShellSession.hpp"
#include "Terminal/ViewTestSupport.hpp"

namespace korvex {
namespace {

class Find : public ::testing::Test {
 public:
  Find() {
    testing::widgetApp();
    session = std::make_unique<ShellSession>(main, TerminalConfiguration{}, std::nullopt);
    std::string text;
    for (int i = 0; i < 30'000; ++i) {
      text += "line " + std::to_string(i);
      if (i % 1000 == 500) text += " Needle";
      text += "\r\n";
    }
    session->terminalView().feed(text);
    model.setShell(session.get());
    model.onDismiss = [this] { ++dismissals; };
  }
  ~Find() override {
    session.reset();
    main.drain();
  }

 protected:
  const TerminalGrid& grid() const { return session->terminal().terminal().grid(); }
  // The text of the row the view shows at its top.
  std::string topRow() const { return grid().lineText(grid().viewTopLine()).value_or(""); }
  // The row where the current match lands: clear of the find bar.
  std::string matchRow() const { return grid().lineText(grid().viewTopLine() + 2).value_or(""); }

  DrainableMainQueue main;
  std::unique_ptr<ShellSession> session;
  TerminalSearchModel model;
  int dismissals = 0;
};

TEST_F(Find, StepsWrapAndScrollTheMatchClearOfTheBar) {
  model.setQuery("needle");  // closed: no scan
  EXPECT_TRUE(model.matches().empty());
  EXPECT_EQ(model.positionLabel(), "0");
  model.setActive(true);
  EXPECT_TRUE(model.matches().empty());  // opening does not scan
  model.step(1);                         // the first step scans
  // Lines 20,500 … 29,500 are still held: ten matches, all above the view.
  ASSERT_EQ(model.matches().size(), 10u);
  EXPECT_EQ(model.positionLabel(), "1/10");
  EXPECT_NE(matchRow().find("line 20500 Needle"), std::string::npos) << matchRow();
  // Every match is marked in the view, the current one apart.
  const auto& marks = session->terminalView().findHighlights();
  ASSERT_EQ(marks.size(), 10u);
  EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const auto& m) { return m.current; }), 1);
  EXPECT_TRUE(marks.front().current);
  const std::string marked = grid().lineText(marks.front().line).value_or("");
  EXPECT_EQ(marked.substr(static_cast<std::size_t>(marks.front().column), 6), "Needle") << marked;
  model.step(1);
  EXPECT_EQ(model.positionLabel(), "2/10");
  EXPECT_TRUE(session->terminalView().findHighlights()[1].current);
  EXPECT_NE(matchRow().find("line 21500"), std::string::npos);
  model.step(-1);
  model.step(-1);
  EXPECT_EQ(model.positionLabel(), "10/10");
  EXPECT_NE(matchRow().find("line 29500"), std::string::npos);
  model.step(1);
  EXPECT_EQ(model.positionLabel(), "1/10");

  // From the view's place, a new query picks the first match at or below it.
  model.step(1);
  model.step(1);              // at 22,500
  model.setQuery("needle ");  // a different text, the same trimmed query
  EXPECT_EQ(model.positionLabel(), "3/10");
  const auto before = model.matches();
  model.setQuery("needle ");  // the same text again: no rescan
  EXPECT_EQ(model.matches(), before);

  model.dismiss();
  EXPECT_TRUE(session->terminalView().findHighlights().empty());
  EXPECT_FALSE(model.isActive());
  EXPECT_EQ(model.positionLabel(), "0");
  EXPECT_EQ(model.query(), "needle ");
  EXPECT_EQ(dismissals, 1);
  model.setQuery("");
  EXPECT_EQ(model.positionLabel(), "");
}

TEST_F(Find, ManyMatchesStopAtTwoThousandAndBlanksFindNothing) {
  model.setActive(true);
  model.setQuery("LINE");
  ASSERT_EQ(model.matches().size(), 2000u);
  EXPECT_EQ(model.positionLabel(), "1/2000");
  EXPECT_EQ(model.matches().front().row, 0);
  EXPECT_EQ(topRow().rfind("line ", 0), 0u);
  EXPECT_EQ(grid().viewTopLine(), grid().oldestLine());
  model.setQuery("   ");
  EXPECT_TRUE(model.matches().empty());
  EXPECT_EQ(model.positionLabel(), "0");
  EXPECT_FALSE(model.currentIndex());
}

TEST_F(Find, AGoneSessionLeavesTheModelAlone) {
  model.setActive(true);
  model.setQuery("needle");
  EXPECT_EQ(model.positionLabel(), "1/10");
  session.reset();
  model.setQuery("line");  // no rescan: the last matches stay
  EXPECT_EQ(model.positionLabel(), "1/10");
  model.step(1);  // steps among them; there is nothing to scroll
  EXPECT_EQ(model.positionLabel(), "2/10");
}

}  // namespace
}  // namespace korvex
