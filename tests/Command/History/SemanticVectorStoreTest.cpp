/*
 * Tests the store that keeps history vectors in memory and, when given a path, in a file. A
 * backfill embeds texts that are new, drops vectors whose entries have left the history and saves
 * the result; flush comes before the tests look at the file. Most tests use a fake vectorizer that
 * counts its requests and can be held in the middle of one, while the restart test talks to a
 * loopback server. The rest covers files that cannot be used, links, and a clear that races with a
 * backfill.
 */
#include "Command/History/SemanticVectorCodec.hpp"
#include "Command/History/SemanticVectorStore.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <future>

#include "Command/History/OllamaEmbeddingVectorizer.hpp"
#include "Command/History/OllamaHTTPEmbeddingTransport.hpp"
#include "Platform/FileSystem.hpp"
#include "support/EmbeddingServer.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;

// Stands in for the embedding client where a test needs to hold a backfill
// in the middle of its request or switch availability at will.
class FakeVectorizer final : public HistoryVectorizer {
 public:
  bool isAvailable() const override { return available; }
  int dim() const override { return 384; }
  // Goes through the batch call, so a single query also shows up in calls and sent.
  std::optional<EmbeddingVector> vector(const std::string& text) override { return vectors({text}).front(); }
  std::vector<std::optional<EmbeddingVector>> vectors(const std::vector<std::string>& texts) override {
    ++calls;
    sent.insert(sent.end(), texts.begin(), texts.end());
    // Reports that the request has begun, then blocks until the test lets it go on. Each promise
    // can be fulfilled just once, so hold suits a single request per fake.
    if (hold) {
      entered.set_value();
      release.get_future().wait();
    }
    std::vector<std::optional<EmbeddingVector>> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(testing::EmbeddingServer::trigramVector(t));
    return out;
  }
  std::atomic<bool> available{true};
  std::atomic<int> calls{0};
  // A plain vector without a lock, so a test should read it when no backfill is running.
  std::vector<std::string> sent;
  bool hold = false;
  std::promise<void> entered, release;
};

HistoryEntry typed(std::string command) { return {std::move(command), false, std::nullopt, {}, {}, {}}; }
HistoryEntry asked(std::string command, std::string request) {
  return {std::move(command), true, std::move(request), {}, {}, {}};
}

TEST(SemanticVectorStoreTest, BackfillEmbedsEachTextOnceAndPrunesWhatLeft) {
  auto fake = std::make_shared<FakeVectorizer>();
  SemanticVectorStore store(fake, std::nullopt);
  // Four entries make two texts: "ls" counts once, the blank one is passed over, and the last is
  // embedded by its request.
  EXPECT_EQ(store.backfill({typed("ls"), typed("ls"), typed("  "), asked("du -sh *", "what fills the disk")}), 2);
  EXPECT_EQ(fake->sent.size(), 2u);
  EXPECT_NE(std::find(fake->sent.begin(), fake->sent.end(), "what fills the disk"), fake->sent.end());
  EXPECT_TRUE(store.vector(typed("ls")));
  // Vectors are found by the embedded text, so another command with the same request shares the
  // vector, while the bare command "du -sh *" has none.
  EXPECT_TRUE(store.vector(asked("anything", "what fills the disk")));
  EXPECT_FALSE(store.vector(typed("du -sh *")));

  // Unchanged: no request. Then "ls" leaves the history and its vector goes.
  EXPECT_EQ(store.backfill({typed("ls"), asked("du -sh *", "what fills the disk")}), 0);
  EXPECT_EQ(fake->calls, 1);
  // The result counts newly embedded texts, so a run that merely removes "ls" returns 0.
  EXPECT_EQ(store.backfill({asked("du -sh *", "what fills the disk")}), 0);
  EXPECT_EQ(store.count(), 1u);
  EXPECT_FALSE(store.vector(typed("ls")));

  fake->available = false;
  // When the vectorizer is unavailable the backfill does nothing at all. Pruning against this
  // history would have removed the one vector left, and count shows that it stays.
  EXPECT_EQ(store.backfill({typed("pwd")}), 0);
  EXPECT_EQ(store.count(), 1u);
  EXPECT_FALSE(store.queryVector("pwd"));
  fake->available = true;
  // A blank query is turned away before any request, so calls stays at 1.
  EXPECT_FALSE(store.queryVector(" \n\t"));
  EXPECT_EQ(fake->calls, 1);
  EXPECT_TRUE(store.queryVector("pwd"));
}

