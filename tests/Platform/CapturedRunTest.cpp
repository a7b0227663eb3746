#include "Platform/CapturedRun.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "Platform/CrashHandler.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

CapturedRun::Options shell(const std::string& script) {
  CapturedRun::Options o;
  o.executable = "/bin/sh";
  o.arguments = {"-c", script};
  o.environment = {"PATH=/usr/bin:/bin"};
  o.timeLimit = 60s;
  o.grace = 1s;
  return o;
}

// Gone, or a zombie nobody reaps (a container's first process may not).
bool gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ostringstream path;
  path << "/proc/" << pid << "/stat";
  std::string stat;
  try {
    stat = testing::readFile(path.str());
  } catch (...) {
    return true;
  }
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}
bool goneWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!gone(pid) && Clock::now() < until) std::this_thread::sleep_for(50ms);
  return gone(pid);
}
pid_t pidIn(const std::filesystem::path& file, std::chrono::milliseconds limit = 10s) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (std::filesystem::exists(file)) {
      const std::string text = testing::readFile(file);
      if (!text.empty() && text.back() == '\n') return std::stoi(text);
    }
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

TEST(CapturedRunTest, TheChildHasASessionOfItsOwnWithNoTerminal) {
  const auto r = CapturedRun::run(shell("cat /proc/$$/stat; echo $$; exec 3</dev/tty && echo tty"));
  ASSERT_TRUE(r);
  std::istringstream lines(r->out);
  std::string stat, self;
  std::getline(lines, stat);
  std::getline(lines, self);
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state;
  long ppid = 0, group = 0, session = 0, tty = -1;
  fields >> state >> ppid >> group >> session >> tty;
  EXPECT_EQ(session, std::stol(self));
  EXPECT_EQ(group, std::stol(self));
  EXPECT_EQ(tty, 0);
  EXPECT_EQ(r->out.find("\ntty"), std::string::npos) << "the child could open a terminal";
}

TEST(CapturedRunTest, TheRunEndsWhenTheProgramExitsWhateverItLeftBehind) {
  testing::TempDir dir;
  const auto started = Clock::now();
  // The detached child keeps both pipes open and ignores SIGTERM.
  const auto r = CapturedRun::run(
      shell("(trap '' TERM; exec sleep 300) & echo $! > '" + (dir / "left").string() + "'; echo answer; exit 3"));
  ASSERT_TRUE(r);
  EXPECT_LT(Clock::now() - started, 10s);
  EXPECT_EQ(r->out, "answer\n");
  EXPECT_EQ(r->exitStatus, 3);
  EXPECT_FALSE(r->timedOut);
  const pid_t left = pidIn(dir / "left");
  ASSERT_GT(left, 0);
  EXPECT_TRUE(goneWithin(left, 5s)) << "a leftover child outlived the run";
}

TEST(CapturedRunTest, LimitsStopTheRun) {
  struct Case {
    const char* what;
    std::string script;
    std::chrono::milliseconds limit;
    bool timedOut, truncated;
  };
  const std::vector<Case> cases = {
      {"never ends", "sleep 300", 300ms, true, false},
      {"closes its output and lingers", "exec >/dev/null 2>&1; sleep 300", 300ms, true, false},
      {"prints without end", "while :; do head -c 65536 /dev/zero; done", 60s, false, true},
      {"prints past the cap on error", "head -c 3000000 /dev/zero >&2; sleep 300", 60s, false, true},
  };
  for (const Case& c : cases) {
    auto options = shell(c.script);
    options.timeLimit = c.limit;
    const auto started = Clock::now();
    const auto r = CapturedRun::run(options);
    ASSERT_TRUE(r) << c.what;
    EXPECT_LT(Clock::now() - started, 10s) << c.what;
    EXPECT_EQ(r->timedOut, c.timedOut) << c.what;
    EXPECT_EQ(r->outputTruncated, c.truncated) << c.what;
    EXPECT_LE(r->out.size(), options.maxCapturedBytes) << c.what;
    EXPECT_LE(r->err.size(), options.maxCapturedBytes) << c.what;
  }
}

TEST(CapturedRunTest, InputGoesOnStandardInput) {
  const std::string big(3 << 20, 'p');
  auto echo = shell("cat");
  echo.input = big;
  echo.maxCapturedBytes = big.size();
  const auto r = CapturedRun::run(echo);  // both ways at once: no deadlock
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, big);
  // A child that never reads costs us no SIGPIPE.
  auto deaf = shell("exec 0<&-; echo done");
  deaf.input = big;
  const auto d = CapturedRun::run(deaf);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->out, "done\n");
  // Without input, standard input is empty.
  const auto none = CapturedRun::run(shell("wc -c"));
  ASSERT_TRUE(none);
  EXPECT_EQ(std::stoi(none->out), 0);
}

// The helper of the test below: a process that starts a tool (which starts a
// child of its own), then ends as the test says.
TEST(CapturedRunHelper, StartsAToolThenEnds) {
  const char* mode = std::getenv("KORVEX_CAPTURED_RUN_HELPER");
  const char* folder = std::getenv("KORVEX_CAPTURED_RUN_FOLDER");
  if (!mode || !folder) GTEST_SKIP() << "run only as the helper of ToolsDieWithTheProcessThatStartedThem";
  const std::filesystem::path dir = folder;
  if (std::string(mode) == "crash") CrashHandler::install(dir / "reports", "Korvex", "1.0");
  std::thread run([&] {
    CapturedRun::run(shell("sleep 300 & echo $! > '" + (dir / "child").string() + "'; echo $$ > '" +
                           (dir / "tool").string() + "'; wait"));
  });
  run.detach();
  if (!pidIn(dir / "child") || !pidIn(dir / "tool")) std::_Exit(2);
  if (std::string(mode) == "kill") ::raise(SIGKILL);
  if (std::string(mode) == "crash") ::raise(SIGSEGV);
  CapturedRun::stopAll(1s);
  std::_Exit(0);
}

TEST(CapturedRunTest, ToolsDieWithTheProcessThatStartedThem) {
  struct Case {
    const char* mode;
    bool childToo;  // a SIGKILL of ours reaches only the tool itself
  };
  for (const Case c : {Case{"quit", true}, Case{"crash", true}, Case{"kill", false}}) {
    testing::TempDir dir;
    ::setenv("KORVEX_CAPTURED_RUN_HELPER", c.mode, 1);
    ::setenv("KORVEX_CAPTURED_RUN_FOLDER", dir.path().c_str(), 1);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=CapturedRunHelper.StartsAToolThenEnds";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t helper = 0;
    ASSERT_EQ(::posix_spawn(&helper, self.c_str(), nullptr, nullptr, argv, environ), 0);
    ::unsetenv("KORVEX_CAPTURED_RUN_HELPER");
    ::unsetenv("KORVEX_CAPTURED_RUN_FOLDER");
    int status = 0;
    ::waitpid(helper, &status, 0);
    const pid_t tool = pidIn(dir / "tool", 1s), child = pidIn(dir / "child", 1s);
    ASSERT_GT(tool, 0) << c.mode;
    ASSERT_GT(child, 0) << c.mode;
    EXPECT_TRUE(goneWithin(tool, 5s)) << c.mode << ": the tool outlived Korvex";
    if (c.childToo) {
      EXPECT_TRUE(goneWithin(child, 5s)) << c.mode << ": the tool's child outlived Korvex";
    }
    if (!gone(child)) ::kill(child, SIGKILL);
  }
}

}  // namespace
}  // namespace korvex
