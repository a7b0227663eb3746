#pragma once
// The agent run of one pane: starts a run for /agent and /auto, feeds every
// event through the pure reducer, carries out its effects (the gate, the
// shell, the model, the disk worker), and turns the shell's completions into
// step results. It also answers the confirmation of an agent's file write and
// commits approved writes on the pane's disk worker. The input model owns it
// and is its face: what a run shows is published through the model's
// signals, and the notices, the bar and the confirmations are the model's.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Command/Agent/AgentRun.hpp"
#include "Input/InputModel.hpp"

namespace korvex {

class AgentDiskWork;
class MainQueue;

class AgentRunDriver {
 public:
  explicit AgentRunDriver(InputModel& model);
  ~AgentRunDriver();
  AgentRunDriver(const AgentRunDriver&) = delete;
  AgentRunDriver& operator=(const AgentRunDriver&) = delete;

  using ConfirmationOrigin = InputModel::ConfirmationOrigin;
  using PendingConfirmation = InputModel::PendingConfirmation;
  using AgentWriteUnderReview = InputModel::AgentWriteUnderReview;

  // --- Published state ---
  const std::optional<AgentRun>& run() const { return run_; }
  const std::optional<AgentStepSidecar>& runningStep() const { return runningStep_; }
  bool providerChangedNotice() const { return providerChangedNotice_; }
  bool interruptSentStillBusy() const { return interruptSentStillBusy_; }
  bool isLive() const { return run_ && !run_->phase.hasEnded(); }
  // The end of a run whose model gave no step twice: why, and what it said.
  static std::string noStepSummary(const AIAssist::AgentOutcome::Reask& reask);
  // A step's line was sent and has not finished.
  bool stepStillRunning() const;
  // The run waits for the user's answer to a step, or for its plan.
  bool waitsForTheUser() const;

  // --- The user's operations ---
  void start(const std::string& task, bool stepThrough);
  void apply(const AgentEvent& event);
  void perform(const AgentEffect& effect);
  void stop();
  // Ends the run without a trace on the card (another run takes the pane).
  void clear();
  void dismiss();
  void approve();
  void edit() { apply(AgentEvent::EditRequested{}); }
  void skip();
  void setTrust(bool on) { apply(AgentEvent::SetTrust{on}); }
  void undoLast();
  void directTypingBegan();
  void focusReturned();

  // --- What the rest of the input model hands over ---
  // The agent's part of running the bar's proposal: true when it took it.
  bool runProposal(const std::string& cmd);
  // Whether the proposal was an agent undo; spends its undo entry.
  bool takeUndoProposal();
  void runConfirmed(const PendingConfirmation& pending);
  // True when the confirmation was the current step's.
  bool cancelConfirmed(const PendingConfirmation& pending);
  // True when the finish was the current step's own.
  bool advanceIfRunning(std::int32_t exitCode, std::optional<std::int64_t> seq,
                        const std::optional<std::int64_t>& entryID,
                        const std::optional<std::string>& attributedCommand);
  // A start that matched no sent line, with the shell's sequence number.
  void lineStartedUnmatched(std::int64_t seq);
  void writtenLineRefused();

  // --- File writes ---
  void useDiskWork(MainQueue& main);
  AgentDiskWork* diskWork() const { return diskWork_.get(); }
  void applyApprovedFileWrite(const AgentWriteUnderReview& held, const ConfirmationOrigin& origin,
                              std::optional<std::string> confirmedWarning);
  void confirmFileWrite(const Uuid& id);
  void cancelFileWrite(const Uuid& id);

 private:
  void publish(std::optional<AgentRun> run);
  // The bar shows the run's current step as its proposal.
  bool barHoldsTheStep() const;
  void requestPlan();
  void requestNextStep();
  void evaluateAutoRun();
  void execute(const std::string& command);
  bool typeStep(const VettedCommand& vetted, const std::string& command, bool translated,
                SecurityLog::Decision decision);
  void holdBackStep(AgentTerminalHold hold);
  void returnStepToCard(std::optional<AgentTerminalHold> hold);
  void loadStepIntoBar(const std::string& command);
  void refreshStepPreview(const std::string& command);
  bool stepIsAIAuthored(const std::string& command, const AgentRun& run) const;
  const AgentRun* runHolding(const ConfirmationOrigin& origin, const std::optional<std::string>& command) const;
  std::optional<AgentStepSidecar> liveSidecar(const AgentRun& run) const;
  void endStepNotRun();
  void presentWrite(const AgentToolCall::WriteFile& write);
  void installWriteHooks();
  void logDecline(const std::string& command, std::optional<RiskAssessment::Tier> tier);
  std::string liveDirectory() const;

  std::optional<AgentWriteUnderReview> writeUnderReview(const InputModel::PendingFileWriteConfirmation& pending) const;
  void handleFileWriteOutcome(const AgentFileWriteCommit::Outcome& outcome, const AgentWriteUnderReview& held,
                              const ConfirmationOrigin& origin, bool confirmed);
  void reofferWrite(const AgentWriteUnderReview& held);
  void logWrite(const std::string& command, const AgentWriteUnderReview& held, SecurityLog::Decision decision);

  InputModel& m_;
  std::optional<AgentRun> run_;
  std::optional<AgentStepSidecar> runningStep_;
  std::optional<AgentStepSidecar> proposedStep_;
  std::optional<Uuid> planPendingRunID_;
  // The plan or step request in flight, closed by a stop.
  std::shared_ptr<RequestStop> modelRequestStop_ = std::make_shared<RequestStop>();
  std::string pinnedProviderID_;
  bool providerChangedNotice_ = false;
  // Replies in a row that held no usable step: the second ends the run.
  int repliesWithoutStep_ = 0;
  bool interruptSentStillBusy_ = false;
  std::int64_t previewGeneration_ = 0;
  std::unique_ptr<AgentDiskWork> diskWork_;
};

}  // namespace korvex
