/*
 * Tests the small models behind a session and its pane without a terminal or a window. Commands
 * are reported to the host profile and the context box as plain calls, and the tests then read the
 * state each model keeps. The session list is checked for how the active session moves, and the
 * risk and badge rules as pure functions of their flags.
 */
#include <gtest/gtest.h>

#include "App/Panes/ReplaceRisk.hpp"
#include "App/Sessions/SessionContextBox.hpp"
#include "App/Sessions/SessionHostProfile.hpp"
#include "App/Sessions/SessionList.hpp"

namespace korvex {
namespace {

// The tint is fixed because the tests tell profiles apart by floor and label.
HostSafetyProfile profile(std::string pattern, SafetyProfile floor, std::string label) {
  return {std::move(pattern), floor, HostTint::red, std::move(label)};
}

TEST(SessionHostProfile, EachStartDecidesFromItsLineAlone) {
  std::vector<HostSafetyProfile> rules = {profile("prod-*", SafetyProfile::work, "W"),
                                          profile("prod-db*", SafetyProfile::production, "P")};
  int changes = 0;
  // The rules are captured by reference and wrapped anew on each call, which lets the test clear
  // them later and have the next start see it.
  SessionHostProfile host([&] { return HostProfileRules(rules); },
                          [](const std::string& line) {
                            // Stands in for the gate's ssh walker: the word after "ssh".
                            const auto at = line.find("ssh ");
                            if (at == std::string::npos) return std::vector<std::string>{};
                            // For "ssh prod-db1 uptime" the host starts at 4 and the next blank is
                            // at 12, so the length is 12 - 0 - 4 = 8. In "ssh x" no blank follows;
                            // the length is then huge and substr stops at the end of the line.
                            return std::vector<std::string>{line.substr(at + 4, line.find(' ', at + 4) - at - 4)};
                          });
  QObject::connect(&host, &SessionHostProfile::activeChanged, [&] { ++changes; });

  host.commandStarted("ssh prod-db1 uptime");  // both match: the stricter floor wins
  ASSERT_TRUE(host.active());
  EXPECT_EQ(host.active()->label, "P");
  EXPECT_TRUE(host.remoteSessionActive);
  host.commandStarted("ssh staging uptime");  // reaches a host no profile matches
  EXPECT_FALSE(host.active());
  EXPECT_TRUE(host.remoteSessionActive);
  host.commandStarted("ssh prod-web uptime");
  rules.clear();  // fetched anew at each start
  host.commandStarted("ssh prod-web uptime");
  EXPECT_FALSE(host.active());
  host.commandStarted("ssh prod-web uptime");
  host.commandStarted("ls");  // local
  EXPECT_FALSE(host.remoteSessionActive);
  // Makes the session remote again, so that the next start has something to reset.
  host.commandStarted("ssh x");
  host.commandStarted(std::nullopt);  // typed straight into the terminal
  EXPECT_FALSE(host.remoteSessionActive);
  host.commandStarted("   ");  // blanks are a line: no host, local
  EXPECT_FALSE(host.remoteSessionActive);
  EXPECT_EQ(changes, 4);  // P, none, W, none: only real changes are announced
}

TEST(SessionContextBox, RingOfTwentyAndClearKeepsThePlace) {
  SessionContextBox box;
  // Records c0 to c20 are one more than the ring holds, so c0 drops out and c1 becomes the oldest.
  for (int i = 0; i < 21; ++i)
    box.commandFinished(true, CommandRecord{"c" + std::to_string(i), 0, std::nullopt, std::nullopt, ""}, "/w", "main");
  ASSERT_EQ(box.envelope.records().size(), 20u);
  EXPECT_EQ(box.envelope.records().front().command, "c1");
  // With the flag false and an empty command no record is added and c20 stays the focal one, but
  // the directory and branch still move on.
  box.commandFinished(false, CommandRecord{"", 130, std::nullopt, std::nullopt, ""}, "/other", "dev");
  EXPECT_EQ(box.envelope.focal()->command, "c20");
  EXPECT_EQ(box.envelope.cwd, "/other");
  box.envelope.clear();
  EXPECT_EQ(box.envelope.gitBranch, "dev");
  // Output is cut to 4000 of its 5000 characters.
  box.commandFinished(true, CommandRecord{"", 1, std::nullopt, std::nullopt, std::string(5000, 'x')}, "/w", "main");
  ASSERT_EQ(box.envelope.records().size(), 1u);  // typed straight in: no line, but it ran
  EXPECT_EQ(box.envelope.focal()->output.size(), 4000u);
}

TEST(SessionList, MovesAndRemovals) {
  const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
  SessionList list;
  list.add(a);
  list.add(b);
  list.add(c);
  // Positions count from 1, so with three sessions 0, -1 and 4 are all out of range and leave the
  // active one as it was.
  for (long long bad : {0LL, -1LL, 4LL}) {
    list.activate(bad);
    EXPECT_EQ(list.activeID, c);
  }
  list.activate(1LL);
  EXPECT_EQ(list.activeID, a);
  // Stepping wraps at both ends: back from the first session reaches the last, and forward from
  // there returns to the first.
  list.activatePrevious();
  EXPECT_EQ(list.activeID, c);
  list.activateNext();
  EXPECT_EQ(list.activeID, a);
  // An id that is not in the list is ignored.
  list.activate(Uuid::random());
  EXPECT_EQ(list.activeID, a);

  // Removing the active session passes activity to a neighbour: the one before it when it was
  // last, the one after it when it was first.
  SessionList removeLast({a, b, c}, c);
  removeLast.remove(c);
  EXPECT_EQ(removeLast, SessionList({a, b}, b));
  SessionList removeFirst({a, b, c}, a);
  removeFirst.remove(a);
  EXPECT_EQ(removeFirst.activeID, b);
  removeFirst.remove(c);  // not active: stays
  EXPECT_EQ(removeFirst.activeID, b);
  removeFirst.remove(b);
  EXPECT_EQ(removeFirst, SessionList());

  SessionList one({a}, a);
  one.activateNext();
  EXPECT_EQ(one.activeID, a);
  one.add(a);  // a duplicate is appended and active
  // Only one of the two equal entries goes, so the list still holds a.
  one.remove(a);
  EXPECT_EQ(one, SessionList({a}, a));
}

TEST(ReplaceRisk, SafeOnlyWhenAllSixHold) {
  EXPECT_FALSE(ReplaceRisk::isRisky(false, true, false, false, false, true));
  for (int flip = 0; flip < 6; ++flip) {
    // The one safe combination is rebuilt on each pass, so exactly one flag differs from it, and
    // each flag alone is shown to be enough for a risk.
    bool f[6] = {false, true, false, false, false, true};
    f[flip] = !f[flip];
    EXPECT_TRUE(ReplaceRisk::isRisky(f[0], f[1], f[2], f[3], f[4], f[5])) << flip;
  }
  using PaneAttention::Badge;
  // When several states hold at once the most pressing one is shown: approval before offer, offer
  // before running.
  EXPECT_EQ(PaneAttention::badge(true, true, true), Badge::awaitingApproval);
  EXPECT_EQ(PaneAttention::badge(false, true, true), Badge::offer);
  EXPECT_EQ(PaneAttention::badge(false, false, true), Badge::running);
  EXPECT_EQ(PaneAttention::badge(false, false, false), std::nullopt);
}

}  // namespace
}  // namespace korvex
