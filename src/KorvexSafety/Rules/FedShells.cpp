// A shell that reads its commands from a named pipe, a file or a coprocess
// that another command of the line writes into: what is written there is
// what the shell runs.

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Rules/ClassRulesSupport.hpp"
#include "Platform/Text.hpp"

namespace korvex::class_rules {

namespace {

using Tokens = Tokenizer::Tokens;

// Interpreters of other languages are left out because the text fed to them is later judged as a
// shell line. "source" and "." count because they run a file's commands in the current shell.
bool isShellName(const SecurityValidator& v, const std::string& name) {
  return (v.interpreters.contains(name) && !v.nonShellInterpreters.contains(name)) || name == "source" || name == ".";
}

// The targets of a stage's redirections of one direction.
Words redirectTargets(const Tokens& stage, bool output) {
  static const StringSet in{"<", "<>"};
  static const StringSet out{">", ">>", ">|", ">&", "&>", "&>>"};
  Words targets;
  // The target is the token after the operator, so the loop stops one short of the end and an
  // operator with nothing behind it is skipped.
  for (std::size_t k = 0; k + 1 < stage.size(); ++k) {
    const auto* op = std::get_if<Tokenizer::Op>(&stage[k]);
    if (op == nullptr || !(output ? out : in).contains(op->text) || !Tokenizer::isWord(stage[k + 1])) continue;
    // Reader and writer targets go through the same cleaning, so that both spellings of a file
    // compare equal.
    targets.push_back(SecurityValidator::cleanTarget(Tokenizer::textOf(stage[k + 1])));
  }
  return targets;
}

// "${COPROC[1]}", "${NAME[1]}", "$COPROC_1": the write end of a coprocess.
bool namesCoprocessInput(std::string_view target) {
  return target.find("[1]") != std::string_view::npos || target.find("COPROC") != std::string_view::npos;
}

}  // namespace

// Works in two passes: the first gathers the files that shells read, the second judges what is
// written into them. So "sh < p & echo 'rm -rf ~' > p" is caught although the reader comes first.
RiskAssessment fedShells(const SecurityValidator& validator, const Tokens& tokens, int depth) {
  RiskAssessment result = RiskAssessment::safe;
  // Each nested assessment below goes one level deeper, and this bound ends the recursion.
  if (depth >= validator.maxUnwrapDepth) return result;
  constexpr std::size_t kMaxStages = 64;
  std::vector<Tokens> stages;
  for (const auto& segment : Tokenizer::splitCommands(tokens)) {
    for (auto& stage : Tokenizer::splitPipeline(segment)) {
      if (stages.size() >= kMaxStages) break;
      stages.push_back(std::move(stage));
    }
  }
  StringSet shellInputs;
  bool coprocessShell = false;
  for (const auto& stage : stages) {
    const auto words = SecurityValidator::wordsOutsideRedirections(stage);
    if (words.empty()) continue;
    if (words.front() == "coproc") {
      // A coprocess may have a name before its command, as in "coproc NAME sh", so up to three
      // words after "coproc" are tried.
      for (std::size_t k = 1; k < words.size() && k < 4; ++k) {
        if (isShellName(validator, SecurityValidator::basename(SecurityValidator::cleanTarget(words[k])))) {
          coprocessShell = true;
        }
      }
      continue;
    }
    const auto e = SecurityValidator::effectiveCommand(words);
    // A shell given its commands as an argument does not take them from its input, so its
    // redirections do not matter here.
    if (!isShellName(validator, e.cmd) || SecurityValidator::shellPayload(e.args)) continue;
    for (const auto& t : redirectTargets(stage, false)) shellInputs.insert(t);
    const auto ops = operandsOf(e.args);
    // "sh p" runs the file just as "sh < p" does, so the first operand counts as an input too.
    if (!ops.empty()) shellInputs.insert(SecurityValidator::cleanTarget(ops.front()));
  }
  if (shellInputs.empty() && !coprocessShell) return result;
  for (const auto& stage : stages) {
    const auto e = SecurityValidator::effectiveCommand(SecurityValidator::wordsOutsideRedirections(stage));
    if (!validator.payloadGenerators.contains(e.cmd)) continue;
    bool fed = false;
    for (const auto& t : redirectTargets(stage, true)) {
      fed = fed || shellInputs.contains(t) || (coprocessShell && namesCoprocessInput(t));
    }
    if (!fed) continue;
    Words printed;
    for (const auto& a : e.args) {
      // Options are dropped so that "echo -e 'rm -rf ~' > p" is judged as "rm -rf ~".
      if (!text::startsWith(a, "-")) printed.push_back(a);
    }
    if (!printed.empty()) {
      // The printed text is assessed as a command line of its own, and the worst verdict among the
      // writers is kept.
      result = SecurityValidator::worse(result, validator.assess(text::join(printed, " "), depth + 1));
    }
  }
  return result;
}

}  // namespace korvex::class_rules
