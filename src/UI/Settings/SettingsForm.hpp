#pragma once
// What the settings window shows and stages, as one value apart from its
// widgets. It is filled from the stored record each time the window comes on
// screen; Apply builds the record to hand over by starting from the record
// stored at that moment, so whatever the window does not show (history size,
// tokens, temperature, the AI section until its tab stages it) is kept.
// Shell, theme, font size, the four safety switches and the host profiles
// wait for Apply; the policy pack and the cloud context level are written at
// once by their controls and only mirrored here.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/Settings/SettingsTab.hpp"
#include "Configuration/Configuration.hpp"
#include "KorvexCore/CloudContextLevel.hpp"
#include "KorvexSafety/Packs/PolicyPack.hpp"
#include "KorvexSafety/Profiles/HostSafetyProfile.hpp"
#include "UI/InputBar/ActionStatus.hpp"

namespace korvex {

class AppDefaults;

struct SettingsForm {
  static constexpr std::array<std::string_view, 4> availableShells = {"/bin/zsh", "/bin/bash", "/bin/sh", "/bin/fish"};
  static constexpr std::array<std::string_view, 5> availableThemes = {"Dark", "Light", "Solarized Dark",
                                                                      "Solarized Light", "Ocean"};
  static constexpr double minimumFontSize = 8, maximumFontSize = 24;

  // The AI tab's staged text that Reset's confirmation names.
  std::string systemPrompt;
  std::string selectedShell;
  std::string selectedTheme;
  double fontSize = 12;
  bool enforceSecurityRestrictions = true;
  bool startInDryRunMode = false;
  bool allowCriticalCommands = true;
  bool confirmHighRiskCommands = false;
  // As edited: blank rows and untrimmed patterns included.
  std::vector<HostSafetyProfile> hostProfiles;
  std::optional<PolicyPack> packDraft;
  CloudContextLevel cloudContextLevel = CloudContextLevel::commandsOnly;
  SettingsTab selectedTab = SettingsTab::llm;
  // The footer's warning line (stays until a rule clears it) and status line.
  std::optional<std::string> applyBlockedMessage;
  ActionStatusState actionStatus;

  // Everything but the tab and the footer from `stored`; the font size is the
  // one in use, which the menus may have changed without the record knowing.
  void hydrate(const Configuration& stored, double fontSizeInUse);
  // The record Apply hands over: `persisted` with the staged fields set.
  Configuration staged(const Configuration& persisted) const;
  // The staged fields back to the defaults; host profiles and the pack
  // emptied, the cloud level reset (written at once by the caller).
  void resetToDefaults();

  // The slider's value: a whole number of points within 8…24.
  static double clampedFontSize(double size);
  // The shell choices: the fixed list, with a stored shell outside it first.
  static std::vector<std::string> shellChoices(const std::string& current);
  static std::vector<std::string> themeChoices(const std::string& current);

  // The tab the window opens on: the stored last tab, the AI tab when none
  // or an unknown one is stored.
  static SettingsTab initialTab(const AppDefaults& defaults);
  // Why the tab could not be remembered, or nothing.
  static std::optional<std::string> rememberTab(AppDefaults& defaults, SettingsTab tab);
};

struct ResetConfirmationPlan {
  bool requiresConfirmation = true;
  std::string title;
  std::string message;
  friend bool operator==(const ResetConfirmationPlan&, const ResetConfirmationPlan&) = default;

  static ResetConfirmationPlan make(std::string_view systemPrompt, std::size_t hostProfileCount,
                                    const std::optional<std::string>& policyPackName);
};

}  // namespace korvex
