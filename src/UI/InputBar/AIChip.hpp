#pragma once
// The status strip's AI chip: which connection and model are live, whether
// requests stay on this computer, and a mark of the connection's readiness;
// a click opens the connection menu, which switches to a local model, a
// connector's model, a saved server or a subscription tool, runs or cancels
// the check, and opens the settings. The chip keeps no state: it renders one
// presentation value computed from the application model, and every menu
// choice is one action value handed back to it.

#include <QToolButton>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Connections/APIKeyStore.hpp"
#include "UI/InputBar/AIRouteDisplay.hpp"

class QMenu;

namespace korvex {

class AppState;

struct AIChipInputs {
  AIReadiness readiness{AIReadiness::Unverified{}};
  std::string activeProviderType = "ollama";
  std::string activeModel;
  AIRouteStatus status = noRouteStatus();
  LLMConfiguration llm;
  std::vector<CustomServer> servers;
  std::vector<ConnectionPreset> presets;
  std::vector<std::string> installedOllamaModels;
  bool mlxAvailable = false;
  std::vector<LLMProviderFactory::ProviderType> installedCLITools;
  std::map<std::string, std::vector<std::string>> cloudModelsByProvider;
  // The managed engine's model catalog, in its order.
  std::vector<std::string> mlxCatalogTags;
  ReadinessTime now;

  // What the application model publishes now.
  static AIChipInputs of(AppState& app);
};

struct ChipAction {
  struct OpenAISettings {
    friend bool operator==(const OpenAISettings&, const OpenAISettings&) = default;
  };
  // The three switches are followed by a readiness check.
  struct SwitchProvider {
    std::string providerType;
    std::string model;
    friend bool operator==(const SwitchProvider&, const SwitchProvider&) = default;
  };
  struct SwitchServer {
    CustomServer server;
    std::string model;
    friend bool operator==(const SwitchServer&, const SwitchServer&) = default;
  };
  struct SwitchMLXModel {
    std::string model;
    friend bool operator==(const SwitchMLXModel&, const SwitchMLXModel&) = default;
  };
  struct LoadModels {
    friend bool operator==(const LoadModels&, const LoadModels&) = default;
  };
  struct ShowModelManager {
    friend bool operator==(const ShowModelManager&, const ShowModelManager&) = default;
  };
  struct CancelCheck {
    friend bool operator==(const CancelCheck&, const CancelCheck&) = default;
  };
  struct AllowCloudUse {
    std::string providerType;
    friend bool operator==(const AllowCloudUse&, const AllowCloudUse&) = default;
  };
  struct CheckConnection {
    friend bool operator==(const CheckConnection&, const CheckConnection&) = default;
  };
  std::variant<OpenAISettings, SwitchProvider, SwitchServer, SwitchMLXModel, LoadModels, ShowModelManager, CancelCheck,
               AllowCloudUse, CheckConnection>
      value;
  friend bool operator==(const ChipAction&, const ChipAction&) = default;

  // Carries the action out on the application model.
  static void perform(AppState& app, const ChipAction& action);
  // False while the window the action opens is presented by no view.
  static bool available(const AppState& app, const ChipAction& action);
};

struct ChipMenuItem {
  enum class Kind { button, divider, section, submenu };
  Kind kind = Kind::button;
  std::string title;
  bool checked = false;
  std::string tooltip;
  std::optional<ChipAction> action;  // buttons
  std::vector<ChipMenuItem> items;   // sections and submenus
  friend bool operator==(const ChipMenuItem&, const ChipMenuItem&) = default;
};

struct AIChipPresentation {
  using KeyReader = std::function<APIKeyStore::KeyReadOutcome(const std::string& account)>;
  static constexpr int maxWidth = 260;

  std::string routeSymbol;
  std::string text;  // with " · AI off" when the route is unavailable
  std::optional<AIReadinessPresentation::ChipMark> mark;
  bool warning = false;
  bool modelMissing = false;
  std::string help;
  std::vector<ChipMenuItem> menu;

  // `readKey` answers the key store's display read of an account.
  static AIChipPresentation make(const AIChipInputs& inputs, const KeyReader& readKey);
  // The fetched order, with the provider's last model first when it is listed.
  static std::vector<std::string> orderedModels(std::vector<std::string> models,
                                                const std::optional<std::string>& lastModel);
  friend bool operator==(const AIChipPresentation&, const AIChipPresentation&) = default;
};

class AIChip : public QToolButton {
 public:
  explicit AIChip(QWidget* parent = nullptr);

  std::function<void(const ChipAction&)> onAction;
  // A row whose action cannot be carried out shows disabled; unset: all can.
  std::function<bool(const ChipAction&)> canPerform;
  // Before the tooltip or the menu shows: a chance to bring relative times up to date.
  std::function<void()> onWillShow;

  // A chip that follows the application model and carries its choices out
  // there; keys are read through the model's key store.
  static AIChip* following(AppState& app, QWidget* parent = nullptr);

  void sync(const AIChipPresentation& presentation);
  const AIChipPresentation& presentation() const { return presentation_; }
  QMenu* connectionMenu() const { return menu_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void fill(QMenu* menu, const std::vector<ChipMenuItem>& items);
  void append(QMenu* menu, const std::vector<ChipMenuItem>& items);

  AIChipPresentation presentation_;
  QMenu* menu_ = nullptr;
};

}  // namespace korvex
