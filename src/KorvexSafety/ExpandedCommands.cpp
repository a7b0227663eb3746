// Two further views of a line with the same unwrapping as the assessment:
// every command text it really runs (for policy rules) and the hosts it
// reaches with ssh or mosh (for host profiles).

#include "KorvexSafety/SSHRemoteCommand.hpp"
#include "KorvexSafety/SecurityValidator.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using Words = std::vector<std::string>;

// Returns an empty string when `from` is at or past the end. The words are joined by single blanks
// without quoting, so the words `a` and `b c` come out as `a b c`.
std::string join(const Words& words, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (i > from) out.push_back(' ');
    out += words[i];
  }
  return out;
}

// Cuts the text into commands first and each command at its pipes second, so `a | b` gives two
// stages, each to be judged by its own leading command.
std::vector<Tokenizer::Tokens> stagesOf(std::string_view text) {
  static const std::set<std::string, std::less<>> pipe{"|"};
  std::vector<Tokenizer::Tokens> stages;
  for (const auto& segment : Tokenizer::splitCommands(Tokenizer::tokenize(text))) {
    for (auto& stage : Tokenizer::split(segment, pipe)) stages.push_back(std::move(stage));
  }
  return stages;
}

}  // namespace

std::vector<std::string> SecurityValidator::expandedCommandStrings(std::string_view command) const {
  const auto trimmed = text::trimWhitespaceAndNewlines(command);
  if (trimmed.empty()) return {};
  // The trimmed line itself goes in first, so rules also see it as written. Repeats are kept: the
  // same text may come again once it is rebuilt from its words.
  Words list{std::string(trimmed)};
  collectExpandedStrings(trimmed, 0, list);
  return list;
}

// Appends in reading order, a wrapper before what it wraps. `depth` counts the layers already
// opened: at `maxUnwrapDepth` a stage still adds its own line, but nothing inside it is opened,
// which bounds the recursion.
void SecurityValidator::collectExpandedStrings(std::string_view text, int depth, std::vector<std::string>& into) const {
  // Comments go before the split, so text behind a comment mark is not listed as a command. The
  // second blank test catches a line that held nothing else.
  const auto stripped = stripComments(text::trimWhitespaceAndNewlines(text));
  if (text::trimWhitespaceAndNewlines(stripped).empty()) return;
  for (const auto& stage : stagesOf(stripped)) {
    const auto stageWords = words(stage);
    if (stageWords.empty()) continue;
    const auto e = effectiveCommand(stageWords);
    Words line{e.cmd};
    line.insert(line.end(), e.args.begin(), e.args.end());
    // A stage left without a command still adds an entry, an empty string, so readers of the list
    // must accept empty elements.
    into.push_back(e.cmd.empty() ? std::string() : join(line));
    if (depth >= maxUnwrapDepth) continue;
    if (interpreters.contains(e.cmd)) {
      if (auto payload = dashCArgument(e.args)) {
        // The payload is added whole before it is taken apart: for `a | b` the list gets `a | b`,
        // then `a` and `b`, so a rule can match the pipeline or one stage.
        into.push_back(*payload);
        collectExpandedStrings(*payload, depth + 1, into);
      }
    }
    if (e.cmd == "eval" && !e.args.empty()) {
      // The arguments are joined and read again as one line, as the shell does for eval.
      const auto joined = join(e.args);
      into.push_back(joined);
      collectExpandedStrings(joined, depth + 1, into);
    }
    if (nonShellInterpreters.contains(e.cmd)) {
      if (const auto* sink = execSinkRegex()) {
        for (const auto& code : inlineCodeArguments(e.args)) {
          if (!sink->matches(code)) continue;
          const auto literals = quotedLiterals(code);
          // Any literal may be where the command starts, so each tail is added: the literals `x`,
          // `rm`, `-r` give `x rm -r`, `rm -r` and `-r`. The tails are not unwrapped further.
          for (std::size_t k = 0; k < literals.size(); ++k) {
            auto tail = join(literals, k);
            if (!tail.empty()) into.push_back(std::move(tail));
          }
        }
      }
    }
    if (sshFamily.contains(e.cmd)) {
      if (auto remote = SSHRemoteCommand::parse(e.args)) {
        into.push_back(remote->command);
        collectExpandedStrings(remote->command, depth + 1, into);
      }
    }
  }
  // What command substitutions run is a command of the line too.
  if (depth < maxUnwrapDepth) {
    // Substitutions are taken from the whole stripped text, not stage by stage, so they follow the
    // stages in the list wherever they stood in the line.
    for (const auto& inner : substitutions(stripped)) {
      const auto trimmedInner = std::string(text::trimWhitespaceAndNewlines(inner));
      if (trimmedInner.empty()) continue;
      into.push_back(trimmedInner);
      collectExpandedStrings(trimmedInner, depth + 1, into);
    }
  }
}

std::vector<std::string> SecurityValidator::sshTargetHosts(std::string_view command) const {
  return sshTargetHosts(command, 0);
}

// Hosts come back in the order found, with repeats kept, and each nested call adds its own at the
// end of the caller's list.
std::vector<std::string> SecurityValidator::sshTargetHosts(std::string_view command, int depth) const {
  const auto trimmed = text::trimWhitespaceAndNewlines(command);
  if (trimmed.empty()) return {};
  Words hosts;
  const auto stripped = stripComments(trimmed);
  for (const auto& stage : stagesOf(stripped)) {
    const auto stageWords = words(stage);
    if (stageWords.empty()) continue;
    const auto e = effectiveCommand(stageWords);
    // This stands above the depth test, so a host named at the deepest layer is still reported.
    if (sshFamily.contains(e.cmd)) {
      if (auto host = SSHRemoteCommand::walk(e.args).host) {
        hosts.push_back(*host);
      } else {
        // Without a clear host, each candidate is added, so one ssh call can contribute several
        // entries or none.
        auto candidates = SSHRemoteCommand::bareHostCandidates(e.args);
        hosts.insert(hosts.end(), candidates.begin(), candidates.end());
      }
    }
    if (depth >= maxUnwrapDepth) continue;
    if (interpreters.contains(e.cmd)) {
      if (auto payload = dashCArgument(e.args)) {
        auto nested = sshTargetHosts(*payload, depth + 1);
        hosts.insert(hosts.end(), nested.begin(), nested.end());
      }
    }
    if (e.cmd == "eval" && !e.args.empty()) {
      auto nested = sshTargetHosts(join(e.args), depth + 1);
      hosts.insert(hosts.end(), nested.begin(), nested.end());
    }
  }
  if (depth < maxUnwrapDepth) {
    for (const auto& inner : substitutions(stripped)) {
      auto nested = sshTargetHosts(inner, depth + 1);
      hosts.insert(hosts.end(), nested.begin(), nested.end());
    }
  }
  return hosts;
}

}  // namespace korvex
