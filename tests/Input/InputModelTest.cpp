// The input model's own rules, with the pane's shell never started: notices,
// slash commands, recall, completion, the ghost, the gate's answers and the
// confirmations bound to their ids.
#include "Input/InputModel.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Command/History/DismissedSuggestions.hpp"
#include "Input/ModelPane.hpp"
#include "Security/LinkOpener.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using Phase = InputModel::Phase;
using Notice = InputModel::Notice;
using Kind = NoticeKind;
using Result = InputModel::GateRunResult;

// Fixture for the tests below: each test gets its own temporary directory and at most one pane,
// built the first time it is asked for. The model, history, log and defaults are all reached
// through that pane, so whatever a test does early on is still in force for its later steps.
class Model : public ::testing::Test {
 protected:
  // The profile counts only on the call that builds the pane; later calls return the existing one
  // and ignore the argument. A test that needs lockedDown or work must therefore ask for it first.
  // After model(SafetyProfile::work), a bare pane() still returns the work pane.
  testing::ModelPane& pane(SafetyProfile profile = SafetyProfile::personal) {
    if (!pane_) pane_ = std::make_unique<testing::ModelPane>(dir_.path(), profile);
    return *pane_;
  }
  InputModel& model(SafetyProfile profile = SafetyProfile::personal) { return pane(profile).model(); }
  // Goes through pane() with the default profile, so calling this before
  // model(SafetyProfile::work) would fix the pane as personal.
  void addHistory(const std::string& command, std::optional<std::string> cwd = std::nullopt) {
    pane().history().addCommand(command, false, std::nullopt, std::move(cwd), std::nullopt);
  }
  // No notice reads as an empty string, which lets a test compare against "" to mean that nothing
  // is shown.
  std::string noticeText() { return model().notice() ? model().notice()->text : ""; }

  // Declared before pane_, so it is destroyed after it: the directory object outlives the pane
  // built on its path.
  testing::TempDir dir_;
  std::unique_ptr<testing::ModelPane> pane_;
};

TEST_F(Model, ANewModel) {
  InputModel& m = model();
  EXPECT_EQ(m.input(), "");
  EXPECT_EQ(m.phase(), Phase::idle);
  EXPECT_FALSE(m.notice());
  EXPECT_TRUE(m.noticeHistory().entries.empty());
  EXPECT_FALSE(m.offer());
  EXPECT_FALSE(m.isDryRun());
  EXPECT_EQ(m.proposalGeneration(), 0);
  EXPECT_EQ(m.proactiveGeneration(), 0);
  EXPECT_FALSE(m.hasSuggestion());
  EXPECT_EQ(m.unsentTextRemedy(), UnsentTextRemedy::interrupt);
  // Notices with identical fields still compare unequal, so showing the same text twice counts as
  // two separate notices.
  EXPECT_NE(Notice(Kind::info, "same", std::nullopt, false), Notice(Kind::info, "same", std::nullopt, false));
}

TEST_F(Model, NoticesAndTheirHistory) {
  InputModel& m = model();
  int changes = 0;
  QObject::connect(&m, &InputModel::noticeChanged, [&] { ++changes; });
  // The five calls below each signal a change, but only three reach the history. The warning "A"
  // repeats the text just recorded and is dropped although its kind differs, "matches" is
  // transient, and the last "A" is kept because "B" came in between.
  m.setNotice(Notice(Kind::info, "A", std::nullopt, false));
  m.setNotice(Notice(Kind::warning, "A", std::nullopt, false));
  m.setNotice(Notice(Kind::info, "matches", std::nullopt, true));
  m.setNotice(Notice(Kind::info, "B", std::nullopt, false));
  m.setNotice(Notice(Kind::info, "A", std::nullopt, false));
  EXPECT_EQ(changes, 5);
  std::vector<std::string> texts;
  for (const auto& e : m.noticeHistory().entries) texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "B", "A"}));

  m.performNoticeAction();  // nothing wired: only clears
  EXPECT_FALSE(m.notice());
  int setUps = 0;
  // With the hook set, performing a notice that carries the setUpAI action calls it exactly once.
  // Without one, as above, the notice is merely cleared.
  m.onSetUpAI = [&] { ++setUps; };
  m.setNotice(Notice(Kind::error, "x", Notice::Action::setUpAI, false));
  m.performNoticeAction();
  EXPECT_EQ(setUps, 1);
  EXPECT_EQ(Notice::label(Notice::Action::setUpAI), "Set Up AI…");
}

