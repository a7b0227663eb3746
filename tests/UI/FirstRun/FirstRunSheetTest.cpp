// The first-run sheet: its frame's sizing, the door views against known
// values, and the sheet itself over the real main window at a first launch,
// with a loopback Ollama server, real bash and the application model.
#include "UI/FirstRun/FirstRunSheet.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <fstream>

#include "App/AppState.hpp"
#include "App/AppTestEnvironment.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "LLM/Engines/EngineArchives.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "LLM/Engines/RecommendedModels.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "UI/FirstRun/FirstRunDoorViews.hpp"
#include "UI/FirstRun/FirstRunSheetLayout.hpp"
#include "UI/ViewPictures.hpp"
#include "UI/Window/MainTerminalWindow.hpp"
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
  QApplication::processEvents();
  QStringList out;
  for (auto* b : w.findChildren<QPushButton*>())
    if (b->isVisibleTo(&w) && !b->text().isEmpty()) out << b->accessibleName();
  return out;
}

QPushButton* button(const QWidget& w, const QString& text) {
  QApplication::processEvents();
  for (auto* b : w.findChildren<QPushButton*>())
    if (b->accessibleName() == text && b->isVisibleTo(&w)) return b;
  return nullptr;
}

QAbstractButton* answer(const QMessageBox& box, const QString& text) {
  for (QAbstractButton* b : box.buttons())
    if (b->text() == text) return b;
  return nullptr;
}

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
  for (const Case c : {Case{300, 100, 300, false}, Case{800, 100, 520, true}, Case{300.2, 99.5, 301, false},
                       Case{800, 700, 1, true}, Case{620, 120, 500, true}, Case{0, 0, 1, false}}) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(FirstRunSheetLayout::fit(c.content, c.footer), (FirstRunSheetLayout::Fit{c.scroll, c.scrolls}));
  }
}

TEST(FirstRunSheetLayoutTest, TheConsentBlockAnswersItsButtonsAndOnlyClaimsReturnWhenAsked) {
  testing::widgetApp();
  std::vector<Action> answers;
  FirstRunConsentBlock plain("Sent to the cloud.", std::nullopt, false, [&](Action a) { answers.push_back(a); });
  EXPECT_EQ(plain.primaryButton()->text(), "Use the cloud model");
  plain.answerReturn();  // not claimed: nothing
  plain.answerEscape();
  plain.primaryButton()->click();
  plain.notNowButton()->click();
  EXPECT_EQ(answers, (std::vector{Action::useLocal, Action::useCloud, Action::useLocal}));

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
  std::vector<A> actions;
  int primary = 0, recheck = 0;
  std::vector<std::string> links;
  LocalDoorControls door({[&] { ++primary; }, [] {}, [&] { ++recheck; }, [&](A a) { actions.push_back(a); },
                          [&](const std::string& url) { links.push_back(url); }});
  door.resize(700, 80);
  door.show();
  struct Case {
    LocalDoorState state;
    bool active;
    QStringList buttons;
  };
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
    door.set({c.state, c.active, std::nullopt, std::nullopt});
    EXPECT_EQ(visibleButtons(door), c.buttons);
  }
  // A download with no progress yet shows an empty bar.
  ASSERT_NE(door.progressBar(), nullptr);
  EXPECT_EQ(door.progressBar()->value(), 0);

  door.set({{LocalDoorState::BringYourOwn{}}, false, std::nullopt, std::nullopt});
  // The link is drawn in the link colour, on no button face.
  {
    QWidget* link = button(door, "Install Ollama from ollama.com");
    const QImage drawn = link->grab().toImage();
    const QColor want = link->palette().color(QPalette::Link);
    int linkPixels = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QColor c = drawn.pixelColor(x, y);
        if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 60)
          ++linkPixels;
      }
    EXPECT_GT(linkPixels, 20);
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  }
  button(door, "Install Ollama from ollama.com")->click();
  button(door, "Re-check")->click();
  EXPECT_EQ(links, std::vector<std::string>{FirstRunDoors::ollamaDownloadURL});
  EXPECT_EQ(recheck, 1);
  door.set({{LocalDoorState::Failed{CatalogFailureKind::engineTooOld}}, false, std::nullopt, std::nullopt});
  EXPECT_FALSE(button(door, "Download Korvex\u2019s managed engine")->isEnabled());  // not in this build
  button(door, "Update Ollama")->click();                                            // a link: no action
  button(door, "Use a key instead")->click();
  EXPECT_EQ(actions, std::vector<A>{A::useCloudKey});
  EXPECT_FALSE(door.failureButtonsStacked());
  door.resize(160, 80);
  EXPECT_TRUE(door.failureButtonsStacked());  // a narrow card stacks them
}

