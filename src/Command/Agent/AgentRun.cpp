/*
 * Answers questions about a run without changing it: whether a prompt state holds a step back,
 * whether a line is a write line, and whether a shell report belongs to the current step. The
 * staleness checks all rest on one stamp test and add their own conditions to it. That stamp needs
 * a current command and an index equal to the step count, so recording a step makes its own
 * sidecar stale.
 */
#include "Command/Agent/AgentRun.hpp"

#include "Platform/Text.hpp"

namespace korvex {

std::optional<AgentTerminalHold> agentTerminalHold(PromptReadiness readiness) {
  switch (readiness) {
    case PromptReadiness::ready: return std::nullopt;
    case PromptReadiness::busy: return AgentTerminalHold::busy;
    case PromptReadiness::unsentText: return AgentTerminalHold::unsentText;
  }
  return std::nullopt;
}

bool isAgentWriteLine(std::string_view line) {
  // Only the ASCII prefix matters, so a byte-wise upper-casing of the head suffices.
  constexpr std::string_view head = "WRITE_FILE:";
  // The shortest match is the 11 characters of the head. No space is needed after the colon, so
  // `write_file:x` matches too.
  if (line.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != head[i]) return false;
  }
  return true;
}

namespace AgentStaleness {

bool stampedForTheCurrentStep(const AgentRun& run, const std::optional<AgentStepSidecar>& sidecar) {
  // With three steps recorded the current one has index 3, the place it will take in `steps`.
  return sidecar && run.currentCommand && sidecar->runID == run.runID &&
         sidecar->stepIndex == static_cast<std::int64_t>(run.steps.size()) && sidecar->command == *run.currentCommand;
}

bool honorsCompletion(const AgentRun& run, const std::optional<AgentStepSidecar>& sidecar,
                      const std::optional<std::string>& attributedCommand) {
  // The stamp test must come before `*run.currentCommand` is read, since it proves that the
  // optional is filled.
  return run.phase.is<AgentRun::Phase::Running>() && stampedForTheCurrentStep(run, sidecar) && attributedCommand &&
         text::trimWhitespaceAndNewlines(*attributedCommand) == text::trimWhitespaceAndNewlines(*run.currentCommand);
}

bool stepsLineIsAwaitingTheShell(const AgentRun& run, const std::optional<AgentStepSidecar>& sidecar,
                                 bool stepsEntryIsUnstarted) {
  return run.phase.is<AgentRun::Phase::Running>() && stampedForTheCurrentStep(run, sidecar) &&
         sidecar->injectedAtCleanPrompt && stepsEntryIsUnstarted;
}

bool finishMeansTheStepDidNotRun(const AgentRun& run, const std::optional<AgentStepSidecar>& sidecar,
                                 bool finishHasIdentity, const std::optional<std::string>& attributedCommand,
                                 bool stepsEntryIsUnstarted) {
  // A finish without a command cannot satisfy honorsCompletion, so one report never counts as both
  // a completion and a step that did not run.
  return stepsLineIsAwaitingTheShell(run, sidecar, stepsEntryIsUnstarted) && finishHasIdentity && !attributedCommand;
}

}  // namespace AgentStaleness
}  // namespace korvex
