/*
 * Drives the settings window through its own widgets, backed by a real configuration file, a gate
 * and a preferences store, and checks where each edit lands and when. Edits come in two kinds:
 * staged ones stay in the form until Apply, while immediate ones are written as soon as they are
 * made. The fixture hands the view callbacks that record into its own fields, so a test can feed
 * in a font size or tab and count what was reported. A test seeds its stored values first, then
 * calls open(), then selects a tab and works its widgets by accessible name.
 */
#include "UI/Settings/SettingsView.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

#include <utility>

#include "App/AuditTestSupport.hpp"
#include "App/Settings/SettingsApplier.hpp"
#include "App/SettingsTestSupport.hpp"
#include "App/System/UpdaterViewModel.hpp"
#include "KorvexSafety/Packs/PolicyRuleEngine.hpp"
#include "Platform/Concurrency.hpp"
#include "Security/SecretRedactor.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Settings/TerminalServiceSections.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;

// Member order matters here. The safety settings and the applier are built from members and bases
// that must already exist, and the view comes last so that it is destroyed first, while everything
// its callbacks reach through this is still alive.
struct SettingsWindowTest : ::testing::Test, testing::SettingsFixture {
  SecurityLog log;
  testing::ScriptedKeys keys;
  testing::ScriptedDialogs dialogs;
  SafetySettings safety{{configuration, gate, defaults, log, keys, dialogs}};
  // No route: none is needed to apply the terminal and security sections.
  SettingsApplier applier{{configuration,
                           gate,
                           [](const LLMConfiguration&) { return std::shared_ptr<LLMManager>(); },
                           {},
                           {},
                           {},
                           {},
                           {},
                           {},
                           {}},
                          nullptr};
  // The view asks for this through a callback and shows it on the slider, so a test that stores
  // another size sets this to the same value before opening.
  double fontInUse = 12;
  // These count callbacks: the first one runs after an Apply that went through, the second when
  // the history suggestion toggle is changed.
  int applied = 0, suggestionsChanged = 0;
  // A request for a tab, consumed by the first callback that reads it.
  std::optional<SettingsTab> requested;
  // Status clears, run by the test when it wants them.
  std::vector<std::function<void()>> clears;
  std::unique_ptr<SettingsView> view;

  // Qt widgets need an application object first. The members are already built when this body
  // runs, which is fine because the view stays empty until open().
  SettingsWindowTest() { testing::widgetApp(); }

  // Seeds the file and then hands the security part to the gate separately, so both start from the
  // same values. A failed ASSERT leaves only this function; the calling test carries on.
  void store(const std::function<void(Configuration&)>& change) {
    Configuration c = configuration.getConfiguration();
    change(c);
    ASSERT_FALSE(configuration.updateConfiguration(c));
    gate.updateConfig(c.security);
  }
  // Null means the fixture's own preferences. Passing another store lets a test break its file
  // without touching the one the fixture shares.
  SettingsView& open(AppDefaults* preferences = nullptr) {
    view = std::make_unique<SettingsView>(SettingsView::Services{
        configuration, preferences ? *preferences : defaults, safety,
        [this](Configuration c) { return applier.applyFromSettingsWindow(std::move(c)); }, [this] { ++applied; },
        [this] { return fontInUse; }, [this] { ++suggestionsChanged; },
        [this] {
          // Copy, then clear: the request is handed over once, and a second call gets nothing, so
          // the view is not pulled back to the tab on later model changes.
          auto tab = requested;
          requested.reset();
          return tab;
        },
        [this](std::chrono::milliseconds, std::function<void()> work) { clears.push_back(std::move(work)); }});
    view->show();
    return *view;
  }
  // Looks first among widgets that would show if the window did, which skips pages of tabs that
  // are not selected but still works after Close has hidden the window. Returns null if nothing
  // has the name.
  template <typename W>
  W* named(const QString& accessible) {
    for (W* w : view->findChildren<W*>())
      if (w->accessibleName() == accessible && w->isVisibleTo(view.get())) return w;
    // The second pass accepts hidden widgets, so a test can read a control that sits on another
    // tab, such as the font slider while Security is selected.
    for (W* w : view->findChildren<W*>())
      if (w->accessibleName() == accessible) return w;
    return nullptr;
  }
  // Hidden buttons are found too; tests rely on that to check that a button has gone out of sight.
  QPushButton* button(const QString& text) {
    for (auto* b : view->findChildren<QPushButton*>())
      if (b->accessibleName() == text || b->text() == text) return b;
    return nullptr;
  }
  // Hidden labels are skipped, so a result other than null means that the text is really on show
  // and not merely left in a label.
  QLabel* labelContaining(const QString& text) {
    for (auto* l : view->findChildren<QLabel*>())
      if (l->isVisibleTo(view.get()) && l->text().contains(text)) return l;
    return nullptr;
  }
  void showTab(SettingsTab tab) {
    // The enum value is used as the tab index, so the order of SettingsTab has to match the order
    // in which the tabs were added.
    view->tabs()->setCurrentIndex(static_cast<int>(tab));
    QApplication::processEvents();
  }
  GateDecision decide(const std::string& line) {
    return gate.evaluate(line, GateEnforcement::respectUserSetting, std::nullopt);
  }
  // Every later write of "config.json" fails: a folder stands in its place.
  void breakTheFile() {
    // The file has to go first, because a folder cannot be created under a name that a file still
    // holds.
    stdfs::remove(dir / "config.json");
    stdfs::create_directory(dir / "config.json");
  }
};

