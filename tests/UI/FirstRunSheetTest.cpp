// The first-run sheet: its frame's sizing, the door views against known
// values, and the sheet itself over the real main window at a first launch,
// with a loopback Ollama server, real bash and the application model.
#include "UI/FirstRunSheet.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "App/AppState.hpp"
#include "App/AppTestEnvironment.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "LLM/OllamaLifecycle.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "UI/FirstRunDoorViews.hpp"
#include "UI/FirstRunSheetLayout.hpp"
#include "UI/MainTerminalWindow.hpp"
#include "UI/ViewPictures.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using ProviderType = LLMProviderFactory::ProviderType;
using LocalDoorState = FirstRunDoors::LocalDoorState;
using Kind = FirstRunDoors::Door::Kind;
using Action = CloudConsentAlertPlan::Action;

// Widgets added to a shown parent appear on the next turn of the loop.
QStringList visibleButtons(const QWidget& w) {
  // Lets the loop deliver pending events first, so a control that was just added or replaced is
  // already in its final state when the children are read.
  QApplication::processEvents();
  QStringList out;
  // isVisibleTo(&w) asks whether a button would show if w itself were shown, so this also works on
  // a door the test never shows. Names come back in child order and the tests compare whole lists,
  // so reordering the buttons in a view fails them too.
  for (auto* b : w.findChildren<QPushButton*>())
    if (b->isVisibleTo(&w) && !b->text().isEmpty()) out << b->accessibleName();
  return out;
}

// Finds a button by its exact accessible name rather than by its drawn text. A hidden button gives
// nullptr just like a missing one, so a direct button(...)->click() also depends on the button
// being on view.
QPushButton* button(const QWidget& w, const QString& text) {
  QApplication::processEvents();
  for (auto* b : w.findChildren<QPushButton*>())
    if (b->accessibleName() == text && b->isVisibleTo(&w)) return b;
  return nullptr;
}

// Looks at labels only: a button's caption does not count. That is how a test can see "Codex"
// named as text while no "Use Codex" button exists.
bool showsText(const QWidget& w, const QString& part) {
  QApplication::processEvents();
  for (auto* l : w.findChildren<QLabel*>())
    if (l->isVisibleTo(&w) && l->text().contains(part)) return true;
  return false;
}

TEST(FirstRunSheetLayoutTest, TheScrollAreaTakesTheContentUpToTheRoomTheFooterLeaves) {
  struct Case {
    double content, footer;
    int scroll;
    bool scrolls;
  };
  // The expected heights put scroll area and footer together at 620 at most: a footer of 100
  // leaves 520 and one of 120 leaves 500. Content below that room keeps its own height, rounded up
  // so nothing is cut (300.2 gives 301). The result never drops under 1, whether the footer alone
  // is over the limit (700) or the content is empty, and only the first of these scrolls.
  for (const Case c : {Case{300, 100, 300, false}, Case{800, 100, 520, true}, Case{300.2, 99.5, 301, false},
                       Case{800, 700, 1, true}, Case{620, 120, 500, true}, Case{0, 0, 1, false}}) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(FirstRunSheetLayout::fit(c.content, c.footer), (FirstRunSheetLayout::Fit{c.scroll, c.scrolls}));
  }
}

TEST(FirstRunSheetLayoutTest, TheConsentBlockAnswersItsButtonsAndOnlyClaimsReturnWhenAsked) {
  testing::widgetApp();
  std::vector<Action> answers;
  // No button title and no claim on Return: the title falls back to the general cloud wording, and
  // answerReturn() must leave the callback alone.
  FirstRunConsentBlock plain("Sent to the cloud.", std::nullopt, false, [&](Action a) { answers.push_back(a); });
  EXPECT_EQ(plain.primaryButton()->text(), "Use the cloud model");
  plain.answerReturn();  // not claimed: nothing
  plain.answerEscape();
  plain.primaryButton()->click();
  plain.notNowButton()->click();
  // Four calls but three answers, because the unclaimed Return adds none. Escape and "Not now"
  // both count as declining, which means useLocal.
  EXPECT_EQ(answers, (std::vector{Action::useLocal, Action::useCloud, Action::useLocal}));

  // Both blocks report into the same vector, so the first block's answers have to go before the
  // second one is judged.
  answers.clear();
  FirstRunConsentBlock claiming("Sent to the cloud.", std::string("Use Codex"), true,
                                [&](Action a) { answers.push_back(a); });
  EXPECT_EQ(claiming.primaryButton()->text(), "Use Codex");
  EXPECT_TRUE(claiming.primaryButton()->isDefault());
  claiming.answerReturn();
  EXPECT_EQ(answers, (std::vector{Action::useCloud}));
}

