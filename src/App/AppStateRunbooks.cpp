// The application's side of runbooks: the store and its file, the drafts
// that open the editor, the run request that opens the run sheet, and the
// hooks through which each pane's input model asks for them.
#include <QPointer>

#include "App/AppState.hpp"
#include "Command/Runbooks/RunbookCapture.hpp"
#include "Platform/Log.hpp"

namespace korvex {

namespace {
// Name for drafts made from the history or from a list of commands; draftRunbook takes its name
// from the caller instead.
constexpr const char* capturedName = "Captured commands";
}

// A path comes back only when the unreadable file was set aside. That is logged and start-up goes
// on, so a damaged file doesn't stop the launch.
void AppState::loadRunbooks() {
  const auto file = environment_.dataFolder / "runbooks.json";
  if (const auto aside = runbookStore_->loadAtStartup(file))
    Log("AppState").warning("runbooks.json could not be read and was set aside as " + aside->string());
  step("runbooks file");
}

void AppState::clearRunbookToRun() {
  if (!runbookToRun_) return;
  runbookToRun_.reset();
  emit requestsChanged();
}

void AppState::clearRunbookToEdit() {
  if (!runbookToEdit_) return;
  runbookToEdit_.reset();
  emit requestsChanged();
}

// The request keeps the id of the pane focused now, so a later change of focus doesn't alter it.
// The random id sets two runs of the same runbook apart. Without a focused pane there is no
// request.
void AppState::runRunbook(const Runbook& runbook) {
  Session* focused = focusedSession();
  if (!focused) return;
  runbookToRun_ = PendingRunbookRun{Uuid::random(), runbook, focused->id()};
  emit requestsChanged();
}

void AppState::captureRecentCommands(std::int64_t count) {
  std::vector<std::string> commands;
  for (const auto& summary : history_->getLastCommands(count)) commands.push_back(summary.command);
  Runbook draft = RunbookCapture::draft(commands, capturedName);
  // With nothing to save, the focused pane gets a warning and a draft already waiting for the
  // editor stays as it was.
  if (draft.steps.empty()) {
    if (Session* s = focusedSession())
      s->inputModel().setNotice(InputModel::Notice(
          InputModel::Notice::Kind::warning, "No recent commands to save as a runbook yet.", std::nullopt, false));
    return;
  }
  runbookToEdit_ = std::move(draft);
  emit requestsChanged();
}

void AppState::captureCommandsAsRunbook(const std::vector<std::string>& commands) {
  Runbook draft = RunbookCapture::draft(commands, capturedName);
  if (draft.steps.empty()) return;
  runbookToEdit_ = std::move(draft);
  emit requestsChanged();
}

void AppState::saveFixAsRunbook(const InputModel::FixShare& share) {
  runbookToEdit_ = RunbookCapture::draft(share.failingCommand, share.fixedCommand);
  emit requestsChanged();
}

void AppState::draftRunbook(const std::string& name, const std::string& command) {
  // The explicit vector picks the draft made from a list of commands and a name. Two plain strings
  // would read as the failing and fixed command, as in saveFixAsRunbook.
  Runbook draft = RunbookCapture::draft(std::vector<std::string>{command}, name);
  if (draft.steps.empty()) return;
  runbookToEdit_ = std::move(draft);
  emit requestsChanged();
}

// The callbacks are stored in the pane's input model, so they hold a QPointer: once the
// application model is gone, each does nothing.
void AppState::wireRunbookCallbacks(Session& session) {
  InputModel& input = session.inputModel();
  const QPointer<AppState> self(this);
  input.onSaveLastAsRunbook = [self](std::int64_t count) {
    if (self) self->captureRecentCommands(count);
  };
  input.onSaveFixAsRunbook = [self](const InputModel::FixShare& share) {
    if (self) self->saveFixAsRunbook(share);
  };
  input.onSaveCommandsAsRunbook = [self](const std::vector<std::string>& commands) {
    if (self) self->captureCommandsAsRunbook(commands);
  };
}

}  // namespace korvex
