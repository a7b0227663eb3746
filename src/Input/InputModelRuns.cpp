// The model's face of its agent and runbook runs: each operation goes to the
// driver that owns the run.
#include "Input/AgentRunDriver.hpp"
#include "Input/InputModel.hpp"
#include "Input/RunbookDriver.hpp"

namespace korvex {

// --- Agent runs ---

const std::optional<AgentRun>& InputModel::agentRun() const { return agentDriver_->run(); }
// The reference is passed through from the driver, so it must not be kept longer than the driver
// lives. None of the calls here tests the driver pointers, so both drivers must exist before the
// model is used.
const std::optional<AgentStepSidecar>& InputModel::runningAgentStep() const { return agentDriver_->runningStep(); }
bool InputModel::providerChangedNotice() const { return agentDriver_->providerChangedNotice(); }
bool InputModel::interruptSentStillBusy() const { return agentDriver_->interruptSentStillBusy(); }

// Reached from the input line with stepThrough true for /agent and false for /auto.
void InputModel::startAgentRun(const std::string& task, bool stepThrough) { agentDriver_->start(task, stepThrough); }
void InputModel::applyAgent(const AgentEvent& event) { agentDriver_->apply(event); }
void InputModel::performAgentEffect(const AgentEffect& effect) { agentDriver_->perform(effect); }
void InputModel::stopAgent() { agentDriver_->stop(); }
void InputModel::dismissAgent() { agentDriver_->dismiss(); }
// Approve, edit and skip name no step: they act on whatever the driver holds at the time of the
// call.
void InputModel::approveAgentStep() { agentDriver_->approve(); }
void InputModel::editAgentStep() { agentDriver_->edit(); }
void InputModel::skipAgentStep() { agentDriver_->skip(); }
void InputModel::setAgentTrust(bool on) { agentDriver_->setTrust(on); }
void InputModel::undoLastAgentStep() { agentDriver_->undoLast(); }
void InputModel::agentDirectTypingBegan() { agentDriver_->directTypingBegan(); }
void InputModel::agentFocusReturned() { agentDriver_->focusReturned(); }

// --- Agent file writes ---

void InputModel::useAgentDiskWork(MainQueue& main) { agentDriver_->useDiskWork(main); }
AgentDiskWork* InputModel::agentDiskWork() const { return agentDriver_->diskWork(); }
// Only the warning is taken by value, so it can be moved on to the driver; the write and its
// origin are passed by reference.
void InputModel::applyApprovedFileWrite(const AgentWriteUnderReview& held, const ConfirmationOrigin& origin,
                                        std::optional<std::string> confirmedWarning) {
  agentDriver_->applyApprovedFileWrite(held, origin, std::move(confirmedWarning));
}
// The id travels with the answer, so the driver can tell which pending write is meant.
void InputModel::confirmPendingFileWrite(const Uuid& id) { agentDriver_->confirmFileWrite(id); }
void InputModel::cancelPendingFileWrite(const Uuid& id) { agentDriver_->cancelFileWrite(id); }

// --- Runbook runs ---

const std::optional<RunbookRun>& InputModel::runbook() const { return runbookDriver_->run(); }
// The commands go on unfiltered, and nothing is returned, so a caller cannot learn from this call
// whether the run started.
void InputModel::startRunbook(const std::string& name, const std::vector<std::string>& commands, bool stepThrough,
                              bool autoRunDestructive) {
  runbookDriver_->start(name, commands, stepThrough, autoRunDestructive);
}
void InputModel::confirmRunbookStep() { runbookDriver_->confirmStep(); }
void InputModel::skipRunbookStep() { runbookDriver_->skip(); }
void InputModel::retryRunbookStep() { runbookDriver_->retry(); }
void InputModel::abortRunbook() { runbookDriver_->abort(); }
void InputModel::dismissRunbook() { runbookDriver_->dismiss(); }
// Takes a ready-made event; the step buttons above go through the driver's own methods instead.
void InputModel::applyRunbook(const RunbookEvent& event) { runbookDriver_->apply(event); }

}  // namespace korvex
