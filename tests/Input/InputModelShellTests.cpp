// The input line on real bash, zsh and fish, without a window: typed lines
// go through the gate to the shell, with each exit on the audit record of its
// own decision; a destructive line waits for its confirmation; a blocked one
// never reaches the shell, as the shell's own history file shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "AI/AITranslator.hpp"
#include "Input/ModelPane.hpp"
#include "LLM/CLI/LoginShellPath.hpp"
#include "LLM/Route/LLMManager.hpp"
#include "Platform/Text.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

class EachShellInput : public ::testing::TestWithParam<const char*> {
 public:
  EachShellInput() : scoped_(home_.path()) {
    runtime_ = home_.path() / "run";
    ::mkdir(runtime_.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    ::setenv("HISTFILE", historyFile().c_str(), 1);
    ::setenv("SAVEHIST", "1000", 1);
    ::setenv("HISTSIZE", "1000", 1);
    stdfs::create_directories(work());
  }
  ~EachShellInput() override {
    for (const char* v : {"XDG_RUNTIME_DIR", "HISTFILE", "SAVEHIST", "HISTSIZE"}) ::unsetenv(v);
  }

 protected:
  std::string name() const { return GetParam(); }
  std::string shell() const { return "/usr/bin/" + name(); }
  stdfs::path work() const { return home_.path() / "work"; }
  stdfs::path historyFile() const { return home_.path() / "shell-history"; }

  // The shell's own record of the lines it read, written out on request.
  std::string shellHistory(testing::ModelPane& pane) {
    const std::string save = name() == "bash" ? "history -a" : name() == "zsh" ? "fc -W" : "history save";
    pane.type(save);
    pane.until([&] { return pane.pipeline().pendingExitCount() == 0; });
    pane.idle();
    const stdfs::path file = name() == "fish" ? home_.path() / ".local/share/fish/fish_history" : historyFile();
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A pane at its prompt that has run `command`, once the model sees that
  // program read in `mode`.
  std::unique_ptr<testing::ModelPane> paneWhere(const std::string& command, InputModel::ProgramInput mode) {
    auto pane = std::make_unique<testing::ModelPane>(work(), SafetyProfile::personal, shell());
    pane->start();
    EXPECT_TRUE(pane->ready());
    pane->type(command);
    EXPECT_TRUE(pane->until([&] { return pane->model().programInput() == mode; }));
    return pane;
  }

  testing::TempDir home_;
  testing::ScopedHome scoped_;
  stdfs::path runtime_;
};

TEST_P(EachShellInput, ATypedLineRunsAndItsExitLandsOnItsOwnRecord) {
  testing::ModelPane pane(work(), SafetyProfile::personal, shell());
  pane.start();
  ASSERT_TRUE(pane.ready());
  std::ofstream(work() / "marker.txt") << "x";

  pane.type("ls");
  EXPECT_EQ(pane.model().input(), "");
  EXPECT_EQ(pane.pipeline().pendingExitCount(), 1u);
  ASSERT_EQ(pane.log().entries().size(), 1u);
  const auto& logged = pane.log().entries().back();
  EXPECT_EQ(logged.decision, SecurityLog::Decision::ran);
  EXPECT_EQ(logged.sessionID, pane.sessionID);
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
  ASSERT_TRUE(pane.idle());

  // The exit went through the pending exit to the decision's own record.
  EXPECT_EQ(pane.log().entries().back().exitCode, 0);
  const auto decisions = pane.auditDecisions("ls");
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].id, logged.id.toString());
  EXPECT_EQ(decisions[0].decision, "Ran");
  EXPECT_EQ(pane.auditExit(decisions[0].id), 0);
  ASSERT_EQ(pane.history().entries().size(), 1u);
  EXPECT_EQ(pane.history().entries()[0].exitCode, 0);
  EXPECT_EQ(pane.history().entries()[0].cwd, work().string());

  // A failing line's code lands the same way, on its own record.
  pane.type("ls no-such-file-here");
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
  const auto failed = pane.auditDecisions("ls no-such-file-here");
  ASSERT_EQ(failed.size(), 1u);
  const auto code = pane.auditExit(failed[0].id);
  ASSERT_TRUE(code);
  EXPECT_NE(*code, 0);
  EXPECT_EQ(pane.auditExit(decisions[0].id), 0);
  ASSERT_TRUE(pane.idle());
}

