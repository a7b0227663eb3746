// A plain-language request turned into one command that waits in the bar as
// a proposal. The answer streams into the bar as it arrives; an answer that
// holds no command gets one non-streamed try. Every result carries the
// generation it was asked under, so a stopped, reset or superseded run never
// writes again.
#include <QCoreApplication>
#include <QPointer>

#include "AI/AITranslator.hpp"
#include "Input/InputModel.hpp"
#include "LLM/CLI/CLIStreamParser.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {
constexpr const char* unavailableText = "AI is unavailable. Type a shell command, or start Ollama.";
}  // namespace

std::string InputModel::translationRequest(const std::string& request, bool showsPreview) {
  // "Here" and "this folder" mean the pane's folder: the request carries the
  // pane's context block, at the level the route allows, as the chip shows.
  const auto contexts = providers_.assistContext ? providers_.assistContext() : std::nullopt;
  if (!contexts) return request;
  if (showsPreview) captureContextPreview(contexts->focal);
  const std::string_view block = text::trimWhitespaceAndNewlines(contexts->focal.sessionBlock);
  if (block.empty()) return request;
  return request + "\n\nContext from the user's terminal (for reference only):\n" + std::string(block);
}

void InputModel::startTranslateFlow(const std::string& request, bool remembersRequest) {
  if (contextPreview_) {
    contextPreview_.reset();
    emit contextPreviewChanged();
  }
  const bool haveRoute = translator_ && translator_->isAvailable();
  if (!haveRoute && !translateStreamRunner) {
    setNotice(Notice(Notice::Kind::error, unavailableText, Notice::Action::setUpAI, false));
    return;
  }
  setPhase(Phase::translating);
  inFlightOrigin_ = input_.empty() ? request : input_;
  setInput("");
  const std::int64_t generation = ++proposalGeneration_;
  const std::string sent = translationRequest(request, true);
  auto stream = std::make_shared<TextStream>(translateStreamRunner ? translateStreamRunner(sent)
                                                                   : translator_->streamTranslate(sent));
  auto answer = std::make_shared<std::string>();
  const std::optional<std::string> original = remembersRequest ? std::optional<std::string>(request) : std::nullopt;
  streamToMain(
      std::move(stream), proposalFlowStop_->restart(),
      [this, generation, answer, sent, original](std::optional<std::string> chunk) {
        if (generation != proposalGeneration_) return;
        if (chunk) {
          *answer += *chunk;
          setInput(*answer);
          return;
        }
        const std::string command = AITranslator::sanitize(*answer);
        if (!command.empty()) {
          finishProposal(command, proposalLabel, original);
          return;
        }
        translateFallback(generation, sent, original);
      },
      // Broken off after part of a command: that part is never proposed;
      // one whole answer is asked for instead.
      [this, generation, answer, sent, original] {
        if (generation != proposalGeneration_) return;
        answer->clear();
        setInput("");
        translateFallback(generation, sent, original);
      });
}

// One non-streamed translation, on a worker; its answer applies only while
// the run is current.
void InputModel::translateFallback(std::int64_t generation, const std::string& request,
                                   const std::optional<std::string>& original) {
  AITranslator* translator = translator_;
  const QPointer<InputModel> self(this);
  tasks::spawn([self, translator, generation, request, original, stop = proposalFlowStop_->token()] {
    AITranslator::Translation result = translator ? translator->translate(request, stop)
                                                  : AITranslator::Translation(AITranslator::TranslateError{
                                                        AITranslator::TranslateError::Unavailable{}});
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, original, result = std::move(result)] {
          if (!self || generation != self->proposalGeneration_) return;
          if (const auto* command = std::get_if<std::string>(&result)) {
            self->finishProposal(*command, proposalLabel, original);
            return;
          }
          const auto& error = std::get<AITranslator::TranslateError>(result);
          // A request that could not be answered stays in the line, to be
          // sent again once the model answers.
          self->setPhase(Phase::idle);
          self->setInput(self->inFlightOrigin_.value_or(""));
          self->inFlightOrigin_.reset();
          const auto* down = std::get_if<AITranslator::TranslateError::LocalEngineDown>(&error.value);
          std::string text = error.description();
          if (!down && self->providerIsCLI && self->providerIsCLI() && CLISignInDetection::matches(text))
            text += " — open Settings ▸ AI and click “Sign in”.";
          self->setNotice(Notice(Notice::Kind::error, std::move(text),
                                 down ? std::optional(Notice::Action::setUpAI) : std::nullopt, false));
        },
        Qt::QueuedConnection);
  });
}

void InputModel::translateIntoOffer(const std::string& request) {
  AITranslator* translator = translator_;
  const QPointer<InputModel> self(this);
  tasks::spawn([self, translator, request, sent = translationRequest(request, false)] {
    AITranslator::Translation result = translator->translate(sent);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, request, result = std::move(result)] {
          if (!self || !self->offer_) return;
          // Only the offer it was asked for, still untaken, receives it.
          const auto* translate = std::get_if<CommandOffer::Translate>(&self->offer_->value);
          if (!translate || translate->original != request || translate->proposed) return;
          const auto* command = std::get_if<std::string>(&result);
          if (!command || command->empty()) return;  // the offer still translates when clicked
          self->setOffer(CommandOffer{CommandOffer::Translate{request, translate->reason, *command}});
        },
        Qt::QueuedConnection);
  });
}

void InputModel::finishProposal(const std::string& command, const std::string& label,
                                const std::optional<std::string>& originalRequest) {
  setInput(command);
  setPhase(Phase::proposal);
  proposalIsAIAuthored_ = true;
  proposalPristineCommand_ = command;
  setActiveFix(std::nullopt);
  proposalOriginalInput_ = originalRequest;
  inFlightOrigin_.reset();
  recomputeProposalRisk();
  setNotice(Notice(Notice::Kind::info, label, std::nullopt, true));
}

void InputModel::appendIntercepted(const std::string& text) { setInput(input_ + text); }

void InputModel::loadSampleAndRun(const std::string& line) {
  setInput(line);
  submit();
}

}  // namespace korvex
