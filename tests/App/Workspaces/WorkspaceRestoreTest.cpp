/*
 * These tests follow a window layout to disk and back. Capture turns the live tabs and pane trees
 * into a saved form that swaps ids for indexes and directories, persistence writes that form as
 * JSON, the plan step cuts what was read down to a pane budget and valid ranges, and rebuild asks
 * a factory for one new session per pane. The first tests work on values in memory. The
 * LastSessionFile fixture gives the later ones a folder of their own, where real files, real
 * shells and killed child processes are used.
 */
#include "App/Workspaces/WorkspaceRestore.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "App/Workspaces/WorkspaceCapture.hpp"
#include "App/Workspaces/WorkspacePersistence.hpp"
#include "App/Workspaces/WorkspaceStore.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Terminal/ShellSession.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using testing::readFile;
using testing::writeFile;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

SavedPaneNode leaf(std::optional<std::string> d = std::nullopt) { return SavedPaneNode::leaf(std::move(d)); }
// The saved tree keeps the ratio exactly as given, even infinite or not a number. The plan and
// live tree tests rely on this to feed in values that must be corrected later.
SavedPaneNode V(double r, SavedPaneNode a, SavedPaneNode b) {
  return SavedPaneNode::split(SplitAxis::vertical, r, std::move(a), std::move(b));
}

// A tab of `panes` leaves side by side, named "/p0", "/p1", ….
SavedTab tabOf(int panes, std::int64_t focused = 0, const std::string& prefix = "/p") {
  SavedPaneNode root = leaf(prefix + "0");
  // Each step makes the tree so far the first child of a new split, so the tree grows to the left
  // while its leaves stay in order. Three panes give ((/p0 | /p1) | /p2), and a count below 1
  // still gives the single leaf "/p0".
  for (int i = 1; i < panes; ++i) root = V(0.5, std::move(root), leaf(prefix + std::to_string(i)));
  return {std::move(root), focused};
}

// Counts are listed in tab order. The budget tests tell by them which tabs were kept, so tabs that
// must be told apart need different sizes.
std::vector<std::size_t> paneCounts(const SavedWorkspace& w) {
  std::vector<std::size_t> out;
  for (const auto& t : w.tabs) out.push_back(t.root.leafCount());
  return out;
}

// --- Capture -------------------------------------------------------------------

TEST(WorkspaceCaptureTest, CapturesDirectoriesFocusAndRatiosAsTheyAre) {
  const Uuid t1 = Uuid::random(), t2 = Uuid::random(), a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
  // The ratio 0.97 lies outside the 0.1 to 0.9 that splitFocused keeps to. Capture must copy it
  // unchanged, because ranges are applied when a workspace is restored.
  WorkspaceLayout layout(
      {TabLayout(t1, PaneNode::split(SplitAxis::horizontal, 0.97, PaneNode::leaf(a), PaneNode::leaf(b)), b),
       TabLayout(t2, PaneNode::leaf(c), Uuid::random())},  // a focus that names no leaf
      t2);
  // Only pane a has a known directory. For the others the lookup gives nothing, and capture must
  // then save a leaf without a directory and still keep the pane.
  auto dirs = [&](const Uuid& id) -> std::optional<std::string> {
    if (id == a) return "/home/u/src";
    return std::nullopt;
  };
  const SavedWorkspace saved = WorkspaceCapture::capture(layout, dirs);
  // Pane b is the second leaf of its tab, so its focus is saved as index 1. The second tab's focus
  // matches no leaf and falls back to 0. The active tab t2 is second, hence the last 1.
  const SavedWorkspace expected{
      {{SavedPaneNode::split(SplitAxis::horizontal, 0.97, leaf("/home/u/src"), leaf()), 1}, {leaf(), 0}}, 1};
  EXPECT_EQ(saved, expected);

  // An active id that names no tab and a missing active id both fall back to index 0, so the saved
  // index is a number in every case.
  layout.activeTabID = Uuid::random();
  EXPECT_EQ(WorkspaceCapture::capture(layout, dirs).activeTabIndex, 0);
  layout.activeTabID.reset();
  EXPECT_EQ(WorkspaceCapture::capture(layout, dirs).activeTabIndex, 0);
  EXPECT_EQ(WorkspaceCapture::capture(WorkspaceLayout({}, std::nullopt), dirs), SavedWorkspace{});
}

// --- Plan and live trees -----------------------------------------------------------