TEST_F(Model, TheChipExplainerShowsUntilAcknowledged) {
  InputModel& m = model();
  m.setOffer(InputModel::CommandOffer{InputModel::CommandOffer::Fix{}});
  EXPECT_TRUE(m.chipExplainerVisible());
  m.setOffer(std::nullopt);
  EXPECT_TRUE(m.chipExplainerVisible());  // clearing the offer does not hide it
  // The acknowledgement is written to the defaults as well as to the model, so the chip offered
  // next does not bring the explainer back.
  m.acknowledgeChipExplainer();
  EXPECT_FALSE(m.chipExplainerVisible());
  m.setReinterpretOffer("find big files");
  EXPECT_FALSE(m.chipExplainerVisible());
  EXPECT_TRUE(pane().defaults.boolean(InputModel::chipExplainerShownKey));
  // A nil offer clears the reinterpretation chip too.
  m.setOffer(std::nullopt);
  EXPECT_FALSE(m.reinterpretOffer());
}

TEST_F(Model, SlashCommands) {
  InputModel& m = model();
  std::vector<std::int64_t> saved;
  // One submitted line, the notice it must leave ("" for none) and the text that must then be in
  // the bar.
  struct Case {
    std::string line;
    std::string notice;
    std::string barAfter;
  };
  const std::string usageRunbook = "Usage: /runbook save-last <N> — e.g. /runbook save-last 5";
  // A refused command leaves the bar exactly as typed, outer spaces included, so the user can
  // correct it. An accepted one empties it. For save-last, 0, a negative number and a word all
  // give the usage text, while "+7 and more" is read as 7 and the trailing words are ignored.
  const std::vector<Case> cases = {
      {"/fix", "AI is unavailable. Start Ollama to use /fix.", "/fix"},
      {"  /fix   ", "AI is unavailable. Start Ollama to use /fix.", "  /fix   "},
      {"/fix why did it fail?", "AI is unavailable. Start Ollama to use /fix.", "/fix why did it fail?"},
      {"/explain", "AI is unavailable. Start Ollama or add a provider key in Settings.", "/explain"},
      {"/agent", "Usage: /agent <task> — step-by-step", "/agent"},
      {"/auto  ", "Usage: /auto <task> — autonomous mode", "/auto  "},
      // A task empties the bar and starts a run, which needs a model.
      {"/agent  tidy the repo ", "AI is unavailable. Start Ollama or add a provider key in Settings.", ""},
      {"/auto tidy", "AI is unavailable. Start Ollama or add a provider key in Settings.", ""},
      {"/runbook", usageRunbook, "/runbook"},
      {"/runbook save-last", usageRunbook, "/runbook save-last"},
      {"/runbook save-last 0", usageRunbook, "/runbook save-last 0"},
      {"/runbook save-last -3", usageRunbook, "/runbook save-last -3"},
      {"/runbook save-last five", usageRunbook, "/runbook save-last five"},
      {"/runbook save-last 5", "", ""},
      {"/runbook save-last +7 and more", "", ""},
  };
  m.onSaveLastAsRunbook = [&](std::int64_t n) { saved.push_back(n); };
  // The cases share one model, so their order matters: "/runbook save-last 5" follows a usage
  // notice and expects none, which shows that a successful command also clears the previous
  // notice.
  for (const auto& k : cases) {
    m.setInput(k.line);
    m.submit();
    EXPECT_EQ(noticeText(), k.notice) << k.line;
    EXPECT_EQ(m.input(), k.barAfter) << k.line;
  }
  // Only the two valid counts reach the callback, and no slash command is stored as a shell
  // command.
  EXPECT_EQ(saved, (std::vector<std::int64_t>{5, 7}));
  EXPECT_TRUE(pane().history().entries().empty());
  // Without the callback the same valid line has to report that the feature is missing instead of
  // calling an empty function.
  m.onSaveLastAsRunbook = nullptr;
  m.setInput("/runbook save-last 5");
  m.submit();
  EXPECT_EQ(noticeText(), "Runbooks are not available yet.");

  // "/fixes" is an ordinary line: it goes to the gate and the shell.
  m.setInput("/fixes");
  m.submit();
  ASSERT_EQ(pane().history().entries().size(), 1u);
  EXPECT_EQ(pane().history().entries().back().command, "/fixes");
  // Leading spaces are skipped and the token ends at the next space; a blank line gives an empty
  // token.
  EXPECT_EQ(InputModel::firstToken("   git  push"), "git");
  EXPECT_EQ(InputModel::firstToken("   "), "");
  EXPECT_EQ(InputModel::parseSaveLast("save-last  3"), 3);
  // Twenty digits do not fit a 64-bit integer, whose largest value has nineteen. The result is no
  // value, not a wrapped or clamped count.
  EXPECT_EQ(InputModel::parseSaveLast("save-last 99999999999999999999"), std::nullopt);
}

