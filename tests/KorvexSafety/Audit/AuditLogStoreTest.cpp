#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "KorvexSafety/Audit/AuditLogStore.hpp"
#include "KorvexSafety/Audit/SecurityLog.hpp"
#include "Platform/Crypto.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using Tier = RiskAssessment::Tier;

const AuditLogStore::HashFunction kHash = AuditLogStore::sha256Hash;

SecurityLog::Entry entry(std::string command, std::optional<Uuid> session = std::nullopt) {
  return {Uuid::random(),
          std::chrono::system_clock::now(),
          std::move(command),
          Tier::destructive,
          true,
          SecurityLog::Decision::confirmed,
          session,
          std::nullopt};
}

std::vector<std::string> fileLines(const stdfs::path& path) {
  std::vector<std::string> out;
  const std::string data = testing::readFile(path);
  for (auto piece : text::split(data, '\n')) {
    if (!piece.empty()) out.emplace_back(piece);
  }
  return out;
}

std::vector<std::string> keysOf(const std::string& line) {
  std::vector<std::string> keys;
  const auto object = json::parseOrdered(line);
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

mode_t modeOf(const stdfs::path& p) {
  struct stat info {};
  ::stat(p.c_str(), &info);
  return info.st_mode & 07777;
}

struct AuditFixture : ::testing::Test {
  testing::TempDir dir;
  stdfs::path folder = dir / "Korvex";
  stdfs::path live = folder / "security-audit.jsonl";
  // Opened, with the chain restored (that runs on the store's queue).
  std::unique_ptr<AuditLogStore> open(std::int64_t cap = AuditLogStore::defaultMaxBytes) {
    auto store = std::make_unique<AuditLogStore>(live, cap, kHash,
                                                 [this](const AuditLogStore::Opening& o) { opening = o; });
    store->flush();
    return store;
  }
  AuditLogStore::Opening opening;
};

TEST_F(AuditFixture, AppendsChainedLinesInCanonicalForm) {
  auto store = open();
  const Uuid session = Uuid::random();
  const auto withSession = entry("rm -rf \"build\"/ — done\t\\", session);
  store->appendDecision(withSession);
  store->appendDecision(entry("ls"));
  store->appendExit(withSession.id, -9, std::chrono::system_clock::now());
  store->flush();

  const auto raw = fileLines(live);
  ASSERT_EQ(raw.size(), 3u);
  EXPECT_EQ(keysOf(raw[0]), (std::vector<std::string>{"ai", "command", "decision", "hash", "id", "kind", "prevHash",
                                                      "seq", "session", "tier", "ts"}));
  EXPECT_EQ(keysOf(raw[1]), (std::vector<std::string>{"ai", "command", "decision", "hash", "id", "kind", "prevHash",
                                                      "seq", "tier", "ts"}));
  EXPECT_EQ(keysOf(raw[2]), (std::vector<std::string>{"exit", "hash", "id", "kind", "prevHash", "seq", "ts"}));
  EXPECT_NE(raw[0].find(R"("command":"rm -rf \"build\"/ — done\t\\")"), std::string::npos) << raw[0];
  EXPECT_EQ(raw[0].find(' ', raw[0].find("\"decision\"")), raw[0].find("& ran") - 1);  // compact apart from texts

  const auto lines = store->readLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].seq, 0);
  EXPECT_EQ(lines[0].prevHash, AuditLogStore::genesisHash());
  EXPECT_EQ(lines[0].hash, crypto::sha256Hex(lines[0].payloadData()));
  EXPECT_EQ(lines[0].decision, "Confirmed & ran");
  EXPECT_EQ(lines[0].tier, 2);
  EXPECT_EQ(lines[0].ai, true);
  EXPECT_EQ(lines[0].session, session.toString());
  EXPECT_EQ(lines[0].id, withSession.id.toString());
  EXPECT_EQ(lines[0].ts, AuditLogStore::millisSince1970(withSession.date));
  EXPECT_EQ(lines[2].id, lines[0].id);
  EXPECT_EQ(lines[2].exit, -9);
  EXPECT_EQ(lines[2].prevHash, lines[1].hash);
  EXPECT_EQ(lines[0].canonicalText(), raw[0]);
  EXPECT_TRUE(AuditLogStore::verify(lines, kHash));

  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(live), 0600u);
}

