// The answers to an agent write's confirmation, and the commit of an
// approved write: it runs on the pane's disk worker, and its outcome comes
// back here as a notice, a security-log record and the run's hook. An answer
// acts only while a run still holds that very write on its card.
#include <QPointer>

#include "Input/AgentDiskWork.hpp"
#include "Input/AgentRunDriver.hpp"
#include "Platform/Overload.hpp"
#include "Platform/Paths.hpp"

namespace korvex {

namespace {

// Builds the command text under which a write enters the security log, so `/tmp/a` is recorded as
// `WRITE_FILE: /tmp/a`.
std::string writeCommand(const std::string& path) { return "WRITE_FILE: " + path; }

}  // namespace

// Creates the worker that commits and re-offers go through. Until this has run,
// `applyApprovedFileWrite` answers with a notice and `reofferWrite` does nothing.
void AgentRunDriver::useDiskWork(MainQueue& main) { diskWork_ = std::make_unique<AgentDiskWork>(main, m_.fileWriteIO); }

// Matches an open confirmation to the write a run holds now. Both confirm and cancel go through
// this check, because the run can move on while the dialog is open.
std::optional<AgentRunDriver::AgentWriteUnderReview> AgentRunDriver::writeUnderReview(
    const InputModel::PendingFileWriteConfirmation& pending) const {
  if (!m_.agentWrites.underReview) return std::nullopt;
  auto held = m_.agentWrites.underReview(pending.origin);
  // The origin alone is not enough, since the same run may have reached another write: a dialog
  // for `/tmp/a` gets nothing back once the card holds `/tmp/b`.
  if (!held || held->pending.absolutePath != pending.absolutePath) return std::nullopt;
  return held;
}

void AgentRunDriver::logWrite(const std::string& command, const AgentWriteUnderReview& held,
                              SecurityLog::Decision decision) {
  if (!m_.securityLog_) return;
  // A held write that carries no tier is recorded as caution.
  m_.securityLog_->record(command, held.tier.value_or(RiskAssessment::Tier::caution), true, decision, m_.sessionID_);
}

void AgentRunDriver::confirmFileWrite(const Uuid& id) {
  auto pending = m_.takePendingFileWrite(id);
  // When no pending write comes back for this id, the answer is dropped with no notice, log record
  // or hook.
  if (!pending) return;
  const auto held = writeUnderReview(*pending);
  if (!held) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::warning,
                                    "That write is no longer the step under review — nothing was written.",
                                    std::nullopt, false));
    return;
  }
  // The warning the user has just accepted goes along, which lets the commit know what was
  // confirmed and makes an applied write count as confirmed.
  applyApprovedFileWrite(*held, pending->origin, pending->warning);
}

// Declining does not settle the write: it is logged and handed back to its card, where the user
// can still review it again, skip or stop.
void AgentRunDriver::cancelFileWrite(const Uuid& id) {
  auto pending = m_.takePendingFileWrite(id);
  if (!pending) return;
  const auto held = writeUnderReview(*pending);
  if (!held) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::info, "Cancelled.", std::nullopt, true));
    return;
  }
  logWrite(writeCommand(pending->absolutePath), *held, SecurityLog::Decision::declined);
  if (m_.agentWrites.returnedToCard) m_.agentWrites.returnedToCard();
  m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::info, "Write declined — review it again, skip, or stop.",
                                  std::nullopt, false));
}

void AgentRunDriver::applyApprovedFileWrite(const AgentWriteUnderReview& held, const ConfirmationOrigin& origin,
                                            std::optional<std::string> confirmedWarning) {
  if (!diskWork_) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::warning,
                                    "That write is no longer the step under review — nothing was written.",
                                    std::nullopt, false));
    return;
  }
  // Only an answered dialog brings a warning here. Without one, an applied write is logged as ran
  // instead of confirmed.
  const bool confirmed = confirmedWarning.has_value();
  // The outcome arrives through a callback that may outlive the pane. The model owns this driver,
  // so the callback checks the model before it touches `this`. It also captures `held` and
  // `origin` by value, because the caller's references may be gone by then.
  const QPointer<InputModel> self(&m_);
  diskWork_->commit(held.pending, {held.pending.liveCwd, held.runRoot, paths::homeDirectory().string()},
                    std::move(confirmedWarning), m_.isDryRun_, m_.pipeline_.fileWriteVetting(),
                    [this, self, held, origin, confirmed](const AgentFileWriteCommit::Outcome& outcome) {
                      if (self) handleFileWriteOutcome(outcome, held, origin, confirmed);
                    });
}

