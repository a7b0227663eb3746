// Accepting and dismissing the chips under the input line. A click on a chip
// whose offer has since changed does nothing.
#include <QPointer>

#include "AI/ThreadCoordinator.hpp"
#include "Command/History/DismissedSuggestions.hpp"
#include "Input/InputModel.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {
// The pointer refers into the offer itself and is null for no offer or another kind. It dangles
// once setOffer replaces the offer, so callers copy what they need first.
template <class Case>
const Case* offerAs(const std::optional<InputModel::CommandOffer>& offer) {
  return offer ? std::get_if<Case>(&offer->value) : nullptr;
}
}  // namespace

// Dismissing a fix chip also cancels the fix being prepared for it; dropProactiveChip removes the
// chip without making that call itself.
void InputModel::dismissOffer() {
  if (offerAs<CommandOffer::ProactiveFix>(offer_)) cancelAmbientPrecompute();
  setOffer(std::nullopt);
}

void InputModel::dropProactiveChip() {
  if (offerAs<CommandOffer::ProactiveFix>(offer_)) setOffer(std::nullopt);
}

// With no prepared fix it requests one. A prepared fix goes straight into the bar as a proposal
// while an agent or runbook run is active or when there is no thread coordinator; otherwise it
// opens a new thread.
void InputModel::acceptProactiveFix() {
  if (!offerAs<CommandOffer::ProactiveFix>(offer_)) return;
  if (!precomputedFix_) {
    requestFix(std::nullopt);
    return;
  }
  const FixShare share = *precomputedFix_;
  const bool driverRuns = (agentRunActive && agentRunActive()) || (runbookRunActive && runbookRunActive());
  setOffer(std::nullopt);
  precomputedFix_.reset();
  ++proposalGeneration_;
  if (driverRuns || !threadCoordinator_) {
    lastFix_ = share;
    finishProposal(share.fixedCommand, fixProposalLabel, std::nullopt);
    setActiveFix(share);
    return;
  }
  const auto contexts = providers_.assistContext ? providers_.assistContext() : std::nullopt;
  if (!contexts) return;
  // The prepared fix is the new thread's first assistant turn.
  threadCoordinator_->openWithProposal(contexts->focal, contexts->cloudCapped, share);
}

void InputModel::acceptTranslateOffer() {
  const auto* translate = offerAs<CommandOffer::Translate>(offer_);
  if (!translate) return;
  // A ready translation is used only when the bar is blank and idle. If not, the chip stays, so
  // the answer can be accepted later.
  if (translate->proposed) {
    // A ready answer replaces nothing the user typed.
    if (!text::trimWhitespaceAndNewlines(input_).empty() || phase_ != Phase::idle) return;
    const std::string command = *translate->proposed;
    setOffer(std::nullopt);
    ++proposalGeneration_;
    finishProposal(command, proposalLabel, std::nullopt);
    return;
  }
  const std::string original = translate->original;
  setOffer(std::nullopt);
  startTranslateFlow(original, false);
}

void InputModel::acceptReinterpretOffer() {
  if (!reinterpretOffer_ || reinterpretOffer_->empty()) return;
  // Copied first, because clearing the offer below destroys the string it came from.
  const std::string line = *reinterpretOffer_;
  dismissOffer();
  setReinterpretOffer(std::nullopt);
  startTranslateFlow(line, true);
}

void InputModel::acceptThreadContinue() {
  if (!offerAs<CommandOffer::ThreadContinue>(offer_)) return;
  setOffer(std::nullopt);
  ++proposalGeneration_;
  if (threadCoordinator_) threadCoordinator_->offerAccepted();
}

// Accepts either the escalate chip or a continue chip that carries escalateCopy. If cloud consent
// is needed, the escalation runs only from the consent callback, and without a presenter nothing
// happens.
void InputModel::acceptThreadEscalate() {
  const auto* go = offerAs<CommandOffer::ThreadContinue>(offer_);
  if (!offerAs<CommandOffer::ThreadEscalate>(offer_) && !(go && go->escalateCopy)) return;
  if (!escalationNeedsCloudConsent()) {
    runEscalateAccept();
    return;
  }
  if (!presentEscalationConsent) return;
  // The callback may fire after the model is gone; the guarded pointer is then null and the answer
  // is ignored.
  const QPointer<InputModel> self(this);
  presentEscalationConsent([self] {
    if (self) self->runEscalateAccept();
  });
}

void InputModel::acceptSaveRunbook() {
  const auto* save = offerAs<CommandOffer::SaveRunbook>(offer_);
  if (!save) return;
  const std::vector<std::string> commands = save->commands;
  // Accepting also records the key among the dismissed suggestions, which noteCommandFinished
  // passes to the detector, so the same commands are not offered again.
  DismissedSuggestions{.defaults = &defaults(dismissedSuggestionsDefaults)}.insert(DismissedSuggestions::key(commands));
  setOffer(std::nullopt);
  if (onSaveCommandsAsRunbook) onSaveCommandsAsRunbook(commands);
}

void InputModel::dismissSaveRunbook() {
  const auto* save = offerAs<CommandOffer::SaveRunbook>(offer_);
  if (!save) return;
  // The key is built before the offer is cleared, since save points into it.
  DismissedSuggestions{.defaults = &defaults(dismissedSuggestionsDefaults)}.insert(
      DismissedSuggestions::key(save->commands));
  setOffer(std::nullopt);
}

}  // namespace korvex