TEST(WorkspaceRestoreTest, PlanKeepsWholeTabsWithinTheBudget) {
  // Tabs are taken in order, and one that does not fit is skipped whole without ending the search.
  // With 30, 30 and 10 panes and a budget of 50, the first leaves 20, the second is too big and
  // the third still fits. With a budget of 0, counted as 1, the tab of 2 is skipped, the first
  // single pane uses up the budget and the last finds nothing left.
  const struct {
    std::vector<int> panes;
    std::int64_t maxPanes;
    std::vector<std::size_t> kept;  // empty: nothing
  } cases[] = {
      {{30, 30, 10}, 50, {30, 10}},
      {{51}, 50, {}},
      {{50}, 50, {50}},
      {{49, 2, 1}, 50, {49, 1}},
      {{2, 1, 1}, 0, {1}},  // a budget below 1 counts as 1
      {{1, 1}, -5, {1}},
      {{}, 50, {}},
  };
  for (const auto& c : cases) {
    SavedWorkspace w;
    for (int n : c.panes) w.tabs.push_back(tabOf(n));
    auto planned = WorkspaceRestore::plan(w, c.maxPanes);
    // When no tab fits, plan returns no value at all instead of a workspace without tabs, so there
    // is nothing to dereference for these cases.
    if (c.kept.empty()) {
      EXPECT_FALSE(planned) << c.panes.size();
      continue;
    }
    ASSERT_TRUE(planned);
    EXPECT_EQ(paneCounts(*planned), c.kept);
  }
  SavedWorkspace fifty;
  fifty.tabs.push_back(tabOf(30));
  fifty.tabs.push_back(tabOf(30));
  fifty.tabs.push_back(tabOf(10));
  EXPECT_EQ(paneCounts(*WorkspaceRestore::plan(fifty)), (std::vector<std::size_t>{30, 10}));  // the default budget
  EXPECT_EQ(WorkspaceRestore::defaultMaxPanes, 50);
}

TEST(WorkspaceRestoreTest, PlanBringsIndexesAndRatiosIntoRange) {
  const struct {
    // Once the 60-pane tab is dropped, two tabs remain and the valid indexes are 0 and 1. So 7 and
    // 2 come down to 1 and -3 goes up to 0. Index 1, which named the dropped tab, now names the
    // 2-pane tab that moved into its place.
    std::int64_t active;
    std::int64_t expected;
  } actives[] = {{1, 1}, {7, 1}, {-3, 0}, {2, 1}, {0, 0}};
  for (const auto& c : actives) {
    // Tabs of 1, 60 (dropped) and 2 panes.
    SavedWorkspace w{{tabOf(1), tabOf(60), tabOf(2)}, c.active};
    EXPECT_EQ(WorkspaceRestore::plan(w)->activeTabIndex, c.expected) << c.active;
  }
  // Three leaves allow the focus indexes 0 to 2, so 5 becomes 2 and -1 becomes 0.
  for (const auto& [focused, expected] : std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 2}, {-1, 0}, {1, 1}}) {
    SavedWorkspace w{{tabOf(3, focused)}, 0};
    EXPECT_EQ(WorkspaceRestore::plan(w)->tabs[0].focusedLeafIndex, expected) << focused;
  }
  // Finite ratios move to the nearer bound, 0.1 or 0.9. Infinite ones are not treated as very
  // large or very small: like NaN they become an even 0.5.
  const struct {
    double saved, planned;
  } ratios[] = {{0.95, 0.9}, {0.05, 0.1}, {kInf, 0.5}, {-kInf, 0.5}, {kNaN, 0.5}, {0.3, 0.3}};
  for (const auto& c : ratios) {
    // The same bad ratio sits in the outer and the inner split, so a correction applied to the
    // root alone would fail.
    SavedWorkspace w{{{V(c.saved, leaf(), V(c.saved, leaf(), leaf())), 0}}, 0};
    const SavedWorkspace planned = *WorkspaceRestore::plan(w);
    const auto& root = *planned.tabs[0].root.asSplit();
    EXPECT_EQ(root.ratio, c.planned) << c.saved;
    EXPECT_EQ(root.second->asSplit()->ratio, c.planned) << c.saved;  // at every depth
  }
}