TEST_F(AuditFixture, VerificationFailsAtTheTamperedLine) {
  {
    auto store = open();
    for (int i = 0; i < 5; ++i) store->appendDecision(entry("echo " + std::to_string(i)));
  }
  auto lines = open()->readLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(AuditLogStore::verify(lines, kHash));
  EXPECT_TRUE(AuditLogStore::verify({}, kHash));
  EXPECT_TRUE(AuditLogStore::verify({lines.begin(), lines.end() - 2}, kHash));  // cut at the end

  // One byte of a command changed on disk.
  std::string data = testing::readFile(live);
  data[data.find("echo 2") + 5] = '7';
  testing::writeFile(live, data);
  std::vector<AuditLine> tampered;
  for (const auto& l : fileLines(live)) tampered.push_back(AuditLine::fromJson(json::parse(l)));
  EXPECT_EQ(AuditLogStore::firstBreak(tampered, kHash), 2u);
  EXPECT_EQ(AuditLogStore::firstDamagedLine(live, kHash), 2u);

  auto swapped = lines;
  std::swap(swapped[1], swapped[2]);
  EXPECT_EQ(AuditLogStore::firstBreak(swapped, kHash), 1u);
  auto removed = lines;
  removed.erase(removed.begin() + 1);
  EXPECT_EQ(AuditLogStore::firstBreak(removed, kHash), 1u);
  auto edited = lines;
  edited[3].ai = false;
  EXPECT_EQ(AuditLogStore::firstBreak(edited, kHash), 3u);
  edited = lines;
  edited[4].ts += 1;
  EXPECT_EQ(AuditLogStore::firstBreak(edited, kHash), 4u);
}

// Whatever breaks the file for a strict reader is found at opening: the file
// is kept aside as it is, and the new chain starts from the genesis hash.
TEST_F(AuditFixture, DamageFoundAtOpeningIsKeptAsideAndANewChainStarts) {
  using Edit = std::function<void(std::string&)>;
  auto lineStart = [](const std::string& d, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) at = d.find('\n', at) + 1;
    return at;
  };
  struct Case {
    const char* name;
    Edit edit;
    std::size_t damagedLine;
  };
  const std::vector<Case> cases = {
      {"torn line before a whole one", [&](std::string& d) { d.erase(lineStart(d, 3) - 10, 9); }, 2},
      {"torn line with a line after it", [&](std::string& d) { d.erase(lineStart(d, 3) - 1, 1); }, 2},
      {"flipped byte", [&](std::string& d) { d[lineStart(d, 1) + 30] ^= 0x01; }, 1},
      {"deleted line", [&](std::string& d) { d.erase(lineStart(d, 1), lineStart(d, 2) - lineStart(d, 1)); }, 1},
      {"torn character", [](std::string& d) { d.erase(d.find("\xE2\x80\x94") + 1, 2); }, 2},
      {"empty line", [&](std::string& d) { d.insert(lineStart(d, 2), "\n"); }, 2},
      {"not a line at all", [](std::string& d) { d = "not an audit line\n"; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(folder);
    {
      auto store = open();
      for (const char* command : {"echo 0", "echo 1", "echo — 2", "echo 3"}) store->appendDecision(entry(command));
    }
    ASSERT_FALSE(AuditLogStore::firstDamagedLine(live, kHash));
    std::string data = testing::readFile(live);
    c.edit(data);
    testing::writeFile(live, data);
    EXPECT_EQ(AuditLogStore::firstDamagedLine(live, kHash), c.damagedLine);

    auto store = open();
    EXPECT_EQ(opening.kind, AuditLogStore::Opening::Kind::damaged);
    EXPECT_EQ(opening.damagedLine, c.damagedLine);
    const auto kept = folder / "security-audit.jsonl.damaged";
    EXPECT_EQ(opening.keptAs, kept);
    EXPECT_EQ(testing::readFile(kept), data);
    EXPECT_FALSE(stdfs::exists(live));
    store->appendDecision(entry("after"));
    store->flush();
    const auto lines = store->readLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].seq, 0);
    EXPECT_EQ(lines[0].prevHash, AuditLogStore::genesisHash());
    EXPECT_FALSE(AuditLogStore::firstDamagedLine(live, kHash));
  }
  // An intact file goes on where it ended and is not reported as damaged.
  auto store = open();
  EXPECT_EQ(opening.kind, AuditLogStore::Opening::Kind::intact);
  EXPECT_EQ(opening.lines, 1u);
}

