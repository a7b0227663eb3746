#include "Terminal/KeyRouting.hpp"
#include "Terminal/SessionTerminalWidget.hpp"
#include "Terminal/ShellSession.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QScreen>
#include <QWheelEvent>

#include <fstream>
#include <thread>

#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "Terminal/KeyWindow.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

VettedCommand vetted(const std::string& command) {
  GateAssessor assessor;
  assessor.assess = [](const std::string&) { return RiskAssessment{}; };
  assessor.expandedCommandStrings = [](const std::string& c) { return std::vector<std::string>{c}; };
  assessor.sshTargetHosts = [](const std::string&) { return std::vector<std::string>{}; };
  SecurityGate gate(assessor, SecurityConfiguration(false, false, true, false, {}), SafetyProfile::personal);
  auto decision = gate.evaluate(command, GateEnforcement::respectUserSetting, std::nullopt);
  if (auto allow = std::get_if<GateDecision::Allow>(&decision.value)) return allow->command;
  return std::get<GateDecision::Confirm>(decision.value).command;
}

using FocusedHost = testing::KeyWindow;

// One pane's session on a real shell, pumped by the test.
class Pane {
 public:
  explicit Pane(const std::string& shell, const std::optional<std::string>& dir = std::nullopt) {
    testing::widgetApp();
    TerminalConfiguration config;
    config.shell = shell;
    session = std::make_unique<ShellSession>(main, config, dir);
    session->setHost(&host);
    session->onCommandFinished = [this](std::int32_t exit, std::optional<std::int64_t> seq) {
      finishes.push_back({exit, seq});
    };
    session->onCommandStart = [this](const std::optional<CommandMarkToken>& token) { starts.push_back(token); };
    session->onDirectoryChanged = [this] { ++directoryChanges; };
    session->startIfNeeded();
  }
  ~Pane() {
    session->shutdown();
    pump(50ms);
    session.reset();
    main.drain();
  }

  void pump(std::chrono::milliseconds d) { testing::MainLoopPump{main}.pump(d); }
  void step() { testing::MainLoopPump{main}.step(); }
  bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s) {
    return testing::MainLoopPump{main}.until(done, timeout);
  }
  bool ready() {
    return until(
        [&] { return session->hasAuthenticatedIntegration() && session->promptReadiness() == PromptReadiness::ready; });
  }
  // Runs a line and waits for its finish.
  bool runAndWait(const std::string& line, std::chrono::milliseconds timeout = 15s) {
    const std::size_t before = finishes.size();
    session->run(vetted(line));
    return until([&] { return finishes.size() > before && session->promptReadiness() != PromptReadiness::busy; },
                 timeout);
  }
  std::string screen() {
    std::string s;
    auto& t = session->terminal().terminal();
    for (int r = 0; r < t.rows(); ++r) s += t.grid().screenRowText(r) + "\n";
    return s;
  }

  DrainableMainQueue main;
  FocusedHost host;
  std::unique_ptr<ShellSession> session;
  std::vector<std::pair<std::int32_t, std::optional<std::int64_t>>> finishes;
  std::vector<std::optional<CommandMarkToken>> starts;
  int directoryChanges = 0;
};