TEST(WorkspaceRestoreTest, LiveTreeTakesTheIdsInLeafOrder) {
  const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
  const SavedPaneNode saved = V(kNaN, leaf("/x"), SavedPaneNode::split(SplitAxis::horizontal, 0.95, leaf(), leaf()));
  // The tree has three leaves, and both two and four ids are refused. A tree is built only when
  // the number of ids matches exactly, so no pane lacks a session and no session is left without a
  // pane.
  EXPECT_FALSE(WorkspaceRestore::liveTree(saved, {a, b}));
  EXPECT_FALSE(WorkspaceRestore::liveTree(saved, {a, b, c, Uuid::random()}));
  auto live = WorkspaceRestore::liveTree(saved, {a, b, c});
  ASSERT_TRUE(live);
  // NaN given straight to the live tree becomes 0.1 (the tree's own clamp).
  EXPECT_EQ(*live, PaneNode::split(SplitAxis::vertical, 0.1, PaneNode::leaf(a),
                                   PaneNode::split(SplitAxis::horizontal, 0.9, PaneNode::leaf(b), PaneNode::leaf(c))));
}

// Makes a session id per pane and notes where each was to start.
struct RecordingFactory : RestoreSessionFactory {
  // Directory and id are added in the same call, so directories[n] and made[n] belong to the same
  // pane, and the position shows the order in which rebuild asked for it.
  Uuid makeSession(const std::optional<std::string>& directory) override {
    directories.push_back(directory);
    made.push_back(Uuid::random());
    return made.back();
  }
  std::vector<std::optional<std::string>> directories;
  std::vector<Uuid> made;
};

TEST(WorkspaceRestoreTest, RebuildMakesOneSessionPerPane) {
  RecordingFactory factory;
  // Two, one and three panes give six sessions, created tab by tab in leaf order: made[0] and
  // made[1] for the first tab, made[2] for the second, made[3] to made[5] for the third. The focus
  // index 1 of the first tab is therefore made[1], and index 2 of the third tab is made[5].
  SavedWorkspace planned{{tabOf(2, 1, "/a"), tabOf(1, 0, "/b"), tabOf(3, 2, "/c")}, 2};
  auto rebuilt = WorkspaceRestore::rebuild(planned, factory);
  ASSERT_TRUE(rebuilt.layout);
  EXPECT_EQ(factory.directories, (std::vector<std::optional<std::string>>{"/a0", "/a1", "/b0", "/c0", "/c1", "/c2"}));
  EXPECT_EQ(rebuilt.keptSessions, factory.made);
  EXPECT_TRUE(rebuilt.discardedSessions.empty());
  const WorkspaceLayout& l = *rebuilt.layout;
  ASSERT_EQ(l.tabs.size(), 3u);
  EXPECT_EQ(l.activeTabID, l.tabs[2].id);
  EXPECT_EQ(l.tabs[0].focusedSessionID, factory.made[1]);
  EXPECT_EQ(l.tabs[2].focusedSessionID, factory.made[5]);
  EXPECT_EQ(l.allSessionIDs(), factory.made);
  EXPECT_NE(l.tabs[0].id, l.tabs[1].id);

  // A tab whose focus names no pane is dropped, its sessions handed back;
  // with no usable tab left nothing is kept at all.
  RecordingFactory second;
  // Rebuild does not correct indexes itself. Focus 5 in a tab of two panes gets this far because
  // plan, which would make it 1, is not called here. The sessions already made for the tab must
  // come back so that the caller can end them.
  auto partial = WorkspaceRestore::rebuild({{tabOf(2, 5), tabOf(1, 0)}, 0}, second);
  ASSERT_TRUE(partial.layout);
  EXPECT_EQ(partial.layout->tabs.size(), 1u);
  EXPECT_EQ(partial.discardedSessions, (std::vector<Uuid>{second.made[0], second.made[1]}));
  RecordingFactory third;
  // The tab's own focus is valid here, but the active index 3 names no tab. That alone leaves no
  // layout, and both sessions are handed back.
  auto none = WorkspaceRestore::rebuild({{tabOf(2, 0)}, 3}, third);
  EXPECT_FALSE(none.layout);
  EXPECT_TRUE(none.keptSessions.empty());
  EXPECT_EQ(none.discardedSessions, third.made);
}

// --- The last-session file -----------------------------------------------------------

