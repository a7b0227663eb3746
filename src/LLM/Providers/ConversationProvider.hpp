#pragma once
// What the conversation-keeping providers share: the conversation, to which
// each request adds its question and answer together once the answer is in,
// the two fixed prompts, the fill level and the reset. A provider supplies only how one chat is opened on its client,
// and whether its protocol carries the system text beside the messages (Anthropic) or as their first message.
//
// A streamed answer runs on a task of its own that holds the client's chat
// and only a weak reference to the conversation: a provider that is gone by
// the end records nothing. Letting the stream go does not stop that task (it
// reads the answer to its end and records it); `cancel` on the stream stops
// the request at once and records what had arrived.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LLM/Providers/ConversationLog.hpp"
#include "LLM/Providers/LLMProvider.hpp"
#include "LLM/Providers/RateLimitHold.hpp"
#include "Platform/Http.hpp"
#include "Platform/Text.hpp"

namespace korvex {

template <class Message>
class ConversationProvider : public LLMProvider {
 public:
  using LLMProvider::generateResponse;
  using LLMProvider::generateStreamingResponse;
  // Opens one chat; it holds the client, never the provider.
  using ChatOpener = std::function<TextStream()>;

  const std::string& modelName() const { return modelName_; }
  const std::string& systemPrompt() const { return systemPrompt_; }
  int maxContextTokens() const { return maxContextTokens_; }
  std::vector<Message> conversationMessages() const { return conversation_->messages(); }
  long long conversationTokenCount() const { return conversation_->currentTokenCount(); }

  std::string generateResponse(const std::string& prompt, int maxTokens, float temperature) override {
    return generateResponse(prompt, maxTokens, temperature, false);
  }

  std::string generateResponse(const std::string& prompt, int maxTokens, float temperature, bool ephemeral) override {
    return generateStoppableResponse(prompt, maxTokens, temperature, ephemeral, {});
  }

  std::string generateStoppableResponse(const std::string& prompt, int maxTokens, float temperature, bool ephemeral,
                                        std::stop_token stop) override {
    Message user{"user", prompt};
    std::string answer = collectUnlessStopped(
        opener(systemPrompt_, conversation_->snapshot(user), maxTokens, temperature), stop);
    if (!ephemeral)
      conversation_->appendExchange(std::move(user), conversationTokenEstimate(prompt), Message{"assistant", answer},
                                    conversationTokenEstimate(answer));
    return answer;
  }

  TextStream generateStreamingResponse(const std::string& prompt, int maxTokens, float temperature) override {
    return generateStreamingResponse(prompt, maxTokens, temperature, nullptr);
  }

  TextStream generateStreamingResponse(const std::string& prompt, int maxTokens, float temperature,
                                       FailureHandler onFailure) override {
    Message user{"user", prompt};
    ChatOpener open = opener(systemPrompt_, conversation_->snapshot(user), maxTokens, temperature);
    std::weak_ptr<ConversationLog<Message>> weakLog = conversation_;
    return TextStream::start(
        [open = std::move(open), onFailure = std::move(onFailure), weakLog, user = std::move(user),
         userTokens = conversationTokenEstimate(prompt),
         failureAsText = failureTextWhenNothingCame()](TextStream::Continuation& out) {
          std::string accumulated;
          std::exception_ptr failure;
          std::string failureText;
          try {
            TextStream inner = open();
            std::stop_callback forward(out.stopToken(), inner.canceller());
            while (auto piece = inner.next()) {
              accumulated += *piece;
              out.yield(std::move(*piece));
            }
          } catch (const http::Error& e) {
            failure = std::current_exception();
            if (e.code() != http::Error::Code::cancelled) failureText = e.what();
          } catch (const std::exception& e) {
            failure = std::current_exception();
            failureText = e.what();
          } catch (...) {
            failure = std::current_exception();
          }
          if (failure && onFailure) onFailure(failure);
          if (failureAsText && accumulated.empty() && !failureText.empty() && !out.isCancelled())
            out.yield(std::move(failureText));
          if (auto log = weakLog.lock())
            log->appendExchange(user, userTokens, Message{"assistant", accumulated},
                                conversationTokenEstimate(accumulated));
        },
        false);
  }

  std::string generateStandaloneResponse(const std::string& prompt, int maxTokens, float temperature) override {
    return collect(standaloneOpener(prompt, maxTokens, temperature)());
  }

  std::string generateStoppableStandaloneResponse(const std::string& prompt, int maxTokens, float temperature,
                                                  std::stop_token stop) override {
    return collectUnlessStopped(standaloneOpener(prompt, maxTokens, temperature), stop);
  }

  TextStream streamStandaloneResponse(const std::string& prompt, int maxTokens, float temperature,
                                      FailureHandler onFailure) override {
    ChatOpener open = standaloneOpener(prompt, maxTokens, temperature);
    return TextStream::start(
        [open = std::move(open), onFailure = std::move(onFailure)](TextStream::Continuation& out) {
          try {
            TextStream inner = open();
            std::stop_callback forward(out.stopToken(), inner.canceller());
            while (auto piece = inner.next()) out.yield(std::move(*piece));
          } catch (...) {
            if (onFailure) onFailure(std::current_exception());
          }
        },
        false);
  }

  std::string translateToCommand(const std::string& naturalLanguage) override {
    auto answer = collect(translationOpener(naturalLanguage)());
    return std::string(text::trimWhitespaceAndNewlines(answer));
  }

  std::string stoppableTranslateToCommand(const std::string& naturalLanguage, std::stop_token stop) override {
    auto answer = collectUnlessStopped(translationOpener(naturalLanguage), stop);
    return std::string(text::trimWhitespaceAndNewlines(answer));
  }

