// What the shell's marks tell the model: a finished command's exit lands on
// its history entry and its audit record, and at most one offer follows.
#include "AI/AITranslator.hpp"
#include "Command/History/DismissedSuggestions.hpp"
#include "Command/Runbooks/RunbookSuggestion.hpp"
#include "Input/AgentRunDriver.hpp"
#include "Input/InputModel.hpp"
#include "Input/RunbookDriver.hpp"
#include "Pipeline/CommandPipeline.hpp"
#include "Platform/Text.hpp"

namespace korvex {

void InputModel::noteCommandFinished(std::int32_t exitCode, std::optional<std::int64_t> seq) {
  // A passing word ("Cancelled.", "Stopped.", a completion list) said before
  // this command started was about what came before: it goes now.
  if (notice_ && notice_->transient && noticeAtCommandStart_ == notice_->id) setNotice(std::nullopt);
  noticeAtCommandStart_.reset();
  const auto attributed = pipeline_.recordExit(exitCode, seq);
  setReinterpretOffer(std::nullopt);
  if (attributed && attributed->auditID && securityLog_) securityLog_->recordExit(*attributed->auditID, exitCode);
  // One owner per finish: the backup, then the fix thread's attempt, then
  // the offers.
  if (advanceBackupThenRunIfRunning(exitCode, attributed ? std::optional(attributed->entryID) : std::nullopt)) return;
  if (agentDriver_->advanceIfRunning(exitCode, seq, attributed ? std::optional(attributed->entryID) : std::nullopt,
                                     attributed ? std::optional(attributed->command()) : std::nullopt))
    return;
  if (runbookDriver_->advanceIfRunning(exitCode, attributed ? std::optional(attributed->entryID) : std::nullopt)) {
    dropProactiveChip();
    return;
  }
  if (handFinishToThread(exitCode)) return;
  cancelAmbientPrecompute();

  if (exitCode != 0) {
    if (exitCode == 127 && attributed && attributed->finished.typedLiterally && !attributed->command().empty()) {
      const auto resolution = classifier_.resolveFirstWord(attributed->command(),
                                                           providers_.cwd ? providers_.cwd() : std::nullopt);
      using R = CommandClassifier::FirstWordResolution;
      const TranslateReason reason = resolution == R::notFound ? TranslateReason::notACommand
                                     : resolution == R::ran    ? TranslateReason::ranButNotFound
                                                               : TranslateReason::cannotTell;
      setOffer(CommandOffer{CommandOffer::Translate{attributed->command(), reason, std::nullopt}});
      // Translated unasked only where the typed line stays on this computer;
      // a route that leaves it waits for the user's click on the chip. The
      // user may be typing the next line already, so the answer waits in
      // the offer and never enters the bar on its own.
      if (resolution == R::notFound && translator_ && translator_->isAvailable() &&
          !translator_->routeLeavesThisComputer())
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
  noticeAtCommandStart_ = notice_ ? std::optional<Uuid>(notice_->id) : std::nullopt;
  // A start that matches no sent line may be the agent step's own line as
  // the shell rewrote it.
  const auto binding = pipeline_.noteCommandStarted(token);
  if (const auto* unmatched = std::get_if<CommandPipeline::StartBinding::Unmatched>(&binding.value))
    agentDriver_->lineStartedUnmatched(unmatched->seq);
}

void InputModel::noteWrittenLineRefused() { agentDriver_->writtenLineRefused(); }

}  // namespace korvex
