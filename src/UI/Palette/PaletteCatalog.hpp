#pragma once
// The application actions the command palette lists above the user's recent
// commands, in the order it shows them. Pure data: carrying an action out is
// the palette's business. Key hints come from the one shortcut table.

#include <optional>
#include <string>
#include <vector>

#include "App/Menus/Shortcuts.hpp"
#include "KorvexSafety/Profiles/SafetyProfile.hpp"

namespace korvex {

struct PaletteAction {
  enum class Case {
    safetyProfile,
    manageModels,
    history,
    runbooks,
    fixLast,
    explainLast,
    clearContext,
    agentHelp,
    setUpAI,
    settings,
    securityLog,
    shortcuts,
    manual,
    newTab,
    splitRight,
    splitDown,
  };
  // The case and, for `safetyProfile` only, the profile it switches to.
  struct Kind {
    Case value = Case::manageModels;
    SafetyProfile profile = kDefaultSafetyProfile;
    friend bool operator==(const Kind& a, const Kind& b) {
      return a.value == b.value && (a.value != Case::safetyProfile || a.profile == b.profile);
    }
  };

  std::string id;
  std::string title;
  std::optional<std::string> subtitle;
  std::string systemImage;
  // The key hint at the row's right edge; display only.
  std::optional<ShortcutCommand> shortcutCommand;
  Kind kind;

  std::optional<std::string> shortcut() const {
    if (!shortcutCommand) return std::nullopt;
    return std::string(shortcuts::keys(*shortcutCommand));
  }
  friend bool operator==(const PaletteAction&, const PaletteAction&) = default;
};

namespace PaletteCatalog {

// The fifteen fixed entries, then one per safety profile; built anew each call.
std::vector<PaletteAction> actions();

}  // namespace PaletteCatalog

}  // namespace korvex
