/*
 * Assembles the palette's entries as plain values: a fixed list first, then a row for each safety
 * profile. An entry carries no code, only a kind that tells its user which effect to look up.
 */
#include "UI/Palette/PaletteCatalog.hpp"

namespace korvex::PaletteCatalog {

// Two enums with similar names meet in this list: a bare name such as `settings` is the shortcut
// whose keys are shown, while C::settings is the action itself.
std::vector<PaletteAction> actions() {
  using C = PaletteAction::Case;
  using enum ShortcutCommand;
  // Fixed entries get the default profile merely as a filler; comparing kinds ignores it unless
  // the case is safetyProfile.
  auto entry = [](const char* id, const char* title, std::optional<std::string> subtitle, const char* image,
                  std::optional<ShortcutCommand> keys, C kind) {
    return PaletteAction{id, title, std::move(subtitle), image, keys, {kind, kDefaultSafetyProfile}};
  };
  // The order here is the order of the result. std::nullopt in the place of the keys means that
  // the row shows no key hint.
  std::vector<PaletteAction> list{
      entry("manage-models", "Manage models", "Download or switch the Ollama model", "shippingbox", modelManager,
            C::manageModels),
      entry("history", "Command history", "Search and re-run past commands", "clock.arrow.circlepath", commandHistory,
            C::history),
      entry("runbooks", "Runbooks", "Saved multi-step command sequences", "list.bullet.rectangle", runbooks,
            C::runbooks),
      entry("fix-last", "Fix the last command", "Ask AI what went wrong", "sparkles", fixLastCommand, C::fixLast),
      entry("explain-last", "Explain the last output", "Plain-English, read-only", "text.magnifyingglass",
            explainLastOutput, C::explainLast),
      entry("clear-context", "Clear AI context", "Reset the conversation", "eraser", std::nullopt, C::clearContext),
      entry("new-tab", "New tab", std::nullopt, "plus.rectangle.on.rectangle", newTab, C::newTab),
      entry("split-right", "Split the pane right", std::nullopt, "rectangle.split.2x1", splitRight, C::splitRight),
      entry("split-down", "Split the pane down", std::nullopt, "rectangle.split.1x2", splitDown, C::splitDown),
      entry("security-log", "Security log", "Every gate decision, with exit codes", "shield.lefthalf.filled",
            std::nullopt, C::securityLog),
      entry("settings", "Settings", std::nullopt, "gearshape", settings, C::settings),
      entry("set-up-ai", "Set Up AI…", "A key, local AI, or your subscription", "wand.and.rays", std::nullopt,
            C::setUpAI),
      entry("shortcuts", "Keyboard shortcuts", std::nullopt, "command.square", keyboardShortcuts, C::shortcuts),
      entry("manual", "Korvex Manual", "The full searchable handbook", "book", std::nullopt, C::manual),
      entry("agent-help", "Using the Agent", "How /agent, /auto, and the safety gate work", "wand.and.stars",
            std::nullopt, C::agentHelp),
  };
  // A profile added to kAllSafetyProfiles gets its row without a change here. The id is built from
  // the stored name and the title from the display name, so rewording the latter leaves the id
  // alone. These rows share one case and differ by the profile in their kind.
  for (SafetyProfile profile : kAllSafetyProfiles)
    list.push_back({"safety-profile-" + std::string(storedName(profile)),
                    "Safety Profile: " + std::string(displayName(profile)),
                    "Tighten or relax the command gate",
                    "shield",
                    std::nullopt,
                    {C::safetyProfile, profile}});
  return list;
}

}  // namespace korvex::PaletteCatalog