// Apply has to merge the form into the stored configuration. The history size, temperature and
// token limit are given unusual values so that a save which rebuilt the configuration from
// defaults would show up as a changed number.
TEST_F(SettingsWindowTest, ApplyStoresTheStagedFieldsKeepsTheUnshownOnesAndCloses) {
  store([](Configuration& c) {
    c.terminal.maxHistorySize = 500;
    c.terminal.fontSize = 14;
    c.llm.temperature = 0.2;
    c.llm.maxTokens = 77;
    c.terminal.shell = "/usr/bin/fish";  // outside the fixed list
  });
  // Matches the stored 14, so the slider has one value to show whichever source it is filled from.
  fontInUse = 14;
  open();
  // Filling the form wrote nothing and told nobody.
  EXPECT_FALSE(defaults.object(DefaultsKeys::autosuggestEnabled));
  EXPECT_FALSE(defaults.object(DefaultsKeys::restoreLastSession));
  EXPECT_EQ(suggestionsChanged, 0);
  // The write time is compared as well as the gate, because it also catches a write that stored
  // the same contents again.
  const auto writtenBefore = stdfs::last_write_time(dir / "config.json");

  showTab(SettingsTab::terminal);
  auto* slider = named<QSlider>("Font Size");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->value(), 14);
  EXPECT_EQ(named<QComboBox>("Default Shell")->currentText(), "/usr/bin/fish");
  // Setting the value by code sends the same change signal as dragging, so the "20 pt" label must
  // follow while the file still holds 14.
  slider->setValue(20);
  EXPECT_NE(labelContaining("20 pt"), nullptr);
  showTab(SettingsTab::security);
  named<QCheckBox>("Start in Dry Run Mode")->click();
  testing::savePicture(*view, "settings-security-staged");
  // Staged only: nothing reached the file or the gate yet.
  EXPECT_EQ(stdfs::last_write_time(dir / "config.json"), writtenBefore);
  EXPECT_FALSE(gate.config().startInDryRunMode);

  // From here the file, the gate and the applied counter must all have moved, and the window must
  // have closed itself.
  button("Apply")->click();
  const Configuration s = stored();
  EXPECT_EQ(s.terminal.fontSize, 20);
  EXPECT_TRUE(s.security.startInDryRunMode);
  EXPECT_EQ(s.terminal.maxHistorySize, 500);
  EXPECT_EQ(s.terminal.shell, "/usr/bin/fish");
  EXPECT_EQ(s.llm.temperature, 0.2);
  EXPECT_EQ(s.llm.maxTokens, 77);
  EXPECT_TRUE(gate.config().startInDryRunMode);
  EXPECT_EQ(applied, 1);
  EXPECT_FALSE(view->isVisible());
}

