/*
 * Derives what the agent views show from a run, without changing the run. The constructor fills
 * the model by calling the static rules below; each of these takes the run itself, so a caller can
 * also ask for one answer without building a model. The approval card, its badge, the folded plan
 * and the approval status share one test, a run awaiting approval that has a current command, so
 * none of them can appear without it. Phase, takeover and terminal hold then decide which wording
 * is used.
 */
#include "Command/Agent/AutopilotPanelModel.hpp"

#include <algorithm>

#include "Platform/Paths.hpp"
#include "Platform/Text.hpp"

namespace korvex {
namespace {

using Phase = AgentRun::Phase;

// The phase alone is not enough: the constructor dereferences currentCommand after this test, so
// both parts must hold.
bool awaitingWithCommand(const AgentRun& run) {
  return run.phase.is<Phase::AwaitingApproval>() && run.currentCommand.has_value();
}

// Counts successes anywhere in the run, not a leading streak: succeeded, failed, succeeded gives
// 2. planDisplay takes the result as the number of plan items done.
std::int64_t succeededSteps(const AgentRun& run) {
  return std::count_if(run.steps.begin(), run.steps.end(),
                       [](const AgentRun::Step& s) { return s.status == AgentRun::StepStatus::succeeded; });
}

// Both phrases open a sentence and are continued by the callers with ", then …", so neither ends
// in a full stop.
std::string_view remedyPhrase(UnsentTextRemedy remedy) {
  return remedy == UnsentTextRemedy::interruptThenReturn ? "Press ⌃C in the terminal, then Return on the emptied line"
                                                         : "Press ⌃C in the terminal to discard it";
}

// A status without a case of its own falls out of the switch and shows as pending.
AutopilotPanelModel::StatusIcon iconOf(AgentRun::StepStatus status) {
  using S = AgentRun::StepStatus;
  using I = AutopilotPanelModel::StatusIcon;
  switch (status) {
    case S::succeeded: return I::succeeded;
    case S::failed: return I::failed;
    case S::blocked: return I::blocked;
    case S::skipped: return I::skipped;
  }
  return I::pending;
}

}  // namespace

// Drops at most one final newline, so the end of the last line does not show as an extra blank
// line. "a\n\n" becomes "a\n", which keeps the real blank line.
std::string AutopilotPanelModel::FileWriteDetails::displayedContents() const {
  if (!contents.empty() && contents.back() == '\n') return contents.substr(0, contents.size() - 1);
  return contents;
}

std::vector<AutopilotPanelModel::ContentsSegment> AutopilotPanelModel::FileWriteDetails::displayedSegments() const {
  return contentsSegments(displayedContents(), maxTintedTabRuns);
}

// Names the folder the write lands in, not the file, with the home folder shortened to ~. With
// home /home/u, the path /home/u/notes/a.txt gives ~/notes/.
std::optional<std::string> AutopilotPanelModel::FileWriteDetails::outsideRootCaution(
    std::optional<std::string> home) const {
  if (!warnsOutsideRoot) return std::nullopt;
  const auto slash = absolutePath.rfind('/');
  std::string parent = slash == std::string::npos ? std::string() : absolutePath.substr(0, slash);
  // A file directly under the root leaves an empty parent, which the next line would take for a
  // path without a folder.
  if (slash == 0) parent = "/";
  if (parent.empty()) return std::string("Outside the project directory.");
  const std::string homeDir = home ? *home : paths::homeDirectory().string();
  // The slash in the prefix test keeps out siblings that merely start alike: with home /home/u,
  // the folder /home/user2 must not turn into ~ser2.
  if (!homeDir.empty() && (parent == homeDir || parent.starts_with(homeDir + "/")))
    parent = "~" + parent.substr(homeDir.size());
  // The root already ends in a slash and must not get a second one.
  if (!parent.ends_with('/')) parent += '/';
  return "Outside the project directory — writes into " + parent;
}

std::string AutopilotPanelModel::PlanItem::accessibilityValue() const {
  switch (state) {
    case AgentPlan::ItemState::done: return "done";
    case AgentPlan::ItemState::active: return "in progress";
    case AgentPlan::ItemState::pending: return "pending";
  }
  return "pending";
}

AutopilotPanelModel::AutopilotPanelModel(const AgentRun& run, bool providerChanged, bool interruptSentStillBusy,
                                         UnsentTextRemedy unsentTextRemedy) {
  task = run.task;
  stepCounter = stepCounterFor(run);
  auto plan = planDisplay(run);
  planItems = std::move(plan.items);
  planOverflowCount = plan.overflowCount;
  planIsFolded = plan.isFolded;
  // The flag for a shell still busy after an interrupt serves as the busy test here, so an ended
  // run offers no undo while it is set.
  undoOffer = undoOfferFor(run, interruptSentStillBusy);
  for (const auto& step : run.steps)
    rows.push_back(Row{step.command, iconOf(step.status), step.tier,
                       step.status == AgentRun::StepStatus::blocked
                           ? std::string(text::trimWhitespaceAndNewlines(step.output))
                           : std::string{}});
  if (awaitingWithCommand(run)) {
    // The badge fallback is not reached here, since approvalBadge answers whenever this same test
    // holds. A plain command leaves the file-write part empty.
    approvalCard = ApprovalCard{*run.currentCommand, approvalBadge(run).value_or(RiskBadge::caution),
                                run.currentPreviewLine, fileWriteDetails(run)};
    showsApproveEditSkipStop = true;
    showsEdit = !run.currentWrite.has_value();
  }
  trustOn = run.trustSession;
  // Has to come after the card is built, because it reads it. With no card at all the explanation
  // still shows.
  showsTrustExplanation = !(approvalCard && approvalCard->isFileWrite());
  // The provider notice replaces the hint and the summary, and counts only while the run awaits
  // approval; in other phases the flag has no effect.
  if (providerChanged && run.phase.is<Phase::AwaitingApproval>()) {
    showsProviderChangedNotice = true;
  } else {
    showsStillBusyHint = interruptSentStillBusy && run.phase.is<Phase::Stopped>();
    if (const auto* summary = run.phase.finishedSummary()) finishedSummary = *summary;
  }
  finishedSummaryIsUnverified = finishIsUnverified(run);
  thinkingStatus = thinkingStatusText(run);
  thinkingIsPaused = isThinkingPaused(run);
  approvalStatus = approvalStatusText(run, unsentTextRemedy);
}

std::optional<std::string> AutopilotPanelModel::undoLastCommand() const {
  if (const auto* a = std::get_if<UndoOffer::Available>(&undoOffer.value)) return a->command;
  return std::nullopt;
}

// Steps count whatever their status, so three recorded steps with a limit of 20 read "3 / 20" even
// if one was blocked.
std::string AutopilotPanelModel::stepCounterFor(const AgentRun& run) {
  return std::to_string(run.steps.size()) + " / " + std::to_string(run.maxSteps);
}

// Matches items to steps by count alone: n successes tick off the first n items, whichever
// commands they were. With three items and one success, the first is done, the second active and
// the third pending. The early return for an empty plan also keeps the index count - 1 below from
// becoming negative.
AutopilotPanelModel::PlanDisplay AutopilotPanelModel::planDisplay(const AgentRun& run) {
  PlanDisplay display;
  if (!run.plan || run.plan->isEmpty()) return display;
  const auto& items = run.plan->items();
  const auto count = static_cast<std::int64_t>(items.size());
  const std::int64_t done = succeededSteps(run);
  const bool folded = awaitingWithCommand(run) && run.currentWrite.has_value();
  // A file write under review folds the plan to one row. The clamp matters once successes reach
  // the item count: 5 successes with 3 items give index 2, which is below 5, so the last item
  // shows as done and the overflow is 2.
  if (folded) {
    const std::int64_t at = std::min(done, count - 1);
    display.items.push_back(PlanItem{items[static_cast<std::size_t>(at)].text,
                                     at < done ? AgentPlan::ItemState::done : AgentPlan::ItemState::active});
    display.overflowCount = count - 1;
    display.isFolded = true;
    return display;
  }
  const bool ended = run.phase.hasEnded();
  // After the run has ended nothing is in progress, so the first unfinished item is pending
  // instead of active.
  for (std::int64_t j = 0; j < std::min<std::int64_t>(count, maxVisiblePlanRows); ++j) {
    AgentPlan::ItemState state = j < done    ? AgentPlan::ItemState::done
                                 : j == done ? (ended ? AgentPlan::ItemState::pending : AgentPlan::ItemState::active)
                                             : AgentPlan::ItemState::pending;
    display.items.push_back(PlanItem{items[static_cast<std::size_t>(j)].text, state});
  }
  display.overflowCount = std::max<std::int64_t>(0, count - maxVisiblePlanRows);
  return display;
}

// The order of the tests decides the answer: during a run an existing inverse gives AfterRunEnds
// even if the shell is busy, and a busy shell withholds it only after the end.
AutopilotPanelModel::UndoOffer AutopilotPanelModel::undoOfferFor(const AgentRun& run, bool shellBusy) {
  const auto inverse = run.undo.lastUndo();
  if (!inverse) return UndoOffer{UndoOffer::None{}};
  if (!run.phase.hasEnded()) return UndoOffer{UndoOffer::AfterRunEnds{}};
  if (shellBusy) return UndoOffer{UndoOffer::None{}};
  return UndoOffer{UndoOffer::Available{*inverse}};
}

// Takeover is tested before planning, so a paused run does not claim to be working.
std::optional<std::string> AutopilotPanelModel::thinkingStatusText(const AgentRun& run) {
  if (!run.phase.is<Phase::Thinking>()) return std::nullopt;
  if (run.takeoverActive) return std::string(takeoverStatusText);
  if (run.isPlanning) return std::string("Sketching a plan… (Esc to stop)");
  return std::string("Planning the next step…");
}

bool AutopilotPanelModel::isThinkingPaused(const AgentRun& run) {
  return run.phase.is<Phase::Thinking>() && run.takeoverActive;
}

// A takeover outranks the terminal's own hold, and a file write gets no status line. stepThrough
// changes only the wording, Return in place of Approve.
std::optional<std::string> AutopilotPanelModel::approvalStatusText(const AgentRun& run, UnsentTextRemedy remedy) {
  if (!awaitingWithCommand(run) || run.currentWrite) return std::nullopt;
  if (run.takeoverActive) return std::string(run.stepThrough ? takeoverReturnStatusText : takeoverApprovalStatusText);
  if (run.terminalHold == AgentTerminalHold::busy)
    return std::string(run.stepThrough ? terminalBusyReturnStatusText : terminalBusyStatusText);
  if (run.terminalHold == AgentTerminalHold::unsentText) return unsentTextStatus(run.stepThrough, remedy);
  return std::nullopt;
}

// A command without a tier is shown as caution, not as safe.
std::optional<AutopilotPanelModel::RiskBadge> AutopilotPanelModel::approvalBadge(const AgentRun& run) {
  if (!awaitingWithCommand(run)) return std::nullopt;
  return run.currentTier.value_or(RiskBadge::caution);
}

std::optional<std::string> AutopilotPanelModel::previewLine(const AgentRun& run) {
  return awaitingWithCommand(run) ? run.currentPreviewLine : std::nullopt;
}

// The warning is filled only when the outcome is MayOffer; with another outcome the details still
// come back, without one.
std::optional<AutopilotPanelModel::FileWriteDetails> AutopilotPanelModel::fileWriteDetails(const AgentRun& run) {
  if (!run.phase.is<Phase::AwaitingApproval>() || !run.currentWrite) return std::nullopt;
  const auto& w = *run.currentWrite;
  FileWriteDetails d;
  d.absolutePath = w.absolutePath;
  d.summary = w.offer.preview.approvalSummary();
  if (const auto* may = std::get_if<AgentToolPlan::Offer::Outcome::MayOffer>(&w.offer.outcome.value))
    d.warning = may->warning;
  d.warnsOutsideRoot = w.offer.warnsOutsideRoot;
  d.isNewFile = w.offer.preview.isNewFile;
  d.contents = w.offer.contents.text;
  d.contentsNote = w.offer.contents.note();
  return d;
}

// Only the last step counts: an early failure followed by a success is not flagged, but a blocked
// or skipped last step is. The check for empty steps must come before back(), which needs an
// element.
bool AutopilotPanelModel::finishIsUnverified(const AgentRun& run) {
  return run.phase.is<Phase::Finished>() && !run.steps.empty() &&
         run.steps.back().status != AgentRun::StepStatus::succeeded;
}

std::string AutopilotPanelModel::unsentTextStatus(bool stepThrough, UnsentTextRemedy remedy) {
  return std::string("Waiting — the terminal may have unsent text, even if its prompt looks empty. ") +
         std::string(remedyPhrase(remedy)) + ", then " + (stepThrough ? "press Return on this step" : "Approve") + ".";
}

// Speaks of a step that was approved but held back, so it asks for the action again, where
// unsentTextStatus asks for it the first time.
std::string AutopilotPanelModel::heldBackNotice(AgentTerminalHold hold, bool stepThrough, UnsentTextRemedy remedy) {
  const std::string verb = stepThrough ? "press Return again" : "approve it again";
  switch (hold) {
    case AgentTerminalHold::takeover:
      return "Not run — you had the terminal. You're back in the AI bar now; " + verb + " to run the step.";
    case AgentTerminalHold::busy: return "Not run — the terminal is busy. Once its prompt is back, " + verb + ".";
    case AgentTerminalHold::unsentText:
      return "Not run — the terminal may have unsent text, even if its prompt looks empty. " +
             std::string(remedyPhrase(remedy)) + ", then " + verb + ".";
  }
  return {};
}

// Joining the segments in order gives the text back unchanged. Neighbouring tabs form one run:
// "a\t\tb" gives "a", one run of two tabs, and "b".
std::vector<AutopilotPanelModel::ContentsSegment> AutopilotPanelModel::contentsSegments(std::string_view text,
                                                                                        int maxTabRuns) {
  std::vector<ContentsSegment> out;
  if (text.empty()) return out;
  if (maxTabRuns <= 0 || text.find('\t') == std::string_view::npos) {
    out.push_back({std::string(text), false});
    return out;
  }
  // Tabs are single bytes, so cutting the UTF-8 text at them keeps every
  // character whole.
  int tabRuns = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool tab = text[i] == '\t';
    // At the limit the splitting stops, which bounds the number of segments. With a limit of 1,
    // "a\tb\tc" gives "a", the first tab and "b\tc", whose tab stays unmarked.
    if (tab && tabRuns >= maxTabRuns) {
      // The rest joins the run of other characters before it.
      if (!out.empty() && !out.back().isTab) {
        out.back().text += std::string(text.substr(i));
      } else {
        out.push_back({std::string(text.substr(i)), false});
      }
      return out;
    }
    // Since text[i] itself matches, j ends at least one past i, and the outer loop advances.
    std::size_t j = i;
    while (j < text.size() && (text[j] == '\t') == tab) ++j;
    if (tab) ++tabRuns;
    out.push_back({std::string(text.substr(i, j - i)), tab});
    i = j;
  }
  return out;
}

}  // namespace korvex
