/*
 * Drives a ThreadCoordinator through whole fix threads and checks what its effects report. The
 * fixture replaces the model with a scripted runner that blocks on a background thread until the
 * test releases an answer. Results return through a drainable main queue, so a turn's result takes
 * effect only when the test pumps that queue. A test therefore starts a turn, waits for the runner
 * to be called, releases the answer, pumps, and then reads the recorded vectors. The hand-off test
 * uses a real AIAssist and a test server instead.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "AI/ThreadCoordinator.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "Security/SecretRedactor.hpp"
#include "support/ModelServers.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using C = ThreadCoordinator;
using Reason = AssistThread::EndReason;
using Outcome = AIAssist::Outcome;

// A turn runner whose answers the test hands out one by one, so that it
// decides when each turn's result arrives.
class ScriptedRunner {
 public:
  C::TurnRunner runner() {
    return [this](const AssistThread&, const std::optional<EscalationLane>&) -> std::optional<Outcome> {
      std::unique_lock lock(mutex_);
      // Calls are numbered from 1 in the order they arrive here, not by thread or generation. A
      // test that starts two turns must wait for the first call before starting the second, or the
      // two numbers could swap.
      const std::size_t call = ++calls_;
      // Looks for the presence of an entry, not at its value: a stored empty optional is a real
      // answer that means failure. The predicate is checked before sleeping, so an answer released
      // before its call arrives is not lost.
      ready_.wait(lock, [&] { return closed_ || answers_.count(call) > 0; });
      if (!answers_.count(call)) return std::nullopt;
      auto answer = answers_[call];
      if (!answer) throw AIAssist::AssistError{AIAssist::AssistError::Provider{"HTTP 500"}};
      return *answer;
    };
  }
  // The answer of the `call`th turn (from 1); none: the turn fails.
  void release(std::size_t call, std::optional<Outcome> answer) {
    std::lock_guard lock(mutex_);
    answers_[call] = std::move(answer);
    ready_.notify_all();
  }
  // Every turn still waiting answers nothing.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  std::size_t calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::map<std::size_t, std::optional<Outcome>> answers_;
  std::size_t calls_ = 0;
  bool closed_ = false;
};

class ThreadCoordinatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    coordinator.fallbackRunner = script.runner();
    // Each effect only appends to a vector, so a test can check order and count as well as
    // content. previewPrompt stores an empty string for a turn without a lane, which keeps one
    // entry for each preview.
    auto& e = coordinator.effects;
    e.loadProposal = [this](const std::string& c, const std::optional<FixShare>& s) { proposals.push_back({c, s}); };
    e.showThreadOffer = [this](const C::ThreadOfferPlan& p) { offers.push_back(p); };
    e.showNotice = [this](const InputNotice& n) { notices.push_back(n); };
    e.beginTurn = [this](std::uint64_t g) { begun.push_back(g); };
    e.endTurn = [this](std::uint64_t g) { ended.push_back(g); };
    e.threadEnded = [this](Reason r, const std::optional<AssistThread>& t) { endings.push_back({r, t}); };
    e.previewPrompt = [this](const AssistThread&, const std::optional<EscalationLane>& lane) {
      previewLanes.push_back(lane ? lane->displayName : "");
    };
  }
  void TearDown() override {
    // The order matters: a turn still waiting for its answer would keep the background wait from
    // finishing, so the script is closed first. The final drain runs results already queued while
    // the fixture's vectors still exist.
    script.close();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
    main.drain();
  }
  // Lets the newest turn (or the `call`th) answer and brings the result back
  // to the main thread.
  void answer(std::optional<Outcome> outcome, std::size_t call = 0) {
    const std::size_t before = ended.size();
    // Zero means the newest turn. Its call number equals the number of turns begun only while
    // every turn so far has gone through the script; a test that installs another runner pumps by
    // itself.
    if (!call) call = begun.size();
    waitForCalls(call);
    script.release(call, std::move(outcome));
    pumpUntilEnded(before + 1);
  }
  // Runs what comes back to the main thread until `count` turns have ended.
  void pumpUntilEnded(std::size_t count) {
    // Sleeps only when the queue was empty, so a result is picked up at once and a missing one
    // fails the test after about two seconds instead of hanging.
    for (int i = 0; i < 1000 && ended.size() < count; ++i) {
      if (main.drain() == 0) std::this_thread::sleep_for(2ms);
    }
    ASSERT_GE(ended.size(), count) << "no turn result came back";
  }
  void waitForCalls(std::size_t n) {
    for (int i = 0; i < 500 && script.calls() < n; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_GE(script.calls(), n);
  }
  static EscalationTargetCandidate candidate(std::string name, std::string model = "big") {
    EscalationTargetCandidate c;
    c.providerType = LLMProviderFactory::ProviderType::openAI;
    c.model = std::move(model);
    c.displayName = std::move(name);
    return c;
  }

  AIAssist::Context focal{"make", "missing separator", 2, "/p", ""};
  DrainableMainQueue main;
  ScriptedRunner script;
  // Members are built in declaration order, so the queue must stand above the coordinator that is
  // given it.
  C coordinator{main};
  std::vector<std::pair<std::string, std::optional<FixShare>>> proposals;
  std::vector<C::ThreadOfferPlan> offers;
  std::vector<InputNotice> notices;
  std::vector<std::uint64_t> begun, ended;
  std::vector<std::pair<Reason, std::optional<AssistThread>>> endings;
  std::vector<std::string> previewLanes;
};

TEST_F(ThreadCoordinatorTest, WithoutARunnerTheThreadOpensButNoTurnStarts) {
  coordinator.fallbackRunner = nullptr;
  coordinator.enterFix(focal, std::string("why?"));
  ASSERT_TRUE(coordinator.thread());
  EXPECT_EQ(coordinator.thread()->turns.size(), 1u);
  EXPECT_TRUE(begun.empty());
  EXPECT_TRUE(previewLanes.empty());
}

TEST_F(ThreadCoordinatorTest, ALateResultIsDroppedByTheTurnGeneration) {
  coordinator.enterFix(focal);
  waitForCalls(1);
  coordinator.submitReply("it is the Makefile");  // a newer turn while the first is in flight
  waitForCalls(2);
  answer(AIAssist::ProposedCommand{"rm -rf ~"}, 1);  // the first, late
  EXPECT_TRUE(proposals.empty());
  EXPECT_EQ(coordinator.thread()->assistantTurnCount(), 0);
  answer(AIAssist::ProposedCommand{"make -f GNUmakefile"}, 2);
  ASSERT_EQ(proposals.size(), 1u);
  EXPECT_EQ(proposals[0].first, "make -f GNUmakefile");
  // The share pairs the failed command and its exit code, both from focal, with the proposed fix.
  EXPECT_EQ(proposals[0].second, (FixShare{"make", 2, "make -f GNUmakefile"}));
  EXPECT_EQ(begun, (std::vector<std::uint64_t>{1, 2}));
  // Only the set of generations matters here. Sorting keeps the size, which answer() and
  // pumpUntilEnded() count from.
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<std::uint64_t>{1, 2}));  // both generations end the busy state

  // A new fix while a turn is in flight: the old thread moves on, its result is dropped.
  coordinator.submitReply("again");
  // Call 3 has to belong to the old thread and call 4 to the new one, or the answers below would
  // go to the wrong threads.
  waitForCalls(3);
  coordinator.enterFix({"ls", "", 1, "/", ""});
  ASSERT_EQ(endings.size(), 1u);
  EXPECT_EQ(endings[0].first, Reason::movedOn);
  waitForCalls(4);
  answer(AIAssist::Explanation{"stale"}, 3);
  // The new thread was entered without a question, so it has no turn until its own answer comes;
  // the stale explanation must not have been added.
  EXPECT_EQ(coordinator.thread()->turns.size(), 0u);
  EXPECT_EQ(coordinator.thread()->maxAssistantTurns, 8);
  answer(AIAssist::Explanation{"fresh"}, 4);
  EXPECT_EQ(coordinator.thread()->turns.size(), 1u);
}

TEST_F(ThreadCoordinatorTest, AFailedTurnBecomesAFailureTurnAndTheThreadStaysOpen) {
  coordinator.enterFix(focal);
  answer(std::nullopt);
  ASSERT_TRUE(coordinator.thread());
  EXPECT_EQ(coordinator.thread()->turns.back(),
            AssistThread::Turn(AssistThread::FailureTurn{"AI assist failed: HTTP 500"}));
  // The status line ends with the failure.
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().kind, NoticeKind::error);
  EXPECT_EQ(notices.back().text, "AI assist failed: HTTP 500");
  // threadTurnRunner takes precedence over fallbackRunner, so this turn never reaches the script
  // and answer() cannot be used for it.
  coordinator.threadTurnRunner = [](const AssistThread&,
                                    const std::optional<EscalationLane>&) -> std::optional<Outcome> {
    throw AIAssist::AssistError{AIAssist::AssistError::Unavailable{}};
  };
  coordinator.submitReply("hello?");
  pumpUntilEnded(2);
  EXPECT_EQ(coordinator.thread()->turns.back(), AssistThread::Turn(AssistThread::FailureTurn{"AI is unavailable."}));
  EXPECT_TRUE(offers.empty());
}

TEST_F(ThreadCoordinatorTest, ALaunchedProposalThatExitsZeroEndsTheThreadAsFixed) {
  coordinator.enterFix(focal);
  answer(AIAssist::ProposedCommand{"make -j1"});
  coordinator.noteAttemptLaunched();
  // The launch was noted beforehand, so this finish is judged as the thread's attempt, and exit
  // code 0 closes the thread.
  coordinator.commandFinished(0, true, "", "make -j1");
  EXPECT_FALSE(coordinator.thread());
  ASSERT_EQ(endings.size(), 1u);
  EXPECT_EQ(endings[0].first, Reason::fixed);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, "Fixed \u2014 exit 0");
  EXPECT_TRUE(notices[0].transient);

  coordinator.enterFix(focal);
  answer(AIAssist::ProposedCommand{"make"});
  coordinator.commandFinished(1, false, "", "");  // something else ran
  EXPECT_FALSE(coordinator.thread());
  EXPECT_EQ(endings.back().first, Reason::movedOn);
}

TEST_F(ThreadCoordinatorTest, FailedAttemptsOfferToGoOnAndThenTheHandOff) {
  std::optional<EscalationTargetCandidate> target = candidate("GPT Big");
  coordinator.escalationCandidateResolver = [&] { return target; };
  coordinator.activeDestinationIDProvider = [] { return std::optional<std::string>("ollama|small|default"); };
  coordinator.enterFix(focal);
  answer(AIAssist::ProposedCommand{"make -j1"});
  EXPECT_TRUE(offers.empty());  // a proposed command offers nothing
  coordinator.noteAttemptLaunched();
  coordinator.commandFinished(2, true, std::string(2100, 'e'), "make -j1");
  ASSERT_TRUE(coordinator.pendingFailedAttempt());
  // 2100 characters are more than an attempt keeps, so the front is cut and a marker put there.
  // The marker is 28 bytes long: 3 for the ellipsis in UTF-8, 24 for the words with their brackets
  // and 1 for the line break.
  EXPECT_EQ(coordinator.pendingFailedAttempt()->output.substr(0, 28), "\u2026(earlier output trimmed)\n");
  ASSERT_EQ(offers.size(), 1u);
  // One assistant turn is used, so going on would be turn 2. After a single failure the offer
  // carries no hand-off label, although a target is available.
  EXPECT_EQ(offers[0],
            C::ThreadOfferPlan(C::ContinueThread{"Still failing \u2014 keep going? (uses turn 2 of 8)", std::nullopt}));

  coordinator.offerAccepted();
  answer(AIAssist::ClarifyingQuestion{"Which target?"});  // stalled: a failure, then a question
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[1], C::ThreadOfferPlan(C::Escalate{"Try with GPT Big"}));
  coordinator.noteAttemptLaunched();
  // The proposal and the question have used two turns, hence turn 3 in the offer, and this second
  // failure adds the hand-off label to it.
  coordinator.commandFinished(std::nullopt, true, "", "make all");  // interrupted: failed again
  ASSERT_EQ(offers.size(), 3u);
  EXPECT_EQ(offers[2], C::ThreadOfferPlan(C::ContinueThread{"Still failing \u2014 keep going? (uses turn 3 of 8)",
                                                            std::string("Try with GPT Big")}));

  // The same destination as the live route is never offered.
  coordinator.activeDestinationIDProvider = [] { return std::optional<std::string>("openai|big|default"); };
  coordinator.submitReply("all");
  answer(AIAssist::Explanation{"No idea."});
  EXPECT_EQ(offers.size(), 3u);

  // The target vanished before the acceptance: a fresh offer when one
  // applies, else the notice.
  target.reset();
  coordinator.escalateAccepted();
  // Three turns are used by now, the proposal, the question and the explanation, so the next is
  // turn 4. With the target gone, the hand-off label is gone too.
  EXPECT_EQ(offers.back(),
            C::ThreadOfferPlan(C::ContinueThread{"Still failing \u2014 keep going? (uses turn 4 of 8)", std::nullopt}));
  // Each reply without a command ended its turn's status line with itself.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].text, "AI asks: Which target?");
  EXPECT_EQ(notices[1].text, "No idea.");
  coordinator.offerAccepted();
  answer(AIAssist::Explanation{"Still no idea."});
  coordinator.escalateAccepted();
  ASSERT_EQ(notices.size(), 4u);
  EXPECT_EQ(notices[2].text, "Still no idea.");
  EXPECT_EQ(notices[3].text, std::string(C::handOffGoneNotice));
  EXPECT_FALSE(notices[3].transient);
}

TEST_F(ThreadCoordinatorTest, AThreadReachesItsTurnLimit) {
  coordinator.enterFix(focal);
  for (int i = 0; i < 8; ++i) {
    answer(AIAssist::Explanation{"try " + std::to_string(i)});
    if (i < 7) coordinator.submitReply("more");
  }
  EXPECT_TRUE(coordinator.isAtCap());
  const std::size_t turns = coordinator.thread()->turns.size();
  coordinator.submitReply("ignored at the cap");
  EXPECT_EQ(coordinator.thread()->turns.size(), turns);
  EXPECT_EQ(script.calls(), 8u);

  // At the cap without an escalation model a failed attempt is recorded at
  // once and the limit is said.
  coordinator.noteAttemptLaunched();
  coordinator.commandFinished(1, true, "out", "make again");
  // Below the cap a failed attempt waits as pending until the user decides; here no further turn
  // could follow it, so it goes straight into the turns.
  EXPECT_FALSE(coordinator.pendingFailedAttempt());
  EXPECT_TRUE(std::holds_alternative<AssistThread::AttemptTurn>(coordinator.thread()->turns.back()));
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().text, "Turn limit reached \u2014 press Esc to close, or /fix to start a new thread");
}

TEST_F(ThreadCoordinatorTest, AProposalPastTheCapStillReachesTheInputLine) {
  coordinator.enterFix(focal);
  for (int i = 0; i < 7; ++i) {
    answer(AIAssist::ProposedCommand{"try " + std::to_string(i)});
    if (i < 6) coordinator.submitReply("more");
  }
  coordinator.noteAttemptLaunched();
  coordinator.commandFinished(1, true, "", "try 6");  // pending, below the cap
  coordinator.submitReply("one more");
  answer(AIAssist::ClarifyingQuestion{"Root?"});  // the eighth: now at the cap
  ASSERT_TRUE(coordinator.isAtCap());
  // Accepting the offer still runs a ninth turn although the cap is reached. Its reply is not
  // counted, so the count stays at 8, but the command is loaded: seven proposals from the loop and
  // this one make 8.
  coordinator.offerAccepted();
  answer(AIAssist::ProposedCommand{"sudo make install"});
  EXPECT_EQ(coordinator.thread()->assistantTurnCount(), 8);
  EXPECT_EQ(proposals.back().first, "sudo make install");
  EXPECT_EQ(proposals.size(), 8u);
}

// The hand-off against a real server: a lane that cannot be built becomes a
// failure turn; an accepted one carries the later turns.
TEST_F(ThreadCoordinatorTest, AcceptedHandOffRunsLaterTurnsThroughTheLane) {
  testing::OpenAIServer server;
  server.chat.pieces = {"COMMAND: make -C build"};
  // Turns on background threads use this local and the server, and both are destroyed before
  // TearDown runs, so the test has to pump its turns to their end before it returns.
  AIAssist assist;  // no route: only the lane can answer
  coordinator.fallbackRunner = [&assist](const AssistThread& t,
                                         const std::optional<EscalationLane>& lane) -> std::optional<Outcome> {
    auto result = assist.runThread(t, lane);
    if (auto* error = std::get_if<AIAssist::AssistError>(&result)) throw *error;
    return std::get<Outcome>(result);
  };
  std::optional<EscalationTargetCandidate> current = candidate("Managed");
  current->providerType = LLMProviderFactory::ProviderType::mlx;
  coordinator.escalationCandidateResolver = [&] { return current; };

  coordinator.enterFix(focal);
  pumpUntilEnded(1);
  EXPECT_EQ(coordinator.thread()->turns.back(), AssistThread::Turn(AssistThread::FailureTurn{"AI is unavailable."}));
  // The managed candidate has no base URL, so no lane can be built from it. The failure turn is
  // there right after this call, without a pump, because no background turn was started.
  coordinator.escalateAccepted();
  EXPECT_EQ(coordinator.thread()->turns.back(),
            AssistThread::Turn(AssistThread::FailureTurn{
                "Couldn't reach Managed: " + std::string(LLMClientError::missingBaseURL("managed MLX").what())}));
  EXPECT_FALSE(coordinator.lane());

  EscalationTargetCandidate target;
  target.providerType = LLMProviderFactory::ProviderType::openAICompatible;
  target.model = "big";
  target.baseURL = server.baseURL();
  target.displayName = "Workstation";
  target.keySource = KeySource::recording(std::nullopt, false, std::nullopt, [](const std::string&) {
    return APIKeyStore::KeyReadOutcome::found("sk-local");
  });
  current = target;
  coordinator.escalateAccepted();
  pumpUntilEnded(2);
  if (const auto* f = std::get_if<AssistThread::FailureTurn>(&coordinator.thread()->turns.back()))
    ADD_FAILURE() << f->text;
  ASSERT_TRUE(coordinator.lane());
  EXPECT_EQ(coordinator.lane()->displayName, "Workstation");
  // Two entries for three steps: the first turn without a lane, nothing for the hand-off that
  // failed, then the lane's turn.
  EXPECT_EQ(previewLanes, (std::vector<std::string>{"", "Workstation"}));
  EXPECT_EQ(proposals.back().first, "make -C build");
  EXPECT_TRUE(coordinator.thread()->isEscalated());
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(coordinator.thread()->assistantTurnLimit(), 8);
  coordinator.escalateAccepted();  // a second hand-off does nothing
  EXPECT_EQ(server.requestCount(), 1u);
  server.stop();
}

}  // namespace
}  // namespace korvex
