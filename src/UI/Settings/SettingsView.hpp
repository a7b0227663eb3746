#pragma once
// The settings window: four tabs over a footer of Reset to Defaults, Close
// and Apply. Its form (SettingsForm) is filled from the stored record each
// time the window comes on screen; what the tabs stage reaches the running
// program only through `Services::apply`. Host profiles, the policy pack and
// the cloud context level are written at once through the safety settings. Every
// write that fails is shown in the footer. The AI tab's content is hung in
// by `setAITab`; until then the tab says where AI is set up instead.

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "Configuration/ConfigurationManager.hpp"
#include "UI/Settings/SettingsForm.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSlider;
class QTabWidget;
class QVBoxLayout;

namespace korvex {

class AppDefaults;
class SafetySettings;

class SettingsView : public QWidget {
 public:
  struct Services {
    ConfigurationManager& configuration;
    AppDefaults& defaults;
    SafetySettings& safety;
    // Applies and stores a whole record; a failed write comes back.
    std::function<std::optional<fs::IoError>(Configuration)> apply;
    // After an Apply that went through (the connection is checked again).
    std::function<void()> applied;
    // The font size in use, which the View menu also changes.
    std::function<double()> terminalFontSize;
    std::function<void()> suggestionsSettingChanged;
    // A tab another view asked for, handed over once.
    std::function<std::optional<SettingsTab>()> takeRequestedTab;
    // Runs `work` after `delay` on the main thread.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> later;
  };

  explicit SettingsView(Services services, QWidget* parent = nullptr);
  ~SettingsView() override;

  // The application model changed: a requested tab is honoured, and the
  // font size follows the one in use.
  void modelChanged();
  // The AI tab's content (the connection settings), owned by the window.
  void setAITab(QWidget* content);
  // The Terminal tab's sections that act at once (notifications, updates,
  // crash reports), placed under its Session section.
  void setTerminalServices(QWidget* sections);
  // What the AI tab stages for the footer: its system prompt (named by the
  // reset confirmation) and its own Reset to Defaults.
  struct AITabStaging {
    std::function<std::string()> systemPrompt;
    std::function<void()> resetToDefaults;
    // Apply: the tab's fields into the record before it is handed over; a
    // warning when part of it was refused (the rest is still saved, and the
    // window stays open).
    std::function<std::optional<std::string>(Configuration& record)> stage;
    // After a whole Apply: a status to show instead of "Applied" when the
    // user has one more step to take (the window then stays open).
    std::function<std::optional<std::string>()> applied;
  };
  void setAITabStaging(AITabStaging staging) { aiStaging_ = std::move(staging); }

  const SettingsForm& form() const { return form_; }
  // Apply: false when the record could not be saved (the window stays open).
  bool saveSettings();
  void requestResetToDefaults();
  void resetToDefaults();
  // The reset confirmation while it is shown.
  QMessageBox* resetConfirmation() const;
  QTabWidget* tabs() const { return tabs_; }
  // The footer, for the tabs: a 2 s status line, and a warning line that
  // stays until a rule clears it (setting one clears the status line).
  void presentActionStatus(ActionStatus status);
  const std::optional<std::string>& applyBlockedMessage() const { return form_.applyBlockedMessage; }
  void setApplyBlockedMessage(std::optional<std::string> message);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* buildTerminalTab();
  QWidget* buildSecurityTab();
  QWidget* buildPrivacyTab();
  QWidget* buildFooter();
  void hydrate();
  void fillChoices();
  void sync();
  void syncHostRows();
  void syncPackEditor();
  void selectTab(SettingsTab tab);
  void clearActionStatus();
  // A write that failed shows in the status line; true when it went through.
  void reportPreference(const std::optional<std::string>& failure);
  bool reportWrite(const std::optional<fs::IoError>& error);
  void storeDraft();
  void storeHostProfiles();
  void setCloudContextLevel(CloudContextLevel level);
  void sizeWindow();

  Services s_;
  AITabStaging aiStaging_;
  SettingsForm form_;
  double fontSizeSeen_ = 0;
  bool sized_ = false;

  QTabWidget* tabs_ = nullptr;
  QWidget* aiPage_ = nullptr;
  // Terminal
  QComboBox* shell_ = nullptr;
  QCheckBox* suggestions_ = nullptr;
  QComboBox* theme_ = nullptr;
  QSlider* fontSize_ = nullptr;
  QLabel* fontReadout_ = nullptr;
  QCheckBox* restoreSession_ = nullptr;
  QVBoxLayout* terminalColumn_ = nullptr;
  // Security
  QCheckBox* enforce_ = nullptr;
  QCheckBox* dryRun_ = nullptr;
  QCheckBox* confirmHighRisk_ = nullptr;
  QCheckBox* allowCritical_ = nullptr;
  QVBoxLayout* hostRows_ = nullptr;
  std::size_t hostRowsShown_ = static_cast<std::size_t>(-1);
  QVBoxLayout* packArea_ = nullptr;
  QPushButton* newPack_ = nullptr;
  QWidget* packEditor_ = nullptr;
  std::optional<std::size_t> packRulesShown_;
  // Privacy
  QComboBox* cloudLevel_ = nullptr;
  // Footer
  QLabel* warning_ = nullptr;
  QLabel* status_ = nullptr;
  QMessageBox* resetBox_ = nullptr;
};

}  // namespace korvex