TEST_P(EachShellInput, ADestructiveLineRunsOnlyOnceConfirmed) {
  testing::ModelPane pane(work(), SafetyProfile::work, shell());
  pane.start();
  ASSERT_TRUE(pane.ready());
  stdfs::create_directories(work() / "victim" / "inner");

  pane.type("rm -rf victim");
  ASSERT_TRUE(pane.model().pendingConfirmation());
  pane.pump(700ms);
  EXPECT_TRUE(stdfs::exists(work() / "victim"));
  EXPECT_TRUE(pane.history().entries().empty());
  EXPECT_EQ(pane.pipeline().pendingExitCount(), 0u);

  pane.model().confirmPending(pane.model().pendingConfirmation()->id);
  ASSERT_TRUE(pane.until([&] { return !stdfs::exists(work() / "victim"); }));
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
  const auto decisions = pane.auditDecisions("rm -rf victim");
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].decision, "Confirmed & ran");
  EXPECT_EQ(pane.auditExit(decisions[0].id), 0);
  ASSERT_TRUE(pane.idle());
}

TEST_P(EachShellInput, ABlockedLineNeverReachesTheShell) {
  testing::ModelPane pane(work(), SafetyProfile::lockedDown, shell());
  pane.start();
  ASSERT_TRUE(pane.ready());
  stdfs::create_directories(work() / "victim");

  pane.type("rm -rf victim");
  ASSERT_TRUE(pane.model().notice());
  EXPECT_TRUE(pane.model().notice()->text.starts_with("⛔️ Blocked: "));
  EXPECT_EQ(pane.model().input(), "rm -rf victim");  // kept for editing
  const auto blocked = pane.auditDecisions("rm -rf victim");
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_EQ(blocked[0].decision, "Blocked");

  pane.model().setInput("");
  pane.type("echo allowed-line");
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
  ASSERT_TRUE(pane.idle());
  const std::string history = shellHistory(pane);
  EXPECT_NE(history.find("echo allowed-line"), std::string::npos) << history;
  EXPECT_EQ(history.find("rm -rf victim"), std::string::npos) << history;
  EXPECT_TRUE(stdfs::exists(work() / "victim"));
  EXPECT_EQ(pane.auditExit(blocked[0].id), std::nullopt);
}

TEST_P(EachShellInput, TheGhostPrefersTheCurrentFolder) {
  testing::ModelPane pane(work(), SafetyProfile::personal, shell());
  pane.history().addCommand("make test-here", false, std::nullopt, work().string(), std::nullopt);
  pane.history().addCommand("make test-elsewhere", false, std::nullopt, "/elsewhere", std::nullopt);
  pane.start();
  ASSERT_TRUE(pane.ready());
  ASSERT_TRUE(pane.until([&] { return pane.session().currentDirectory().has_value(); }));
  pane.model().setInput("make t");
  ASSERT_TRUE(pane.model().ghost());
  EXPECT_EQ(pane.model().ghost()->full, "make test-here");

  // Up recalls the newest line, and a recalled line shows no ghost.
  EXPECT_TRUE(pane.model().recallPrevious());
  EXPECT_EQ(pane.model().input(), "make test-elsewhere");
  EXPECT_FALSE(pane.model().ghost());
}

TEST_P(EachShellInput, AMissingCommandIsOfferedForTranslation) {
  CommandLookupPath::resetForTesting();
  CommandLookupPath::applyProbeOutput(std::string("__KORVEX_PATH__/usr/bin:/bin__KORVEX_PATH__\n"));
  testing::ModelPane pane(work(), SafetyProfile::personal, shell());
  pane.start();
  ASSERT_TRUE(pane.ready());
  pane.type("frobnicate-the-thing now");
  ASSERT_TRUE(pane.until([&] { return pane.model().offer().has_value(); }));
  const InputModel::CommandOffer::Translate* translate = std::get_if<InputModel::CommandOffer::Translate>(
      &pane.model().offer()->value);
  ASSERT_TRUE(translate);
  EXPECT_EQ(translate->original, "frobnicate-the-thing now");
  EXPECT_EQ(translate->reason, InputModel::TranslateReason::notACommand);
  EXPECT_EQ(InputModel::claim(translate->reason), "Not a command —");
  EXPECT_EQ(InputModel::actionTitle(translate->reason), "turn it into one with AI");
  ASSERT_TRUE(pane.idle());

  // A script that ran but could not find something.
  std::ofstream(work() / "runs.sh") << "#!/bin/sh\nexit 127\n";
  ::chmod((work() / "runs.sh").c_str(), 0755);
  pane.model().setOffer(std::nullopt);
  pane.type("./runs.sh");
  ASSERT_TRUE(pane.until([&] { return pane.model().offer().has_value(); }));
  translate = std::get_if<InputModel::CommandOffer::Translate>(&pane.model().offer()->value);
  ASSERT_TRUE(translate);
  EXPECT_EQ(translate->reason, InputModel::TranslateReason::ranButNotFound);
  ASSERT_TRUE(pane.idle());
  CommandLookupPath::resetForTesting();
}

