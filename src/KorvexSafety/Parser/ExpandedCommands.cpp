// Two further views of a line with the same unwrapping as the assessment:
// every command text it really runs (for policy rules) and the hosts it
// reaches with ssh or mosh (for host profiles).

#include <algorithm>

#include "KorvexSafety/Assessment/AssessmentLimits.hpp"
#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Parser/SSHRemoteCommand.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using Words = std::vector<std::string>;

std::string join(const Words& words, std::size_t from = 0) { return text::join(words, " ", from); }

// Flattens a line into its pipeline stages, in order and without their separators: "a | b; c"
// gives the three stages a, b and c. Callers judge each stage alone, so what joined two stages
// cannot be told from the result.
std::vector<Tokenizer::Tokens> stagesOf(std::string_view text, Tokenizer::Dialect dialect) {
  std::vector<Tokenizer::Tokens> stages;
  for (const auto& segment : Tokenizer::splitCommands(Tokenizer::tokenize(text, dialect))) {
    for (auto& stage : Tokenizer::splitPipeline(segment)) stages.push_back(std::move(stage));
  }
  return stages;
}

}  // namespace

// Invalid UTF-8 is repaired first and the call starts over, so the trimming and tokenising below
// work on repaired text. The trimmed line is the first entry, and a blank line gives an empty
// list.
std::vector<std::string> SecurityValidator::expandedCommandStrings(std::string_view command) const {
  if (!text::isValidUtf8(command)) return expandedCommandStrings(text::repairUtf8(command));
  const auto trimmed = text::trimWhitespaceAndNewlines(command);
  if (trimmed.empty()) return {};
  Words list{std::string(trimmed)};
  // The scope is sized by the whole line and stays open through the recursion, so every nested
  // reading is charged while it stands.
  assessment_limits::Scope scope(command.size());
  try {
    collectExpandedStrings(trimmed, 0, list);
  } catch (const std::exception&) {
    // What was found so far stands; the line itself is always listed.
  }
  return list;
}

// Interactive zsh reads "#" literally unless told otherwise, so what the line
// runs with its comments in place is added too (texts not already listed).
void SecurityValidator::collectExpandedStrings(std::string_view text, int depth, std::vector<std::string>& into) const {
  const auto trimmed = text::trimWhitespaceAndNewlines(text);
  const auto stripped = stripComments(trimmed);
  // A line that is nothing but a comment leaves no stripped text, and only the reading with the
  // comment in place is then collected.
  if (!text::trimWhitespaceAndNewlines(stripped).empty()) collectReading(stripped, depth, into);
  // The further readings are gathered apart and merged at the end, so that a text both readings
  // share is added once. For "ls # x" the first reading gives "ls" and the second "ls # x".
  // Repeats within the first reading are left as they are.
  Words other;
  if (stripped != trimmed) collectReading(trimmed, depth, other);
  // fish ends no single quote at "\'".
  if (trimmed.find("\\'") != std::string_view::npos) collectReading(trimmed, depth, other, Tokenizer::Dialect::fish);
  for (auto& r : other) {
    if (std::find(into.begin(), into.end(), r) == into.end()) into.push_back(std::move(r));
  }
}