// A torn last line, and only that, is an append cut short: it is cut off and
// reported as a cut, the chain goes on after the last whole line, and every
// reader then sees an intact file.
TEST_F(AuditFixture, ATornLastLineIsCutAndTheChainGoesOn) {
  struct Case {
    const char* name;
    std::size_t keep;   // bytes of the last line kept
    std::size_t lines;  // whole lines after opening
  };
  std::string lastLine;
  const auto build = [&] {
    stdfs::remove_all(folder);
    auto store = open();
    for (const char* command : {"echo 0", "echo 1", "echo 2", "echo — 3"}) store->appendDecision(entry(command));
    store->flush();
    const auto raw = fileLines(live);
    lastLine = raw.back();
  };
  build();
  const std::size_t full = lastLine.size();
  const Case cases[] = {
      {"one byte of it", 1, 3},
      {"half of it", full / 2, 3},
      {"inside the dash", std::string_view(lastLine).find("\xE2\x80\x94") + 1, 3},
      {"all but its line feed", full, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    std::string data = testing::readFile(live);
    const std::size_t wholeBytes = data.size() - full - 1;
    data.resize(wholeBytes + c.keep);
    testing::writeFile(live, data);
    auto store = open();
    EXPECT_EQ(opening.kind, AuditLogStore::Opening::Kind::intact);
    EXPECT_EQ(opening.lines, c.lines);
    EXPECT_EQ(opening.cutBytes, c.lines == 4 ? 0u : c.keep);
    EXPECT_FALSE(opening.keptAs);
    // What was cut is kept beside the log, byte for byte.
    if (c.lines == 4) {
      EXPECT_FALSE(opening.cutKeptAs);
    } else {
      ASSERT_TRUE(opening.cutKeptAs);
      EXPECT_EQ(*opening.cutKeptAs, folder / "security-audit.jsonl.torn");
      EXPECT_EQ(testing::readFile(*opening.cutKeptAs), lastLine.substr(0, c.keep));
      EXPECT_EQ(modeOf(*opening.cutKeptAs), 0600u);
    }
    EXPECT_FALSE(stdfs::exists(folder / "security-audit.jsonl.damaged"));
    store->appendDecision(entry("after"));
    store->flush();
    const auto lines = store->readLines();
    ASSERT_EQ(lines.size(), c.lines + 1);
    EXPECT_EQ(lines.back().seq, static_cast<std::int64_t>(c.lines));
    EXPECT_TRUE(AuditLogStore::verify(lines, kHash));
    EXPECT_FALSE(AuditLogStore::firstDamagedLine(live, kHash));
  }
}

// An append cut short leaves at most the start of one record. Whatever else
// ends the file without a line feed (whole records whose line feeds were
// lost, a piece longer than any record, something that is no record) is
// damage: the file is kept whole, never cut.
TEST_F(AuditFixture, WhatIsNotOneTornRecordIsKeptWholeAsDamage) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> edit;
    std::size_t damagedLine;
  };
  const std::string longest(AuditLogStore::longestTornRecord, 'x');
  const Case cases[] = {
      {"two whole records joined by blanks",
       [](std::string& d) {
         d.back() = ' ';
         d[d.rfind('\n')] = ' ';
       },
       2},
      {"no line feed at all",
       [](std::string& d) {
         d.pop_back();
         for (auto& c : d)
           if (c == '\n') c = ' ';
       },
       0},
      {"a record's start longer than any record", [&](std::string& d) { d += "{\"ai\":true,\"command\":\"" + longest; },
       4},
      {"a piece that is no record", [](std::string& d) { d += "garbage"; }, 4},
      {"a closed record followed by more", [](std::string& d) { d += R"({"ai":true}{"ai")"; }, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(folder);
    {
      auto store = open();
      for (const char* command : {"echo 0", "echo 1", "echo 2", "echo 3"}) store->appendDecision(entry(command));
    }
    std::string data = testing::readFile(live);
    c.edit(data);
    testing::writeFile(live, data);
    auto store = open();
    EXPECT_EQ(opening.kind, AuditLogStore::Opening::Kind::damaged);
    EXPECT_EQ(opening.damagedLine, c.damagedLine);
    EXPECT_EQ(opening.cutBytes, 0u);
    EXPECT_FALSE(opening.cutKeptAs);
    ASSERT_TRUE(opening.keptAs);
    EXPECT_EQ(testing::readFile(*opening.keptAs), data);
    EXPECT_FALSE(stdfs::exists(folder / "security-audit.jsonl.torn"));
    store->appendDecision(entry("after"));
    store->flush();
    const auto lines = store->readLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].seq, 0);
  }
}