void AgentRunDriver::handleFileWriteOutcome(const AgentFileWriteCommit::Outcome& outcome,
                                            const AgentWriteUnderReview& held, const ConfirmationOrigin& origin,
                                            bool confirmed) {
  using O = AgentFileWriteCommit::Outcome;
  const std::string& path = held.pending.absolutePath;
  // Called for the outcomes that finish the write: applied, dry run and refused. The other two
  // leave it open, so they must not report it as settled.
  const auto settle = [&] {
    if (m_.agentWrites.settled) m_.agentWrites.settled(outcome, held.pending);
  };
  std::visit(Overload{
                 [&](const O::Applied& a) {
                   // A write of 42 bytes to `/tmp/a` is logged as `WRITE_FILE: /tmp/a (42 bytes)`;
                   // the other outcomes log no size.
                   const std::string bytes = std::to_string(a.byteCount);
                   logWrite(writeCommand(path) + " (" + bytes + " bytes)", held,
                            confirmed ? SecurityLog::Decision::confirmed : SecurityLog::Decision::ran);
                   m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::info,
                                                   "Wrote " + bytes + " bytes to " + path + ".", std::nullopt, true));
                   settle();
                 },
                 [&](const O::DryRun&) {
                   logWrite(writeCommand(path), held, SecurityLog::Decision::dryRun);
                   m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::info, "🔎 Dry run — not written: " + path,
                                                   std::nullopt, false));
                   settle();
                 },
                 [&](const AgentFileWriteCommit::Refused& r) {
                   logWrite(writeCommand(path), held, SecurityLog::Decision::blocked);
                   m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::error, "⛔️ Blocked: " + r.reason,
                                                   std::nullopt, false));
                   settle();
                 },
                 [&](const O::NeedsPreview& n) {
                   m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::warning, n.reason, std::nullopt, false));
                   // Nothing was settled, so the write is prepared afresh on the worker and
                   // offered again through the `reoffered` hook.
                   reofferWrite(held);
                 },
                 [&](const O::Confirm& c) {
                   // A second dialog must not replace the one already open, so the write goes back
                   // to its card and can be approved again later.
                   if (m_.aConfirmationIsOpen()) {
                     if (m_.agentWrites.returnedToCard) m_.agentWrites.returnedToCard();
                     m_.setNotice(InputModel::Notice(
                         InputModel::Notice::Kind::warning,
                         "This write needs your confirmation. It's waiting on its card until the open "
                         "dialog is answered.",
                         std::nullopt, false));
                     return;
                   }
                   // Starts the second round. The warning and origin are stored with a new id; on
                   // a yes, `confirmFileWrite` checks that the write is still held and passes the
                   // warning back into the commit.
                   m_.setPendingFileWriteConfirmation(
                       InputModel::PendingFileWriteConfirmation{Uuid::random(), c.warning, path, origin, path});
                 },
             },
             outcome.value);
}

void AgentRunDriver::reofferWrite(const AgentWriteUnderReview& held) {
  if (!diskWork_) return;
  const QPointer<InputModel> self(&m_);
  diskWork_->reoffer(
      held.pending, {held.pending.liveCwd, held.runRoot, paths::homeDirectory().string()},
      m_.pipeline_.fileWriteVetting(), [this, self, held](AgentPendingWrite fresh) {
        if (!self) return;
        // The fresh look at the write can itself end in a refusal, which is shown and logged as
        // blocked.
        if (const auto* refuse = std::get_if<AgentToolPlan::Offer::Outcome::Refuse>(&fresh.offer.outcome.value)) {
          m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::error, "⛔️ Blocked: " + refuse->reason,
                                          std::nullopt, false));
          logWrite(writeCommand(fresh.absolutePath), held, SecurityLog::Decision::blocked);
          // Clears the pending confirmation, so that no dialog stays open for a write that was
          // refused.
          m_.setPendingFileWriteConfirmation(std::nullopt);
        }
        // Runs after a refusal too, so the hook must handle an offer whose outcome is a refusal.
        if (m_.agentWrites.reoffered) m_.agentWrites.reoffered(fresh);
      });
}

}  // namespace korvex