// With a route on this computer, a typed line whose first word is not found
// is translated at once, but the answer waits in the offer: the user may be
// typing the next line already, and that line runs alone. Taken on an empty
// line the answer becomes the proposal, and stays the model's through every
// edit until the line is emptied.
TEST_P(EachShellInput, AnUnaskedTranslationWaitsInTheOfferAndKeepsItsAuthorship) {
  CommandLookupPath::resetForTesting();
  CommandLookupPath::applyProbeOutput(std::string("__KORVEX_PATH__/usr/bin:/bin__KORVEX_PATH__\n"));
  testing::OpenAIServer server;
  server.chat.pieces = {"echo korvex-", "answer"};
  LLMConfiguration llm;
  llm.providerType = "openai_compatible";
  llm.modelIdentifier = "m";
  llm.baseURL = server.baseURL();
  DrainableMainQueue main;
  RouteEnvironment env;
  env.configuration = [llm] { return llm; };
  env.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::found("sk-test"); };
  env.cloudConsentGiven = [] { return true; };
  env.mlxPort = [] { return std::optional<std::uint16_t>(); };
  env.mainQueue = &main;
  AITranslator translator(LLMManager::create(
      llm.providerType, "m", "", [] { return std::vector<CustomServer>{}; }, [] { return false; }, env));
  ASSERT_FALSE(translator.routeLeavesThisComputer());
  testing::ModelPane pane(work(), SafetyProfile::personal, shell(), &translator);
  auto& model = pane.model();
  pane.start();
  ASSERT_TRUE(pane.ready());
  using Translate = InputModel::CommandOffer::Translate;
  const auto offered = [&]() -> const Translate* {
    return model.offer() ? std::get_if<Translate>(&model.offer()->value) : nullptr;
  };
  const auto answered = [&] { return pane.until([&] { return offered() && offered()->proposed; }, 30s); };
  const auto runToEnd = [&] {
    const int before = pane.finishes;
    model.submit();
    return pane.until([&] { return pane.finishes > before; }) && pane.idle();
  };

  // The next command is typed at once; the answer never joins it.
  pane.type("frobnicate-korvex now");
  model.editInput("echo hi");
  ASSERT_TRUE(answered());
  EXPECT_EQ(offered()->original, "frobnicate-korvex now");
  EXPECT_EQ(offered()->proposed, "echo korvex-answer");
  EXPECT_EQ(model.input(), "echo hi");
  EXPECT_EQ(model.phase(), InputModel::Phase::idle);
  model.acceptTranslateOffer();  // refused while the line holds text
  EXPECT_EQ(model.input(), "echo hi");
  ASSERT_TRUE(pane.idle());
  ASSERT_TRUE(runToEnd());
  const auto ran = pane.auditDecisions("echo hi");
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].ai, false);
  for (const auto& line : pane.auditLines()) {
    if (line.kind != AuditLine::Kind::decision) continue;
    EXPECT_TRUE(line.command == "frobnicate-korvex now" || line.command == "echo hi") << line.command.value_or("");
  }
  EXPECT_FALSE(pane.history().entries().back().isTranslated);

  // Taken on an empty line and edited: still the model's.
  pane.type("frobnicate-korvex again");
  ASSERT_TRUE(answered());
  ASSERT_TRUE(pane.idle());
  model.acceptTranslateOffer();
  EXPECT_EQ(model.phase(), InputModel::Phase::proposal);
  EXPECT_EQ(model.input(), "echo korvex-answer");
  EXPECT_FALSE(model.offer());
  model.editInput("echo korvex-answer edited");
  ASSERT_TRUE(runToEnd());
  const auto edited = pane.auditDecisions("echo korvex-answer edited");
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_EQ(edited[0].ai, true);
  EXPECT_TRUE(pane.history().entries().back().isTranslated);

  // Emptied first, the line is the user's own again.
  pane.type("frobnicate-korvex third");
  ASSERT_TRUE(answered());
  ASSERT_TRUE(pane.idle());
  model.acceptTranslateOffer();
  model.editInput("");
  EXPECT_EQ(model.phase(), InputModel::Phase::idle);
  model.editInput("echo mine");
  ASSERT_TRUE(runToEnd());
  const auto mine = pane.auditDecisions("echo mine");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].ai, false);
  EXPECT_FALSE(pane.history().entries().back().isTranslated);
  CommandLookupPath::resetForTesting();
}