// A full disk tears the line being written; it is cut back to the last whole
// line, so a strict reader still reads and verifies the file, and the chain
// goes on from there once there is room.
TEST_F(AuditFixture, APartialWriteIsCutBackToTheLastWholeLine) {
  auto store = open();
  store->appendDecision(entry("before"));
  store->flush();
  const auto size = stdfs::file_size(live);
  // Room for part of the next line only: the write stops at the limit.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = size + 40;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  store->appendDecision(entry(std::string(300, 'x')));
  store->flush();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(stdfs::file_size(live), size);
  EXPECT_FALSE(AuditLogStore::firstDamagedLine(live, kHash));

  store->appendDecision(entry("after"));
  store->flush();
  const auto lines = store->readLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].command, "after");
  EXPECT_FALSE(AuditLogStore::firstDamagedLine(live, kHash));
}

// Only its own regular file is written: a link (its decoy untouched), a FIFO
// (never blocking), a folder, a second name. Each is told as a sentence that
// names the file and the repair, and a repair counts at once.
TEST_F(AuditFixture, RefusesAnythingButItsOwnRegularFileAndSaysWhy) {
  const auto decoy = dir / "decoy.txt";
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"link to a decoy", [&] { stdfs::create_symlink(decoy, live); }, "is a symbolic link"},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(live.c_str(), 0600), 0); }, "is not a regular file"},
      {"folder", [&] { stdfs::create_directory(live); }, "is a folder"},
      {"second name", [&] { stdfs::create_hard_link(decoy, live); }, "has a second name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(folder);
    stdfs::create_directories(folder);
    testing::writeFile(decoy, "decoy\n");
    ::chmod(decoy.c_str(), 0644);
    c.plant();
    auto store = open();
    EXPECT_EQ(opening.kind, AuditLogStore::Opening::Kind::refused);
    const auto problem = store->recordingProblem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(live.string()), std::string::npos) << *problem;
    EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
    EXPECT_NE(problem->find("Nothing runs until it can"), std::string::npos) << *problem;
    store->appendDecision(entry("refused"));
    store->flush();
    EXPECT_EQ(testing::readFile(decoy), "decoy\n");
    EXPECT_EQ(modeOf(decoy), 0644u);

    // Repaired: the next question finds nothing wrong, and lines are written.
    stdfs::remove_all(live);
    EXPECT_FALSE(store->recordingProblem());
    store->appendDecision(entry("recorded"));
    store->flush();
    const auto lines = store->readLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].command, "recorded");
    EXPECT_EQ(lines[0].seq, 0);
  }
  // A file of ours is fine; with a full disk it is not.
  stdfs::remove_all(folder);
  auto store = open();
  EXPECT_FALSE(store->recordingProblem());
  if (::geteuid() != 0) {
    store->appendDecision(entry("one"));
    store->flush();
    ::chmod(live.c_str(), 0);
    const auto problem = store->recordingProblem();
    ::chmod(live.c_str(), 0600);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("chmod u+rw"), std::string::npos);
  }
}

