/*
 * Runs short /bin/sh scripts through CapturedRun::run and checks what comes back (output, exit
 * status, flags, elapsed time) and which processes stay alive. The shell helper builds the
 * options, and several tests then change a limit or the input. Where a process must be followed,
 * the script writes its pid to a file in a temporary folder, pidIn waits for that file, and
 * goneWithin polls until the process has ended. The last test starts this same binary again, with
 * two environment variables turning one test into a helper process that can be made to quit, crash
 * or be killed.
 */
#include "Platform/CapturedRun.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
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
  // Far above the 10 s that the tests allow a run, so a run that ended only at this limit would
  // fail their elapsed-time checks.
  o.timeLimit = 60s;
  o.grace = 1s;
  return o;
}

// Gone, or a zombie nobody reaps (a container's first process may not).
bool gone(pid_t pid) {
  // Signal 0 delivers nothing; it only asks whether the pid can still be signalled.
  if (::kill(pid, 0) != 0) return true;
  std::ostringstream path;
  path << "/proc/" << pid << "/stat";
  std::string stat;
  try {
    stat = testing::readFile(path.str());
  } catch (...) {
    // The process can vanish between the check above and this read.
    return true;
  }
  // The name in parentheses may itself hold spaces or parentheses, so the last ')' is the one to
  // count from. In "42 (sh) Z 1" it is at index 6 and the state letter at 8.
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}
bool goneWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!gone(pid) && Clock::now() < until) std::this_thread::sleep_for(50ms);
  // Looks once more after the deadline, so a process that ended during the last sleep still counts
  // as gone.
  return gone(pid);
}
// Gives 0 on timeout. Callers must check for it, since kill with pid 0 addresses the caller's own
// process group.
pid_t pidIn(const std::filesystem::path& file, std::chrono::milliseconds limit = 10s) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (std::filesystem::exists(file)) {
      const std::string text = testing::readFile(file);
      // The shell creates the file before echo fills it; the closing newline shows that the whole
      // number is there.
      if (!text.empty() && text.back() == '\n') return std::stoi(text);
    }
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

TEST(CapturedRunTest, TheChildHasASessionOfItsOwnWithNoTerminal) {
  // $$ is the shell's own pid, so cat prints the shell's stat line and not its own. Opening
  // /dev/tty fails without a controlling terminal, and then "tty" is not printed.
  const auto r = CapturedRun::run(shell("cat /proc/$$/stat; echo $$; exec 3</dev/tty && echo tty"));
  ASSERT_TRUE(r);
  std::istringstream lines(r->out);
  std::string stat, self;
  std::getline(lines, stat);
  std::getline(lines, self);
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state;
  // A stat line that ends early leaves tty at -1, which fails the check for 0.
  long ppid = 0, group = 0, session = 0, tty = -1;
  fields >> state >> ppid >> group >> session >> tty;
  EXPECT_EQ(session, ppid);  // its guard leads the session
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
  // The leftover holds the pipes for 300 s, so a run that waited for them to close would miss this
  // bound.
  EXPECT_LT(Clock::now() - started, 10s);
  EXPECT_EQ(r->out, "answer\n");
  EXPECT_EQ(r->exitStatus, 3);
  EXPECT_FALSE(r->timedOut);
  const pid_t left = pidIn(dir / "left");
  ASSERT_GT(left, 0);
  // An ignored SIGTERM stays ignored across exec, so sleep would survive a plain SIGTERM.
  EXPECT_TRUE(goneWithin(left, 5s)) << "a leftover child outlived the run";
}

