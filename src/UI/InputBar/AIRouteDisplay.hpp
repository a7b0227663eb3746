#pragma once
// The words and marks that tell the user how the live AI connection is doing,
// shared by the AI chip, the set-up sheet and the settings window's check:
// the readiness mark, sentence and remedy, the connection's short name, and
// the chip's own texts. Pure functions over values; nothing is stored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/AIConnection/ChipConnectionName.hpp"
#include "Configuration/Configuration.hpp"
#include "Connections/ProviderType.hpp"
#include "LLM/Route/AIReadiness.hpp"
#include "LLM/Route/LLMManager.hpp"

namespace korvex {

namespace AIReadinessPresentation {

struct ChipMark {
  enum class Tone { good, warning, neutral };
  std::string symbol;
  Tone tone = Tone::neutral;
  friend bool operator==(const ChipMark&, const ChipMark&) = default;
};

enum class Fix { check, cancel, review, settings, signIn, setUpAI, chooseModel };

std::optional<ChipMark> chipMark(const AIReadiness& readiness, const AIRouteStatus& status);
std::optional<Fix> fix(const AIReadiness& readiness);
// `connection` is ChipConnectionName::name; `inSettings` only inside the settings window.
std::string copy(const AIReadiness& readiness, const std::string& connection,
                 LLMProviderFactory::ProviderType providerType, bool isLocal, ReadinessTime now,
                 const AIRouteStatus& status, bool inSettings);
// The help of the check command; quotes the probe's one message.
const std::string& checkMenuHelp();
// Case-sensitive, at word boundaries; the name matches literally.
bool namesAsAWord(std::string_view sentence, std::string_view name);

}  // namespace AIReadinessPresentation

namespace ModelChipPresentation {

std::string help(const AIRouteStatus& status);
bool modelMissing(const std::string& model, bool needsModel);
std::string chipText(const std::string& connection, const std::string& model, bool needsModel);
bool isWarning(const AIRouteStatus& status, bool modelMissing, const AIReadiness& readiness);
// The command-line tools bring their own model; every other type, known or not, needs one.
bool needsModel(const std::string& providerType);

}  // namespace ModelChipPresentation

// What callers use when no route exists at all.
AIRouteStatus noRouteStatus();

}  // namespace korvex
