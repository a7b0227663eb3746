#pragma once
// The decisions behind the first-run sheet "Choose how AI runs": from what was
// found on this computer and how the live connection stands, which doors the
// sheet shows, in which order and state, with every fixed text of the doors.
// Pure; the sheet builds a new `Detection` whenever its inputs change and
// asks again.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Connections/ProviderType.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "LLM/Route/AIReadiness.hpp"
#include "LLM/Route/CatalogRowPresentation.hpp"

namespace korvex::FirstRunDoors {

using ProviderType = LLMProviderFactory::ProviderType;

struct Detection {
  // Absent while the tools have not been looked for: none found.
  std::optional<std::vector<ProviderType>> cliTools;
  // Absent before the first probe.
  std::optional<bool> ollamaReachable;
  int ollamaChatModels = 0;
  bool engineInstalledOnDisk = false;
  bool allowsEngineDownloads = false;
  bool downloadInProgress = false;
  std::optional<CatalogRowPresentation::FailureKind> localFailure;
  ProviderType activeProviderType = ProviderType::ollama;
  bool activeHasAnswered = false;
  friend bool operator==(const Detection&, const Detection&) = default;
};

struct LocalDoorState {
  struct Detecting {
    friend bool operator==(const Detecting&, const Detecting&) = default;
  };
  struct Reuse {
    int chatModels = 0;
    friend bool operator==(const Reuse&, const Reuse&) = default;
  };
  struct StartInstalled {
    friend bool operator==(const StartInstalled&, const StartInstalled&) = default;
  };
  struct OfferDownload {
    friend bool operator==(const OfferDownload&, const OfferDownload&) = default;
  };
  struct BringYourOwn {
    friend bool operator==(const BringYourOwn&, const BringYourOwn&) = default;
  };
  struct Downloading {
    friend bool operator==(const Downloading&, const Downloading&) = default;
  };
  struct Failed {
    CatalogRowPresentation::FailureKind kind;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Detecting, Reuse, StartInstalled, OfferDownload, BringYourOwn, Downloading, Failed> value;
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  friend bool operator==(const LocalDoorState&, const LocalDoorState&) = default;
};

struct Door {
  enum class Kind { subscription, key, local };
  struct Subscription {
    // Non-empty: Claude Code before Codex.
    std::vector<ProviderType> tools;
    friend bool operator==(const Subscription&, const Subscription&) = default;
  };
  struct Key {
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Local {
    LocalDoorState state;
    friend bool operator==(const Local&, const Local&) = default;
  };
  std::variant<Subscription, Key, Local> value;
  // The door's identity in the sheet's list: kept when its payload changes.
  Kind kind() const { return static_cast<Kind>(value.index()); }
  friend bool operator==(const Door&, const Door&) = default;
};

struct DoorModel {
  Door door;
  bool foundOnThisMac = false;
  bool active = false;
  friend bool operator==(const DoorModel&, const DoorModel&) = default;
};

enum class Badge { foundOnThisMac };

struct SignIn {
  ProviderType type = ProviderType::claudeCodeCLI;
  std::string command;
  friend bool operator==(const SignIn&, const SignIn&) = default;
};

inline const std::vector<ProviderType>& cliOrder() {
  static const std::vector<ProviderType> order = {ProviderType::claudeCodeCLI, ProviderType::codexCLI};
  return order;
}
inline constexpr const char* basicsPage = "getting-started";
inline constexpr const char* ollamaDownloadURL = OllamaLifecycle::downloadPageURL;
inline constexpr const char* subscriptionSentence =
    "Runs your existing subscription through the CLI already on this computer; Korvex checks that it is signed in.";
inline constexpr const char* moreCaption =
    "Your own server, Groq, OpenRouter and other OpenAI-compatible services, Azure, Bedrock, managed MLX \u2014 every "
    "connection is in Settings \u25B8 AI.";

std::vector<DoorModel> doors(const Detection& d);
std::string title(const Door& door);
std::string localSentence(const LocalDoorState& state, const std::optional<std::string>& downloadSizeHint);
std::string useButtonTitle(ProviderType type);
std::string toolName(ProviderType type);
std::optional<SignIn> signIn(const std::vector<ProviderType>& tools, ProviderType activeProviderType,
                             const AIReadiness& readiness);
bool subscriptionIsChecking(const std::vector<ProviderType>& tools, ProviderType activeProviderType,
                            const AIReadiness& readiness);
bool showsCheckAgain(bool aiPicked, const AIReadiness& readiness);

}  // namespace korvex::FirstRunDoors
