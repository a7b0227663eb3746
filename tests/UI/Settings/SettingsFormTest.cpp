/*
 * Checks the settings form without building a window. A stored configuration is copied into the
 * form, edited there and staged back onto whatever is stored at that later moment, so changes made
 * elsewhere in between survive. The remaining tests cover the form's helpers: limits, choice
 * lists, the remembered tab, the text of the reset confirmation and the placing of the window.
 * Most of these are tables of inputs and expected results, where a new rule means a new row.
 */
#include "UI/Settings/SettingsForm.hpp"

#include <gtest/gtest.h>

#include "Configuration/AppDefaults.hpp"
#include "UI/Settings/SettingsWindowSizing.hpp"

namespace korvex {
namespace {

// The theme, the font size and the cloud context level differ from the values the reset test
// expects ("Dark", 12, commandsOnly), so a reset that left one of them alone would show.
Configuration storedRecord() {
  Configuration c = Configuration::defaultConfiguration();
  c.llm.providerType = "anthropic";
  c.llm.modelIdentifier = "claude";
  c.llm.maxTokens = 900;
  c.llm.temperature = 0.1;
  c.llm.cloudContextLevel = CloudContextLevel::off;
  c.terminal.shell = "/usr/bin/fish";
  c.terminal.theme = "Ocean";
  c.terminal.fontSize = 15;
  c.terminal.maxHistorySize = 321;
  c.security.startInDryRunMode = true;
  c.security.hostProfiles = {HostSafetyProfile::recommendedProduction};
  c.security.policyPack = PolicyPack{1, "Team", std::nullopt, {}, {}, false};
  return c;
}

TEST(SettingsForm, FillsFromTheStoredRecordAndApplyKeepsWhatItDoesNotShow) {
  SettingsForm form;
  // The record stores 15, but the size in use is passed separately and wins, so the form starts at
  // 17.
  form.hydrate(storedRecord(), 17);  // the menus changed the size in use
  EXPECT_EQ(form.selectedShell, "/usr/bin/fish");
  EXPECT_EQ(form.selectedTheme, "Ocean");
  EXPECT_EQ(form.fontSize, 17);
  EXPECT_TRUE(form.startInDryRunMode);
  EXPECT_EQ(form.hostProfiles, storedRecord().security.hostProfiles);
  EXPECT_EQ(form.cloudContextLevel, CloudContextLevel::off);

  form.selectedTheme = "Light";
  form.enforceSecurityRestrictions = false;
  // These edits must not come through staged(). The profiles and the pack are changed in the form
  // so that the checks below can tell the stored values from the form's.
  form.hostProfiles = {{"  db-* ", SafetyProfile::work, HostTint::blue, "DB"},
                       {" \t", SafetyProfile::work, HostTint::red, ""}};
  form.packDraft.reset();  // the pack is written by its editor, never by Apply

  // What is stored when Apply runs: another window switched the connection.
  Configuration persisted = storedRecord();
  // The form was filled while the model was "claude". If staged() built on that older record,
  // Apply would undo the switch to "switched".
  persisted.llm.modelIdentifier = "switched";
  const Configuration applied = form.staged(persisted);
  EXPECT_EQ(applied.llm, persisted.llm);
  EXPECT_EQ(applied.llm.maxTokens, 900);
  EXPECT_EQ(applied.llm.temperature, 0.1);
  EXPECT_EQ(applied.terminal.maxHistorySize, 321);
  EXPECT_EQ(applied.terminal.theme, "Light");
  EXPECT_EQ(applied.terminal.fontSize, 17);
  EXPECT_FALSE(applied.security.enforceSecurityRestrictions);
  EXPECT_TRUE(applied.security.startInDryRunMode);
  // Host profiles are stored by their editor at once: Apply keeps the stored ones.
  EXPECT_EQ(applied.security.hostProfiles, persisted.security.hostProfiles);
  ASSERT_TRUE(applied.security.policyPack);
  EXPECT_EQ(applied.security.policyPack->name, "Team");
}

TEST(SettingsForm, ResetStagesTheDefaultsAndEmptiesProfilesAndPack) {
  SettingsForm form;
  // A live size of 20 makes the return to 12 visible.
  form.hydrate(storedRecord(), 20);
  form.resetToDefaults();
  const Configuration d = Configuration::defaultConfiguration();
  EXPECT_EQ(form.selectedShell, d.terminal.shell);
  EXPECT_EQ(form.selectedTheme, "Dark");
  EXPECT_EQ(form.fontSize, 12);
  EXPECT_EQ(form.startInDryRunMode, d.security.startInDryRunMode);
  EXPECT_EQ(form.enforceSecurityRestrictions, d.security.enforceSecurityRestrictions);
  EXPECT_TRUE(form.hostProfiles.empty());
  EXPECT_FALSE(form.packDraft);
  EXPECT_EQ(form.cloudContextLevel, CloudContextLevel::commandsOnly);
}

TEST(SettingsForm, FontSizesAreWholePointsWithinTheSlidersRange) {
  // Fractions are cut and not rounded, so 13.9 gives 13. Sizes beyond the range go to the nearer
  // end: 7 and -1 give 8, and 40 gives 24. NaN and infinity fall back to 12; infinity is not
  // treated as merely too large, and NaN fails every ordered comparison, so plain limits would not
  // reliably catch it.
  for (const auto& [given, shown] : std::vector<std::pair<double, double>>{
           {13, 13}, {13.9, 13}, {7, 8}, {40, 24}, {-1, 8}, {std::nan(""), 12}, {INFINITY, 12}})
    EXPECT_EQ(SettingsForm::clampedFontSize(given), shown) << given;
}

TEST(SettingsForm, ChoicesKeepAStoredValueOutsideTheFixedList) {
  // A shell already in the list keeps its place and is not repeated. One outside the list goes to
  // the front, so the picker can still show what is stored.
  EXPECT_EQ(SettingsForm::shellChoices("/bin/bash"),
            (std::vector<std::string>{"/bin/zsh", "/bin/bash", "/bin/sh", "/bin/fish"}));
  EXPECT_EQ(SettingsForm::shellChoices("/usr/bin/fish").front(), "/usr/bin/fish");
  EXPECT_EQ(SettingsForm::themeChoices("Dark").size(), 5u);
}

TEST(SettingsForm, TheLastTabIsRememberedAndAnUnknownOneOpensTheAITab) {
  struct Case {
    std::optional<AppDefaults::Value> stored;
    SettingsTab opens;
  };
  // The stored name must match exactly, including case: "Privacy" opens the AI tab, as does a
  // number where a string is expected.
  for (const Case& c : std::vector<Case>{{std::nullopt, SettingsTab::llm},
                                         {AppDefaults::Value("privacy"), SettingsTab::privacy},
                                         {AppDefaults::Value("security"), SettingsTab::security},
                                         {AppDefaults::Value("Privacy"), SettingsTab::llm},
                                         {AppDefaults::Value(3), SettingsTab::llm}}) {
    AppDefaults defaults;
    if (c.stored) defaults.set(DefaultsKeys::settingsLastTab, *c.stored);
    EXPECT_EQ(SettingsForm::initialTab(defaults), c.opens) << (c.stored ? c.stored->dump() : "absent");
  }
  AppDefaults defaults;
  // Starting from an unusable value shows that remembering a tab overwrites it, and reading it
  // back closes the round trip.
  defaults.set(DefaultsKeys::settingsLastTab, "nonsense");
  SettingsForm::rememberTab(defaults, SettingsTab::terminal);
  EXPECT_EQ(defaults.string(DefaultsKeys::settingsLastTab), "terminal");
  EXPECT_EQ(SettingsForm::initialTab(defaults), SettingsTab::terminal);
}

TEST(ResetConfirmationPlan, NamesWhatResetsAtOnceAndWhatWaitsForApply) {
  struct Case {
    std::string prompt;
    std::size_t hosts;
    std::optional<std::string> pack;
    std::string message;
  };
  // The sentence is put together from the parts that apply. No profiles leaves that part out, 1
  // gives the singular and 3 the plural. The pack's name is trimmed, so " Prod \n" reads as Prod,
  // and a blank name or a blank prompt counts as absent.
  for (const Case& c : std::vector<Case>{
           {"", 0, std::nullopt,
            "Resets immediately: the cloud-context privacy setting. Resets in the form and waits for Apply: the "
            "other AI, Terminal, and Security fields."},
           {"Be brief.", 3, " Prod \n",
            "Resets immediately: the cloud-context privacy setting, 3 per-host SSH profiles, the active policy pack "
            "\u201cProd\u201d. Resets in the form and waits for Apply: your System Prompt, the other AI, Terminal, "
            "and Security fields."},
           {" \n", 1, "  ",
            "Resets immediately: the cloud-context privacy setting, 1 per-host SSH profile. Resets in the form and "
            "waits for Apply: the other AI, Terminal, and Security fields."}}) {
    const auto plan = ResetConfirmationPlan::make(c.prompt, c.hosts, c.pack);
    // Confirmation is required even in the first case, where there is no prompt, profile or pack
    // to lose.
    EXPECT_TRUE(plan.requiresConfirmation);
    EXPECT_EQ(plan.title, "Reset All Settings?");
    EXPECT_EQ(plan.message, c.message);
  }
}

TEST(SettingsWindowSizing, OpensAtTheTargetKeepingItsTopOnTheFreeArea) {
  const QSize target(940, 480);
  // The free area runs from y 30 to 800, since QRect takes a height and not a lower edge.
  const QRect screen(0, 30, 1280, 770);  // a top panel of 30
  struct Case {
    const char* what;
    QRect current;
    std::optional<QRect> visible;
    QRect placed;
  };
  // The height is the larger of the current and the target one, cut to the free area but not below
  // the target: 300 grows to 480, and 2000 is cut to 770. A window at y 500 with height 480 would
  // end at 980, so it moves up to 800 - 480 = 320. In an area only 300 high it keeps 480 and stays
  // at the top edge, so its title bar remains reachable.
  for (const Case& c : std::vector<Case>{
           {"taller keeps its height", {100, 100, 800, 600}, screen, {100, 100, 940, 600}},
           {"shorter grows to the target", {100, 100, 800, 300}, screen, {100, 100, 940, 480}},
           {"taller than the screen is cut to it", {100, 30, 940, 2000}, screen, {100, 30, 940, 770}},
           {"below the free area moves up", {100, 500, 940, 480}, screen, {100, 320, 940, 480}},
           {"above it moves down", {100, 0, 940, 480}, screen, {100, 30, 940, 480}},
           {"the top wins when nothing fits", {100, 30, 940, 480}, QRect(0, 30, 1280, 300), {100, 30, 940, 480}},
           {"on no screen nothing is clamped", {100, -50, 940, 3000}, std::nullopt, {100, -50, 940, 3000}}})
    EXPECT_EQ(SettingsWindowSizing::placed(c.current, target, c.visible), c.placed) << c.what;
}

}  // namespace
}  // namespace korvex
