#include "App/Windows/WindowRouting.hpp"

#include <gtest/gtest.h>

#include <set>

#include "App/Windows/SheetHost.hpp"

namespace korvex {
namespace {

// The application's windows: `open` in the order the application keeps them.
struct FakeWindows : ApplicationWindows {
  const void* keyWindow() const override { return key; }
  const void* mainWindow() const override { return main; }
  void performClose(const void* window) override {
    closed.push_back(window);
    if (key == window) key = nullptr;
    if (main == window) main = nullptr;  // held weakly: gone once closed
  }
  const void* key = nullptr;
  const void* main = nullptr;
  std::vector<const void*> closed;
};

struct Fixture {
  int mainWindow = 0, securityLog = 0, manual = 0;
  FakeWindows windows;
  WindowRouting routing;
  Uuid a = Uuid::random(), b = Uuid::random();
  std::optional<WorkspaceLayout> layout;
  Fixture() {
    windows.main = &mainWindow;
    layout.emplace(Uuid::random(), a);
    layout->splitFocused(SplitAxis::vertical, b, 0.5);
  }
};

TEST(ReferenceWindowTest, IdentifiersAndTitles) {
  using namespace reference_window;
  EXPECT_EQ(allCases.size(), 3u);
  const std::pair<const char*, const char*> expected[] = {
      {"manual", "Korvex Manual"}, {"keyboard-shortcuts", "Keyboard Shortcuts"}, {"security-log", "Security Log"}};
  for (std::size_t i = 0; i < allCases.size(); ++i) {
    EXPECT_EQ(toString(allCases[i]), expected[i].first);
    EXPECT_EQ(title(allCases[i]), expected[i].second);
    EXPECT_EQ(parse(expected[i].first), allCases[i]);
  }
  for (const char* other : {"security", "Manual", "main", "", "manual "}) EXPECT_FALSE(parse(other)) << other;
}

TEST(WindowRoutingTest, CloseCommandFollowsTheKeyWindow) {
  {  // The main window key: the focused pane only.
    Fixture f;
    f.windows.key = &f.mainWindow;
    EXPECT_EQ(f.routing.closePaneOrKeyWindow(f.layout, f.windows), std::vector<Uuid>{f.b});
    EXPECT_EQ(f.layout->allSessionIDs(), std::vector<Uuid>{f.a});
    EXPECT_TRUE(f.windows.closed.empty());
    // The last pane of the last tab: the layout empties (the caller then closes the window).
    EXPECT_EQ(f.routing.closePaneOrKeyWindow(f.layout, f.windows), std::vector<Uuid>{f.a});
    EXPECT_TRUE(f.layout->tabs.empty());
  }
  {  // The security log key, the main window behind it: the log closes, no pane does.
    Fixture f;
    f.windows.key = &f.securityLog;
    const auto before = *f.layout;
    EXPECT_TRUE(f.routing.closePaneOrKeyWindow(f.layout, f.windows).empty());
    EXPECT_EQ(f.windows.closed, std::vector<const void*>{&f.securityLog});
    EXPECT_EQ(*f.layout, before);
  }
  {  // No key window: nothing.
    Fixture f;
    EXPECT_TRUE(f.routing.closePaneOrKeyWindow(f.layout, f.windows).empty());
    EXPECT_TRUE(f.windows.closed.empty());
    EXPECT_EQ(f.layout->allSessionIDs().size(), 2u);
  }
  {  // The main window has gone: the close command goes to the key window.
    Fixture f;
    f.windows.key = &f.mainWindow;
    f.windows.performClose(&f.mainWindow);
    f.windows.key = &f.manual;
    EXPECT_FALSE(f.routing.keyWindowIsMain(f.windows));
    EXPECT_TRUE(f.routing.closePaneOrKeyWindow(f.layout, f.windows).empty());
    EXPECT_EQ(f.windows.closed.back(), &f.manual);
  }
  {  // Main key but no layout: nothing; the probe answers in place of the test.
    Fixture f;
    std::optional<WorkspaceLayout> none;
    f.windows.key = &f.mainWindow;
    EXPECT_TRUE(f.routing.closePaneOrKeyWindow(none, f.windows).empty());
    f.routing.keyWindowIsMainProbe = [] { return false; };
    EXPECT_TRUE(f.routing.closePaneOrKeyWindow(f.layout, f.windows).empty());
    EXPECT_EQ(f.windows.closed, std::vector<const void*>{&f.mainWindow});
    f.routing.keyWindowIsMainProbe = [] { return true; };
    f.windows.key = nullptr;
    EXPECT_EQ(f.routing.closePaneOrKeyWindow(f.layout, f.windows).size(), 1u);
  }
}

TEST(WindowRoutingTest, SeamsFollowKeyAndActiveStates) {
  WindowRouting app;
  int changes = 0;
  app.setOnKeyReferenceWindowChange([&] { ++changes; });
  std::vector<std::string> opened;
  auto opener = [&](const char* by) {
    return [&opened, by](const std::string& id) { opened.push_back(std::string(by) + ":" + id); };
  };

  app.openManual();  // no opener yet: nothing
  EXPECT_TRUE(opened.empty());
  app.setWindowOpener(opener("main"));  // the main window came on screen
  app.openManual();
  EXPECT_EQ(opened.back(), "main:manual");

  ReferenceWindowSeam manual(app, ReferenceWindow::manual, opener("manual"));
  ReferenceWindowSeam shortcuts(app, ReferenceWindow::keyboardShortcuts, opener("shortcuts"));
  ReferenceWindowSeam log(app, ReferenceWindow::securityLog, opener("log"));

  manual.appeared(ControlActiveState::key);
  EXPECT_EQ(app.keyReferenceWindow(), ReferenceWindow::manual);
  app.openSecurityLog();
  EXPECT_EQ(opened.back(), "manual:security-log");  // the latest window's opener
  shortcuts.appeared(ControlActiveState::inactive);
  EXPECT_EQ(app.keyReferenceWindow(), ReferenceWindow::manual);
  app.openKeyboardShortcuts();
  EXPECT_EQ(opened.back(), "shortcuts:keyboard-shortcuts");

  // Closing the shortcuts while the manual is key leaves the manual.
  shortcuts.disappeared();
  EXPECT_EQ(app.keyReferenceWindow(), ReferenceWindow::manual);
  EXPECT_TRUE(app.hasWindowOpener());  // never cleared

  // Key moves from the manual to the log, the two changes in either order.
  log.appeared(ControlActiveState::inactive);
  log.controlActiveStateChanged(ControlActiveState::key);
  manual.controlActiveStateChanged(ControlActiveState::inactive);
  EXPECT_EQ(app.keyReferenceWindow(), ReferenceWindow::securityLog);
  manual.controlActiveStateChanged(ControlActiveState::key);
  EXPECT_EQ(app.keyReferenceWindow(), ReferenceWindow::manual);
  log.controlActiveStateChanged(ControlActiveState::inactive);
  EXPECT_EQ(app.keyReferenceWindow(), ReferenceWindow::manual);

  // Active (main without key) counts; losing both to the terminal window clears it.
  manual.controlActiveStateChanged(ControlActiveState::active);
  EXPECT_EQ(app.keyReferenceWindow(), ReferenceWindow::manual);
  manual.controlActiveStateChanged(ControlActiveState::inactive);
  EXPECT_EQ(app.keyReferenceWindow(), std::nullopt);

  // Closing the key reference window clears it.
  log.controlActiveStateChanged(ControlActiveState::key);
  log.disappeared();
  EXPECT_EQ(app.keyReferenceWindow(), std::nullopt);
  app.resignKeyReference(ReferenceWindow::manual);  // names nothing: no change
  EXPECT_EQ(changes, 6);                            // only real changes are published
}

TEST(WindowRoutingTest, EscapeClosesTheKeyWindow) {
  FakeWindows windows;
  int manual = 0;
  WindowRouting::closeKeyWindow(windows);
  EXPECT_TRUE(windows.closed.empty());
  windows.key = &manual;
  WindowRouting::closeKeyWindow(windows);
  EXPECT_EQ(windows.closed, std::vector<const void*>{&manual});
}

// --- Sheet host -----------------------------------------------------------------

struct Window {
  std::string name;
  bool visible = true;
  bool canBecomeKey = true;
  bool isVisible() const { return visible; }
  bool canBecomeKeyWindow() const { return canBecomeKey; }
};

struct FakeDialog {
  ModalResponse runModal() {
    ++modalRuns;
    return 1000;
  }
  void beginSheet(Window& host, std::function<void(ModalResponse)> done) {
    sheetHost = &host;
    completion = std::move(done);
  }
  int modalRuns = 0;
  Window* sheetHost = nullptr;
  std::function<void(ModalResponse)> completion;
};

TEST(SheetHostTest, ChoosingTheHost) {
  Window main{"main"}, log{"security-log"}, hiddenKey{"settings", false}, panel{"panel", true, false}, other{"other"};
  const struct {
    Window* key;
    Window* main;
    std::vector<Window*> all;
    Window* expected;
  } cases[] = {
      {&main, &main, {&main}, &main},
      {&log, &main, {&main, &log}, &log},                   // not the main window
      {&hiddenKey, &main, {&main, &hiddenKey}, &main},      // a hidden key window
      {nullptr, nullptr, {&panel, &other, &main}, &other},  // passes over one that cannot be key
      {&hiddenKey, nullptr, {&hiddenKey, &panel}, nullptr},
      {nullptr, nullptr, {}, nullptr},
      {&panel, nullptr, {}, &panel},  // the key window is not asked whether it can be key
  };
  for (const auto& c : cases) EXPECT_EQ(SheetHost::window(c.key, c.main, c.all), c.expected);
}

TEST(SheetHostTest, AnswersOnTheMainQueueOrAtOnce) {
  DrainableMainQueue queue;
  Window main{"main"};
  std::vector<ModalResponse> answers;
  FakeDialog sheet;
  SheetHost::run(sheet, &main, &main, std::vector<Window*>{&main}, queue,
                 [&](ModalResponse r) { answers.push_back(r); });
  ASSERT_EQ(sheet.sheetHost, &main);
  EXPECT_EQ(sheet.modalRuns, 0);
  sheet.completion(1001);
  EXPECT_TRUE(answers.empty());  // never inside the sheet's own completion
  queue.drain();
  EXPECT_EQ(answers, std::vector<ModalResponse>{1001});

  // No visible window: application-modal, answered before `run` returns.
  Window hidden{"main", false};
  FakeDialog modal;
  SheetHost::run(modal, &hidden, &hidden, std::vector<Window*>{&hidden}, queue,
                 [&](ModalResponse r) { answers.push_back(r); });
  EXPECT_EQ(modal.modalRuns, 1);
  EXPECT_EQ(answers, (std::vector<ModalResponse>{1001, 1000}));
  EXPECT_EQ(queue.pending(), 0u);
}

}  // namespace
}  // namespace korvex