// One edit of each kind is made before Close: the theme is staged and must be lost, the suggestion
// toggle is immediate and must survive.
TEST_F(SettingsWindowTest, CloseDropsUnappliedEditsAndTheNextOpeningShowsTheStoredValues) {
  defaults.set(DefaultsKeys::autosuggestEnabled, "no");  // not a Bool: counts as absent, so on
  open();
  showTab(SettingsTab::terminal);
  EXPECT_TRUE(named<QCheckBox>("Suggest from your history as you type")->isChecked());
  named<QComboBox>("Theme")->setCurrentText("Ocean");
  named<QCheckBox>("Suggest from your history as you type")->click();  // immediate
  button("Close")->click();
  EXPECT_FALSE(view->isVisible());
  // The fallback is true, so a result of false can only come from a value that was really stored;
  // a missing key would give true.
  EXPECT_EQ(defaults.boolean(DefaultsKeys::autosuggestEnabled, true), false);
  EXPECT_EQ(suggestionsChanged, 1);
  EXPECT_EQ(configuration.getConfiguration().terminal.theme, "Dark");
  // This is the same view object shown again, not a new one, so showing it has to refill the form
  // from the stored values.
  view->show();
  EXPECT_EQ(named<QComboBox>("Theme")->currentText(), "Dark");
  EXPECT_FALSE(named<QCheckBox>("Suggest from your history as you type")->isChecked());
}

TEST_F(SettingsWindowTest, AFailedSaveIsShownAndKeepsTheWindowOpen) {
  open();
  // Broken only after the window has opened, so loading succeeds and just the later writes fail.
  breakTheFile();
  showTab(SettingsTab::security);
  named<QCheckBox>("Start in Dry Run Mode")->click();
  // Called directly instead of through the button to get at the result: false means the window has
  // to stay open.
  EXPECT_FALSE(view->saveSettings());
  EXPECT_TRUE(view->isVisible());
  QLabel* warning = labelContaining("Your settings couldn\u2019t be saved");
  ASSERT_NE(warning, nullptr);
  // The running program has the change even though the file does not.
  EXPECT_TRUE(gate.config().startInDryRunMode);
  testing::savePicture(*view, "settings-save-failed");

  // An immediate write that fails says so in the status line.
  showTab(SettingsTab::privacy);
  // The cloud level is stored without Apply, so the failure is reported through the action status
  // and not through the result of saveSettings().
  named<QComboBox>("Session context sent to cloud models")->setCurrentText("Nothing");
  EXPECT_NE(labelContaining("couldn\u2019t be saved"), nullptr);
  ASSERT_TRUE(view->form().actionStatus.current);
  EXPECT_EQ(view->form().actionStatus.current->kind, ActionStatus::Kind::failure);
}

