#pragma once
// An Azure OpenAI connection is a saved custom server whose base address
// names the user's resource and carries the API version, and whose default
// model is a deployment. `AzureRequest` builds the deployment addresses,
// `AzureEntryFactory` holds the rules of the connection sheet, and
// `AzureProvider` is an OpenAI provider pointed at the deployment that
// authenticates with the "api-key" header.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Connections/CustomServer.hpp"
#include "LLM/Providers/OpenAIProvider.hpp"

namespace korvex {

namespace AzureRequest {

// The domain under which the service publishes resources.
inline constexpr std::string_view hostSuffix = ".openai.azure.com";

enum class AzureError { missingResource, missingDeployment };

// Thrown for AzureError; it has no text of its own.
struct AzureRequestError : std::exception {
  explicit AzureRequestError(AzureError e) : error(e) {}
  AzureError error;
  const char* what() const noexcept override {
    return error == AzureError::missingResource ? "missingResource" : "missingDeployment";
  }
};

std::string chatCompletionsURL(std::string_view resource, std::string_view deployment, std::string_view apiVersion);
std::string clientBaseURL(std::string_view resource, std::string_view deployment, std::string_view apiVersion);
OpenAIClient::HeaderMap authHeaders(const std::string& apiKey);
std::string apiVersion(const std::optional<std::string>& resourceBaseURL);

}  // namespace AzureRequest

namespace AzureEntryFactory {

std::optional<std::string> resourceName(const std::optional<std::string>& baseURL);
bool canSave(std::string_view resource, std::string_view deployment, bool hasKey);
bool canSaveWithKey(std::string_view resource, std::string_view deployment, std::string_view apiKey);
CustomServer makeServer(std::string name, std::string_view resource, std::string deployment,
                        std::string_view apiVersion);
std::string keychainAccount(const CustomServer& server);

}  // namespace AzureEntryFactory

class AzureProvider final : public LLMProvider {
 public:
  static constexpr const char* apiVersion = "2024-10-21";

  // Throws LLMClientError::missingBaseURL("Azure OpenAI") or AzureRequestError.
  AzureProvider(const std::optional<std::string>& resourceBaseURL, const std::string& deployment,
                const std::string& apiKey, std::optional<std::string> systemPrompt = std::nullopt);

  const std::string& requestURL() const { return requestURL_; }
  const OpenAIProvider& inner() const { return *inner_; }

  std::string generateResponse(const std::string& prompt, int maxTokens, float temperature) override;
  std::string generateResponse(const std::string& prompt, int maxTokens, float temperature, bool ephemeral) override;
  std::string generateStoppableResponse(const std::string& prompt, int maxTokens, float temperature, bool ephemeral,
                                        std::stop_token stop) override {
    return inner_->generateStoppableResponse(prompt, maxTokens, temperature, ephemeral, std::move(stop));
  }
  TextStream generateStreamingResponse(const std::string& prompt, int maxTokens, float temperature) override;
  TextStream generateStreamingResponse(const std::string& prompt, int maxTokens, float temperature,
                                       FailureHandler onFailure) override;
  std::string generateStandaloneResponse(const std::string& prompt, int maxTokens, float temperature) override;
  TextStream streamStandaloneResponse(const std::string& prompt, int maxTokens, float temperature,
                                      FailureHandler onFailure) override;
  std::string generateStoppableStandaloneResponse(const std::string& prompt, int maxTokens, float temperature,
                                                  std::stop_token stop) override {
    return inner_->generateStoppableStandaloneResponse(prompt, maxTokens, temperature, std::move(stop));
  }
  std::string translateToCommand(const std::string& naturalLanguage) override;
  std::string stoppableTranslateToCommand(const std::string& naturalLanguage, std::stop_token stop) override {
    return inner_->stoppableTranslateToCommand(naturalLanguage, std::move(stop));
  }
  TextStream streamTranslateToCommand(const std::string& naturalLanguage) override;
  std::string analyzeError(const std::string& command, const std::string& errorMessage) override;
  float getContextUsage() override;
  void clearContext() override;

 private:
  std::unique_ptr<OpenAIProvider> inner_;
  std::string requestURL_;
};

}  // namespace korvex
