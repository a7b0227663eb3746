/*
 * Checks the command history both in memory and as a JSON file. In memory it covers the caps by
 * count and by size, the ids that tie an exit code to its command, and search. On disk, changes
 * queue writes once a location is set, and flushAutosave must be called before the file is looked
 * at. A load returns an error or nothing, so a false result means success. The file tests mostly
 * pair a write with a load, to show that what is written can be read back and that a file that
 * cannot be read is kept aside.
 */
#include "Command/History/CommandHistory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Json.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;

// Adds a command without request, directory or time and returns its id, which recordExit later
// needs.
std::int64_t add(CommandHistory& h, const std::string& command) {
  return h.addCommand(command, false, std::nullopt, std::nullopt, std::nullopt);
}

std::vector<std::string> commands(const CommandHistory& h) {
  std::vector<std::string> out;
  for (const auto& e : h.entries()) out.push_back(e.command);
  return out;
}

TEST(CommandHistory, CapIdsAndFirstExitWins) {
  // A cap of zero or less behaves like 1: the newest command is kept.
  for (std::int64_t cap : {0, -5, 1}) {
    CommandHistory h(cap);
    add(h, "a");
    add(h, "b");
    EXPECT_EQ(commands(h), std::vector<std::string>{"b"}) << cap;
  }
  CommandHistory h(3);
  // Five commands get ids 0 to 4, and a cap of 3 leaves ids 2 to 4. Ids are not positions: c2
  // comes first but keeps id 2.
  for (const char* c : {"c0", "c1", "c2", "c3", "c4"}) add(h, c);
  EXPECT_EQ(commands(h), (std::vector<std::string>{"c2", "c3", "c4"}));
  h.recordExit(9, 0);  // dropped by the cap
  // The exit code comes first and the id second, so this gives c3, whose id is 3, the code 2.
  h.recordExit(2, 3);
  h.recordExit(5, 3);  // the first exit code stays
  const auto recent = h.recentWithExit(40);
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0], (std::pair<std::string, std::optional<std::int32_t>>{"c2", std::nullopt}));
  EXPECT_EQ(recent[1].second, 2);
  EXPECT_TRUE(h.recentWithExit(0).empty());
  EXPECT_EQ(add(h, "c5"), 5);
  h.clearHistory();
  EXPECT_TRUE(h.entries().empty());
  EXPECT_EQ(add(h, "c6"), 6);  // ids go on after clearing
}

TEST(CommandHistory, SearchFoldsCaseAndReadsTheRequest) {
  CommandHistory h(10);
  add(h, "git status");
  h.addCommand("ls -la", true, "List ALL files", std::nullopt, std::nullopt);
  add(h, "make");
  // A query of nothing but white space matches every entry.
  EXPECT_EQ(h.searchHistory("  \n").size(), 3u);
  const auto git = h.searchHistory("GIT");
  ASSERT_EQ(git.size(), 1u);
  EXPECT_EQ(git[0].command, "git status");
  // Matches "List ALL files", the request that was typed, although the command "ls -la" contains
  // neither word.
  const auto all = h.searchHistory("all files");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].command, "ls -la");
  EXPECT_TRUE(all[0].isTranslated);
  // The last two entries come oldest first, so "ls -la" stands before "make".
  EXPECT_EQ(h.getLastCommands(2).front().command, "ls -la");
}

class HistoryFile : public ::testing::Test {
 protected:
  stdfs::path file() const { return dir_ / "history.json"; }
  testing::TempDir dir_;
};

TEST_F(HistoryFile, WritesAtomicallyPrivateAndLeavesAbsentKeysOut) {
  CommandHistory h(10);
  add(h, "before");  // no location yet: nothing written
  h.flushAutosave();
  EXPECT_FALSE(stdfs::exists(file()));
  h.setAutosaveURL(file());
  // The file counts seconds from the start of 2001 UTC, which is 978,307,200 seconds after the
  // Unix epoch. This moment is therefore written as 100.
  const auto t = std::chrono::system_clock::from_time_t(978'307'200 + 100);
  const auto id = h.addCommand("ls", true, "list", "/tmp", t);
  h.recordExit(-3, id);
  h.flushAutosave();
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // Only the owner may read or write the file, since commands can contain private text.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto doc = json::parse(testing::readFile(file()));
  ASSERT_EQ(doc.size(), 2u);
  // Optional fields without a value are left out, not written as null. The entry added before a
  // location was set is here too, because a write covers the whole list.
  EXPECT_EQ(doc[0], json::Json::parse(R"({"command":"before","isTranslated":false})"));
  EXPECT_EQ(doc[1]["exitCode"], -3);
  EXPECT_EQ(doc[1]["cwd"], "/tmp");
  EXPECT_DOUBLE_EQ(doc[1]["timestamp"].get<double>(), 100.0);
  EXPECT_EQ(doc[1]["originalInput"], "list");
  for (const auto& entry : stdfs::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename(), "history.json");  // no temporary left behind

  CommandHistory back(10);
  EXPECT_FALSE(back.loadFromFile(file()));
  EXPECT_EQ(back.entries(), h.entries());

  // The file keeps both entries until the next change to the history; clearing it below is such a
  // change and writes an empty list.
  h.setMaxSize(1);  // shortens the list, not the file
  h.flushAutosave();
  EXPECT_EQ(json::parse(testing::readFile(file())).size(), 2u);
  h.clearHistory();
  h.flushAutosave();
  EXPECT_EQ(testing::readFile(file()), "[]");
}

