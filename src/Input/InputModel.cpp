/*
 * Holds the state of the input line and announces changes to it through Qt signals. Edits go
 * through `editInput`, which first settles a running translation or an emptied proposal and then
 * hands the text to `setInput`. The setters store a value before they emit, so a handler reads the
 * new state, and some go on to update what depends on it: the risk, the ghost line, the notice
 * history or the chip explainer.
 */
#include "Input/InputModel.hpp"

#include "Configuration/AppDefaults.hpp"
#include "Input/AgentRunDriver.hpp"
#include "Input/RunbookDriver.hpp"
#include "Pipeline/CommandPipeline.hpp"
#include "Platform/Text.hpp"
#include "Security/LinkOpener.hpp"

namespace korvex {

namespace {
// Built on first use and shared by every model as its initial `linkOpener`.
SystemLinkOpener& systemOpener() {
  static SystemLinkOpener opener;
  return opener;
}
}  // namespace

std::string InputModel::claim(TranslateReason reason) {
  switch (reason) {
    case TranslateReason::notACommand: return "Not a command —";
    case TranslateReason::ranButNotFound: return "That ran, but something in it wasn't found —";
    case TranslateReason::cannotTell: return "Exit 127 —";
  }
  // The switch has no default, so a compiler can warn about a reason without a text; this return
  // serves values outside the enumeration.
  return "";
}

std::string InputModel::actionTitle(TranslateReason reason) {
  return reason == TranslateReason::notACommand ? "turn it into one with AI" : "ask the AI what you meant";
}

// The drivers receive a reference to a model still under construction. Members are initialised in
// the order of their declaration, not of this list, so a driver's constructor must not use members
// declared after it.
InputModel::InputModel(CommandPipeline& pipeline, CommandClassifier classifier, AITranslator* translator,
                       AIAssist* assist, Providers providers, SecurityLog* securityLog, std::optional<Uuid> sessionID,
                       QObject* parent)
    : QObject(parent),
      linkOpener(&systemOpener()),
      pipeline_(pipeline),
      classifier_(std::move(classifier)),
      translator_(translator),
      assist_(assist),
      providers_(std::move(providers)),
      securityLog_(securityLog),
      sessionID_(sessionID),
      agentDriver_(std::make_unique<AgentRunDriver>(*this)),
      runbookDriver_(std::make_unique<RunbookDriver>(*this)) {}

InputModel::~InputModel() {
  if (previewInFlight_) previewInFlight_->store(false);  // a listing still running ends at its next question
}

AppDefaults& InputModel::defaults(AppDefaults* chosen) const { return chosen ? *chosen : AppDefaults::store(); }

// --- Change handling of the observable fields ---

void InputModel::setInput(std::string text) {
  if (text != input_) clearProposalPreview();  // a preview describes the text it was made for
  input_ = std::move(text);
  emit inputChanged();
  // The new text must already be stored here, as the assessment belongs to the line now shown.
  if (phase_ == Phase::proposal) recomputeProposalRisk();
  // Only a change made outside a recall, while a history position is held, counts as an edit of
  // the recalled line.
  if (!isRecalling_ && historyCursor_) editedSinceRecall_ = true;
  refreshGhost();
}

void InputModel::editInput(std::string text) {
  if (phase_ == Phase::translating) {
    // The answer so far becomes the model's proposal that the user is now
    // editing; with nothing streamed yet the line is the user's alone.
    const std::string streamed = input_;
    ++proposalGeneration_;
    inFlightOrigin_.reset();
    if (text::trimWhitespaceAndNewlines(streamed).empty())
      setPhase(Phase::idle);
    else
      finishProposal(streamed, proposalLabel, std::nullopt);
  }
  // The phase is read afresh, so this also applies if the branch above has just turned streamed
  // text into a proposal.
  if (phase_ == Phase::proposal && text::trimWhitespaceAndNewlines(text).empty()) {
    // An emptied line holds nothing of the model's any more.
    proposalIsAIAuthored_ = false;
    proposalPristineCommand_.reset();
    proposalOriginalInput_.reset();
    setActiveFix(std::nullopt);
    setProposalRisk(std::nullopt);
    setPhase(Phase::idle);
  }
  // Comes last because `setInput` recomputes the risk in the proposal phase: once an emptied line
  // has gone back to idle, the cleared risk stays cleared.
  setInput(std::move(text));
}

void InputModel::setPhase(Phase phase) {
  if (phase == phase_) return;
  phase_ = phase;
  emit phaseChanged();
  refreshGhost();
}

void InputModel::setInputFocusRequest(bool on) {
  inputFocusRequest_ = on;
  emit inputFocusRequestChanged();
}

void InputModel::setNotice(std::optional<Notice> notice) {
  notice_ = std::move(notice);
  emit noticeChanged();
  // Transient notices and the clearing of a notice leave no trace in the history.
  if (notice_ && !notice_->transient) {
    noticeHistory_.record(*notice_, std::chrono::system_clock::now());
    emit noticeHistoryChanged();
  }
}

void InputModel::setOffer(std::optional<CommandOffer> offer) {
  offer_ = std::move(offer);
  emit offerChanged();
  // A reinterpret offer does not outlive the offer it came with.
  if (!offer_)
    setReinterpretOffer(std::nullopt);
  else
    showChipExplainerUnlessAcknowledged();
}

void InputModel::setReinterpretOffer(std::optional<std::string> line) {
  reinterpretOffer_ = std::move(line);
  emit reinterpretOfferChanged();
  if (reinterpretOffer_) showChipExplainerUnlessAcknowledged();
}

void InputModel::setDryRun(bool on) {
  isDryRun_ = on;
  emit isDryRunChanged();
}

void InputModel::setProposalRisk(std::optional<RiskAssessment> risk) {
  proposalRisk_ = std::move(risk);
  emit proposalRiskChanged();
}

void InputModel::setActiveFix(std::optional<FixShare> fix) {
  if (activeFix_ == fix) return;
  activeFix_ = std::move(fix);
  emit activeFixChanged();
}

void InputModel::setPendingConfirmation(std::optional<PendingConfirmation> pending) {
  pendingConfirmation_ = std::move(pending);
  emit pendingConfirmationChanged();
}

void InputModel::setPendingFileWriteConfirmation(std::optional<PendingFileWriteConfirmation> pending) {
  pendingFileWriteConfirmation_ = std::move(pending);
  emit pendingFileWriteConfirmationChanged();
}

void InputModel::setGhost(std::optional<HistorySuggester::Suggestion> ghost) {
  // An unchanged suggestion emits nothing, though the ghost is refreshed on every change of text.
  if (ghost == ghost_) return;
  ghost_ = std::move(ghost);
  emit ghostChanged();
}

// --- Notices and the chip explainer ---

void InputModel::performNoticeAction() {
  // Cleared before the callback runs, so a notice that the callback sets is not wiped.
  setNotice(std::nullopt);
  if (onSetUpAI) onSetUpAI();
}

void InputModel::showChipExplainerUnlessAcknowledged() {
  if (defaults(chipExplainerDefaults).boolean(chipExplainerShownKey) || chipExplainerVisible_) return;
  chipExplainerVisible_ = true;
  emit chipExplainerVisibleChanged();
}

void InputModel::acknowledgeChipExplainer() {
  // Stored before the flag drops and the signal goes out, so a handler that sets an offer does not
  // bring the explainer back.
  defaults(chipExplainerDefaults).set(chipExplainerShownKey, true);
  chipExplainerVisible_ = false;
  emit chipExplainerVisibleChanged();
}

}  // namespace korvex
