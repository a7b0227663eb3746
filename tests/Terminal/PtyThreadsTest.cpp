// The pty's reader and writer threads against a main thread that does what
// a pane does during a flood: parses, reads the screen as a paint would,
// resizes, types and asks the reader's queue and its backlog. Quick in every
// build; its point is the ThreadSanitizer build (KORVEX_TSAN, the program
// PtyThreadsTsan), where a data race between them fails the run.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "Terminal/ParsedBytes.hpp"
#include "Terminal/ProcessTerminal.hpp"
#include "Terminal/TerminalBacklog.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;

TEST(PtyThreads, AFloodWhileTheMainThreadPaintsResizesAndTypes) {
  DrainableMainQueue main;
  ProcessTerminal pt(main, 24, 80);
  std::size_t bytes = 0;
  countParsedBytes(pt, bytes);
  std::optional<std::optional<int>> exited;
  std::string lastRow;
  pt.onExit = [&](std::optional<int> status) {
    lastRow = pt.terminal().grid().screenRowText(pt.terminal().cursor().row - 1);
    exited = status;
  };
  PtyProcess::Options o;
  o.executable = "/bin/sh";
  // Keys typed during the flood are not echoed into the count; the child
  // reads none.
  o.arguments = {"-c", "stty -echo; head -c 6000000 /dev/zero | tr '\\0' y; printf '\\ndone\\n'"};
  ASSERT_TRUE(pt.start(o));

  int barriers = 0;
  const auto queue = TerminalBacklog::readQueue(&pt.process());
  ASSERT_TRUE(queue);
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  for (int turn = 0; !exited && std::chrono::steady_clock::now() < deadline; ++turn) {
    if (main.drain() == 0) std::this_thread::sleep_for(200us);
    std::string screen;  // what a paint reads
    for (int r = 0; r < pt.terminal().rows(); ++r) screen += pt.terminal().grid().screenRowText(r);
    if (turn % 8 == 0) pt.resize(turn % 16 == 0 ? 30 : 24, turn % 16 == 0 ? 100 : 80);
    if (bytes > 0 && turn % 5 == 0) pt.send("k");  // once the flood is on, echo is off
    if (turn % 13 == 0) {
      const auto chunks = TerminalBacklog::unparsedChunks(&pt.process());
      ASSERT_TRUE(chunks);
      queue->async([&main, &barriers] { main.post([&barriers] { ++barriers; }); });
    }
  }
  ASSERT_TRUE(exited.has_value());
  EXPECT_EQ(*exited, std::optional<int>(0));
  EXPECT_EQ(bytes, 6000000u + 8u);  // "\r\ndone\r\n"
  EXPECT_EQ(lastRow, "done");
  main.drain();
  EXPECT_GT(barriers, 0);
}

}  // namespace
}  // namespace korvex
