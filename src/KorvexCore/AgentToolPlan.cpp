/*
 * Turns a proposed whole-file write and a snapshot of its target into the card or refusal shown to
 * the user. The preview, path, outside-root flag and excerpt are filled in before the outcome, so
 * a refusal carries them too. The gate's verdict and the snapshot's state are then tested in a
 * fixed order, and the first test that applies sets the outcome.
 */
#include "KorvexCore/AgentToolPlan.hpp"

#include "KorvexCore/AgentFileWriteCommit.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "KorvexSafety/Rules/FileWriteRisk.hpp"

namespace korvex {

AgentToolPlan::Offer AgentToolPlan::decide(const AgentToolCall::WriteFile& write, const FileSnapshot& current,
                                           std::string_view runRoot, const SecurityGate& gate,
                                           std::optional<SafetyProfile> floor, std::string_view home) {
  using Outcome = Offer::Outcome;
  Offer offer;
  offer.preview = AgentFileWrite::preview(write.path, write.contents, current);
  offer.path = FileWriteRisk::canonicalPath(write.path, runRoot, home);
  offer.warnsOutsideRoot = FileWriteRisk::location(write.path, runRoot, home) == FileWriteRisk::Location::outsideRoot;
  offer.contents = AgentFileWrite::contentsExcerpt(write.contents, AgentFileWrite::excerptLineCap,
                                                   AgentFileWrite::excerptByteCap);

  // An unreadable target counts as existing here; only an absent one does not.
  const FileWriteDecision decision = gate.evaluateFileWrite(write.path, write.contents, !current.isAbsent(), runRoot,
                                                            home, floor);
  const auto refuse = [](std::string reason) { return Outcome{Outcome::Refuse{std::move(reason)}}; };
  // Null for an absent or unreadable target, so an empty write to a missing file is not taken for
  // "no changes".
  const std::string* bytes = current.bytes();
  if (const auto* block = std::get_if<FileWriteDecision::Block>(&decision.value)) {
    offer.outcome = refuse(block->reason);
  } else if (bytes && *bytes == write.contents) {
    offer.outcome = refuse("No changes: the file already has these contents.");
  } else if (write.contents.find(AgentFileWriteCommit::redactionPlaceholder) != std::string::npos) {
    offer.outcome = refuse("Refuses to write a redacted placeholder over real contents.");
  } else if (current.isUnreadable()) {
    offer.outcome = refuse("The existing file couldn't be read, so this change can't be previewed.");
  } else if (current.isNonTextFile()) {
    offer.outcome = refuse("The existing file isn't UTF-8 text, and this tool only writes text.");
  } else if (const auto* confirm = std::get_if<FileWriteDecision::Confirm>(&decision.value)) {
    // Reached only after the refusals above, so a gate that asks for confirmation does not make an
    // unreadable or non-text file offerable.
    offer.outcome = Outcome{Outcome::MayOffer{confirm->warning}};
  } else {
    offer.outcome = Outcome{Outcome::MayOffer{std::nullopt}};
  }
  return offer;
}

}  // namespace korvex
