// A pane's reader, writer and parser threads against a main thread that
// does what a pane does during a flood: reads the screen as a paint would,
// resizes, types, asks the reader's queue and what is left to parse, and
// lets the parser run between its turns. Quick in every build; its point is
// the ThreadSanitizer build (KORVEX_TSAN, the program PtyThreadsTsan), where
// a data race between them fails the run.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "Terminal/EngineGate.hpp"
#include "Terminal/ProcessTerminal.hpp"
#include "Terminal/TerminalBacklog.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;

TEST(PtyThreads, AFloodWhileTheMainThreadPaintsResizesAndTypes) {
  DrainableMainQueue main;
  ProcessTerminal pt(main, 24, 80);
  std::optional<std::optional<int>> exited;
  std::string lastRow;
  int titles = 0;
  pt.terminal().onTitleChanged = [&](const std::string&) { ++titles; };
  int marks = 0;
  pt.terminal().registerOscHandler(133, [&](std::string_view) {
    // Run on the main thread with the engine as the string left it.
    EXPECT_EQ(pt.terminal().grid().screenRowText(pt.terminal().cursor().row), "");
    ++marks;
  });
  pt.onExit = [&](std::optional<int> status) {
    lastRow = pt.terminal().grid().screenRowText(pt.terminal().cursor().row - 1);
    exited = status;
  };
  PtyProcess::Options o;
  o.executable = "/bin/sh";
  // Keys typed during the flood are not echoed into the count; the child
  // reads none. Titles, marks and answered queries come among the text.
  o.arguments = {"-c", "stty -echo; for i in 1 2 3 4 5 6; do head -c 1000000 /dev/zero | tr '\\0' y; "
                       "printf '\\n\\033]0;t%s\\007\\033]133;A\\007\\033[6n' $i; done; printf 'done\\n'"};
  ASSERT_TRUE(pt.start(o));

  int barriers = 0;
  const auto queue = TerminalBacklog::readQueue(&pt.process());
  ASSERT_TRUE(queue);
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  for (int turn = 0; !exited && std::chrono::steady_clock::now() < deadline; ++turn) {
    main.drain();
    std::string screen;  // what a paint reads
    for (int r = 0; r < pt.terminal().rows(); ++r) screen += pt.terminal().grid().screenRowText(r);
    if (turn % 8 == 0) pt.resize(turn % 16 == 0 ? 30 : 24, turn % 16 == 0 ? 100 : 80);
    if (pt.parsedBytes() > 0 && turn % 5 == 0) pt.send("k");  // once the flood is on, echo is off
    if (turn % 13 == 0) {
      const auto chunks = TerminalBacklog::unparsedChunks(&pt);
      ASSERT_TRUE(chunks);
      queue->async([&main, &barriers] { main.post([&barriers] { ++barriers; }); });
    }
    const EngineGate::Opened parse;
    std::this_thread::sleep_for(200us);
  }
  ASSERT_TRUE(exited.has_value());
  EXPECT_EQ(*exited, std::optional<int>(0));
  // Six lines of text, their strings and "done", with the pty's "\r\n".
  EXPECT_EQ(pt.parsedBytes(), 6u * (1000000u + 2u + std::string("\033]0;t1\007\033]133;A\007\033[6n").size()) + 6u);
  EXPECT_EQ(lastRow, "done");
  EXPECT_EQ(marks, 6);
  EXPECT_GE(titles, 1);
  main.drain();
  EXPECT_GT(barriers, 0);
}

}  // namespace
}  // namespace korvex