// What the line holds is what runs: several pasted lines are one text to the
// gate, and the user is asked before any of them reaches the shell.
TEST_P(EachShellInput, SeveralLinesAskBeforeAnyRuns) {
  testing::ModelPane pane(work(), SafetyProfile::personal, shell());
  auto& model = pane.model();
  pane.start();
  ASSERT_TRUE(pane.ready());
  struct Case {
    const char* pasted;
    std::int64_t lines;
  };
  for (const Case c : {Case{"touch one\ntouch two", 2}, Case{"touch one\n\ntouch two\ntouch three\n", 3}}) {
    SCOPED_TRACE(c.pasted);
    EXPECT_EQ(InputModel::commandLineCount(c.pasted), c.lines);
    model.editInput(c.pasted);
    model.submit();
    ASSERT_TRUE(model.pendingConfirmation());
    const std::string n = std::to_string(c.lines);
    EXPECT_EQ(model.pendingConfirmation()->warning, "These " + n + " lines run as " + n + " commands.");
    EXPECT_EQ(model.pendingConfirmation()->displayCommand, text::trimWhitespaceAndNewlines(c.pasted));
    pane.pump(300ms);
    EXPECT_FALSE(stdfs::exists(work() / "one"));
    EXPECT_TRUE(pane.auditLines().empty());
    model.cancelPending(model.pendingConfirmation()->id);
  }
  // Confirmed, the whole text runs.
  model.editInput("touch one\ntouch two");
  model.submit();
  ASSERT_TRUE(model.pendingConfirmation());
  model.confirmPending(model.pendingConfirmation()->id);
  ASSERT_TRUE(pane.until([&] { return stdfs::exists(work() / "one") && stdfs::exists(work() / "two"); }));
  ASSERT_TRUE(pane.idle());
  // One line, with or without a trailing break, runs as typed.
  EXPECT_EQ(InputModel::commandLineCount("touch three\n"), 1);
  model.editInput("touch three");
  model.submit();
  EXPECT_FALSE(model.pendingConfirmation());
  ASSERT_TRUE(pane.until([&] { return stdfs::exists(work() / "three"); }));
  ASSERT_TRUE(pane.idle());
}

TEST_P(EachShellInput, ASuccessWithOutputOffersAnExplanation) {
  testing::ModelPane pane(work(), SafetyProfile::personal, shell());
  pane.start();
  ASSERT_TRUE(pane.ready());
  pane.type("echo 'the quick brown fox jumps over the lazy d'");  // 41 characters
  ASSERT_TRUE(pane.until([&] { return pane.model().offer().has_value(); }, 5s))
      << "«" << pane.session().lastCommandOutput().value_or("(none)") << "» " << pane.finishes;
  EXPECT_TRUE(std::holds_alternative<InputModel::CommandOffer::ExplainOutput>(pane.model().offer()->value));
  ASSERT_TRUE(pane.idle());
}