TEST_F(Model, RequestsWithNothingToAskAreNotTranslated) {
  InputModel& m = model();
  // Marks with only spaces or tabs around them hold no question. The absence of a notice is the
  // proof that they stop early: with no route, a line that reached translation would show the AI
  // notice checked below.
  for (const std::string line : {"?", "?   ", "? ?", "\t?\t", ":"}) {
    m.setInput(line);
    m.submit();
    EXPECT_EQ(m.input(), "") << line;
    EXPECT_FALSE(m.notice()) << line;
    EXPECT_EQ(m.phase(), Phase::idle);
  }
  EXPECT_TRUE(pane().history().entries().empty());
  // A real request reaches the translation, which without a route says so.
  m.setInput("what is using port 8080?");
  m.submit();
  ASSERT_TRUE(m.notice());
  EXPECT_EQ(m.notice()->text, "AI is unavailable. Type a shell command, or start Ollama.");
  EXPECT_EQ(m.notice()->kind, Kind::error);
  EXPECT_EQ(m.notice()->action, Notice::Action::setUpAI);
  // The question stays in the bar when it cannot be translated, so it can be sent again without
  // retyping.
  EXPECT_EQ(m.input(), "what is using port 8080?");
}

TEST_F(Model, HistoryRecall) {
  InputModel& m = model();
  EXPECT_FALSE(m.recallPrevious());  // empty history
  EXPECT_FALSE(m.recallNext());      // no recall
  addHistory("one");
  addHistory("two");
  addHistory("three");
  // The first step back puts the unsent text aside, and stepping forward past the newest line
  // restores it. Two steps up and two down give three, two, three, draft.
  m.setInput("draft");
  EXPECT_TRUE(m.recallPrevious());
  EXPECT_EQ(m.input(), "three");
  EXPECT_TRUE(m.recallPrevious());
  EXPECT_EQ(m.input(), "two");
  EXPECT_TRUE(m.recallNext());
  EXPECT_EQ(m.input(), "three");
  EXPECT_TRUE(m.recallNext());
  EXPECT_EQ(m.input(), "draft");
  EXPECT_FALSE(m.historyCursor());

  // The previous recall has ended, so this one starts from the newest line again: three, two, one.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(m.recallPrevious());
  EXPECT_EQ(m.input(), "one");
  EXPECT_TRUE(m.recallPrevious());  // the oldest stays
  EXPECT_EQ(m.input(), "one");
  // Editing a recalled line marks it as edited but does not end the recall; Down can still bring
  // back "draft" afterwards.
  m.setInput("one edited");
  EXPECT_TRUE(m.editedSinceRecall());

  // The history emptied while a line from it is shown: Down ends the recall.
  pane().history().clearHistory();
  // The store has already been emptied; this call tells the model, which still has a recall open.
  // That is why the next Down returns true, while the Up after it finds nothing and returns false.
  m.historyCleared();
  EXPECT_TRUE(m.recallNext());
  EXPECT_EQ(m.input(), "draft");
  EXPECT_FALSE(m.historyCursor());
  EXPECT_FALSE(m.recallPrevious());

  // It shrank: Down moves to the newest line left.
  for (const char* c : {"a", "b", "c", "d"}) addHistory(c);
  // Four steps back reach "a", the oldest of four lines. After the cut to two, that position lies
  // beyond the list: Down lands on "c", and Up from there stays on "c" because nothing older is
  // left.
  for (int i = 0; i < 4; ++i) m.recallPrevious();
  EXPECT_EQ(m.input(), "a");
  pane().history().setMaxSize(2);
  EXPECT_TRUE(m.recallNext());
  EXPECT_EQ(m.input(), "c");
  EXPECT_TRUE(m.recallPrevious());
  EXPECT_EQ(m.input(), "c");  // the cursor is at the end of the shorter list
}

