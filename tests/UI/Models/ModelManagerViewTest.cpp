// The model manager sheet against the stand-in server binary on loopback:
// it lists, pulls with progress, deletes after a confirmation, and shows the
// failure panel for a server that does not answer or is too old.

#include "UI/Models/ModelManagerView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <thread>

#include "LLM/Engines/OllamaManager.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Models/EnginePanelState.hpp"
#include "UI/ViewPictures.hpp"
#include "support/LoopbackServer.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace P = ModelManagerPresentation;

// Runs the Qt event loop until the condition holds or 60 seconds have passed, so that results from
// background work can reach the view on this thread. The short sleep keeps the loop from spinning
// while no events are pending. The last check after the deadline still catches a condition that
// came true during the final pause. A timeout is merely returned as false, so callers wrap the
// call in an assertion.
template <class F>
bool pumpUntil(F condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

TEST(EnginePanelStateTest, HealthAndTheUpdateNote) {
  using H = EnginePanelState::Health;
  // The order of precedence: a failed integrity check is reported even before a probe has
  // answered, an unknown reachability reads as checking, and an available update counts only once
  // the engine answers.
  EXPECT_EQ(EnginePanelState::health(std::nullopt, false, true), H::integrityFailed);
  EXPECT_EQ(EnginePanelState::health(std::nullopt, true, false), H::checking);
  EXPECT_EQ(EnginePanelState::health(false, true, false), H::offline);
  EXPECT_EQ(EnginePanelState::health(true, true, false), H::updateAvailable);
  EXPECT_EQ(EnginePanelState::label(EnginePanelState::health(true, false, false)), "Running");
  struct Case {
    const char* version;
    const char* minimum;
    bool note;
  };
  // Versions are compared number by number, so 0.6.10 is newer than 0.6.2 although a text
  // comparison would say otherwise. A missing part counts as zero, which puts 0.6 below 0.6.2, and
  // a suffix such as -rc1 is ignored. A blank version gives no note, while one that cannot be read
  // does, on either side.
  for (const auto& c : {Case{"", "0.6.2", false}, Case{" \n", "0.6.2", false}, Case{"0.6.2", "0.6.2", false},
                        Case{"0.6.2-rc1", "0.6.2", false}, Case{"0.6", "0.6.2", true}, Case{"0.5.9", "0.6.2", true},
                        Case{"0.6.10", "0.6.2", false}, Case{"1.0", "0.6.2", false}, Case{"0.6.0", "0.6", false},
                        Case{"dev", "0.6", true}, Case{"1.0", "x", true}})
    EXPECT_EQ(EnginePanelState::showsUpdateNote(c.version, c.minimum), c.note) << c.version;
  EXPECT_EQ(EnginePanelState::modelsPathLabel(false, "/x"), "Managed by your Ollama install");
  EXPECT_EQ(EnginePanelState::modelsPathLabel(true, "/x"), "/x");
}

TEST(ModelManagerPresentationTest, CaptionsVettingAndContext) {
  // K stands for 1000 and the remainder is dropped, not rounded: 1999 gives 1K and 131072 gives
  // 131K.
  for (auto [window, text] : {std::pair{999, "999"}, {1000, "1K"}, {1999, "1K"}, {131072, "131K"}})
    EXPECT_EQ(P::contextString(window), text);
  const std::set<std::string> curated = {"llama3.2:3b", "qwen2.5-coder:7b"};
  // An installed tag still counts as the curated model when a hyphen and more text follow it;
  // "3bx" is simply a different tag.
  EXPECT_TRUE(P::isVettedInstall("llama3.2:3b-instruct-q8_0", curated));
  EXPECT_FALSE(P::isVettedInstall("llama3.2:3bx", curated));
  struct Case {
    const char* input;
    std::optional<std::string> caption;
    bool pullable, unvetted;
  };
  const std::string notVetted =
      "Not vetted by Korvex — this model's license may not be permissive. Check it before you rely on it.";
  // A typed name is judged more strictly than an installed one: "llama3.2:3b-q4" is not on the
  // list word for word and gets the caution, although the installed check above accepts such a
  // suffix. Blanks around a name are ignored, and an input of nothing but blanks gets no caption
  // and cannot be pulled.
  for (const auto& c : {Case{"   ", std::nullopt, false, false}, Case{" \tllama3.2:3b ", std::nullopt, true, false},
                        Case{"a//b", "Invalid model name.", false, false}, Case{"gemma3:4b", notVetted, true, true},
                        Case{"llama3.2:3b-q4", notVetted, true, true}}) {
    EXPECT_EQ(P::pullInputCaption(c.input, curated), c.caption) << c.input;
    EXPECT_EQ(P::pullInputIsPullable(c.input), c.pullable) << c.input;
    EXPECT_EQ(P::pullInputIsUnvetted(c.input, curated), c.unvetted) << c.input;
  }
  // Completed over total, so 50 of 200 is 0.25. A count beyond the total is held at 1.0, and a
  // total of 0 gives no fraction because there is nothing to divide by.
  EXPECT_EQ(P::pullFraction({"", 50, 200}), 0.25);
  EXPECT_EQ(P::pullFraction({"", 300, 200}), 1.0);
  EXPECT_EQ(P::pullFraction({"", 0, 0}), std::nullopt);
}

// The stand-in server on a port of its own, its models in a temporary folder.
struct FakeServer {
  testing::TempDir models;
  SystemProcessSpawner spawner;
  std::string host = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
  // Its initialiser uses models, spawner and host, so these have to be declared above it.
  pid_t pid;
  explicit FakeServer(const char* version = "0.30.10")
      : pid(spawner.spawn(
            KORVEX_FAKE_OLLAMA, {"serve"},
            {{"OLLAMA_HOST", host}, {"OLLAMA_MODELS", models.path().string()}, {"FAKE_OLLAMA_VERSION", version}}, {})) {
    // A started process does not listen at once. The constructor waits until the server answers,
    // so that a view's first probe does not meet a closed port. EXPECT is used because the ASSERT
    // macros return from the function and cannot be used in a constructor.
    OllamaClient client(host);
    EXPECT_TRUE(pumpUntil([&] { return client.isReachable(); })) << "the stand-in server did not start";
  }
};

// Supplies what the view needs from outside, with a real client for the given host. switched is
// the test's own log of model changes; it is kept as a pointer and so has to outlive the view.
ModelManagerView::Services servicesFor(const std::string& host, std::vector<std::string>* switched) {
  // Shared by the lambdas below, so the client lives as long as one of them does.
  auto client = std::make_shared<const OllamaClient>(host);
  ModelManagerView::Services s;
  // The version is asked only of a server that answers; one that is down gives false and no
  // version.
  s.probe = [client] {
    const bool up = client->isReachable();
    return std::pair{up, up ? client->version() : std::nullopt};
  };
  s.refreshModels = [client](const std::function<void(std::vector<std::string>)>& then) {
    std::vector<std::string> names;
    // A failed request leaves the list empty and then is called all the same, so the view gets an
    // answer in either case.
    try {
      names = client->listModels();
    } catch (...) {
    }
    then(names);
  };
  s.pull = [client](std::string name) { return client->pullModel(std::move(name)); };
  s.deleteModel = [client](const std::string& name) { client->deleteModel(name); };
  s.switchTo = [switched](const std::string& type, const std::string& model) {
    switched->push_back(type + " " + model);
  };
  // A fixed answer that does not follow switchTo, so a switch can be seen in the switched log
  // alone.
  s.active = [] { return std::pair<std::string, std::string>{"ollama", "gemma3:4b"}; };
  s.minimumVersion = "0.20.0";
  RecommendedModel m;
  m.id = "g";
  m.ollamaTag = "gemma3:4b";
  m.displayName = "Gemma 3 4B";
  m.approxBytes = 3'300'000'000;
  m.contextWindow = 131072;
  m.role = ModelRole::standard;
  s.catalog = {m};
  // 16 shifted by 30 bits is 16 GiB. The cast comes first because the result does not fit into 32
  // bits.
  s.ramBytes = std::int64_t(16) << 30;
  return s;
}

// "Get" and "Use" are buttons: the mouse presses them, and the accessibility
// tree names them after their model.
TEST(ModelManagerViewTest, GetAndUseAreButtons) {
  testing::widgetApp();
  FakeServer server;
  std::vector<std::string> switched;
  auto services = servicesFor(server.host, &switched);
  // A second entry beside gemma3:4b, which the services report as active, so the test can get and
  // use a model that is not yet in use.
  RecommendedModel small = services.catalog.front();
  small.id = "q";
  small.ollamaTag = "qwen3:1.7b";
  small.displayName = "Qwen 3 1.7B";
  services.catalog.push_back(small);
  ModelManagerView view(std::move(services));
  view.resize(640, 560);
  view.show();
  ASSERT_TRUE(pumpUntil([&] { return view.content() == ModelManagerView::Content::list; }));
  // Searches anew at each call, since the rows change when a pull ends. The accessible name tells
  // the buttons apart, as their visible text is the same from row to row.
  const auto button = [&](const QString& name) -> QPushButton* {
    for (auto* b : view.list()->findChildren<QPushButton*>())
      if (b->accessibleName().startsWith(name) && b->isVisible()) return b;
    return nullptr;
  };
  QPushButton* get = button("Get Qwen 3 1.7B");
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(get->text(), "Get");
  testing::savePicture(view, "model-manager-buttons");
  QTest::mouseClick(get, Qt::LeftButton);
  EXPECT_TRUE(view.pulling());
  // Both halves are needed: the pull can be over before the refreshed list of models has arrived.
  ASSERT_TRUE(pumpUntil([&] { return !view.pulling() && view.models() == std::vector<std::string>{"qwen3:1.7b"}; }));
  QPushButton* use = button("Use Qwen 3 1.7B");
  ASSERT_NE(use, nullptr);
  const auto before = switched.size();  // a model got from the list is used once it is in
  // Pressed with the keyboard this time, so the two buttons together cover mouse and keys.
  use->setFocus();
  QTest::keyClick(use, Qt::Key_Space);
  ASSERT_EQ(switched.size(), before + 1);
  EXPECT_EQ(switched.back(), "ollama qwen3:1.7b");
}

TEST(ModelManagerViewTest, ListsPullsAndDeletes) {
  testing::widgetApp();
  FakeServer server;
  std::vector<std::string> switched;
  ModelManagerView view(servicesFor(server.host, &switched));
  view.show();
  ASSERT_TRUE(pumpUntil([&] { return view.content() == ModelManagerView::Content::list; }));
  EXPECT_TRUE(view.models().empty());
  // Nothing is installed, yet there is one row: the catalog's single recommendation.
  ASSERT_EQ(view.rows().size(), 1u);

  // The blanks are there on purpose; the installed model must come out as "qwen3:4b" without them.
  view.pullField()->setText("  qwen3:4b ");
  EXPECT_TRUE(view.pullButton()->isEnabled());
  view.pullButton()->click();
  EXPECT_TRUE(view.pulling());
  EXPECT_FALSE(view.pullField()->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return !view.pulling() && view.models() == std::vector<std::string>{"qwen3:4b"}; }));
  EXPECT_EQ(view.pullStatus(), "Done.");
  EXPECT_TRUE(switched.empty());  // a typed download never changes the model
  testing::savePicture(view, "model-manager");

  // An embeddings model is listed for deleting, never used as the chat model.
  view.pullField()->setText("nomic-embed-text");
  view.pullButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return !view.pulling() && view.models().size() == 2; }));
  int embeddingRow = -1;
  // The circle is part of the row's text. If no row matches, the index stays at -1 and the
  // assertion after the loop stops the test before it is used.
  for (int i = 0; i < view.list()->count(); ++i)
    if (view.list()->item(i)->text().startsWith(QString::fromUtf8("○ nomic-embed-text"))) embeddingRow = i;
  ASSERT_GE(embeddingRow, 0);
  EXPECT_EQ(view.list()->itemWidget(view.list()->item(embeddingRow)), nullptr);  // no Use button
  // Emitted by hand to stand for the user activating the row. For an embeddings model this must
  // neither switch the model nor close the view.
  emit view.list()->itemActivated(view.list()->item(embeddingRow));
  EXPECT_TRUE(switched.empty());
  EXPECT_TRUE(view.isVisible());
  // Deleting takes two steps: requestDelete opens the alert and confirmDelete answers it, so the
  // alert is checked in between.
  view.requestDelete("nomic-embed-text");
  ASSERT_NE(view.deleteAlert(), nullptr);
  view.confirmDelete(true);
  ASSERT_TRUE(
      pumpUntil([&] { return view.models().size() == 1 && view.content() == ModelManagerView::Content::list; }));

  view.requestDelete("qwen3:4b");
  ASSERT_NE(view.deleteAlert(), nullptr);
  EXPECT_EQ(view.deleteAlert()->text(), "Delete qwen3:4b? This removes the model from Ollama.");
  view.confirmDelete(true);
  ASSERT_TRUE(pumpUntil([&] { return view.models().empty() && view.content() == ModelManagerView::Content::list; }));
  EXPECT_FALSE(std::filesystem::exists(server.models / "manifests/registry.ollama.ai/library/qwen3/4b"));
  // Work started by the view may still be running; it should end before the view and the server's
  // folder are destroyed.
  ASSERT_TRUE(testing::waitForBackgroundTasks(std::chrono::seconds(30)));
}

TEST(ModelManagerViewTest, FailurePanelForASilentOrOldServer) {
  testing::widgetApp();
  std::vector<std::string> switched;
  {
    // A free port with nothing listening plays the silent server. The block ends this view before
    // the next one is made.
    ModelManagerView view(servicesFor("http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort()), &switched));
    ASSERT_TRUE(pumpUntil([&] { return view.content() == ModelManagerView::Content::failure; }));
    EXPECT_EQ(view.failureTitle()->text(), "Ollama isn't reachable");
  }
  FakeServer old("0.1.0");
  ModelManagerView view(servicesFor(old.host, &switched));
  // This server does answer, so it is the version, 0.1.0 against a minimum of 0.20.0, that leads
  // to the failure panel.
  ASSERT_TRUE(pumpUntil([&] { return view.failureTitle()->text() == "Your Ollama is too old"; }));
  EXPECT_EQ(view.content(), ModelManagerView::Content::failure);
  testing::savePicture(view, "model-manager-too-old");
  ASSERT_TRUE(testing::waitForBackgroundTasks(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace korvex
