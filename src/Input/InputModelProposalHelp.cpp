// Help offered on a proposal before it runs: the gate's safer alternative and
// an explanation streamed from the model.
#include <QCoreApplication>
#include <QPointer>

#include "AI/AITranslator.hpp"
#include "Input/InputModel.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {
std::string trimmedText(const std::string& s) { return std::string(text::trimWhitespaceAndNewlines(s)); }
}  // namespace

void InputModel::applyProposalSaferAlternative() {
  if (proposalRisk_ && proposalRisk_->saferAlternative) setInput(*proposalRisk_->saferAlternative);
}

std::optional<std::string> InputModel::proposalExplanation() const {
  if (!explainedText_ || *explainedText_ != trimmedText(input_)) return std::nullopt;
  return proposalExplanation_;
}

void InputModel::explainProposal() {
  const std::string command = trimmedText(input_);
  if (command.empty()) return;
  const std::int64_t generation = ++explanationGeneration_;
  explainedText_ = command;
  if (!translator_ || !translator_->isAvailable()) {
    proposalExplanation_ = "AI is unavailable — start Ollama or add a provider key in Settings to get an explanation.";
    isExplaining_ = false;
    emit proposalExplanationChanged();
    return;
  }
  proposalExplanation_.clear();
  isExplaining_ = true;
  emit proposalExplanationChanged();

  const QPointer<InputModel> self(this);
  auto stream = std::make_shared<TextStream>(translator_->explainCommand(command));
  tasks::spawn([self, stream, generation] {
    const auto post = [&](std::optional<std::string> chunk) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, generation, chunk = std::move(chunk)]() mutable {
            if (self) self->applyExplanationChunk(generation, std::move(chunk));
          },
          Qt::QueuedConnection);
    };
    try {
      while (auto chunk = stream->next()) post(std::move(chunk));
    } catch (...) {
      // The stream's failure ends it like an empty answer.
    }
    post(std::nullopt);
  });
}

// A chunk, or the end of the stream (none).
void InputModel::applyExplanationChunk(std::int64_t generation, std::optional<std::string> chunk) {
  if (generation != explanationGeneration_) return;
  if (chunk) {
    proposalExplanation_ += *chunk;
  } else {
    if (text::trimWhitespaceAndNewlines(proposalExplanation_).empty())
      proposalExplanation_ = "Couldn't get an explanation (the model returned nothing).";
    isExplaining_ = false;
  }
  emit proposalExplanationChanged();
}

}  // namespace korvex