TEST_F(Model, TabCompletion) {
  testing::TempDir work;
  // Creates file100 to file124: more names than the notice lists, all sharing the prefix "file1".
  for (int i = 0; i < 25; ++i) std::ofstream(work.path() / ("file" + std::to_string(100 + i)));
  testing::writeFile(work.path() / "single.txt", "");
  InputModel& m = model();
  // An empty search path keeps programs installed on the machine from influencing the completions.
  m.completer.pathDirectories = std::vector<std::string>{};
  // Without a reported directory the completer lists the process's own.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(work.path());
  // A single match is completed in full and followed by a space, ready for the next argument, and
  // needs no notice.
  m.setInput("cat sin");
  EXPECT_TRUE(m.complete());
  EXPECT_EQ(m.input(), "cat single.txt ");
  EXPECT_FALSE(m.notice());
  // With several matches the bar grows only as far as they agree, from "fi" to "file1", and the
  // candidates are listed in a notice.
  m.setInput("cat fi");
  EXPECT_TRUE(m.complete());
  EXPECT_EQ(m.input(), "cat file1");
  ASSERT_TRUE(m.notice());
  EXPECT_TRUE(m.notice()->transient);
  EXPECT_EQ(m.notice()->text.substr(0, 19), "file100   file101  ");
  // Each file name contains one "f", so counting that letter counts the names listed: 20 of the
  // 25.
  EXPECT_EQ(std::count(m.notice()->text.begin(), m.notice()->text.end(), 'f'), 20);
  EXPECT_TRUE(m.noticeHistory().entries.empty());
  m.setInput("cat nothing");
  EXPECT_FALSE(m.complete());
  // The working directory belongs to the whole process, so it is put back for later tests, and
  // before the temporary directory goes out of scope.
  std::filesystem::current_path(previous);
}

TEST_F(Model, TheGhostFollowsTheSwitch) {
  InputModel& m = model();
  // The first entry is a typed command; the other two are translated ones stored with the question
  // that produced them. A ghost can come from either, matching the command text for the first and
  // the question text for the others.
  addHistory("git status --short");
  pane().history().addCommand("git log --oneline", true, "show recent commits", std::nullopt, std::nullopt);
  pane().history().addCommand("ls -la", true, "show me all the files here", std::nullopt, std::nullopt);
  m.setInput("git s");
  ASSERT_TRUE(m.ghost());
  EXPECT_EQ(m.ghost()->full, "git status --short");
  EXPECT_FALSE(m.ghostAsksTheAI());
  m.setInput("show me");
  ASSERT_TRUE(m.ghost());
  EXPECT_EQ(m.ghost()->full, "show me all the files here");
  EXPECT_TRUE(m.ghostAsksTheAI());
  // Passing no text accepts whatever ghost is showing. The bar receives the question, not the "ls
  // -la" it once led to, which is why this ghost is flagged as asking the AI.
  EXPECT_TRUE(m.acceptGhost(std::nullopt));
  EXPECT_EQ(m.input(), "show me all the files here");

  m.setInput("git s");
  // This drops the ghost on display without touching the stored entries, so the same history can
  // supply a ghost again further down.
  m.historyCleared();
  EXPECT_FALSE(m.ghost());
  EXPECT_FALSE(m.ghostAsksTheAI());

  pane().defaults.set(InputModel::suggestionsEnabledKey, false);
  m.setInput("git ");
  EXPECT_FALSE(m.ghost());
  // With the switch off, even an explicitly named suggestion is refused.
  EXPECT_FALSE(m.acceptGhost("git status --short"));
  pane().defaults.set(InputModel::suggestionsEnabledKey, "no");  // not a Boolean: on
  // The setting changed while "git " was already in the bar; this call works the ghost out again
  // without any new typing.
  m.suggestionsSettingChanged();
  EXPECT_TRUE(m.ghost());
  // A recalled line shows no ghost until it is edited.
  m.setInput("");
  m.recallPrevious();
  EXPECT_FALSE(m.ghost());
}