class LastSessionFile : public ::testing::Test {
 protected:
  // The match is on the start of the name, so a set-aside file with something added after
  // "unreadable" is counted too.
  std::vector<stdfs::path> setAside() const {
    std::vector<stdfs::path> out;
    for (const auto& e : stdfs::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with("lastSession.json.unreadable")) out.push_back(e.path());
    return out;
  }
  // The one leaf has an empty directory, not a missing one, so that the encoded text contains the
  // key and the pair of quotes that ofSize pads.
  static std::string shell() { return saved_workspace_json::encode(SavedWorkspaceEnvelope{1, {{{leaf(""), 0}}, 0}}); }
  // A valid envelope padded through its one directory to exactly `size` bytes.
  static std::string ofSize(std::size_t size) {
    std::string text = shell();
    // The searched text is 14 characters long, and offset 13 is its closing quote, so the padding
    // lands between the two quotes.
    const std::size_t at = text.find(R"("directory":"")") + 13;
    // Each 'd' takes one byte and needs no escape, so the text grows to exactly the wanted size.
    // That size must not be below the length of shell(), or the unsigned subtraction wraps around.
    text.insert(at, std::string(size - shell().size(), 'd'));
    return text;
  }

  testing::TempDir dir;
  stdfs::path file = dir / "lastSession.json";
};

TEST_F(LastSessionFile, RoundTripAtomicAnd0600) {
  // The directory holds a non-ASCII letter, brackets and quotes, so the round trip also covers
  // escaping, and two leaves without a directory must come back without one.
  const SavedWorkspace w{{tabOf(3, 2), {V(0.25, leaf(), leaf("/ü [x] \"q\"")), 1}}, 1};
  ::umask(022);
  WorkspacePersistence::saveLastSession(w, file);
  EXPECT_EQ(WorkspacePersistence::loadLastSession(file), w);
  // Under the umask 022 an ordinary new file would get 0644, so 0600 shows that the writer
  // restricts the mode itself.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(json::parse(readFile(file))["schemaVersion"], 1);
  EXPECT_FALSE(WorkspacePersistence::loadLastSession(dir / "missing.json"));
  // A folder that cannot be written to: the old file stays whole.
  WorkspacePersistence::saveLastSession(SavedWorkspace{}, dir / "no" / "such" / "lastSession.json");
  // Reaching this line also shows that saveLastSession does not throw when it cannot write.
  EXPECT_EQ(WorkspacePersistence::loadLastSession(file), w);
}

TEST_F(LastSessionFile, SizeNestingAndSchemaFixtures) {
  // The limits are tested on both sides. The top-level object counts as one level, so 511 arrays
  // inside it make 512 and are read, while 512 arrays make 513 and are refused. A schema above 1
  // is refused, whereas 0 and -1 are read. The unknown key "pad" does not stop a file from being
  // read.
  const struct {
    const char* name;
    std::string text;
    bool read;
  } cases[] = {
      {"5,000,000 bytes", ofSize(5'000'000), true},
      {"5,000,001 bytes", ofSize(5'000'001), false},
      {"nested 512",
       R"({"schemaVersion":1,"pad":)" + std::string(511, '[') + std::string(511, ']') +
           R"(,"workspace":{"tabs":[],"activeTabIndex":0}})",
       true},
      {"nested 513",
       R"({"schemaVersion":1,"pad":)" + std::string(512, '[') + std::string(512, ']') +
           R"(,"workspace":{"tabs":[],"activeTabIndex":0}})",
       false},
      {"schema 2", R"({"schemaVersion":2,"workspace":{"tabs":[],"activeTabIndex":0}})", false},
      {"schema 0", R"({"schemaVersion":0,"workspace":{"tabs":[],"activeTabIndex":0}})", true},
      {"schema -1", R"({"schemaVersion":-1,"workspace":{"tabs":[],"activeTabIndex":0}})", true},
      {"undecodable", R"({"schemaVersion":1,"workspace":{"tabs":[{"root":{"leaf":{}}}],"activeTabIndex":0}})", false},
  };
  for (const auto& c : cases) {
    writeFile(file, c.text);
    // The size cases differ by a single byte, so the file on disk must have exactly the length of
    // the text.
    ASSERT_EQ(stdfs::file_size(file), c.text.size());
    EXPECT_EQ(WorkspacePersistence::loadLastSession(file).has_value(), c.read) << c.name;
    // A refused file is set aside, so the next save cannot lose it.
    EXPECT_EQ(stdfs::exists(file), c.read) << c.name;
    if (!c.read) {
      ASSERT_EQ(setAside().size(), 1u) << c.name;
      EXPECT_EQ(readFile(setAside()[0]), c.text) << c.name;
      // Removing the set-aside copy lets the next refused case expect exactly one again.
      stdfs::remove(setAside()[0]);
    }
  }
  // The 5,000,000-byte file is read whole.
  writeFile(file, ofSize(5'000'000));
  auto w = WorkspacePersistence::loadLastSession(file);
  ASSERT_TRUE(w);
  // The directory consists of the padding alone, so its length shows that nothing was cut off.
  EXPECT_EQ(w->tabs[0].root.asLeaf()->directory->size(), 5'000'000 - shell().size());
}