TEST(SemanticVectorStoreTest, TheFileIsWrittenAtomicallyPrivateAndReadBack) {
  testing::TempDir dir;
  const auto file = dir / "semantic-vectors.bin";
  auto fake = std::make_shared<FakeVectorizer>();
  {
    SemanticVectorStore store(fake, file);
    EXPECT_EQ(store.backfill({typed("ls"), typed("git status")}), 2);
    store.flush();
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The permission bits allow reading and writing by the owner and nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::filesystem::file_size(file), 12u + 2 * 1602u);
    // An unchanged history still rewrites the file.
    std::filesystem::remove(file);
    EXPECT_EQ(store.backfill({typed("ls"), typed("git status")}), 0);
    store.flush();
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  // The first store is gone by now, so these two vectors can come from nowhere but the file.
  SemanticVectorStore reopened(fake, file);
  EXPECT_EQ(reopened.count(), 2u);
  // Compared exactly, as the format keeps each float's bit pattern.
  EXPECT_EQ(*reopened.vector(typed("ls")), testing::EmbeddingServer::trigramVector("ls"));
  EXPECT_FALSE(reopened.setAsideTo());
}

TEST(SemanticVectorStoreTest, AFileThatCannotBeUsedIsSetAsideNotOverwritten) {
  // Bytes 00 03 00 00 are 768 in little-endian order, where the store expects 384; the count is 0.
  // The explicit lengths are needed because a string built from the literal alone would end at its
  // first zero byte.
  const std::string wrongDimension = std::string("SVS1") + std::string("\x00\x03\x00\x00", 4) + std::string(4, '\0');
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"short", "SV"},
      {"foreign", "PK\x03\x04 not ours at all"},
      {"other dimension", wrongDimension},
      {"truncated", std::string("SVS1\x80\x01\x00\x00\x05\x00\x00\x00", 12) + "xx"},
      {"bytes after the last entry", SemanticVectorCodec::encode({{"k", EmbeddingVector(384, 0.5f)}}, 384) + "tail"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto file = dir / "semantic-vectors.bin";
    testing::writeFile(file, c.bytes);
    auto fake = std::make_shared<FakeVectorizer>();
    SemanticVectorStore store(fake, file);
    EXPECT_EQ(store.count(), 0u);
    // Starting with an empty store is not enough: the old file must have been moved, and its bytes
    // must be readable at the new place.
    ASSERT_TRUE(store.setAsideTo());
    EXPECT_EQ(testing::readFile(*store.setAsideTo()), c.bytes);
    // The store stays usable after the move and writes a fresh file of 12 + 1602 bytes under the
    // usual name. The file set aside is compared again afterwards, since that write must not touch
    // it.
    EXPECT_EQ(store.backfill({typed("ls")}), 1);
    store.flush();
    EXPECT_EQ(std::filesystem::file_size(file), 12u + 1602u);
    EXPECT_EQ(testing::readFile(*store.setAsideTo()), c.bytes);
  }
  // A link is not read through; the link itself is moved.
  testing::TempDir dir;
  const auto target = dir / "elsewhere.bin";
  testing::writeFile(target, "precious");
  std::filesystem::create_symlink(target, dir / "semantic-vectors.bin");
  SemanticVectorStore store(std::make_shared<FakeVectorizer>(), dir / "semantic-vectors.bin");
  EXPECT_TRUE(store.setAsideTo());
  EXPECT_EQ(store.backfill({typed("ls")}), 1);
  store.flush();
  // Writing through the link would have replaced this content.
  EXPECT_EQ(testing::readFile(target), "precious");
}