TEST_F(Model, TheGateDecides) {
  InputModel& m = model(SafetyProfile::lockedDown);
  // A blocked command never reaches the history, but the log records the refusal. The error notice
  // carries the reason after its prefix.
  EXPECT_EQ(m.gateAndRun("rm -rf /tmp/x", false, std::nullopt, true, false, false), Result::notRun);
  ASSERT_TRUE(m.notice());
  EXPECT_EQ(m.notice()->kind, Kind::error);
  EXPECT_TRUE(m.notice()->text.starts_with("⛔️ Blocked: ")) << m.notice()->text;
  ASSERT_EQ(pane().log().entries().size(), 1u);
  EXPECT_EQ(pane().log().entries().back().decision, SecurityLog::Decision::blocked);
  EXPECT_TRUE(pane().history().entries().empty());

  // Dry run comes after the gate: "ls -la" passes, is logged as dryRun and leaves the bar, yet is
  // not added to the history because nothing was sent.
  m.setDryRun(true);
  m.setInput("ls -la");
  m.submit();
  EXPECT_EQ(noticeText(), "🔎 Dry run — not executed: ls -la");
  EXPECT_EQ(m.input(), "");
  EXPECT_EQ(pane().log().entries().back().decision, SecurityLog::Decision::dryRun);
  // Dry run still blocks what the gate blocks.
  m.setInput("rm -rf /tmp/x");
  m.submit();
  EXPECT_TRUE(noticeText().starts_with("⛔️ Blocked: "));
  EXPECT_EQ(pane().log().entries().back().decision, SecurityLog::Decision::blocked);
  EXPECT_TRUE(pane().history().entries().empty());
  EXPECT_FALSE(m.pendingConfirmation());
}

TEST_F(Model, Confirmations) {
  InputModel& m = model(SafetyProfile::work);
  m.setInput("rm -rf build");
  m.submit();
  ASSERT_TRUE(m.pendingConfirmation());
  // A copy, because the model's own confirmation is cancelled and replaced below while this id is
  // still needed as the outdated one.
  const InputModel::PendingConfirmation first = *m.pendingConfirmation();
  EXPECT_EQ(first.displayCommand, "rm -rf build");
  EXPECT_TRUE(first.typedLiterally);
  EXPECT_TRUE(std::holds_alternative<InputModel::ConfirmationOrigin::User>(first.origin.value));
  EXPECT_EQ(m.input(), "rm -rf build");
  EXPECT_TRUE(pane().log().entries().empty());  // nothing logged before the answer

  // A second one is refused while one is open.
  EXPECT_EQ(m.gateAndRun("rm -rf dist", false, std::nullopt, true, false, false), Result::notRun);
  EXPECT_EQ(noticeText(), "Answer the open confirmation first — rm -rf dist was not run.");
  EXPECT_EQ(m.pendingConfirmation()->id, first.id);

  // The alert shows the first; cancelling through it keeps the line.
  auto alert = m.confirmationAlertIsPresented();
  EXPECT_TRUE(alert.get());
  // Dismissing the alert counts as cancelling. The bar keeps the line, so the same text can be
  // submitted again below.
  alert.set(false);
  EXPECT_FALSE(m.pendingConfirmation());
  EXPECT_EQ(noticeText(), "Cancelled.");
  EXPECT_TRUE(m.notice()->transient);
  EXPECT_EQ(m.input(), "rm -rf build");
  EXPECT_TRUE(pane().log().entries().empty());

  // An answer for a confirmation that is gone does nothing and says so,
  // leaving the newer one untouched.
  m.submit();
  ASSERT_TRUE(m.pendingConfirmation());
  const Uuid second = m.pendingConfirmation()->id;
  // All three ways of answering are tried with the outdated id. The notice is cleared before each
  // so that every pass has to produce its own message.
  for (auto answer : {&InputModel::confirmPending, &InputModel::cancelPending, &InputModel::useSaferAlternative}) {
    m.setNotice(std::nullopt);
    (m.*answer)(first.id);
    EXPECT_EQ(noticeText(), "That confirmation is no longer open — nothing ran.");
    ASSERT_TRUE(m.pendingConfirmation());
    EXPECT_EQ(m.pendingConfirmation()->id, second);
  }
  EXPECT_TRUE(pane().history().entries().empty());

  // Confirmed: sent once, logged as confirmed; the alert's own dismissal
  // afterwards cancels nothing and says nothing.
  auto shown = m.confirmationAlertIsPresented();
  m.setNotice(std::nullopt);
  m.confirmPending(second);
  shown.set(false);
  EXPECT_FALSE(m.notice());
  ASSERT_EQ(pane().history().entries().size(), 1u);
  EXPECT_EQ(pane().history().entries()[0].command, "rm -rf build");
  ASSERT_EQ(pane().log().entries().size(), 1u);
  EXPECT_EQ(pane().log().entries()[0].decision, SecurityLog::Decision::confirmed);
  EXPECT_EQ(m.input(), "");

  // Dry run switched on between the decision and the answer wins.
  m.setInput("rm -rf cache");
  m.submit();
  ASSERT_TRUE(m.pendingConfirmation());
  // The mode is checked again when the answer arrives, not just at submission. The history
  // therefore stays at one entry, and the log says dryRun instead of confirmed.
  m.setDryRun(true);
  m.confirmPending(m.pendingConfirmation()->id);
  EXPECT_EQ(noticeText(), "🔎 Dry run — not executed: rm -rf cache");
  EXPECT_EQ(pane().history().entries().size(), 1u);
  EXPECT_EQ(pane().log().entries().back().decision, SecurityLog::Decision::dryRun);
}

