// The managed engine's part of the AI tab: the confirmation's sentences, the
// activity surface's table, the general picker's rows, and the panel built
// offscreen against an engine whose activation failed and one whose model
// picker is open.

#include "UI/Settings/SettingsManagedEnginePanel.hpp"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <thread>

#include "App/Engines/ManagedEngine.hpp"
#include "App/SettingsTestSupport.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Models/ManagedEnginePresentation.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

// The tag also serves as the id and within the display name, so a test can recognise a model in a
// sentence: "b" appears as "Model b".
RecommendedModel model(const std::string& tag, std::int64_t minRAM, ModelRole role,
                       std::int64_t bytes = 2'500'000'000) {
  RecommendedModel m;
  m.id = tag;
  m.ollamaTag = tag;
  m.displayName = "Model " + tag;
  m.approxBytes = bytes;
  m.minRAMBytes = minRAM;
  m.license = "MIT";
  m.role = role;
  return m;
}

TEST(ManagedEnginePresentationTest, ConfirmationSentences) {
  EngineManifest manifest;
  manifest.version = "b6700";
  // The memory figures are tiny on purpose, since they are just compared with the 16 passed in.
  // Both models fit, and the standard one is expected. Its default size of 2,500,000,000 bytes
  // gives the "~2.5 GB" in the sentence.
  const std::vector<RecommendedModel> catalog = {model("a", 4, ModelRole::tiny, 1'800'000'000),
                                                 model("b", 8, ModelRole::standard)};
  EXPECT_EQ(
      mlxDownloadConfirmMessage(16, catalog, manifest),
      "Will install Model b (~2.5 GB). Engine: MLX b6700 (~64 MB). On-device \u2014 nothing leaves your computer.");
  // Without a suitable model or a manifest those two sentences drop out, and the one about staying
  // on the device remains.
  EXPECT_EQ(mlxDownloadConfirmMessage(16, {}, std::nullopt), "On-device \u2014 nothing leaves your computer.");
}

TEST(ManagedEnginePresentationTest, ActivitySurfaceTable) {
  using K = MLXActivitySurface::Kind;
  using A = CatalogRowAction;
  // All three inputs are given to show the order of precedence: progress wins over the phase and
  // the failure. The fraction 0.425 is 42.5 percent and is shown as 43, so it is rounded and not
  // cut.
  auto s = MLXActivitySurface::resolve(0.425, std::string("Downloading model\u2026"), CatalogFailureKind::offline);
  EXPECT_EQ(s.kind, K::progress);
  EXPECT_EQ(s.text, "Downloading model\u2026 43%");
  // Progress without a phase text falls back to a general one.
  EXPECT_EQ(MLXActivitySurface::resolve(0.5, std::nullopt, std::nullopt).text, "Setting up MLX (managed)\u2026 50%");
  // With no progress value the phase still hides the failure, so an old error does not show while
  // new work is under way.
  s = MLXActivitySurface::resolve(std::nullopt, std::string("Loading model\u2026"), CatalogFailureKind::offline);
  EXPECT_EQ(s.kind, K::phase);
  EXPECT_EQ(MLXActivitySurface::resolve(std::nullopt, std::nullopt, std::nullopt).kind, K::nothing);
  struct Row {
    CatalogFailureKind kind;
    std::string text;
    std::vector<A> actions;
  };
  // Three kinds have a sentence of their own and the other three share the general one. The
  // buttons depend on the kind separately: an engine that is too old offers an update instead of a
  // retry, and a bad cloud key does not offer the cloud key again.
  for (const auto& r : std::vector<Row>{
           {CatalogFailureKind::downloadFailed, "Setting up MLX (managed) didn't finish.", {A::retry, A::useCloudKey}},
           {CatalogFailureKind::integrityFailed,
            "The downloaded MLX engine failed verification.",
            {A::retry, A::useCloudKey}},
           {CatalogFailureKind::diskFull, "Not enough free disk space to set up MLX.", {A::retry, A::useCloudKey}},
           {CatalogFailureKind::offline, "You appear to be offline.", {A::retry, A::useCloudKey}},
           {CatalogFailureKind::engineTooOld,
            "Setting up MLX (managed) didn't finish.",
            {A::updateOllama, A::downloadManagedEngine, A::useCloudKey}},
           {CatalogFailureKind::cloudKeyInvalid, "Setting up MLX (managed) didn't finish.", {A::retry}}}) {
    s = MLXActivitySurface::resolve(std::nullopt, std::nullopt, r.kind);
    EXPECT_EQ(s.kind, K::failure);
    EXPECT_EQ(s.text, r.text);
    EXPECT_EQ(s.actions, r.actions);
  }
}

TEST(ManagedEnginePresentationTest, PickerRowsKeepASavedModelAndUseModelTrims) {
  using namespace ModelPickerRows;
  // A saved model that the server does not list is put first and marked as saved, so opening the
  // picker does not lose it. The second part of the result is a model to preselect; it is set when
  // nothing is saved and the list is not empty, as in the next case.
  EXPECT_EQ(resolve("m1", {"a", "b"}), (Resolution{{{"m1", "m1 (saved)"}, {"a", "a"}, {"b", "b"}}, std::nullopt}));
  EXPECT_EQ(resolve("", {"a", "b"}), (Resolution{{{"a", "a"}, {"b", "b"}}, "a"}));
  EXPECT_EQ(resolve("a", {"a"}), (Resolution{{{"a", "a"}}, std::nullopt}));
  EXPECT_EQ(resolve("", {}), Resolution{});
  // Spaces and tabs are removed at both ends, and text that is empty afterwards gives no value.
  EXPECT_EQ(usableModelText("  org/m-GGUF\t"), "org/m-GGUF");
  EXPECT_EQ(usableModelText(" \t "), std::nullopt);
  EXPECT_EQ(usableModelText("\n"), "\n") << "line breaks are not trimmed";
}

// Runs a real engine object with most of its services stubbed. The engine is declared after the
// queue and the data directory, so it is destroyed before them.
struct PanelTest : ::testing::Test, testing::SettingsFixture {
  DrainableMainQueue main;
  testing::TempDir data;
  std::unique_ptr<ManagedEngine> engine;
  std::vector<std::string> used;
  void SetUp() override {
    testing::widgetApp();
    // The services are given by position, so their order must match the struct. The memory size is
    // reported as 64 GiB; the cast comes before the shift because 64 << 30 does not fit in a
    // 32-bit int.
    engine = std::make_unique<ManagedEngine>(ManagedEngine::Services{
        configuration, defaults, main, data.path(), std::make_shared<SystemProcessSpawner>(),
        [](const Configuration&) {}, [] { return std::optional<std::uint16_t>(); }, [] {}, [](std::exception_ptr) {},
        [] {}, [] { return true; }, [] { return std::int64_t(64) << 30; }, RecommendedMLXEngine::shippedDefault,
        [] { return EngineInstallSeams(); }, nullptr});
  }
  // Two of the callbacks reach into the fixture, so a panel must not outlive it. The list of used
  // models records what the panel hands over.
  SettingsManagedEnginePanel::Services services() {
    return {[this] { return engine.get(); },
            [] { return std::string("old-model"); },
            [](const std::optional<std::string>&) { return std::vector<std::string>{"live/one-GGUF"}; },
            [] {},
            [this](const std::string& m) { used.push_back(m); },
            [](const std::string&) {}};
  }
  // Waits by running both the main queue and Qt's events, since a plain sleep on this thread would
  // keep queued work from running. The condition is tested after both have run. With 2000 rounds
  // of 5 milliseconds it gives up after roughly ten seconds and returns false.
  template <class F>
  bool until(F f) {
    for (int i = 0; i < 2000; ++i) {
      main.drain();
      QApplication::processEvents();
      if (f()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST_F(PanelTest, AnUnpinnedEngineFailsWithItsRecoveryButtons) {
  SettingsManagedEnginePanel panel(services());
  panel.setForm({[] { return std::string(); }, [] { return std::string(); }, {}, {}});
  panel.resize(420, 160);
  panel.startMLXActivation();
  // The engine finishes before the widgets need have caught up, so one more pass over the events
  // follows before they are inspected.
  ASSERT_TRUE(until([&] { return !engine->isInstallingMLXEngine(); }));
  QApplication::processEvents();
  QStringList buttons;
  // The panel itself is not shown, so isVisible() would be false for every child. isVisibleTo()
  // asks whether a button would show if the panel did, which leaves out the hidden ones.
  for (auto* b : panel.findChildren<QPushButton*>())
    if (b->isVisibleTo(&panel)) buttons << b->text();
  EXPECT_TRUE(buttons.contains("Retry"));
  EXPECT_TRUE(buttons.contains("Use a cloud key instead"));
  bool named = false;
  for (auto* l : panel.findChildren<QLabel*>())
    named = named || l->text().contains("The downloaded MLX engine failed verification.");
  EXPECT_TRUE(named) << "the shipped manifest pins no digest: an integrity failure";
  testing::savePicture(panel, "managed-engine-failure");
}

TEST_F(PanelTest, ThePickerPreselectsAndUseModelAppliesOnlyTheModel) {
  SettingsManagedEnginePanel panel(services());
  std::string staged = "old-model";
  // The first callback gives the form's model and the last one writes it back, so the variable
  // plays the part of the form's field.
  panel.setForm({[&] { return staged; },
                 [] { return std::string("http://127.0.0.1:1/v1"); },
                 {},
                 [&](const std::string& m) { staged = m; }});
  panel.chooseModel();
  ASSERT_TRUE(panel.picker());
  QLineEdit* field = nullptr;
  // The field is looked up again in each round because its text is filled in later. Waiting for
  // text that is not empty keeps the comparison below from running too early.
  ASSERT_TRUE(until([&] {
    field = panel.picker() ? panel.picker()->findChild<QLineEdit*>() : nullptr;
    return field && !field->text().isEmpty();
  }));
  const auto catalog = RecommendedModels::bundledMLX();
  ASSERT_TRUE(catalog);
  // The expected model is computed from the bundled list and this computer's real memory, so the
  // test holds on machines of different sizes. It is not taken from the fixture's 64 GiB.
  const auto first = RecommendedModels::firstRunDefaultModel(physicalMemoryBytes(), catalog->models);
  ASSERT_TRUE(first);
  EXPECT_EQ(field->text().toStdString(), first->ollamaTag);
  QApplication::processEvents();
  testing::savePicture(*panel.picker(), "managed-engine-picker");
  // The spaces around the name must be gone in both places checked at the end, the engine's side
  // and the form's.
  field->setText("  org/typed-GGUF ");
  QPushButton* use = nullptr;
  // The button is found by its label, so renaming it makes the assertion below fail instead of
  // clicking something else.
  for (auto* b : panel.picker()->findChildren<QPushButton*>())
    if (b->text() == "Use model") use = b;
  ASSERT_TRUE(use);
  // click() runs directly connected handlers before it returns, so the results are checked without
  // another pass over the events.
  use->click();
  EXPECT_EQ(used, std::vector<std::string>{"org/typed-GGUF"});
  EXPECT_EQ(staged, "org/typed-GGUF");
}

}  // namespace
}  // namespace korvex