TEST_P(EachShellInput, AnInterruptedLineIsNotOfferedAsARequest) {
  testing::ModelPane pane(work(), SafetyProfile::personal, shell());
  pane.start();
  ASSERT_TRUE(pane.ready());
  // Reads like English, and runs until interrupted.
  const int before = pane.starts;
  pane.type("yes no thanks mate");
  // Interrupted only once it runs: at the prompt, Ctrl-C would drop the line.
  ASSERT_TRUE(pane.until([&] { return pane.starts > before; }));
  // A Ctrl-C that lands after the start mark but before the shell hands the
  // terminal to the job goes to the shell, not to `yes` (on a loaded machine
  // that window is wide); pressed again, as a person would, it reaches the job.
  bool ended = false;
  for (int attempt = 0; attempt < 10 && !ended; ++attempt) {
    pane.pump(100ms);
    pane.model().interrupt();
    ended = pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }, 2s);
  }
  ASSERT_TRUE(ended);
  ASSERT_TRUE(pane.idle());
  EXPECT_FALSE(pane.model().reinterpretOffer());
  ASSERT_FALSE(pane.history().entries().empty());
  const auto exit = pane.history().entries().back().exitCode;
  ASSERT_TRUE(exit);
  EXPECT_TRUE(*exit == 130 || (*exit >= 129 && *exit <= 159)) << *exit;
}

TEST_P(EachShellInput, ALineThatReadsLikeEnglishAndFailsIsOfferedAsARequest) {
  testing::ModelPane pane(work(), SafetyProfile::personal, shell());
  pane.start();
  ASSERT_TRUE(pane.ready());
  pane.type("grep needle haystack file");
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
  ASSERT_TRUE(pane.until([&] { return pane.model().reinterpretOffer().has_value(); }));
  EXPECT_EQ(*pane.model().reinterpretOffer(), "grep needle haystack file");
  EXPECT_TRUE(pane.model().hasSuggestion());
  ASSERT_TRUE(pane.idle());
}

// The preview of a proposal lists what it would remove from the shell's own
// folder, read from the files themselves; the shell never hears the line.
TEST_P(EachShellInput, APreviewListsWhatRmWouldRemoveAndSendsNothing) {
  stdfs::create_directories(work() / "build" / "obj");
  testing::writeFile(work() / "build" / "obj" / "a.o", "object");
  testing::writeFile(work() / "build" / "log\nfeed", "x");
  testing::ModelPane pane(work(), SafetyProfile::work, shell());
  pane.start();
  ASSERT_TRUE(pane.ready());
  const auto cwd = pane.session().currentDirectory();
  ASSERT_TRUE(cwd);

  auto& model = pane.model();
  model.setInput("rm -rf build");
  model.setPhase(InputModel::Phase::proposal);
  model.recomputeProposalRisk();
  ASSERT_TRUE(model.canPreviewProposal());
  model.previewProposal();
  ASSERT_TRUE(pane.until([&] { return model.proposalPreview().has_value(); }));
  const auto* radius = std::get_if<DryRunPreview::BlastRadius>(&model.proposalPreview()->value);
  ASSERT_TRUE(radius);
  const std::string build = *cwd + "/build";
  EXPECT_EQ(radius->paths, (std::vector<std::string>{build, build + "/log\nfeed", build + "/obj", build + "/obj/a.o"}));
  EXPECT_TRUE(radius->recursive);
  EXPECT_FALSE(radius->truncated);

  pane.pump(300ms);
  EXPECT_TRUE(stdfs::exists(work() / "build" / "obj" / "a.o"));
  EXPECT_TRUE(pane.history().entries().empty());
  EXPECT_EQ(pane.pipeline().pendingExitCount(), 0u);
  EXPECT_TRUE(pane.log().entries().empty());
  EXPECT_EQ(model.input(), "rm -rf build");
  EXPECT_EQ(shellHistory(pane).find("rm -rf"), std::string::npos);
  ASSERT_TRUE(pane.idle());
}

// Keys that reach the pane's shell outside the input line, as the key monitor
// sees them before the terminal sends them on.
void keysIntoTerminal(testing::ModelPane& pane, const std::string& keys) {
  for (const char c : keys) {
    const std::string key(1, c);
    EXPECT_FALSE(pane.session().handleKeyDown({key, key}));
    pane.session().terminal().send(key);
  }
}

