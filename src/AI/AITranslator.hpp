#pragma once
// Turns a plain-language request into one shell command, explains a proposed
// command before it runs, and owns the sanitiser that reduces any model
// reply to a single command line. What the sanitiser gives back is put on
// the input line, so it can never carry a line break (it would run on its
// own), a control character or an invisible format character (it would hide
// what the command does).
//
// The translation prompt belongs to the providers; the route redacts what
// leaves the computer. `translate` blocks its (worker) caller; the streams
// return at once and never fail, they only end.

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "LLM/Route/LLMManager.hpp"

namespace korvex {

class AITranslator {
 public:
  struct TranslateError {
    struct Backend {
      std::string message;
      friend bool operator==(const Backend&, const Backend&) = default;
    };
    struct LocalEngineDown {
      std::string message;
      friend bool operator==(const LocalEngineDown&, const LocalEngineDown&) = default;
    };
    struct Unavailable {
      friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct Empty {
      friend bool operator==(const Empty&, const Empty&) = default;
    };
    std::variant<Backend, LocalEngineDown, Unavailable, Empty> value;
    std::string description() const;
    friend bool operator==(const TranslateError&, const TranslateError&) = default;
  };
  // The command, or why there is none.
  using Translation = std::variant<std::string, TranslateError>;
  // The configured provider type text, read to classify a failure.
  using ProviderTypeText = std::function<std::string()>;

  explicit AITranslator(std::shared_ptr<LLMManager> llmManager = nullptr, ProviderTypeText configuredProviderType = {});

  void setManager(std::shared_ptr<LLMManager> llmManager);
  bool isAvailable() const { return manager() != nullptr; }
  // Whether a request would leave this computer: only a cloud route's does
  // (no route, or one that is unavailable, sends nothing anywhere).
  bool routeLeavesThisComputer() const;

  // `stop` closes the request in flight.
  Translation translate(const std::string& request, std::stop_token stop = {}) const;
  // The raw reply as it arrives, unsanitised.
  TextStream streamTranslate(const std::string& request) const;
  TextStream explainCommand(const std::string& command) const;

  static std::string explainPrompt(const std::string& command);
  // Reply text to command text; may be empty.
  static std::string sanitize(std::string_view reply);

  static constexpr int explainMaxTokens = 320;
  static constexpr float explainTemperature = 0.2f;

 private:
  std::shared_ptr<LLMManager> manager() const;

  mutable std::mutex lock_;
  std::shared_ptr<LLMManager> llmManager_;
  ProviderTypeText configuredProviderType_;
};

}  // namespace korvex