TEST_F(Model, ASaferAlternativeBecomesTheUsersProposal) {
  InputModel& m = model(SafetyProfile::work);
  m.setInput("rm -rf build");
  m.submit();
  ASSERT_TRUE(m.pendingConfirmation());
  // Copied because accepting the alternative closes the confirmation, and its suggestion is
  // compared with the bar afterwards.
  const auto pending = *m.pendingConfirmation();
  ASSERT_TRUE(pending.suggestion);
  m.useSaferAlternative(pending.id);
  EXPECT_FALSE(m.pendingConfirmation());
  EXPECT_EQ(m.phase(), Phase::proposal);
  EXPECT_EQ(m.input(), *pending.suggestion);
  EXPECT_TRUE(m.proposalRisk());
  EXPECT_EQ(m.proposalGateForecast(), m.proposalGateForecast());
  // Submitting it runs it through the gate again, as the user's own line.
  m.submit();
  EXPECT_EQ(m.phase(), Phase::idle);
}

TEST_F(Model, ASaferAlternativeWithoutSuggestionChangesNothing) {
  InputModel& m = model(SafetyProfile::work);
  m.setInput("git reset --hard");
  m.submit();
  ASSERT_TRUE(m.pendingConfirmation());
  // The message after << is evaluated only when the assertion fails, that is when a suggestion
  // exists, so the dereference never meets an empty optional.
  ASSERT_FALSE(m.pendingConfirmation()->suggestion) << *m.pendingConfirmation()->suggestion;
  // With no alternative to load, the confirmation has to stay open; closing it would lose the
  // question without an answer.
  m.useSaferAlternative(m.pendingConfirmation()->id);
  EXPECT_TRUE(m.pendingConfirmation());
  EXPECT_EQ(m.phase(), Phase::idle);
}

TEST_F(Model, EscKeepsAnErrorNotice) {
  InputModel& m = model(SafetyProfile::lockedDown);
  m.setInput("rm -rf /tmp/x");
  m.submit();
  ASSERT_EQ(m.notice()->kind, Kind::error);
  // Cancelling empties the bar either way, but an error stays readable while the info notice set
  // below is removed.
  m.cancel();
  EXPECT_EQ(m.notice()->kind, Kind::error);
  EXPECT_EQ(m.input(), "");
  m.setNotice(Notice(Kind::info, "i", std::nullopt, false));
  m.setInput("x");
  m.cancel();
  EXPECT_FALSE(m.notice());
  EXPECT_EQ(m.input(), "");
}

TEST_F(Model, TheProposalForecast) {
  InputModel& m = model(SafetyProfile::work);
  EXPECT_EQ(m.proposalGateForecast(), std::nullopt);  // idle
  // The phase is set directly, so no translation is needed to test the forecast. It then follows
  // the text in the bar: blank gives none, "ls" runs, "rm -rf build" asks first.
  m.setPhase(Phase::proposal);
  m.setInput("   ");
  EXPECT_EQ(m.proposalGateForecast(), std::nullopt);
  EXPECT_FALSE(m.proposalRisk());
  m.setInput("ls");
  EXPECT_EQ(m.proposalGateForecast(), InputModel::GateForecast::runs);
  EXPECT_EQ(m.proposalRisk()->tier, RiskAssessment::Tier::safe);
  m.setInput("rm -rf build");
  EXPECT_EQ(m.proposalGateForecast(), InputModel::GateForecast::confirms);
  // An edited proposal runs as the user's own typed line; an emptied one
  // resets the bar and runs nothing.
  m.setInput("");
  m.submit();
  EXPECT_EQ(m.phase(), Phase::idle);
  EXPECT_TRUE(pane().history().entries().empty());
}