TEST_F(HistoryFile, LoadKeepsTheNewestAndNumbersThemAfresh) {
  std::string text = "[";
  for (int i = 0; i < 12; ++i)
    text += std::string(i ? "," : "") + R"({"command":"c)" + std::to_string(i) +
            R"(","isTranslated":false,"exitCode":null,"cwd":null,"timestamp":null,"extra":1})";
  // Twelve entries meet a cap of 10, so c0 and c1 are dropped. Null counts as absent, and the
  // unknown key is ignored.
  testing::writeFile(file(), text + "]");
  CommandHistory h(10);
  EXPECT_FALSE(h.loadFromFile(file()));
  ASSERT_EQ(h.entries().size(), 10u);
  EXPECT_EQ(h.entries().front().command, "c2");
  EXPECT_FALSE(h.entries().front().exitCode);
  // The ten loaded entries are numbered 0 to 9 whatever their place in the file, so id 9 is the
  // last one and the next command gets 10.
  h.recordExit(1, 9);
  EXPECT_EQ(h.entries().back().exitCode, 1);
  EXPECT_EQ(add(h, "next"), 10);
}

// Every date the reader accepts is written back as the same date.
TEST(CommandHistoryDates, AcceptedDatesRoundTripExactly) {
  // Seconds relative to 2001, so -978307200 is the Unix epoch. The values include fractions and
  // dates about 250 years away on either side.
  for (const double seconds : {0.0, 1.5, -978307200.0, 1.2345678, 788918400.123456, 7.9e9, -7.9e9, 1e-7}) {
    const std::string file = R"([{"command":"a","isTranslated":false,"timestamp":)" + nlohmann::json(seconds).dump() +
                             "}]";
    std::string error;
    const auto first = CommandHistory::decode(file, &error);
    ASSERT_TRUE(first) << seconds << ": " << error;
    ASSERT_TRUE(first->at(0).timestamp);
    CommandHistory h(10);
    h.addCommand("a", false, std::nullopt, std::nullopt, first->at(0).timestamp);
    const auto again = CommandHistory::decode(CommandHistory::encode(h.entries()));
    ASSERT_TRUE(again) << seconds;
    // The first decoding may round to the clock's tick, but after that the date must stay exactly
    // the same, or it would drift with each save.
    EXPECT_EQ(again->at(0).timestamp, first->at(0).timestamp) << seconds;
    const auto since = std::chrono::duration<double>(
        *first->at(0).timestamp - std::chrono::system_clock::time_point(std::chrono::seconds(978307200)));
    // Allows for that rounding when comparing with the number that was put in.
    EXPECT_NEAR(since.count(), seconds, 1e-6) << seconds;
  }
  std::string error;
  // One bad entry fails the whole list, and the message counts entries from 1.
  EXPECT_FALSE(CommandHistory::decode(R"([{"command":"a","isTranslated":false},
      {"command":"b","isTranslated":false,"timestamp":1e300}])",
                                      &error));
  EXPECT_NE(error.find("History entry 2"), std::string::npos) << error;
}

