// The command palette: its catalog, the rows it derives from a query, the
// history and search by meaning, and, in the real main window, what it offers
// against the menus' enabled items and what choosing a row does.
#include "UI/Palette/CommandPaletteView.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <map>
#include <set>

#include "App/AppState.hpp"
#include "App/AppTestEnvironment.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "Input/InputModel.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"
#include "UI/Window/MainTerminalWindow.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using Source = CommandPaletteView::Row::Source;

// Entries are compared by position, and later checks pick them by number (15 to 18 are the four
// safety profiles), so adding or moving a catalog entry means updating the id list and those
// numbers together.
TEST(PaletteCatalog, NineteenEntriesFixedFirstThenOnePerProfile) {
  const auto actions = PaletteCatalog::actions();
  EXPECT_EQ(actions, PaletteCatalog::actions());
  // This must stop the test rather than just record a failure, because the loop below runs to the
  // size of the catalog while indexing the nineteen expected ids.
  ASSERT_EQ(actions.size(), 19u);
  const std::vector<std::string> ids{"manage-models",
                                     "history",
                                     "runbooks",
                                     "fix-last",
                                     "explain-last",
                                     "clear-context",
                                     "new-tab",
                                     "split-right",
                                     "split-down",
                                     "security-log",
                                     "settings",
                                     "set-up-ai",
                                     "shortcuts",
                                     "manual",
                                     "agent-help",
                                     "safety-profile-personal",
                                     "safety-profile-work",
                                     "safety-profile-production",
                                     "safety-profile-lockedDown"};
  // A set drops duplicates, so its final size equals the catalog's only when no id occurs twice.
  std::set<std::string> distinct;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(actions[i].id, ids[i]);
    distinct.insert(actions[i].id);
  }
  EXPECT_EQ(distinct.size(), actions.size());
  EXPECT_EQ(actions[18].title, "Safety Profile: Locked Down");
  EXPECT_EQ(actions[18].kind, (PaletteAction::Kind{PaletteAction::Case::safetyProfile, SafetyProfile::lockedDown}));
  // Equality of kinds has to tell two profiles' entries apart; if it ignored the profile, choosing
  // one could not be distinguished from choosing the other.
  EXPECT_NE(actions[17].kind, actions[18].kind);
  for (std::size_t i : {15u, 16u, 17u, 18u}) {
    EXPECT_EQ(actions[i].subtitle, "Tighten or relax the command gate");
    EXPECT_EQ(actions[i].shortcut(), std::nullopt);
  }
  // Key hints come from the one shortcut table.
  for (std::size_t i : {5u, 9u, 11u, 13u, 14u}) EXPECT_EQ(actions[i].shortcut(), std::nullopt) << actions[i].id;
  // These are new-tab, split-right, split-down, settings and shortcuts, whose rows carry a title
  // alone; the subtitle has to be absent, not an empty string.
  for (std::size_t i : {6u, 7u, 8u, 10u, 12u}) EXPECT_EQ(actions[i].subtitle, std::nullopt) << actions[i].id;
  // The expected text is read from the shortcut table instead of being written out, so rebinding a
  // key needs no change here, while a hint typed by hand into the catalog would show up as soon as
  // the two differ.
  EXPECT_EQ(actions[1].shortcut(), std::string(shortcuts::keys(ShortcutCommand::commandHistory)));
  EXPECT_EQ(actions[7].shortcut(), std::string(shortcuts::keys(ShortcutCommand::splitRight)));
}

// Builds an entry from the three fields that the row checks depend on; whatever else HistoryEntry
// holds keeps its default, so the order of entries in the vector is what marks one as more recent.
HistoryEntry entry(std::string command, bool translated = false, std::optional<std::string> request = {}) {
  HistoryEntry e;
  e.command = std::move(command);
  e.isTranslated = translated;
  e.originalInput = std::move(request);
  return e;
}

// Keeps the order of the rows, so comparing its result checks the ranking as well as which rows
// are present.
std::vector<std::string> titles(const std::vector<CommandPaletteView::Row>& rows, Source source) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    if (r.source == source) out.push_back(r.title);
  return out;
}

