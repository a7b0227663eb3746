#pragma once
// The settings window's tabs, in tab order. The stored name is what the
// window remembers as the last tab shown.

#include <array>
#include <optional>
#include <string_view>

namespace korvex {

enum class SettingsTab { llm, terminal, security, privacy };

namespace settings_tab {

inline constexpr std::array<SettingsTab, 4> allCases = {SettingsTab::llm, SettingsTab::terminal, SettingsTab::security,
                                                        SettingsTab::privacy};

constexpr std::string_view storedName(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::llm: return "llm";
    case SettingsTab::terminal: return "terminal";
    case SettingsTab::security: return "security";
    case SettingsTab::privacy: return "privacy";
  }
  return "llm";
}

constexpr std::optional<SettingsTab> parse(std::string_view name) {
  for (SettingsTab tab : allCases)
    if (storedName(tab) == name) return tab;
  return std::nullopt;
}

}  // namespace settings_tab

}  // namespace korvex
