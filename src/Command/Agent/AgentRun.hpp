/*
 * Defines the data that drives an agent run: its state, the events fed in, the effects handed
 * back, and the sidecar that ties a typed shell line to one step. A proposal fills the current
 * command, tier and, for a file, the write; a decision or approval turns it into an effect. The
 * outcome then moves into `steps` and the current fields are emptied for the next proposal. Phase,
 * takeover flag and pending action together decide whether the next step is requested, parked or
 * paused.
 */
#pragma once
// One agent task as a plain value: the steps recorded so far, the step under
// review or running, and the limits the run carries. Only the reducer
// (AgentRunner) changes it, except for the undo stack, the plan and the
// planning flag, which the owning input model keeps. Views compare runs by
// value to decide what to redraw, so every field takes part in equality.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Command/Agent/AgentPendingWrite.hpp"
#include "KorvexCore/AgentPlan.hpp"
#include "KorvexCore/AgentUndoStack.hpp"
#include "KorvexSafety/Assessment/RiskAssessment.hpp"
#include "Platform/Uuid.hpp"
#include "Terminal/PromptReadiness.hpp"

namespace korvex {

// Why an approved or auto-runnable step waits instead of running.
enum class AgentTerminalHold { takeover, busy, unsentText };

// `ready` gives no hold; `takeover` never comes from a readiness.
std::optional<AgentTerminalHold> agentTerminalHold(PromptReadiness readiness);

struct AgentRun {
  // Exactly one case holds at a time, and a new run starts in Thinking. Cases without data still
  // define equality, because the variant's own comparison needs it.
  struct Phase {
    struct Finished {
      std::string summary;
      friend bool operator==(const Finished&, const Finished&) = default;
    };
    struct Thinking {
      friend bool operator==(const Thinking&, const Thinking&) = default;
    };
    struct AwaitingApproval {
      friend bool operator==(const AwaitingApproval&, const AwaitingApproval&) = default;
    };
    struct Running {
      friend bool operator==(const Running&, const Running&) = default;
    };
    struct PausedOnFailure {
      friend bool operator==(const PausedOnFailure&, const PausedOnFailure&) = default;
    };
    struct Stopped {
      friend bool operator==(const Stopped&, const Stopped&) = default;
    };
    std::variant<Finished, Thinking, AwaitingApproval, Running, PausedOnFailure, Stopped> value = Thinking{};

    template <typename T>
    bool is() const {
      return std::holds_alternative<T>(value);
    }
    // An ended run is final: the reducer then accepts nothing but a change of trust.
    bool hasEnded() const { return is<Stopped>() || is<Finished>(); }
    // Null unless the run is finished. The pointer leads into the variant, so it must not be kept
    // across a change of phase.
    const std::string* finishedSummary() const {
      const auto* f = std::get_if<Finished>(&value);
      return f ? &f->summary : nullptr;
    }
    friend bool operator==(const Phase&, const Phase&) = default;
  };

  enum class StepStatus { succeeded, failed, blocked, skipped };
  // What a run does once a takeover ends: go on to the next step, or pause and offer a fix.
  enum class PendingResume { present, pausedOnFailure };

  struct Step {
    std::string command;
    RiskAssessment::Tier tier = RiskAssessment::Tier::safe;
    // Empty when no exit status exists, as for a skipped or blocked step or one that never ran. A
    // missing code is therefore not a zero; `status` tells the outcome.
    std::optional<std::int32_t> exitCode;
    std::string output;
    StepStatus status = StepStatus::succeeded;
    friend bool operator==(const Step&, const Step&) = default;
  };

  AgentRun(Uuid runID, std::string task, bool stepThrough, std::string runRoot, bool pinnedProviderIsLocal,
           std::string pinnedProviderID, bool trustSession)
      : runID(runID),
        task(std::move(task)),
        stepThrough(stepThrough),
        runRoot(std::move(runRoot)),
        pinnedProviderIsLocal(pinnedProviderIsLocal),
        pinnedProviderID(std::move(pinnedProviderID)),
        trustSession(trustSession) {}