// One table drives both sources: actions are matched on title and subtitle, recent rows on command
// and request. For instance "gate" occurs in none of the six expected titles, so those rows must
// be found by their subtitles.
TEST(CommandPaletteRows, QueriesFilterActionsByTitleAndSubtitleAndRankTheHistory) {
  const auto actions = PaletteCatalog::actions();
  std::vector<HistoryEntry> history;
  history.reserve(60);
  // Sixty entries pushed oldest first, so "echo 59" is the newest of them. With the two git
  // entries after them the history holds 62, which is more than the fifty rows a query may list.
  for (int i = 0; i < 60; ++i) history.push_back(entry("echo " + std::to_string(i)));
  // Pushed after the echo entries and therefore more recent: an empty query has to begin with "git
  // log", "git status", "echo 59", the reverse of the order in which they were added.
  history.push_back(entry("git status", true, "what changed"));
  history.push_back(entry("git log", true));
  struct Case {
    std::string query;
    std::vector<std::string> actions;
    std::vector<std::string> recent;  // the first few
    // The full number of recent rows, checked apart from the prefix above, so a case can expect
    // fifty rows while naming three.
    std::size_t recentCount;
  };
  // The padded query shows that tabs and spaces around a word are trimmed. "CHANGED" finds "git
  // status" although the command lacks the word, because its request "what changed" is searched
  // too, without regard to case.
  const std::vector<Case> cases{
      {"split", {"Split the pane right", "Split the pane down"}, {}, 0},
      {" \tgate ",
       {"Security log", "Using the Agent", "Safety Profile: Personal", "Safety Profile: Work",
        "Safety Profile: Production", "Safety Profile: Locked Down"},
       {},
       0},
      {"", {}, {"git log", "git status", "echo 59"}, 50},
      {"   ", {}, {"git log", "git status", "echo 59"}, 50},
      {"echo", {}, {}, 50},  // more than fifty match: fifty are listed
      {"CHANGED", {}, {"git status"}, 1},
      {"zzz-nothing", {}, {}, 0},
  };
  // Nothing to choose: "No matches." stands in the list's place.
  {
    // Qt needs its application object before a widget can be constructed; the derivation cases
    // further down are static calls and need no widget.
    testing::widgetApp();
    CommandPaletteView view(CommandPaletteView::Services{});
    view.searchField()->setText("zzz-nothing");
    EXPECT_EQ(view.selectableCount(), 0u);
    EXPECT_TRUE(view.emptyLabel()->isVisibleTo(&view));
    // Performing with zero selectable rows has to return without indexing a row or calling a
    // service; the services given here are empty.
    view.performSelected();
  }
  for (const auto& c : cases) {
    CommandPaletteView::Inputs in;
    in.actions = &actions;
    in.history = &history;
    in.query = c.query;
    const auto rows = CommandPaletteView::deriveRows(in);
    const auto acts = titles(rows, Source::action);
    // A query of nothing but spaces or tabs does not filter, so the whole catalog of 19 is
    // expected. The empty action list in those two table rows is therefore never compared.
    if (c.query.find_first_not_of(" \t") == std::string::npos)
      EXPECT_EQ(acts.size(), 19u);
    else
      EXPECT_EQ(acts, c.actions) << c.query;
    const auto recent = titles(rows, Source::recent);
    EXPECT_EQ(recent.size(), c.recentCount) << c.query;
    // The loop stops at the shorter of the two lists, because the count check before it does not
    // end the test and a short result must not be read past its end.
    for (std::size_t i = 0; i < c.recent.size() && i < recent.size(); ++i) EXPECT_EQ(recent[i], c.recent[i]) << c.query;
    // The inputs carry neither a semantic result nor an offer, so no heading or offer row may
    // appear among the plain matches.
    EXPECT_TRUE(titles(rows, Source::offer).empty());
    EXPECT_TRUE(titles(rows, Source::header).empty());
  }
  // Subtitles of translated entries.
  CommandPaletteView::Inputs in;
  in.actions = &actions;
  in.history = &history;
  in.query = "git";
  const auto rows = CommandPaletteView::deriveRows(in);
  // Looking up a title that has no row inserts an empty optional, which then fails the comparison
  // below, so a lost row is noticed as well as a wrong subtitle.
  std::map<std::string, std::optional<std::string>> subtitles;
  for (const auto& r : rows)
    if (r.source == Source::recent) subtitles[r.title] = r.subtitle;
  EXPECT_EQ(subtitles["git status"], "↳ what changed");
  EXPECT_EQ(subtitles["git log"], "AI-translated");
}

