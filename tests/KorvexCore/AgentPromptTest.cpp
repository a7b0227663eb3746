/*
 * Checks the text sent to the language model, character for character. A step request is joined
 * from a header, the file-writing contract if writing is allowed, the session block, the task and
 * the steps run so far; a plan request has its own instruction. The expected wording is spelled
 * out here and not taken from AgentPrompt, so a change to the prompt fails until it is repeated in
 * this file.
 */
#include <gtest/gtest.h>

#include "KorvexCore/AgentPrompt.hpp"
#include "KorvexCore/AgentTool.hpp"
#include "Platform/Text.hpp"

namespace korvex {
namespace {

// Used when file writing is allowed. It asks for one of several reply forms, not for one line,
// because a WRITE_FILE reply spans many. There is no feed at the end; the tests add the
// separators.
const std::string kToolsHeader =
    "You are an expert Linux terminal agent completing a task ONE step at a time. The user reviews and approves each "
    "step themselves (you never execute anything), then you see the result and decide the next step. Reply with "
    "exactly one of:\n"
    "COMMAND: <the single next shell command to run> \u2014 one line, no markdown or backticks.\n"
    "DONE: <one-sentence summary> \u2014 when the task is fully complete, or cannot proceed.\n"
    "Prefer simple, safe, non-interactive commands.";

// Used when only commands are allowed, so it can insist on a single line.
const std::string kCommandHeader =
    "You are an expert Linux terminal agent completing a task ONE shell command at a time. The user reviews and runs "
    "each command themselves (you never execute anything), then you see its output and decide the next step. Reply "
    "with EXACTLY ONE line:\n"
    "COMMAND: <the single next shell command to run>\n"
    "DONE: <one-sentence summary> \u2014 when the task is fully complete, or cannot proceed.\n"
    "No markdown, no backticks, no commentary. Prefer simple, safe, non-interactive commands.";

// Expected both inside the composed prompt and from AgentTool::writeFileContract(), so the two
// have to stay identical.
const std::string kContract =
    "To create or overwrite a whole file, reply with:\n"
    "WRITE_FILE: <relative/path>\n"
    "```\n"
    "<the complete new file contents>\n"
    "```\n"
    "The path is relative to the shell's current working directory (shown in the session context), not the project "
    "root this task started in. Absolute paths are allowed. The user sees the resolved absolute path before "
    "approving. Each line inside the block becomes a line of the file, and the saved file ends with a newline, so "
    "don't add a blank line at the end to get one. If the file's contents themselves contain a line of three "
    "backticks, open and close the block with FOUR or more backticks instead (a longer fence than any run inside the "
    "file). Use this only for whole-file writes you are confident about; the user still previews the diff and "
    "approves it. For anything else, use COMMAND:.";

TEST(AgentPrompt, FileWritingRequestWithBlockAndStepsIsExact) {
  // Each step covers one formatting rule. Output is trimmed at both ends but keeps its inner
  // feeds; a step without an exit code gets no "(exit …)" part; output that is only white space
  // gets no output line; a negative exit code is printed as it is.
  const std::vector<AgentPrompt::Step> steps = {
      {"ls -la", 0, "\n  total 0\nfile.txt  \n"},
      {"cat missing", 1, "cat: missing: No such file or directory"},
      {"make", std::nullopt, AgentPrompt::skippedCommandNote()},
      {"false", -1, " \n\t "},
  };
  // Blank lines set the session block apart on both sides, and the text ends without a feed. The
  // budget of 500 is larger than each output, so nothing is cut here.
  const std::string expected = kToolsHeader + "\n" + kContract + "\n\nWorking directory: /p\nGit branch: main\n\n" +
                               "Task: tidy up\nSteps run so far:\n1. ls -la (exit 0)\n   output: total 0\nfile.txt\n" +
                               "2. cat missing (exit 1)\n   output: cat: missing: No such file or directory\n" +
                               "3. make\n   output: " + AgentPrompt::skippedCommandNote() + "\n4. false (exit -1)";
  EXPECT_EQ(AgentPrompt::compose("tidy up", steps, "Working directory: /p\nGit branch: main", 500, true), expected);
}

TEST(AgentPrompt, CommandOnlyRequestWithoutStepsOrBlock) {
  // The task is not trimmed, unlike step output, so " task " leaves two spaces after the colon. An
  // empty block adds no blank lines of its own.
  EXPECT_EQ(AgentPrompt::compose(" task ", {}, "", 500, false),
            kCommandHeader + "\n\nTask:  task \nNothing has run yet. Propose the first command.");
  EXPECT_EQ(AgentPrompt::compose("t", {}, "", 500, true),
            kToolsHeader + "\n" + kContract + "\n\nTask: t\nNothing has run yet. Propose the first command.");
  // A block of spaces is not empty.
  EXPECT_EQ(AgentPrompt::compose("t", {}, "  ", 500, false),
            kCommandHeader + "\n\n  \n\nTask: t\n" + "Nothing has run yet. Propose the first command.");
  EXPECT_EQ(AgentTool::writeFileContract(), kContract);
}

TEST(AgentPrompt, OutputTailIsCutByCharacters) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  // A budget of 2 keeps the last two visible characters: the family, made of five code points, and
  // the e with its combining accent. "abc" is lost from the front, since the end of the output is
  // what is kept.
  const std::vector<AgentPrompt::Step> steps = {{"x", 0, "abc" + family + "e\u0301"}};
  const std::string composed = AgentPrompt::compose("t", steps, "", 2, false);
  EXPECT_TRUE(text::endsWith(composed, "1. x (exit 0)\n   output: " + family + "e\u0301")) << composed;
  // With no budget the whole output line goes, label included, and a negative value acts like
  // zero.
  for (const int budget : {0, -3}) {
    EXPECT_TRUE(text::endsWith(AgentPrompt::compose("t", steps, "", budget, false), "1. x (exit 0)")) << budget;
  }
}

TEST(AgentPrompt, StepNotesAndPlanRequest) {
  // The notes are checked by length in visible characters, so an edit that changes a note's length
  // needs its number updated here.
  EXPECT_EQ(text::graphemeCount(AgentPrompt::declinedWriteNote()), 199u);
  EXPECT_EQ(text::graphemeCount(AgentPrompt::skippedCommandNote()), 182u);
  EXPECT_EQ(text::graphemeCount(AgentPrompt::dryRunCommandNote()), 196u);
  EXPECT_EQ(text::graphemeCount(AgentPrompt::shellDidNotRunNote()), 190u);
  const std::string instruction =
      "You are an expert Linux terminal agent. Before doing anything, sketch a SHORT plan for the task below: "
      "2\u20136 numbered steps, one short line each, describing WHAT you will do (not the exact commands). Do not run "
      "or propose any command yet. Reply with ONLY the numbered list.";
  // An empty block leaves a single blank line between instruction and task; a filled one stands
  // between them with a blank line on each side.
  EXPECT_EQ(AgentPrompt::composePlanRequest("build it", ""), instruction + "\n\nTask: build it");
  EXPECT_EQ(AgentPrompt::composePlanRequest("build it", "Project: x"),
            instruction + "\n\nProject: x\n\nTask: build it");
}

}  // namespace
}  // namespace korvex
