/*
 * Builds the text sent to the model for each turn. compose opens with one of two contracts, adds
 * the session block when there is one, then the task and a numbered history of steps;
 * composePlanRequest does the same with the plan instruction and no history. The fixed texts are
 * function-local statics, built on first use and returned by reference, so repeated calls share
 * one string. The step notes are not read here: they come in as a step's output and are printed
 * like captured text.
 */
#include "KorvexCore/AgentPrompt.hpp"

#include "KorvexCore/AgentTool.hpp"
#include "Platform/Text.hpp"

namespace korvex {

// COMMAND: and DONE: must stay in step with AgentReply::parseCommandOrDone, which looks for these
// tags on the first non-blank line only.
const std::string& AgentPrompt::contractHeader() {
  static const std::string text = text::join(
      {"You are an expert Linux terminal agent completing a task ONE shell command at a time. The user reviews and "
       "runs each command themselves (you never execute anything), then you see its output and decide the next "
       "step. Reply with EXACTLY ONE line:",
       "COMMAND: <the single next shell command to run>",
       "DONE: <one-sentence summary> \u2014 when the task is fully complete, or cannot proceed.",
       "No markdown, no backticks, no commentary. Prefer simple, safe, non-interactive commands."},
      "\n");
  return text;
}

// Asks for "one of" several forms instead of one line, because a file write spans many lines. The
// write form itself is not described here; compose adds it right after this text.
const std::string& AgentPrompt::toolsContractHeader() {
  static const std::string text = text::join(
      {"You are an expert Linux terminal agent completing a task ONE step at a time. The user reviews and approves "
       "each step themselves (you never execute anything), then you see the result and decide the next step. Reply "
       "with exactly one of:",
       "COMMAND: <the single next shell command to run> \u2014 one line, no markdown or backticks.",
       "DONE: <one-sentence summary> \u2014 when the task is fully complete, or cannot proceed.",
       "Prefer simple, safe, non-interactive commands."},
      "\n");
  return text;
}

// The numbered list asked for carries no reply tag, so AgentReply::parse would return Untagged for
// it.
const std::string& AgentPrompt::planInstruction() {
  static const std::string text =
      "You are an expert Linux terminal agent. Before doing anything, sketch a SHORT plan for the task below: "
      "2\u20136 numbered steps, one short line each, describing WHAT you will do (not the exact commands). Do not run "
      "or propose any command yet. Reply with ONLY the numbered list.";
  return text;
}

// Like the other notes, this is well under the default budget of 500 characters. A much smaller
// outputBudget would cut its beginning, since compose keeps the tail.
const std::string& AgentPrompt::declinedWriteNote() {
  static const std::string text =
      "Skipped by the user: they declined this file write, so the file was NOT written. Don't propose the same write "
      "again \u2014 choose a different step, or reply DONE: if the task can't be finished without it.";
  return text;
}

const std::string& AgentPrompt::skippedCommandNote() {
  static const std::string text =
      "Skipped by the user: they chose not to run this command, so it did NOT run. Don't propose it again \u2014 "
      "choose a different step, or reply DONE: if the task can't be finished without it.";
  return text;
}

const std::string& AgentPrompt::dryRunCommandNote() {
  static const std::string text =
      "Dry Run is on: this command was shown to the user but NOT run, so there is no output. Don't propose it again "
      "\u2014 continue with the next step, or reply DONE: if you can't continue without its output.";
  return text;
}

const std::string& AgentPrompt::shellDidNotRunNote() {
  static const std::string text =
      "The shell did not run this line (a syntax error, or it was cancelled at a continuation prompt), so nothing ran "
      "and there is no output. Check its quoting and syntax before proposing it again.";
  return text;
}

std::string AgentPrompt::compose(const std::string& task, const std::vector<Step>& steps,
                                 const std::string& sessionBlock, int outputBudget, bool toolsEnabled) {
  std::vector<std::string> lines;
  if (toolsEnabled) {
    lines.push_back(toolsContractHeader());
    lines.push_back(AgentTool::writeFileContract());
  } else {
    lines.push_back(contractHeader());
  }
  lines.emplace_back();
  if (!sessionBlock.empty()) {
    lines.push_back(sessionBlock);
    lines.emplace_back();
  }
  lines.push_back("Task: " + task);
  if (steps.empty()) {
    lines.emplace_back("Nothing has run yet. Propose the first command.");
  } else {
    lines.emplace_back("Steps run so far:");
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      std::string line = std::to_string(i + 1) + ". " + step.command;
      // Tests whether a code exists, not its value: a second step `ls` with code 0 gives "2. ls
      // (exit 0)", and one without a code gives "2. ls".
      if (step.exitCode) line += " (exit " + std::to_string(*step.exitCode) + ")";
      lines.push_back(std::move(line));
      const std::string_view output = text::trimWhitespaceAndNewlines(step.output);
      // The lower bound also protects the cast below, where a negative budget would turn into a
      // huge unsigned count.
      if (!output.empty() && outputBudget >= 1) {
        // The budget applies to each step separately, so the prompt still grows with the number of
        // steps. With 500, an output of 1200 characters keeps its last 500.
        lines.push_back("   output: " +
                        std::string(text::graphemeSuffix(output, static_cast<std::size_t>(outputBudget))));
      }
    }
  }
  return text::join(lines, "\n");
}

std::string AgentPrompt::composePlanRequest(const std::string& task, const std::string& sessionBlock) {
  // The empty second element becomes the blank line after the instruction.
  std::vector<std::string> lines{planInstruction(), ""};
  if (!sessionBlock.empty()) {
    lines.push_back(sessionBlock);
    lines.emplace_back();
  }
  lines.push_back("Task: " + task);
  return text::join(lines, "\n");
}

}  // namespace korvex