// A preference changed here that cannot be written is said here, not under
// the main window's input line; the change holds and goes out with the next
// write once the folder can take it.
TEST_F(SettingsWindowTest, AFailedPreferenceSaveIsShownInTheWindowAndKept) {
  // The preferences get a folder of their own, which can be deleted below without harming
  // config.json beside it.
  const auto file = dir / "prefs" / "defaults.json";
  AppDefaults preferences(file);
  std::vector<std::string> toldElsewhere;
  // This observer stands for the other place where a failed save is reported; it must stay silent
  // for changes made in this window.
  preferences.setSaveFailureObserver([&](const std::string& why) { toldElsewhere.push_back(why); });
  DrainableMainQueue main;
  UpdaterViewModel updater({&preferences, &main, "/usr/bin/korvex", dir.path(), "0.2.0"});
  open(&preferences);
  auto* sections = new TerminalServiceSections(
      {preferences, updater, [](const CommandNotifier::AuthorizationCompletion& answer) { answer(std::nullopt); },
       "0.2.0"});
  view->setTerminalServices(sections);
  showTab(SettingsTab::terminal);
  // Once the folder is gone, create_directories makes it anew with defaults.json itself as a
  // folder, so no file can be written at that path.
  stdfs::remove_all(dir / "prefs");
  stdfs::create_directories(file);  // a folder where the file must go

  const struct {
    const char* toggle;
    const char* key;
    bool inverted;  // the key names the opposite of the toggle
  } cases[] = {
      {"Suggest from your history as you type", DefaultsKeys::autosuggestEnabled, false},
      {"Restore last session on launch", DefaultsKeys::restoreLastSession, false},
      {"Check for crash reports at launch", DefaultsKeys::crashReportCheckDisabled, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toggle);
    // Earlier status clears run first, so the failure found below must come from this round's
    // click and not from the round before. The exchange empties the list before the loop, so a
    // clear scheduled meanwhile would land in the fresh list instead of disturbing the iteration.
    for (auto& clear : std::exchange(clears, {})) clear();
    QCheckBox* toggle = named<QCheckBox>(c.toggle);
    ASSERT_NE(toggle, nullptr);
    const bool was = toggle->isChecked();
    toggle->click();
    ASSERT_TRUE(view->form().actionStatus.current);
    EXPECT_EQ(view->form().actionStatus.current->kind, ActionStatus::Kind::failure);
    QLabel* said = labelContaining("Your preferences couldn\u2019t be saved \u2014 ");
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(said->text().contains("is a folder. The change holds until Korvex quits"))
        << said->text().toStdString();
    EXPECT_EQ(toggle->isChecked(), !was) << "the change stays";
    ASSERT_TRUE(preferences.object(c.key)) << "kept in memory";
    // For an inverted key the stored value is the opposite of the toggle: with the crash-report
    // toggle off, false != true gives true, so "disabled" must be true. For the other two, the
    // comparison with false leaves the toggle's state as it is.
    EXPECT_EQ(preferences.boolean(c.key), toggle->isChecked() != c.inverted);
  }
  testing::savePicture(*view, "settings-preference-save-failed");
  EXPECT_TRUE(toldElsewhere.empty()) << "the input line is not told of a change made here";

  // The folder can be written again: the next change carries the kept ones.
  stdfs::remove(file);
  // Selecting a tab stores its name as the last tab, and that single write must carry the three
  // held changes too. The "security" looked for below is the value of that key.
  showTab(SettingsTab::security);
  const std::string written = testing::readFile(file);
  for (const auto& c : cases) EXPECT_NE(written.find(c.key), std::string::npos) << c.key;
  EXPECT_NE(written.find("security"), std::string::npos);
  // The updater is a local and ends with this test body, while the view belongs to the fixture and
  // would outlive it.
  view.reset();  // before the updater it shows
}

TEST_F(SettingsWindowTest, TabsAreRememberedAndARequestedTabIsShownOnce) {
  // Set before open(), because the remembered tab is read when the window comes up.
  defaults.set(DefaultsKeys::settingsLastTab, "privacy");
  open();
  EXPECT_EQ(view->tabs()->currentIndex(), static_cast<int>(SettingsTab::privacy));
  testing::savePicture(*view, "settings-privacy");
  showTab(SettingsTab::terminal);
  EXPECT_EQ(defaults.string(DefaultsKeys::settingsLastTab), "terminal");
  testing::savePicture(*view, "settings-terminal");
  requested = SettingsTab::security;
  // Makes the view ask for a requested tab. The tab it finds is selected and also remembered, just
  // as if the user had clicked it, and the request is used up.
  view->modelChanged();
  EXPECT_EQ(view->tabs()->currentIndex(), static_cast<int>(SettingsTab::security));
  EXPECT_EQ(defaults.string(DefaultsKeys::settingsLastTab), "security");
  EXPECT_FALSE(requested);
  // The View menu's font size shows without Apply.
  fontInUse = 18;
  view->modelChanged();
  // Security is the selected tab now, so the slider is found by the second pass of named().
  EXPECT_EQ(named<QSlider>("Font Size")->value(), 18);
}

