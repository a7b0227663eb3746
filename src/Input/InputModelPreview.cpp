// The dry-run preview of a proposal and the copy of its rollback advice. A
// dry-run form is found from the text alone; a blast-radius listing reads the
// file system, so it runs on a worker through a view that goes blind once the
// proposal changes, and its result lands only if it still belongs to the
// proposal on show.
#include <QCoreApplication>
#include <QPointer>

#include "Input/InputModel.hpp"
#include "Input/StoppablePreviewFileSystem.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using text::trimmed;

}  // namespace

bool InputModel::canPreviewProposal() const {
  return phase_ == Phase::proposal && DryRunPreview::previewKind(trimmed(input_)).has_value();
}

void InputModel::previewProposal() {
  const std::string command = trimmed(input_);
  clearProposalPreview();
  if (command.empty()) return;
  if (auto variant = DryRunPreview::dryRunVariant(command)) {
    setProposalPreview(ProposalPreview{ProposalPreview::DryRunCommand{std::move(*variant)}});
    return;
  }
  if (!previewFileSystem) return;
  auto running = std::make_shared<std::atomic<bool>>(true);
  previewInFlight_ = running;
  emit proposalPreviewChanged();

  const auto cwd = providers_.cwd ? providers_.cwd() : std::nullopt;
  const std::int64_t generation = proposalGeneration_;
  auto view = std::make_shared<StoppablePreviewFileSystem>(previewFileSystem, running);
  const QPointer<InputModel> self(this);
  tasks::spawn([self, command, cwd, view, running, generation] {
    auto radius = DryRunPreview::blastRadius(command, cwd, *view, previewPathLimit);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, running, generation, radius = std::move(radius)]() mutable {
          if (!self || self->previewInFlight_ != running || generation != self->proposalGeneration_) return;
          self->previewInFlight_.reset();
          if (radius) {
            self->setProposalPreview(ProposalPreview{std::move(*radius)});
          } else {
            self->setProposalPreview(std::nullopt);
          }
        },
        Qt::QueuedConnection);
  });
}

void InputModel::dismissProposalPreview() { clearProposalPreview(); }

void InputModel::loadDryRunVariant() {
  if (!proposalPreview_) return;
  const auto* dry = std::get_if<ProposalPreview::DryRunCommand>(&proposalPreview_->value);
  if (!dry) return;
  const std::string variant = dry->command;  // loading the text clears the preview
  loadCommand(variant);
}

void InputModel::clearProposalPreview() {
  const bool changed = proposalPreview_ || previewInFlight_;
  if (previewInFlight_) previewInFlight_->store(false);
  previewInFlight_.reset();
  proposalPreview_.reset();
  if (changed) emit proposalPreviewChanged();
}

void InputModel::setProposalPreview(std::optional<ProposalPreview> preview) {
  proposalPreview_ = std::move(preview);
  emit proposalPreviewChanged();
}

void InputModel::copyProposalRollback() {
  const auto plan = proposalRollback();
  if (!plan || !plan->command || !clipboard) return;
  clipboard->setText(*plan->command);
}

}  // namespace korvex