TEST_F(AuditFixture, RotatesAtTheCap) {
  auto store = open();
  auto first = entry("first");
  store->appendDecision(first);
  store->flush();
  const auto lineSize = static_cast<std::int64_t>(stdfs::file_size(live));

  // The line that brings the file to the cap is written first, then the file
  // rotates: a line one byte short of it stays, one that reaches it goes.
  struct Case {
    std::int64_t capOffset;
    std::size_t liveLines;
    std::size_t archivedLines;
  };
  for (const Case c : {Case{1, 0, 2}, Case{0, 1, 1}}) {
    SCOPED_TRACE(c.capOffset);
    stdfs::remove(store->archiveURL());
    stdfs::remove(live);
    store = open(lineSize + c.capOffset);
    store->appendDecision(first);
    store->appendExit(first.id, 0, std::chrono::system_clock::now());
    store->flush();
    const auto lines = store->readLines();
    ASSERT_EQ(lines.size(), c.liveLines);
    ASSERT_EQ(fileLines(store->archiveURL()).size(), c.archivedLines);
    EXPECT_EQ(modeOf(store->archiveURL()), 0600u);
    if (!lines.empty()) {
      EXPECT_EQ(lines[0].seq, 0);
      EXPECT_EQ(lines[0].kind, AuditLine::Kind::exit);
      EXPECT_EQ(lines[0].prevHash, AuditLogStore::genesisHash());
    }
  }
  // A second rotation replaces the archive with the last full live file.
  store = open(1);
  store->appendDecision(entry("third"));
  store->flush();
  const auto archived = fileLines(store->archiveURL());
  ASSERT_EQ(archived.size(), 2u);
  EXPECT_NE(archived[0].find("\"exit\""), std::string::npos);
  EXPECT_NE(archived[1].find("third"), std::string::npos);
  EXPECT_TRUE(store->readLines().empty());
}

TEST_F(AuditFixture, RotationAtTheRealCapKeepsBothChainsValid) {
  auto store = open();
  const std::string command(300, 'x');
  while (!stdfs::exists(store->archiveURL())) {
    store->appendDecision(entry(command));
    store->flush();
  }
  store->appendDecision(entry("after"));
  store->flush();
  EXPECT_GE(stdfs::file_size(store->archiveURL()), 1'000'000u);
  EXPECT_LT(stdfs::file_size(store->archiveURL()), 1'000'000u + 600);
  std::vector<AuditLine> archived;
  for (const auto& l : fileLines(store->archiveURL())) archived.push_back(AuditLine::fromJson(json::parse(l)));
  EXPECT_TRUE(AuditLogStore::verify(archived, kHash));
  const auto lines = store->readLines();
  EXPECT_EQ(lines.front().seq, 0);
  EXPECT_TRUE(AuditLogStore::verify(lines, kHash));
}

TEST_F(AuditFixture, FailedWritesAndRotationsLeaveTheChainWhereTheFileIs) {
  auto store = open();
  store->appendDecision(entry("one"));
  store->flush();
  const std::string saved = testing::readFile(live);

  // The live file cannot be opened for appending: the lines are dropped and
  // nothing replaces what was there.
  stdfs::remove(live);
  stdfs::create_directory(live);
  store->appendDecision(entry("lost"));
  store->appendDecision(entry("lost too"));
  store->flush();
  stdfs::remove(live);
  testing::writeFile(live, saved);
  store->appendDecision(entry("two"));
  store->flush();
  auto lines = store->readLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].command, "two");
  EXPECT_TRUE(AuditLogStore::verify(lines, kHash));

  // The archive cannot be replaced (a folder with content): no rotation, the
  // live chain goes on.
  stdfs::create_directories(store->archiveURL() / "blocker");
  store = open(1);
  store->appendDecision(entry("three"));
  store->flush();
  lines = store->readLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(AuditLogStore::verify(lines, kHash));
}

