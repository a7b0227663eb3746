#include "Terminal/PtyProcess.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "Terminal/EngineGate.hpp"
#include "Terminal/ProcessTerminal.hpp"
#include "Terminal/TerminalBacklog.hpp"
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
    const EngineGate::Opened parse;  // the pane's parser runs while this thread sleeps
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
        << shell.path << "\n"
        << screenText(pt.terminal());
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

// Live: neither gone nor a zombie waiting for its parent.
bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool goneWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (alive(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return !alive(pid);
}

// The foreground job ignores the hang-up (an ignored signal survives exec),
// and so may the shell; either way nothing the pane started outlives it.
TEST(PtyProcess, TerminateHangsUpTheShellAndItsForegroundJob) {
  struct Case {
    const char* name;
    const char* shellPrefix;  // what the shell runs before the job
    int status;
  };
  const std::vector<Case> cases = {
      {"shell ignores it", "trap '' HUP; ", 128 + SIGKILL},
      {"shell hears it", "", 128 + SIGHUP},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    DrainableMainQueue main;
    ProcessTerminal pt(main);
    std::optional<std::optional<int>> exited;
    pt.onExit = [&](std::optional<int> status) { exited = status; };
    ASSERT_TRUE(pt.start(bash(dir.path())));
    const auto pidFile = dir.path() / "job.pid";
    pt.send(std::string(c.shellPrefix) +
            "sh -c 'trap \"\" HUP; echo $$ > job.pid.new; mv job.pid.new job.pid; exec sleep 100'\n");
    ASSERT_TRUE(pump(main, [&] { return std::filesystem::exists(pidFile); })) << c.name << "\n"
                                                                              << screenText(pt.terminal());
    const pid_t job = std::stoi(testing::readFile(pidFile));
    ASSERT_TRUE(alive(job)) << c.name;
    pt.terminate();
    ASSERT_TRUE(pump(
        main, [&] { return exited.has_value(); }, 5s))
        << c.name;
    ASSERT_TRUE(exited->has_value()) << c.name;
    EXPECT_EQ(**exited, c.status) << c.name;
    EXPECT_TRUE(goneWithin(job, 5s)) << c.name << ": the foreground job " << job << " outlived the pane";
  }
}

// Closing a pane never waits for its child: the reader carries out the
// grace and the kill after the pane and its main queue have gone.
TEST(PtyProcess, ClosingAPaneLeavesTheWaitForTheChildToTheReader) {
  testing::TempDir dir;
  pid_t shell = -1;
  {
    DrainableMainQueue main;
    ProcessTerminal pt(main);
    ASSERT_TRUE(pt.start(bash(dir.path())));
    pt.send("trap '' HUP; printf 'tr%s\\n' apped\n");
    ASSERT_TRUE(pump(main, [&] { return screenText(pt.terminal()).find("trapped\n") != std::string::npos; }))
        << screenText(pt.terminal());
    shell = pt.process().pid();
  }
  EXPECT_TRUE(alive(shell)) << "the pane waited for its child to go";
  EXPECT_TRUE(goneWithin(shell, 5s));
}

// A child that floods the pty and ignores the hang-up still dies when its
// pane closes: the reader, with no one taking its chunks, keeps meeting the
// kill deadline.
TEST(PtyProcess, AFloodingChildThatIgnoresTheHangUpDiesWithItsPane) {
  testing::TempDir dir;
  pid_t child = -1;
  {
    DrainableMainQueue main;
    ProcessTerminal pt(main);
    PtyProcess::Options o = bash(dir.path());
    o.arguments = {"-c", "trap '' HUP; exec yes"};
    ASSERT_TRUE(pt.start(o));
    child = pt.process().pid();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!pt.process().readerHeld() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(pt.process().readerHeld());
  }
  EXPECT_TRUE(goneWithin(child, 10s));
}

// The lowest `spare` free descriptor numbers stay usable, no others.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(int spare) {
    std::set<int> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      open.insert(std::stoi(entry.path().filename().string()));
    rlim_t limit = 0;
    for (int free = 0; free < spare || open.count(static_cast<int>(limit)); ++limit)
      if (!open.count(static_cast<int>(limit))) ++free;
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// Each open descriptor with what it names.
std::string openDescriptors() {
  std::string out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    out += entry.path().filename().string() + ">" + std::filesystem::read_symlink(entry, ec).string() + " ";
  return out;
}

// Readers of panes closed before (in earlier tests) let go of their pty.
bool earlierPanesSettled() {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (openDescriptors().find("/dev/ptmx") != std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A start that cannot make every descriptor it needs fails with the reason
// and leaves nothing behind; one that can gives a pane that works.
TEST(PtyProcess, StartFailsWholeOrWorksWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' thread start breaks when no descriptor is free";
#endif
  PtyProcess::Options cat;
  cat.executable = "/bin/cat";
  cat.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
  std::set<bool> outcomes;
  ASSERT_TRUE(earlierPanesSettled());
  for (int spare = 0; spare <= 6; ++spare) {
    DrainableMainQueue main;
    PtyProcess p(main);
    std::string read;
    std::optional<std::optional<int>> exited;
    p.onData = [&] {
      for (const auto& chunk : p.takeChunks()) read += chunk;
    };
    p.onExit = [&](std::optional<int> status) { exited = status; };
    const std::string before = openDescriptors();
    bool started = false;
    {
      DescriptorLimit limit(spare);
      started = p.start(cat);
    }
    outcomes.insert(started);
    if (!started) {
      EXPECT_FALSE(p.error().empty()) << spare;
      EXPECT_FALSE(p.running()) << spare;
      EXPECT_EQ(openDescriptors(), before) << spare << " spare: " << p.error();
      continue;
    }
    p.write("ping\n");
    EXPECT_TRUE(pump(
        main, [&] { return read.find("ping\r\nping\r\n") != std::string::npos; }, 5s))
        << spare << " spare: " << read;
    p.terminate();
    EXPECT_TRUE(pump(
        main, [&] { return exited.has_value(); }, 5s))
        << spare;
  }
  EXPECT_EQ(outcomes, (std::set<bool>{false, true}));
}

// The parser runs off the main thread, but the main thread's handlers see
// the stream as if they had parsed it: in order, each with the screen as its
// string left it, and a mark the parser waits after still counts as printed
// and not handled (the session looks for it among the unparsed bytes).
TEST(PtyProcess, HandlersRunInStreamOrderWithTheScreenTheirStringLeft) {
  testing::TempDir dir;
  DrainableMainQueue main;
  ProcessTerminal pt(main, 24, 80);
  std::vector<std::string> seen;
  const auto row = [&] { return pt.terminal().grid().screenRowText(0); };
  pt.terminal().onTitleChanged = [&](const std::string& title) { seen.push_back("title " + title + " " + row()); };
  pt.terminal().onBell = [&] { seen.push_back("bell " + row()); };
  pt.terminal().registerOscHandler(133,
                                   [&](std::string_view p) { seen.push_back("mark " + std::string(p) + " " + row()); });
  pt.terminal().registerOscHandler(7,
                                   [&](std::string_view p) { seen.push_back("dir " + std::string(p) + " " + row()); });
  PtyProcess::Options o = bash(dir.path());
  o.arguments = {"-c", "printf 'a\\033]0;T\\007\\033]133;D;0\\007b\\a\\033]7;file:///x\\033\\\\c'; sleep 0.3; "
                       "printf 'd\\033]133;A\\007e'; sleep 5"};
  ASSERT_TRUE(pt.start(o));
  // The main thread lets the parser run but does not come round: the parser
  // waits after the first mark, which counts as unhandled.
  {
    const EngineGate::Opened parse;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(row(), "a");
  const auto chunks = TerminalBacklog::unparsedChunks(&pt);
  ASSERT_TRUE(chunks);
  EXPECT_EQ(TerminalBacklog::semanticMarkPayloadsNewestFirst(pt.parsedTail(), *chunks).all(),
            std::vector<std::string>{"D;0"});
  ASSERT_TRUE(pump(main, [&] { return seen.size() >= 5; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"title T a", "mark D;0 a", "bell ab", "dir file:///x ab", "mark A abcd"}));
  EXPECT_TRUE(pump(main, [&] { return row() == "abcde"; })) << row();
  EXPECT_TRUE(TerminalBacklog::semanticMarkPayloadsNewestFirst(pt.parsedTail(), pt.unparsedChunks()).all().empty());
  pt.terminate();
  pump(
      main, [] { return false; }, 100ms);
}

// A parser far ahead of a main thread that does not come round stops, and
// with it the reader and the child: what waits is bounded.
TEST(PtyProcess, AParserFarAheadOfTheMainThreadWaitsForIt) {
  testing::TempDir dir;
  DrainableMainQueue main;
  ProcessTerminal pt(main, 24, 80);
  PtyProcess::Options o = bash(dir.path());
  o.arguments = {"-c", "exec yes"};
  ASSERT_TRUE(pt.start(o));
  // The main thread lets the parser run but never takes its notices.
  std::uint64_t parsed = 0;
  bool settled = false;
  for (const auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
    {
      const EngineGate::Opened parse;
      std::this_thread::sleep_for(50ms);
    }
    const std::uint64_t now = pt.parsedBytes();
    settled = now >= ProcessTerminal::kFarAheadBytes && now == parsed && pt.process().readerHeld();
    if (settled) break;
    parsed = now;
  }
  ASSERT_TRUE(settled) << parsed;
  EXPECT_LE(parsed, ProcessTerminal::kFarAheadBytes + (64u << 10));
  // Once the main thread comes round, the flood goes on.
  const std::uint64_t before = pt.parsedBytes();
  ASSERT_TRUE(pump(main, [&] { return pt.parsedBytes() > before + (1u << 20); }));
  pt.terminate();
  pump(
      main, [] { return false; }, 100ms);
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
  ASSERT_TRUE(pump(
      main, [&] { return ran.load(); }, 2s));
  pt.terminate();
}

// A flood that is not parsed (the main thread holds the engines while it
// sleeps here) waits in the pty: the reader stops at the backlog's limit (so an interrupt or an echo never waits behind
// megabytes), and every byte still arrives, parsed before the exit is told.
TEST(PtyProcess, AFloodWaitsInThePtyAndEveryByteArrivesBeforeTheExit) {
  testing::TempDir dir;
  DrainableMainQueue main;
  ProcessTerminal pt(main, 24, 80);
  std::optional<std::string> lastRowAtExit;
  pt.onExit = [&](std::optional<int>) {
    lastRowAtExit = pt.terminal().grid().screenRowText(pt.terminal().cursor().row - 1);
  };
  PtyProcess::Options o = bash(dir.path());
  o.arguments = {"-c", "head -c 8000000 /dev/zero | tr '\\0' y; printf '\\ndone\\n'"};
  ASSERT_TRUE(pt.start(o));
  std::this_thread::sleep_for(300ms);  // the pty delivers far more than the limit meanwhile
  std::size_t backlog = 0;
  for (const auto& chunk : pt.process().unparsedChunks()) backlog += chunk.size();
  EXPECT_GT(backlog, 0u);
  EXPECT_LE(backlog, PtyProcess::kDefaultBacklogLimit + (64u << 10));
  ASSERT_TRUE(pump(
      main, [&] { return lastRowAtExit.has_value(); }, 60s));
  EXPECT_EQ(pt.parsedBytes(), 8000000u + 8u);  // "\r\ndone\r\n"
  EXPECT_EQ(*lastRowAtExit, "done");
}

// The reader joins reads and the parser takes them in slices, between the
// main thread's turns: none of that may change what the screen and the scroll-back show.
// A flood of colours, wide and combining characters and long wrapped lines,
// `cat` through a real pty, against the same bytes fed a few at a time (the
// pty turns each "\n" into "\r\n").
TEST(PtyProcess, AFloodThroughThePtyShowsWhatTheSameBytesShowFedSlowly) {
  testing::TempDir dir;
  std::string flood;
  const char* const words[] = {
      "plain", "caf\xc3\xa9", "\xe4\xb8\xad\xe6\x96\x87", "e\xcc\x81t\xc3\xa9", "\xf0\x9f\x98\x80", "x"};
  for (std::size_t i = 0; flood.size() < (3u << 20); ++i) {
    const std::size_t width = i % 9 == 0 ? 230 : 70;  // now and then a line that wraps twice
    for (std::size_t col = 0, w = i; col < width; ++w, col += 8) {
      const std::size_t n = (i * 31 + w * 7) % 256;
      if (w % 4 == 0)
        flood += "\x1b[1;38;5;" + std::to_string(n) + ";48;5;" + std::to_string(255 - n) + "m";
      else if (w % 4 == 1)
        flood += "\x1b[38;2;" + std::to_string(n) + ";40;" + std::to_string(255 - n) + "m";
      else if (w % 4 == 2)
        flood += "\x1b[4;3" + std::to_string(n % 8) + "m";
      flood += words[w % std::size(words)];
      flood += "\x1b[0m\t";
    }
    flood += '\n';
  }
  const auto file = dir.path() / "flood.txt";
  std::ofstream(file, std::ios::binary) << flood;

  DrainableMainQueue main;
  ProcessTerminal pt(main, 24, 80);
  bool exited = false;
  pt.onExit = [&](std::optional<int>) { exited = true; };
  PtyProcess::Options o;
  o.executable = "/bin/cat";
  o.arguments = {file.string()};
  ASSERT_TRUE(pt.start(o));
  ASSERT_TRUE(pump(
      main, [&] { return exited; }, 60s));

  Terminal slow(24, 80);
  std::string translated;
  for (char c : flood) translated += c == '\n' ? std::string("\r\n") : std::string(1, c);
  constexpr std::size_t steps[] = {1, 2, 3, 5, 7, 11, 13};
  for (std::size_t off = 0, k = 0; off < translated.size(); off += steps[k++ % std::size(steps)])
    slow.feed(std::string_view(translated).substr(off, steps[k % std::size(steps)]));

  const TerminalGrid& a = pt.terminal().grid();
  const TerminalGrid& b = slow.grid();
  ASSERT_EQ(a.oldestLine(), b.oldestLine());
  ASSERT_EQ(a.screenTopLine(), b.screenTopLine());
  EXPECT_EQ(pt.terminal().cursor(), slow.cursor());
  for (std::int64_t line = a.oldestLine(); line < a.screenTopLine() + a.rows(); ++line) {
    const TerminalRow* ra = a.line(line);
    const TerminalRow* rb = b.line(line);
    ASSERT_TRUE(ra && rb) << line;
    ASSERT_EQ(a.lineText(line), b.lineText(line)) << line;
    ASSERT_EQ(ra->wrapped, rb->wrapped) << line;
    ASSERT_EQ(ra->marks, rb->marks) << line;
    for (std::size_t c = 0; c < 80; ++c) {
      const TerminalCell blank{};
      const TerminalCell& ca = c < ra->cells.size() ? ra->cells[c] : blank;
      const TerminalCell& cb = c < rb->cells.size() ? rb->cells[c] : blank;
      ASSERT_TRUE(ca == cb) << "line " << line << " column " << c;
    }
  }
}

}  // namespace
}  // namespace korvex