// What the user sees, what the gate judges, what the audit records and what
// the shell runs are one line. Keys that reached the shell's line outside the
// input line (typed while a command ran, or straight into the pane) would
// join a line written behind them, so that line is kept in the bar with the
// way to clear them; once cleared, it runs alone.
TEST_P(EachShellInput, ALineIsNeverWrittenBehindTextOnTheShellsLine) {
  testing::ModelPane pane(work(), SafetyProfile::personal, shell());
  auto& model = pane.model();
  pane.start();
  ASSERT_TRUE(pane.ready());
  const bool fish = name() == "fish";
  const std::string refusal = InputModel::unsentTextNotice(fish ? UnsentTextRemedy::interruptThenReturn
                                                                : UnsentTextRemedy::interrupt);
  const stdfs::path out = work() / "hi.txt";

  struct Case {
    const char* what;
    std::function<void()> leaveText;  // leaves "e" for the shell's line editor
    bool modelsLine;                  // the bar holds a model's proposal
  };
  // A program that exits leaving bytes queued for the shell's line editor.
  std::ofstream(work() / "push.py") << "import fcntl, sys, termios\n"
                                       "fcntl.ioctl(0, termios.TIOCSTI, b'e')\n"
                                       "open(sys.argv[1], 'w').write('pushed')\n";
  const auto pushed = work() / "pushed";
  const Case cases[] = {
      {"typed while a command ran",
       [&] {
         const int before = pane.starts;
         pane.type("sleep 1");
         ASSERT_TRUE(pane.until([&] { return pane.starts > before; }));
         pane.pump(200ms);
         keysIntoTerminal(pane, "e");
         ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
       },
       false},
      {"typed into the pane at the prompt",
       [&] {
         pane.session().enterDirectTyping();
         ASSERT_TRUE(pane.session().prefersTerminalInput());
         keysIntoTerminal(pane, "e");
         pane.session().exitDirectTyping();
       },
       true},
      {"pushed into the queue by a program",
       [&] {
         pane.type("python3 push.py pushed 2>/dev/null");
         ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
         // The shell's line report follows its finish mark.
         if (stdfs::exists(pushed)) {
           EXPECT_TRUE(pane.until([&] { return pane.session().writtenLineWouldJoinOtherInput(); }, 5s));
         }
       },
       false},
      {"left on the line by the shell's own buffer stack",
       [&] {
         pane.type(name() == "zsh" ? "print -z e" : "true");
         ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.leaveText();
    if (c.what == std::string("pushed into the queue by a program") && !stdfs::exists(pushed)) {
      std::cout << "The kernel refuses TIOCSTI here: no program can push bytes, case left out\n";
      continue;
    }
    if (c.what == std::string("left on the line by the shell's own buffer stack") && name() != "zsh") continue;
    ASSERT_TRUE(pane.until([&] { return pane.session().promptReadiness() != PromptReadiness::busy; }));
    const std::size_t entries = pane.history().entries().size();
    const std::size_t audited = pane.auditDecisions("echo hi > hi.txt").size();

    // The rest of the line in the bar: joined, the shell would run "echo hi".
    if (c.modelsLine) {
      model.loadCommand("cho hi > hi.txt", true);
      model.submit();
    } else {
      pane.type("cho hi > hi.txt");
    }
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text, refusal);
    EXPECT_EQ(model.notice()->kind, InputModel::Notice::Kind::warning);
    EXPECT_EQ(model.input(), "cho hi > hi.txt");
    EXPECT_EQ(model.phase(), c.modelsLine ? InputModel::Phase::proposal : InputModel::Phase::idle);
    pane.pump(500ms);
    EXPECT_FALSE(stdfs::exists(out));
    EXPECT_TRUE(pane.auditDecisions("cho hi > hi.txt").empty());
    EXPECT_EQ(pane.history().entries().size(), entries);
    EXPECT_EQ(pane.pipeline().pendingExitCount(), 0u);

    // The remedy the notice names clears the shell's line.
    model.interrupt();
    if (fish) {
      pane.pump(300ms);
      keysIntoTerminal(pane, "\r");
    }
    ASSERT_TRUE(pane.until([&] {
      return !pane.session().writtenLineWouldJoinOtherInput() &&
             pane.session().promptReadiness() == PromptReadiness::ready;
    })) << "the shell's line did not clear";

    // The corrected line runs alone, and the audit says what ran.
    model.editInput("echo hi > hi.txt");
    model.submit();
    ASSERT_TRUE(pane.until([&] { return stdfs::exists(out) && pane.pipeline().pendingExitCount() == 0; }));
    ASSERT_TRUE(pane.idle());
    std::ifstream in(out);
    std::string written;
    std::getline(in, written);
    EXPECT_EQ(written, "hi");
    const auto ran = pane.auditDecisions("echo hi > hi.txt");
    ASSERT_EQ(ran.size(), audited + 1);
    EXPECT_EQ(ran.back().ai, c.modelsLine);
    EXPECT_EQ(pane.auditExit(ran.back().id), 0);
    stdfs::remove(out);
    // Every line of the shell's own record that wrote the file is that line,
    // once for each run (fish keeps one entry for a repeated command, and
    // writes it a little after the command ends).
    std::vector<std::string> wrote;
    const auto recorded = [&] {
      wrote.clear();
      std::istringstream lines(shellHistory(pane));
      for (std::string line; std::getline(lines, line);) {
        if (line.find("hi.txt") != std::string::npos) wrote.push_back(line);
      }
      return fish ? !wrote.empty() : wrote.size() == audited + 1;
    };
    EXPECT_TRUE(pane.until(recorded, 30s)) << wrote.size() << " lines of the shell's record wrote the file";
    for (const auto& line : wrote) EXPECT_TRUE(line == "echo hi > hi.txt" || line == "- cmd: echo hi > hi.txt") << line;
  }
}

// A question answered while keys reached the shell's line: the answered line
// goes back to the bar instead of joining them.
TEST_P(EachShellInput, AConfirmedLineWaitsForTheShellsLineToClear) {
  testing::ModelPane pane(work(), SafetyProfile::work, shell());
  auto& model = pane.model();
  pane.start();
  ASSERT_TRUE(pane.ready());
  stdfs::create_directories(work() / "victim");

  pane.type("rm -rf victim");
  ASSERT_TRUE(model.pendingConfirmation());
  pane.session().enterDirectTyping();
  keysIntoTerminal(pane, "x");
  pane.session().exitDirectTyping();
  model.confirmPending(model.pendingConfirmation()->id);
  EXPECT_FALSE(model.pendingConfirmation());
  ASSERT_TRUE(model.notice());
  EXPECT_EQ(model.notice()->text, InputModel::unsentTextNotice(name() == "fish" ? UnsentTextRemedy::interruptThenReturn
                                                                                : UnsentTextRemedy::interrupt));
  EXPECT_EQ(model.input(), "rm -rf victim");
  pane.pump(500ms);
  EXPECT_TRUE(stdfs::exists(work() / "victim"));
  EXPECT_TRUE(pane.auditDecisions("rm -rf victim").empty());
  EXPECT_TRUE(pane.history().entries().empty());
}

std::string fileText(const stdfs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// While a command reads, the line is that program's input: the answer reaches
// it as typed and is no command (no history, no audit record, no exit), and
// the exits that follow stay on their own commands.
TEST_P(EachShellInput, AnAnswerToAReadingProgramIsItsInputAndNothingElse) {
  const auto held = paneWhere("head -n1 > answer.txt", InputModel::ProgramInput::reading);
  testing::ModelPane& pane = *held;
  auto& model = pane.model();
  // Text the AI wrote is never typed into it, even when the user presses Return on it.
  model.loadCommand("echo model-default-reply", true);
  model.submit();
  ASSERT_TRUE(model.notice());
  EXPECT_EQ(model.notice()->text, InputModel::commandKeptFromProgramNotice);
  EXPECT_EQ(model.input(), "echo model-default-reply");
  model.cancel();

  pane.type("yes please go ahead");
  EXPECT_EQ(model.input(), "");
  ASSERT_TRUE(pane.until([&] { return fileText(work() / "answer.txt") == "yes please go ahead\n"; }));
  ASSERT_TRUE(pane.until([&] { return model.programInput() == InputModel::ProgramInput::none; }));
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
  ASSERT_TRUE(pane.idle());

  pane.type("false");
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
  ASSERT_TRUE(pane.idle());
  ASSERT_EQ(pane.history().entries().size(), 2u);
  EXPECT_EQ(pane.history().entries()[0].command, "head -n1 > answer.txt");
  EXPECT_EQ(pane.history().entries()[1].command, "false");
  const auto head = pane.auditDecisions("head -n1 > answer.txt");
  const auto fails = pane.auditDecisions("false");
  ASSERT_EQ(head.size(), 1u);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(pane.auditExit(head[0].id), 0);
  EXPECT_EQ(pane.auditExit(fails[0].id), 1);
  const std::string audit = fileText(work() / "security-audit.jsonl");
  EXPECT_EQ(audit.find("go ahead"), std::string::npos);
  EXPECT_EQ(audit.find("model-default-reply"), std::string::npos);
}

// A program that turns echo off is asking for a secret: the line hides it,
// and once sent nothing of it is left in the bar, the history, the audit
// file, a notice or recall.
TEST_P(EachShellInput, ASecretTypedForAProgramIsHiddenAndKeptNowhere) {
  const auto held = paneWhere("stty -echo; head -n1 > secret.txt; stty echo", InputModel::ProgramInput::secret);
  testing::ModelPane& pane = *held;
  auto& model = pane.model();
  const std::string secret = "hunter2-Zq8-not-for-history";
  ASSERT_TRUE(model.notice());
  EXPECT_EQ(model.notice()->text, InputModel::secretNotice);
  model.editInput(secret);
  EXPECT_FALSE(model.ghost());
  EXPECT_FALSE(model.recallPrevious());
  model.submit();
  EXPECT_EQ(model.input(), "");
  ASSERT_TRUE(pane.until([&] { return fileText(work() / "secret.txt") == secret + "\n"; }));
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
  ASSERT_TRUE(pane.idle());
  EXPECT_EQ(model.programInput(), InputModel::ProgramInput::none);

  ASSERT_EQ(pane.history().entries().size(), 1u);
  EXPECT_TRUE(model.recallPrevious());
  EXPECT_EQ(model.input(), "stty -echo; head -n1 > secret.txt; stty echo");
  EXPECT_EQ(fileText(work() / "security-audit.jsonl").find("hunter2"), std::string::npos);
  for (const auto& entry : model.noticeHistory().entries) EXPECT_EQ(entry.text.find("hunter2"), std::string::npos);
  EXPECT_TRUE(pane.session().searchBuffer("hunter2").empty());
}

// A secret typed and never sent does not outlive its prompt: shown in the
// clear it would become a command line.
TEST_P(EachShellInput, AnUnsentSecretGoesWhenThePromptEnds) {
  const auto held = paneWhere("stty -echo; sleep 1; stty echo", InputModel::ProgramInput::secret);
  testing::ModelPane& pane = *held;
  auto& model = pane.model();
  model.editInput("half-a-secret");
  ASSERT_TRUE(pane.until([&] { return model.programInput() != InputModel::ProgramInput::secret; }));
  EXPECT_EQ(model.input(), "");
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
}

// A program that reads whole lines gets a long answer whole or not at all:
// the kernel would cut it at its line buffer.
TEST_P(EachShellInput, AnAnswerLongerThanTheLineBufferIsRefusedWhole) {
  const auto held = paneWhere("head -n1 > answer.txt", InputModel::ProgramInput::reading);
  testing::ModelPane& pane = *held;
  auto& model = pane.model();
  const std::string tooLong(ShellSession::collectedLineLimit + 1, 'a');
  pane.type(tooLong);
  ASSERT_TRUE(model.notice());
  EXPECT_EQ(model.notice()->text, InputModel::programLineTooLongNotice);
  EXPECT_EQ(model.input(), tooLong);
  const std::string fits(ShellSession::collectedLineLimit, 'b');
  pane.type(fits);
  ASSERT_TRUE(pane.until([&] { return fileText(work() / "answer.txt") == fits + "\n"; }));
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
}

// A line past the toolkit's default limit of 32,767 characters runs whole.
TEST_P(EachShellInput, ALinePastTheToolkitsLimitRunsWhole) {
  testing::ModelPane pane(work(), SafetyProfile::personal, shell());
  pane.start();
  ASSERT_TRUE(pane.ready());
  pane.type("echo " + std::string(33'000, 'x') + " | wc -c > count.txt");
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }, std::chrono::seconds(60)));
  ASSERT_TRUE(pane.until([&] { return text::trimWhitespaceAndNewlines(fileText(work() / "count.txt")) == "33001"; }));
}

INSTANTIATE_TEST_SUITE_P(Shells, EachShellInput, ::testing::Values("bash", "zsh", "fish"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace korvex