TEST(FirstRunDoorViewsTest, TheLocalDoorShowsTheControlsOfItsState) {
  testing::widgetApp();
  using A = CatalogRowPresentation::Action;
  // Each kind of click lands in its own counter or list, so a button wired to the wrong callback
  // shows up as one entry missing and another too many.
  std::vector<A> actions;
  int primary = 0, recheck = 0;
  std::vector<std::string> links;
  LocalDoorControls door({[&] { ++primary; }, [] {}, [&] { ++recheck; }, [&](A a) { actions.push_back(a); },
                          [&](const std::string& url) { links.push_back(url); }});
  // Wide enough for the failure buttons to sit side by side; the end of the test narrows the door
  // to 160 to make them stack.
  door.resize(700, 80);
  door.show();
  struct Case {
    LocalDoorState state;
    bool active;
    QStringList buttons;
  };
  // The number in Reuse picks the caption: 0 gives "Pick a model", 3 gives "Use Ollama", and the
  // same 3 on an active door leaves no button at all. Failed is split by its kind: an engine that
  // is too old offers three ways out, a refused cloud key only "Retry".
  const std::vector<Case> cases = {
      {{LocalDoorState::Reuse{0}}, false, {"Pick a model"}},
      {{LocalDoorState::Reuse{3}}, false, {"Use Ollama"}},
      {{LocalDoorState::Reuse{3}}, true, {}},
      {{LocalDoorState::StartInstalled{}}, false, {"Start local AI"}},
      {{LocalDoorState::OfferDownload{}}, false, {"Download & set up"}},
      {{LocalDoorState::BringYourOwn{}}, false, {"Install Ollama from ollama.com", "Re-check"}},
      {{LocalDoorState::Failed{CatalogFailureKind::engineTooOld}},
       false,
       {"Update Ollama", "Download Korvex\u2019s managed engine", "Use a key instead"}},
      {{LocalDoorState::Failed{CatalogFailureKind::cloudKeyInvalid}}, false, {"Retry"}},
      {{LocalDoorState::Downloading{}}, false, {"Cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visibleButtons(door).join(",").toStdString());
    // One door goes through all the states in turn, so every set() must also take away the
    // controls of the state before it.
    door.set({c.state, c.active, std::nullopt});
    EXPECT_EQ(visibleButtons(door), c.buttons);
  }
  // A download with no progress yet shows an empty bar.
  ASSERT_NE(door.progressBar(), nullptr);
  // Relies on Downloading being the last row of the table, since the door is still in that state
  // here. A row added after it would break this check.
  EXPECT_EQ(door.progressBar()->value(), 0);

  door.set({{LocalDoorState::BringYourOwn{}}, false, std::nullopt});
  // The link is drawn in the link colour, on no button face.
  {
    QWidget* link = button(door, "Install Ollama from ollama.com");
    // Renders the link into an image, so the test judges the colour that is really painted and not
    // just a palette setting.
    const QImage drawn = link->grab().toImage();
    const QColor want = link->palette().color(QPalette::Link);
    int linkPixels = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QColor c = drawn.pixelColor(x, y);
        // Adds up the distance over the three channels and accepts less than 60, because smoothed
        // glyph edges are blended with the background. With a link colour of (0, 0, 255), a pixel
        // of (10, 20, 240) is 45 away and counts.
        if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 60)
          ++linkPixels;
      }
    EXPECT_GT(linkPixels, 20);
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  }
  button(door, "Install Ollama from ollama.com")->click();
  button(door, "Re-check")->click();
  // Compared before the Failed state is set, because "Update Ollama" there is a link as well.
  EXPECT_EQ(links, std::vector<std::string>{FirstRunDoors::ollamaDownloadURL});
  EXPECT_EQ(recheck, 1);
  door.set({{LocalDoorState::Failed{CatalogFailureKind::engineTooOld}}, false, std::nullopt});
  EXPECT_FALSE(button(door, "Download Korvex\u2019s managed engine")->isEnabled());  // not in this build
  button(door, "Update Ollama")->click();  // a link: no action
  button(door, "Use a key instead")->click();
  // One action from the failure row: the link reports elsewhere and the managed engine's button is
  // disabled.
  EXPECT_EQ(actions, std::vector<A>{A::useCloudKey});
  EXPECT_FALSE(door.failureButtonsStacked());
  door.resize(160, 80);
  EXPECT_TRUE(door.failureButtonsStacked());  // a narrow card stacks them
}

