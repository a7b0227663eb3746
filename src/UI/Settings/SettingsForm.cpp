/*
 * Moves settings between a Configuration and the form, and words the question asked before a
 * reset. hydrate fills the form from a record, and staged sets the form's shell, theme, font size
 * and safety switches on a copy of the persisted record, so fields it does not assign pass through
 * unchanged. The font size is held as given and brought into range when staged. Only rememberTab
 * writes anything outside the form, and that goes to AppDefaults.
 */
#include "UI/Settings/SettingsForm.hpp"

#include <algorithm>
#include <cmath>

#include "Configuration/AppDefaults.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

// A current value outside the fixed list goes first, so it can still be offered. The comparison is
// exact: "/usr/bin/zsh" gives five shells with it on top, "/bin/zsh" gives the four in their fixed
// order, and an empty value adds nothing.
template <std::size_t N>
std::vector<std::string> choicesWith(const std::array<std::string_view, N>& fixed, const std::string& current) {
  std::vector<std::string> choices;
  if (!current.empty() && std::find(fixed.begin(), fixed.end(), current) == fixed.end()) choices.push_back(current);
  for (std::string_view choice : fixed) choices.emplace_back(choice);
  return choices;
}

}  // namespace

void SettingsForm::hydrate(const Configuration& stored, double fontSizeInUse) {
  systemPrompt = stored.llm.systemPrompt;
  selectedShell = stored.terminal.shell;
  selectedTheme = stored.terminal.theme;
  fontSize = fontSizeInUse;
  enforceSecurityRestrictions = stored.security.enforceSecurityRestrictions;
  startInDryRunMode = stored.security.startInDryRunMode;
  allowCriticalCommands = stored.security.allowCriticalCommands;
  confirmHighRiskCommands = stored.security.confirmHighRiskCommands;
  hostProfiles = stored.security.hostProfiles;
  packDraft = stored.security.policyPack;
  // A record with no level set shows as commandsOnly.
  cloudContextLevel = stored.llm.cloudContextLevel.value_or(CloudContextLevel::commandsOnly);
}

Configuration SettingsForm::staged(const Configuration& persisted) const {
  Configuration c = persisted;
  c.terminal.shell = selectedShell;
  c.terminal.theme = selectedTheme;
  c.terminal.fontSize = clampedFontSize(fontSize);
  c.security.enforceSecurityRestrictions = enforceSecurityRestrictions;
  c.security.startInDryRunMode = startInDryRunMode;
  c.security.allowCriticalCommands = allowCriticalCommands;
  c.security.confirmHighRiskCommands = confirmHighRiskCommands;
  // Host profiles, the pack and the cloud level were written by their
  // controls already: Apply keeps them as stored.
  return c;
}

// Uses hydrate so that reset and load fill the same fields, with the defaults' own font size in
// place of the one in use.
void SettingsForm::resetToDefaults() {
  const Configuration defaults = Configuration::defaultConfiguration();
  hydrate(defaults, defaults.terminal.fontSize);
}

// The finite check comes first because std::clamp would hand a NaN straight back. The fraction is
// cut before the range applies: 13.9 gives 13, 7.9 gives 7 and then 8, 30 gives 24, and NaN or
// infinity gives 12.
double SettingsForm::clampedFontSize(double size) {
  if (!std::isfinite(size)) return 12;
  return std::clamp(std::trunc(size), minimumFontSize, maximumFontSize);
}

std::vector<std::string> SettingsForm::shellChoices(const std::string& current) {
  return choicesWith(availableShells, current);
}

std::vector<std::string> SettingsForm::themeChoices(const std::string& current) {
  return choicesWith(availableThemes, current);
}

SettingsTab SettingsForm::initialTab(const AppDefaults& defaults) {
  const auto stored = defaults.string(DefaultsKeys::settingsLastTab);
  return (stored ? settings_tab::parse(*stored) : std::nullopt).value_or(SettingsTab::llm);
}

std::optional<std::string> SettingsForm::rememberTab(AppDefaults& defaults, SettingsTab tab) {
  return defaults.trySet(DefaultsKeys::settingsLastTab, AppDefaults::Value(std::string(settings_tab::storedName(tab))));
}

ResetConfirmationPlan ResetConfirmationPlan::make(std::string_view systemPrompt, std::size_t hostProfileCount,
                                                  const std::optional<std::string>& policyPackName) {
  std::vector<std::string> immediate{"the cloud-context privacy setting"};
  if (hostProfileCount > 0)
    immediate.push_back(std::to_string(hostProfileCount) + " per-host SSH profile" +
                        (hostProfileCount == 1 ? "" : "s"));
  if (policyPackName) {
    const std::string name = text::trimmed(*policyPackName);
    if (!name.empty()) immediate.push_back("the active policy pack \u201c" + name + "\u201d");
  }
  // The last entry is added unconditionally, as the first one of the immediate list is, so neither
  // half of the message can come out without an item.
  std::vector<std::string> deferred;
  if (!text::trimWhitespaceAndNewlines(systemPrompt).empty()) deferred.emplace_back("your System Prompt");
  deferred.emplace_back("the other AI, Terminal, and Security fields");
  return {true, "Reset All Settings?",
          "Resets immediately: " + text::join(immediate, ", ") +
              ". Resets in the form and waits for Apply: " + text::join(deferred, ", ") + "."};
}

}  // namespace korvex
