#pragma once
// The settings window's AI tab: the provider grid on the left, the selected
// connection's configure panel and the system prompt on the right. Its form
// (SettingsAIForm) is filled from the stored record when the tab is built —
// the window is built anew each time it is opened — and reaches the running
// program only through `stage`, which the window's Apply calls. "Add
// Connection" of the Amazon Bedrock panel writes the saved server and its
// keys at once.

#include <QWidget>

#include <functional>
#include <list>
#include <optional>
#include <stop_token>
#include <thread>

#include "Configuration/ConfigurationManager.hpp"
#include "LLM/LLMManager.hpp"
#include "LLM/ProviderType.hpp"
#include "UI/SettingsAIForm.hpp"
#include "UI/SettingsManagedEnginePanel.hpp"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace korvex {

class CustomServerStore;

class SettingsAITab : public QWidget {
 public:
  using ModelLister = std::function<std::vector<std::string>(LLMProviderFactory::ProviderType type,
                                                             const std::optional<std::string>& key,
                                                             const std::optional<std::string>& baseURL,
                                                             std::stop_token stop)>;
  struct Services {
    ConfigurationManager& configuration;
    CustomServerStore& servers;
    SettingsAIForm::KeyReader readKey;
    SettingsAIForm::KeyWriter writeKey;
    // Runs on a worker thread; a failure is an empty list.
    ModelLister listModels;
    // The live connection follows a re-saved server it uses; true when it did.
    std::function<bool(const CustomServer& saved, const std::optional<CustomServer>& previous)> followResavedServer;
    // The connection check; without `readiness` the section is not shown.
    std::function<AIReadiness()> readiness;
    std::function<AIRouteStatus()> routeStatus;
    std::function<void()> requestCheck;
    std::function<void()> cancelCheck;
    // The managed engine's panel; without an engine its row stays disabled.
    SettingsManagedEnginePanel::Services managedEngine = {};
  };

  explicit SettingsAITab(Services services, QWidget* parent = nullptr);
  ~SettingsAITab() override;

  const SettingsAIForm& form() const { return form_; }
  // Once hung in its window: Tab walks the tab's controls right after `before`.
  void placeInFocusChainAfter(QWidget* before);
  // Apply: the staged AI fields into `record`, a typed key written first.
  std::optional<fs::IoError> stage(Configuration& record);

  void selectConnection(const std::string& entryID);
  void saveBedrockServer();
  void loadAvailableModels();
  void loadBedrockModels();
  // The application model changed: the managed engine's set-up follows.
  void managedEngineChanged();
  SettingsManagedEnginePanel* managedEnginePanel() const { return mlxPanel_; }

 private:
  QWidget* buildGrid();
  QWidget* buildConfigure();
  QGroupBox* buildKeyPanel();
  QGroupBox* buildBedrockPanel();
  void sync();
  void syncCheck();
  void syncGrid();
  std::vector<ConnectionEntry> entries() const;
  void listInBackground(LLMProviderFactory::ProviderType type, std::optional<std::string> key,
                        std::optional<std::string> baseURL, std::function<void(std::vector<std::string>)> done);

  Services s_;
  SettingsAIForm form_;
  std::list<std::jthread> listings_;

  QListWidget* grid_ = nullptr;
  std::vector<std::string> gridIDs_;
  QLabel* title_ = nullptr;
  QGroupBox* keyPanel_ = nullptr;
  QWidget* addressRow_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* key_ = nullptr;
  QLabel* keyRefused_ = nullptr;
  QLabel* modelLabel_ = nullptr;
  QComboBox* model_ = nullptr;
  QPushButton* reloadModels_ = nullptr;
  QLabel* modelsCaption_ = nullptr;
  QLabel* cliPanel_ = nullptr;
  QLabel* unavailable_ = nullptr;
  SettingsManagedEnginePanel* mlxPanel_ = nullptr;
  QGroupBox* bedrockPanel_ = nullptr;
  QLineEdit* bedrockName_ = nullptr;
  QLineEdit* bedrockRegion_ = nullptr;
  QLabel* bedrockAddress_ = nullptr;
  QComboBox* bedrockMode_ = nullptr;
  QWidget* bedrockKeys_ = nullptr;
  QLineEdit* bedrockAccessKey_ = nullptr;
  QLineEdit* bedrockSecret_ = nullptr;
  QLineEdit* bedrockToken_ = nullptr;
  QLabel* bedrockKeysCaption_ = nullptr;
  QWidget* bedrockProfile_ = nullptr;
  QLineEdit* bedrockProfileName_ = nullptr;
  QLabel* bedrockPickLabel_ = nullptr;
  QComboBox* bedrockPick_ = nullptr;
  QLineEdit* bedrockModel_ = nullptr;
  QLabel* bedrockModelsCaption_ = nullptr;
  QPushButton* bedrockAdd_ = nullptr;
  QLabel* bedrockReason_ = nullptr;
  QLabel* bedrockError_ = nullptr;
  QGroupBox* check_ = nullptr;
  QLabel* checkMark_ = nullptr;
  QLabel* checkSentence_ = nullptr;
  QPushButton* checkButton_ = nullptr;
  QLabel* checkHint_ = nullptr;
  QLabel* checkFootnote_ = nullptr;
  SettingsAIForm::CheckRowState checkState_ = SettingsAIForm::CheckRowState::applyFirst;
  QPlainTextEdit* prompt_ = nullptr;
};

}  // namespace korvex