// A copy that pins no digest shows the offer disabled, says why and keeps
// the way to the user's own server; a download shows its progress and a
// Cancel that reaches the sheet.
TEST(FirstRunDoorViewsTest, TheDownloadOfferIsDisabledWithItsReasonAndADownloadCanBeCancelled) {
  testing::widgetApp();
  int primary = 0, cancel = 0, recheck = 0;
  std::vector<std::string> links;
  LocalDoorControls door({[&] { ++primary; }, [&] { ++cancel; }, [&] { ++recheck; },
                          [](CatalogRowPresentation::Action) {},
                          [&](const std::string& url) { links.push_back(url); }});
  door.resize(700, 120);
  door.show();

  door.set({{LocalDoorState::OfferDownload{}}, false, std::nullopt, std::string(OllamaSetup::unpinnedExplanation)});
  EXPECT_EQ(visibleButtons(door), (QStringList{"Download & set up", "Install Ollama from ollama.com", "Re-check"}));
  QPushButton* offer = button(door, "Download & set up");
  ASSERT_TRUE(offer);
  EXPECT_FALSE(offer->isEnabled());
  EXPECT_EQ(offer->toolTip().toStdString(), OllamaSetup::unpinnedExplanation);
  EXPECT_TRUE(showsText(door, QString::fromUtf8(OllamaSetup::unpinnedExplanation)));
  QTest::mouseClick(offer, Qt::LeftButton);
  EXPECT_EQ(primary, 0);
  button(door, "Install Ollama from ollama.com")->click();
  button(door, "Re-check")->click();
  EXPECT_EQ(links, std::vector<std::string>{FirstRunDoors::ollamaDownloadURL});
  EXPECT_EQ(recheck, 1);
  EXPECT_TRUE(testing::savePicture(door, "first-run-local-door-unpinned"));

  // Pinned: the offer alone, and it acts.
  door.set({{LocalDoorState::OfferDownload{}}, false, std::nullopt, std::nullopt});
  EXPECT_EQ(visibleButtons(door), QStringList{"Download & set up"});
  ASSERT_TRUE(button(door, "Download & set up")->isEnabled());
  button(door, "Download & set up")->click();
  EXPECT_EQ(primary, 1);
  EXPECT_FALSE(showsText(door, "no pinned checksum"));

  door.set({{LocalDoorState::Downloading{}}, false, 0.25, std::nullopt});
  ASSERT_NE(door.progressBar(), nullptr);
  EXPECT_EQ(door.progressBar()->value(), 250);
  door.set({{LocalDoorState::Downloading{}}, false, 0.5, std::nullopt});  // the same bar moves on
  EXPECT_EQ(door.progressBar()->value(), 500);
  button(door, "Cancel")->click();
  EXPECT_EQ(cancel, 1);
}

