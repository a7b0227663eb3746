/*
 * Checks that queued work runs in order, that waiting really waits, and that log messages stay on
 * one line. The closures hold the test's locals by reference, so each queue test waits, by flush
 * or by destroying the queue, before it reads what they wrote.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "Platform/Concurrency.hpp"
#include "Platform/Log.hpp"

namespace korvex {
namespace {

TEST(SerialQueue, RunsInOrderOnOneThreadAndFlushWaits) {
  SerialQueue q("test");
  std::vector<int> order;
  std::set<std::thread::id> threads;
  for (int i = 0; i < 100; ++i)
    q.async([&, i] {
      // Task 0 sleeps so the other 99 pile up behind it; a queue running tasks side by side would
      // record 1 before 0.
      if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      order.push_back(i);
      threads.insert(std::this_thread::get_id());
    });
  q.flush();
  ASSERT_EQ(order.size(), 100u);  // flush saw every item queued before it
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(SerialQueue, DestructorRunsWhatIsQueued) {
  std::atomic<int> ran{0};
  {
    // The inner scope destroys the queue while tasks still wait. The counter lives outside it, so
    // late tasks still have something to count in.
    SerialQueue q;
    for (int i = 0; i < 50; ++i)
      q.async([&] {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++ran;
      });
  }
  EXPECT_EQ(ran.load(), 50);
}

TEST(SerialQueue, FlushFromManyThreads) {
  SerialQueue q;
  std::atomic<int> ran{0};
  std::vector<std::thread> ts;
  ts.reserve(4);
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 100; ++i) q.async([&] { ++ran; });
      q.flush();
    });
  for (auto& t : ts) t.join();
  q.flush();
  EXPECT_EQ(ran.load(), 400);
}

TEST(DrainableMainQueue, RunsPostedWorkOnlyWhenDrained) {
  DrainableMainQueue main;
  std::vector<int> seen;
  SerialQueue worker;
  worker.async([&] {
    main.post([&] {
      seen.push_back(1);
      main.post([&] { seen.push_back(2); });
    });
  });
  worker.flush();
  EXPECT_TRUE(seen.empty());
  // Only the outer closure is pending: the inner one is posted when the outer runs, so drain then
  // reports 2.
  EXPECT_EQ(main.pending(), 1u);
  EXPECT_EQ(main.drain(), 2u);  // work posted while draining runs too
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(main.drain(), 0u);
}

TEST(Log, OneLinePerMessageWithSubsystemAndCategory) {
  EXPECT_EQ(Log::format(Log::Level::warning, "updates", "check failed"),
            "com.holbrin.korvex[updates] warning: check failed");
  // A message cannot forge a second log line or carry terminal escapes.
  EXPECT_EQ(Log::format(Log::Level::info, "gate", "a\nb\x1b[31m"), "com.holbrin.korvex[gate] info: a b [31m");
  EXPECT_EQ(Log::format(Log::Level::error, "x", "\xFF"), "com.holbrin.korvex[x] error: \xEF\xBF\xBD");
}

}  // namespace
}  // namespace korvex