  TextStream streamTranslateToCommand(const std::string& naturalLanguage) override {
    ChatOpener open = translationOpener(naturalLanguage);
    return TextStream::start(
        [open = std::move(open)](TextStream::Continuation& out) {
          bool gave = false;
          try {
            TextStream inner = open();
            std::stop_callback forward(out.stopToken(), inner.canceller());
            while (auto piece = inner.next()) {
              gave = true;
              out.yield(std::move(*piece));
            }
          } catch (...) {
            // A stream that gave nothing ends quietly and sends the caller
            // to translateToCommand, which reports the error. One that broke
            // off after part of a command ends with its error: that part is
            // no command to propose.
            if (gave) throw;
          }
        },
        false);
  }

  std::string analyzeError(const std::string& command, const std::string& errorMessage) override {
    auto answer = collect(requestOpener(ProviderPrompts::failureAnalysis(),
                                        ProviderPrompts::failureAnalysisMessage(command, errorMessage),
                                        ProviderPrompts::analysisMaxTokens, ProviderPrompts::analysisTemperature)());
    return std::string(text::trimWhitespaceAndNewlines(answer));
  }

  float getContextUsage() override {
    const float usage = static_cast<float>(conversation_->currentTokenCount()) / static_cast<float>(maxContextTokens_);
    return usage > 1.0f ? 1.0f : usage;
  }

  void clearContext() override { resetHistory(); }

 protected:
  ConversationProvider(std::string modelName, std::string systemPrompt, int maxContextTokens, bool systemBesideMessages)
      : modelName_(std::move(modelName)),
        systemPrompt_(std::move(systemPrompt)),
        conversation_(std::make_shared<ConversationLog<Message>>()),
        maxContextTokens_(maxContextTokens),
        systemBesideMessages_(systemBesideMessages) {
    resetHistory();
  }

  // A conversational stream that fails before any text shows the failure's
  // text as its one piece.
  virtual bool failureTextWhenNothingCame() const { return false; }

  // The chat for a system text (for a provider whose protocol carries it
  // apart; empty means none) and a message list.
  virtual ChatOpener openChat(std::optional<std::string> system, std::vector<Message> messages, int maxTokens,
                              double temperature) = 0;

  void resetHistory() {
    if (systemBesideMessages_) {
      conversation_->reset({}, conversationTokenEstimate(systemPrompt_));
    } else if (systemPrompt_.empty()) {
      conversation_->reset({}, 0);
    } else {
      conversation_->reset({Message{"system", systemPrompt_}}, conversationTokenEstimate(systemPrompt_));
    }
  }

 private:
  static std::string collect(TextStream stream) {
    std::string answer;
    while (auto piece = stream.next()) answer += *piece;
    return answer;
  }

  // A stop closes the request's connection at once; what arrived by then is
  // no answer.
  static std::string collectUnlessStopped(const ChatOpener& open, const std::stop_token& stop) {
    if (stop.stop_requested()) throw http::Error(http::Error::Code::cancelled, "The request was cancelled.");
    TextStream stream = open();
    std::string answer;
    {
      std::stop_callback cancel(stop, stream.canceller());
      answer = collect(std::move(stream));
    }
    if (stop.stop_requested()) throw http::Error(http::Error::Code::cancelled, "The request was cancelled.");
    return answer;
  }

  // Nothing is sent while a rate limit holds; a 429 starts the hold.
  ChatOpener guarded(ChatOpener open) const {
    return [open = std::move(open), hold = rateLimit_]() -> TextStream {
      hold->check();
      auto inner = std::make_shared<TextStream>(open());
      return TextStream::start([inner, hold](TextStream::Continuation& out) {
        std::stop_callback forward(out.stopToken(), inner->canceller());
        try {
          while (auto piece = inner->next()) out.yield(std::move(*piece));
        } catch (...) {
          hold->note(std::current_exception());
          throw;
        }
      });
    };
  }

  ChatOpener opener(const std::string& system, std::vector<Message> messages, int maxTokens, float temperature) {
    return guarded(openChat(systemBesideMessages_ ? std::optional<std::string>(system) : std::nullopt,
                            std::move(messages), maxTokens, static_cast<double>(temperature)));
  }

  // A request outside the conversation: a system text and one user message.
  ChatOpener requestOpener(const std::string& system, const std::string& user, int maxTokens, float temperature) {
    std::vector<Message> messages;
    if (!systemBesideMessages_) messages.push_back(Message{"system", system});
    messages.push_back(Message{"user", user});
    return guarded(openChat(systemBesideMessages_ ? std::optional<std::string>(system) : std::nullopt,
                            std::move(messages), maxTokens, static_cast<double>(temperature)));
  }

  // One user message that carries its own instructions: no system text,
  // none of the conversation.
  ChatOpener standaloneOpener(const std::string& prompt, int maxTokens, float temperature) {
    return guarded(openChat(std::nullopt, {Message{"user", prompt}}, maxTokens, static_cast<double>(temperature)));
  }

  ChatOpener translationOpener(const std::string& naturalLanguage) {
    const std::string& system = systemPrompt_.empty() ? ProviderPrompts::commandTranslation() : systemPrompt_;
    return requestOpener(system, naturalLanguage, ProviderPrompts::translationMaxTokens,
                         ProviderPrompts::translationTemperature);
  }

  std::string modelName_;
  std::string systemPrompt_;
  std::shared_ptr<ConversationLog<Message>> conversation_;
  std::shared_ptr<RateLimitHold> rateLimit_ = std::make_shared<RateLimitHold>();
  int maxContextTokens_;
  bool systemBesideMessages_;
};

}  // namespace korvex
