/*
 * Checks what the command input bar shows and does, first through its pure presentation functions
 * and then through live widgets over an InputModel. A test changes the model or sends real key
 * presses and clicks, then reads the bar's controls back; model changes reach the widgets by
 * themselves, while values set on the bar directly need a call to sync(). The later tests run a
 * real shell and a full explanation request, so they wait on conditions instead of reading results
 * at once.
 */
#include "UI/InputBar/CommandInputBar.hpp"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QVBoxLayout>

#include "AI/AIAssist.hpp"
#include "Input/ModelPane.hpp"
#include "LLM/Route/LLMManager.hpp"
#include "UI/InputBar/CommandField.hpp"
#include "UI/InputBar/ContextChip.hpp"
#include "UI/InputBar/NoticeLine.hpp"
#include "UI/ViewPictures.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using P = CommandInputBarPresentation;
using Phase = InputModel::Phase;

// The rows fix an order of precedence. Direct typing beats everything, an open thread comes next,
// then the phase, and dry run changes the text only when idle with no thread: the sixth row has
// dry run on and still asks for a reply.
TEST(CommandInputBarPresentationTest, PlaceholdersAndGlyphs) {
  struct Case {
    bool direct, thread;
    Phase phase;
    bool dry;
    const char* text;
  } cases[] = {
      {true, true, Phase::proposal, true, "Typing in terminal \u2014 AI gate off \u00b7 click here for AI"},
      {false, false, Phase::idle, false, "Run a command or ask in plain English\u2026"},
      {false, false, Phase::idle, true, "Dry run is on \u2014 Return previews a command, nothing executes\u2026"},
      {false, false, Phase::translating, false, "Translating\u2026"},
      {false, false, Phase::proposal, false, "Edit the proposed command, then press Return"},
      {false, true, Phase::idle, true, "Reply to the AI, or press Esc to close this thread\u2026"},
      {false, true, Phase::translating, false, "Reply to the AI, or press Esc to close this thread\u2026"},
      {false, true, Phase::proposal, false, "Reply to the fix, or press \u23CE to run the proposal\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(P::placeholder(c.direct, c.thread, c.phase, c.dry), c.text);
  // The last argument matters only in the proposal phase, where it picks riskBadge over sparkles.
  // The idle case passes true and still gets the chevron, and direct typing overrides the phase
  // altogether.
  EXPECT_EQ(P::glyph(true, Phase::proposal, true), P::Glyph::keyboard);
  EXPECT_EQ(P::glyph(false, Phase::proposal, true), P::Glyph::riskBadge);
  EXPECT_EQ(P::glyph(false, Phase::proposal, false), P::Glyph::sparkles);
  EXPECT_EQ(P::glyph(false, Phase::translating, false), P::Glyph::ellipsis);
  EXPECT_EQ(P::glyph(false, Phase::idle, true), P::Glyph::chevron);
  // Text made of spaces and tabs alone cannot be run, but blanks around a real command do not
  // block it.
  for (const char* blank : {"", " ", "\t \t"}) EXPECT_FALSE(P::runnable(blank)) << blank;
  EXPECT_TRUE(P::runnable(" ls\t"));
}

// Members are built in this order and destroyed in reverse: the pane needs the directory, and the
// bar holds on to the pane's model, so the bar has to go first. The pane's shell is not started
// here; a test that needs one calls pane.start().
struct BarFixture {
  testing::TempDir dir;
  testing::ModelPane pane{dir.path(), SafetyProfile::personal};
  InputModel& model = pane.model();
  CommandInputBar bar{model};
  std::vector<std::string> chrome;

  BarFixture() {
    // Both callbacks capture this and append to chrome, so a fixture must stay where it was built
    // and not be copied or moved.
    bar.onInputFocused = [this] { chrome.push_back("focused"); };
    bar.setFocusRequest = [this](bool on) { chrome.push_back(on ? "request" : "request-done"); };
    bar.resize(720, 80);
    bar.show();
    // A widget reports hasFocus() only inside the active window, which the focus checks below
    // depend on.
    bar.activateWindow();
  }
};

// One bar is walked from idle through translating and proposal and back to idle, so each block
// starts from the state the block before it left behind.
TEST(CommandInputBarTest, IdleAndProposalControls) {
  BarFixture f;
  EXPECT_TRUE(f.bar.runButton()->isVisible());
  // With no input Run stays in place but disabled; it is hidden only once the proposal buttons
  // take over.
  EXPECT_FALSE(f.bar.runButton()->isEnabled());
  EXPECT_FALSE(f.bar.proposalButtons()->isVisible());
  EXPECT_FALSE(f.bar.stopButton()->isVisible());
  EXPECT_FALSE(f.bar.noticeLine()->isVisible());
  EXPECT_EQ(f.bar.field()->placeholderText(), "Run a command or ask in plain English\u2026");
  EXPECT_TRUE(testing::savePicture(f.bar, "input-bar-idle"));

  // Blank input follows the same rule as P::runnable: something is in the field, yet Run stays
  // off.
  f.model.setInput(" \t ");
  EXPECT_FALSE(f.bar.runButton()->isEnabled());
  f.model.setInput("ls -la");
  EXPECT_TRUE(f.bar.runButton()->isEnabled());

  f.model.setPhase(Phase::translating);
  EXPECT_TRUE(f.bar.stopButton()->isVisible());
  EXPECT_EQ(f.bar.glyphMark()->toolTip(), "Translating\u2026");
  EXPECT_TRUE(testing::savePicture(f.bar, "input-bar-translating"));

  // The command goes in before the phase changes, so the proposal state is entered with its text
  // already in the field.
  f.model.setInput("find . -name '*.log' -mtime +7");
  f.model.setPhase(Phase::proposal);
  EXPECT_TRUE(f.bar.proposalButtons()->isVisible());
  EXPECT_FALSE(f.bar.runButton()->isVisible());
  EXPECT_EQ(f.bar.glyphMark()->toolTip(), "AI proposal \u2014 Enter to run, edit to change, Esc to discard");
  EXPECT_EQ(f.bar.field()->text(), "find . -name '*.log' -mtime +7");
  EXPECT_TRUE(testing::savePicture(f.bar, "input-bar-proposal"));

  // A live agent run owns the proposal: the plain Run button only.
  bool agent = true;
  // The callback reads the local flag by reference. Flipping the flag notifies nobody, so each
  // change is followed by sync().
  f.bar.liveAgentRun = [&] { return agent; };
  f.bar.sync();
  EXPECT_FALSE(f.bar.proposalButtons()->isVisible());
  agent = false;
  f.bar.sync();
  EXPECT_TRUE(f.bar.proposalButtons()->isVisible());

  // Edit keeps the text and focuses the field with the caret at the end.
  f.bar.field()->setCursorPosition(0);
  // The caret was put at 0 first, so finding it at the end of the 30 characters proves that the
  // click moved it.
  QTest::mouseClick(f.bar.proposalEdit(), Qt::LeftButton);
  // Lets queued focus events arrive before the focus is read.
  QApplication::processEvents();
  EXPECT_TRUE(f.bar.field()->hasFocus());
  EXPECT_EQ(f.bar.field()->cursorPosition(), f.bar.field()->text().size());
  EXPECT_EQ(f.model.input(), "find . -name '*.log' -mtime +7");
  // Searches the log instead of comparing all of it, since focus requests may be recorded there as
  // well.
  EXPECT_NE(std::find(f.chrome.begin(), f.chrome.end(), "focused"), f.chrome.end());

  // Direct typing dims the field and shows the keyboard glyph; the proposal buttons stay.
  f.bar.directTyping = true;
  // directTyping is a plain field, so the new placeholder appears only after this call.
  f.bar.sync();
  EXPECT_EQ(f.bar.field()->placeholderText(), "Typing in terminal \u2014 AI gate off \u00b7 click here for AI");
  EXPECT_TRUE(f.bar.proposalButtons()->isVisible());
  f.bar.directTyping = false;

  // Discard works through the model: the phase returns to idle, and the buttons disappear as a
  // result.
  QTest::mouseClick(f.bar.proposalDiscard(), Qt::LeftButton);
  EXPECT_EQ(f.model.phase(), Phase::idle);
  EXPECT_FALSE(f.bar.proposalButtons()->isVisible());

  f.model.setNotice(InputModel::Notice(NoticeKind::warning, "Dry run: nothing ran.", std::nullopt, false));
  EXPECT_TRUE(f.bar.noticeLine()->isVisible());
  f.model.setOffer(InputModel::CommandOffer{InputModel::CommandOffer::Fix{}});
  EXPECT_TRUE(testing::savePicture(f.bar, "input-bar-notice"));
}

// A single-line field draws a pasted line break as a space: the bar says how
// many lines it holds, so what shows is what runs.
TEST(CommandInputBarTest, APastedTextOfSeveralLinesShowsAsSuch) {
  BarFixture f;
  EXPECT_FALSE(f.bar.linesLabel()->isVisible());
  // Goes through the desktop clipboard and a real Ctrl+V, so the field's own paste handling is
  // what gets tested.
  QApplication::clipboard()->setText("echo one\necho two\necho three");
  f.bar.field()->setFocus();
  QTest::keyClick(f.bar.field(), Qt::Key_V, Qt::ControlModifier);
  // The model keeps the true line feeds, whatever the single-line field draws in their place.
  EXPECT_EQ(f.model.input(), "echo one\necho two\necho three");
  EXPECT_TRUE(f.bar.linesLabel()->isVisible());
  EXPECT_EQ(f.bar.linesLabel()->text(), "3 lines");
  // The lines themselves, each on its own row, as they will run.
  EXPECT_TRUE(f.bar.linesShown()->isVisible());
  EXPECT_EQ(f.bar.linesShown()->text(), "echo one\necho two\necho three");
  EXPECT_TRUE(testing::savePicture(f.bar, "input-bar-several-lines"));
  // The shown text is normalised: CR LF counts as one break, a lone CR as another, and the escape
  // character becomes a visible symbol. This input therefore gives three rows.
  f.model.editInput("printf a\r\nprintf \x1b\rls");
  EXPECT_EQ(f.bar.linesShown()->text(), "printf a\nprintf \u241B\nls");
  std::string many;
  // Each of the 15 commands ends in a line feed, so the text splits into 16 lines, the last one
  // empty. Twelve are shown, echo 0 to echo 11, and 16 - 12 leaves the 4 in the note.
  for (int i = 0; i < 15; ++i) many += "echo " + std::to_string(i) + "\n";
  f.model.editInput(many);
  EXPECT_TRUE(f.bar.linesShown()->text().endsWith(QString::fromUtf8("echo 11\n\u2026 4 more lines")))
      << f.bar.linesShown()->text().toStdString();
  // One command with a trailing line feed is still a single line, so both the label and the list
  // go away.
  f.model.editInput("echo one\n");
  EXPECT_FALSE(f.bar.linesLabel()->isVisible());
  EXPECT_FALSE(f.bar.linesShown()->isVisible());
}

TEST(CommandInputBarTest, ControlCInTheFieldInterruptsTheRunningCommand) {
  BarFixture f;
  f.pane.start();
  ASSERT_TRUE(f.pane.ready());
  // Counted after the shell is ready, so a finish reported during startup cannot be taken for the
  // end of the sleep.
  const int finishedBefore = f.pane.finishes;
  f.bar.field()->setFocus();
  QTest::keyClicks(f.bar.field(), "sleep 30");
  QTest::keyClick(f.bar.field(), Qt::Key_Return);
  // Ctrl+C must reach a running command. Sent while the prompt was still ready, it would not test
  // an interrupt.
  ASSERT_TRUE(f.pane.until([&] { return f.pane.session().promptReadiness() != PromptReadiness::ready; }));
  QTest::keyClick(f.bar.field(), Qt::Key_C, Qt::ControlModifier);
  // The limit of 10 seconds is well below the 30 of the sleep, so a finish within it cannot be the
  // command ending by itself.
  ASSERT_TRUE(f.pane.until([&] { return f.pane.finishes > finishedBefore; }, std::chrono::seconds(10)));
  // A shell reports death by signal as 128 plus the signal number, here 128 + 2.
  EXPECT_EQ(f.pane.session().lastExitCode(), 130);  // SIGINT, not a refused line
  EXPECT_TRUE(f.pane.idle());
}

// An explanation over a route that leaves this computer: the chip row sits
// between the notice line and the main row and shows the block as it was
// sent, redacted; Copy puts exactly that on the desktop clipboard.
TEST(CommandInputBarTest, TheContextChipShowsWhatWentToTheCloud) {
  testing::OpenAIServer remote{"/v1", "127.0.0.2"};
  // The environment keeps a raw pointer to this queue, so it is declared before the manager and
  // outlives it. Nothing runs on it until drain() is called.
  DrainableMainQueue main;
  LLMConfiguration llm;
  llm.providerType = "openai_compatible";
  llm.modelIdentifier = "m";
  llm.baseURL = remote.baseURL();
  RouteEnvironment env;
  // Captures llm by reference, so the configuration has to live as long as the manager that asks
  // for it.
  env.configuration = [&] { return llm; };
  env.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::found("sk-test"); };
  env.cloudConsentGiven = [] { return true; };
  env.mainQueue = &main;
  auto manager = LLMManager::create(
      llm.providerType, "m", "", [] { return std::vector<CustomServer>{}; }, [] { return false; }, env);
  AIAssist assist(manager);
  {
    // The inner scope destroys the bar, then the pane, while the assist and the server they work
    // with still exist.
    testing::TempDir dir;
    testing::ModelPane pane(dir.path(), SafetyProfile::personal, "/usr/bin/bash", nullptr, &assist);
    CommandInputBar bar(pane.model());
    bar.resize(720, 120);
    bar.show();
    auto* chip = dynamic_cast<ContextChip*>(bar.contextChip());
    ASSERT_TRUE(chip);
    EXPECT_FALSE(chip->isVisible());
    auto* stack = static_cast<QVBoxLayout*>(bar.layout());
    // Layout indexes count from the top: the chip comes directly after the notice line and one
    // place before the last item.
    EXPECT_EQ(stack->indexOf(chip), stack->indexOf(bar.noticeLine()) + 1);
    EXPECT_EQ(stack->indexOf(chip), stack->count() - 2);  // the main row is last

    // A made-up key of 8 + 40 characters, long enough to search for in whatever is shown or
    // copied.
    const std::string secret = "sk-proj-" + std::string(40, 'q');
    // The output and the session block are set before the request, which builds its context from
    // them.
    pane.focalOutput = "make: *** [all] Error 2";
    pane.sessionBlock = "Working directory: ~/src\n$ export OPENAI_API_KEY=" + secret +
                        "\n$ make\n    cc -o app main.c";
    remote.chat.pieces = {"The build failed."};
    pane.model().requestExplain(std::nullopt);
    // There is no wait here: the preview has to be up as soon as requestExplain returns, before
    // the reply is in.
    ASSERT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->leadIn()->text(), "The AI saw");
    // The block has two lines starting with a dollar sign, one indented output line and a working
    // directory line, which gives the three parts of the summary.
    EXPECT_EQ(chip->summary()->text().toStdString(), "2 commands \u00B7 output \u00B7 cwd");
    EXPECT_TRUE(chip->cloud()->isVisible());
    EXPECT_TRUE(testing::savePicture(bar, "input-bar-context-chip-cloud"));
    chip->chip()->click();
    ASSERT_TRUE(chip->popoverShown());
    EXPECT_EQ(chip->blockText()->text().toStdString().find(secret), std::string::npos);
    chip->copyButton()->click();
    const std::string copied = QApplication::clipboard()->text().toStdString();
    // Copy must match the model's preview exactly. The two searches after it show that the key is
    // gone while the ordinary command text survived the redaction.
    EXPECT_EQ(copied, pane.model().contextPreview()->block);
    EXPECT_EQ(copied.find(secret), std::string::npos);
    EXPECT_NE(copied.find("$ make"), std::string::npos);
    // The reply moves forward only when the queue is drained, so the wait drains it on each pass.
    // It runs until streaming ends, so the pane is not torn down in the middle of a reply.
    ASSERT_TRUE(pane.until([&] {
      main.drain();
      return pane.model().outputExplanation() && !pane.model().outputExplanation()->isStreaming;
    }));
  }
  remote.stop();
  EXPECT_TRUE(testing::waitForBackgroundTasks());
}

}  // namespace
}  // namespace korvex