TEST(FirstRunDoorViewsTest, TheSubscriptionDoorOffersTheToolsNotInUseAndTheSignIn) {
  testing::widgetApp();
  std::vector<ProviderType> used, signedIn;
  int consent = 0, notNow = 0;
  SubscriptionDoorControls door({[&](ProviderType t) { used.push_back(t); },
                                 [&](ProviderType t) { signedIn.push_back(t); }, [&] { ++consent; },
                                 [&] { ++notNow; }});
  const std::vector both{ProviderType::claudeCodeCLI, ProviderType::codexCLI};
  using V = SubscriptionDoorControls::Values;

  door.set(V{{ProviderType::codexCLI}, ProviderType::codexCLI, true, std::nullopt, false, std::nullopt, false});
  EXPECT_TRUE(visibleButtons(door).isEmpty());
  EXPECT_FALSE(showsText(door, "Codex"));

  door.set(V{both, ProviderType::codexCLI, true, std::nullopt, false, std::nullopt, false});
  EXPECT_EQ(visibleButtons(door), QStringList{"Use Claude Code"});
  EXPECT_TRUE(showsText(door, "Codex"));

  door.set(V{both, ProviderType::codexCLI, true, FirstRunDoors::SignIn{ProviderType::codexCLI, "codex login"}, false,
             std::nullopt, false});
  EXPECT_EQ(visibleButtons(door), (QStringList{"Use Claude Code", "Use Codex", "Sign in\u2026"}));
  EXPECT_TRUE(showsText(door, "Opens a tab and runs codex login. When it finishes"));
  button(door, "Sign in\u2026")->click();
  button(door, "Use Claude Code")->click();
  EXPECT_EQ(signedIn, std::vector{ProviderType::codexCLI});
  EXPECT_EQ(used, std::vector{ProviderType::claudeCodeCLI});

  door.set(V{both, ProviderType::ollama, false, std::nullopt, true, std::nullopt, false});
  EXPECT_TRUE(visibleButtons(door).isEmpty());
  EXPECT_TRUE(showsText(door, "Checking\u2026"));
  // The consent question wins over a running check.
  door.set(V{both, ProviderType::ollama, false, std::nullopt, true, CLITool::codex, true});
  ASSERT_NE(door.consentBlock(), nullptr);
  EXPECT_EQ(visibleButtons(door), (QStringList{"Not now", "Use Codex"}));
  door.consentBlock()->answerReturn();
  door.consentBlock()->answerEscape();
  EXPECT_EQ(consent, 1);
  EXPECT_EQ(notNow, 1);
}