TEST_F(LastSessionFile, LaunchPlanHonoursTheSetting) {
  AppDefaults defaults;
  EXPECT_FALSE(WorkspaceRestore::launchPlan(defaults, file));  // no file: one fresh session
  // The 51-pane tab is over the default budget of 50 and is dropped, which leaves the tab of two.
  SavedWorkspace w{{tabOf(51), tabOf(2, 1)}, 0};
  WorkspacePersistence::saveLastSession(w, file);
  // Nothing has been set in defaults yet, so this also shows that restoring is on unless it is
  // turned off.
  auto planned = WorkspaceRestore::launchPlan(defaults, file);
  ASSERT_TRUE(planned);
  EXPECT_EQ(paneCounts(*planned), std::vector<std::size_t>{2});
  defaults.set(DefaultsKeys::restoreLastSession, "no");  // not a boolean: still on
  EXPECT_TRUE(WorkspaceRestore::launchPlan(defaults, file));
  defaults.set(DefaultsKeys::restoreLastSession, false);
  EXPECT_FALSE(WorkspaceRestore::launchPlan(defaults, file));
  defaults.set(DefaultsKeys::restoreLastSession, true);
  WorkspacePersistence::saveLastSession({{tabOf(51)}, 0}, file);
  EXPECT_FALSE(WorkspaceRestore::launchPlan(defaults, file));  // nothing fits
}

// A folder deleted since the save still gives its pane; the real shell of
// that pane starts where a new session starts by default.
TEST_F(LastSessionFile, ADeletedFolderStillGivesItsPane) {
  testing::widgetApp();
  testing::TempDir home;
  // The home folder is pointed at a temporary one, so the place where the second shell falls back
  // to is known. The guard is declared after that folder and is therefore destroyed before it.
  testing::ScopedHome scoped(home.path());
  const stdfs::path kept = dir / "kept", gone = dir / "gone";
  stdfs::create_directories(kept);
  stdfs::create_directories(gone);

  const Uuid a = Uuid::random(), b = Uuid::random();
  WorkspaceLayout layout(Uuid::random(), a);
  layout.splitFocused(SplitAxis::vertical, b, 0.5);
  WorkspacePersistence::saveLastSession(
      WorkspaceCapture::capture(layout, [&](const Uuid& id) { return (id == a ? kept : gone).string(); }), file);
  // The order matters: the folder exists while its path is captured and saved, and is gone before
  // the plan is read back.
  stdfs::remove(gone);

  struct ShellFactory : RestoreSessionFactory {
    Uuid makeSession(const std::optional<std::string>& directory) override {
      TerminalConfiguration config;
      config.shell = "/bin/sh";
      shells.push_back(std::make_unique<ShellSession>(main, config, directory));
      ids.push_back(Uuid::random());
      return ids.back();
    }
    // The queue is declared before the shells that are built with it, so it is destroyed after
    // them.
    DrainableMainQueue main;
    std::vector<std::unique_ptr<ShellSession>> shells;
    std::vector<Uuid> ids;
  } factory;

  auto planned = WorkspaceRestore::launchPlan(AppDefaults(), file);
  ASSERT_TRUE(planned);
  auto rebuilt = WorkspaceRestore::rebuild(*planned, factory);
  ASSERT_TRUE(rebuilt.layout);
  EXPECT_EQ(rebuilt.layout->allSessionIDs().size(), 2u);
  // Splitting moved the focus to the new pane b, the second leaf, so the second session made must
  // have it.
  EXPECT_EQ(rebuilt.layout->focusedSessionID(), factory.ids[1]);
  for (auto& shell : factory.shells) shell->startIfNeeded();
  EXPECT_EQ(factory.shells[0]->currentDirectory(), kept.string());
  EXPECT_EQ(factory.shells[1]->currentDirectory(), home.path().string());
  for (auto& shell : factory.shells) shell->shutdown();
  factory.main.drain();
}

