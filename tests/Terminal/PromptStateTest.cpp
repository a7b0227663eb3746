/*
 * Checks how text sent to a terminal is classed, and how a descriptor's terminal modes and
 * foreground group become a LineDiscipline. The descriptors run from invalid ones, through a pty
 * no session owns, to one with a live child whose modes change between readings.
 */
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <unordered_set>

#include "Terminal/LineDiscipline.hpp"
#include "Terminal/TerminalInput.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

TEST(TerminalInput, KindOfSentText) {
  struct Case {
    std::string text;
    TerminalInput kind;
  };
  // Only a final "\n" or "\r" makes a line end: "a\nb" has its break inside and stays text.
  const std::vector<Case> cases = {
      {"ls\n", TerminalInput::lineEnd}, {"ls", TerminalInput::text},   {"\r", TerminalInput::lineEnd},
      {"", TerminalInput::text},        {"a\nb", TerminalInput::text}, {"\x03", TerminalInput::text},
  };
  for (const auto& c : cases) EXPECT_EQ(terminal_input::sending(c.text), c.kind) << c.text;
}

TEST(LineDiscipline, NoValueWithoutATerminal) {
  EXPECT_EQ(LineDiscipline::ofTerminal(-1, 1), std::nullopt);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(LineDiscipline::ofTerminal(fds[0], 1), std::nullopt);  // not a terminal
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(LineDiscipline::ofTerminal(fds[0], 1), std::nullopt);  // closed
}

TEST(LineDiscipline, PtyWithoutForegroundGroupCountsAsTheShells) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const auto discipline = LineDiscipline::ofTerminal(master, 4242);
  ::close(slave);
  ::close(master);
  ASSERT_TRUE(discipline);
  EXPECT_TRUE(discipline->shellHoldsTerminal);
}

// A child on a real pty holds its foreground group; the test plays the
// shell that is not in front.
TEST(LineDiscipline, ReadsModesAndForegroundGroupOfARealPty) {
  // The child reports on one pipe and blocks on the other, so its group stays in front during the
  // readings.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c = 1;
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);

  // forkpty makes the child a session leader, so its pid is also the foreground group's id.
  const auto cooked = LineDiscipline::ofTerminal(master, child);
  ASSERT_TRUE(cooked);
  EXPECT_EQ(*cooked, (LineDiscipline{true, true, true}));

  termios raw{};
  ASSERT_EQ(::tcgetattr(master, &raw), 0);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  // The second field needs ISIG set and NOFLSH clear: here NOFLSH turns it false, below the
  // missing ISIG does.
  raw.c_lflag |= ISIG | NOFLSH;
  ASSERT_EQ(::tcsetattr(master, TCSANOW, &raw), 0);
  EXPECT_EQ(LineDiscipline::ofTerminal(master, ::getpid()), (LineDiscipline{false, false, false}));
  raw.c_lflag &= ~static_cast<tcflag_t>(ISIG | NOFLSH);
  ASSERT_EQ(::tcsetattr(master, TCSANOW, &raw), 0);
  EXPECT_EQ(LineDiscipline::ofTerminal(master, child), (LineDiscipline{false, false, true}));

  (void)!::write(release[1], &c, 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1], master}) ::close(fd);
}

TEST(LineDiscipline, HashesOverAllFields) {
  std::unordered_set<LineDiscipline> all;
  // The set drops equal values, so eight remain only if equality tells all three fields apart; 5
  // gives {true, false, true}.
  for (int bits = 0; bits < 8; ++bits) all.insert({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0});
  EXPECT_EQ(all.size(), 8u);
}

}  // namespace
}  // namespace korvex
