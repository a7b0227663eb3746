// Help offered on a proposal before it runs (the gate's safer alternative,
// an explanation streamed from the model), and the explanation of a
// command's output in the session's panel.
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

// Without an assessed risk, or with one that names no alternative, the input line is left alone.
// Otherwise the text is only put in the line; running it takes a separate submit.
void InputModel::applyProposalSaferAlternative() {
  if (proposalRisk_ && proposalRisk_->saferAlternative) setInput(*proposalRisk_->saferAlternative);
}

// The explanation belongs to the text it was asked for. After asking about "ls -la", a line
// reading " ls -la " still shows it, "ls -l" hides it, and typing the old text back shows it
// again.
std::optional<std::string> InputModel::proposalExplanation() const {
  if (!explainedText_ || *explainedText_ != trimmedText(input_)) return std::nullopt;
  return proposalExplanation_;
}

void InputModel::explainProposal() {
  const std::string command = trimmedText(input_);
  if (command.empty()) return;
  // Raised before the availability check, so chunks still queued from an earlier request are
  // dropped even when this request ends in the "unavailable" message.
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

  streamToMain(
      std::make_shared<TextStream>(translator_->explainCommand(command)), proposalExplanationStop_.restart(),
      [this, generation](std::optional<std::string> chunk) { applyExplanationChunk(generation, std::move(chunk)); });
}

// Reads the stream on a spawned task and queues each chunk to the application object's thread, in
// order. A normal end arrives as one final nullopt. A failure arrives as failed() when that
// callback was given, otherwise as the same nullopt, so the caller gets one or the other and not
// both.
void InputModel::streamToMain(std::shared_ptr<TextStream> stream, const std::stop_token& stop,
                              std::function<void(std::optional<std::string>)> apply, std::function<void()> failed) {
  // The model may be destroyed while the stream is still running. The callbacks capture a plain
  // this, so they may be called only after this pointer has been checked in the queued call.
  const QPointer<InputModel> self(this);
  tasks::spawn([self, stream = std::move(stream), stop, apply = std::move(apply), failed = std::move(failed)] {
    // A stop request runs the stream's canceller; if stop was already requested, the canceller
    // runs right here, before the first read.
    std::stop_callback cancel(stop, stream->canceller());
    const auto post = [&](std::optional<std::string> chunk) {
      // The queued call carries its own copy of apply, because it may run after this task has
      // finished.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, apply, chunk = std::move(chunk)]() mutable {
            if (self) apply(std::move(chunk));
          },
          Qt::QueuedConnection);
    };
    try {
      while (auto chunk = stream->next()) post(std::move(chunk));
    } catch (...) {
      if (failed) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, failed] {
              if (self) failed();
            },
            Qt::QueuedConnection);
        return;
      }
      // Otherwise the stream's failure ends it like an empty answer.
    }
    post(std::nullopt);
  });
}

// A chunk, or the end of the stream (none).
void InputModel::applyExplanationChunk(std::int64_t generation, std::optional<std::string> chunk) {
  // If request 2 has started when a chunk of request 1 arrives, 1 differs from 2 and the chunk
  // touches neither the text nor isExplaining_.
  if (generation != explanationGeneration_) return;
  if (chunk) {
    proposalExplanation_ += *chunk;
  } else {
    // Tested only at the end, since the first chunks may be mere whitespace. A stream that broke
    // off midway keeps the text it had already delivered.
    if (text::trimWhitespaceAndNewlines(proposalExplanation_).empty())
      proposalExplanation_ = "Couldn't get an explanation (the model returned nothing).";
    isExplaining_ = false;
  }
  emit proposalExplanationChanged();
}

