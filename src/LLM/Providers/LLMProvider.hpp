#pragma once
// The one interface behind which every way of reaching a chat model sits.
// The route sends every model request of the program through these nine
// operations. The collecting ones block their (worker) caller and throw the
// client's error unchanged; the streamed ones return at once and never fail:
// they only end, and the `onFailure` form reports the error to its handler.

#include <exception>
#include <functional>
#include <stop_token>
#include <string>

#include "LLM/Clients/TextStream.hpp"

namespace korvex {

using FailureHandler = std::function<void(std::exception_ptr)>;

class LLMProvider {
 public:
  virtual ~LLMProvider() = default;

  virtual std::string generateResponse(const std::string& prompt, int maxTokens, float temperature) = 0;
  // Shared form: ignores the flag.
  virtual std::string generateResponse(const std::string& prompt, int maxTokens, float temperature, bool ephemeral) {
    (void)ephemeral;
    return generateResponse(prompt, maxTokens, temperature);
  }
  // The same answer, ended early once `stop` is requested: the request in
  // flight stops and the call throws http::Error cancelled. Shared form:
  // the token is not watched.
  virtual std::string generateStoppableResponse(const std::string& prompt, int maxTokens, float temperature,
                                                bool ephemeral, std::stop_token stop) {
    (void)stop;
    return generateResponse(prompt, maxTokens, temperature, ephemeral);
  }
  virtual TextStream generateStreamingResponse(const std::string& prompt, int maxTokens, float temperature) = 0;
  // Shared form: the handler is never called.
  virtual TextStream generateStreamingResponse(const std::string& prompt, int maxTokens, float temperature,
                                               // NOLINTNEXTLINE(performance-unnecessary-value-param): overrides move it
                                               FailureHandler onFailure) {
    (void)onFailure;
    return generateStreamingResponse(prompt, maxTokens, temperature);
  }
  // A request outside any conversation: this one message, and nothing
  // recorded. Each pane's assistant requests go out so, so that no pane's or
  // task's context reaches another's. The message carries its own
  // instructions (a fix, an explanation): the configured system prompt is
  // the command translator's, and would tell the model to answer with a bare
  // command. A provider that keeps no conversation answers the ordinary forms.
  virtual std::string generateStandaloneResponse(const std::string& prompt, int maxTokens, float temperature) {
    return generateResponse(prompt, maxTokens, temperature, true);
  }
  virtual TextStream streamStandaloneResponse(const std::string& prompt, int maxTokens, float temperature,
                                              FailureHandler onFailure) {
    return generateStreamingResponse(prompt, maxTokens, temperature, std::move(onFailure));
  }
  // The standalone answer, ended early once `stop` is requested, as
  // generateStoppableResponse ends.
  virtual std::string generateStoppableStandaloneResponse(const std::string& prompt, int maxTokens, float temperature,
                                                          std::stop_token stop) {
    return generateStoppableResponse(prompt, maxTokens, temperature, true, std::move(stop));
  }
  virtual std::string translateToCommand(const std::string& naturalLanguage) = 0;
  // The translation, ended early once `stop` is requested. Shared form: the
  // token is not watched.
  virtual std::string stoppableTranslateToCommand(const std::string& naturalLanguage, std::stop_token stop) {
    (void)stop;
    return translateToCommand(naturalLanguage);
  }
  virtual TextStream streamTranslateToCommand(const std::string& naturalLanguage) = 0;
  virtual std::string analyzeError(const std::string& command, const std::string& errorMessage) = 0;
  virtual float getContextUsage() = 0;
  virtual void clearContext() = 0;
};

namespace ProviderPrompts {
// The limits of the requests outside the conversation.
inline constexpr int translationMaxTokens = 256;
inline constexpr float translationTemperature = 0.2f;
inline constexpr int analysisMaxTokens = 512;
inline constexpr float analysisTemperature = 0.4f;

const std::string& commandTranslation();
const std::string& failureAnalysis();
std::string failureAnalysisMessage(const std::string& command, const std::string& errorMessage);
// The configured system prompt; providers read it once, when they are built.
std::string configuredSystemPrompt();
}  // namespace ProviderPrompts

}  // namespace korvex