  Uuid runID;
  std::string task;
  bool stepThrough = false;
  std::string runRoot;
  bool pinnedProviderIsLocal = false;
  std::string pinnedProviderID;
  // The one field that an event can still change after the run has ended.
  bool trustSession = false;
  // Append-only in the reducer. The size is both the index of the current step and the count held
  // against `maxSteps`, so removing an entry would break the sidecar match.
  std::vector<Step> steps;
  AgentUndoStack undo;
  std::optional<AgentPlan> plan;
  bool isPlanning = false;
  Phase phase;
  // Empty between steps. For a file write it holds the write prefix and the absolute path instead
  // of a shell command.
  std::optional<std::string> currentCommand;
  std::optional<RiskAssessment::Tier> currentTier;
  std::optional<std::string> currentPreviewLine;
  // When set, approval applies this write instead of executing `currentCommand`. It must be
  // emptied whenever a shell command becomes current, or approving that command would write the
  // file.
  std::optional<AgentPendingWrite> currentWrite;
  // Independent of the phase: a running step may still finish during a takeover, but what follows
  // is parked in `pendingResumeAction`.
  bool takeoverActive = false;
  // Explains why an otherwise allowed step is waiting. The reducer does not store `takeover` here,
  // since `takeoverActive` already says it.
  std::optional<AgentTerminalHold> terminalHold;
  std::optional<PendingResume> pendingResumeAction;
  // Survives the end of a step, which lets Retry run it again and lets a repeated proposal be
  // recognised.
  std::optional<std::string> lastAttemptedCommand;
  // Grows with each failed or unrun step and returns to zero on exit code 0. Skipped and blocked
  // steps leave it as it is.
  std::int64_t consecutiveFailures = 0;
  // Also returns to zero on exit code 0, not when a different command is proposed.
  std::int64_t retriesUsedForCurrentStep = 0;
  // Counts every recorded step, including skipped and blocked ones.
  std::int64_t maxSteps = 15;
  std::int64_t maxRetriesPerStep = 2;
  // With 3, the first two failures in a row go back to the model and the third pauses the run.
  std::int64_t maxConsecutiveFailures = 3;

  friend bool operator==(const AgentRun&, const AgentRun&) = default;
};

// Ends in a space, which isAgentWriteLine does not require, so that check is wider than what this
// prefix produces.
inline constexpr std::string_view kAgentWritePrefix = "WRITE_FILE: ";
// Upper-cased, begins with "WRITE_FILE:": the reducer's own write lines and a
// model command that imitates one.
bool isAgentWriteLine(std::string_view line);

// The owner's record of one step line it typed into the shell.
struct AgentStepSidecar {
  // Run, index and command must all match, because the same command can occur twice in one run and
  // the same index in two runs.
  Uuid runID;
  std::int64_t stepIndex = 0;
  std::string command;
  std::optional<std::int64_t> pendingExitID;
  // Must be true before an unstarted entry can count as a line still waiting for the shell.
  bool injectedAtCleanPrompt = false;
  friend bool operator==(const AgentStepSidecar&, const AgentStepSidecar&) = default;
};

// The owner reports facts and user choices through these cases. Many count only in certain phases,
// and the reducer answers the others with an unchanged run and no effect.
struct AgentEvent {
  struct Proposed {
    std::string command;
    RiskAssessment::Tier tier;
    friend bool operator==(const Proposed&, const Proposed&) = default;
  };
  struct ProposedWrite {
    AgentPendingWrite write;
    RiskAssessment::Tier tier;
    friend bool operator==(const ProposedWrite&, const ProposedWrite&) = default;
  };
  // The answer to EvaluateAutoRun. `allowed` alone is not enough: a hold, a takeover or a file
  // write still leads to approval.
  struct AutoRunDecision {
    bool allowed;
    std::optional<AgentTerminalHold> hold;
    friend bool operator==(const AutoRunDecision&, const AutoRunDecision&) = default;
  };
  // Takes a step back from running to waiting without recording it, so its index stays the same.
  struct StepHeldBack {
    AgentTerminalHold hold;
    friend bool operator==(const StepHeldBack&, const StepHeldBack&) = default;
  };
  // Recorded as a failure without an exit code, and counted towards the failure limit.
  struct StepNotRun {
    std::string reason;
    friend bool operator==(const StepNotRun&, const StepNotRun&) = default;
  };
  // Carries its own command and tier, since the refused proposal need not be the run's current
  // one.
  struct Reask {
    std::string command;
    std::string reason;
    RiskAssessment::Tier tier;
    friend bool operator==(const Reask&, const Reask&) = default;
  };
  struct StepFinished {
    std::int32_t exitCode;
    std::string output;
    friend bool operator==(const StepFinished&, const StepFinished&) = default;
  };
  struct StepSkipped {
    std::string reason;
    friend bool operator==(const StepSkipped&, const StepSkipped&) = default;
  };
  // Unlike a failure, this pauses the run at once and leaves the failure count alone.
  struct StepBlocked {
    std::string reason;
    friend bool operator==(const StepBlocked&, const StepBlocked&) = default;
  };
  struct SetTrust {
    bool value;
    friend bool operator==(const SetTrust&, const SetTrust&) = default;
  };
  // Runs directly, without another approval, and is accepted only while the run is paused on a
  // failure.
  struct FixApplied {
    std::string command;
    friend bool operator==(const FixApplied&, const FixApplied&) = default;
  };
  struct ModelDone {
    std::string summary;
    friend bool operator==(const ModelDone&, const ModelDone&) = default;
  };
  struct Present {
    friend bool operator==(const Present&, const Present&) = default;
  };
  struct Approve {
    friend bool operator==(const Approve&, const Approve&) = default;
  };
  struct EditRequested {
    friend bool operator==(const EditRequested&, const EditRequested&) = default;
  };
  struct Skip {
    friend bool operator==(const Skip&, const Skip&) = default;
  };
  struct CancelConfirm {
    friend bool operator==(const CancelConfirm&, const CancelConfirm&) = default;
  };
  struct ManualTakeover {
    friend bool operator==(const ManualTakeover&, const ManualTakeover&) = default;
  };
  struct ResumeFromTakeover {
    friend bool operator==(const ResumeFromTakeover&, const ResumeFromTakeover&) = default;
  };
  struct Retry {
    friend bool operator==(const Retry&, const Retry&) = default;
  };
  struct ModelUnavailable {
    friend bool operator==(const ModelUnavailable&, const ModelUnavailable&) = default;
  };
  struct ProviderChanged {
    friend bool operator==(const ProviderChanged&, const ProviderChanged&) = default;
  };
  struct Stop {
    friend bool operator==(const Stop&, const Stop&) = default;
  };