// With actions empty, the five rows are one recent match, the heading, two related commands and
// the offer, in that order.
TEST(CommandPaletteRows, RelatedRowsFollowUnderAHeadingThatIsNotSelectableThenTheOffer) {
  const std::vector<PaletteAction> actions;
  const std::vector<HistoryEntry> history;
  // The first list holds the textual matches and the second the related ones. The history passed
  // in is empty, so the "ls -la" row can come only from this result: once it is set, it supplies
  // the recent rows too.
  SemanticHistoryRank::Result semantic{{entry("ls -la")}, {entry("du -sh *"), entry("df -h")}};
  struct Case {
    std::optional<SemanticReadinessRules::Offer> offer;
    std::optional<double> progress;
    bool failed;
    std::string title;
    std::optional<std::string> reason = std::nullopt;  // why the download failed
    bool pulled = false;
    std::optional<std::string> subtitle = std::nullopt;
  };
  using O = SemanticReadinessRules::Offer;
  const std::string small = "Downloads a small model that runs on this computer. Nothing is sent anywhere.";
  // The same offer reads differently by state. Progress 0.427 is shown as 42%, so the fraction is
  // cut off and not rounded to 43. A given failure reason replaces the standard subtitle, and an
  // offer that remains after a completed pull is worded as a failed load.
  for (const Case& c : std::vector<Case>{
           {O::pullModel, 0.427, false, "Downloading language model…", std::nullopt, false, "42% of about 46 MB"},
           {O::setUpLocalAI, std::nullopt, false, "Search by meaning needs local AI"},
           {O::pullModel, std::nullopt, true, "Download failed — try again", std::nullopt, false, small},
           {O::pullModel, std::nullopt, true, "Download failed — try again",
            "Ollama couldn’t pull the model: disk full", false, "Ollama couldn’t pull the model: disk full"},
           {O::pullModel, std::nullopt, false, "The model downloaded but didn’t load — try again", std::nullopt, true,
            "The local AI server still can’t find the embedding model."},
           {O::pullModel, std::nullopt, false, "Enable search by meaning (46 MB)", std::nullopt, false, small}}) {
    // Inputs takes the lists and the semantic result by pointer, so they have to live until
    // deriveRows returns; here they are locals of the test body.
    CommandPaletteView::Inputs in;
    in.actions = &actions;
    in.history = &history;
    in.query = "disk";
    in.semantic = &semantic;
    in.offer = c.offer;
    in.pullProgress = c.progress;
    in.pullFailed = c.failed;
    in.pullFailure = c.reason;
    in.pulled = c.pulled;
    const auto rows = CommandPaletteView::deriveRows(in);
    // Fatal, because the checks below index up to row 4.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].id, "recent-0-ls -la");
    EXPECT_EQ(rows[1].id, "header-related");
    // The heading takes no number, so the selection index and the row position part ways after it:
    // rows 0, 2, 3 and 4 are selectable 0, 1, 2 and 3. Code that maps a selection to a row has to
    // go through selectableIndex.
    EXPECT_EQ(rows[1].selectableIndex, std::nullopt);
    EXPECT_EQ(rows[2].id, "related-0-du -sh *");
    EXPECT_EQ(rows[2].selectableIndex, 1u);
    EXPECT_EQ(rows[4].title, c.title);
    EXPECT_EQ(rows[4].selectableIndex, 3u);
    // The local AI setup case leaves its subtitle unset, which here means that it is not checked,
    // not that the row must lack one.
    if (c.subtitle) {
      EXPECT_EQ(rows[4].subtitle, c.subtitle);
    }
  }
  // A failure with nothing to offer still says why no related rows come.
  // After a finished download, the failure is the downloaded model's.
  struct Off {
    SemanticReadiness readiness;
    bool pulled;
    std::string title, why;
  };
  // The names bind in the order in which Off declares its members, so reordering that struct would
  // silently swap the title and the explanation.
  for (const auto& [readiness, pulled, title, why] :
       std::vector<Off>{{SemanticReadiness::modelCannotEmbed, false, "Search by meaning is off",
                         "The local AI server’s embedding model can’t compute embeddings."},
                        {SemanticReadiness::unknown, false, "Search by meaning is off",
                         "The embedding request failed; it is tried again in a moment."},
                        {SemanticReadiness::unknown, true, "The model downloaded but didn’t load",
                         "The local AI server couldn’t load it; it is tried again in a moment."}}) {
    // No semantic result and no offer are set, so readiness and pulled alone decide the row. The
    // unknown state appears twice in the table to show that pulled changes both title and reason.
    CommandPaletteView::Inputs in;
    in.actions = &actions;
    in.history = &history;
    in.query = "disk";
    in.readiness = readiness;
    in.pulled = pulled;
    const auto rows = CommandPaletteView::deriveRows(in);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().id, "semantic-off");
    EXPECT_EQ(rows.back().title, title);
    EXPECT_EQ(rows.back().subtitle, why);
    // The explanation can be read but not chosen, so the arrows and Return have to pass over it.
    EXPECT_EQ(rows.back().selectableIndex, std::nullopt);
  }
  // Neither of these states is a failure, so nothing is explained and the list stays empty.
  for (const auto readiness : {SemanticReadiness::untried, SemanticReadiness::ready}) {
    CommandPaletteView::Inputs in;
    in.actions = &actions;
    in.history = &history;
    in.query = "disk";
    in.readiness = readiness;
    EXPECT_TRUE(CommandPaletteView::deriveRows(in).empty());
  }
  // Clamping of the stored selection.
  EXPECT_EQ(CommandPaletteView::clamped(-3, 4), 0u);
  // With four rows the last index is 3, so 9 becomes 3 and -3 becomes 0. With no rows the answer
  // is still 0, which is not a valid index, so a caller has to look at the count first.
  EXPECT_EQ(CommandPaletteView::clamped(9, 4), 3u);
  EXPECT_EQ(CommandPaletteView::clamped(2, 0), 0u);
}

