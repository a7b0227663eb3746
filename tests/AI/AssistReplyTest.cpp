#include <gtest/gtest.h>

#include <string>

#include "AI/AIAssist.hpp"
#include "AI/AITranslator.hpp"
#include "AI/AssistThread.hpp"
#include "AI/ModelReply.hpp"

namespace korvex {
namespace {

using Outcome = AIAssist::Outcome;
using Cmd = AIAssist::ProposedCommand;
using Ask = AIAssist::ClarifyingQuestion;
using Note = AIAssist::Explanation;

struct SanitizeCase {
  std::string reply;
  std::string command;
};

TEST(AITranslatorSanitizeTest, ReducesAnyReplyToOneVisibleLine) {
  const SanitizeCase cases[] = {
      {"```bash\nls -la\n```", "ls -la"},
      {"```sh\nfirst\nsecond", "first"},  // never closed: the lines after it, then the first
      {"```", ""},
      {"```bash", ""},
      {"`git status`", "git status"},
      {"`", "`"},
      {"ls\nrm -rf ~", "ls"},
      {"  $ ls -l  ", "ls -l"},
      {"$ # echo", "# echo"},  // one marker only
      {"$ls", "$ls"},
      {"% make", "make"},
      {"> cat x", "cat x"},
      {"", ""},
      {" \n\t ", ""},
      // Hardening: no line break of any kind, control or invisible character
      // survives, so a proposal never runs on its own or hides what it does.
      {"ls\rrm -rf ~", "ls"},
      {"ls\r\n", "ls"},
      {"ls\u2028rm -rf ~", "ls"},
      {"ls\u0085rm", "ls"},
      {"ls\vrm", "ls"},
      {"echo \x1b[2Jhi\x07", "echo [2Jhi"},
      {"rm\u200B -rf\u202E /tmp/x\u2066", "rm -rf /tmp/x"},
      {"\uFEFF$ ls", "ls"},
      {"grep\tfoo", "grep foo"},
      {"echo \x7f\xc2\x9b"
       "ok",
       "echo ok"},
      {std::string("ls\0rm", 5), "lsrm"},
      {"echo \xff\xfe", "echo \uFFFD\uFFFD"},
      // A line that continues on the next would be half a command.
      {"tar czf x.tgz \\\n  src", ""},
      {"echo a\\\\\nmore", "echo a\\\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AITranslator::sanitize(c.reply), c.command) << c.reply;
  }
}

TEST(AITranslatorSanitizeTest, BoundsTheReplyBeforeReadingIt) {
  // A first line longer than the bound is never cut into a command.
  EXPECT_EQ(AITranslator::sanitize("echo " + std::string(model_reply::maxBytes, 'a')), "");
  EXPECT_EQ(AITranslator::sanitize("ls\n" + std::string(model_reply::maxBytes * 4, 'a')), "ls");
  const std::string huge(std::size_t{8} * 1024 * 1024, '\n');
  EXPECT_EQ(AITranslator::sanitize(huge + "ls"), "");
}

struct ParseCase {
  std::string reply;
  Outcome outcome;
};

TEST(AIAssistParseTest, TaggedRepliesWellFormedMalformedAndAdversarial) {
  const ParseCase cases[] = {
      {"COMMAND: ls -la", Cmd{"ls -la"}},
      {"command: ls", Cmd{"ls"}},
      {"Sure, here you go.\n  CoMmAnD:   `git push -u origin main`", Cmd{"git push -u origin main"}},
      {"COMMAND:", Cmd{""}},
      {"COMMAND:   \nNOTE: later", Cmd{""}},
      {"ASK: Which branch?", Ask{"Which branch?"}},
      {"\tnote:  It needs root. ", Note{"It needs root."}},
      {"COMMAND: ls\nCOMMAND: rm -rf ~", Cmd{"ls"}},  // doubled: the first decides
      {"NOTE: first\nCOMMAND: rm -rf ~", Note{"first"}},
      {"Line one.\n\nLine two.  ", Note{"Line one.\n\nLine two."}},
      {"", Note{""}},
      {"The COMMAND: is not at the start", Note{"The COMMAND: is not at the start"}},
      // Malformed and hostile.
      {"COMMAND: NOTE: rm -rf ~", Note{"COMMAND: NOTE: rm -rf ~"}},  // nested
      {"COMMAND: command: ls", Note{"COMMAND: command: ls"}},
      {"COMMAND: `ASK: why`", Note{"COMMAND: `ASK: why`"}},
      {"COMMAND: $ NOTE: x", Note{"COMMAND: $ NOTE: x"}},
      {"COMMAND: ls\rrm -rf ~", Cmd{"ls"}},
      {"COMMAND: ```\nrm -rf ~\n```", Cmd{""}},
      {"COMMAND: echo hi\u202E\u2066", Cmd{"echo hi"}},
      {"COMMAND: tar c \\\n  src", Cmd{"tar c \\"}},
      {"COMM AND: ls", Note{"COMM AND: ls"}},
      {"COMMAND\u200B: ls", Note{"COMMAND\u200B: ls"}},
      {"ASK:", Ask{""}},
      {"\xff"
       "COMMAND: ls",
       Note{"\uFFFD"
            "COMMAND: ls"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AIAssist::parse(c.reply), c.outcome) << c.reply;
  }
}

TEST(AIAssistParseTest, OversizedReplyIsCutAtALineNeverMidCommand) {
  const std::string filler(model_reply::maxBytes - 10, 'x');
  // The tagged line crosses the bound: it is dropped whole.
  const Outcome cut = AIAssist::parse(filler + "\nCOMMAND: rm -rf ~/important");
  ASSERT_TRUE(std::holds_alternative<Note>(cut));
  EXPECT_EQ(std::get<Note>(cut).text, filler);
  EXPECT_EQ(AIAssist::parse("COMMAND: ls\n" + std::string(model_reply::maxBytes * 2, 'y')), Outcome(Cmd{"ls"}));
  EXPECT_EQ(AIAssist::parse(std::string(model_reply::maxBytes * 2, 'z')), Outcome(Note{""}));
}

AIAssist::Context failedMake() { return {"make", "error: missing separator", 2, "/home/u/p", ""}; }

TEST(AIAssistPromptTest, FixPromptCarriesInstructionFocalBlockAndAnswer) {
  const std::string prompt = AIAssist::buildPrompt(failedMake(), std::string("the Makefile"));
  EXPECT_EQ(prompt, "You are an expert Linux terminal assistant helping fix a command that didn't work.\n"
                    "Reply with EXACTLY ONE line, beginning with one of these tags:\n"
                    "COMMAND: <a single corrected shell command to run>\n"
                    "ASK: <one short clarifying question, only if you genuinely need more information>\n"
                    "NOTE: <a brief explanation, if no single command fixes it>\n"
                    "Do not include markdown, backticks, or extra commentary.\n"
                    "\n"
                    "Working directory: /home/u/p\n"
                    "Command that ran: make\n"
                    "Exit code: 2\n"
                    "Output:\n```\nerror: missing separator\n```\n"
                    "\n"
                    "The user answered your question: the Makefile");
  AIAssist::Context bare{std::string(""), "", std::nullopt, std::nullopt, "Working directory: /x\n$ ls"};
  const std::string p2 = AIAssist::buildPrompt(bare, std::string(""));
  EXPECT_NE(p2.find("\n\nWorking directory: /x\n$ ls\nCommand that ran: \nOutput:\n```\n(no output captured)\n```"),
            std::string::npos);
  EXPECT_EQ(p2.find("answered"), std::string::npos);
}

TEST(AIAssistPromptTest, ExplainPromptLeavesOutWhatIsMissing) {
  AIAssist::Context c{std::string(""), "", std::nullopt, "/srv", ""};
  const std::string brief = AIAssist::buildExplainPrompt(c, false);
  EXPECT_TRUE(brief.ends_with("(no command to run blindly).\n\nWorking directory: /srv")) << brief;
  const std::string detailed = AIAssist::buildExplainPrompt(failedMake(), true);
  EXPECT_TRUE(detailed.starts_with("You are an expert Linux terminal assistant. Give a DETAILED"));
  EXPECT_NE(detailed.find("e.g. \"Lines 1\u201320 \u2014 PATH-related variables: \u2026\". Do NOT"), std::string::npos);
  EXPECT_TRUE(detailed.ends_with(
      "\n\nWorking directory: /home/u/p\nCommand: make\nExit code: 2\nOutput:\n```\nerror: missing separator\n```"));
}

TEST(AIAssistPromptTest, ThreadPromptShowsNewestOutputsWithinTheBudget) {
  AssistThread thread(failedMake(), 8, AIAssist::Context{"make", "", 2, std::nullopt, "cloud block"});
  const std::string big(2000, 'b');
  thread.append(AssistThread::AssistantTurn{Cmd{"make -j1"}, std::nullopt});
  thread.append(AssistThread::AttemptTurn{{"a1", 1, std::string(500, 'o')}});
  thread.append(AssistThread::UserTurn{"try again"});
  thread.append(AssistThread::AttemptTurn{{"a2", 2, std::string(2026, 'x')}});
  thread.append(AssistThread::AttemptTurn{{"a3", std::nullopt, std::string(2026, 'y')}});
  thread.append(AssistThread::FailureTurn{"AI assist failed: boom"});
  thread.append(AssistThread::AttemptTurn{{"a4", 4, std::string(2026, 'z')}});
  thread.append(AssistThread::AssistantTurn{Ask{"Which target?"}, std::nullopt});
  thread.append(AssistThread::AttemptTurn{{"a5", 0, ""}});

  const std::string prompt = AIAssist::buildPrompt(thread, false);
  EXPECT_NE(prompt.find("User ran: a1 \u2192 exit 1\n```\n" + std::string(500, 'o') + "\n```"), std::string::npos);
  EXPECT_NE(prompt.find("User ran: a2 \u2192 exit 2  (output elided)\n"), std::string::npos);
  EXPECT_NE(prompt.find("User ran: a3 \u2192 exit unknown (interrupted)\n```\n\u2026(earlier output trimmed)\n"),
            std::string::npos);
  EXPECT_NE(prompt.find("User ran: a4 \u2192 exit 4\n```\n"), std::string::npos);
  EXPECT_NE(prompt.find("\nUser: try again\n"), std::string::npos);
  EXPECT_NE(prompt.find("\nAssistant replied: COMMAND: make -j1\n"), std::string::npos);
  EXPECT_NE(prompt.find("\nAssistant replied: ASK: Which target?\n"), std::string::npos);
  EXPECT_TRUE(prompt.ends_with("\nUser ran: a5 \u2192 exit 0")) << prompt.substr(prompt.size() - 200);
  EXPECT_EQ(prompt.find("boom"), std::string::npos);
  EXPECT_NE(prompt.find("Working directory: /home/u/p"), std::string::npos);
  EXPECT_EQ(prompt.find("cloud block"), std::string::npos);

  const std::string cloud = AIAssist::buildPrompt(thread, true);
  EXPECT_NE(cloud.find("\n\ncloud block\nCommand that ran: make\n"), std::string::npos);
  EXPECT_EQ(cloud.find("/home/u/p"), std::string::npos);
}

TEST(AIAssistPromptTest, FinalReplyLineOnlyForTheLastAllowedTurn) {
  const std::string finalLine = "This is your final reply for this thread";
  AssistThread thread(failedMake(), 3);
  std::vector<bool> carries;
  for (int i = 0; i < 3; ++i) {
    carries.push_back(AIAssist::buildPrompt(thread, false).find(finalLine) != std::string::npos);
    thread.append(AssistThread::AssistantTurn{Note{"n"}, std::nullopt});
  }
  carries.push_back(AIAssist::buildPrompt(thread, false).find(finalLine) != std::string::npos);
  EXPECT_EQ(carries, (std::vector<bool>{false, false, true, false}));
}

}  // namespace
}  // namespace korvex