// The critical toggle can be used only while both others are checked. The steps go from
// enforcement on with confirmation off (disabled), to both on (enabled), to enforcement off with
// confirmation on (disabled). Disabling must not uncheck anything, or switching enforcement back
// on would lose the user's choices.
TEST_F(SettingsWindowTest, TheRiskTogglesFollowEnforcementWithoutChangingTheirValues) {
  open();
  showTab(SettingsTab::security);
  auto* enforce = named<QCheckBox>("Enforce Security Restrictions");
  auto* confirm = named<QCheckBox>("Confirm High-Risk Commands");
  auto* critical = named<QCheckBox>("Allow Critical Commands (with confirmation)");
  ASSERT_TRUE(enforce->isChecked());
  EXPECT_TRUE(critical->isChecked());
  EXPECT_FALSE(critical->isEnabled());
  confirm->click();
  EXPECT_TRUE(critical->isEnabled());
  enforce->click();
  EXPECT_FALSE(confirm->isEnabled());
  EXPECT_FALSE(critical->isEnabled());
  EXPECT_TRUE(confirm->isChecked());
  EXPECT_TRUE(critical->isChecked());
}

// Every change of the host profiles is stored and reaches the gate at once,
// trimmed, blank rows left out; a staged switch goes with Apply only.
TEST_F(SettingsWindowTest, HostProfilesAreStoredAtOnceTrimmedAndBlankRowsLeftOut) {
  open();
  showTab(SettingsTab::security);
  // Remembered so that the test holds for either default; what matters is that the stored value
  // stays put until Apply and flips after it.
  const bool enforcing = configuration.getConfiguration().security.enforceSecurityRestrictions;
  named<QCheckBox>("Enforce Security Restrictions")->click();  // staged, not applied
  button("Add profile")->click();
  EXPECT_TRUE(stored().security.hostProfiles.empty());  // a blank row is not stored
  button("Add prod-* template")->click();
  EXPECT_EQ(stored().security.hostProfiles, std::vector<HostSafetyProfile>{HostSafetyProfile::recommendedProduction});
  // Two rows have this name now. The blank one was added first, so it is the one found, and it
  // goes ahead of the template in the stored order.
  auto* pattern = named<QLineEdit>("Host pattern");
  ASSERT_NE(pattern, nullptr);
  EXPECT_TRUE(pattern->isVisible());
  // Each key press is an edit. Spaces alone still count as blank, and the final text is stored as
  // "db-*", without the spaces around it.
  QTest::keyClicks(pattern, "  db-* ");
  const std::vector<HostSafetyProfile> expected{{"db-*", SafetyProfile::production, HostTint::red, ""},
                                                HostSafetyProfile::recommendedProduction};
  EXPECT_EQ(stored().security.hostProfiles, expected);
  EXPECT_EQ(gate.config().hostProfiles, expected);
  // The immediate write must carry the host profiles only. Writing the whole form here would let
  // the staged enforcement switch slip into the file and the gate.
  EXPECT_EQ(stored().security.enforceSecurityRestrictions, enforcing);
  EXPECT_EQ(gate.config().enforceSecurityRestrictions, enforcing);
  EXPECT_EQ(pattern->text(), "  db-* ");                                // the field keeps what was typed
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the rows rebuilt
  // Rows replaced in a rebuild stay children of the view until their deferred deletion has run.
  // Without the line above, they could be counted here as well.
  EXPECT_EQ(view->findChildren<QLineEdit*>("pattern").size(), 2);
  testing::savePicture(*view, "settings-host-profiles");
  std::vector<QToolButton*> removes;
  for (QToolButton* b : view->findChildren<QToolButton*>())
    if (b->accessibleName() == "Remove host profile") removes.push_back(b);
  ASSERT_EQ(removes.size(), 2u);
  // The last button belongs to the template row, so the typed "db-*" profile is the one that
  // remains.
  removes.back()->click();
  EXPECT_EQ(gate.config().hostProfiles, std::vector<HostSafetyProfile>{expected.front()});
  button("Apply")->click();
  EXPECT_EQ(stored().security.hostProfiles, std::vector<HostSafetyProfile>{expected.front()});
  EXPECT_NE(stored().security.enforceSecurityRestrictions, enforcing);
}