  std::variant<Proposed, ProposedWrite, AutoRunDecision, StepHeldBack, StepNotRun, Reask, StepFinished, StepSkipped,
               StepBlocked, SetTrust, FixApplied, ModelDone, Present, Approve, EditRequested, Skip, CancelConfirm,
               ManualTakeover, ResumeFromTakeover, Retry, ModelUnavailable, ProviderChanged, Stop>
      value;
  // Implicit on purpose: a case can be passed where an event is expected. The variant picks by
  // type, so empty cases such as Skip and Stop stay distinct.
  template <typename T>
  AgentEvent(T v) : value(std::move(v)) {}  // NOLINT: events read as their case
  friend bool operator==(const AgentEvent&, const AgentEvent&) = default;
};

// Instructions to the owner; creating one does nothing by itself.
struct AgentEffect {
  struct Execute {
    std::string command;
    friend bool operator==(const Execute&, const Execute&) = default;
  };
  struct LoadIntoInputBar {
    std::string command;
    friend bool operator==(const LoadIntoInputBar&, const LoadIntoInputBar&) = default;
  };
  struct Finish {
    std::string summary;
    friend bool operator==(const Finish&, const Finish&) = default;
  };
  struct RequestNextStep {
    friend bool operator==(const RequestNextStep&, const RequestNextStep&) = default;
  };
  // Must be answered with AutoRunDecision, because the phase does not change until then.
  struct EvaluateAutoRun {
    friend bool operator==(const EvaluateAutoRun&, const EvaluateAutoRun&) = default;
  };
  // Carries no data: the write to apply is the run's `currentWrite`.
  struct ApplyFileWrite {
    friend bool operator==(const ApplyFileWrite&, const ApplyFileWrite&) = default;
  };
  struct InterruptRunningCommand {
    friend bool operator==(const InterruptRunningCommand&, const InterruptRunningCommand&) = default;
  };
  struct OfferFix {
    friend bool operator==(const OfferFix&, const OfferFix&) = default;
  };

  std::variant<Execute, LoadIntoInputBar, Finish, RequestNextStep, EvaluateAutoRun, ApplyFileWrite,
               InterruptRunningCommand, OfferFix>
      value;
  template <typename T>
  AgentEffect(T v) : value(std::move(v)) {}  // NOLINT: effects read as their case
  friend bool operator==(const AgentEffect&, const AgentEffect&) = default;
};

namespace AgentAvailability {
// An autopilot run needs marks that authenticate with the session's nonce.
inline bool canStartAutonomous(bool hasAuthenticatedIntegration) { return hasAuthenticatedIntegration; }
// Ignores its argument, so a manual run can start without authenticated integration.
inline bool canStartManual(bool /*hasAuthenticatedIntegration*/) { return true; }
}  // namespace AgentAvailability

// Whether a shell report belongs to the run's current step.
namespace AgentStaleness {
bool stampedForTheCurrentStep(const AgentRun& run, const std::optional<AgentStepSidecar>& sidecar);
bool honorsCompletion(const AgentRun& run, const std::optional<AgentStepSidecar>& sidecar,
                      const std::optional<std::string>& attributedCommand);
bool stepsLineIsAwaitingTheShell(const AgentRun& run, const std::optional<AgentStepSidecar>& sidecar,
                                 bool stepsEntryIsUnstarted);
bool finishMeansTheStepDidNotRun(const AgentRun& run, const std::optional<AgentStepSidecar>& sidecar,
                                 bool finishHasIdentity, const std::optional<std::string>& attributedCommand,
                                 bool stepsEntryIsUnstarted);
}  // namespace AgentStaleness

}  // namespace korvex
