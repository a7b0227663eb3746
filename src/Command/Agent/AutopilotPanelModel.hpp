/*
 * Declares a snapshot made of plain values: nothing in it points back into the run, so it stays
 * usable after the run moves on, though it no longer follows it. The constructor fills the fields
 * through the static functions, which are public so that one answer can be had without a whole
 * model. An empty optional or a false flag means that the part is absent. The nested types compare
 * by value, and so does the model as a whole.
 */
#pragma once
// Everything the agent views show of one run, as a value built afresh on
// each redraw, and the shared rules and texts behind it: the step counter,
// the plan with its folding, the step rows, the approval card of the step
// under review, the undo offer and the status lines. Pure; no widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Command/Agent/AgentRun.hpp"
#include "Terminal/UnsentTextRemedy.hpp"

namespace korvex {

struct AutopilotPanelModel {
  enum class StatusIcon { succeeded, failed, blocked, skipped, running, pending };
  using RiskBadge = RiskAssessment::Tier;

  struct Row {
    std::string command;
    StatusIcon statusIcon = StatusIcon::pending;
    RiskBadge riskBadge = RiskBadge::safe;
    std::string reason;  // why a blocked step did not run; empty otherwise
    friend bool operator==(const Row&, const Row&) = default;
  };

  // A stretch with isTab set holds nothing but tabs. An unmarked one may still contain tabs, once
  // the limit on tab runs has been reached.
  struct ContentsSegment {
    std::string text;
    bool isTab = false;
    friend bool operator==(const ContentsSegment&, const ContentsSegment&) = default;
  };

  struct FileWriteDetails {
    std::string absolutePath;
    std::string summary;
    std::optional<std::string> warning;
    bool warnsOutsideRoot = false;
    bool isNewFile = false;
    // The offered text as it is, final newline included; the displayed forms below are derived
    // from it on each call.
    std::string contents;
    std::optional<std::string> contentsNote;

    // Tests the raw text: a file holding a single newline is not empty, although its displayed
    // contents are.
    bool isEmptyFile() const { return contents.empty(); }
    std::string displayedContents() const;
    // Splits what displayedContents returns, so the dropped final newline is missing here too.
    std::vector<ContentsSegment> displayedSegments() const;
    // `home` stands in for the user's home folder (tests).
    std::optional<std::string> outsideRootCaution(std::optional<std::string> home = std::nullopt) const;
    friend bool operator==(const FileWriteDetails&, const FileWriteDetails&) = default;
  };

  // fileWrite decides the kind of card: set for a file write, empty for a shell command.
  struct ApprovalCard {
    std::string command;
    // Starts at caution, so a card whose tier was not filled in does not look safe.
    RiskBadge riskBadge = RiskBadge::caution;
    std::optional<std::string> previewLine;
    std::optional<FileWriteDetails> fileWrite;
    bool isFileWrite() const { return fileWrite.has_value(); }
    friend bool operator==(const ApprovalCard&, const ApprovalCard&) = default;
  };

  struct PlanItem {
    std::string text;
    AgentPlan::ItemState state = AgentPlan::ItemState::pending;
    std::string accessibilityValue() const;
    friend bool operator==(const PlanItem&, const PlanItem&) = default;
  };

  // overflowCount has two readings: the items cut off after the visible rows or, when isFolded is
  // set, all items but the one shown, including earlier ones. No items means there is no plan to
  // show.
  struct PlanDisplay {
    std::vector<PlanItem> items;
    std::int64_t overflowCount = 0;
    bool isFolded = false;
    friend bool operator==(const PlanDisplay&, const PlanDisplay&) = default;
  };

  // Three answers instead of a flag, because AfterRunEnds says that an inverse exists but must
  // wait. None covers both a run with nothing to undo and an ended run whose shell is busy.
  struct UndoOffer {
    // Holds the command that does the undoing, not the one being undone.
    struct Available {
      std::string command;
      friend bool operator==(const Available&, const Available&) = default;
    };
    struct None {
      friend bool operator==(const None&, const None&) = default;
    };
    struct AfterRunEnds {
      friend bool operator==(const AfterRunEnds&, const AfterRunEnds&) = default;
    };
    std::variant<Available, None, AfterRunEnds> value = None{};
    friend bool operator==(const UndoOffer&, const UndoOffer&) = default;
  };

  // Eleven plan items give eight rows and an overflow of three.
  static constexpr int maxVisiblePlanRows = 8;
  static constexpr int timelineMaxVisibleRows = 4;
  static constexpr int contentsBoxMinLines = 8;
  static constexpr int contentsBoxMaxLines = 16;
  // Bounds the pieces made of one text: 256 tab runs with other text before, between and after
  // them come to at most 513 segments.
  static constexpr int maxTintedTabRuns = 256;