// A writer killed at any moment leaves the previous file or the new one,
// whole: the last session and the named workspaces alike.
TEST_F(LastSessionFile, AKilledWriterNeverLeavesATornFile) {
  // Two large layouts, so each write takes a while.
  const SavedWorkspace one{{tabOf(40, 0, "/one/" + std::string(20'000, 'x'))}, 0};
  // Forty panes with paths of over 20,000 characters make some 800,000 bytes, which stays below
  // the 5,000,000 a load accepts. The layouts differ in every path, so a mixture of both equals
  // neither.
  const SavedWorkspace two{{tabOf(40, 1, "/two/" + std::string(20'000, 'y'))}, 0};
  const stdfs::path named = dir / "workspaces.json";
  // The parent writes a whole file first, because every round expects to read one, even if the
  // child dies before finishing its first write.
  WorkspacePersistence::saveLastSession(one, file);
  // The pattern matches the temporaries of both files, since a kill may land in the writing of
  // either.
  auto temporaries = [&] {
    std::vector<stdfs::path> out;
    for (const auto& e : stdfs::directory_iterator(dir.path()))
      if (e.path().filename().string().find(".json.tmp-") != std::string::npos) out.push_back(e.path());
    return out;
  };
  int killedMidWrite = 0;
  std::size_t temporariesBefore = 0;
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // This store does not load the existing file. Its list starts empty and each upsert replaces
      // "Big", so the parent can expect exactly one entry. The loop has no exit: the child must
      // not return into the test runner and ends only by being killed.
      WorkspaceStore store;
      store.setAutosaveURL(named);
      for (int i = 0;; ++i) {
        WorkspacePersistence::saveLastSession(i % 2 ? one : two, file);
        store.upsert("Big", i % 2 ? two : one);
      }
    }
    // Once a write is under way, kill at a point that differs by round.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // More temporaries than earlier rounds left behind means that a write has begun. The deadline
    // keeps the test from hanging if none appears.
    while (temporaries().size() <= temporariesBefore && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Round 0 kills at once and round 11 after 4.4 milliseconds, so the kills are spread over
    // different stages of the writing.
    std::this_thread::sleep_for(std::chrono::microseconds(round * 400));
    ::kill(child, SIGKILL);
    // Waiting for the child ensures that it is gone and cannot change the files while they are
    // checked.
    int status = 0;
    ::waitpid(child, &status, 0);
    auto read = WorkspacePersistence::loadLastSession(file);
    ASSERT_TRUE(read) << "round " << round;
    EXPECT_TRUE(*read == one || *read == two) << "round " << round;
    // An early kill can come before the named file was first completed, so its absence is no
    // failure.
    if (stdfs::exists(named)) {
      WorkspaceStore store;
      ASSERT_NO_THROW(store.load(named)) << "round " << round;
      ASSERT_EQ(store.entries().size(), 1u);
      EXPECT_TRUE(store.entries()[0].workspace == one || store.entries()[0].workspace == two);
    }
    // A torn file would have been refused and set aside, so this folder check backs up the reads
    // above.
    EXPECT_TRUE(setAside().empty());
    // A killed writer cannot remove its temporary, so one more than before marks a kill in the
    // middle of a write. The new count is the baseline for the next round.
    const std::size_t left = temporaries().size();
    killedMidWrite += left > temporariesBefore ? 1 : 0;
    temporariesBefore = left;
  }
  // Most kills land inside a write (the loop does little else).
  EXPECT_GT(killedMidWrite, 0);
  // Loading removes what the killed writers left once it is a minute old; a
  // younger one may be another process's write in flight.
  EXPECT_FALSE(temporaries().empty());
  WorkspacePersistence::loadLastSession(file);
  WorkspaceStore().load(named);
  EXPECT_FALSE(temporaries().empty());
  // Setting the times back two minutes takes the place of waiting until the files are old enough
  // to be removed.
  for (const auto& t : temporaries())
    stdfs::last_write_time(t, stdfs::file_time_type::clock::now() - std::chrono::minutes(2));
  WorkspacePersistence::loadLastSession(file);
  WorkspaceStore().load(named);
  EXPECT_TRUE(temporaries().empty());
}

}  // namespace
}  // namespace korvex
