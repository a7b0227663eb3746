#pragma once
// The runbook run of one pane: the run's reducer decides, this carries out
// its effects. It feeds the reducer the bar's buttons and the step's own
// exit; a step goes through the gate with the pane's current host floor, as
// a typed line does. The input model owns it and is its face: what a run
// shows is published through the model's signals, and the notices, the bar
// and the confirmations are the model's. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Command/Runbooks/RunbookRun.hpp"
#include "Input/InputModel.hpp"

namespace korvex {

class RunbookDriver {
 public:
  explicit RunbookDriver(InputModel& model) : m_(model) {}
  RunbookDriver(const RunbookDriver&) = delete;
  RunbookDriver& operator=(const RunbookDriver&) = delete;

  using ConfirmationOrigin = InputModel::ConfirmationOrigin;
  using PendingConfirmation = InputModel::PendingConfirmation;

  // --- Published state ---
  const std::optional<RunbookRun>& run() const { return run_; }
  bool isLive() const { return run_ && !run_->phase.hasEnded(); }

  // --- The user's operations ---
  void start(const std::string& name, const std::vector<std::string>& commands, bool stepThrough,
             bool autoRunDestructive);
  void confirmStep() { apply(RunbookEvent::RunCurrentStep{}); }
  void skip() { apply(RunbookEvent::Skip{}); }
  void retry() { apply(RunbookEvent::Retry{}); }
  void abort() { apply(RunbookEvent::Abort{}); }
  void dismiss();
  void apply(const RunbookEvent& event);

  // --- What the rest of the input model hands over ---
  // A line run from the bar while the run is paused on a failed step is that
  // step's fix: true when the run took it.
  bool takeLineAsFix(const std::string& command, bool aiAuthored, std::optional<std::string> originalInput);
  // True when the exit was the running step's own (its history entry).
  bool advanceIfRunning(std::int32_t exitCode, std::optional<std::int64_t> entryID);
  // The run whose waiting step a confirmation was asked for, if still so.
  const RunbookRun* holding(const ConfirmationOrigin& origin) const;
  void runConfirmed(const PendingConfirmation& pending);
  // True when the confirmation was a runbook step's.
  bool cancelConfirmed(const PendingConfirmation& pending);

 private:
  void publish(std::optional<RunbookRun> run);
  void assessStep();
  void execute(const std::string& command);
  void holdStepForDryRun(const std::string& command, bool translated);
  // A step the gate blocks is recorded as blocked and pauses the run.
  bool refusedByGate(const GateDecision& decision, const std::string& command, bool translated);
  void send(const VettedCommand& vetted, const std::string& command, bool translated,
            std::optional<std::string> originalInput, SecurityLog::Decision decision);

  struct RecoveryProvenance {
    bool translated = false;
    std::optional<std::string> originalInput;
  };

  InputModel& m_;
  std::optional<RunbookRun> run_;
  std::optional<std::int64_t> stepEntryID_;
  std::optional<RecoveryProvenance> pendingRecoveryProvenance_;
};

}  // namespace korvex