// Runs the real window and AppState over a temporary home. A test calls start() once, then open()
// to bring the palette up through its menu item.
class CommandPaletteTest : public ::testing::Test {
 public:
  CommandPaletteTest() : scoped_(home_.path()) { testing::prepareAppTestHome(home_.path()); }
  // Takes things down in an order that the members' own destruction would not give: app_ is
  // declared last and would go first, while the window still follows it. The short pump lets work
  // queued by terminate() run while both exist, and the final drain empties the queue after they
  // are gone. If start() was never called there is nothing to take down.
  ~CommandPaletteTest() override {
    if (app_) {
      app_->terminate();
      pump(50ms);
      window_.reset();
      app_.reset();
      main_.drain();
    }
    ::unsetenv("XDG_RUNTIME_DIR");
  }

 protected:
  // The order matters: the onboarding flag is set before anything reads the defaults, the window
  // exists before the environment that takes its pointer, and the window follows the state before
  // it is shown.
  AppState& start() {
    const auto data = home_.path() / "data";
    defaults_.set(DefaultsKeys::onboardingComplete, true);  // past the first-run sheet
    configuration_ = std::make_unique<ConfigurationManager>(data / "config.json", defaults_);
    window_ = std::make_unique<MainTerminalWindow>();
    auto environment = testing::appTestEnvironment(main_, defaults_, data, window_.get());
    // A raw pointer, so the manager has to outlive the AppState; it does, because configuration_
    // is declared before app_ and the destructor resets only the window and the app.
    environment.configurationManager = configuration_.get();
    app_ = std::make_unique<AppState>(std::move(environment));
    window_->follow(*app_);
    window_->show();
    pump(50ms);
    return *app_;
  }
  void pump(std::chrono::milliseconds d) { testing::MainLoopPump{main_}.pump(d); }
  bool until(const std::function<bool()>& done) { return testing::MainLoopPump{main_}.until(done, 30s); }
  // Searches afresh on each call and skips hidden palettes, so a closed one that is still a child
  // of the window does not count as shown.
  CommandPaletteView* shown() const {
    for (auto* d : window_->findChildren<CommandPaletteView*>())
      if (d->isVisible()) return d;
    return nullptr;
  }
  // Descends into submenus and records only their leaves. Entries are keyed by visible text, so of
  // two items with the same text the one visited last determines the value.
  void collect(QMenu* menu, std::map<QString, bool>& enabled) {
    for (QAction* a : menu->actions()) {
      if (a->menu())
        collect(a->menu(), enabled);
      else if (!a->isSeparator())
        enabled[a->text()] = a->isEnabled();
    }
  }
  // Looks just one level below the menu bar, unlike collect(); moving the item into a submenu
  // would make this return null.
  QAction* paletteItem() {
    for (QAction* top : window_->menuBar()->actions())
      if (top->menu())
        for (QAction* i : top->menu()->actions())
          if (i->text() == "Command Palette…") return i;
    return nullptr;
  }
  // Goes through the menu item as a user would. Null means that the item is absent or disabled, or
  // that no palette became visible in time, so callers assert on the result before using it.
  CommandPaletteView* open() {
    QAction* item = paletteItem();
    if (!item || !item->isEnabled()) return nullptr;
    item->trigger();
    return until([&] { return shown() != nullptr; }) ? shown() : nullptr;
  }

