#pragma once
// The views of one first-run door: its card (icon, title, badge, sentence,
// the "in use" mark) and the controls of each of the three doors, the
// checking line and the placeholder that holds the subscription door's
// place while the tools are looked for. They decide only what to show from
// the values the sheet hands them and report every action back; the key
// door alone writes the sheet's key-door state, through its accessors.

#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/AIConnection/CloudConsent.hpp"
#include "LLM/CLI/CLITool.hpp"
#include "LLM/Route/CatalogRowPresentation.hpp"
#include "UI/FirstRun/FirstRunDoors.hpp"
#include "UI/FirstRun/KeyDoorState.hpp"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QButtonGroup;
class QVBoxLayout;

namespace korvex {

class FirstRunConsentBlock;

// "Found on this computer" on an accent capsule.
class FirstRunDoorBadgeView : public QLabel {
 public:
  explicit FirstRunDoorBadgeView(FirstRunDoors::Badge badge, QWidget* parent = nullptr);
};

class FirstRunDoorCard : public QFrame {
 public:
  // Takes ownership of `controls`.
  FirstRunDoorCard(QWidget* controls, QWidget* parent = nullptr);
  void set(const FirstRunDoors::DoorModel& model, const std::string& sentence, bool sentenceIsWarning);

  QLabel* titleLabel() const { return title_; }
  QLabel* sentenceLabel() const { return sentence_; }
  bool showsInUse() const;
  bool showsBadge() const;
  QWidget* controls() const { return controls_; }

 private:
  QLabel* icon_ = nullptr;
  QLabel* title_ = nullptr;
  FirstRunDoorBadgeView* badge_ = nullptr;
  QLabel* sentence_ = nullptr;
  QLabel* inUse_ = nullptr;
  QWidget* controls_ = nullptr;
};

// A small spinner and "Checking…".
class FirstRunCheckingLine : public QWidget {
 public:
  explicit FirstRunCheckingLine(QWidget* parent = nullptr);
};

// A busy indicator drawn small.
QProgressBar* firstRunSpinner(QWidget* parent);

class SubscriptionDoorControls : public QWidget {
 public:
  using ProviderType = LLMProviderFactory::ProviderType;
  struct Values {
    std::vector<ProviderType> tools;
    ProviderType activeType = ProviderType::ollama;
    bool active = false;
    std::optional<FirstRunDoors::SignIn> signIn;
    bool checking = false;
    std::optional<CLITool> consentTool;
    bool consentClaimsReturn = false;
    friend bool operator==(const Values&, const Values&) = default;
  };
  struct Callbacks {
    std::function<void(ProviderType)> onUse;
    std::function<void(ProviderType)> onSignIn;
    std::function<void()> onConsent;
    std::function<void()> onConsentNotNow;
  };
  explicit SubscriptionDoorControls(Callbacks callbacks, QWidget* parent = nullptr);
  void set(const Values& values);
  FirstRunConsentBlock* consentBlock() const { return consent_; }

 private:
  void rebuild();
  Callbacks callbacks_;
  std::optional<Values> values_;
  QVBoxLayout* column_ = nullptr;
  FirstRunConsentBlock* consent_ = nullptr;
};

class KeyDoorControls : public QWidget {
 public:
  struct Binding {
    std::function<const KeyDoorState&()> get;
    std::function<void(KeyDoorState)> set;
  };
  struct Callbacks {
    std::function<void()> onSave;
    std::function<void(CloudConsentAlertPlan::Action)> onConsent;
    // The key field took or lost the keyboard focus.
    std::function<void(bool)> onFocusChanged;
  };
  KeyDoorControls(Binding state, Callbacks callbacks, QWidget* parent = nullptr);
  // Reads the bound state and shows it.
  void sync();
  void focusKeyField();
  void releaseKeyField();
  bool keyFieldHasFocus() const;
  QLineEdit* keyField() const { return field_; }
  QPushButton* saveButton() const { return save_; }
  FirstRunConsentBlock* consentBlock() const { return consent_; }

  // The consent block's message for the provider a key is typed for.
  static std::string consentMessage(KeyDoorState::Provider provider);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void typed(const QString& text);
  void pick(KeyDoorState::Provider provider);
  Binding state_;
  Callbacks callbacks_;
  QWidget* line_ = nullptr;
  QPushButton* openAI_ = nullptr;
  QPushButton* claude_ = nullptr;
  QWidget* picker_ = nullptr;
  QLineEdit* field_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QPushButton* save_ = nullptr;
  FirstRunCheckingLine* checking_ = nullptr;
  QLabel* caption_ = nullptr;
  FirstRunConsentBlock* consent_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  std::optional<KeyDoorState::Provider> consentFor_;
};

class LocalDoorControls : public QWidget {
 public:
  using Action = CatalogRowPresentation::Action;
  struct Values {
    FirstRunDoors::LocalDoorState state;
    bool active = false;
    std::optional<double> progress;
    // Set when this copy may not download the engine: the offer shows
    // disabled with this reason, beside the way to the user's own Ollama.
    std::optional<std::string> downloadBlocked;
    friend bool operator==(const Values&, const Values&) = default;
  };
  struct Callbacks {
    std::function<void()> onPrimary;
    std::function<void()> onCancel;
    std::function<void()> onRecheck;
    std::function<void(Action)> onFailureAction;
    // Opens an address in the browser (the two links to Ollama's page).
    std::function<void(const std::string&)> openLink;
  };
  explicit LocalDoorControls(Callbacks callbacks, QWidget* parent = nullptr);
  void set(const Values& values);
  // The failure buttons are in a column rather than a row.
  bool failureButtonsStacked() const { return stacked_; }
  QProgressBar* progressBar() const { return progress_; }

  static constexpr const char* ollamaDomain = "ollama.com";

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void ownOllamaRow();
  void arrangeFailureButtons();
  Callbacks callbacks_;
  std::optional<Values> values_;
  QVBoxLayout* column_ = nullptr;
  QWidget* failureBox_ = nullptr;
  std::vector<QWidget*> failureButtons_;
  QProgressBar* progress_ = nullptr;
  bool stacked_ = false;
};

// Holds the subscription door's place, at its height, while the tools are
// looked for.
class FirstRunSubscriptionPlaceholder : public QFrame {
 public:
  explicit FirstRunSubscriptionPlaceholder(QWidget* parent = nullptr);
};

// The card's frame: a rounded box on the control background with a
// separator-coloured outline.
void firstRunDoorBox(QFrame* frame);

}  // namespace korvex
