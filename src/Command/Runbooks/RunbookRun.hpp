/*
 * Holds the whole state of a run as comparable values, with the events that move it and the
 * effects a transition asks for. An event goes into RunbookRunner::reduce together with a run; out
 * come the changed run and a list of effects, whose outcome returns as a further event. Within the
 * state, index picks the current command, results keeps the steps already passed, and phase says
 * what the run is waiting for.
 */
#pragma once
// One pass through a runbook's commands in one pane, as a value: the
// reducer (RunbookRunner) is the only thing that moves it on, the pane's
// input model feeds it events and carries out its effects.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Command/Runbooks/RunbookStepOutputs.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

struct RunbookRun {
  struct StepResult {
    std::string command;
    std::optional<std::int32_t> exitCode;  // present when it ran to completion
    // Skipped and blocked steps both lack an exit code; this flag alone tells them apart.
    bool skipped = false;
    bool ok() const { return exitCode && *exitCode == 0 && !skipped; }
    friend bool operator==(const StepResult&, const StepResult&) = default;
  };

  struct Phase {
    struct Finished {
      std::string summary;
      friend bool operator==(const Finished&, const Finished&) = default;
    };
    struct AwaitingStep {
      friend bool operator==(const AwaitingStep&, const AwaitingStep&) = default;
    };
    struct Running {
      friend bool operator==(const Running&, const Running&) = default;
    };
    struct PausedOnFailure {
      friend bool operator==(const PausedOnFailure&, const PausedOnFailure&) = default;
    };
    struct Aborted {
      friend bool operator==(const Aborted&, const Aborted&) = default;
    };
    // Comparing two phases compares the variant, which needs an operator== on each alternative;
    // that is why even the empty cases declare one.
    std::variant<Finished, AwaitingStep, Running, PausedOnFailure, Aborted> value = AwaitingStep{};
    template <typename T>
    bool is() const {
      return std::holds_alternative<T>(value);
    }
    // PausedOnFailure is not an end: Retry, FixApplied and Skip still lead on from it.
    bool hasEnded() const { return is<Finished>() || is<Aborted>(); }
    friend bool operator==(const Phase&, const Phase&) = default;
  };

  Uuid runID = Uuid::random();
  std::string name;
  std::vector<std::string> commands;
  // Counts from 0 and may equal commands.size(), meaning nothing is left to run. The reducer moves
  // it together with results, so a run that starts with index 0 and no results keeps
  // results.size() equal to index.
  std::int64_t index = 0;
  std::vector<StepResult> results;
  Phase phase;
  // The reducer reads neither this flag nor the next; they correspond to the parameters of
  // RunbookStepPolicy::action.
  bool stepThrough = false;
  bool autoRunDestructive = false;
  // Keyed by step number from 1, so the output of commands[0] belongs under key 1.
  RunbookStepOutputs::Outputs stepOutputs;
  friend bool operator==(const RunbookRun&, const RunbookRun&) = default;

  bool indexValid() const { return index >= 0 && index < static_cast<std::int64_t>(commands.size()); }
  std::optional<std::string> currentCommand() const {
    return indexValid() ? std::optional(commands[static_cast<std::size_t>(index)]) : std::nullopt;
  }
  // Worked out afresh from the outputs held at the time of the call; commands itself is not
  // changed.
  std::optional<std::string> resolvedCurrentCommand() const {
    const auto command = currentCommand();
    return command ? std::optional(RunbookStepOutputs::resolve(*command, stepOutputs)) : std::nullopt;
  }
};

struct RunbookEvent {
  struct StepDecision {
    bool autoRun = false;
    friend bool operator==(const StepDecision&, const StepDecision&) = default;
  };
  struct StepFinished {
    std::int32_t exitCode = 0;
    friend bool operator==(const StepFinished&, const StepFinished&) = default;
  };
  struct FixApplied {
    std::string command;
    friend bool operator==(const FixApplied&, const FixApplied&) = default;
  };
  // Replaces a step that is still Running, whereas FixApplied replaces one that has failed and is
  // already in results.
  struct SaferAlternative {
    std::string command;
    friend bool operator==(const SaferAlternative&, const SaferAlternative&) = default;
  };
#define KORVEX_RUNBOOK_EVENT(Name)                              \
  struct Name {                                                 \
    friend bool operator==(const Name&, const Name&) = default; \
  };
  KORVEX_RUNBOOK_EVENT(Present)
  KORVEX_RUNBOOK_EVENT(RunCurrentStep)
  KORVEX_RUNBOOK_EVENT(StepBlocked)
  KORVEX_RUNBOOK_EVENT(Retry)
  KORVEX_RUNBOOK_EVENT(CancelConfirm)
  KORVEX_RUNBOOK_EVENT(Skip)
  KORVEX_RUNBOOK_EVENT(Abort)
#undef KORVEX_RUNBOOK_EVENT
  std::variant<StepDecision, StepFinished, FixApplied, SaferAlternative, Present, RunCurrentStep, StepBlocked, Retry,
               CancelConfirm, Skip, Abort>
      value;
  // Implicit, so a bare case can be passed where an event is expected; a type the variant cannot
  // take fails to compile.
  template <typename T>
  RunbookEvent(T v) : value(std::move(v)) {}  // NOLINT: an event is any of its cases
  friend bool operator==(const RunbookEvent&, const RunbookEvent&) = default;
};

struct RunbookEffect {
  struct Execute {
    std::string command;
    friend bool operator==(const Execute&, const Execute&) = default;
  };
  struct AssessCurrentStep {
    friend bool operator==(const AssessCurrentStep&, const AssessCurrentStep&) = default;
  };
  struct OfferFix {
    friend bool operator==(const OfferFix&, const OfferFix&) = default;
  };
  std::variant<Execute, AssessCurrentStep, OfferFix> value;
  template <typename T>
  RunbookEffect(T v) : value(std::move(v)) {}  // NOLINT: an effect is any of its cases
  friend bool operator==(const RunbookEffect&, const RunbookEffect&) = default;
};

}  // namespace korvex