TEST(FirstRunDoorViewsTest, TheKeyFieldFollowsTheTypingRuleAndTheSaveCondition) {
  testing::widgetApp();
  KeyDoorState state = KeyDoorState::initial(ProviderType::ollama);
  int saves = 0;
  KeyDoorControls door({[&]() -> const KeyDoorState& { return state; }, [&](KeyDoorState s) { state = std::move(s); }},
                       {[&] { ++saves; }, [](Action) {}, [](bool) {}});
  auto type = [&](const QString& text) {
    door.keyField()->setText(text);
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

  state.step = {KeyDoorState::Step::Saving{}};
  door.sync();
  type("changed while saving");
  EXPECT_EQ(state.field.text, "abc123-test-key");
  EXPECT_FALSE(door.saveButton()->isEnabled());

  for (const KeyDoorState::Step& step : {KeyDoorState::Step{KeyDoorState::Step::KeychainFailed{}},
                                         KeyDoorState::Step{KeyDoorState::Step::Connected{}}}) {
    state.step = step;
    door.sync();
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
  EXPECT_EQ(saves, 1);
}

// The sheet over the real main window, as a first launch shows it.
class FirstRunSheetTest : public ::testing::Test {
 public:
  FirstRunSheetTest() : scoped_(home_.path()) { testing::prepareAppTestHome(home_.path()); }
  ~FirstRunSheetTest() override {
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

 protected:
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

  OnboardingView* sheet() const {
    for (auto* d : window_->findChildren<OnboardingView*>())
      if (d->isVisible()) return d;
    return nullptr;
  }
  void pump(std::chrono::milliseconds d) { testing::MainLoopPump{main_}.pump(d); }
  bool until(const std::function<bool()>& done) { return testing::MainLoopPump{main_}.until(done, 30s); }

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

  EXPECT_FALSE(view.doorClaimsReturn());
  QTest::keyClick(&view, Qt::Key_Return);  // Get started
  EXPECT_FALSE(app.showOnboarding());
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
  auto asked = [&] {
    for (const auto& r : server.requests())
      if (r.path == "/api/chat" && r.body.find(OnboardingView::sampleRequest) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(until(asked))
      << "the sample request did not reach the chosen model: " << app.focusedSession()->inputModel().input() << " | "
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
  QTest::keyClicks(field, "abc123-test-key");
  ASSERT_TRUE(view.keyControls()->saveButton()->isEnabled());
  EXPECT_TRUE(view.doorClaimsReturn());  // a typed key keeps Return from "Get started"
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(view.keyDoor().step.is<KeyDoorState::Step::Consent>())
      << view.keyDoor().step.value.index() << " " << view.keyDoor().field.text;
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
  ASSERT_TRUE(view.keyDoor().step.is<KeyDoorState::Step::Consent>());
  view.useSubscription(ProviderType::codexCLI);
  EXPECT_TRUE(view.keyDoor().step.is<KeyDoorState::Step::Idle>());
  EXPECT_EQ(view.subscriptionConsentTool(), ProviderType::codexCLI);
  view.openFooterConsent();
  EXPECT_FALSE(view.subscriptionConsentTool());

  view.skipButton()->click();
  ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
  EXPECT_TRUE(defaults_.boolean(DefaultsKeys::onboardingComplete));
  EXPECT_TRUE(app.aiSetupIncomplete());  // skipped on a first run
}

// The shipped manifest pins no digest: on a fresh home with no server the
// offer shows disabled with its reason, and nothing can start a download.
TEST_F(FirstRunSheetTest, WithoutAPinnedDigestTheDownloadOfferIsDisabledWithItsReason) {
  ASSERT_FALSE(OllamaSetup::installPinned()) << "the shipped manifest pins a digest now: this test's premise is gone";
  AppState& app = start("http://127.0.0.1:9");
  ASSERT_TRUE(until([&] { return sheet() != nullptr; }));
  OnboardingView& view = *sheet();
  ASSERT_TRUE(until([&] { return view.card(Kind::local) && view.reachable() == false; }));
  FirstRunDoorCard& local = *view.card(Kind::local);
  ASSERT_TRUE(until([&] { return button(local, "Download & set up") != nullptr; }));
  EXPECT_FALSE(button(local, "Download & set up")->isEnabled());
  EXPECT_TRUE(showsText(local, QString::fromUtf8(OllamaSetup::unpinnedExplanation)));
  EXPECT_TRUE(button(local, "Re-check"));
  EXPECT_TRUE(button(local, "Install Ollama from ollama.com"));
  view.localPrimary();  // even asked directly, nothing is asked or downloaded
  EXPECT_FALSE(view.showDownloadConfirm());
  EXPECT_EQ(view.downloadConfirmation(), nullptr);
  EXPECT_FALSE(app.ollamaSetup()->isInstallingEngine());
  EXPECT_TRUE(testing::savePicture(view, "first-run-sheet-download-unpinned"));
}

// With a manifest that pins the loopback release's digest: the offer asks
// first ("Not now" does nothing), a download under way shows its bar and
// Cancel, a cancel records no failure and leaves nothing on disk, a wrong
// pin fails as an integrity failure whose Retry reinstalls, and a whole
// download brings the installed server up for the door to use.
TEST_F(FirstRunSheetTest, APinnedDownloadAsksShowsItsProgressCancelsFailsAndCompletes) {
  testing::engines::ReleaseServer release;
  release.serve(testing::engines::archive(testing::engines::goodTree()));
  const stdfs::path manifestFile = home_.path() / "engine-manifest.json";
  auto writeManifest = [&](const EngineManifest& m) { std::ofstream(manifestFile) << m.encode(); };
  EngineManifest wrongPin = release.manifest();
  wrongPin.sha256 = std::string(64, 'a');
  writeManifest(wrongPin);
  ::setenv("KORVEX_OLLAMA_ENGINE_MANIFEST", manifestFile.c_str(), 1);
  if (const auto digest = OllamaSetup::starterModel(physicalMemoryBytes()).expectedDigest; !digest.empty())
    ::setenv("FAKE_OLLAMA_DIGEST", digest.c_str(), 1);
  struct Unset {
    ~Unset() {
      ::unsetenv("KORVEX_OLLAMA_ENGINE_MANIFEST");
      ::unsetenv("FAKE_OLLAMA_DIGEST");
    }
  } unset;
  ASSERT_TRUE(OllamaSetup::installPinned());
  const std::string host = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
  AppState& app = start(host);
  ASSERT_TRUE(until([&] { return sheet() != nullptr; }));
  OnboardingView& view = *sheet();
  ASSERT_TRUE(until([&] { return view.card(Kind::local) && view.reachable() == false; }));
  FirstRunDoorCard& local = *view.card(Kind::local);
  auto localState = [&] {
    for (const auto& d : FirstRunDoors::doors(view.detection()))
      if (const auto* l = std::get_if<FirstRunDoors::Door::Local>(&d.door.value)) return l->state;
    return LocalDoorState{};
  };
  ASSERT_TRUE(localState().is<LocalDoorState::OfferDownload>());
  EXPECT_EQ(LocalAIRowStateRule::resolve(view.reachable(), false), LocalAIRowState::confirmDownload);
  ASSERT_TRUE(button(local, "Download & set up"));
  EXPECT_TRUE(button(local, "Download & set up")->isEnabled());
  EXPECT_FALSE(showsText(local, "no pinned checksum"));
  EXPECT_FALSE(button(local, "Re-check"));

  // The confirmation, and "Not now".
  button(local, "Download & set up")->click();
  ASSERT_TRUE(until([&] { return view.downloadConfirmation() && view.downloadConfirmation()->isVisible(); }));
  QMessageBox* ask = view.downloadConfirmation();
  EXPECT_TRUE(view.showDownloadConfirm());
  EXPECT_EQ(ask->text(), "Download local AI?");
  EXPECT_EQ(ask->informativeText().toStdString(), OnboardingView::downloadConfirmMessage());
  EXPECT_NE(ask->informativeText().toStdString().find("Engine: Ollama 1.0. Nothing leaves your computer."),
            std::string::npos)
      << ask->informativeText().toStdString();
  EXPECT_EQ(ask->escapeButton(), answer(*ask, "Not now"));
  EXPECT_TRUE(testing::savePicture(*ask, "first-run-download-confirmation"));
  answer(*ask, "Not now")->click();
  ASSERT_TRUE(until([&] { return view.downloadConfirmation() == nullptr; }));
  EXPECT_FALSE(view.showDownloadConfirm());
  EXPECT_FALSE(app.ollamaSetup()->isInstallingEngine());
  EXPECT_EQ(release.archiveRequests.load(), 0);

  auto confirmDownload = [&] {
    button(local, "Download & set up")->click();
    EXPECT_TRUE(until([&] { return view.downloadConfirmation() && view.downloadConfirmation()->isVisible(); }));
    if (view.downloadConfirmation()) answer(*view.downloadConfirmation(), "Download")->click();
  };

  // A wrong pin: an integrity failure, with its actions.
  confirmDownload();
  ASSERT_TRUE(until([&] { return view.installFailure().has_value(); })) << "the failed download recorded nothing";
  EXPECT_EQ(view.installFailure(), CatalogFailureKind::integrityFailed);
  EXPECT_TRUE(localState().is<LocalDoorState::Failed>());
  EXPECT_FALSE(stdfs::exists(home_.path() / "data" / "ollama-engine" / "1.0"));
  ASSERT_TRUE(until([&] { return button(local, "Retry") != nullptr; }));

  // Retry after an integrity failure reinstalls; the download under way
  // shows its bar and Cancel, and the cancel leaves no failure.
  writeManifest(release.manifest());
  release.stall = true;
  const int asked = release.archiveRequests.load();
  button(local, "Retry")->click();
  ASSERT_TRUE(until([&] { return release.archiveRequests.load() > asked; })) << "the retry downloaded nothing";
  ASSERT_TRUE(until([&] { return localState().is<LocalDoorState::Downloading>(); }));
  EXPECT_FALSE(view.installFailure());
  ASSERT_TRUE(until([&] { return view.localControls()->progressBar() != nullptr && button(local, "Cancel"); }));
  EXPECT_TRUE(view.localControls()->progressBar()->isVisible());
  EXPECT_TRUE(testing::savePicture(view, "first-run-sheet-downloading"));
  button(local, "Cancel")->click();
  ASSERT_TRUE(until([&] { return !app.ollamaSetup()->isInstallingEngine(); }))
      << "the cancel did not stop the download";
  pump(300ms);  // the probe after the end
  EXPECT_FALSE(view.installFailure());
  EXPECT_EQ(app.ollamaSetup()->engineInstallFailureKind(), std::nullopt);
  EXPECT_TRUE(localState().is<LocalDoorState::OfferDownload>());
  EXPECT_FALSE(stdfs::exists(home_.path() / "data" / "ollama-engine" / "1.0"));

  // A whole download: the installed server comes up and the door uses it.
  release.stall = false;
  confirmDownload();
  ASSERT_TRUE(until([&] { return view.reachable() == true && localState().is<LocalDoorState::Reuse>(); }))
      << "the download did not bring the server up";
  EXPECT_FALSE(view.installFailure());
  EXPECT_TRUE(stdfs::exists(home_.path() / "data" / "ollama-engine" / "1.0" / "bin" / "ollama"));
  EXPECT_EQ(app.ollamaSetup()->ollamaBootstrapProgress(), std::nullopt);
  EXPECT_EQ(app.activeProviderType(), "ollama");
  EXPECT_EQ(LocalAIRowStateRule::resolve(view.reachable(), false), LocalAIRowState::reuse);
}

// A window manager places the main window when it maps it: the sheet waits for
// that place, is centred on it as the window's own modal child, and neither
// opens outside the screen.
TEST_F(FirstRunSheetTest, AtAFirstLaunchTheSheetWaitsForTheWindowsPlaceAndIsCentredOnIt) {
  configuration_ = std::make_unique<ConfigurationManager>(home_.path() / "data" / "config.json", defaults_);
  window_ = std::make_unique<MainTerminalWindow>();
  const QRect area = window_->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(window_->frameGeometry()))
      << window_->frameGeometry().width() << "x" << window_->frameGeometry().height();
  auto environment = testing::appTestEnvironment(main_, defaults_, home_.path() / "data", window_.get());
  environment.configurationManager = configuration_.get();
  environment.ollamaHost = "http://127.0.0.1:9";
  app_ = std::make_unique<AppState>(std::move(environment));
  window_->follow(*app_);
  window_->resize(560, 560);
  window_->show();
  // Where the window manager puts it, before it is exposed: off the place asked for.
  window_->move(area.left() + 20, area.top() + (area.height() - 560) / 2);
  ASSERT_TRUE(until([&] { return sheet() != nullptr; })) << "no sheet at a first launch";
  ASSERT_TRUE(window_->windowHandle()->isExposed());
  OnboardingView& view = *sheet();
  EXPECT_EQ(view.windowModality(), Qt::WindowModal);
  ASSERT_NE(view.windowHandle(), nullptr);
  EXPECT_EQ(view.windowHandle()->transientParent(), window_->windowHandle());
  EXPECT_TRUE(area.contains(window_->frameGeometry()));
  EXPECT_TRUE(area.contains(view.frameGeometry()));
  ASSERT_TRUE(until([&] { return view.windowHandle()->isExposed(); }));
  pump(50ms);
  const QPoint off = view.frameGeometry().center() - window_->frameGeometry().center();
  EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y() << " sheet " << view.frameGeometry().y() << "+"
                                      << view.frameGeometry().height() << " window " << window_->frameGeometry().y()
                                      << "+" << window_->frameGeometry().height() << " area " << area.height();
}

TEST_F(FirstRunSheetTest, APastFirstRunShowsNoSheet) {
  defaults_.set(DefaultsKeys::onboardingComplete, true);
  start("http://127.0.0.1:9");
  pump(200ms);
  EXPECT_EQ(sheet(), nullptr);
}

}  // namespace
}  // namespace korvex
