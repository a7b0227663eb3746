// The upkeep of the index by meaning against the loopback embedding server:
// readiness as the server goes down, lacks the model and gets it by a pull;
// one backfill at a time; a clear that empties history and vectors.
#include "App/SemanticIndexUpkeep.hpp"

#include <gtest/gtest.h>

#include <QObject>

#include <thread>

#include "Command/History/OllamaEmbeddingVectorizer.hpp"
#include "Command/History/OllamaHTTPEmbeddingTransport.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "Platform/Concurrency.hpp"
#include "support/EmbeddingServer.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using testing::EmbeddingServer;

// Joins a real history, vector store and upkeep to the loopback server. Results of background work
// reach the test through the main queue, which the test drains itself, so the checks made right
// after a call see the state before any result has been delivered.
class SemanticIndexUpkeepTest : public ::testing::Test {
 protected:
  void SetUp() override { build(); }
  // The upkeep goes before the store it works with. The server is then stopped and background
  // tasks are waited for, and the last drain empties what they left on the main queue while the
  // fixture still exists.
  void TearDown() override {
    upkeep.reset();
    store.reset();
    server.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks(60s));
    main.drain();
  }

  // An empty base means the fixture's own server; a test passes another address to reach a port
  // where nothing listens. The embedding transport and the model client share one address, so they
  // see the same server state.
  void build(const std::string& base = {}) {
    const std::string url = base.empty() ? server.baseURL() : base;
    auto transport = std::make_shared<OllamaHTTPEmbeddingTransport>(url, "all-minilm", 10s);
    store = std::make_shared<SemanticVectorStore>(std::make_shared<OllamaEmbeddingVectorizer>(transport, 64, 30s),
                                                  dir / "semantic-vectors.bin");
    upkeep = std::make_unique<SemanticIndexUpkeep>(
        SemanticIndexUpkeep::Services{&history, store, std::make_shared<OllamaClient>(url), &main,
                                      [this] { ++withdrawn; }, [] { return std::optional<std::string>("/work"); }});
  }

  // Drains the main queue until `done`, for at most a minute.
  bool until(const std::function<bool()>& done) {
    // The steady clock keeps a change of the system time from cutting the wait short or stretching
    // it.
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < limit) {
      // Draining comes before the check because the state that done looks at changes in callbacks
      // run here. The short sleep gives background threads time to post more.
      main.drain();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // Turns the callback into a return value by draining until the answer is there. A timeout is
  // recorded as a failure and gives an empty answer, so the caller goes on rather than reading an
  // unset optional.
  SemanticIndexUpkeep::SearchAnswer search(const std::string& query) {
    std::optional<SemanticIndexUpkeep::SearchAnswer> answer;
    upkeep->search(query, [&](SemanticIndexUpkeep::SearchAnswer a) { answer = std::move(a); });
    EXPECT_TRUE(until([&] { return answer.has_value(); })) << "no answer for " << query;
    return answer.value_or(SemanticIndexUpkeep::SearchAnswer{});
  }

  // One history entry, embedded against a server without the model.
  void withoutTheModel() {
    // The entry has to come first: without anything to embed, the refresh would send no request
    // and could not find out that the model is missing.
    add("git status");
    server.hasModel = false;
    upkeep->refreshSemanticIndex();
    // A failed ASSERT returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    ASSERT_TRUE(until([&] { return !upkeep->semanticBackfillInFlight(); }));
    ASSERT_EQ(store->readiness(), SemanticReadiness::modelMissing);
  }

  void add(std::string command, std::optional<std::string> request = std::nullopt) {
    // Read before request is passed on, so the flag does not depend on the order in which the
    // call's arguments are built.
    const bool translated = request.has_value();
    history.addCommand(std::move(command), translated, std::move(request), "/work", std::chrono::system_clock::now());
  }

  EmbeddingServer server;
  testing::TempDir dir;
  CommandHistory history{1000};
  DrainableMainQueue main;
  std::shared_ptr<SemanticVectorStore> store;
  // The upkeep is given plain pointers to history and main, so it is declared after them and
  // destroyed before them.
  std::unique_ptr<SemanticIndexUpkeep> upkeep;
  int withdrawn = 0;
};

