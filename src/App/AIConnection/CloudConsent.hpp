#pragma once
// The cloud-use consent alert's plan: where it was raised, its two buttons
// and its wording for each kind of connection. Return always keeps requests
// on this computer: a hurried key press never sends the user's terminal to a
// cloud.

#include <array>
#include <optional>
#include <string>

#include "Connections/ProviderType.hpp"
#include "LLM/CLI/CLITool.hpp"

namespace korvex {

namespace CloudConsentAlertPlan {

enum class Origin { switchConnection, sheetSave, readinessReview, onboardingDoor };
enum class Action { useLocal, useCloud };
// The role a button takes in an alert: `cancel` makes it the Escape button.
enum class Role { standard, cancel };

struct ButtonPlan {
  std::string label;
  Role role = Role::standard;
  bool isDefault = false;
  Action action = Action::useLocal;
  bool operator==(const ButtonPlan&) const = default;
};

inline constexpr const char* title = "Using a cloud model";

// The general message; its words "to that provider using your API key" give
// way to a connection's own destination.
inline constexpr const char* message =
    "Cloud connectors send your request — and, for a fix, the relevant command and its output — to that provider "
    "using your API key. Obvious secrets are redacted first, and nothing is stored by Korvex. Local Ollama models "
    "stay fully on your computer.";

inline std::array<ButtonPlan, 2> buttons(Origin origin) {
  return {ButtonPlan{origin == Origin::onboardingDoor ? "Not now" : "Use local instead", Role::cancel, true,
                     Action::useLocal},
          ButtonPlan{"Use the cloud model", Role::standard, false, Action::useCloud}};
}

// Where requests go, as a phrase; none for a local kind, or for a saved
// server known only by a placeholder name.
std::optional<std::string> destination(LLMProviderFactory::ProviderType type,
                                       const std::optional<std::string>& connectionName);
std::string cliMessage(CLITool tool);
// The main window's alert: the general message when nothing better is known,
// else the connection's own, which says that the answer covers every cloud
// connection.
std::string alertMessage(const std::optional<LLMProviderFactory::ProviderType>& type,
                         const std::optional<std::string>& connectionName);
// The first-run sheet's consent block: always ends with the sentence that
// the answer covers every cloud connection; OpenAI and Anthropic are named
// whatever the connection is called.
std::string footerMessage(LLMProviderFactory::ProviderType type, const std::optional<std::string>& connectionName);

}  // namespace CloudConsentAlertPlan

}  // namespace korvex