TEST(FirstRunDoorViewsTest, TheSubscriptionDoorOffersTheToolsNotInUseAndTheSignIn) {
  testing::widgetApp();
  std::vector<ProviderType> used, signedIn;
  int consent = 0, notNow = 0;
  SubscriptionDoorControls door({[&](ProviderType t) { used.push_back(t); }, [&](ProviderType t) { signedIn.push_back(t); },
                                 [&] { ++consent; }, [&] { ++notNow; }});
  const std::vector both{ProviderType::claudeCodeCLI, ProviderType::codexCLI};
  using V = SubscriptionDoorControls::Values;

  // The only tool found is already the one in use, so the door has nothing to offer: no button,
  // and no label naming the tool.
  door.set(V{{ProviderType::codexCLI}, ProviderType::codexCLI, true, std::nullopt, false, std::nullopt, false});
  EXPECT_TRUE(visibleButtons(door).isEmpty());
  EXPECT_FALSE(showsText(door, "Codex"));

  door.set(V{both, ProviderType::codexCLI, true, std::nullopt, false, std::nullopt, false});
  EXPECT_EQ(visibleButtons(door), QStringList{"Use Claude Code"});
  EXPECT_TRUE(showsText(door, "Codex"));

  // A pending sign-in brings back the "Use Codex" button although Codex is still the provider in
  // use; without it, the previous step offered Claude Code alone.
  door.set(V{both, ProviderType::codexCLI, true, FirstRunDoors::SignIn{ProviderType::codexCLI, "codex login"}, false,
             std::nullopt, false});
  EXPECT_EQ(visibleButtons(door), (QStringList{"Use Claude Code", "Use Codex", "Sign in\u2026"}));
  EXPECT_TRUE(showsText(door, "Opens a tab and runs codex login. When it finishes"));
  button(door, "Sign in\u2026")->click();
  button(door, "Use Claude Code")->click();
  EXPECT_EQ(signedIn, std::vector{ProviderType::codexCLI});
  EXPECT_EQ(used, std::vector{ProviderType::claudeCodeCLI});

  // While a check runs, neither tool can be chosen, even though both were found and neither is in
  // use.
  door.set(V{both, ProviderType::ollama, false, std::nullopt, true, std::nullopt, false});
  EXPECT_TRUE(visibleButtons(door).isEmpty());
  EXPECT_TRUE(showsText(door, "Checking\u2026"));
  // The consent question wins over a running check.
  door.set(V{both, ProviderType::ollama, false, std::nullopt, true, CLITool::codex, true});
  ASSERT_NE(door.consentBlock(), nullptr);
  EXPECT_EQ(visibleButtons(door), (QStringList{"Not now", "Use Codex"}));
  // The block's answers come out through the door's last two callbacks: Return as consent, Escape
  // as "Not now".
  door.consentBlock()->answerReturn();
  door.consentBlock()->answerEscape();
  EXPECT_EQ(consent, 1);
  EXPECT_EQ(notNow, 1);
}

