#pragma once
// The settings window's AI tab: the provider grid on the left, the selected
// connection's configure panel and the system prompt on the right. Its form
// (SettingsAIForm) is filled from the stored record when the tab is built —
// the window is built anew each time it is opened — and reaches the running
// program only through `stage`, which the window's Apply calls. "Add
// Connection" of the Amazon Bedrock panel writes the saved server and its
// keys at once.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <list>
#include <optional>
#include <stop_token>
#include <thread>

#include "Configuration/ConfigurationManager.hpp"
#include "Connections/ProviderType.hpp"
#include "LLM/Route/LLMManager.hpp"
#include "LLM/Route/ModelListing.hpp"
#include "UI/InputBar/AIRouteDisplay.hpp"
#include "UI/InputBar/ActionStatus.hpp"
#include "UI/Settings/SettingsAIForm.hpp"
#include "UI/Settings/SettingsAzurePanel.hpp"
#include "UI/Settings/SettingsCustomServerSheet.hpp"
#include "UI/Settings/SettingsEscalation.hpp"
#include "UI/Settings/SettingsManagedEnginePanel.hpp"

class QComboBox;
class QFrame;
class QVBoxLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace korvex {

class CustomServerStore;

namespace ConnectionCheckPresentation {
// The remedy offered beside the check button: only those the tab cannot show
// itself (the consent review, a sign-in the form does not offer, set-up).
std::optional<AIReadinessPresentation::Fix> fixButton(const AIReadiness& readiness,
                                                      LLMProviderFactory::ProviderType providerType,
                                                      bool formShowsSignIn);
}  // namespace ConnectionCheckPresentation

class SettingsAITab : public QWidget {
 public:
  using ModelLister =
      std::function<ListingOutcome(LLMProviderFactory::ProviderType type, const std::optional<std::string>& key,
                                   const std::optional<std::string>& baseURL, std::stop_token stop)>;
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
    // Moves the live connection off a saved server about to be deleted; true when it did.
    std::function<bool(const Uuid& beforeDeleting)> repointLiveConnection;
    // The managed engine's panel; without an engine its row stays disabled.
    SettingsManagedEnginePanel::Services managedEngine = {};
    // Stores the escalation designation; unset, the section cannot change it.
    SettingsEscalationSection::DesignationStore storeEscalationDesignation = {};
  };

  // What the tab reaches outside the window; a control whose hook is missing is disabled.
  struct Hooks {
    std::function<std::vector<LLMProviderFactory::ProviderType>()> installedCLITools;
    std::function<void(const std::string& command)> openCLISignIn;
    // Closes the settings window and runs `action` over the main window.
    std::function<void(std::function<void()> action)> openMainWindowFlow;
    std::function<void()> showOnboarding;
    // The window's footer.
    std::function<void(ActionStatus)> presentStatus;
    std::function<std::optional<std::string>()> footerWarning;
    std::function<void(std::optional<std::string>)> setFooterWarning;
    // The connection check's remedies, run over the main window.
    std::function<void()> reviewCloudConsent;
    std::function<void(LLMProviderFactory::ProviderType)> openAISetup;
  };

  explicit SettingsAITab(Services services, QWidget* parent = nullptr);
  void setHooks(Hooks hooks);
  ~SettingsAITab() override;

  const SettingsAIForm& form() const { return form_; }
  // Once hung in its window: Tab walks the tab's controls right after `before`.
  void placeInFocusChainAfter(QWidget* before);
  // What Apply achieved for the AI fields: a refused key write or an
  // unreadable key keeps the live connection (everything else is saved).
  struct Staged {
    enum class Outcome { applied, keychainNotAttempted, keychainFailed, unreadableKeyKept };
    Outcome outcome = Outcome::applied;
    std::optional<std::string> blocked;  // the footer's warning
    bool heldATypedKey = false;
    explicit operator bool() const { return outcome != Outcome::applied; }
  };
  // Apply: the staged AI fields into `record` (the record stored now, with
  // the other tabs' fields), a typed key written first.
  Staged stage(Configuration& record);
  // After the record was applied: the form in step with it again; the
  // status that asks for one more step, if any.
  std::optional<std::string> applied();

  // A panel of another file, placed below the connection check; `onSync`
  // is told of every change of the form (its staged provider and address).
  void addConfigurePanel(QWidget* panel, std::function<void()> onSync);
  // The name of the staged connection, or of its provider.
  std::string stagedConnectionName() const;

  void selectConnection(const std::string& entryID);
  // The window's Reset to Defaults: staged like every other field, and the models listed anew.
  void resetToDefaults();
  // "Save key & load models": the typed key stored at once, the models listed with it.
  void saveKeyAndReload();
  void saveBedrockServer();
  void loadAvailableModels();
  void loadBedrockModels();
  // The application model changed: the managed engine's set-up follows.
  void managedEngineChanged();
  SettingsManagedEnginePanel* managedEnginePanel() const { return mlxPanel_; }

