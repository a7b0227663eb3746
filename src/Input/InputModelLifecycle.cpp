// What the shell's marks tell the model: a finished command's exit lands on
// its history entry and its audit record, and at most one offer follows.
#include "AI/AITranslator.hpp"
#include "Command/Agent/AutopilotPanelModel.hpp"
#include "Command/History/DismissedSuggestions.hpp"
#include "Command/Runbooks/RunbookSuggestion.hpp"
#include "Input/InputModel.hpp"
#include "Pipeline/CommandPipeline.hpp"
#include "Platform/Text.hpp"

namespace korvex {

void InputModel::noteCommandFinished(std::int32_t exitCode, std::optional<std::int64_t> seq) {
  const auto attributed = pipeline_.recordExit(exitCode, seq);
  setReinterpretOffer(std::nullopt);
  if (attributed && attributed->auditID && securityLog_) securityLog_->recordExit(*attributed->auditID, exitCode);
  // One owner per finish: the backup, then the fix thread's attempt, then
  // the offers.
  if (advanceBackupThenRunIfRunning(exitCode, attributed ? std::optional(attributed->entryID) : std::nullopt)) return;
  if (advanceAgentRunIfRunning(exitCode, seq, attributed ? std::optional(attributed->entryID) : std::nullopt,
                               attributed ? std::optional(attributed->command()) : std::nullopt))
    return;
  if (advanceRunbookIfRunning(exitCode, attributed ? std::optional(attributed->entryID) : std::nullopt)) {
    dropProactiveChip();
    return;
  }
  if (handFinishToThread(exitCode)) return;
  cancelAmbientPrecompute();

  if (exitCode != 0) {
    if (exitCode == 127 && attributed && attributed->finished.typedLiterally && !attributed->command().empty()) {
      const auto resolution =
          classifier_.resolveFirstWord(attributed->command(), providers_.cwd ? providers_.cwd() : std::nullopt);
      using R = CommandClassifier::FirstWordResolution;
      const TranslateReason reason = resolution == R::notFound ? TranslateReason::notACommand
                                     : resolution == R::ran    ? TranslateReason::ranButNotFound
                                                               : TranslateReason::cannotTell;
      setOffer(CommandOffer{CommandOffer::Translate{attributed->command(), reason, std::nullopt}});
      // Translated unasked only where the typed line stays on this computer;
      // a route that leaves it waits for the user's click on the chip. The
      // user may be typing the next line already, so the answer waits in
      // the offer and never enters the bar on its own.
      if (resolution == R::notFound && translator_ && translator_->isAvailable() && !translator_->routeLeavesThisComputer())
        translateIntoOffer(attributed->command());
      return;
    }
    offerProactiveDiagnosis(exitCode, attributed ? std::optional(attributed->command()) : std::nullopt);
    if (attributed && attributed->finished.readsLikeEnglish && !(exitCode >= 129 && exitCode <= 159))
      setReinterpretOffer(attributed->command());
    return;
  }

  const auto suggestion = RunbookSuggestion::detect(
      pipeline_.recentWithExit(40), DismissedSuggestions{.defaults = &defaults(dismissedSuggestionsDefaults)}.keys());
  if (suggestion) {
    setOffer(CommandOffer{CommandOffer::SaveRunbook{*suggestion}});
    return;
  }
  const auto context = providers_.assistContext ? providers_.assistContext() : std::nullopt;
  const std::string output = context ? context->focal.output : "";
  if (text::graphemeCount(text::trimWhitespaceAndNewlines(output)) > 40)
    setOffer(CommandOffer{CommandOffer::ExplainOutput{}});
  else
    setOffer(std::nullopt);
}

void InputModel::noteCommandStarted(const std::optional<CommandMarkToken>& token) {
  // Only an agent step's line needs more than the binding: a start that
  // matches no sent line, while the step's own line still waits for the
  // shell, is that line as the shell rewrote it. The step takes its finish,
  // and the user is told, once, that what ran is not what was approved.
  const auto binding = pipeline_.noteCommandStarted(token);
  const auto* unmatched = std::get_if<CommandPipeline::StartBinding::Unmatched>(&binding.value);
  if (!unmatched || !agentRun_) return;
  const auto sidecar = liveAgentSidecar(*agentRun_);
  if (!sidecar || !sidecar->pendingExitID) return;
  const bool unstarted = pipeline_.pendingExitIsUnstarted(*sidecar->pendingExitID);
  if (!AgentStaleness::stepsLineIsAwaitingTheShell(*agentRun_, sidecar, unstarted)) return;
  if (!pipeline_.bindPendingExit(*sidecar->pendingExitID, unmatched->seq)) return;
  setNotice(Notice(Notice::Kind::warning, std::string(AutopilotPanelModel::lineDivergedNotice), std::nullopt, false));
  if (securityLog_)
    securityLog_->record(lineDivergedAuditPrefix + sidecar->command,
                         agentRun_->currentTier.value_or(RiskAssessment::Tier::caution),
                         agentStepIsAIAuthored(sidecar->command, *agentRun_), SecurityLog::Decision::ran, sessionID_);
}

void InputModel::noteWrittenLineRefused() {
  // The shell refused the agent's line: its step did not run.
  if (agentRun_ && liveAgentSidecar(*agentRun_) && agentRun_->phase.is<AgentRun::Phase::Running>())
    endAgentStepNotRun();
}

}  // namespace korvex