TEST(FirstRunDoorViewsTest, TheKeyFieldFollowsTheTypingRuleAndTheSaveCondition) {
  testing::widgetApp();
  KeyDoorState state = KeyDoorState::initial(ProviderType::ollama);
  int saves = 0;
  // The door keeps no state of its own here: it reads through the first function and writes
  // through the second. After the test changes state directly, door.sync() is needed before the
  // widgets follow.
  KeyDoorControls door({[&]() -> const KeyDoorState& { return state; }, [&](KeyDoorState s) { state = std::move(s); }},
                       {[&] { ++saves; }, [](Action) {}, [](bool) {}});
  auto type = [&](const QString& text) {
    door.keyField()->setText(text);
    // setText() does not emit textEdited, which Qt keeps for the user's own edits, so the signal
    // is sent by hand. setText() also replaces the whole text, so each call stands for a complete
    // new entry.
    emit door.keyField()->textEdited(text);
    door.sync();
  };
  EXPECT_FALSE(door.saveButton()->isEnabled());
  type("not a key \"quoted\"");
  EXPECT_FALSE(door.saveButton()->isEnabled());  // not a bare key
  type("abc123-test-key");
  EXPECT_TRUE(door.saveButton()->isEnabled());
  QTest::keyClick(door.keyField(), Qt::Key_Return);
  EXPECT_EQ(saves, 1);

  // The save callback only counts, so the step never advances by itself and each later step is put
  // in place by hand.
  state.step = {KeyDoorState::Step::Saving{}};
  door.sync();
  type("changed while saving");
  EXPECT_EQ(state.field.text, "abc123-test-key");
  EXPECT_FALSE(door.saveButton()->isEnabled());

  for (KeyDoorState::Step step : {KeyDoorState::Step{KeyDoorState::Step::KeychainFailed{}},
                                  KeyDoorState::Step{KeyDoorState::Step::Connected{}}}) {
    state.step = step;
    door.sync();
    // The added "x" makes the text differ from what the state holds, so this is a real edit. It
    // must clear a finished step, failed or connected, back to Idle.
    type(QString::fromStdString(state.field.text + "x"));
    EXPECT_TRUE(state.step.is<KeyDoorState::Step::Idle>());
  }
  state.step = {KeyDoorState::Step::Consent{}};
  door.sync();
  ASSERT_NE(door.consentBlock(), nullptr);
  EXPECT_TRUE(door.consentBlock()->claimsReturn());
  type("more");
  EXPECT_TRUE(state.step.is<KeyDoorState::Step::Consent>());

  // A stored key loaded and not edited cannot be saved again.
  state = KeyDoorState::initial(ProviderType::ollama);
  state.field.text = "stored-key";
  state.field.loaded = SettingsKeyField::Loaded::key;
  door.sync();
  EXPECT_FALSE(door.saveButton()->isEnabled());
  QTest::keyClick(door.keyField(), Qt::Key_Return);
  // Still 1 from the first save: Return in the field obeys the same condition as the button and
  // cannot get round it.
  EXPECT_EQ(saves, 1);
}