TEST_F(SemanticIndexUpkeepTest, RefreshEmbedsInTheBackgroundOnceAtATime) {
  add("ls");
  add("du -sh * | sort -h", "which folders take up the most disk space");
  // The delay holds the first run open long enough for the second refresh to overlap it.
  server.delayMilliseconds = 300;
  upkeep->refreshSemanticIndex();
  EXPECT_TRUE(upkeep->semanticBackfillInFlight());
  upkeep->refreshSemanticIndex();  // dropped, not queued
  ASSERT_TRUE(until([&] { return !upkeep->semanticBackfillInFlight(); }));
  // Both entries travel in one batch, and the run raises the generation once rather than once for
  // each vector.
  EXPECT_EQ(server.batches().size(), 1u);
  EXPECT_EQ(upkeep->semanticIndexGeneration(), 1);
  EXPECT_EQ(store->count(), 2u);

  // Nothing new: a run that adds nothing leaves the generation.
  server.delayMilliseconds = 0;
  upkeep->refreshSemanticIndex();
  ASSERT_TRUE(until([&] { return !upkeep->semanticBackfillInFlight(); }));
  EXPECT_EQ(upkeep->semanticIndexGeneration(), 1);
  EXPECT_EQ(server.batches().size(), 1u);

  // The query shares "disk space" with the stored request and no word with the command itself, so
  // finding the du line shows that the request takes part in the match.
  const auto answer = search("show me how I freed disk space");
  ASSERT_FALSE(answer.result.related.empty());
  EXPECT_EQ(answer.result.related.front().command, "du -sh * | sort -h");
  EXPECT_EQ(answer.readiness, SemanticReadiness::ready);
}

TEST_F(SemanticIndexUpkeepTest, ReadinessAsTheServerChanges) {
  // The model is missing: the offer is to pull it.
  ASSERT_NO_FATAL_FAILURE(withoutTheModel());
  EXPECT_EQ(SemanticReadinessRules::offer(store->readiness()), SemanticReadinessRules::Offer::pullModel);
  // A run that fails brings no vectors and so leaves the generation alone.
  EXPECT_EQ(upkeep->semanticIndexGeneration(), 0);
  // Cooling down: a refresh starts nothing, a search asks nothing.
  const auto requests = server.batches().size();
  upkeep->refreshSemanticIndex();
  EXPECT_FALSE(upkeep->semanticBackfillInFlight());
  const auto lexicalOnly = search("git");
  EXPECT_TRUE(lexicalOnly.result.related.empty());
  EXPECT_EQ(lexicalOnly.result.lexical.size(), 1u);
  EXPECT_EQ(server.batches().size(), requests);

  // Pulled later: progress, then the index fills and the generation counts
  // both the download and the vectors it brought.
  upkeep->pullSemanticModel();
  // Zero is a set value here: a pull is under way but has reported nothing yet. Without a pull the
  // progress is nullopt.
  EXPECT_EQ(upkeep->semanticModelPullProgress(), 0.0);
  upkeep->pullSemanticModel();  // already running: nothing
  std::vector<double> seen;
  // Connecting after the pull has started loses nothing, since progress is delivered only when the
  // queue is drained. The signal can also come without a progress value, hence the check before
  // reading it.
  QObject::connect(upkeep.get(), &SemanticIndexUpkeep::changed, [&] {
    if (upkeep->semanticModelPullProgress()) seen.push_back(*upkeep->semanticModelPullProgress());
  });
  ASSERT_TRUE(until([&] { return upkeep->semanticIndexGeneration() == 2 && !upkeep->semanticBackfillInFlight(); }));
  EXPECT_FALSE(upkeep->semanticModelPullProgress());
  EXPECT_FALSE(upkeep->semanticModelPullFailed());
  EXPECT_EQ(seen, (std::vector<double>{0.25, 1.0}));
  EXPECT_TRUE(upkeep->semanticModelPulled());
  EXPECT_EQ(store->readiness(), SemanticReadiness::ready);
  EXPECT_EQ(store->count(), 1u);
}

