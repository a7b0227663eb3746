// The chip offered after a failure, and the fix prepared for it in the
// background. Background requests go only to a route that stays on this
// computer, at most twice per failure and one at a time; an answer that
// arrives after another command finished, or the chip went, is dropped.
#include <QCoreApplication>
#include <QPointer>

#include "Input/InputModel.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {
std::string budgetFingerprint(const std::optional<std::string>& command, const std::string& output) {
  if (command) return *command;
  return std::string(ProactiveDiagnosis::kUnknownCommand) + "|" + std::string(text::graphemePrefix(output, 120));
}
}  // namespace

bool InputModel::precomputeRouteIsLocal() const {
  if (precomputeProviderIsLocal) return precomputeProviderIsLocal();
  return assist_ != nullptr && assist_->providerIdentity().isLocal;
}

void InputModel::offerProactiveDiagnosis(std::int32_t exitCode, const std::optional<std::string>& attributedCommand) {
  const auto context = providers_.assistContext ? providers_.assistContext() : std::nullopt;
  const std::optional<std::string> output = context ? std::optional(context->focal.output) : std::nullopt;
  if (!ProactiveDiagnosis::shouldOffer(attributedCommand.value_or(std::string(ProactiveDiagnosis::kUnknownCommand)),
                                       exitCode)) {
    setOffer(std::nullopt);
    return;
  }
  const auto category = ProactiveDiagnosis::classify(output.value_or(""));
  const std::optional<std::string> label = category ? std::optional(ProactiveDiagnosis::label(*category))
                                                    : std::nullopt;
  setOffer(CommandOffer{CommandOffer::ProactiveFix{exitCode, label, std::nullopt}});

  if (!output || *precomputeInFlight_ || !precomputeRouteIsLocal()) return;
  if (!precomputeFixRunner && !(assist_ && assist_->isAvailable())) return;
  const std::string fingerprint = budgetFingerprint(attributedCommand, *output);
  if (!precomputeBudget_.shouldPrecompute(fingerprint, exitCode)) return;
  precomputeBudget_.notePrecomputed(fingerprint, exitCode);

  const AIAssist::Context focal = context->focal;
  const std::int64_t generation = proactiveGeneration_;
  *precomputeInFlight_ = true;

  const QPointer<InputModel> self(this);
  if (precomputeFixRunner) {
    // The replacement answers on the main thread, as a test drives it.
    auto outcome = precomputeFixRunner(focal);
    *precomputeInFlight_ = false;
    applyPrecomputedFix(generation, attributedCommand, exitCode, std::move(outcome));
    return;
  }
  const AIAssist::ProviderIdentity identity = assist_->providerIdentity();
  const AIAssist* assist = assist_;
  tasks::spawn(
      [self, assist, identity, focal, generation, attributedCommand, exitCode, inFlight = precomputeInFlight_] {
        std::optional<AIAssist::Outcome> outcome;
        // The route must still be the same local one; the requirement makes the
        // route itself refuse if it changed between this check and the send.
        const auto now = assist->providerIdentity();
        if (now.isLocal && now.id == identity.id)
          outcome = assist->run(focal, std::nullopt, RouteRequirement::localDestination(identity.id));
        *inFlight = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, attributedCommand, exitCode, outcome = std::move(outcome)]() mutable {
              if (self) self->applyPrecomputedFix(generation, attributedCommand, exitCode, std::move(outcome));
            },
            Qt::QueuedConnection);
      });
}

void InputModel::applyPrecomputedFix(std::int64_t generation, std::optional<std::string> attributedCommand,
                                     std::int32_t exitCode, std::optional<AIAssist::Outcome> outcome) {
  if (generation != proactiveGeneration_ || !outcome) return;
  const auto* proposed = std::get_if<AIAssist::ProposedCommand>(&*outcome);
  if (!proposed || text::trimWhitespace(proposed->text).empty()) return;
  const auto* chip = offer_ ? std::get_if<CommandOffer::ProactiveFix>(&offer_->value) : nullptr;
  if (!chip) return;
  precomputedFix_ = FixShare{std::move(attributedCommand), exitCode, proposed->text};
  setOffer(CommandOffer{CommandOffer::ProactiveFix{chip->exitCode, chip->label, proposed->text}});
}

}  // namespace korvex