// The sheet over the real main window, as a first launch shows it.
class FirstRunSheetTest : public ::testing::Test {
 protected:
  FirstRunSheetTest() : scoped_(home_.path()) { testing::prepareAppTestHome(home_.path()); }
  ~FirstRunSheetTest() override {
    // app_ is null when a test never got through start(). Otherwise the order matters: the app is
    // terminated and given time to wind down, the window that follows it goes before it, and the
    // queue is drained last, while the fixture's members still exist.
    if (app_) {
      app_->terminate();
      pump(50ms);
      window_.reset();
      app_.reset();
      main_.drain();
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("OLLAMA_HOST");
  }

  // The environment is given plain pointers to the configuration manager and the window, so the
  // fixture must keep both alive while the app runs. The window follows the app before it is
  // shown.
  AppState& start(const std::string& ollamaHost) {
    configuration_ = std::make_unique<ConfigurationManager>(home_.path() / "data" / "config.json", defaults_);
    window_ = std::make_unique<MainTerminalWindow>();
    auto environment = testing::appTestEnvironment(main_, defaults_, home_.path() / "data", window_.get());
    environment.configurationManager = configuration_.get();
    environment.ollamaHost = ollamaHost;
    // The providers reach the server the program's way, by OLLAMA_HOST.
    ::setenv("OLLAMA_HOST", ollamaHost.c_str(), 1);
    app_ = std::make_unique<AppState>(std::move(environment));
    window_->follow(*app_);
    window_->show();
    pump(50ms);
    return *app_;
  }

  // Returns visible sheets only, so a sheet that has closed reads as nullptr even if its object
  // has not been deleted yet.
  OnboardingView* sheet() const {
    for (auto* d : window_->findChildren<OnboardingView*>())
      if (d->isVisible()) return d;
    return nullptr;
  }
  void pump(std::chrono::milliseconds d) { testing::MainLoopPump{main_}.pump(d); }
  // Waits for a condition while the loop runs, and gives up after 30 seconds with false, so slow
  // machines cost time rather than failures.
  bool until(const std::function<bool()>& done) { return testing::MainLoopPump{main_}.until(done, 30s); }

  // Declared before scoped_, which is built from its path; members are initialised in the order of
  // declaration.
  testing::TempDir home_;
  testing::ScopedHome scoped_;
  DrainableMainQueue main_;
  AppDefaults defaults_;
  std::unique_ptr<ConfigurationManager> configuration_;
  std::unique_ptr<MainTerminalWindow> window_;
  std::unique_ptr<AppState> app_;
};

TEST_F(FirstRunSheetTest, AFirstLaunchFindsTheRunningOllamaAndUsesItsChatModel) {
  testing::OllamaServer server;
  server.version = OllamaLifecycle::minimumVersion;
  AppState& app = start(server.baseURL());
  ASSERT_TRUE(until([&] { return sheet() != nullptr; })) << "no sheet at a first launch";
  OnboardingView& view = *sheet();
  EXPECT_TRUE(showsText(view, "Welcome to Korvex"));
  // The card is tested before anything uses it, because the condition may run before the doors
  // have been built.
  ASSERT_TRUE(until([&] { return view.card(Kind::local) && view.reachable() == true; }));
  ASSERT_TRUE(until([&] { return view.card(Kind::local)->sentenceLabel()->text().contains("2 chat models"); }))
      << view.card(Kind::local)->sentenceLabel()->text().toStdString();
  EXPECT_EQ(view.placeholder()->isVisible(), false);  // no tools here
  EXPECT_TRUE(testing::savePicture(view, "first-run-sheet-ollama"));

  ASSERT_TRUE(button(*view.card(Kind::local), "Use Ollama"));
  button(*view.card(Kind::local), "Use Ollama")->click();
  ASSERT_TRUE(until([&] { return !app.activeModel().empty(); }));
  EXPECT_EQ(app.activeModel(), "llama3.2:latest");  // the configured one, installed
  EXPECT_EQ(app.activeProviderType(), "ollama");
  EXPECT_TRUE(view.trySampleButton()->isEnabled());

  // With no door claiming Return, the key press below falls through to the sheet's own default
  // button.
  EXPECT_FALSE(view.doorClaimsReturn());
  QTest::keyClick(&view, Qt::Key_Return);  // Get started
  EXPECT_FALSE(app.showOnboarding());
  // The flag falls at once, but the sheet leaves the screen only as the loop turns, so this has to
  // wait.
  ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
  EXPECT_FALSE(app.showOnboarding());
  EXPECT_TRUE(defaults_.boolean(DefaultsKeys::onboardingComplete));
}

TEST_F(FirstRunSheetTest, TryASampleLeavesTheSheetAndAsksTheChosenModelInTheFocusedPane) {
  testing::OllamaServer server;
  server.version = OllamaLifecycle::minimumVersion;
  AppState& app = start(server.baseURL());
  ASSERT_TRUE(until([&] { return sheet() != nullptr; }));
  OnboardingView& view = *sheet();
  ASSERT_TRUE(until([&] { return view.card(Kind::local) && button(*view.card(Kind::local), "Use Ollama"); }));
  button(*view.card(Kind::local), "Use Ollama")->click();
  ASSERT_TRUE(until([&] { return view.trySampleButton()->isEnabled(); }));
  EXPECT_EQ(view.trySampleButton()->toolTip(), "Watch AI propose a command");
  view.trySampleButton()->click();
  ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
  // Searches the server's recorded requests for a chat call that carries the sample text; requests
  // to other paths prove nothing about the question.
  auto asked = [&] {
    for (const auto& r : server.requests())
      if (r.path == "/api/chat" && r.body.find(OnboardingView::sampleRequest) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(until(asked)) << "the sample request did not reach the chosen model: "
                            << app.focusedSession()->inputModel().input() << " | "
                            << static_cast<int>(app.focusedSession()->inputModel().phase()) << " | "
                            << (app.focusedSession()->inputModel().notice() ? app.focusedSession()->inputModel().notice()->text : "");
  EXPECT_FALSE(app.showOnboarding());
}

TEST_F(FirstRunSheetTest, AKeyWaitsForConsentAndDecliningSendsAndStoresNothing) {
  AppState& app = start("http://127.0.0.1:9");  // nothing listens
  ASSERT_TRUE(until([&] { return sheet() != nullptr; }));
  OnboardingView& view = *sheet();
  ASSERT_TRUE(until([&] { return view.card(Kind::key) && view.reachable() == false; }));
  // No server and nothing to download: the door leads to the user's own.
  EXPECT_TRUE(button(*view.card(Kind::local), "Re-check"));
  EXPECT_FALSE(view.trySampleButton()->isEnabled());
  EXPECT_EQ(view.trySampleButton()->toolTip(), "Pick an AI above first");

  QLineEdit* field = view.keyControls()->keyField();
  field->setFocus();
  // Real key presses, so the field emits its own edit signals and the sheet takes the key as it
  // would from a user.
  QTest::keyClicks(field, "abc123-test-key");
  ASSERT_TRUE(view.keyControls()->saveButton()->isEnabled());
  EXPECT_TRUE(view.doorClaimsReturn());  // a typed key keeps Return from "Get started"
  QTest::keyClick(field, Qt::Key_Return);
  // No wait is needed: Return moves the step straight to Consent within the key event. It stops
  // there because cloud consent has not been given.
  ASSERT_TRUE(view.keyDoor().step.is<KeyDoorState::Step::Consent>()) << view.keyDoor().step.value.index() << " "
                                                                      << view.keyDoor().field.text;
  ASSERT_NE(view.keyControls()->consentBlock(), nullptr);
  EXPECT_TRUE(view.doorClaimsEscape());
  EXPECT_TRUE(testing::savePicture(view, "first-run-sheet-key-consent"));

  QTest::keyClick(&view, Qt::Key_Escape);  // "Not now"
  EXPECT_TRUE(view.keyDoor().step.is<KeyDoorState::Step::Idle>());
  EXPECT_FALSE(defaults_.boolean(DefaultsKeys::cloudConsentGiven));
  EXPECT_NE(app.activeProviderType(), "openai");
  EXPECT_TRUE(sheet() != nullptr);  // Escape went to the question, not to "Skip for now"

  // Another door's consent closes this one: one block at a time.
  view.saveKey();
  // Declining did not record any consent, so saving again asks the question again.
  ASSERT_TRUE(view.keyDoor().step.is<KeyDoorState::Step::Consent>());
  view.useSubscription(ProviderType::codexCLI);
  EXPECT_TRUE(view.keyDoor().step.is<KeyDoorState::Step::Idle>());
  EXPECT_EQ(view.subscriptionConsentTool(), ProviderType::codexCLI);
  // The third place that can ask. Opening it clears the subscription's question, just as that one
  // cleared the key's.
  view.openFooterConsent();
  EXPECT_FALSE(view.subscriptionConsentTool());

  view.skipButton()->click();
  ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
  EXPECT_TRUE(defaults_.boolean(DefaultsKeys::onboardingComplete));
  EXPECT_TRUE(app.aiSetupIncomplete());  // skipped on a first run
}

TEST_F(FirstRunSheetTest, APastFirstRunShowsNoSheet) {
  // Set before start(), because the decision to show the sheet belongs to the launch.
  defaults_.set(DefaultsKeys::onboardingComplete, true);
  start("http://127.0.0.1:9");
  // An absence cannot be waited for with until(), so the loop gets a fixed time in which a sheet
  // could have appeared.
  pump(200ms);
  EXPECT_EQ(sheet(), nullptr);
}

}  // namespace
}  // namespace korvex