  // Members are destroyed in reverse order, so the home directory, the queue and the defaults
  // outlast the objects declared after them that use them.
  testing::TempDir home_;
  testing::ScopedHome scoped_;
  DrainableMainQueue main_;
  AppDefaults defaults_;
  std::unique_ptr<ConfigurationManager> configuration_;
  std::unique_ptr<MainTerminalWindow> window_;
  std::unique_ptr<AppState> app_;
};

// An action is offered exactly where the menu item for the same operation is
// enabled; the two without a menu item go by the model's own operation.
TEST_F(CommandPaletteTest, OffersExactlyTheActionsWhoseMenuItemsAreEnabled) {
  AppState& app = start();
  QAction* item = paletteItem();
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  EXPECT_EQ(item->shortcut(), QKeySequence(QString::fromUtf8(shortcuts::keys(ShortcutCommand::commandPalette).data())));
  std::map<QString, bool> enabled;
  // The menus are read before the palette opens, so they describe the window as it was when the
  // palette was asked for.
  for (QAction* top : window_->menuBar()->actions())
    if (top->menu()) collect(top->menu(), enabled);
  CommandPaletteView* palette = open();
  ASSERT_NE(palette, nullptr);
  std::set<std::string> offered;
  for (const auto& a : palette->offered()) offered.insert(a.id);
  // Holds seventeen ids; the other two, clear-context and settings, are dealt with separately
  // below. A new catalog entry has to be added here or there, since at() throws for an unknown id.
  const std::map<std::string, QString> menuTitle{
      {"manage-models", "Model Manager…"},
      {"history", "Command History…"},
      {"runbooks", "Runbooks…"},
      {"fix-last", "Fix Last Command"},
      {"explain-last", "Explain Last Output"},
      {"new-tab", "New Tab"},
      {"split-right", "Split Right"},
      {"split-down", "Split Down"},
      {"security-log", "Security Log…"},
      {"set-up-ai", "Set Up AI…"},
      {"shortcuts", "Keyboard Shortcuts…"},
      {"manual", "Korvex Manual…"},
      {"agent-help", "Using the Agent…"},
      {"safety-profile-personal", "Personal"},
      {"safety-profile-work", "Work"},
      {"safety-profile-production", "Production"},
      {"safety-profile-lockedDown", "Locked Down"},
  };
  for (const auto& action : PaletteCatalog::actions()) {
    if (action.id == "clear-context") {
      EXPECT_TRUE(offered.contains(action.id));
    } else if (action.id == "settings") {
      EXPECT_EQ(offered.contains(action.id), app.presentsSettings());
    } else {
      const QString& title = menuTitle.at(action.id);
      // Fatal, because the lookup on the next line would insert a title that is not in the menus
      // as disabled, and a renamed menu item could then pass for an action rightly left out.
      ASSERT_TRUE(enabled.contains(title)) << title.toStdString();
      EXPECT_EQ(offered.contains(action.id), enabled[title]) << action.id;
    }
  }
  // The selected row, and only it, stands out.
  ASSERT_GE(palette->list()->count(), 2);
  // Samples one rendered pixel near the row's upper right corner. The colours are only compared
  // with each other, so the check does not depend on a particular theme.
  auto fill = [&](int row) {
    QWidget* w = palette->list()->itemWidget(palette->list()->item(row));
    return w->grab().toImage().pixelColor(w->width() - 2, 1);
  };
  EXPECT_NE(fill(0), fill(1));
  QTest::keyClick(palette->searchField(), Qt::Key_Down);
  EXPECT_NE(fill(1), fill(0));
  EXPECT_EQ(fill(0), fill(2));
  QTest::keyClick(palette->searchField(), Qt::Key_Up);
  // The comparison above would also hold if both sides were disabled; these two make sure that
  // real actions are on offer in a running session.
  EXPECT_TRUE(offered.contains("history"));
  EXPECT_TRUE(offered.contains("split-right"));
  testing::savePicture(*palette, "command-palette");
  QTest::keyClick(palette->searchField(), Qt::Key_Escape);
  // Waits for the widget and for the state's own record of the open sheet, since closing one
  // without the other would leave the two in disagreement.
  ASSERT_TRUE(until([&] { return shown() == nullptr && !app.isShown(AppState::Sheet::palette); }));
}