// Follows a pack from an empty one to a rule that blocks and back again, checking the gate's own
// decisions and not just the stored fields.
TEST_F(SettingsWindowTest, AnAuthoredPackIsStoredAtOnceAndItsRulesReachTheGate) {
  open();
  showTab(SettingsTab::security);
  button("New pack")->click();
  ASSERT_TRUE(stored().security.policyPack);
  EXPECT_EQ(stored().security.policyPack->name, "My Policy");
  EXPECT_FALSE(button("New pack")->isVisible());
  EXPECT_TRUE(view->findChild<QLineEdit*>("packName")->isVisible());
  button("Add rule")->click();
  // A fresh rule has no pattern and matches nothing.
  ASSERT_EQ(gate.config().policyPack->rules.size(), 1u);
  // An empty string is contained in every line, so matching an unfinished rule literally would
  // make it hit every command.
  EXPECT_TRUE(std::holds_alternative<GateDecision::Allow>(decide("echo hello").value));

  // Rule widgets carry their row index in the object name; this is the first row.
  auto* pattern = view->findChild<QLineEdit*>("rulePattern0");
  QTest::keyClicks(pattern, "echo hello");
  EXPECT_EQ(gate.config().policyPack->rules[0].pattern, "");           // typing alone stores nothing
  // Choosing an action stores the whole rule, which takes the pending pattern along. A pattern and
  // its action thus reach the gate together.
  view->findChild<QComboBox*>("ruleAction0")->setCurrentText("Deny");  // a choice is stored with the typing
  EXPECT_EQ(gate.config().policyPack->rules[0].pattern, "echo hello");
  // The typed pattern is only the start of this line, so the match does not need the whole command
  // to be equal.
  EXPECT_TRUE(std::holds_alternative<GateDecision::Block>(decide("echo hello world").value));
  testing::savePicture(*view, "settings-policy-pack");

  // Deleting a rule reloads the stored pack.
  named<QToolButton>("Remove policy rule")->click();
  // Lets the queued events run, so that the rebuilt rule rows are in place before the next button
  // is looked up.
  QApplication::processEvents();
  EXPECT_TRUE(gate.config().policyPack->rules.empty());
  EXPECT_TRUE(std::holds_alternative<GateDecision::Allow>(decide("echo hello").value));
  named<QToolButton>("Remove policy pack")->click();
  EXPECT_FALSE(stored().security.policyPack);
  EXPECT_TRUE(button("New pack")->isVisible());
}

// A good pack is imported first, so each refusal afterwards can be checked against something:
// "Team" must still be the stored pack.
TEST_F(SettingsWindowTest, ImportTakesARegularFileWithinTheCapAndRefusesTheRest) {
  const PolicyPack team{1,
                        "Team",
                        SafetyProfile::work,
                        {},
                        {{"git push --force", PolicyMatchKind::substring, PolicyAction::deny, "No."}},
                        false};
  testing::writeFile(dir / "team.json", team.exportData());
  // One byte over the limit, which tests the boundary itself. The contents do not matter for that.
  testing::writeFile(dir / "big.json", std::string(PolicyPack::maxImportBytes + 1, ' '));
  // A named pipe exists and has a path like any file, but it is not a regular file, and its
  // reported size says nothing about what would be read.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  open();
  showTab(SettingsTab::security);

  // The scripted dialog gives this path as the file the user picked.
  dialogs.answers = {dir / "team.json"};
  button("Import a pack\u2026")->click();
  ASSERT_TRUE(stored().security.policyPack);
  EXPECT_EQ(view->findChild<QLineEdit*>("packName")->text(), "Team");
  EXPECT_TRUE(std::holds_alternative<GateDecision::Block>(decide("git push --force origin").value));

  for (const char* refused : {"big.json", "fifo.json"}) {
    // Cleared in each round, so that exactly one warning has to come from this file.
    dialogs.warnings.clear();
    dialogs.answers = {dir / refused};
    button("Import a pack\u2026")->click();  // a FIFO would block a reader that opened it plainly
    ASSERT_EQ(dialogs.warnings.size(), 1u) << refused;
    EXPECT_EQ(stored().security.policyPack->name, "Team") << refused;
  }

  dialogs.answers = {dir / "out.json"};
  named<QToolButton>("Export policy pack")->click();
  // Reading the export back and comparing it with the stored pack covers the whole round trip,
  // including the rules.
  EXPECT_EQ(PolicyPack::parse(testing::readFile(dir / "out.json")), *stored().security.policyPack);
  EXPECT_NE(labelContaining("Exported out.json."), nullptr);
  // Exactly one clear is waiting, the one for the export message. Running it by hand replaces
  // waiting for the delay to pass.
  ASSERT_EQ(clears.size(), 1u);
  clears.front()();
  EXPECT_FALSE(view->form().actionStatus.current);
}