// Every unreadable file fails the load, leaves the history as it was and is
// moved aside, so the first change after start-up cannot write over it.
TEST_F(HistoryFile, UnreadableFilesAreSetAsideBeforeAnyWrite) {
  // Each case breaks one rule: 2147483648 is one more than a signed 32-bit number holds, the byte
  // 0xff cannot occur in UTF-8, and the last file is one byte over the limit.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"missing isTranslated", R"([{"command":"a"}])"},
      {"date as text", R"([{"command":"a","isTranslated":false,"timestamp":"2024-01-01T00:00:00Z"}])"},
      {"exit beyond 32 bits", R"([{"command":"a","isTranslated":false,"exitCode":2147483648}])"},
      {"date past what the clock holds", R"([{"command":"a","isTranslated":false,"timestamp":1e10}])"},
      {"date far past what the clock holds", R"([{"command":"a","isTranslated":false,"timestamp":1e15}])"},
      {"date long before", R"([{"command":"a","isTranslated":false,"timestamp":-1e10}])"},
      {"not an array", R"({"command":"a"})"},
      {"truncated", R"([{"command":"a","isTranslated":fa)"},
      {"nested too deep", std::string(600, '[') + std::string(600, ']')},
      {"not UTF-8", "[{\"command\":\"\xff\",\"isTranslated\":false}]"},
      {"too large", std::string(static_cast<std::size_t>(CommandHistory::maximumFileBytes) + 1, ' ')},
  };
  for (const auto& [name, content] : cases) {
    // Starts each case in an empty directory, so a file set aside by an earlier case cannot be
    // mistaken for this one's.
    stdfs::remove_all(dir_.path());
    stdfs::create_directories(dir_.path());
    testing::writeFile(file(), content);
    CommandHistory h(10);
    add(h, "kept");
    const auto failure = h.loadFromFile(file());
    ASSERT_TRUE(failure) << name;
    EXPECT_EQ(commands(h), std::vector<std::string>{"kept"}) << name;
    ASSERT_TRUE(failure->setAsideTo) << name;
    EXPECT_EQ(testing::readFile(*failure->setAsideTo), content) << name;
    // The location is set only after the load has moved the bad file away. The write that follows
    // goes to the usual name and must leave the set-aside bytes alone.
    h.setAutosaveURL(file());
    add(h, "new");
    h.flushAutosave();
    EXPECT_EQ(testing::readFile(*failure->setAsideTo), content) << name;
    // The file now holds "kept" and "new": the failed load took nothing from the list in memory.
    EXPECT_EQ(json::parse(testing::readFile(file())).size(), 2u) << name;
  }
}

TEST_F(HistoryFile, SizeLimitIsExact) {
  // Exactly the limit is read (and fails only as JSON); one byte more is too large.
  std::string atLimit = "[]" + std::string(static_cast<std::size_t>(CommandHistory::maximumFileBytes) - 2, ' ');
  testing::writeFile(file(), atLimit);
  CommandHistory h(10);
  // Spaces after "[]" are valid JSON, so a file of exactly the limit loads as an empty list.
  EXPECT_FALSE(h.loadFromFile(file()));
  testing::writeFile(file(), atLimit + " ");
  const auto failure = h.loadFromFile(file());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, CommandHistory::LoadError::Kind::historyFileTooLarge);
  // The limit is 16,777,216 bytes, and the added space makes it one more.
  EXPECT_EQ(failure->actualBytes, 16'777'217u);
  EXPECT_EQ(failure->maximumBytes, 16'777'216);
  // A missing file is only missing: nothing to set aside.
  const auto missing = h.loadFromFile(dir_ / "absent.json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->kind, CommandHistory::LoadError::Kind::missing);
  EXPECT_FALSE(missing->setAsideTo);
}

TEST_F(HistoryFile, LoadRemovesStaleTemporaries) {
  testing::writeFile(file(), "[]");
  const auto stale = dir_ / ".history.json.tmp-0123456789ab";
  testing::writeFile(stale, "[{\"command\":\"half\"");
  const auto old = stdfs::file_time_type::clock::now() - std::chrono::hours(1);
  // Dated an hour back, so the test does not depend on a just-written temporary being removed.
  stdfs::last_write_time(stale, old);
  CommandHistory h(10);
  EXPECT_FALSE(h.loadFromFile(file()));
  EXPECT_FALSE(stdfs::exists(stale));
}