TEST_F(Model, OffersAfterASuccess) {
  InputModel& m = model();
  // Surrounding white space does not count towards the length: 43 raw characters trim to 40, which
  // is too short for an offer. The next output has 41 and gets one.
  pane().focalOutput = "  " + std::string(40, 'x') + "\n";
  m.noteCommandFinished(0, std::nullopt);
  EXPECT_FALSE(m.offer());
  pane().focalOutput = std::string(40, 'x') + "é";
  m.noteCommandFinished(0, std::nullopt);
  ASSERT_TRUE(m.offer());
  EXPECT_TRUE(std::holds_alternative<InputModel::CommandOffer::ExplainOutput>(m.offer()->value));
  // A finish clears the reinterpretation chip first; no sent command, no audit
  // line. The failure of an unattributed exit still gets its diagnosis chip,
  // unlabelled where the output names no kind of problem.
  m.setReinterpretOffer("x");
  m.noteCommandFinished(1, std::nullopt);
  EXPECT_FALSE(m.reinterpretOffer());
  ASSERT_TRUE(m.offer());
  EXPECT_EQ(m.offer()->value,
            (decltype(m.offer()->value){InputModel::CommandOffer::ProactiveFix{1, std::nullopt, std::nullopt}}));
}

// Stands in for the desktop: it records the addresses it is asked to open and answers reveal
// requests with a preset value, so no test launches another program.
struct RecordingOpener : LinkOpening {
  void open(const std::string& url) override { opened.push_back(url); }
  bool revealInFileManager(const std::string&) override { return revealAnswer; }
  std::vector<std::string> opened;
  bool revealAnswer = false;
};