void InputModel::requestExplain(std::optional<std::string> text) {
  if (!assist_ || !assist_->isAvailable()) {
    setNotice(Notice(Notice::Kind::error, "AI is unavailable. Start Ollama or add a provider key in Settings.",
                     Notice::Action::setUpAI, false));
    return;
  }
  std::function<std::optional<AIAssist::Context>()> builder;
  std::string title;
  if (text && !text->empty()) {
    AIAssist::Context given;
    given.command = *text;
    // Holds a copy of the given text, so a later detailed request explains the same text whatever
    // has run since.
    builder = [given] { return std::optional(given); };
    title = *text;
  } else {
    const auto now = providers_.assistContext ? providers_.assistContext() : std::nullopt;
    if (!now) {
      setNotice(Notice(Notice::Kind::warning, "Nothing to explain yet — run a command first.", std::nullopt, false));
      return;
    }
    // Asked again at each run, so a detailed request explains the then-latest command.
    builder = [this]() -> std::optional<AIAssist::Context> {
      const auto c = providers_.assistContext ? providers_.assistContext() : std::nullopt;
      return c ? std::optional(c->focal) : std::nullopt;
    };
    title = now->focal.command.value_or("Last command");
  }
  // The line is cleared only once there is something to explain; both early returns above leave it
  // as typed.
  setInput("");
  lastExplainBuilder_ = builder;
  lastExplainTitle_ = title;
  runExplain(builder, title, false);
}

void InputModel::requestExplainMore() {
  if (!lastExplainBuilder_) return;
  // A copy, because runExplain takes the builder by reference and emits a signal before calling
  // it; a handler that starts another request would replace the stored one.
  const auto builder = lastExplainBuilder_;
  runExplain(builder, lastExplainTitle_.value_or("Last command"), true);
}

// The generation is not raised here: chunks that still arrive are dropped because
// outputExplanation_ is empty.
void InputModel::closeOutputExplanation() {
  outputExplanationStop_.stop();
  setOutputExplanation(std::nullopt);
}

void InputModel::runExplain(const std::function<std::optional<AIAssist::Context>()>& builder, const std::string& title,
                            bool detailed) {
  setOutputExplanation(OutputExplanation{title, "", true, detailed});
  const auto context = builder();
  if (!context) {
    setOutputExplanation(OutputExplanation{title, "Nothing to explain yet — run a command first.", false, detailed});
    return;
  }
  captureContextPreview(*context);
  // The panel holds one explanation: a newer one (or a closed panel) takes
  // the older stream's chunks out of play.
  const std::int64_t generation = ++outputExplanationGeneration_;
  // streamToMain copies the callback for each chunk. The shared pointer lets all those copies
  // append to one text instead of each to its own.
  auto accumulated = std::make_shared<std::string>();
  streamToMain(std::make_shared<TextStream>(assist_->explain(*context, detailed)), outputExplanationStop_.restart(),
               [this, generation, accumulated](std::optional<std::string> chunk) {
                 if (generation != outputExplanationGeneration_ || !outputExplanation_) return;
                 OutputExplanation next = *outputExplanation_;
                 if (chunk) {
                   *accumulated += *chunk;
                   next.text = *accumulated;
                 } else {
                   next.isStreaming = false;
                   if (text::trimWhitespaceAndNewlines(*accumulated).empty())
                     next.text = "Couldn't get an explanation (the model returned nothing).";
                 }
                 setOutputExplanation(std::move(next));
               });
}

// With no assist object the preview counts as local and carries a fixed reason why nothing is
// sent.
void InputModel::captureContextPreview(const AIAssist::Context& context) {
  const bool isLocal = assist_ ? assist_->providerIdentity().isLocal : true;
  const std::optional<std::string> notSent = assist_ ? assist_->notSentReason()
                                                     : std::optional<std::string>("AI isn’t set up yet.");
  contextPreview_ = ContextPreview::make(context.sessionBlock, isLocal, std::nullopt, notSent);
  emit contextPreviewChanged();
}

void InputModel::setOutputExplanation(std::optional<OutputExplanation> explanation) {
  outputExplanation_ = std::move(explanation);
  emit outputExplanationChanged();
}

}  // namespace korvex
