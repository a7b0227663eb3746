/*
 * Drives an append-only, hash-chained audit log against real files in a temporary folder, then the
 * in-memory log that forwards to it. Each stored line carries a sequence number, the hash of the
 * line before it and its own hash, so the tests write, damage or cut the file and ask at which
 * index the chain first breaks. Tests that read a store's output first call flush() or let the
 * store go out of scope, so that pending lines are on disk. Reopening a store on the same path
 * stands for a restart: it has to pick up sequence and hash from what the file holds. The last
 * tests cover time rounding, the 250-entry memory window and the texts and JSON of a decision.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "KorvexSafety/AuditLogStore.hpp"
#include "KorvexSafety/SecurityLog.hpp"
#include "Platform/Crypto.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using Tier = RiskAssessment::Tier;

const AuditLogStore::HashFunction kHash = AuditLogStore::sha256Hash;

// Each call makes a new random id, so two entries with the same command stay distinct. The fixed
// values show up in the audit line as tier 2, ai true and "Confirmed & ran".
SecurityLog::Entry entry(std::string command, std::optional<Uuid> session = std::nullopt) {
  return {Uuid::random(), std::chrono::system_clock::now(), std::move(command), Tier::destructive, true,
          SecurityLog::Decision::confirmed, session, std::nullopt};
}

// Empty pieces are dropped, so the line feed at the end adds no extra line. Nothing is parsed
// here: a damaged line still counts, unlike in readLines().
std::vector<std::string> fileLines(const stdfs::path& path) {
  std::vector<std::string> out;
  const std::string data = testing::readFile(path);
  for (auto piece : text::split(data, '\n')) {
    if (!piece.empty()) out.emplace_back(piece);
  }
  return out;
}

// Uses the ordered parser because the tests compare the key order as written in the file.
std::vector<std::string> keysOf(const std::string& line) {
  std::vector<std::string> keys;
  const auto object = json::parseOrdered(line);
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

mode_t modeOf(const stdfs::path& p) {
  // Zeroed first, so if stat fails the mode is 0 and matches none of the expected permissions.
  struct stat info {};
  ::stat(p.c_str(), &info);
  return info.st_mode & 07777;
}

struct AuditFixture : ::testing::Test {
  // Declared first because the two paths below are built from it, and members are initialised in
  // this order.
  testing::TempDir dir;
  stdfs::path folder = dir / "Korvex";
  stdfs::path live = folder / "security-audit.jsonl";
  // Gives a new store on the same path each time. A small cap lets a test force rotation with a
  // line or two.
  std::unique_ptr<AuditLogStore> open(std::int64_t cap = AuditLogStore::defaultMaxBytes) {
    return std::make_unique<AuditLogStore>(live, cap, kHash);
  }
};

TEST_F(AuditFixture, AppendsChainedLinesInCanonicalForm) {
  auto store = open();
  const Uuid session = Uuid::random();
  // Quotes, a slash, a non-ASCII dash, a tab and a backslash in one command pin down what is
  // escaped in the file and what is left as it is.
  const auto withSession = entry("rm -rf \"build\"/ — done\t\\", session);
  store->appendDecision(withSession);
  store->appendDecision(entry("ls"));
  store->appendExit(withSession.id, -9, std::chrono::system_clock::now());
  store->flush();

  const auto raw = fileLines(live);
  ASSERT_EQ(raw.size(), 3u);
  // Keys are in alphabetical order. An entry without a session has no session key at all, as the
  // next line expects.
  EXPECT_EQ(keysOf(raw[0]), (std::vector<std::string>{"ai", "command", "decision", "hash", "id", "kind", "prevHash",
                                                      "seq", "session", "tier", "ts"}));
  EXPECT_EQ(keysOf(raw[1]), (std::vector<std::string>{"ai", "command", "decision", "hash", "id", "kind", "prevHash",
                                                      "seq", "tier", "ts"}));
  EXPECT_EQ(keysOf(raw[2]), (std::vector<std::string>{"exit", "hash", "id", "kind", "prevHash", "seq", "ts"}));
  EXPECT_NE(raw[0].find(R"("command":"rm -rf \"build\"/ — done\t\\")"), std::string::npos) << raw[0];
  // The first space after the decision key must be the one inside "Confirmed & ran", so none may
  // stand between a key and its value.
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
  // Writing the parsed line out again must give the same bytes as on disk, since the hash depends
  // on the exact text.
  EXPECT_EQ(lines[0].canonicalText(), raw[0]);
  EXPECT_TRUE(AuditLogStore::verify(lines, kHash));

  // The fixture never creates this folder, so the store made it, and with access for the owner
  // alone.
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
  // "echo " is five characters long, so this hits the digit: "echo 2" becomes "echo 7". The length
  // stays the same and the JSON stays valid, so the hash alone gives the change away.
  data[data.find("echo 2") + 5] = '7';
  testing::writeFile(live, data);
  EXPECT_EQ(AuditLogStore::firstBreak(open()->readLines(), kHash), 2u);

  auto swapped = lines;
  // Index 1 now holds the line with seq 2, so the break is reported at the first position out of
  // order, not at the later one.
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

TEST_F(AuditFixture, AnInvalidByteCostsOneLineNotTheFile) {
  {
    auto store = open();
    for (int i = 0; i < 4; ++i) store->appendDecision(entry("echo — " + std::to_string(i)));
  }
  // Tear the three bytes of "—" in line 1 down to one.
  std::string data = testing::readFile(live);
  const auto second = data.find('\n') + 1;
  const auto dash = data.find("\xE2\x80\x94", second);
  data.erase(dash + 1, 2);
  testing::writeFile(live, data);

  auto store = open();
  auto lines = store->readLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(AuditLogStore::firstBreak(lines, kHash), 1u);
  // The chain goes on from the last line, not from 0.
  store->appendDecision(entry("after"));
  store->flush();
  lines = store->readLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines.back().seq, 4);
  EXPECT_EQ(lines.back().prevHash, lines[2].hash);
}

TEST_F(AuditFixture, TornLastLineGetsItsLineFeedAndTheChainContinues) {
  {
    auto store = open();
    for (int i = 0; i < 3; ++i) store->appendDecision(entry("echo " + std::to_string(i)));
  }
  std::string data = testing::readFile(live);
  // The cut takes the line feed and the closing brace, so the line no longer parses. Without a
  // line feed put in first, the next append would be glued to this remnant and lost with it.
  data.resize(data.size() - 20);  // the last line lost its end
  testing::writeFile(live, data);

  auto store = open();
  store->appendDecision(entry("next"));
  store->flush();
  const auto lines = store->readLines();
  ASSERT_EQ(lines.size(), 3u) << testing::readFile(live);
  EXPECT_EQ(lines[2].command, "next");
  EXPECT_EQ(lines[2].seq, 2);  // the damaged line's own number
  EXPECT_TRUE(AuditLogStore::verify(lines, kHash));
  // Two whole lines, the damaged remnant and the new one: the remnant stays in the file, though
  // readLines() skips it.
  EXPECT_EQ(fileLines(live).size(), 4u);
}

TEST_F(AuditFixture, RotatesAtTheCap) {
  auto store = open();
  auto first = entry("first");
  store->appendDecision(first);
  store->flush();
  // The same entry is written again below with seq 0, so its line has this length each time and
  // the cap can be set to the byte.
  const auto lineSize = static_cast<std::int64_t>(stdfs::file_size(live));

  // A file of cap - 1 bytes takes one more line; one of exactly the cap rotates first.
  struct Case {
    std::int64_t capOffset;
    bool rotates;
  };
  // With a cap of lineSize + 1 the file is one byte short after the decision, so the exit line
  // joins it. With a cap of lineSize the file is already full and the exit line opens a new one.
  for (const Case c : {Case{1, false}, Case{0, true}}) {
    // Both files must go before the new store opens, or it would continue the chain of the
    // previous case.
    stdfs::remove(store->archiveURL());
    stdfs::remove(live);
    store = open(lineSize + c.capOffset);
    store->appendDecision(first);
    store->appendExit(first.id, 0, std::chrono::system_clock::now());
    store->flush();
    const auto lines = store->readLines();
    ASSERT_EQ(lines.size(), c.rotates ? 1u : 2u) << c.capOffset;
    EXPECT_EQ(lines.back().seq, c.rotates ? 0 : 1);
    EXPECT_EQ(lines.back().kind, AuditLine::Kind::exit);
    EXPECT_EQ(stdfs::exists(store->archiveURL()), c.rotates);
    if (c.rotates) {
      EXPECT_EQ(lines[0].prevHash, AuditLogStore::genesisHash());
      EXPECT_EQ(fileLines(store->archiveURL()).size(), 1u);  // its decision line is in the archive
      EXPECT_EQ(modeOf(store->archiveURL()), 0600u);
    }
  }
  // A second rotation replaces the archive with the last full live file.
  store = open(1);
  store->appendDecision(entry("third"));
  store->flush();
  const auto archived = fileLines(store->archiveURL());
  ASSERT_EQ(archived.size(), 1u);
  EXPECT_NE(archived[0].find("\"exit\""), std::string::npos);
}

TEST_F(AuditFixture, RotationAtTheRealCapKeepsBothChainsValid) {
  auto store = open();
  const std::string command(300, 'x');
  while (!stdfs::exists(store->archiveURL())) {
    store->appendDecision(entry(command));
    // Flushing on each turn lets the loop condition see the rotation as soon as it happens.
    store->flush();
  }
  store->appendDecision(entry("after"));
  store->flush();
  EXPECT_GE(stdfs::file_size(store->archiveURL()), 1'000'000u);
  // The file was below the cap before its last line went in, so it can exceed the cap by at most
  // one line. 600 bytes leaves room for a 300-character command and the other fields.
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
  // A folder in the file's place makes opening it for writing fail.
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
  // "two" must link to "one": the lost lines may not advance the sequence number or the last hash,
  // or the chain would break here.
  EXPECT_EQ(lines[1].command, "two");
  EXPECT_TRUE(AuditLogStore::verify(lines, kHash));

  // The archive cannot be replaced (a folder with content): no rotation, the
  // live chain goes on.
  stdfs::create_directories(store->archiveURL() / "blocker");
  // A cap of 1 asks for rotation at once, so "three" can reach the live file only if the failed
  // rotation doesn't stop the append.
  store = open(1);
  store->appendDecision(entry("three"));
  store->flush();
  lines = store->readLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(AuditLogStore::verify(lines, kHash));
}

TEST_F(AuditFixture, AKilledWriterLeavesAFileThatVerifiesAndContinues) {
  stdfs::create_directories(folder);
  // The child loops until it is killed and never returns into the test framework. The parent opens
  // its own store after waitpid, so two writers never share the file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AuditLogStore store(live, AuditLogStore::defaultMaxBytes, kHash);
    for (int i = 0;; ++i) {
      store.appendDecision(entry("echo " + std::string(static_cast<std::size_t>(i % 200), 'z')));
      if (i % 50 == 0) store.flush();
    }
  }
  while (!stdfs::exists(live) || stdfs::file_size(live) < 50'000) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);

  auto store = open();
  auto lines = store->readLines();
  ASSERT_GT(lines.size(), 100u);
  EXPECT_TRUE(AuditLogStore::verify(lines, kHash));
  store->appendDecision(entry("next launch"));
  store->flush();
  const auto after = store->readLines();
  // Exactly one more readable line, whether or not the kill cut the last one short.
  ASSERT_EQ(after.size(), lines.size() + 1);
  EXPECT_TRUE(AuditLogStore::verify(after, kHash));
}

TEST_F(AuditFixture, MissingFileReadsEmpty) {
  auto store = open();
  EXPECT_TRUE(store->readLines().empty());
  EXPECT_EQ(store->liveURL(), live);
  EXPECT_EQ(store->archiveURL(), folder / "security-audit.jsonl.1");
}

// 1.499999 ms gives 1 and 1.5 ms gives 2. For -1.5 ms the result is -2, where adding a half and
// rounding down would give -1.
TEST(AuditLogStoreTime, MillisRoundHalfAwayFromZero) {
  using namespace std::chrono;
  auto at = [](long long ns) { return system_clock::time_point(duration_cast<system_clock::duration>(nanoseconds(ns))); };
  EXPECT_EQ(AuditLogStore::millisSince1970(at(1'499'999)), 1);
  EXPECT_EQ(AuditLogStore::millisSince1970(at(1'500'000)), 2);
  EXPECT_EQ(AuditLogStore::millisSince1970(at(-1'500'000)), -2);
}

// --- The security log in front of the store ----------------------------------

struct LogFixture : AuditFixture {
  SecurityLog log;
  int changes = 0;
  void SetUp() override { log.setOnChange([this] { ++changes; }); }
};

TEST_F(LogFixture, KeepsTheLatest250AndForwardsEverything) {
  // Recorded with no store set, so it lives in memory alone. The first line on disk is later "cmd
  // 0", which shows it isn't written afterwards.
  log.record("before the store", Tier::safe, false, SecurityLog::Decision::ran, std::nullopt);
  std::shared_ptr<AuditLogStore> store = open();
  log.setStore(store);
  std::vector<Uuid> ids;
  for (int i = 0; i < 251; ++i) {
    ids.push_back(log.record("cmd " + std::to_string(i), Tier::caution, false, SecurityLog::Decision::ran, std::nullopt));
  }
  // 252 entries were recorded and 250 are kept, so "before the store" and "cmd 0" have dropped
  // out.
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
  // 251 decisions and two exits. Memory keeps the latest exit code, while the file keeps both, at
  // indices 251 and 252.
  ASSERT_EQ(lines.size(), 253u);
  EXPECT_EQ(lines.front().command, "cmd 0");
  EXPECT_EQ(lines[251].exit, 3);
  EXPECT_EQ(lines[252].exit, 4);

  log.clear();
  EXPECT_TRUE(log.entries().empty());
  // After clear() the id is unknown, so this exit is ignored. Only "fresh" is added, taking the
  // file from 253 to 254 lines, and the chain runs on because clearing memory leaves the file
  // alone.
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
  // The match is case-sensitive: "Ran" is known, "ran" is not.
  EXPECT_EQ(SecurityLog::decisionFromText("ran"), std::nullopt);
  store->flush();
  const auto lines = store->readLines();
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i].decision, texts[i].second);

  // A copy of the confirmed entry. Both optional fields are filled in so that their keys appear in
  // the JSON and take part in the round trip.
  SecurityLog::Entry e = log.entries()[1];
  e.sessionID = Uuid::random();
  e.exitCode = 127;
  e.date = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123));
  const auto j = e.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // Here the keys keep a fixed, non-alphabetical order, unlike those of the audit lines.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "date", "command", "tier", "aiAuthored", "decision", "sessionID",
                                            "exitCode"}));
  EXPECT_EQ(SecurityLog::Entry::fromJson(json::parse(json::dump(j))), e);
  EXPECT_THROW(SecurityLog::Entry::fromJson(json::parse(R"({"id":"x"})")), json::JsonError);
}

}  // namespace
}  // namespace korvex