  static constexpr std::string_view takeoverStatusText =
      "Paused — you have the terminal. The agent continues when you're back in the AI bar.";
  static constexpr std::string_view takeoverApprovalStatusText =
      "Paused — you have the terminal. Approve this step once you're back in the AI bar.";
  static constexpr std::string_view takeoverReturnStatusText =
      "Paused — you have the terminal. Press Return on this step once you're back in the AI bar.";
  static constexpr std::string_view terminalBusyStatusText =
      "Waiting — the terminal was busy. Approve this step once its prompt is back.";
  static constexpr std::string_view terminalBusyReturnStatusText =
      "Waiting — the terminal was busy. Press Return on this step once its prompt is back.";
  static constexpr std::string_view unverifiedFinishHint =
      "The last step did not succeed — this is the agent's own conclusion, not a verified result.";
  static constexpr std::string_view fileWriteActionHint =
      "Approve writes this file after any required confirmation. Skip tells the agent you declined.";
  static constexpr std::string_view lineDivergedNotice =
      "The shell's identity for the line it ran differs from the approved one — a locale, a shell setting or a "
      "plugin that rewrites input may be the cause. Check the terminal before approving the next step.";
  static constexpr std::string_view emptyFileContentsText = "The file will be empty (0 bytes).";
  // Fixed to the plain interrupt wording; where a Return is needed as well, unsentTextStatus has
  // to be called with that remedy.
  static std::string unsentTextStatusText() { return unsentTextStatus(false, UnsentTextRemedy::interrupt); }
  static std::string unsentTextReturnStatusText() { return unsentTextStatus(true, UnsentTextRemedy::interrupt); }

  // interruptSentStillBusy reaches two parts, the hint for a stopped run and the undo offer.
  // unsentTextRemedy changes only the wording of approvalStatus.
  AutopilotPanelModel(const AgentRun& run, bool providerChanged, bool interruptSentStillBusy,
                      UnsentTextRemedy unsentTextRemedy);

  std::string task;
  std::string stepCounter;
  std::vector<PlanItem> planItems;
  std::int64_t planOverflowCount = 0;
  bool planIsFolded = false;
  UndoOffer undoOffer;
  std::vector<Row> rows;
  std::optional<ApprovalCard> approvalCard;
  // Set together with approvalCard. showsEdit is narrower, as it stays false for a file write.
  bool showsApproveEditSkipStop = false;
  bool showsEdit = false;
  bool trustOn = false;
  // Only a file-write card turns this off, so it is also true in phases that show no card.
  bool showsTrustExplanation = false;
  // While this is set, the still-busy hint and the finished summary stay unset.
  bool showsProviderChangedNotice = false;
  bool showsStillBusyHint = false;
  std::optional<std::string> finishedSummary;
  // Worked out from the steps, not from the summary text: it needs the Finished phase and a last
  // step that did not succeed.
  bool finishedSummaryIsUnverified = false;
  std::optional<std::string> thinkingStatus;
  bool thinkingIsPaused = false;
  std::optional<std::string> approvalStatus;

  std::optional<std::string> undoLastCommand() const;
  friend bool operator==(const AutopilotPanelModel&, const AutopilotPanelModel&) = default;

  static std::string stepCounterFor(const AgentRun& run);
  static PlanDisplay planDisplay(const AgentRun& run);
  static UndoOffer undoOfferFor(const AgentRun& run, bool shellBusy);
  static std::optional<std::string> thinkingStatusText(const AgentRun& run);
  static bool isThinkingPaused(const AgentRun& run);
  static std::optional<std::string> approvalStatusText(const AgentRun& run, UnsentTextRemedy remedy);
  static std::optional<RiskBadge> approvalBadge(const AgentRun& run);
  // Gives nothing outside approval, even if the run still holds a preview line.
  static std::optional<std::string> previewLine(const AgentRun& run);
  static std::optional<FileWriteDetails> fileWriteDetails(const AgentRun& run);
  static bool finishIsUnverified(const AgentRun& run);
  static std::string heldBackNotice(AgentTerminalHold hold, bool stepThrough, UnsentTextRemedy remedy);
  static std::string unsentTextStatus(bool stepThrough, UnsentTextRemedy remedy);
  // A limit of zero or less turns splitting off and returns the text as one unmarked segment.
  // Empty text gives no segments at all.
  static std::vector<ContentsSegment> contentsSegments(std::string_view text, int maxTabRuns);
};

}  // namespace korvex