// A download that finishes while the server then cannot load the model: the
// failure that follows is known to be the downloaded model's.
TEST_F(SemanticIndexUpkeepTest, AModelThatDownloadsButDoesNotLoadIsKnownAsSuch) {
  ASSERT_NO_FATAL_FAILURE(withoutTheModel());
  EXPECT_FALSE(upkeep->semanticModelPulled());
  // The error meets the embedding that follows the download, not the download itself, which is why
  // the pull still counts as a success below.
  server.script(500, R"({"error":"llama runner process has terminated"})");
  upkeep->pullSemanticModel();
  EXPECT_FALSE(upkeep->semanticModelPulled());  // not while it runs
  // The download alone takes the generation from 0 to 1, and no vectors follow to make it 2. The
  // other two conditions wait until the pull and the backfill after it are both over.
  ASSERT_TRUE(until([&] {
    return upkeep->semanticIndexGeneration() == 1 && !upkeep->semanticModelPullProgress() &&
           !upkeep->semanticBackfillInFlight();
  }));
  EXPECT_TRUE(upkeep->semanticModelPulled());
  EXPECT_FALSE(upkeep->semanticModelPullFailed());
  // The failure is neither a missing model nor an unreachable engine, so the readiness says only
  // unknown; semanticModelPulled is what sets this case apart.
  EXPECT_EQ(store->readiness(), SemanticReadiness::unknown);
  EXPECT_EQ(store->count(), 0u);
}

TEST_F(SemanticIndexUpkeepTest, AServerThatIsDownOffersToSetUpLocalAIAndAFailedPullSaysSo) {
  // The port is read while the server still runs, then used for an address that nobody answers.
  const int port = server.port();
  server.stop();
  // The old upkeep has to go before build replaces the store it works with.
  upkeep.reset();
  build("http://127.0.0.1:" + std::to_string(port));
  add("ls");
  upkeep->refreshSemanticIndex();
  ASSERT_TRUE(until([&] { return !upkeep->semanticBackfillInFlight(); }));
  EXPECT_EQ(store->readiness(), SemanticReadiness::engineUnreachable);
  EXPECT_EQ(SemanticReadinessRules::offer(store->readiness()), SemanticReadinessRules::Offer::setUpLocalAI);
  upkeep->pullSemanticModel();
  ASSERT_TRUE(until([&] { return !upkeep->semanticModelPullProgress(); }));
  EXPECT_TRUE(upkeep->semanticModelPullFailed());
  // A fatal check, because the next line dereferences the optional.
  ASSERT_TRUE(upkeep->semanticModelPullFailure());  // in words, for the offer to say
  EXPECT_FALSE(upkeep->semanticModelPullFailure()->empty());
  EXPECT_FALSE(upkeep->semanticModelPulled());
  EXPECT_EQ(upkeep->semanticIndexGeneration(), 0);
}

TEST_F(SemanticIndexUpkeepTest, ClearingEmptiesHistoryAndVectors) {
  add("ls");
  upkeep->refreshSemanticIndex();
  ASSERT_TRUE(until([&] { return !upkeep->semanticBackfillInFlight(); }));
  // The flush completes the pending write, so the check for the file does not race with it.
  store->flush();
  ASSERT_TRUE(std::filesystem::exists(dir / "semantic-vectors.bin"));
  upkeep->clearHistory();
  store->flush();
  EXPECT_TRUE(upkeep->historyEntries().empty());
  EXPECT_TRUE(upkeep->historyRankable().empty());
  EXPECT_EQ(store->count(), 0u);
  // Clearing removes the vector file instead of leaving an empty one behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "semantic-vectors.bin"));
  EXPECT_EQ(withdrawn, 1);
  EXPECT_EQ(upkeep->activeDirectory(), "/work");
}

// Progress is completed over total, capped at one: 50 / 200 gives 0.25, while 300 / 200 would be
// 1.5 and gives 1.0. A missing number or a total of zero gives no fraction at all.
TEST(SemanticIndexUpkeepProgressTest, PullLines) {
  EXPECT_EQ(SemanticIndexUpkeep::progressOf(50, 200), 0.25);
  EXPECT_EQ(SemanticIndexUpkeep::progressOf(300, 200), 1.0);
  EXPECT_FALSE(SemanticIndexUpkeep::progressOf(std::nullopt, 200));
  EXPECT_FALSE(SemanticIndexUpkeep::progressOf(5, 0));
  EXPECT_FALSE(SemanticIndexUpkeep::progressOf(5, std::nullopt));
}

}  // namespace
}  // namespace korvex