TEST_F(Model, AClickedLink) {
  InputModel& m = model();
  RecordingOpener opener;
  // The model is given only a pointer to this local object, which has to stay alive for as long as
  // links are activated.
  m.linkOpener = &opener;
  // The opener answers false here, and the model turns that into a warning that the file is not
  // there.
  m.linkActivated("file:///no/such/file", {LinkPolicy::Verdict::RevealInFileManager{"/no/such/file"}});
  ASSERT_TRUE(m.notice());
  EXPECT_EQ(m.notice()->kind, Kind::warning);
  EXPECT_TRUE(m.notice()->text.starts_with("Nothing to show — that file is not there: ")) << m.notice()->text;
  EXPECT_FALSE(m.pendingLinkOpen());

  const auto verdict = LinkPolicy::classify("https://example.org/a");
  ASSERT_TRUE(std::holds_alternative<LinkPolicy::Verdict::ConfirmOpen>(verdict.value));
  // Activating a web link only holds it for confirmation; the opener is first called by
  // confirmLinkOpen, which also writes the log line and clears the pending link, so a second call
  // opens nothing.
  m.linkActivated("https://example.org/a", verdict);
  ASSERT_TRUE(m.pendingLinkOpen());
  EXPECT_TRUE(opener.opened.empty());
  m.confirmLinkOpen();
  EXPECT_FALSE(m.pendingLinkOpen());
  ASSERT_EQ(opener.opened.size(), 1u);
  ASSERT_FALSE(pane().log().entries().empty());
  EXPECT_EQ(pane().log().entries().back().command, "link: opened https://example.org/a");
  m.confirmLinkOpen();  // nothing pending: nothing opens
  EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(Model, AnEditedProposalRunsAsTyped) {
  InputModel& m = model(SafetyProfile::work);
  m.setInput("rm -rf build");
  m.submit();
  ASSERT_TRUE(m.pendingConfirmation() && m.pendingConfirmation()->suggestion);
  const std::string safer = *m.pendingConfirmation()->suggestion;
  m.useSaferAlternative(m.pendingConfirmation()->id);
  ASSERT_EQ(m.phase(), Phase::proposal);
  // Left as loaded, it is not the user's typing; edited, it is.
  m.setInput(safer + " ");
  m.submit();
  EXPECT_EQ(m.phase(), Phase::idle);
  const auto* pending = m.pendingConfirmation() ? &*m.pendingConfirmation() : nullptr;
  // Whether the alternative asks again or runs at once is the gate's decision, so both outcomes
  // are accepted. An open confirmation must be cancelled here, or it would cause the next
  // submission to be refused.
  if (pending) {
    EXPECT_FALSE(pending->typedLiterally);
    m.cancelPending(pending->id);
  } else {
    ASSERT_FALSE(pane().history().entries().empty());
    EXPECT_FALSE(pane().history().entries().back().isTranslated);
  }
  m.setInput("rm -rf build");
  m.submit();
  m.useSaferAlternative(m.pendingConfirmation()->id);
  // Replaces the loaded proposal entirely; the history then holds the new text, not marked as
  // translated.
  m.setInput("ls -la");
  m.submit();
  ASSERT_FALSE(pane().history().entries().empty());
  EXPECT_EQ(pane().history().entries().back().command, "ls -la");
  EXPECT_FALSE(pane().history().entries().back().isTranslated);
}


// Each chip's accept acts only while its own offer shows; dismissing a
// proactive chip drops its prepared fix; a saved or dismissed sequence is
// remembered by its newline-joined key.
TEST_F(Model, OffersAreAcceptedOrDismissedOnlyWhileTheyShow) {
  InputModel& m = model();
  // Points the model at the pane's defaults, the same store the check further down reads the
  // remembered keys from.
  m.dismissedSuggestionsDefaults = &pane().defaults;
  using Offer = InputModel::CommandOffer;
  std::vector<std::vector<std::string>> saved;
  m.onSaveCommandsAsRunbook = [&](const std::vector<std::string>& c) { saved.push_back(c); };

  // Stale clicks: an accept for another kind of offer does nothing.
  m.setOffer(Offer{Offer::ExplainOutput{}});
  m.acceptTranslateOffer();
  m.acceptThreadContinue();
  m.acceptThreadEscalate();
  m.acceptSaveRunbook();
  m.dismissSaveRunbook();
  m.dropProactiveChip();
  EXPECT_EQ(m.offer(), Offer{Offer::ExplainOutput{}});

  // Accepting a translate offer without a route: the offer goes, the notice says why.
  m.setOffer(Offer{Offer::Translate{"frobnicate now", InputModel::TranslateReason::notACommand, std::nullopt}});
  // Both chips are shown for the same line, and one accept has to clear them together, even though
  // the translation itself cannot start.
  m.setReinterpretOffer("frobnicate now");
  m.acceptTranslateOffer();
  EXPECT_FALSE(m.offer());
  EXPECT_FALSE(m.reinterpretOffer());
  EXPECT_EQ(noticeText(), "AI is unavailable. Type a shell command, or start Ollama.");

  m.setOffer(Offer{Offer::SaveRunbook{{"make", "make test"}}});
  m.acceptSaveRunbook();
  EXPECT_FALSE(m.offer());
  EXPECT_EQ(saved, (std::vector<std::vector<std::string>>{{"make", "make test"}}));
  m.setOffer(Offer{Offer::SaveRunbook{{"git pull", "make"}}});
  m.dismissSaveRunbook();
  EXPECT_FALSE(m.offer());
  // A separate reader over the same defaults shows that the keys were really stored. Saving and
  // dismissing both leave one, so neither sequence counts as new; the commands keep their order
  // within the key.
  const DismissedSuggestions stored{.defaults = &pane().defaults};
  EXPECT_EQ(stored.keys(), (std::set<std::string>{"make\nmake test", "git pull\nmake"}));

  // A proactive chip dropped by a driver goes; other offers stay.
  m.setOffer(Offer{Offer::ProactiveFix{2, std::nullopt, std::nullopt}});
  m.dropProactiveChip();
  EXPECT_FALSE(m.offer());
  // Accepting one with nothing prepared asks now: without a route, the /fix notice.
  m.setOffer(Offer{Offer::ProactiveFix{2, std::nullopt, std::nullopt}});
  m.acceptProactiveFix();
  EXPECT_EQ(noticeText(), "AI is unavailable. Start Ollama to use /fix.");
  m.dismissOffer();
  EXPECT_FALSE(m.offer());
}

}  // namespace
}  // namespace korvex
