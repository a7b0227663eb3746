// The answers to an agent write's confirmation, and the commit of an
// approved write: it runs on the pane's disk worker, and its outcome comes
// back here as a notice, a security-log record and the run's hook. An answer
// acts only while a run still holds that very write on its card.
#include <QPointer>

#include "Input/AgentDiskWork.hpp"
#include "Input/InputModel.hpp"
#include "Platform/Overload.hpp"
#include "Platform/Paths.hpp"

namespace korvex {

namespace {

// The log text of a write: for /tmp/a it is "WRITE_FILE: /tmp/a". The applied case appends the
// byte count, the other decisions log the path alone.
std::string writeCommand(const std::string& path) { return "WRITE_FILE: " + path; }

}  // namespace

// While this worker is absent, applyApprovedFileWrite answers with a notice that nothing was
// written, and reofferAgentWrite returns without doing anything.
void InputModel::useAgentDiskWork(MainQueue& main) {
  agentDiskWork_ = std::make_unique<AgentDiskWork>(main, fileWriteIO);
}

// Asks the run, through its hook, which write it holds for this origin now, and accepts it only if
// the path equals the one in the answered dialog. Callers get the run's own held copy, and that
// copy is what gets committed. An empty result covers a missing hook, a run that holds nothing and
// a run that has moved on to another path.
std::optional<InputModel::AgentWriteUnderReview> InputModel::writeUnderReview(
    const PendingFileWriteConfirmation& pending) const {
  if (!agentWrites.underReview) return std::nullopt;
  auto held = agentWrites.underReview(pending.origin);
  if (!held || held->pending.absolutePath != pending.absolutePath) return std::nullopt;
  return held;
}

// A held write without a tier is recorded as caution, so the record always carries one. With no
// security log attached nothing is recorded, and the callers carry on as usual.
void InputModel::logAgentWrite(const std::string& command, const AgentWriteUnderReview& held,
                               SecurityLog::Decision decision) {
  if (!securityLog_) return;
  securityLog_->record(command, held.tier.value_or(RiskAssessment::Tier::caution), true, decision, sessionID_);
}

// The pending confirmation is taken first, so an answer with no matching confirmation ends here
// silently. The warning travels with the commit, because its presence is what later records the
// write as confirmed instead of ran.
void InputModel::confirmPendingFileWrite(const Uuid& id) {
  auto pending = takePendingFileWrite(id);
  if (!pending) return;
  const auto held = writeUnderReview(*pending);
  if (!held) {
    setNotice(Notice(Notice::Kind::warning, "That write is no longer the step under review — nothing was written.",
                     std::nullopt, false));
    return;
  }
  applyApprovedFileWrite(*held, pending->origin, pending->warning);
}

// Declining does not settle the run: the write goes back to its card, where the user can still
// review, skip or stop. If the run no longer holds the write, there is no step to return to and no
// decision to log, so a passing notice is enough.
void InputModel::cancelPendingFileWrite(const Uuid& id) {
  auto pending = takePendingFileWrite(id);
  if (!pending) return;
  const auto held = writeUnderReview(*pending);
  if (!held) {
    setNotice(Notice(Notice::Kind::info, "Cancelled.", std::nullopt, true));
    return;
  }
  logAgentWrite(writeCommand(pending->absolutePath), *held, SecurityLog::Decision::declined);
  if (agentWrites.returnedToCard) agentWrites.returnedToCard();
  setNotice(Notice(Notice::Kind::info, "Write declined — review it again, skip, or stop.", std::nullopt, false));
}

void InputModel::applyApprovedFileWrite(const AgentWriteUnderReview& held, const ConfirmationOrigin& origin,
                                        std::optional<std::string> confirmedWarning) {
  if (!agentDiskWork_) {
    setNotice(Notice(Notice::Kind::warning, "That write is no longer the step under review — nothing was written.",
                     std::nullopt, false));
    return;
  }
  const bool confirmed = confirmedWarning.has_value();
  // The outcome arrives after this call has returned, when the model may already be destroyed. The
  // callback therefore checks a guarded pointer and keeps its own copies of held and origin, since
  // references to them could dangle by then.
  const QPointer<InputModel> self(this);
  agentDiskWork_->commit(held.pending, {held.pending.liveCwd, held.runRoot, paths::homeDirectory().string()},
                         std::move(confirmedWarning), isDryRun_, pipeline_.fileWriteVetting(),
                         [self, held, origin, confirmed](AgentFileWriteCommit::Outcome outcome) {
                           if (self) self->handleFileWriteOutcome(outcome, held, origin, confirmed);
                         });
}

// Applied, dry-run and refused outcomes end the step and call settle. The other two leave it open:
// NeedsPreview prepares a fresh offer, and Confirm opens a dialog whose approval comes back
// through confirmPendingFileWrite to another commit.
void InputModel::handleFileWriteOutcome(const AgentFileWriteCommit::Outcome& outcome,
                                        const AgentWriteUnderReview& held, const ConfirmationOrigin& origin,
                                        bool confirmed) {
  using O = AgentFileWriteCommit::Outcome;
  const std::string& path = held.pending.absolutePath;
  const auto settle = [&] {
    if (agentWrites.settled) agentWrites.settled(outcome, held.pending);
  };
  std::visit(Overload{
                 [&](const O::Applied& a) {
                   const std::string bytes = std::to_string(a.byteCount);
                   // With 12 bytes written to /tmp/a the record reads "WRITE_FILE: /tmp/a (12
                   // bytes)". It says confirmed if a warning was accepted on the way, otherwise
                   // ran.
                   logAgentWrite(writeCommand(path) + " (" + bytes + " bytes)", held,
                                 confirmed ? SecurityLog::Decision::confirmed : SecurityLog::Decision::ran);
                   setNotice(Notice(Notice::Kind::info, "Wrote " + bytes + " bytes to " + path + ".", std::nullopt,
                                    true));
                   settle();
                 },
                 [&](const O::DryRun&) {
                   logAgentWrite(writeCommand(path), held, SecurityLog::Decision::dryRun);
                   setNotice(Notice(Notice::Kind::info, "🔎 Dry run — not written: " + path, std::nullopt, false));
                   settle();
                 },
                 [&](const AgentFileWriteCommit::Refused& r) {
                   logAgentWrite(writeCommand(path), held, SecurityLog::Decision::blocked);
                   setNotice(Notice(Notice::Kind::error, "⛔️ Blocked: " + r.reason, std::nullopt, false));
                   settle();
                 },
                 [&](const O::NeedsPreview& n) {
                   setNotice(Notice(Notice::Kind::warning, n.reason, std::nullopt, false));
                   reofferAgentWrite(held);
                 },
                 [&](const O::Confirm& c) {
                   // A second dialog is not opened over an unanswered one. The write returns to
                   // its card unsettled, so it can be approved again later.
                   if (aConfirmationIsOpen()) {
                     if (agentWrites.returnedToCard) agentWrites.returnedToCard();
                     setNotice(Notice(Notice::Kind::warning,
                                      "This write needs your confirmation. It's waiting on its card until the open "
                                      "dialog is answered.",
                                      std::nullopt, false));
                     return;
                   }
                   // The origin is carried into the new confirmation because writeUnderReview
                   // needs it to ask the run again when the user answers.
                   setPendingFileWriteConfirmation(
                       PendingFileWriteConfirmation{Uuid::random(), c.warning, path, origin, path});
                 },
             },
             outcome.value);
}

void InputModel::reofferAgentWrite(const AgentWriteUnderReview& held) {
  if (!agentDiskWork_) return;
  const QPointer<InputModel> self(this);
  agentDiskWork_->reoffer(
      held.pending, {held.pending.liveCwd, held.runRoot, paths::homeDirectory().string()},
      pipeline_.fileWriteVetting(), [self, held](AgentPendingWrite fresh) {
        if (!self) return;
        // A refusal does not return early: it is announced, logged and any pending write
        // confirmation is cleared, and then the fresh offer still goes to the reoffered hook, so
        // the run receives the refusal too.
        if (const auto* refuse = std::get_if<AgentToolPlan::Offer::Outcome::Refuse>(&fresh.offer.outcome.value)) {
          self->setNotice(Notice(Notice::Kind::error, "⛔️ Blocked: " + refuse->reason, std::nullopt, false));
          self->logAgentWrite(writeCommand(fresh.absolutePath), held, SecurityLog::Decision::blocked);
          self->setPendingFileWriteConfirmation(std::nullopt);
        }
        if (self->agentWrites.reoffered) self->agentWrites.reoffered(fresh);
      });
}

}  // namespace korvex