// Typing filters, the arrows stop at the ends, Return carries the action out
// after the sheet has closed; a history row is loaded into the input line and
// stands there as a proposal, not run.
TEST_F(CommandPaletteTest, ReturnRunsTheSelectedActionAndLoadsAHistoryRowWithoutRunningIt) {
  AppState& app = start();
  CommandPaletteView* palette = open();
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(palette->searchField()->hasFocus() || QApplication::focusWidget() == palette->searchField());
  QTest::keyClicks(palette->searchField(), "split");
  ASSERT_EQ(palette->selectableCount(), 2u);
  QTest::keyClick(palette->searchField(), Qt::Key_Up);
  EXPECT_EQ(palette->selectedIndex(), 0u);
  // Two presses with two rows: the first moves from 0 to 1, and the second has to stay at 1
  // instead of wrapping round to 0.
  QTest::keyClick(palette->searchField(), Qt::Key_Down);
  QTest::keyClick(palette->searchField(), Qt::Key_Down);
  EXPECT_EQ(palette->selectedIndex(), 1u);
  QTest::keyClick(palette->searchField(), Qt::Key_Backspace);  // a change of the query resets the selection
  EXPECT_EQ(palette->selectedIndex(), 0u);
  // Completes "split" again, so that Return acts on the first of the two split rows.
  QTest::keyClick(palette->searchField(), Qt::Key_T);
  const std::size_t panes = app.sessions().size();
  QTest::keyClick(palette->searchField(), Qt::Key_Return);
  // The action is carried out after closing, so the test waits for both the hidden palette and
  // exactly one more session than was counted before.
  ASSERT_TRUE(until([&] { return shown() == nullptr && app.sessions().size() == panes + 1; }));
  EXPECT_FALSE(app.isShown(AppState::Sheet::palette));

  ASSERT_NE(app.focusedSession(), nullptr);
  // Written straight into the history without being typed or run, so the text can reach the input
  // line only through the palette.
  app.history().addCommand("touch palette-was-run", false, std::nullopt, "/tmp", std::chrono::system_clock::now());
  palette = open();
  ASSERT_NE(palette, nullptr);
  palette->searchField()->setText("PALETTE-WAS");
  ASSERT_FALSE(palette->rows().empty());
  EXPECT_EQ(palette->rows()[0].source, Source::recent);
  EXPECT_EQ(palette->rows()[0].title, "touch palette-was-run");
  QTest::keyClick(palette->searchField(), Qt::Key_Return);
  ASSERT_TRUE(until([&] { return shown() == nullptr; }));
  EXPECT_EQ(app.focusedSession()->inputModel().input(), "touch palette-was-run");
  EXPECT_EQ(app.focusedSession()->inputModel().phase(), InputModel::Phase::proposal);
}

}  // namespace
}  // namespace korvex
