#pragma once
// Drives the fix thread of one session's input line: opens a thread when a
// fix is asked for, runs each assistant turn through a turn runner, records
// replies, answers, attempts and failures, offers to go on or to hand the
// thread to the escalation model, and ends it. It knows nothing of views:
// every visible effect goes out through `Effects`.
//
// Confined to the main thread. A turn runs on a worker and its result comes
// back through the main queue; a result that arrives after a newer turn or
// after the thread ended is dropped by the turn generation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "AI/AIAssist.hpp"
#include "AI/AssistThread.hpp"
#include "AI/FixShare.hpp"
#include "AI/InputNotice.hpp"
#include "LLM/Route/EscalationLane.hpp"
#include "Platform/Concurrency.hpp"

namespace korvex {

class ThreadCoordinator {
 public:
  struct ContinueThread {
    std::string copy;
    std::optional<std::string> escalateCopy;
    friend bool operator==(const ContinueThread&, const ContinueThread&) = default;
  };
  struct Escalate {
    std::string copy;
    friend bool operator==(const Escalate&, const Escalate&) = default;
  };
  struct CapLimit {
    friend bool operator==(const CapLimit&, const CapLimit&) = default;
  };
  using ThreadOfferPlan = std::variant<ContinueThread, Escalate, CapLimit>;

  // Runs on a worker thread; throws `AIAssist::AssistError` (or any error)
  // on failure; none: nothing to record.
  using TurnRunner =
      std::function<std::optional<AIAssist::Outcome>(const AssistThread&, const std::optional<EscalationLane>&)>;

  struct Effects {
    std::function<void(const std::string&, const std::optional<FixShare>&)> loadProposal =
        [](const std::string&, const std::optional<FixShare>&) {};
    std::function<void(const ThreadOfferPlan&)> showThreadOffer = [](const ThreadOfferPlan&) {};
    std::function<void()> clearOffer = [] {};
    std::function<void(const InputNotice&)> showNotice = [](const InputNotice&) {};
    std::function<void(std::uint64_t)> beginTurn = [](std::uint64_t) {};
    std::function<void(std::uint64_t)> endTurn = [](std::uint64_t) {};
    std::function<void(AssistThread::EndReason, const std::optional<AssistThread>&)> threadEnded =
        [](AssistThread::EndReason, const std::optional<AssistThread>&) {};
    std::function<void(const AssistThread&, const std::optional<EscalationLane>&)> previewPrompt =
        [](const AssistThread&, const std::optional<EscalationLane>&) {};
  };

  static constexpr int maxAssistantTurns = 8;

  explicit ThreadCoordinator(MainQueue& mainQueue);
  ~ThreadCoordinator();
  ThreadCoordinator(const ThreadCoordinator&) = delete;
  ThreadCoordinator& operator=(const ThreadCoordinator&) = delete;

  TurnRunner threadTurnRunner;  // preferred when set
  TurnRunner fallbackRunner;
  Effects effects;
  std::function<std::optional<EscalationTargetCandidate>()> escalationCandidateResolver;
  std::function<std::optional<std::string>()> activeDestinationIDProvider = [] { return std::optional<std::string>(); };
  // Read by the escalation lane before each request that leaves this
  // computer; unset: the user default.
  std::function<bool()> cloudConsentGiven;
  // Called after every change of `thread`.
  std::function<void()> onChange = [] {};

  const std::optional<AssistThread>& thread() const { return thread_; }
  const std::optional<AssistThread::Attempt>& pendingFailedAttempt() const { return pendingFailedAttempt_; }
  std::uint64_t turnGeneration() const { return turnGeneration_; }
  const std::optional<EscalationLane>& lane() const { return lane_; }
  bool isAtCap() const { return thread_ && thread_->isAtCap(); }
  // The open thread's proposal was launched (the input model runs it).
  void noteAttemptLaunched();

  void enterFix(const AIAssist::Context& context, const std::optional<std::string>& userText = std::nullopt,
                const std::optional<AIAssist::Context>& focalCloudCapped = std::nullopt);
  // Opens a thread whose first assistant turn is a fix prepared beforehand.
  void openWithProposal(const AIAssist::Context& context, const std::optional<AIAssist::Context>& focalCloudCapped,
                        const FixShare& share);
  void submitReply(const std::string& text);
  void offerAccepted();
  // The input model has the user's consent for cloud use before it calls this.
  void escalateAccepted();
  void commandFinished(std::optional<std::int32_t> exitCode, bool wasAttempt, const std::string& attemptOutput,
                       const std::string& attemptCommand);
  void endThread(AssistThread::EndReason reason);

  static constexpr std::string_view turnLimitNotice =
      "Turn limit reached \u2014 press Esc to close, or /fix to start a new thread";
  static constexpr std::string_view handOffGoneNotice =
      "The escalation hand-off is no longer available \u2014 check Settings \u25B8 AI \u25B8 Escalation model.";

 private:
  struct TurnResult;
  void runTurn();
  void finishTurn(std::uint64_t generation, const TurnResult& result);
  void appendAssistant(const AIAssist::Outcome& outcome, const std::optional<FixShare>& shareOverride = std::nullopt);
  void append(AssistThread::Turn turn);
  void reevaluateOffer(bool afterAssistantTurn, bool staleAccept = false);
  std::optional<ThreadOfferPlan> offerPlan(const AssistThread& thread, bool afterAssistantTurn) const;
  std::optional<std::string> escalateCopy(const AssistThread& thread) const;
  static std::string continueCopy(const AssistThread& thread);
  void notice(std::string_view text, bool transient);
  void changed() { onChange(); }

  MainQueue& mainQueue_;
  std::optional<AssistThread> thread_;
  std::optional<AssistThread::Attempt> pendingFailedAttempt_;
  std::uint64_t turnGeneration_ = 0;
  std::optional<EscalationLane> lane_;
  // Results posted back after the coordinator is gone find this expired.
  std::shared_ptr<ThreadCoordinator*> alive_;
};

}  // namespace korvex