// A quit waits for the pending appends within a bound; what is still
// unwritten then is kept beside the log and reported once at the next start.
// In a child: the writer held up for ever is a thread nothing else can end.
TEST_F(AuditFixture, AQuitKeepsWhatItCouldNotWaitFor) {
  struct Case {
    const char* name;
    bool heldUp;
  };
  for (const Case c : {Case{"an append in time", false}, Case{"an append held up", true}}) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(folder);
    stdfs::create_directories(folder);
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(release[1]);
      const bool heldUp = c.heldUp;
      // The hash of the second line waits until the parent lets go (never).
      auto calls = std::make_shared<int>(0);
      AuditLogStore store(live, AuditLogStore::defaultMaxBytes, [calls, heldUp, fd = release[0]](std::string_view b) {
        if (heldUp && ++*calls == 2) {
          char byte;
          (void)!::read(fd, &byte, 1);
        }
        return AuditLogStore::sha256Hash(b);
      });
      store.appendDecision(entry("echo written"));
      store.appendDecision(entry("echo held up"));
      store.appendExit(Uuid::random(), 0, std::chrono::system_clock::now());
      const auto finish = store.finishWithin(std::chrono::milliseconds(heldUp ? 200 : 10'000));
      const bool expected = heldUp ? !finish.finished && finish.unwritten == 2 && finish.keptAs
                                   : finish.finished && finish.unwritten == 0 && !finish.keptAs;
      std::_Exit(expected ? 0 : 1);
    }
    ::close(release[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(release[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto unwritten = folder / "security-audit.jsonl.unwritten";
    EXPECT_EQ(stdfs::exists(unwritten), c.heldUp);
    if (c.heldUp) {
      const auto kept = fileLines(unwritten);
      ASSERT_EQ(kept.size(), 2u);
      EXPECT_NE(kept[0].find("echo held up"), std::string::npos);
      EXPECT_NE(kept[1].find("\"exit\""), std::string::npos);
      EXPECT_EQ(modeOf(unwritten), 0600u);
    }
    // The next start reports it once, and keeps it under a name of its own.
    auto store = open();
    EXPECT_EQ(opening.unwrittenAtLastQuit, c.heldUp ? 2u : 0u);
    EXPECT_EQ(opening.unwrittenKeptAs.has_value(), c.heldUp);
    if (c.heldUp) {
      EXPECT_EQ(fileLines(*opening.unwrittenKeptAs).size(), 2u);
    }
    EXPECT_EQ(store->readLines().size(), c.heldUp ? 1u : 3u);
    store.reset();
    store = open();
    EXPECT_EQ(opening.unwrittenAtLastQuit, 0u);
  }
}

TEST_F(AuditFixture, AKilledWriterLeavesAFileThatVerifiesAndContinues) {
  stdfs::create_directories(folder);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AuditLogStore store(live, AuditLogStore::defaultMaxBytes, kHash);
    for (int i = 0;; ++i) {
      store.appendDecision(entry("echo " + std::string(static_cast<std::size_t>(i % 200), 'z')));
      if (i % 50 == 0) store.flush();
    }
  }
  while (!stdfs::exists(live) || stdfs::file_size(live) < 50'000)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);

  // Whether or not the kill tore the last line, nothing is damaged: a torn
  // line is cut off and the chain goes on after the last whole one.
  auto store = open();
  EXPECT_EQ(opening.kind, AuditLogStore::Opening::Kind::intact);
  auto lines = store->readLines();
  ASSERT_GT(lines.size(), 100u);
  EXPECT_TRUE(AuditLogStore::verify(lines, kHash));
  EXPECT_FALSE(stdfs::exists(folder / "security-audit.jsonl.damaged"));
  store->appendDecision(entry("next launch"));
  store->flush();
  const auto after = store->readLines();
  ASSERT_EQ(after.size(), lines.size() + 1);
  EXPECT_TRUE(AuditLogStore::verify(after, kHash));
  EXPECT_FALSE(AuditLogStore::firstDamagedLine(live, kHash));
}

TEST_F(AuditFixture, MissingFileReadsEmpty) {
  auto store = open();
  EXPECT_TRUE(store->readLines().empty());
  EXPECT_EQ(store->liveURL(), live);
  EXPECT_EQ(store->archiveURL(), folder / "security-audit.jsonl.1");
}

TEST(AuditLogStoreTime, MillisRoundHalfAwayFromZero) {
  using namespace std::chrono;
  auto at = [](long long ns) {
    return system_clock::time_point(duration_cast<system_clock::duration>(nanoseconds(ns)));
  };
  EXPECT_EQ(AuditLogStore::millisSince1970(at(1'499'999)), 1);
  EXPECT_EQ(AuditLogStore::millisSince1970(at(1'500'000)), 2);
  EXPECT_EQ(AuditLogStore::millisSince1970(at(-1'500'000)), -2);
}

// --- The security log in front of the store ----------------------------------

struct LogFixture : AuditFixture {
  SecurityLog log;
  int changes = 0;
  void SetUp() override {
    log.setOnChange([this] { ++changes; });
  }
};

TEST_F(LogFixture, KeepsTheLatest250AndForwardsEverything) {
  log.record("before the store", Tier::safe, false, SecurityLog::Decision::ran, std::nullopt);
  std::shared_ptr<AuditLogStore> store = open();
  log.setStore(store);
  std::vector<Uuid> ids;
  ids.reserve(251);
  for (int i = 0; i < 251; ++i) {
    ids.push_back(
        log.record("cmd " + std::to_string(i), Tier::caution, false, SecurityLog::Decision::ran, std::nullopt));
  }
  ASSERT_EQ(log.entries().size(), 250u);
  EXPECT_EQ(log.entries().front().command, "cmd 1");
  EXPECT_EQ(log.entries().back().id, ids.back());
  EXPECT_FALSE(log.entries().back().exitCode);
  EXPECT_EQ(changes, 252);

  log.recordExit(ids[0], 1);  // pushed out: nothing changes, nothing written
  log.recordExit(ids.back(), 3);
  log.recordExit(ids.back(), 4);
  EXPECT_EQ(log.entries().back().exitCode, 4);
  store->flush();
  auto lines = store->readLines();
  ASSERT_EQ(lines.size(), 253u);
  EXPECT_EQ(lines.front().command, "cmd 0");
  EXPECT_EQ(lines[251].exit, 3);
  EXPECT_EQ(lines[252].exit, 4);

  log.clear();
  EXPECT_TRUE(log.entries().empty());
  log.recordExit(ids.back(), 5);
  log.record("fresh", Tier::safe, false, SecurityLog::Decision::blocked, std::nullopt);
  store->flush();
  lines = store->readLines();
  ASSERT_EQ(lines.size(), 254u);
  EXPECT_EQ(lines.back().command, "fresh");
  EXPECT_TRUE(AuditLogStore::verify(lines, kHash));
}

TEST(SecurityLog, DecisionTextsAndEntryJson) {
  using D = SecurityLog::Decision;
  const std::pair<D, const char*> texts[] = {{D::ran, "Ran"},
                                             {D::confirmed, "Confirmed & ran"},
                                             {D::blocked, "Blocked"},
                                             {D::dryRun, "Dry run — not executed"},
                                             {D::declined, "Declined by user"}};
  testing::TempDir dir;
  auto store = std::make_shared<AuditLogStore>(dir / "a.jsonl", AuditLogStore::defaultMaxBytes, kHash);
  SecurityLog log;
  log.setStore(store);
  for (const auto& [d, t] : texts) {
    EXPECT_EQ(SecurityLog::text(d), t);
    EXPECT_EQ(SecurityLog::decisionFromText(t), d);
    log.record("x", Tier::safe, false, d, std::nullopt);
  }
  EXPECT_EQ(SecurityLog::decisionFromText("ran"), std::nullopt);
  store->flush();
  const auto lines = store->readLines();
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i].decision, texts[i].second);

  SecurityLog::Entry e = log.entries()[1];
  e.sessionID = Uuid::random();
  e.exitCode = 127;
  e.date = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123));
  const auto j = e.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "date", "command", "tier", "aiAuthored", "decision", "sessionID",
                                            "exitCode"}));
  EXPECT_EQ(SecurityLog::Entry::fromJson(json::parse(json::dump(j))), e);
  EXPECT_THROW(SecurityLog::Entry::fromJson(json::parse(R"({"id":"x"})")), json::JsonError);
}

}  // namespace
}  // namespace korvex
