#include "Terminal/PtyProcess.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Terminal/ProcessTerminal.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;

// Drains the main queue until `done` or the time is up.
template <typename Pred>
bool pump(DrainableMainQueue& main, Pred done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    main.drain();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  main.drain();
  return done();
}

std::string screenText(const Terminal& t) {
  std::string out;
  for (int r = 0; r < t.rows(); ++r) out += t.grid().screenRowText(r) + "\n";
  return out;
}

PtyProcess::Options bash(const std::filesystem::path& dir) {
  PtyProcess::Options o;
  o.executable = "/bin/bash";
  o.arguments = {"--norc", "--noprofile", "-i"};
  o.environment = std::vector<std::string>{"TERM=xterm-256color", "PS1=$ ", "HOME=" + dir.string(),
                                           "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
  o.workingDirectory = dir.string();
  return o;
}

TEST(PtyProcess, RealBashPrintsResizesAndExitsWithItsStatus) {
  testing::TempDir dir;
  DrainableMainQueue main;
  ProcessTerminal pt(main, 24, 80);
  std::optional<std::optional<int>> exited;
  pt.onExit = [&](std::optional<int> status) { exited = status; };
  ASSERT_TRUE(pt.start(bash(dir.path())));
  EXPECT_TRUE(pt.process().running());

  pt.send("pwd; printf 'caf\\xc3\\xa9 %s\\n' ok\n");
  ASSERT_TRUE(pump(main, [&] { return screenText(pt.terminal()).find("café ok") != std::string::npos; }))
      << screenText(pt.terminal());
  EXPECT_NE(screenText(pt.terminal()).find(dir.path().string()), std::string::npos);

  pt.resize(30, 100);
  pt.send("stty size\n");
  ASSERT_TRUE(pump(main, [&] { return screenText(pt.terminal()).find("30 100") != std::string::npos; }))
      << screenText(pt.terminal());

  pt.send("exit 7\n");
  ASSERT_TRUE(pump(main, [&] { return exited.has_value(); }));
  EXPECT_EQ(*exited, 7);
  EXPECT_EQ(pt.process().exitStatus(), 7);
  EXPECT_FALSE(pt.process().running());
}

// zsh and fish draw their prompts with more escape sequences than bash and
// ask the terminal questions; the engine answers and shows their output.
TEST(PtyProcess, RealZshAndFishRunACommandAndExitWithTheirStatus) {
  struct Shell {
    const char* path;
    std::vector<std::string> args;
    const char* command;
  };
  const std::vector<Shell> shells = {
      {"/usr/bin/zsh", {"-f", "-i"}, "echo $((6*7))x\n"},
      {"/usr/bin/fish", {"--no-config", "-i"}, "echo (math 6 \\* 7)x\n"},
  };
  for (const auto& shell : shells) {
    if (!std::filesystem::exists(shell.path)) continue;
    testing::TempDir dir;
    DrainableMainQueue main;
    ProcessTerminal pt(main, 24, 80);
    std::optional<std::optional<int>> exited;
    pt.onExit = [&](std::optional<int> status) { exited = status; };
    PtyProcess::Options o = bash(dir.path());
    o.executable = shell.path;
    o.arguments = shell.args;
    o.environment->push_back("XDG_CONFIG_HOME=" + dir.path().string());
    o.environment->push_back("XDG_DATA_HOME=" + dir.path().string());
    ASSERT_TRUE(pt.start(o)) << shell.path;
    pt.send(shell.command);
    EXPECT_TRUE(pump(main, [&] { return screenText(pt.terminal()).find("42x") != std::string::npos; }))
        << shell.path << "\n" << screenText(pt.terminal());
    pt.send("exit 3\n");
    ASSERT_TRUE(pump(main, [&] { return exited.has_value(); })) << shell.path;
    EXPECT_EQ(*exited, 3) << shell.path;
  }
}

TEST(PtyProcess, ProgramThatCannotRunExitsWith127AndSaysWhy) {
  DrainableMainQueue main;
  ProcessTerminal pt(main);
  std::optional<std::optional<int>> exited;
  pt.onExit = [&](std::optional<int> status) { exited = status; };
  PtyProcess::Options o;
  o.executable = "/nonexistent/shell";
  ASSERT_TRUE(pt.start(o));
  ASSERT_TRUE(pump(main, [&] { return exited.has_value(); }));
  EXPECT_EQ(*exited, 127);
  EXPECT_NE(screenText(pt.terminal()).find("cannot run the shell"), std::string::npos);
}

TEST(PtyProcess, TerminateHangsUpTheShellAndItsForegroundJob) {
  testing::TempDir dir;
  DrainableMainQueue main;
  ProcessTerminal pt(main);
  std::optional<std::optional<int>> exited;
  pt.onExit = [&](std::optional<int> status) { exited = status; };
  ASSERT_TRUE(pt.start(bash(dir.path())));
  pt.send("trap '' HUP; sleep 100\n");  // a shell that ignores the hang-up is killed after the grace
  std::this_thread::sleep_for(200ms);
  pt.terminate();
  ASSERT_TRUE(pump(main, [&] { return exited.has_value(); }, 5s));
  ASSERT_TRUE(exited->has_value());
  EXPECT_EQ(**exited, 128 + SIGKILL);
}

TEST(PtyProcess, ReaderBarrierRunsAfterEarlierReads) {
  testing::TempDir dir;
  DrainableMainQueue main;
  ProcessTerminal pt(main);
  ASSERT_TRUE(pt.start(bash(dir.path())));
  pt.send("echo marker-one\n");
  ASSERT_TRUE(pump(main, [&] { return screenText(pt.terminal()).find("marker-one\n") != std::string::npos; }));
  std::atomic<bool> ran{false};
  pt.process().onReaderThread([&] { ran = true; });
  ASSERT_TRUE(pump(main, [&] { return ran.load(); }, 2s));
  pt.terminate();
}

// A flood that no one parses waits in the pty: the reader stops at the
// backlog's limit (so an interrupt or an echo never waits behind megabytes),
// and every byte still arrives, parsed before the exit is told.
TEST(PtyProcess, AFloodWaitsInThePtyAndEveryByteArrivesBeforeTheExit) {
  testing::TempDir dir;
  DrainableMainQueue main;
  ProcessTerminal pt(main, 24, 80);
  std::size_t bytes = 0;
  pt.dataReceived = [&](std::string_view b) {
    bytes += b.size();
    pt.terminal().feed(b);
  };
  std::optional<std::string> lastRowAtExit;
  pt.onExit = [&](std::optional<int>) { lastRowAtExit = pt.terminal().grid().screenRowText(pt.terminal().cursor().row - 1); };
  PtyProcess::Options o = bash(dir.path());
  o.arguments = {"-c", "head -c 8000000 /dev/zero | tr '\\0' y; printf '\\ndone\\n'"};
  ASSERT_TRUE(pt.start(o));
  std::this_thread::sleep_for(300ms);  // the pty delivers far more than the limit meanwhile
  std::size_t backlog = 0;
  for (const auto& chunk : pt.process().unparsedChunks()) backlog += chunk.size();
  EXPECT_GT(backlog, 0u);
  EXPECT_LE(backlog, PtyProcess::kDefaultBacklogLimit + (64u << 10));
  ASSERT_TRUE(pump(main, [&] { return lastRowAtExit.has_value(); }, 60s));
  EXPECT_EQ(bytes, 8000000u + 8u);  // "\r\ndone\r\n"
  EXPECT_EQ(*lastRowAtExit, "done");
}

}  // namespace
}  // namespace korvex