TEST_F(SettingsWindowTest, ResetAsksFirstThenClearsTheStoredEditorsAndStagesTheRest) {
  store([](Configuration& c) {
    // Three profiles, so that the confirmation has a number to give. The pack name below has
    // spaces around it, and the prompt must show it trimmed.
    c.security.hostProfiles = {HostSafetyProfile::recommendedProduction, HostSafetyProfile::recommendedProduction,
                               HostSafetyProfile::recommendedProduction};
    c.security.policyPack = PolicyPack{1, " Prod ", std::nullopt, {}, {}, false};
    c.terminal.fontSize = 20;
    c.llm.cloudContextLevel = CloudContextLevel::off;
  });
  fontInUse = 20;
  open();
  // The AI tab stages its own fields; the confirmation names its prompt.
  int aiResets = 0;
  std::string aiPrompt = "Be terse.";
  // The hooks come in order: the prompt text for the question, the tab's own reset, its part of
  // Apply and a message for a next step. A reset uses the first two, so the others stay empty.
  view->setAITabStaging({[&] { return aiPrompt; }, [&] { ++aiResets; }, {}, {}});
  button("Reset to Defaults")->click();
  // The click returns while the question is still open, so the test can inspect the box and answer
  // it afterwards.
  QMessageBox* box = view->resetConfirmation();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Reset All Settings?");
  EXPECT_TRUE(box->informativeText().contains("3 per-host SSH profiles, the active policy pack \u201cProd\u201d"));
  EXPECT_TRUE(box->informativeText().contains("your System Prompt"));
  // Return cancels.
  QTest::keyClick(box, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(stored().security.policyPack);

  button("Reset to Defaults")->click();
  // Asked anew, because the first question was closed by the Return key.
  box = view->resetConfirmation();
  for (QAbstractButton* b : box->buttons())
    if (b->text() == "Reset") b->click();
  QApplication::processEvents();
  const Configuration s = stored();
  EXPECT_FALSE(s.security.policyPack);
  EXPECT_TRUE(s.security.hostProfiles.empty());
  EXPECT_EQ(s.llm.cloudContextLevel, CloudContextLevel::commandsOnly);
  // The stored size is still 20 while the form already shows 12: clearing the profiles, pack and
  // cloud level is immediate, but ordinary fields are only staged.
  EXPECT_EQ(s.terminal.fontSize, 20);  // waits for Apply
  EXPECT_EQ(view->form().fontSize, 12);
  EXPECT_TRUE(gate.config().hostProfiles.empty());
  EXPECT_EQ(aiResets, 1);
}

// A part of Apply the AI tab refused keeps the window open with its warning,
// the rest saved; a next step the tab asks for replaces "Applied".
TEST_F(SettingsWindowTest, ARefusedPartOfApplyKeepsTheWindowOpenWithItsWarning) {
  open();
  // This hook changes the configuration and also returns a refusal. The change must be saved all
  // the same, so the message blocks closing, not writing.
  view->setAITabStaging({{},
                         {},
                         [](Configuration& r) -> std::optional<std::string> {
                           r.llm.systemPrompt = "Be terse.";
                           return "The key was refused.";
                         },
                         {}});
  EXPECT_FALSE(view->saveSettings());
  EXPECT_EQ(view->applyBlockedMessage(), "The key was refused.");
  EXPECT_EQ(stored().llm.systemPrompt, "Be terse.");
  EXPECT_EQ(applied, 0);  // no readiness check for a connection that did not move
  // Nothing is refused this time, but the tab has a next step for the user. The result is false
  // again to keep the window open, yet the old warning must go and the applied callback must run.
  view->setAITabStaging({{}, {}, {}, [] { return std::optional<std::string>("Key saved. Use the saved address."); }});
  EXPECT_FALSE(view->saveSettings());
  EXPECT_FALSE(view->applyBlockedMessage());
  EXPECT_EQ(view->form().actionStatus.current, ActionStatus::success("Key saved. Use the saved address."));
  EXPECT_EQ(applied, 1);
}

// The sections that act at once sit in the Terminal tab; Close and Reset to
// Defaults leave what they wrote alone.
TEST_F(SettingsWindowTest, TheTerminalTabsImmediateSectionsOutliveCloseAndReset) {
  // Everything the sections use is declared before they are made, since they go on reading the
  // preferences and the updater for as long as the view shows them.
  DrainableMainQueue main;
  UpdaterViewModel updater({&defaults, &main, "/usr/bin/korvex", dir.path(), "0.2.0"});
  open();
  auto* sections = new TerminalServiceSections(
      {defaults, updater, [](const CommandNotifier::AuthorizationCompletion& answer) { answer(std::nullopt); },
       "0.2.0"});
  view->setTerminalServices(sections);
  showTab(SettingsTab::terminal);
  EXPECT_TRUE(sections->isVisible()) << "under the Terminal tab";
  // Tab walks on from the Session section into them, not past the footer first.
  view->activateWindow();
  // Keyboard focus needs an active window, and activation is up to the window system, so the test
  // waits for it, for up to 30 seconds.
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), 30000));
  named<QCheckBox>("Restore last session on launch")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), named<QCheckBox>("Check for updates automatically"));
  named<QCheckBox>("Check for crash reports at launch")->click();
  named<QCheckBox>("Check for updates automatically")->click();
  // Resets directly, without the confirmation that the button would open.
  view->resetToDefaults();
  button("Close")->click();
  // The toggle was clicked off, and its key names the opposite, so true is the value that has to
  // survive both the reset and Close.
  EXPECT_TRUE(defaults.boolean(DefaultsKeys::crashReportCheckDisabled));
  EXPECT_FALSE(updater.automaticallyChecksForUpdates());
  view->show();
  EXPECT_FALSE(named<QCheckBox>("Check for crash reports at launch")->isChecked());
  EXPECT_FALSE(named<QCheckBox>("Check for updates automatically")->isChecked());
  // Changed while another window was active: read again when the window is.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 30000));
  // Written straight to the store, so the view gets no signal from its own toggle. Only its return
  // to being the active window can make the checkbox follow.
  defaults.set(DefaultsKeys::crashReportCheckDisabled, false);
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), 30000));
  EXPECT_TRUE(named<QCheckBox>("Check for crash reports at launch")->isChecked());
  view.reset();  // before the updater it shows
}

TEST_F(SettingsWindowTest, TheCloudLevelIsWrittenAtOnceAndOnlyWhenItChanges) {
  open();
  showTab(SettingsTab::privacy);
  auto* level = named<QComboBox>("Session context sent to cloud models");
  EXPECT_EQ(level->currentText(), "Recent commands only");
  int redactions = 0;
  // Each category named in a visible label adds one to the count. The length is passed along
  // because a string_view need not end in a null character.
  for (std::string_view category : SecretRedactor::categories)
    redactions += labelContaining(QString::fromUtf8(category.data(), static_cast<qsizetype>(category.size()))) !=
                  nullptr;
  EXPECT_EQ(redactions, 6);
  level->setCurrentText("Nothing");
  // The file and the configuration in memory are checked separately, as both have to change
  // without Apply.
  EXPECT_EQ(stored().llm.cloudContextLevel, CloudContextLevel::off);
  EXPECT_EQ(configuration.getConfiguration().llm.cloudContextLevel, CloudContextLevel::off);
  button("Close")->click();
  view->show();
  EXPECT_EQ(named<QComboBox>("Session context sent to cloud models")->currentText(), "Nothing");
}

}  // namespace
}  // namespace korvex