class EachShellSession : public ::testing::TestWithParam<const char*> {
 public:
  EachShellSession() : scoped_(home_.path()) {
    runtime_ = home_.path() / "run";
    ::mkdir(runtime_.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  ~EachShellSession() override { ::unsetenv("XDG_RUNTIME_DIR"); }

 protected:
  std::string shell() const { return std::string("/usr/bin/") + GetParam(); }

  testing::TempDir home_;
  testing::ScopedHome scoped_;
  stdfs::path runtime_;
};

TEST_P(EachShellSession, ExitCodesDurationsAndOutput) {
  Pane pane(shell());
  ASSERT_TRUE(pane.ready()) << pane.screen();
  EXPECT_FALSE(pane.session->integrationFailure());

  ASSERT_TRUE(pane.runAndWait("false")) << pane.screen();
  EXPECT_EQ(pane.session->lastExitCode(), 1);
  ASSERT_TRUE(pane.runAndWait("true")) << pane.screen();
  EXPECT_EQ(pane.session->lastExitCode(), 0);

  ASSERT_TRUE(
      pane.runAndWait("printf 'out-%s\\n' one two; printf 'token=ghp_0123456789abcdefghijklmnopqrstuvwxyz01\\n'"));
  ASSERT_TRUE(pane.session->lastCommandOutput());
  EXPECT_NE(pane.session->lastCommandOutput()->find("out-one\nout-two"), std::string::npos)
      << *pane.session->lastCommandOutput();
  EXPECT_NE(pane.session->lastCommandOutputRaw().find("ghp_0123456789abcdefghijklmnopqrstuvwxyz01"), std::string::npos);
  EXPECT_EQ(pane.session->lastCommandOutput()->find("ghp_0123456789abcdefghijklmnopqrstuvwxyz01"), std::string::npos);

  // A five-second command: started, busy and in pass-through while it runs,
  // finished after about five seconds.
  pane.session->run(vetted("sleep 5"));
  ASSERT_TRUE(pane.until([&] { return pane.session->commandStartedAt().has_value(); }));
  EXPECT_EQ(pane.session->foreground(), TerminalForegroundMode::passthrough);
  EXPECT_EQ(pane.session->promptReadiness(), PromptReadiness::busy);
  const std::size_t before = pane.finishes.size();
  ASSERT_TRUE(pane.until([&] { return pane.finishes.size() > before; }, 15s));
  ASSERT_TRUE(pane.session->lastCommandDuration());
  EXPECT_GE(*pane.session->lastCommandDuration(), 4.9);
  EXPECT_LT(*pane.session->lastCommandDuration(), 8.0);
  EXPECT_EQ(pane.session->foreground(), TerminalForegroundMode::prompt);
  EXPECT_GE(pane.session->commandMarks().rows().size(), 4u);
}

TEST_P(EachShellSession, DirectoryAndBranch) {
  const stdfs::path odd = home_.path() / "a b#c%41";
  const stdfs::path repo = odd / "repo";
  stdfs::create_directories(repo);
  ASSERT_EQ(std::system(("git -C '" + repo.string() + "' init -q -b feature/x && git -C '" + repo.string() +
                         "' -c user.email=t@t -c user.name=t commit -q --allow-empty -m x")
                            .c_str()),
            0);
  Pane pane(shell(), (home_.path() / "missing").string());
  // A missing start folder gives the home folder.
  EXPECT_EQ(pane.session->currentDirectory(), home_.path().string());
  ASSERT_TRUE(pane.ready()) << pane.screen();
  ASSERT_TRUE(pane.runAndWait("cd '" + odd.string() + "'"));
  ASSERT_TRUE(pane.until([&] { return pane.session->currentDirectory() == odd.string(); })) << pane.screen();
  EXPECT_FALSE(pane.session->gitBranch());
  ASSERT_TRUE(pane.runAndWait("cd repo && git checkout -q -b topic"));
  ASSERT_TRUE(pane.until([&] { return pane.session->gitBranch() == std::optional<std::string>("topic"); }))
      << pane.session->gitBranch().value_or("none");
  EXPECT_EQ(pane.session->currentDirectory(), repo.string());
  const int changes = pane.directoryChanges;
  ASSERT_TRUE(pane.runAndWait("true"));
  EXPECT_EQ(pane.directoryChanges, changes);  // the same directory again
}

TEST_P(EachShellSession, FullScreenProgramSwitchesToPassThroughAndBack) {
  Pane pane(shell());
  ASSERT_TRUE(pane.ready()) << pane.screen();
  pane.session->run(vetted("vim -u NONE -N"));
  ASSERT_TRUE(pane.until([&] { return pane.session->terminal().terminal().alternateScreen(); })) << pane.screen();
  EXPECT_EQ(pane.session->foreground(), TerminalForegroundMode::passthrough);
  EXPECT_EQ(pane.session->promptReadiness(), PromptReadiness::busy);
  pane.pump(300ms);  // reconcile ticks keep it there
  EXPECT_EQ(pane.session->foreground(), TerminalForegroundMode::passthrough);
  // Keys go to vim: none is intercepted.
  bool intercepted = false;
  pane.session->onInterceptedText = [&](const std::string&) { intercepted = true; };
  EXPECT_FALSE(pane.session->handleKeyDown({":", ":"}));
  EXPECT_FALSE(intercepted);
  pane.session->terminal().send("\x1b:q!\r");
  ASSERT_TRUE(pane.until([&] { return pane.session->promptReadiness() == PromptReadiness::ready; })) << pane.screen();
  EXPECT_EQ(pane.session->foreground(), TerminalForegroundMode::prompt);
  EXPECT_EQ(pane.session->lastExitCode(), 0);
  // At the idle prompt a printable key goes to the input line.
  std::string got;
  pane.session->onInterceptedText = [&](const std::string& t) { got = t; };
  EXPECT_TRUE(pane.session->handleKeyDown({"l", "l"}));
  EXPECT_EQ(got, "l");
  ShellSession::KeyPress ctrlL{"\x0c", "l"};
  ctrlL.control = true;
  EXPECT_FALSE(pane.session->handleKeyDown(ctrlL));
}

// The screen breaks a long line where the pane ends; the captures that go
// to a model hold the line the program printed.
TEST_P(EachShellSession, AWrappedOutputLineIsCapturedAsOneLine) {
  Pane pane(shell());
  ASSERT_TRUE(pane.ready()) << pane.screen();
  const int cols = pane.session->terminal().terminal().cols();
  // Longer than two rows, so rows end inside words.
  std::string line;
  while (line.size() < 2 * static_cast<std::size_t>(cols) + 10) line += "No such file or directory, ";
  line += "end";
  ASSERT_TRUE(pane.runAndWait("printf '%s\\n' '" + line + "'; echo next")) << pane.screen();
  ASSERT_TRUE(pane.session->lastCommandOutput());
  EXPECT_NE(pane.session->lastCommandOutput()->find(line + "\nnext"), std::string::npos)
      << *pane.session->lastCommandOutput();
  EXPECT_NE(pane.session->lastCommandOutputRaw().find(line + "\nnext"), std::string::npos)
      << pane.session->lastCommandOutputRaw();
}

// A split and its close narrow the pane and widen it again: the long line
// and the long command that printed it come back whole, find finds their
// middle, and the command marks stay on the lines the outputs began on.
TEST_P(EachShellSession, ALongLineSurvivesASplitAndItsClose) {
  Pane pane(shell());
  auto& view = pane.session->terminalView();
  const QSize cell = view.cellSize();
  auto& t = pane.session->terminal().terminal();
  view.show();
  // The view's own margins come off its width.
  const auto setCols = [&](int cols) {
    view.resize(view.width() + (cols - t.cols()) * cell.width(), 30 * cell.height());
  };
  setCols(120);
  ASSERT_EQ(t.cols(), 120);
  ASSERT_TRUE(pane.ready()) << pane.screen();
  std::string line = "START-";
  for (int i = 0; line.size() < 70; ++i) line += "w" + std::to_string(i) + "-";
  line += "MIDDLE-of-the-line";
  while (line.size() < 110) line += "x";
  line += "-END";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pane.runAndWait("printf '%s\\n' " + line)) << pane.screen();
  auto& grid = t.grid();
  const auto markedText = [&] {
    std::vector<std::string> out;
    for (const std::int64_t row : pane.session->commandMarks().rows()) out.push_back(grid.lineText(row).value_or("?"));
    return out;
  };
  const std::vector<std::string> marked = markedText();
  ASSERT_EQ(marked.back(), line);
  const std::size_t found = pane.session->searchBuffer("MIDDLE-of-the-line").size();
  EXPECT_EQ(found, 6u) << pane.screen();  // three commands, three outputs

  for (const int cols : {55, 120, 37, 120}) {
    setCols(cols);
    ASSERT_EQ(t.cols(), cols);
    pane.pump(300ms);  // the shell redraws its prompt
  }
  EXPECT_EQ(pane.session->searchBuffer("MIDDLE-of-the-line").size(), found) << pane.screen();
  EXPECT_EQ(markedText(), marked) << pane.screen();
  // And the shell goes on below it.
  ASSERT_TRUE(pane.runAndWait("echo after")) << pane.screen();
  EXPECT_NE(pane.screen().find(line + "\n"), std::string::npos) << pane.screen();
  ASSERT_TRUE(pane.session->lastCommandOutput());
  EXPECT_EQ(*pane.session->lastCommandOutput(), "after");
}

TEST_P(EachShellSession, TypingDuringACommandLeavesUnsentText) {
  Pane pane(shell());
  ASSERT_TRUE(pane.ready()) << pane.screen();
  pane.session->run(vetted("sleep 2"));
  ASSERT_TRUE(pane.until([&] { return pane.session->commandStartedAt().has_value(); }));
  pane.pump(200ms);
  // A modifier pressed alone, as on the way to a shortcut, sends nothing.
  ShellSession::KeyPress control{"", ""};
  control.control = true;
  control.modifierOnly = true;
  EXPECT_FALSE(pane.session->handleKeyDown(control));
  EXPECT_FALSE(pane.session->writtenLineWouldJoinOtherInput());
  // The user types into the terminal while sleep runs.
  ShellSession::KeyPress key{"x", "x"};
  EXPECT_FALSE(pane.session->handleKeyDown(key));
  pane.session->terminal().send("x");
  const std::size_t before = pane.finishes.size();
  ASSERT_TRUE(pane.until([&] { return pane.finishes.size() > before; }, 15s));
  EXPECT_EQ(pane.session->promptReadiness(), PromptReadiness::unsentText) << pane.screen();
  EXPECT_TRUE(pane.session->writtenLineWouldJoinOtherInput());
  EXPECT_EQ(pane.session->unsentTextRemedy(),
            std::string(GetParam()) == "fish" ? UnsentTextRemedy::interruptThenReturn : UnsentTextRemedy::interrupt);
}

// Escape pressed in the pane, in emacs and vi modes, while the line editor
// still holds it and after it let it go: the next line from the input line
// runs as written.
TEST_P(EachShellSession, AnEscapeInThePaneLeavesThePromptFree) {
  const std::string name = GetParam();
  Pane pane(shell());
  ASSERT_TRUE(pane.ready()) << pane.screen();
  const std::string emacs = name == "bash"  ? "set -o emacs"
                            : name == "zsh" ? "bindkey -e"
                                            : "fish_default_key_bindings";
  const std::string vi = name == "bash" ? "set -o vi" : name == "zsh" ? "bindkey -v" : "fish_vi_key_bindings";
  const auto pressEscape = [&] {
    EXPECT_FALSE(pane.session->handleKeyDown({"\x1b", "\x1b"}));
    pane.session->terminal().send("\x1b");
  };
  // Escape is pressed at a prompt the user sees: once the line editor that
  // follows the command reports what its line starts with (not on a mark of
  // the first prompt handled late, nor before zsh's editor reads).
  int prompts = 0;
  bool finished = false;
  pane.session->handledMarkObserver = [&](const std::string& mark) {
    if (mark.rfind("D;", 0) == 0) finished = true;
    if (mark.rfind("L;", 0) == 0 && std::exchange(finished, false)) ++prompts;
  };
  const auto runToPrompt = [&](const std::string& line) {
    const int before = prompts;
    return pane.runAndWait(line) && pane.until([&] { return prompts > before; });
  };
  const stdfs::path out = home_.path() / "out";
  int n = 0;
  for (const std::string& mode : {emacs, vi}) {
    ASSERT_TRUE(runToPrompt(mode)) << pane.screen();
    for (const auto wait : {0ms, 700ms}) {
      SCOPED_TRACE(mode + ", then " + std::to_string(wait.count()) + " ms");
      pressEscape();
      pane.pump(wait);
      EXPECT_EQ(pane.session->promptReadiness(), PromptReadiness::ready);
      EXPECT_FALSE(pane.session->writtenLineWouldJoinOtherInput());
      const std::string word = "ran-" + std::to_string(++n);
      ASSERT_TRUE(runToPrompt("echo " + word + " > '" + out.string() + "'")) << pane.screen();
      std::ifstream in(out);
      std::string got;
      std::getline(in, got);
      EXPECT_EQ(got, word) << pane.screen();
    }
  }
  // More than one key: an editing command (Escape Escape completes in bash)
  // or text, which the line may hold.
  pressEscape();
  pressEscape();
  EXPECT_TRUE(pane.session->writtenLineWouldJoinOtherInput());
  Pane fresh(shell());
  ASSERT_TRUE(fresh.ready()) << fresh.screen();
  fresh.session->enterDirectTyping();
  EXPECT_FALSE(fresh.session->handleKeyDown({"\x1b", "\x1b"}));
  fresh.session->terminal().send("\x1b");
  EXPECT_FALSE(fresh.session->handleKeyDown({"x", "x"}));
  fresh.session->terminal().send("x");
  EXPECT_TRUE(fresh.session->writtenLineWouldJoinOtherInput());
}

// Keys typed while a program reads the terminal (a read prompt, rm -i) are
// that program's: once it ends the prompt line is empty and takes a line.
TEST_P(EachShellSession, KeysAProgramReadLeaveThePromptFree) {
  Pane pane(shell());
  ASSERT_TRUE(pane.ready()) << pane.screen();
  const stdfs::path out = home_.path() / "answer";
  std::ofstream(home_.path() / "kept") << "x";
  struct Case {
    std::string line;
    std::string keys;
  };
  const Case cases[] = {
      {"read n; echo \"hi $n\" > '" + out.string() + "'", "bob\r"},
      {"rm -i '" + (home_.path() / "kept").string() + "'", "n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::size_t before = pane.finishes.size();
    pane.session->run(vetted(c.line));
    ASSERT_TRUE(pane.until([&] { return pane.session->commandStartedAt().has_value(); }));
    pane.pump(300ms);
    for (const char k : c.keys) {
      const std::string key(1, k);
      EXPECT_FALSE(pane.session->handleKeyDown({key, key}));
      pane.session->terminal().send(key);
    }
    ASSERT_TRUE(pane.until([&] { return pane.finishes.size() > before; })) << pane.screen();
    EXPECT_TRUE(pane.until(
        [&] {
          return pane.session->promptReadiness() == PromptReadiness::ready &&
                 !pane.session->writtenLineWouldJoinOtherInput();
        },
        5s))
        << pane.screen();
  }
  std::ifstream in(out);
  std::string answered;
  std::getline(in, answered);
  EXPECT_EQ(answered, "hi bob");
  EXPECT_TRUE(stdfs::exists(home_.path() / "kept"));
  // The next line runs alone.
  ASSERT_TRUE(pane.runAndWait("echo next > '" + (home_.path() / "next").string() + "'"));
  EXPECT_TRUE(pane.until([&] { return stdfs::exists(home_.path() / "next"); }));
}

// `exit` starts as a command and never finishes: the pane leaves pass-through,
// so the keyboard goes back to the input line, which says the shell ended.
TEST_P(EachShellSession, AnExitedShellHandsTheKeyboardBack) {
  Pane pane(shell());
  ASSERT_TRUE(pane.ready()) << pane.screen();
  pane.session->handleTerminalClick();
  ASSERT_TRUE(pane.session->prefersTerminalInput());
  pane.session->run(vetted("exit"));
  ASSERT_TRUE(pane.until([&] { return pane.session->shellExited(); })) << pane.screen();
  pane.pump(300ms);
  EXPECT_EQ(pane.session->foreground(), TerminalForegroundMode::prompt);
  EXPECT_FALSE(pane.session->prefersTerminalInput());
  EXPECT_EQ(pane.session->promptReadiness(), PromptReadiness::busy);
  EXPECT_NE(pane.screen().find("[shell exited (exit 0)]"), std::string::npos) << pane.screen();
}

TEST_P(EachShellSession, HalfALineTypedIntoThePaneKeepsTheKeyboard) {
  Pane pane(shell());
  ASSERT_TRUE(pane.ready()) << pane.screen();
  auto& s = *pane.session;
  s.idleReturnInterval = 500ms;
  int ended = 0;
  s.onDirectTypingEnded = [&] { ++ended; };
  s.handleTerminalClick();
  ASSERT_TRUE(s.prefersTerminalInput());
  for (const char k : std::string("echo partial")) {
    const std::string key(1, k);
    EXPECT_FALSE(s.handleKeyDown({key, key}));
    s.terminal().send(key);
  }
  pane.pump(1500ms);
  EXPECT_TRUE(s.prefersTerminalInput());
  EXPECT_EQ(ended, 0);
  const stdfs::path out = home_.path() / "whole";
  const std::size_t before = pane.finishes.size();
  for (const char k : " more > '" + out.string() + "'\r") {
    const std::string key(1, k);
    EXPECT_FALSE(s.handleKeyDown({key, key}));
    s.terminal().send(key);
  }
  ASSERT_TRUE(pane.until([&] { return pane.finishes.size() > before; })) << pane.screen();
  std::ifstream in(out);
  std::string whole;
  std::getline(in, whole);
  EXPECT_EQ(whole, "partial more");
  // With the line sent, the idle return hands the keyboard back.
  EXPECT_TRUE(pane.until([&] { return !s.prefersTerminalInput(); }, 5s));
  EXPECT_EQ(ended, 1);
}

TEST_P(EachShellSession, ForgedMarksChangeNothing) {
  Pane pane(shell());
  ASSERT_TRUE(pane.ready()) << pane.screen();
  ASSERT_TRUE(pane.runAndWait("false"));
  const auto starts = pane.starts.size();
  const auto finishes = pane.finishes.size();
  std::vector<std::string> handled;
  pane.session->handledMarkObserver = [&](const std::string& payload) { handled.push_back(payload); };
  // A program that prints marks without the nonce, once and a thousand times.
  const std::string forged = "printf '\\033]133;D;0;0000\\007\\033]133;C;x;1;050c5d1f\\007\\033]133;L;x;0\\007'";
  ASSERT_TRUE(pane.runAndWait(forged));
  EXPECT_EQ(pane.session->lastExitCode(), 0);  // the real finish of printf
  ASSERT_TRUE(pane.runAndWait("false"));
  ASSERT_TRUE(pane.runAndWait("printf '\\033]133;D;0;%s;7\\007\\033]133;C;%s\\007' $(seq 1000); false"));
  EXPECT_EQ(pane.session->lastExitCode(), 1);
  // Marks without the nonce are dropped as they are parsed, never queued.
  EXPECT_FALSE(handled.empty());
  for (const auto& payload : handled)
    EXPECT_FALSE(ShellSession::classifyMark(payload, pane.session->integrationNonce()).is<MarkOutcome::Ignored>())
        << payload;
  pane.session->handledMarkObserver = nullptr;  // `handled` goes before the pane
  EXPECT_EQ(pane.starts.size(), starts + 3);
  EXPECT_EQ(pane.finishes.size(), finishes + 3);
  EXPECT_EQ(pane.session->promptReadiness(), PromptReadiness::ready);
}

INSTANTIATE_TEST_SUITE_P(Shells, EachShellSession, ::testing::Values("bash", "zsh", "fish"));

TEST(ShellSessionUnits, MarkClassification) {
  const std::string n = "0123456789abcdef0123456789abcdef";
  using O = MarkOutcome;
  auto is = [&](const std::string& p, const O& expected) { return ShellSession::classifyMark(p, n) == expected; };
  EXPECT_TRUE(is("D;0;" + n + ";7", O{O::Finished{0, 7}}));
  EXPECT_TRUE(is("D;0;" + std::string(32, 'f') + ";7", O{O::Ignored{}}));
  EXPECT_TRUE(is("D;0;" + n.substr(1) + ";7", O{O::Ignored{}}));
  EXPECT_TRUE(is("D;abc;" + n, O{O::Finished{0, std::nullopt}}));
  EXPECT_TRUE(is("D;-3;" + n + ";-1", O{O::Finished{-3, std::nullopt}}));
  EXPECT_TRUE(is("D;1;" + n + ";2;3", O{O::Finished{1, std::nullopt}}));
  EXPECT_TRUE(is("D;99999999999;" + n, O{O::Finished{0, std::nullopt}}));
  EXPECT_TRUE(is("D;0", O{O::Ignored{}}));
  EXPECT_TRUE(is("C;" + n, O{O::CommandStart{}}));
  EXPECT_TRUE(is("C;" + n + ";3", O{O::CommandStart{}}));
  EXPECT_TRUE(is("C;" + n + ";3;0a1b2c3d", O{O::CommandStart{CommandMarkToken::make("3", "0a1b2c3d")}}));
  EXPECT_TRUE(is("C;" + n + ";0;0a1b2c3d", O{O::CommandStart{}}));
  EXPECT_TRUE(is("C", O{O::Ignored{}}));
  EXPECT_TRUE(is("A", O{O::Prompt{}}));
  EXPECT_TRUE(is("A;cl=m;aid=3", O{O::Prompt{}}));
  EXPECT_TRUE(is("B", O{O::Prompt{}}));
  EXPECT_TRUE(is("C;", O{O::Ignored{}}));
  EXPECT_TRUE(is("D;0;", O{O::Ignored{}}));
  EXPECT_TRUE(is("L;" + n, O{O::LineStartsWithInput{}}));
  EXPECT_TRUE(is("L;" + n + ";1", O{O::LineSettled{true}}));
  EXPECT_TRUE(is("L;" + n + ";0", O{O::LineSettled{false}}));
  EXPECT_TRUE(is("L;" + n + ";2", O{O::Ignored{}}));
  EXPECT_TRUE(is("", O{O::Ignored{}}));
  EXPECT_TRUE(is("E;x", O{O::Ignored{}}));

  EXPECT_TRUE(ShellSession::constantTimeEquals("", ""));
  EXPECT_FALSE(ShellSession::constantTimeEquals("a", ""));
  EXPECT_FALSE(ShellSession::constantTimeEquals("abc", "abd"));
}

// A program that prints marks without the nonce by the thousand (`cat` of a
// crafted file): none is queued, the real marks among them are handled in
// order, and the whole parse step posts one block, not one per mark.
TEST(ShellSessionUnits, ForgedMarksAreDroppedAsParsedAndABatchIsPostedOnce) {
  testing::widgetApp();
  DrainableMainQueue main;
  TerminalConfiguration config;
  config.shell = "/bin/bash";
  ShellSession session(main, config, std::nullopt);
  const std::string nonce = session.integrationNonce();
  std::vector<std::string> handled;
  session.handledMarkObserver = [&](const std::string& payload) { handled.push_back(payload); };
  std::string flood;
  for (int i = 0; i < 5000; ++i) {
    flood += "\x1b]133;D;0;" + std::string(32, 'f') + "\x07\x1b]133;C;x;1;050c5d1f\x1b\\";
    flood += "\x1b]133;L;" + nonce.substr(1) + ";0\x07\x1b]133;D\x07";
    if (i == 2500) flood += "\x1b]133;D;3;" + nonce + "\x07";
  }
  flood += "\x1b]133;A\x07";
  main.drain();
  session.terminalView().feed(flood);
  EXPECT_EQ(main.pending(), 1u);
  EXPECT_EQ(session.printedMarksNotHandledNewestFirst(), (std::vector<std::string>{"A", "D;3;" + nonce}));
  main.drain();
  EXPECT_EQ(handled, (std::vector<std::string>{"D;3;" + nonce, "A"}));
  EXPECT_EQ(session.lastExitCode(), 3);
  EXPECT_TRUE(session.printedMarksNotHandledNewestFirst().empty());
}

TEST(ShellSessionUnits, Osc7Paths) {
  EXPECT_EQ(ShellSession::localPath("file://host/Users/me/My%20Dir"), "/Users/me/My Dir");
  EXPECT_EQ(ShellSession::localPath("file://host/tmp/a%20b%23c"), "/tmp/a b#c");
  EXPECT_EQ(ShellSession::localPath("file://host/tmp/x%2541"), "/tmp/x%41");
  EXPECT_EQ(ShellSession::localPath("file:///tmp/y"), "/tmp/y");
  EXPECT_EQ(ShellSession::localPath("file://host/tmp/bad%zz"), "/tmp/bad%zz");
  EXPECT_EQ(ShellSession::localPath("/tmp"), "/tmp");
  EXPECT_EQ(ShellSession::localPath(std::string()), std::nullopt);
  EXPECT_EQ(ShellSession::localPath(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

class SessionInHome : public ::testing::Test {
 public:
  SessionInHome() : scoped_(home_.path()) {
    runtime_ = home_.path() / "run";
    ::mkdir(runtime_.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  ~SessionInHome() override { ::unsetenv("XDG_RUNTIME_DIR"); }

 protected:
  std::string script(const std::string& name, const std::string& body) {
    const auto path = home_.path() / name;
    testing::writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path.string();
  }
  testing::TempDir home_;
  testing::ScopedHome scoped_;
  stdfs::path runtime_;
};

TEST_F(SessionInHome, ShellExitIsShownAndMakesThePaneBusy) {
  Pane pane(script("quits", "exit 127\n"));
  ASSERT_TRUE(pane.until([&] { return pane.session->shellExited(); })) << pane.screen();
  EXPECT_NE(pane.screen().find("[shell exited (exit 127)]"), std::string::npos) << pane.screen();
  EXPECT_EQ(pane.session->promptReadiness(), PromptReadiness::busy);
  pane.session->startIfNeeded();  // a second start does nothing
  pane.pump(100ms);
  EXPECT_EQ(pane.screen().find("exited", pane.screen().find("exited") + 1), std::string::npos);
}

TEST_F(SessionInHome, WithoutIntegrationTheAlternateScreenDecidesTheMode) {
  // An unknown shell: no marks, the prompt is ready unless a full-screen
  // program shows, which the reconcile tick notices.
  Pane pane(script(
      "plainsh", "printf 'hello\\n'; sleep 0.3; printf '\\033[?1049h'; sleep 0.6; printf '\\033[?1049l'; sleep 30\n"));
  EXPECT_EQ(pane.session->shim(), ShellIntegration::Shim::none);
  EXPECT_EQ(pane.session->promptReadiness(), PromptReadiness::ready);
  ASSERT_TRUE(pane.until([&] { return pane.session->foreground() == TerminalForegroundMode::passthrough; }, 5s));
  EXPECT_EQ(pane.session->promptReadiness(), PromptReadiness::busy);
  ASSERT_TRUE(pane.until([&] { return pane.session->foreground() == TerminalForegroundMode::prompt; }, 5s));
  EXPECT_EQ(pane.session->promptReadiness(), PromptReadiness::ready);
}

TEST_F(SessionInHome, AnUnsafeIntegrationFolderStartsThePlainShellAndSaysSo) {
  testing::TempDir elsewhere;
  stdfs::create_directory_symlink(elsewhere.path(), runtime_ / "korvex-shell-integration");
  Pane pane("/usr/bin/zsh");
  EXPECT_TRUE(pane.session->integrationFailure());
  EXPECT_EQ(pane.session->shim(), ShellIntegration::Shim::none);
  pane.pump(200ms);
  EXPECT_NE(pane.screen().find("shell integration unavailable"), std::string::npos) << pane.screen();
  EXPECT_FALSE(stdfs::exists(elsewhere / ".zshrc"));
}

// A program that asked for the mouse gets the wheel where the pointer is:
// tmux scrolls the pane under it, vim the window under it, not the one that
// holds the cursor.
TEST_F(SessionInHome, TheWheelIsReportedWhereThePointerIs) {
  const auto wheel = home_.path() / "wheel";
  Pane pane(script("mouse", "printf '\\033[?1000h\\033[?1006h\\033[5;10H'; stty raw -echo; head -c 11 > '" +
                                wheel.string() + "'; sleep 30\n"));
  pane.session->activate();
  auto& view = pane.session->terminalView();
  view.resize(640, 384);
  ASSERT_TRUE(pane.until([&] { return pane.session->terminal().terminal().mouseMode() != Terminal::MouseMode::off; }));
  pane.pump(300ms);  // the script's stty
  const QSize cell = view.cellSize();
  const QPointF at(40 * cell.width() + 2, 2 * cell.height() + 2);  // row 3, column 41 as reported
  QWheelEvent up(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                 false);
  QApplication::sendEvent(&view, &up);
  ASSERT_TRUE(pane.until([&] { return stdfs::exists(wheel) && stdfs::file_size(wheel) == 11; }, 5s));
  EXPECT_EQ(testing::readFile(wheel), "\x1b[<64;41;3M");
}

TEST_F(SessionInHome, FocusDirectTypingAndShutdown) {
  Pane pane(script("idle", "sleep 30\n"));
  auto& s = *pane.session;
  int began = 0, ended = 0;
  s.onDirectTypingBegan = [&] { ++began; };
  s.onDirectTypingEnded = [&] { ++ended; };
  s.activate();
  s.activate();
  EXPECT_TRUE(s.keyMonitorInstalled());
  s.handleTerminalClick();
  s.handleTerminalClick();
  EXPECT_TRUE(s.prefersTerminalInput());
  EXPECT_EQ(began, 2);
  // Typed text stays in the terminal while typing directly.
  bool intercepted = false;
  s.onInterceptedText = [&](const std::string&) { intercepted = true; };
  EXPECT_FALSE(s.handleInsertText("a"));
  EXPECT_FALSE(intercepted);
  s.deactivate();
  EXPECT_FALSE(s.keyMonitorInstalled());
  EXPECT_FALSE(s.prefersTerminalInput());
  EXPECT_EQ(ended, 1);
  // A click in an unfocused pane only asks for focus.
  int focusRequests = 0;
  s.onFocusRequested = [&] { ++focusRequests; };
  s.handleTerminalClick();
  EXPECT_EQ(focusRequests, 1);
  EXPECT_FALSE(s.prefersTerminalInput());
  s.activate();

  // Pastes: one line goes to the input line, two lines to the terminal.
  std::string got;
  s.onInterceptedText = [&](const std::string& t) { got = t; };
  EXPECT_TRUE(s.handlePaste("ls -l"));
  EXPECT_EQ(got, "ls -l");
  got.clear();
  EXPECT_FALSE(s.handlePaste("a\nb\n"));
  EXPECT_TRUE(got.empty());
  // The prompt line now holds pasted text: typing stays in the terminal.
  EXPECT_FALSE(s.handleInsertText("x"));
  EXPECT_TRUE(got.empty());

  // After shutdown a finish mark still updates state but calls nothing.
  int finishes = 0;
  s.onCommandFinished = [&](std::int32_t, std::optional<std::int64_t>) { ++finishes; };
  s.shutdown();
  s.handleSemanticMark("D;3;" + s.integrationNonce());
  EXPECT_EQ(finishes, 0);
  EXPECT_EQ(s.lastExitCode(), 3);
}

TEST_F(SessionInHome, KeysAfterAnUnhandledFinishBelongToTheNextPrompt) {
  Pane pane(script("idle2", "sleep 30\n"));
  auto& s = *pane.session;
  const std::string n = s.integrationNonce();
  s.handleSemanticMark("C;" + n);
  // The shell's line editor holds the terminal in raw mode and has printed a
  // finish the session has not handled yet.
  s.lineDisciplineProvider = [] { return LineDiscipline{false, true, true}; };
  std::vector<std::string> unhandled = {"D;0;" + n};
  s.unhandledMarksProvider = [&] { return unhandled; };
  s.noteInputSent(TerminalInput::text);
  s.handleSemanticMark("D;0;" + n);
  EXPECT_EQ(s.promptReadiness(), PromptReadiness::unsentText);

  // An interrupt at the prompt and the shell's answer clear the line.
  auto clearLine = [&] {
    s.lineDisciplineProvider = [] { return LineDiscipline{false, true, true}; };
    unhandled.clear();
    s.noteInputSent(TerminalInput::interrupt);
    s.handleSemanticMark("D;130;" + n);
    ASSERT_EQ(s.promptReadiness(), PromptReadiness::ready);
  };
  clearLine();

  // Keys that the running command reads leave no trace on the prompt.
  s.handleSemanticMark("C;" + n);
  s.lineDisciplineProvider = [] { return LineDiscipline{false, true, false}; };
  s.noteInputSent(TerminalInput::text);
  s.handleSemanticMark("D;0;" + n);
  EXPECT_EQ(s.promptReadiness(), PromptReadiness::ready);

  // An interrupt that discards the typed-ahead keys clears them.
  s.handleSemanticMark("C;" + n);
  s.lineDisciplineProvider = [] { return LineDiscipline{true, true, false}; };
  s.noteInputSent(TerminalInput::text);
  s.noteInputSent(TerminalInput::interrupt);
  s.handleSemanticMark("D;130;" + n);
  EXPECT_EQ(s.promptReadiness(), PromptReadiness::ready);

  // Keys typed ahead while a command ran.
  s.handleSemanticMark("C;" + n);
  s.noteInputSent(TerminalInput::lineEnd);
  s.handleSemanticMark("D;0;" + n);
  EXPECT_EQ(s.promptReadiness(), PromptReadiness::unsentText);
  // The line editor reports them waiting, then reads them into an empty,
  // clean line: nothing was typed at the prompt since, so the line is clear.
  s.handleSemanticMark("L;" + n);
  EXPECT_EQ(s.promptReadiness(), PromptReadiness::unsentText);
  s.handleSemanticMark("L;" + n + ";0");
  EXPECT_EQ(s.promptReadiness(), PromptReadiness::ready);
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

TEST_F(SessionInHome, FishLinesThatFishDidNotRunAreRefused) {
  // A stand-in named fish: the session follows fish's own prompt marks.
  stdfs::create_directories(home_.path() / "bin");
  const auto fish = home_.path() / "bin" / "fish";
  testing::writeFile(fish, "#!/bin/sh\nsleep 30\n");
  ::chmod(fish.c_str(), 0755);
  for (bool endsWithB : {true, false}) {
    SCOPED_TRACE(endsWithB);
    Pane pane(fish.string());
    auto& s = *pane.session;
    ASSERT_EQ(s.shim(), ShellIntegration::Shim::fish);
    int refused = 0;
    s.onWrittenLineRefused = [&] { ++refused; };
    const std::string n = s.integrationNonce();
    s.handleSemanticMark("D;0;" + n + ";0");
    s.run(vetted("ls"));
    EXPECT_EQ(s.promptReadiness(), PromptReadiness::busy);
    if (endsWithB) {
      for (const char* m : {"A;k=s", "B", "A;k=s", "B"}) s.handleSemanticMark(m);
      EXPECT_EQ(refused, 0);
      s.handleSemanticMark("A");  // a fresh prompt while the editor reads
      EXPECT_EQ(refused, 1);
    } else {
      for (const char* m : {"A;k=s", "A;k=s"}) s.handleSemanticMark(m);
      EXPECT_EQ(refused, 0);
      s.handleSemanticMark("A;k=s");
      EXPECT_EQ(refused, 1);
    }
    EXPECT_NE(s.promptReadiness(), PromptReadiness::busy);
  }
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

TEST(ShellSessionUnits, KeyEventsAsTheMonitorReadsThem) {
  testing::widgetApp();
  const QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
  const auto c = keyPressOf(ctrlC);
  EXPECT_TRUE(c.control);
  EXPECT_FALSE(c.command);
  EXPECT_EQ(c.charactersIgnoringModifiers, "c");
  EXPECT_EQ(KeyRouting::terminalInput(c.control && !c.shift && !c.option, c.charactersIgnoringModifiers, c.characters),
            TerminalInput::interrupt);
  const QKeyEvent shortcut(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier,
                           QStringLiteral("\x14"));
  EXPECT_TRUE(keyPressOf(shortcut).command);
  const QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  EXPECT_TRUE(keyPressOf(left).function);
  const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
  const auto e = keyPressOf(enter);
  EXPECT_EQ(KeyRouting::terminalInput(false, e.charactersIgnoringModifiers, e.characters), TerminalInput::lineEnd);
  const QKeyEvent letter(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, QStringLiteral("l"));
  const auto l = keyPressOf(letter);
  EXPECT_TRUE(KeyRouting::isPrintableKeystroke(l.command || l.control || l.function, l.characters));
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

TEST_F(SessionInHome, WrittenLinesAreQuotedForTheLineEditorOnlyAtAReadyPrompt) {
  struct Case {
    const char* shellName;
    bool running;
    std::string expected;
  };
  const Case cases[] = {
      {"zsh", false, "\x1b[200~ls\x1b[201~\n"},
      {"fish", false, "\x1b[200~ls\x1b[201~\n"},
      {"bash", false, "\x16l\x16s\n"},
      {"zsh", true, "ls\n"},
      {"bash", true, "ls\n"},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.shellName) + (c.running ? " running" : " ready"));
    // A stand-in with the shell's name that records the raw bytes it reads.
    const auto dir = home_.path() / ("stand-in-" + std::to_string(++i));
    stdfs::create_directories(dir);
    const auto got = dir / "got";
    const auto shell = dir / c.shellName;
    testing::writeFile(
        shell, "#!/bin/sh\nstty raw -echo\nprintf up\ndd bs=1 count=" + std::to_string(c.expected.size()) + " of='" +
                   got.string() + "' 2>/dev/null\nsleep 30\n");
    ::chmod(shell.c_str(), 0755);
    Pane pane(shell.string());
    ASSERT_TRUE(pane.until([&] { return pane.screen().find("up") != std::string::npos; })) << pane.screen();
    if (c.running) pane.session->handleSemanticMark("C;" + pane.session->integrationNonce());
    pane.session->run(vetted("ls"));
    EXPECT_EQ(pane.session->lastSubmittedCommand(), "ls");
    ASSERT_TRUE(pane.until([&] { return stdfs::exists(got) && stdfs::file_size(got) == c.expected.size(); }, 5s));
    EXPECT_EQ(testing::readFile(got), c.expected);
  }
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

TEST_F(SessionInHome, CommandJumpsAndBufferSearch) {
  Pane pane("/usr/bin/bash");
  ASSERT_TRUE(pane.ready()) << pane.screen();
  auto& s = *pane.session;
  auto& grid = s.terminal().terminal().grid();
  s.jumpToPreviousCommand();  // nothing recorded above the screen yet
  EXPECT_EQ(grid.viewOffset(), 0);
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(pane.runAndWait("seq 1 " + std::to_string(grid.rows()) + "; echo needle-" + std::to_string(i)));
  const auto& rows = s.commandMarks().rows();
  ASSERT_EQ(rows.size(), 6u);
  s.jumpToPreviousCommand();
  EXPECT_EQ(grid.viewTopLine(), *std::prev(std::upper_bound(rows.begin(), rows.end(), grid.screenTopLine() - 1)));
  const auto first = grid.viewTopLine();
  s.jumpToPreviousCommand();
  EXPECT_LT(grid.viewTopLine(), first);
  s.jumpToNextCommand();
  EXPECT_EQ(grid.viewTopLine(), first);

  const auto matches = s.searchBuffer("NEEDLE-");
  std::vector<int> needleRows;
  for (const auto& m : matches)
    if (grid.lineText(grid.oldestLine() + m.row).value_or("").rfind("needle-", 0) == 0) needleRows.push_back(m.row);
  EXPECT_EQ(needleRows.size(), 6u);
  EXPECT_TRUE(s.searchBuffer("   ").empty());
}

// A jump repaints the pane: what is on screen (the window's backing store)
// equals a fresh rendering of the view and shows the command's line at the
// top, with no output or wheel turn needed to bring it there.
TEST_F(SessionInHome, CommandJumpsRedrawThePane) {
  Pane pane(script("idle-drawn", "sleep 30\n"));
  auto& s = *pane.session;
  auto& view = s.terminalView();
  auto& grid = s.terminal().terminal().grid();
  view.resize(640, 360);
  view.show();
  auto onScreen = [&] {
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  auto rendered = [&] { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); };
  auto drawnAsRendered = [&] {
    pane.pump(30ms);
    return onScreen() == rendered();
  };
  // Two marked commands, each followed by more than a screen of output.
  std::vector<std::int64_t> marks;
  for (int m = 0; m < 2; ++m) {
    marks.push_back(grid.screenTopLine() + s.terminal().terminal().cursor().row);
    s.handleSemanticMark("C;" + s.integrationNonce());
    s.terminalView().feed("\x1b[1;7mmark-" + std::to_string(m) + "\x1b[0m\r\n");
    for (int i = 0; i < grid.rows() + 5; ++i) s.terminalView().feed("output " + std::to_string(i) + "\r\n");
  }
  ASSERT_TRUE(pane.until([&] { return onScreen() == rendered(); }, 5s));
  const QImage bottom = onScreen();

  s.jumpToPreviousCommand();
  EXPECT_EQ(grid.viewTopLine(), marks[1]);
  ASSERT_TRUE(drawnAsRendered()) << "the jump moved the view but the pane was not redrawn";
  EXPECT_NE(onScreen(), bottom);
  EXPECT_EQ(grid.lineText(grid.viewTopLine()).value_or("").rfind("mark-1", 0), 0u);
  const QImage atSecond = onScreen();

  s.jumpToPreviousCommand();
  EXPECT_EQ(grid.viewTopLine(), marks[0]);
  ASSERT_TRUE(drawnAsRendered());
  EXPECT_NE(onScreen(), atSecond);

  s.jumpToNextCommand();
  EXPECT_EQ(grid.viewTopLine(), marks[1]);
  ASSERT_TRUE(drawnAsRendered());
  EXPECT_EQ(onScreen(), atSecond);
  view.hide();
}

// Minutes of `yes` take the line numbers past 2^31; marks there are kept and
// jumped to like any others.
TEST_F(SessionInHome, CommandJumpsPastTwoToTheThirtyFirstLines) {
  Pane pane(script("idle-long", "sleep 30\n"));
  auto& s = *pane.session;
  auto& grid = s.terminal().terminal().grid();
  grid.buffer().numberFrom(std::int64_t{3} << 31);
  const auto scrollAScreen = [&] {
    for (int i = 0; i < grid.rows(); ++i) s.terminalView().feed("output\r\n");
  };
  std::vector<std::int64_t> marks;
  for (int i = 0; i < 2; ++i) {
    scrollAScreen();
    marks.push_back(grid.screenTopLine() + s.terminal().terminal().cursor().row);
    s.handleSemanticMark("C;" + s.integrationNonce());
  }
  scrollAScreen();
  ASSERT_EQ(s.commandMarks().rows(), marks);
  s.jumpToPreviousCommand();
  EXPECT_EQ(grid.viewTopLine(), marks[1]);
  s.jumpToPreviousCommand();
  EXPECT_EQ(grid.viewTopLine(), marks[0]);
  s.jumpToNextCommand();
  EXPECT_EQ(grid.viewTopLine(), marks[1]);
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

TEST_F(SessionInHome, DirectoryReportsAndTitle) {
  Pane pane(script("idle3", "sleep 30\n"));
  auto& s = *pane.session;
  s.terminalView().feed("\x1b]7;file://host/tmp/My%20Dir\x07");
  EXPECT_EQ(s.currentDirectory(), "/tmp/My Dir");
  EXPECT_EQ(pane.directoryChanges, 1);
  s.terminalView().feed("\x1b]7;file://host/tmp/My%20Dir\x07");
  EXPECT_EQ(pane.directoryChanges, 1);
  s.terminalView().feed("\x1b]7;\x07");
  EXPECT_EQ(s.currentDirectory(), std::nullopt);
  EXPECT_EQ(s.gitBranch(), std::nullopt);
  EXPECT_EQ(pane.directoryChanges, 2);
  s.terminalView().feed("\x1b]2;\x07");
  EXPECT_EQ(pane.host.title, "Korvex");
  s.terminalView().feed("\x1b]2;vim notes\x07");
  EXPECT_EQ(pane.host.title, "vim notes");
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

TEST_F(SessionInHome, DirectTypingEndsAfterTheIdleInterval) {
  Pane pane(script("idle4", "sleep 60\n"));
  auto& s = *pane.session;
  EXPECT_EQ(s.idleReturnInterval, std::chrono::seconds(15));
  s.idleReturnInterval = 1s;  // the wait is the same at any length
  int ended = 0;
  s.onDirectTypingEnded = [&] { ++ended; };
  s.handleTerminalClick();
  ASSERT_TRUE(s.prefersTerminalInput());
  pane.pump(600ms);
  s.handleKeyDown({"a", "a"});  // a key restarts the wait
  pane.pump(600ms);
  EXPECT_TRUE(s.prefersTerminalInput());
  EXPECT_EQ(ended, 0);
  ASSERT_TRUE(pane.until([&] { return !s.prefersTerminalInput(); }, 5s));
  EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace korvex
