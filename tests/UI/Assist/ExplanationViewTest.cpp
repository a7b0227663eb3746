// The explanation sheet over a real input model whose assistant streams from
// a loopback server that speaks the vendor's chat stream: waiting, streaming,
// done, the detailed pass, the empty answer, and closing while it streams.
#include "UI/Assist/ExplanationView.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "AI/AIAssist.hpp"
#include "Input/ModelPane.hpp"
#include "LLM/Route/LLMManager.hpp"
#include "Platform/Clipboard.hpp"
#include "UI/ViewPictures.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

struct RecordingClipboard final : Clipboard {
  void setText(std::string_view text) override { held = std::string(text); }
  std::optional<std::string> text() const override { return held; }
  std::optional<std::string> held;
};

class ExplanationViewTest : public ::testing::Test {
 public:
  ExplanationViewTest() {
    llm_.providerType = "openai_compatible";
    llm_.modelIdentifier = "m";
    llm_.baseURL = server_.baseURL();
    RouteEnvironment env;
    env.configuration = [this] { return llm_; };
    env.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::found("sk-test"); };
    env.cloudConsentGiven = [] { return true; };
    env.mainQueue = &main_;
    manager_ = LLMManager::create(
        llm_.providerType, "m", "", [] { return std::vector<CustomServer>{}; }, [] { return false; }, env);
    assist_ = std::make_unique<AIAssist>(manager_);
    pane_ = std::make_unique<testing::ModelPane>(dir_.path(), SafetyProfile::personal, "/usr/bin/bash", nullptr,
                                                 assist_.get());
  }
  ~ExplanationViewTest() override {
    pane_.reset();
    server_.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
  }

 protected:
  InputModel& model() { return pane_->model(); }
  bool streamEnds() {
    return pane_->until([&] {
      main_.drain();
      return model().outputExplanation() && !model().outputExplanation()->isStreaming;
    });
  }

  testing::OpenAIServer server_;
  DrainableMainQueue main_;
  LLMConfiguration llm_;
  std::shared_ptr<LLMManager> manager_;
  std::unique_ptr<AIAssist> assist_;
  testing::TempDir dir_;
  std::unique_ptr<testing::ModelPane> pane_;
  RecordingClipboard clipboard_;
};

TEST_F(ExplanationViewTest, WaitsStreamsAndEndsWithCopyAndTheDetailedPass) {
  server_.chat.pieces = {"The list ", "shows every file."};
  ExplanationView view(model(), clipboard_);
  view.show();
  EXPECT_EQ(view.size(), QSize(ExplanationView::width, ExplanationView::height));
  EXPECT_FALSE(view.titleLabel()->isVisible());  // nothing to show yet: the header alone

  model().requestExplain("ls -la");
  // Waiting: the title, both spinners, the plain pass's message; nothing to copy or deepen.
  EXPECT_EQ(view.titleLabel()->text(), "ls -la");
  EXPECT_TRUE(view.showsWaiting());
  EXPECT_TRUE(view.headerSpinner()->isVisible());
  EXPECT_EQ(view.waitingLabel()->text().toStdString(),
            "Reading the output\u2026\nThis can take a few seconds (longer for big output or a local model).");
  EXPECT_FALSE(view.copyButton()->isEnabled());
  EXPECT_FALSE(view.moreButton()->isEnabled());
  EXPECT_EQ(view.moreButton()->toolTip().toStdString(),
            "Go deeper \u2014 line by line for short output, section by section for long output");
  EXPECT_TRUE(testing::savePicture(view, "explanation-waiting"));

  ASSERT_TRUE(streamEnds());
  EXPECT_FALSE(view.showsWaiting());
  EXPECT_EQ(view.body()->toPlainText(), "The list shows every file.");
  EXPECT_TRUE(view.body()->isReadOnly());
  EXPECT_FALSE(view.headerSpinner()->isVisible());
  EXPECT_TRUE(view.copyButton()->isEnabled());
  EXPECT_TRUE(view.moreButton()->isEnabled());
  EXPECT_TRUE(testing::savePicture(view, "explanation-done"));
  view.copyButton()->click();
  EXPECT_EQ(clipboard_.held, "The list shows every file.");
  EXPECT_TRUE(view.isVisible());  // Copy leaves the sheet open

  // The detailed pass: its own waiting message, the same title, then its text.
  server_.chat.pieces = {"In detail: ", "each line is a file."};
  view.moreButton()->click();
  EXPECT_TRUE(view.showsWaiting());
  EXPECT_EQ(view.waitingLabel()->text().toStdString(),
            "Working through the output in detail\u2026\nFor long output this can take up to a minute \u2014 hang "
            "tight.");
  EXPECT_FALSE(view.moreButton()->isEnabled());  // disabled while any explanation streams
  ASSERT_TRUE(streamEnds());
  EXPECT_TRUE(model().outputExplanation()->detailed);
  EXPECT_EQ(view.titleLabel()->text(), "ls -la");
  EXPECT_EQ(view.body()->toPlainText(), "In detail: each line is a file.");
}

TEST_F(ExplanationViewTest, AnEmptyAnswerSaysSoAndCanBeCopied) {
  server_.chat.pieces = {" ", "\n"};
  ExplanationView view(model(), clipboard_);
  model().requestExplain("make");
  ASSERT_TRUE(streamEnds());
  EXPECT_EQ(view.body()->toPlainText().toStdString(), "Couldn't get an explanation (the model returned nothing).");
  EXPECT_TRUE(view.copyButton()->isEnabled());
}

// The presenter opens the sheet exactly while there is an explanation; Done
// (or Esc) clears it, and the rest of a stream then changes nothing.
TEST_F(ExplanationViewTest, ThePresenterShowsTheSheetWhileThereIsOneAndDoneClearsIt) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  ExplanationPresenter presenter(model(), clipboard_, &window, &window);
  EXPECT_EQ(presenter.shown(), nullptr);
  server_.chat.pieces = {"One ", "two ", "three."};
  model().requestExplain("du -sh *");
  ASSERT_NE(presenter.shown(), nullptr);
  EXPECT_TRUE(presenter.shown()->isVisible());
  presenter.shown()->doneButton()->click();
  EXPECT_FALSE(model().outputExplanation().has_value());
  (void)pane_->until(  // the rest of the stream arrives meanwhile
      [&] {
        main_.drain();
        return false;
      },
      std::chrono::milliseconds(500));
  EXPECT_FALSE(model().outputExplanation().has_value());  // not reopened by the stream's rest
  EXPECT_TRUE(presenter.shown() == nullptr || !presenter.shown()->isVisible());

  // Esc is the other way out.
  model().requestExplain("df -h");
  ASSERT_NE(presenter.shown(), nullptr);
  QTest::keyClick(presenter.shown(), Qt::Key_Escape);
  EXPECT_FALSE(model().outputExplanation().has_value());
}

}  // namespace
}  // namespace korvex