  // The custom-server sheet, its save, and removing a saved connection.
  CustomServerSheetState& customSheet() { return customSheet_; }
  SettingsCustomServerSheet* customServerSheet() const { return customSheetView_; }
  void openCustomServerSheet();
  void openChangeAddressSheet(const CustomServer& server);
  bool saveCustomServer();
  void requestConnectionRemoval(const std::string& entryID);
  void deleteSavedConnection(const ConnectionEntry& entry);
  const AzureFields& azure() const { return azure_; }
  void saveAzureServer();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* buildGrid();
  QWidget* buildConfigure();
  QGroupBox* buildKeyPanel();
  QGroupBox* buildBedrockPanel();
  void sync();
  void syncCheck();
  void syncGrid();
  void showCustomServerSheet();
  void hydrateAzureFieldsIfShown();
  ConnectionSheetSave::KeyWriter serverKeyWriter() const;
  void rebaselineIfLiveFollowed(const CustomServer& saved, const std::optional<CustomServer>& previous);
  std::vector<ConnectionEntry> entries() const;
  std::string apiKeyPrompt() const;
  static std::string signInCommand(const std::string& providerType);
  void fillNotices(QVBoxLayout* area, SettingsKeyNotice::Placement placement);
  void showKeychainFooter(const std::string& message, const SettingsKeyRoute& route);
  void keySaved(const SettingsKeyRoute& route);
  void listInBackground(LLMProviderFactory::ProviderType type, std::optional<std::string> key,
                        std::optional<std::string> baseURL, std::function<void(ListingOutcome)> done);
  void listingAnswered(std::uint64_t id, ListingOutcome outcome);

  Services s_;
  Hooks hooks_;
  bool lastApplyHeldATypedKey_ = false;
  SettingsAIForm form_;
  // A listing in flight: its answer and its thread stay with the main thread.
  struct Listing {
    std::uint64_t id = 0;
    std::function<void(ListingOutcome)> done;
    std::jthread thread;
  };
  std::list<Listing> listings_;
  std::uint64_t nextListingID_ = 0;

  QListWidget* grid_ = nullptr;
  std::vector<std::string> gridIDs_;
  QLabel* title_ = nullptr;
  QGroupBox* keyPanel_ = nullptr;
  QWidget* addressRow_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* key_ = nullptr;
  QLabel* keyLabel_ = nullptr;
  QLabel* keyUnreadable_ = nullptr;
  QVBoxLayout* keyNotices_ = nullptr;
  QVBoxLayout* topNotices_ = nullptr;
  QVBoxLayout* bedrockNotices_ = nullptr;
  QComboBox* preset_ = nullptr;
  QPushButton* saveKey_ = nullptr;
  QWidget* noModels_ = nullptr;
  QFrame* cliHint_ = nullptr;
  QLabel* cliHintTitle_ = nullptr;
  QLabel* cliHintDetail_ = nullptr;
  QPushButton* cliHintSetUp_ = nullptr;
  QPushButton* signIn_ = nullptr;
  QLabel* signInCaption_ = nullptr;
  QLabel* keyRefused_ = nullptr;
  QLabel* boundCaption_ = nullptr;
  QPushButton* changeAddress_ = nullptr;
  CustomServerSheetState customSheet_;
  AzureFields azure_;
  SettingsAzurePanel* azurePanel_ = nullptr;
  QPointer<SettingsCustomServerSheet> customSheetView_;
  QLabel* modelLabel_ = nullptr;
  QComboBox* model_ = nullptr;
  std::vector<std::string> modelRows_;        // the listed rows `model_` holds
  std::optional<std::string> savedModelRow_;  // and the configured model's row after them
  QPushButton* reloadModels_ = nullptr;
  QLabel* modelsCaption_ = nullptr;
  QLabel* modelsCut_ = nullptr;
  std::string modelsCutShown_;  // logged once per change, for a driver reading the log
  QWidget* cliPanel_ = nullptr;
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
  QPushButton* checkFix_ = nullptr;
  std::optional<AIReadinessPresentation::Fix> fix_;
  QPushButton* setUpAI_ = nullptr;
  QVBoxLayout* gridColumn_ = nullptr;
  QLabel* checkHint_ = nullptr;
  QLabel* checkFootnote_ = nullptr;
  SettingsAIForm::CheckRowState checkState_ = SettingsAIForm::CheckRowState::applyFirst;
  SettingsEscalationSection* escalation_ = nullptr;
  QPlainTextEdit* prompt_ = nullptr;
  std::vector<std::function<void()>> panelSyncs_;
};

}  // namespace korvex