// Collects one reading of the text under one dialect. Each stage adds its own unwrapped command
// line first, then the texts it would hand to another shell or host, and each of those goes back
// through collectExpandedStrings one level deeper.
void SecurityValidator::collectReading(std::string_view stripped, int depth, std::vector<std::string>& into,
                                       Tokenizer::Dialect dialect) const {
  // The charge comes before any tokenising, so a refused reading costs no parsing and simply adds
  // nothing.
  if (!assessment_limits::charge(stripped.size())) return;
  for (const auto& stage : stagesOf(stripped, dialect)) {
    const auto stageWords = words(stage);
    if (stageWords.empty()) continue;
    const auto e = effectiveCommand(stageWords);
    Words line{e.cmd};
    line.insert(line.end(), e.args.begin(), e.args.end());
    // A stage that has words but no effective command still adds an entry, the empty string.
    into.push_back(e.cmd.empty() ? std::string() : join(line));
    // What the shell's expansions may make of the same words.
    for (const auto& other : otherReadings(stageWords, e)) {
      Words alternative{other.cmd};
      alternative.insert(alternative.end(), other.args.begin(), other.args.end());
      if (!other.cmd.empty()) into.push_back(join(alternative));
    }
    // At the depth limit a stage's own text is already listed and only its nested texts are left
    // unopened. It must be "continue", since the later stages of this reading are still to be
    // listed.
    if (depth >= maxUnwrapDepth) continue;
    if (interpreters.contains(e.cmd)) {
      if (auto payload = shellPayload(e.args)) {
        // The payload is listed whole before it is split, so a rule can match across its
        // separators: "sh -c 'a; b'" adds "a; b", and the recursion then adds "a" and "b".
        into.push_back(*payload);
        collectExpandedStrings(*payload, depth + 1, into);
      }
    }
    if (e.cmd == "eval" && !e.args.empty()) {
      // eval joins its arguments with spaces and parses the result afresh, so a command may be
      // spread over several words: "eval 'a;' b" runs "a; b".
      const auto joined = join(e.args);
      into.push_back(joined);
      collectExpandedStrings(joined, depth + 1, into);
    }
    if (nonShellInterpreters.contains(e.cmd)) {
      // Without the regex there is no way to tell code that starts commands from other code, so a
      // null pointer skips the inline code altogether.
      if (const auto* sink = execSinkRegex()) {
        for (const auto& code : inlineCodeArguments(e.args)) {
          if (!sink->matches(code)) continue;
          const auto literals = quotedLiterals(code);
          // Any literal may be the one where a command begins, so a run is taken from each of them
          // in turn. These texts are listed but not expanded further.
          for (std::size_t k = 0; k < literals.size(); ++k) {
            auto tail = literalRun(literals, k);
            if (!tail.empty()) into.push_back(std::move(tail));
          }
        }
      }
    }
    if (sshFamily.contains(e.cmd)) {
      if (auto remote = SSHRemoteCommand::parse(e.args)) {
        // The remote command is a shell line for the other host, so it is listed and expanded like
        // a local payload.
        into.push_back(remote->command);
        collectExpandedStrings(remote->command, depth + 1, into);
      }
    }
  }
  // What command substitutions run is a command of the line too.
  if (depth < maxUnwrapDepth) {
    // Substitutions are searched in the whole reading, not stage by stage, so one found here is
    // listed after all the stages, whichever of them it stood in.
    for (const auto& inner : substitutions(stripped)) {
      const auto trimmedInner = std::string(text::trimWhitespaceAndNewlines(inner));
      if (trimmedInner.empty()) continue;
      into.push_back(trimmedInner);
      collectExpandedStrings(trimmedInner, depth + 1, into);
    }
  }
}

// Opens the budget and catches what the parsing throws, then leaves the work to the overload with
// a depth. An exception gives an empty list, not the hosts found up to then.
std::vector<std::string> SecurityValidator::sshTargetHosts(std::string_view command) const {
  if (!text::isValidUtf8(command)) return sshTargetHosts(text::repairUtf8(command));
  assessment_limits::Scope scope(command.size());
  try {
    return sshTargetHosts(command, 0);
  } catch (const std::exception&) {
    return {};
  }
}

// The recursive half. It opens no scope of its own, so nested texts draw on the one opened for the
// whole line.
std::vector<std::string> SecurityValidator::sshTargetHosts(std::string_view command, int depth) const {
  const auto trimmed = text::trimWhitespaceAndNewlines(command);
  if (trimmed.empty()) return {};
  const auto stripped = stripComments(trimmed);
  auto hosts = hostsOfReading(stripped, depth);
  // The reading with comments in place, as interactive zsh has it, and the
  // one of fish, which ends no single quote at "\'".
  Words other;
  if (stripped != trimmed) other = hostsOfReading(trimmed, depth);
  if (trimmed.find("\\'") != std::string_view::npos) {
    auto fish = hostsOfReading(trimmed, depth, Tokenizer::Dialect::fish);
    other.insert(other.end(), fish.begin(), fish.end());
  }
  // Only hosts of the further readings are checked for repeats. The first reading's list keeps its
  // order and its own duplicates.
  for (auto& h : other) {
    if (std::find(hosts.begin(), hosts.end(), h) == hosts.end()) hosts.push_back(std::move(h));
  }
  return hosts;
}

// Walks the stages as collectReading does, but keeps hosts instead of texts. The remote command of
// an ssh is not opened here, so the hosts come from what the local line itself runs.
std::vector<std::string> SecurityValidator::hostsOfReading(std::string_view stripped, int depth,
                                                           Tokenizer::Dialect dialect) const {
  Words hosts;
  if (!assessment_limits::charge(stripped.size())) return hosts;
  for (const auto& stage : stagesOf(stripped, dialect)) {
    const auto stageWords = words(stage);
    if (stageWords.empty()) continue;
    const auto e = effectiveCommand(stageWords);
    if (sshFamily.contains(e.cmd)) {
      if (auto host = SSHRemoteCommand::walk(e.args).host) {
        hosts.push_back(*host);
      } else {
        // When the walk settles on no host, every bare candidate is taken instead, so one command
        // can add several.
        auto candidates = SSHRemoteCommand::bareHostCandidates(e.args);
        hosts.insert(hosts.end(), candidates.begin(), candidates.end());
      }
    }
    // Placed after the host lookup, so an ssh at the deepest level still counts.
    if (depth >= maxUnwrapDepth) continue;
    if (interpreters.contains(e.cmd)) {
      if (auto payload = shellPayload(e.args)) {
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
      // The inner text needs no trimming or blank test here, because sshTargetHosts does both.
      auto nested = sshTargetHosts(inner, depth + 1);
      hosts.insert(hosts.end(), nested.begin(), nested.end());
    }
  }
  return hosts;
}

}  // namespace korvex