TEST_F(HistoryFile, FlushWaitsForEveryQueuedWrite) {
  // A cap far above 200, so any missing command points to the writing and not to the cap.
  CommandHistory h(100'000);
  h.setAutosaveURL(file());
  for (int i = 0; i < 200; ++i) add(h, "command " + std::to_string(i));
  h.flushAutosave();
  const auto doc = json::parse(testing::readFile(file()));
  ASSERT_EQ(doc.size(), 200u);
  EXPECT_EQ(doc.back()["command"], "command 199");
}

// Long commands at the default cap would outgrow what a load reads: the
// writer gives up the oldest, so what it writes always reads back whole.
TEST_F(HistoryFile, WhatIsWrittenStaysWithinWhatALoadReads) {
  const auto limit = static_cast<std::size_t>(CommandHistory::maximumFileBytes);
  CommandHistory h(10'000);
  // 10,000 commands of more than 1,700 bytes need over 17,000,000 bytes, more than the limit of
  // 16,777,216, so the size bound applies before the count cap does.
  const std::string padding(1'700, 'x');
  for (int i = 0; i < 10'000; ++i) add(h, "echo " + std::to_string(i) + " " + padding);
  // The list in memory is shortened too, not just the file, so the two stay equal.
  ASSERT_LT(h.entries().size(), 10'000u);
  EXPECT_EQ(h.entries().back().command, "echo 9999 " + padding);
  // An exit code makes the newest entry longer: the bound still holds.
  h.setAutosaveURL(file());
  const auto last = add(h, "tail " + padding);
  // The exit code is added after the entry was accepted and makes it longer, so the size has to be
  // checked here as well as when adding.
  h.recordExit(2147483647, last);
  h.flushAutosave();
  const auto size = stdfs::file_size(file());
  EXPECT_LE(size, limit);
  // The check below adds one byte for the comma and the length of one more entry. It fails if the
  // writer gives up more than it needs to.
  const std::size_t kept = h.entries().size();
  // One entry more would not have fitted.
  EXPECT_GT(
      size + 1 +
          ("{\"command\":\"echo " + std::to_string(10'000 - kept + 1) + " " + padding + "\",\"isTranslated\":false}")
              .size(),
      limit);
  CommandHistory again(10'000);
  EXPECT_FALSE(again.loadFromFile(file()));
  EXPECT_EQ(again.entries(), h.entries());
}

// A file past the limit (an older version's, another writer's) gives up its
// oldest entries, never the whole history; the whole file is kept beside.
TEST_F(HistoryFile, ATooLargeFileKeepsItsNewestEntries) {
  const auto limit = static_cast<std::size_t>(CommandHistory::maximumFileBytes);
  std::vector<HistoryEntry> written;
  // 12,000 commands with 1,700 bytes of padding come to at least 20,400,000 bytes, well past the
  // limit. Each command also contains text that looks like the border between two entries, so a
  // recovery that cuts at such text without regard to quoting would go wrong.
  const std::string padding(1'700, 'y');
  written.reserve(12'000);
  for (int i = 0; i < 12'000; ++i)
    written.push_back({"echo " + std::to_string(i) + " \"},{\\\"command\\\":\" " + padding, i % 2 == 0, std::nullopt, i,
                       "/tmp", std::nullopt});
  const std::string bytes = CommandHistory::encode(written);
  ASSERT_GT(bytes.size(), limit);
  struct Case {
    const char* name;
    std::string content;
    bool recovers;
  };
  // The second file is valid JSON, but its tail holds no entries to recover. The third lacks its
  // last two bytes, so its list is not closed.
  const std::vector<Case> cases = {
      {"entries of our writer", bytes, true},
      {"a tail that is no list", std::string(limit, ' ') + "[]", false},
      {"a broken last entry", bytes.substr(0, bytes.size() - 2), false},
  };
  for (const auto& c : cases) {
    stdfs::remove_all(dir_.path());
    stdfs::create_directories(dir_.path());
    testing::writeFile(file(), c.content);
    CommandHistory h(100'000);
    add(h, "before");
    const auto failure = h.loadFromFile(file());
    // An error is returned even when entries are recovered; droppedEntries having a value is what
    // tells the two outcomes apart.
    ASSERT_TRUE(failure) << c.name;
    EXPECT_EQ(failure->kind, CommandHistory::LoadError::Kind::historyFileTooLarge) << c.name;
    EXPECT_EQ(failure->actualBytes, c.content.size()) << c.name;
    ASSERT_TRUE(failure->setAsideTo) << c.name;
    EXPECT_EQ(failure->setAsideTo->filename(), "history.json.too-large") << c.name;
    EXPECT_EQ(testing::readFile(*failure->setAsideTo), c.content) << c.name;
    if (!c.recovers) {
      EXPECT_FALSE(failure->droppedEntries) << c.name;
      EXPECT_EQ(commands(h), std::vector<std::string>{"before"}) << c.name;
      // Nothing could be recovered, so the list keeps what it held before the load, and the checks
      // on kept entries do not apply.
      continue;
    }
    ASSERT_TRUE(failure->droppedEntries) << c.name;
    const auto& kept = h.entries();
    EXPECT_EQ(failure->keptEntries, kept.size());
    EXPECT_EQ(*failure->droppedEntries + kept.size(), written.size());
    // The kept entries are exactly the end of the written list, in order. The command "before" is
    // gone, so a recovery replaces the list as a normal load does.
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), written.end() - static_cast<std::ptrdiff_t>(kept.size())));
    // What it writes next reads back whole.
    h.setAutosaveURL(file());
    // The recovered list is close to the size limit, so adding to it shows that the next write
    // still stays within what a load accepts.
    add(h, "after");
    h.flushAutosave();
    CommandHistory again(100'000);
    EXPECT_FALSE(again.loadFromFile(file()));
    EXPECT_EQ(again.entries(), h.entries());
  }
}

}  // namespace
}  // namespace korvex