// A second name of a file outside the folder (a valid index, say) is never
// read or written through: it is set aside, and the window is told.
TEST(SemanticVectorStoreTest, AHardLinkedIndexIsRefusedAndSetAside) {
  testing::TempDir outside, dir;
  {
    SemanticVectorStore elsewhere(std::make_shared<FakeVectorizer>(), outside / "index.bin");
    ASSERT_EQ(elsewhere.backfill({typed("secret-tool lookup")}), 1);
    elsewhere.flush();
  }
  const std::string theirs = testing::readFile(outside / "index.bin");
  // Both names lead to the same file, and its content is a valid index with one vector. The
  // refusal can therefore not come from the format, and count has to be 0 despite readable data.
  std::filesystem::create_hard_link(outside / "index.bin", dir / "semantic-vectors.bin");
  // Empties the list of files set aside so far in this process, so that the later call returns
  // just the one from this store.
  fs::takeSetAsideFiles();
  SemanticVectorStore store(std::make_shared<FakeVectorizer>(), dir / "semantic-vectors.bin");
  EXPECT_EQ(store.count(), 0u);
  ASSERT_TRUE(store.setAsideTo());
  const auto noted = fs::takeSetAsideFiles();
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0].original, dir / "semantic-vectors.bin");
  EXPECT_EQ(store.backfill({typed("ls")}), 1);
  store.flush();
  // Writing in place through the second name would have changed this file as well.
  EXPECT_EQ(testing::readFile(outside / "index.bin"), theirs);
}

TEST(SemanticVectorStoreTest, AClearWinsOverABackfillUnderWay) {
  testing::TempDir dir;
  const auto file = dir / "semantic-vectors.bin";
  auto fake = std::make_shared<FakeVectorizer>();
  SemanticVectorStore store(fake, file);
  ASSERT_EQ(store.backfill({typed("ls")}), 1);
  store.flush();
  ASSERT_TRUE(std::filesystem::exists(file));

  fake->hold = true;
  // The launch policy matters: a deferred task would not start before get(), and the wait for
  // entered would run out.
  auto running = std::async(std::launch::async, [&] { return store.backfill({typed("ls"), typed("git log")}); });
  // Makes sure the request is under way, so that the clear falls between its start and its result.
  ASSERT_EQ(fake->entered.get_future().wait_for(60s), std::future_status::ready);
  // Has to return while the request is still blocked. If backfill held a lock that clear needs
  // during the request, the test would hang here.
  store.clear();
  fake->release.set_value();
  // The vectors arrive after the clear and are discarded, so nothing counts as embedded, and
  // neither memory nor file may get them back.
  EXPECT_EQ(running.get(), 0);
  store.flush();
  EXPECT_EQ(store.count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(store.generation(), 1u);
}

TEST(SemanticVectorStoreTest, AfterARestartOnlyTheNewEntriesAreEmbedded) {
  testing::EmbeddingServer server;
  testing::TempDir dir;
  const auto file = dir / "semantic-vectors.bin";
  // Each call builds a new client and store over the same file and server, which stands for a
  // restart of the program.
  auto makeStore = [&] {
    auto transport = std::make_shared<OllamaHTTPEmbeddingTransport>(server.baseURL(), "all-minilm", 10s);
    return std::make_unique<SemanticVectorStore>(std::make_shared<OllamaEmbeddingVectorizer>(transport, 64, 30s), file);
  };
  std::vector<HistoryEntry> history = {typed("ls"), typed("git status"),
                                       asked("du -sh * | sort -h", "what fills the disk")};
  {
    auto store = makeStore();
    EXPECT_EQ(store->backfill(history), 3);
    store->flush();
  }
  EXPECT_EQ(server.embeddedTexts(), 3u);
  history.push_back(typed("make test"));
  // Repeats a command that already has a vector, so it must not lead to another request.
  history.push_back(typed("ls"));
  auto store = makeStore();
  EXPECT_EQ(store->count(), 3u);
  EXPECT_EQ(store->backfill(history), 1);
  ASSERT_EQ(server.batches().size(), 2u);  // the first run's one, then this one
  EXPECT_EQ(server.batches().back(), std::vector<std::string>{"make test"});
  EXPECT_EQ(store->count(), 4u);
}

}  // namespace
}  // namespace korvex
