#pragma once
// The first-run sheet "Choose how AI runs": from a first launch to a working
// AI connection through up to three doors (a command-line tool the user
// already subscribes to, an OpenAI or Claude key, a local model server),
// with the live connection's readiness under them and the three ways out in
// the footer. Its state lives as long as the sheet; every exit goes through
// the application model, which closes it.

#include <QDialog>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "App/AppState.hpp"
#include "LLM/Route/OnboardingCompletion.hpp"
#include "UI/FirstRun/FirstRunDoors.hpp"
#include "UI/FirstRun/KeyDoorState.hpp"

class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace korvex {

class FirstRunConsentBlock;
class FirstRunDoorCard;
class FirstRunSheetLayout;
class FirstRunSubscriptionPlaceholder;
class KeyDoorControls;
class LocalDoorControls;
class SubscriptionDoorControls;

class OnboardingView : public QDialog {
 public:
  using ProviderType = LLMProviderFactory::ProviderType;

  // Effects a test replaces; each unset one is the program's own.
  struct Services {
    // Whether the local model server answers; blocking, run off the main thread.
    std::function<bool()> ollamaReachable;
    // Whether the local model server's engine is installed in the data folder.
    std::function<bool()> engineOnDisk;
    // Whether the engine manifest pins the archive's digest; without it the
    // door's download offer is disabled with its reason. Unset: the manifest's answer.
    std::optional<bool> installPinned;
  };

  explicit OnboardingView(AppState& app, Services services = {}, QWidget* parent = nullptr);
  ~OnboardingView() override;

  static constexpr const char* keyDoorSentence =
      "Your key stays in the Linux keyring and is sent only to that provider; Korvex checks that it works.";
  static constexpr const char* sampleRequest = "list the 5 largest files in this folder";

  // Whether the engine of the local model server lies in the data folder,
  // at the version of the bundled manifest (else the built-in one).
  static bool engineOnDisk();

  // --- what the views read (tests look at them too)
  FirstRunDoors::Detection detection() const;
  ProviderType activeType() const;
  const KeyDoorState& keyDoor() const { return keyDoor_; }
  bool aiPicked() const;
  bool footerConsentShowing() const;
  bool doorClaimsReturn() const;
  bool doorClaimsEscape() const;
  std::string connectionName() const;
  AIRouteStatus routeStatus() const;
  // The readiness line's text, with the connection's name put in.
  std::string readinessText() const;
  bool readinessRowShown() const;
  bool checkedInThisSheet() const { return checkedInThisSheet_; }
  std::optional<ProviderType> subscriptionConsentTool() const { return subscriptionConsentTool_; }
  bool footerConsentOpen() const { return footerConsentOpen_; }
  std::optional<bool> reachable() const { return reachable_; }

  FirstRunDoorCard* card(FirstRunDoors::Door::Kind kind) const;
  FirstRunSubscriptionPlaceholder* placeholder() const { return placeholder_; }
  KeyDoorControls* keyControls() const { return keyControls_; }
  LocalDoorControls* localControls() const { return localControls_; }
  SubscriptionDoorControls* subscriptionControls() const { return subscriptionControls_; }
  FirstRunConsentBlock* footerConsentBlock() const { return footerConsent_; }
  QPushButton* trySampleButton() const { return trySample_; }
  QPushButton* skipButton() const { return skip_; }
  QPushButton* getStartedButton() const { return getStarted_; }
  FirstRunSheetLayout* sheetLayout() const { return layout_; }

  // The confirmation's message: the model and engine it would install.
  static std::string downloadConfirmMessage();
  static std::optional<std::string> recommendedModelHint();
  static std::optional<std::string> downloadSizeHint();
  // The download confirmation while it is shown.
  QMessageBox* downloadConfirmation() const { return downloadConfirm_; }
  bool showDownloadConfirm() const { return showDownloadConfirm_; }
  std::optional<CatalogRowPresentation::FailureKind> installFailure() const { return installFailure_; }

  // --- the doors' actions
  void localPrimary();
  void handleLocalAI(LocalAIRowState state);
  void startDownload();
  void cancelDownload();
  void recheckOwnOllama();
  void localFailureAction(CatalogRowPresentation::Action action);
  void useSubscription(ProviderType tool);
  void signIn(ProviderType tool);
  void subscriptionConsentGiven();
  void saveKey();
  void finishKeySave(const NativeKeyAdoption& outcome);
  void answerKeyConsent(CloudConsentAlertPlan::Action action);
  void openFooterConsent();
  void answerFooterConsent(CloudConsentAlertPlan::Action action);
  void learnTheBasics();
  void openAISettings();
  void trySample();

  void sync();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  void buildContent(QVBoxLayout* column);
  void buildFooter(QVBoxLayout* column);
  void startOpeningTask();
  void probeLocal(bool listModels);
  void refreshEngineOnDisk();
  void readinessChanged();
  void closeKeyConsent();
  void takeFocusFromKeyField();
  void setKeyDoor(KeyDoorState next);
  void syncDoors();
  void syncFooter();
  FirstRunConsentBlock* openConsentBlock() const;
  void orderTabs();

  AppState& app_;
  Services s_;

  std::optional<bool> reachable_;
  std::vector<std::string> ollamaModels_;
  std::uint64_t localProbe_ = 0;  // the newest probe: an older one answering late is dropped
  std::optional<CatalogRowPresentation::FailureKind> installFailure_;
  bool cliResolved_ = false;
  KeyDoorState keyDoor_;
  std::optional<ProviderType> subscriptionConsentTool_;
  bool keyFieldFocused_ = false;
  bool footerConsentOpen_ = false;
  bool engineInstalledOnDisk_ = false;
  bool checkedInThisSheet_ = false;
  bool opened_ = false;
  bool starting_ = false;  // the installed engine is being started
  bool showDownloadConfirm_ = false;
  QPointer<QMessageBox> downloadConfirm_;
  // The download this sheet started; a cancelled one records no failure.
  struct DownloadTask {
    bool cancelled = false;
  };
  std::shared_ptr<DownloadTask> bootstrapTask_;
  bool downloadShown_ = false;  // the last sync saw a download under way
  std::string shownLocalLog_;
  bool downloading() const;
  // What the last readiness reaction saw, so only a change reacts.
  std::optional<AIReadiness> lastReadiness_;
  std::string lastProviderType_;

  FirstRunSheetLayout* layout_ = nullptr;
  QVBoxLayout* doorsColumn_ = nullptr;
  FirstRunSubscriptionPlaceholder* placeholder_ = nullptr;
  std::map<FirstRunDoors::Door::Kind, FirstRunDoorCard*> cards_;
  SubscriptionDoorControls* subscriptionControls_ = nullptr;
  KeyDoorControls* keyControls_ = nullptr;
  LocalDoorControls* localControls_ = nullptr;
  QLabel* downloadNote_ = nullptr;
  QWidget* readinessRow_ = nullptr;
  QLabel* readinessMark_ = nullptr;
  QLabel* readinessLabel_ = nullptr;
  QPushButton* checkAgain_ = nullptr;
  QPushButton* allowCloud_ = nullptr;
  QVBoxLayout* footerColumn_ = nullptr;
  FirstRunConsentBlock* footerConsent_ = nullptr;
  QPushButton* trySample_ = nullptr;
  QPushButton* skip_ = nullptr;
  QPushButton* getStarted_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvex
