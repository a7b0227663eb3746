/*
 * Feeds the plan parser replies in many list styles and checks which lines become steps and with
 * what wording. It then checks the caps on step count and step length, input with broken bytes,
 * and how an item's state follows from the current position.
 */
#include <gtest/gtest.h>

#include "KorvexCore/AgentPlan.hpp"
#include "Platform/Text.hpp"

namespace korvex {
namespace {

// Parses a reply and returns the step texts in order. The default limit of 15 is what the cap test
// below relies on.
std::vector<std::string> steps(std::string_view reply, int limit = 15) {
  std::vector<std::string> out;
  const AgentPlan plan = AgentPlan::parse(reply, limit);
  for (const auto& item : plan.items()) out.push_back(item.text);
  return out;
}

using V = std::vector<std::string>;

TEST(AgentPlan, Replies) {
  struct Case {
    std::string reply;
    V expected;
  };
  // List items win over prose: plain lines become steps only when the reply has no item, as in the
  // "# Heading" case. Indented sub-items are dropped, but indent alone doesn't decide: one space
  // before a bullet is kept, and so is the three-space "3." after "2. next". Emphasis marks are
  // stripped outside backticks and kept inside them.
  const Case cases[] = {
      {"Plan:\n## Steps\n\n1. Look around\n2. Build\n3. Test", {"Look around", "Build", "Test"}},
      {"PLAN: 1. Look around\n2. Build", {"Look around", "Build"}},
      {"**1.** Look\n**2. Build it**\n3. Run **the** tests", {"Look", "Build it", "Run the tests"}},
      {"1) one\n2.) two\n3.three", {"one", "two"}},
      {"- a\n* b\n+ c\n\u2022 d\n-e", {"a", "b", "c", "d", "e"}},
      {"*emphasis only*\n- step", {"step"}},
      {"- [ ] open\n- [x] done\n- [X]\n- [x]glued", {"open", "done", "[x]glued"}},
      {"1. `make **all**`\n2. run `a **b**` **now**", {"make **all**", "run `a **b**` now"}},
      {"1. edit my_file_name.py\n2. call __init__ and __main__",
       {"edit my_file_name.py", "call __init__ and __main__"}},
      {"---\n***\n_ _ _\n--\n1. real", {"-", "real"}},
      {"```\n1. inside a fence\n```\n2. after", {"inside a fence", "after"}},
      {"1. a\nCOMMAND: ls\ndone: x\nNote: y\nask: z\n2. b", {"a", "b"}},
      {"1. top\n  1. sub\n  2. sub\n2. next\n   3. deeper but higher", {"top", "next", "deeper but higher"}},
      {"1. top\n   - detail\n- level\n2. next", {"top", "level", "next"}},
      {"- a\n  - dropped\n - kept", {"a", "kept"}},
      {"1. a\n\t1. tab is four\n2. b", {"a", "b"}},
      {"# Heading\nFirst line\n\nSecond line\n```\n---", {"# Heading", "First line", "Second line"}},
      {"1. a\r\n2. b\u20283. c\u000B4. d", {"a", "b", "c", "d"}},
      {"", {}},
      {"Plan:\n```\n```", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(steps(c.reply), c.expected) << c.reply;
}

TEST(AgentPlan, LimitsAndCuts) {
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += std::to_string(i) + ". step " + std::to_string(i) + "\n";
  EXPECT_EQ(steps(twenty).size(), 15u);
  EXPECT_EQ(steps(twenty).back(), "step 15");
  // A zero or negative limit gives an empty plan, not an unlimited one.
  EXPECT_TRUE(AgentPlan::parse(twenty, 0).isEmpty());
  EXPECT_TRUE(AgentPlan::parse(twenty, -1).isEmpty());

  // One visible character made of five code points. A cut by bytes or code points could split it;
  // 250 of them must come out as 200 whole ones.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  std::string long_ = "1. ";
  for (int i = 0; i < 250; ++i) long_ += family;
  const auto cut = steps(long_);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(text::graphemeCount(cut[0]), 200u);
  EXPECT_TRUE(text::endsWith(cut[0], family));

  // The bound reads whole lines only; a hostile reply ends promptly.
  std::string flood;
  while (flood.size() < std::size_t{10} * 1024 * 1024)
    flood += "1. " + std::string(60, '*') + "_`x`_" + std::string(60, '`') + "\n";
  EXPECT_LE(AgentPlan::parse(flood, 15).count(), 15u);
  // The length of 11 carries the NUL past the literal's end. The NUL survives in the step, while
  // the invalid byte turns into U+FFFD.
  EXPECT_EQ(steps(std::string("1. a\0b\n2. \xFF", 11)), V({std::string("a\0b", 3), "\uFFFD"}));
}

TEST(AgentPlan, ItemStates) {
  using S = AgentPlan::ItemState;
  // Items before the current position are done, the one at it is active and later ones are
  // pending; at position 0 nothing is done yet.
  EXPECT_EQ(AgentPlan::state(0, 2), S::done);
  EXPECT_EQ(AgentPlan::state(1, 2), S::done);
  EXPECT_EQ(AgentPlan::state(2, 2), S::active);
  EXPECT_EQ(AgentPlan::state(3, 2), S::pending);
  EXPECT_EQ(AgentPlan::state(0, 0), S::active);
}

}  // namespace
}  // namespace korvex