TEST(CapturedRunTest, LimitsStopTheRun) {
  struct Case {
    const char* what;
    std::string script;
    std::chrono::milliseconds limit;
    bool timedOut, truncated;
  };
  // The first two cases can end only by their 300 ms limit, the second showing that closed pipes
  // alone do not end a run. The last two have 60 s, so only the output cap can stop them within
  // the 10 s checked below.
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

// Nothing will ever answer a question, and an answer whose output has closed
// is whole: neither waits for the time limit.
TEST(CapturedRunTest, AQuestionOrAHeldAnswerEndsTheRunAtOnce) {
  struct Case {
    const char* what;
    std::string script;
    std::optional<std::string> asked;
    bool held;
    std::string out;
    bool timedOut = false;
  };
  // A question is reported from either stream, but only one printed on standard output also shows
  // up in out.
  const std::vector<Case> cases = {
      {"asks for a password", "printf '[sudo] password for dev: ' >&2; sleep 300", "[sudo] password for dev: ", false,
       ""},
      {"asks yes or no", "printf 'Overwrite the config? [y/N] '; sleep 300", "Overwrite the config? [y/N] ", false,
       "Overwrite the config? [y/N] "},
      {"pauses on an open line that asks nothing", "printf 'Thinking...'; sleep 1; echo done", std::nullopt, false,
       "Thinking...done\n"},
      {"answers, closes its output and lingers", "echo answer; exec >/dev/null 2>&1; sleep 300", std::nullopt, true,
       "answer\n"},
      {"answers, closes standard output only and lingers", "echo answer; exec >&-; sleep 300", std::nullopt, true,
       "answer\n"},
      {"closes its output with nothing and lingers", "exec >/dev/null 2>&1; sleep 300", std::nullopt, false, "", true},
  };
  for (const Case& c : cases) {
    auto options = shell(c.script);
    options.timeLimit = 4s;
    // "Thinking..." stays quiet for 1 s, longer than this, so silence alone must not end the run.
    options.inputPromptQuiet = 300ms;
    // Empty output is no answer, so the last case runs on to the 4 s limit.
    options.wholeWhenOutputCloses = [](const std::string& out) { return !out.empty(); };
    const auto started = Clock::now();
    const auto r = CapturedRun::run(options);
    ASSERT_TRUE(r) << c.what;
    if (!c.timedOut) {
      // Below the 4 s limit, so passing means the run ended for another reason.
      EXPECT_LT(Clock::now() - started, 3s) << c.what;
    }
    EXPECT_EQ(r->askedForInput, c.asked) << c.what;
    EXPECT_EQ(r->heldAfterAnswer, c.held) << c.what;
    EXPECT_EQ(r->timedOut, c.timedOut) << c.what;
    EXPECT_EQ(r->out, c.out) << c.what;
  }
  EXPECT_TRUE(CapturedRun::looksLikeInputPrompt("Enter passphrase for key '/home/dev/.ssh/id_ed25519': "));
  EXPECT_TRUE(CapturedRun::looksLikeInputPrompt("Username for 'https://github.com': "));
  EXPECT_FALSE(CapturedRun::looksLikeInputPrompt("Reading the files:"));
  EXPECT_FALSE(CapturedRun::looksLikeInputPrompt(""));
}

TEST(CapturedRunTest, InputGoesOnStandardInput) {
  // 3 MiB is more than a pipe holds by default. Writing it all before reading would leave cat
  // blocked on its full output and the writer blocked on cat.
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
  // The script waits on its children, so run blocks and needs its own thread. The captured dir
  // stays valid because each way out below ends the process without leaving this function.
  std::thread run([&] {
    CapturedRun::run(shell("sleep 300 & echo $! > '" + (dir / "child").string() + "'; setsid sleep 300 & echo $! > '" +
                           (dir / "detached").string() + "'; echo $$ > '" + (dir / "tool").string() + "'; wait"));
  });
  run.detach();
  // All three pids must be on disk before the process ends, or the parent would have nothing to
  // look for.
  if (!pidIn(dir / "child") || !pidIn(dir / "detached") || !pidIn(dir / "tool")) std::_Exit(2);
  // SIGKILL cannot be caught, so no cleanup code in this process gets to run.
  if (std::string(mode) == "kill") ::raise(SIGKILL);
  if (std::string(mode) == "crash") ::raise(SIGSEGV);
  // Only "quit" gets this far.
  CapturedRun::stopAll(1s);
  std::_Exit(0);
}

// However Korvex ends, every process a tool started ends with it: its own
// children, and one that left for a session of its own.
TEST(CapturedRunTest, ToolsDieWithTheProcessThatStartedThem) {
  for (const char* mode : {"quit", "crash", "kill"}) {
    testing::TempDir dir;
    ::setenv("KORVEX_CAPTURED_RUN_HELPER", mode, 1);
    ::setenv("KORVEX_CAPTURED_RUN_FOLDER", dir.path().c_str(), 1);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Limits the new process to the helper, so it does not run this test again.
    std::string filter = "--gtest_filter=CapturedRunHelper.StartsAToolThenEnds";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t helper = 0;
    ASSERT_EQ(::posix_spawn(&helper, self.c_str(), nullptr, nullptr, argv, environ), 0);
    ::unsetenv("KORVEX_CAPTURED_RUN_HELPER");
    ::unsetenv("KORVEX_CAPTURED_RUN_FOLDER");
    int status = 0;
    ::waitpid(helper, &status, 0);
    for (const char* name : {"tool", "child", "detached"}) {
      // The helper has already been waited for, so its files are complete and a short wait is
      // enough.
      const pid_t pid = pidIn(dir / name, 1s);
      ASSERT_GT(pid, 0) << mode << ": " << name;
      EXPECT_TRUE(goneWithin(pid, 5s)) << mode << ": the " << name << " outlived Korvex";
      // Reached with a live process only after the check above failed; keeps a stray sleep from
      // lingering for 300 s.
      if (!gone(pid)) ::kill(pid, SIGKILL);
    }
  }
}

}  // namespace
}  // namespace korvex
