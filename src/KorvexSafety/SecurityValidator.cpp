#include "KorvexSafety/SecurityValidator.hpp"

#include <algorithm>
#include <map>
#include <fnmatch.h>

#include "KorvexSafety/AssessmentLimits.hpp"
#include "KorvexSafety/CommandLexicon.hpp"
#include "KorvexSafety/SSHRemoteCommand.hpp"
#include "KorvexSafety/ShellQuoting.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"
#include "Platform/Utf8.hpp"

namespace korvex {

namespace {

using Tier = RiskAssessment::Tier;
using Tokens = Tokenizer::Tokens;
using Words = std::vector<std::string>;

constexpr const char* kRootSuffix = "Runs as root (sudo).";
constexpr const char* kFetched = "Executes a script fetched from the network — runs code you haven't seen.";

const std::set<std::string, std::less<>>& pipeSeparator() {
  static const std::set<std::string, std::less<>> set{"|"};
  return set;
}

std::string join(const Words& words) { return text::join(words, " "); }

RiskAssessment lasting(Tier tier, std::string text) { return RiskAssessment{tier, {std::move(text)}, false, std::nullopt}; }

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// The same text with parameter expansions ($NAME, ${…}) removed, as the
// shell gives them when the variables are empty or unset.
std::string withoutParameterExpansions(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '$' && i + 1 < s.size()) {
      const char n = s[i + 1];
      if (n == '{') {
        int depth = 0;
        std::size_t k = i + 1;
        for (; k < s.size(); ++k) {
          if (s[k] == '{') ++depth;
          if (s[k] == '}' && --depth == 0) break;
        }
        i = k + 1;
        continue;
      }
      if (isNameStart(n)) {
        std::size_t k = i + 1;
        while (k < s.size() && (isNameStart(s[k]) || (s[k] >= '0' && s[k] <= '9'))) ++k;
        i = k;
        continue;
      }
      if (std::string_view("@*#?-$!0123456789").find(n) != std::string_view::npos) {
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
    ++i;
  }
  return out;
}

}  // namespace

// The literals from `k` on, joined: all of them from the first, and from a
// later one at most a window of them, since a command and its words fit in
// it. Short lists give every full tail; long ones stay linear.
std::string SecurityValidator::literalRun(const std::vector<std::string>& literals, std::size_t k) {
  constexpr std::size_t kWindow = 32;
  const auto end = k == 0 ? literals.size() : std::min(literals.size(), k + kWindow);
  std::string out;
  for (std::size_t i = k; i < end; ++i) {
    if (i > k) out.push_back(' ');
    out += literals[i];
  }
  return out;
}

namespace {

// "python3.11" or "perl5.36" is the interpreter of its family.
std::string interpreterName(const std::string& cmd) {
  const auto end = cmd.find_last_not_of("0123456789.");
  if (end == std::string::npos || end + 1 == cmd.size()) return cmd;
  const auto& known = CommandLexicon::interpreters();
  for (const auto& candidate : {cmd.substr(0, end + 1), cmd.substr(0, end + 2)}) {
    if (known.contains(candidate)) return candidate;
  }
  return cmd;
}

// bash's brace expansion of one word ("{rm,-rf,/}" is three words). Only
// short words with few groups are expanded, to a bounded number of results,
// so a hostile word cannot make it explode; other words stay as they are.
Words expandBraces(const std::string& word, int budget = 64) {
  if (word.size() > 1024 || std::count(word.begin(), word.end(), '{') > 8) {
    assessment_limits::reached();
    return {word};
  }
  std::size_t open = std::string::npos;
  int depth = 0;
  std::vector<std::size_t> commas;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      if (depth++ == 0) {
        open = i;
        commas.clear();
      }
    } else if (c == ',' && depth == 1) {
      commas.push_back(i);
    } else if (c == '}' && depth > 0 && --depth == 0) {
      if (commas.empty()) continue;
      const auto prefix = word.substr(0, open);
      const auto suffix = word.substr(i + 1);
      Words out;
      std::size_t from = open + 1;
      commas.push_back(i);
      for (const auto comma : commas) {
        for (auto& piece : expandBraces(prefix + word.substr(from, comma - from) + suffix, budget)) {
          if (static_cast<int>(out.size()) >= budget) {
            assessment_limits::reached();
            return out;
          }
          out.push_back(std::move(piece));
        }
        from = comma + 1;
      }
      return out;
    }
  }
  return {word};
}

// Commands worth matching when the command word is a glob ("/bin/r?").
const Words& globProbeVerbs() {
  static const Words verbs{"rm",    "rmdir",  "unlink", "srm",  "dd",   "shred",    "mkfs",    "wipefs",
                           "chmod", "chown",  "chgrp",  "mv",   "cp",   "tee",      "ln",      "install",
                           "git",   "sh",     "bash",   "zsh",  "dash", "python3",  "perl",    "ruby",
                           "node",  "find",   "curl",   "wget", "kill", "pkill",    "killall", "reboot",
                           "shutdown", "poweroff", "halt", "sudo", "eval", "ssh",   "scp",     "rsync"};
  return verbs;
}

bool computedAtRunTime(std::string_view word) {
  return word.find('$') != std::string_view::npos || word.find('`') != std::string_view::npos;
}

}  // namespace

SecurityValidator::SecurityValidator()
    : downloaders(CommandLexicon::downloaders()),
      transferVerbs(CommandLexicon::transferVerbs()),
      interpreters(CommandLexicon::interpreters()),
      nonShellInterpreters(CommandLexicon::nonShellInterpreters()),
      sshFamily(CommandLexicon::sshFamily()),
      archivers(CommandLexicon::archivers()),
      payloadGenerators(CommandLexicon::payloadGenerators()) {}

RiskAssessment SecurityValidator::worse(const RiskAssessment& a, const RiskAssessment& b) {
  if (a.tier < b.tier) return b;
  if (a.tier > b.tier) return a;
  if (a.tier == Tier::safe) return a;
  RiskAssessment out = a;
  for (const auto& f : b.findings) {
    if (std::find(a.findings.begin(), a.findings.end(), f) == a.findings.end()) out.findings.push_back(f);
  }
  out.reversible = a.reversible && b.reversible;
  if (!out.saferAlternative) out.saferAlternative = b.saferAlternative;
  return out;
}

// --- Comments, quoted spans, fork bombs ---------------------------------------

// A "#" starts a comment at the start of the text or after an unquoted,
// unescaped space or tab; quotes and escapes are read as the shell reads them.
std::string SecurityValidator::stripComments(std::string_view s) {
  namespace sq = shellquoting;
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  bool boundary = true;
  auto copyTo = [&](std::size_t end) {
    out.append(s.substr(i, end - i));
    i = end;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '#' && boundary) {
      const auto eol = s.find('\n', i);
      i = eol == std::string_view::npos ? s.size() : eol;
      boundary = false;
      continue;
    }
    boundary = false;
    if (c == '\\') {
      copyTo(std::min(s.size(), i + 1 + sq::scalarLength(s, i + 1)));
    } else if (c == '\'') {
      const auto close = s.find('\'', i + 1);
      copyTo(close == std::string_view::npos ? s.size() : close + 1);
    } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '\'') {
      copyTo(sq::skipAnsiC(s, i + 2));
    } else if (c == '"') {
      copyTo(sq::skipDoubleQuoted(s, i + 1));
    } else {
      boundary = c == ' ' || c == '\t';
      copyTo(i + 1);
    }
  }
  return out;
}

std::string SecurityValidator::removeQuotedSpans(std::string_view s) {
  namespace sq = shellquoting;
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\\') {
      const auto end = std::min(s.size(), i + 1 + sq::scalarLength(s, i + 1));
      out.append(s.substr(i, end - i));
      i = end;
    } else if (c == '\'') {
      const auto close = s.find('\'', i + 1);
      i = close == std::string_view::npos ? s.size() : close + 1;
    } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '\'') {
      i = sq::skipAnsiC(s, i + 2);
    } else if (c == '"') {
      i = sq::skipDoubleQuoted(s, i + 1);
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

bool SecurityValidator::isForkBomb(std::string_view text) {
  const auto s = removeQuotedSpans(text);
  // An endless loop that starts a background job on each turn. The pieces
  // are found in order, each as early as possible: the same answer as one
  // pattern with nested wildcards, without its cost on long lines. ":" is a
  // word of its own here, and "&&" or ">&" is not a background job.
  static const LazyRegex loopHead("while\\s+(?:true\\b|:(?![\\w.]))|until\\s+false\\b");
  static const LazyRegex doWord("\\bdo\\b");
  static const LazyRegex background("(?<![&>|])&(?![&>|])");
  static const LazyRegex doneWord("\\bdone\\b");
  const bool mayLoop = s.find("while") != std::string::npos || s.find("until") != std::string::npos;
  if (auto head = mayLoop ? loopHead->firstMatch(s) : std::nullopt) {
    if (auto d = doWord->firstMatch(s, head->end())) {
      if (auto amp = background->firstMatch(s, d->end())) {
        if (doneWord->firstMatch(s, amp->end())) return true;
      }
    }
  }
  // A function that calls itself at least twice and backgrounds. The body
  // runs to the last "}" after the head, as a greedy match would.
  static const LazyRegex functionHead("([A-Za-z_][A-Za-z0-9_]*|:)\\s*\\(\\)\\s*\\{");
  std::size_t from = 0;
  while (from < s.size() && s.find("()", from) != std::string::npos) {
    const auto head = functionHead->firstMatch(s, from);
    if (!head) break;
    const auto close = s.rfind('}');
    if (close == std::string::npos || close < head->end()) break;
    const auto name = head->text(s, 1);
    const auto body = std::string_view(s).substr(head->end(), close - head->end());
    if (body.find('&') != std::string_view::npos) {
      const Regex self("(?<![\\w.])" + regexEscape(name) + "(?![\\w.])");
      if (self.allMatches(body).size() > 1) return true;
    }
    from = close + 1;
  }
  return false;
}

// --- The pipeline ----------------------------------------------------------------

// The code of zsh's "e" and "+" glob qualifiers: "(e:CODE:)", "(e'CODE')",
// and with paired delimiters "(e{CODE})", "(e[CODE])", "(e<CODE>)". The end
// of each delimiter is looked up once and remembered, so a line of openings
// that never close is read in linear time.
std::vector<std::string> SecurityValidator::globQualifierCode(std::string_view text) {
  std::vector<std::string> out;
  std::map<std::string, std::size_t, std::less<>> nextEnd;  // closing text → where it next stands
  auto closing = [](std::string_view open) -> std::string {
    if (open == "{") return "})";
    if (open == "[") return "])";
    if (open == "<") return ">)";
    return std::string(open) + ")";
  };
  // Other qualifiers may stand before it: "*(.e:CODE:)", "*(Ne:CODE:)".
  static constexpr std::string_view others = "./@=p*%^-NnDTFMLrwxRWXAIEsStUGlaomcdf0123456789";
  for (std::size_t i = text.find('('); i != std::string_view::npos; i = text.find('(', i + 1)) {
    std::size_t q = i + 1;
    while (q < text.size() && text[q] != 'e' && others.find(text[q]) != std::string_view::npos) ++q;
    if (q >= text.size() || text[q] != 'e') continue;
    const auto at = q + 1;
    if (at >= text.size()) break;
    const auto d = text::decodeUtf8At(text, at);
    const char32_t c = d.scalar;
    if (c == U'(' || c == U')' || c == U'_' || text::isInSet(c, text::TrimSet::whiteSpaceProperty) || text::isAlphanumeric(c)) continue;
    const auto close = closing(text.substr(at, d.length));
    const auto from = at + d.length + 1;  // the code holds at least one character
    auto [it, added] = nextEnd.try_emplace(close, std::string_view::npos);
    if (added || (it->second != std::string_view::npos && it->second < from)) it->second = text.find(close, from);
    if (it->second == std::string_view::npos) continue;
    out.emplace_back(text.substr(at + d.length, it->second - at - d.length));
    i = it->second + close.size() - 1;
  }
  return out;
}

RiskAssessment SecurityValidator::tooComplex() {
  return lasting(Tier::caution,
                 "The line is too complex to check in full — parts of it could not be assessed.");
}

RiskAssessment SecurityValidator::assess(std::string_view command, int depth) const {
  // Pattern searches give offsets into valid text, so bad bytes are repaired
  // before anything looks at the line; nested texts are checked too, since a
  // $'\x8c' escape makes invalid bytes again.
  if (assessment_limits::exhausted()) return RiskAssessment::safe;
  if (!text::isValidUtf8(command)) return assess(text::repairUtf8(command), depth);
  assessment_limits::Scope scope(command.size());
  if (!scope.outermost()) return assessText(command, depth);
  const auto failures = regexRunFailures();
  RiskAssessment result = RiskAssessment::safe;
  try {
    result = assessText(command, depth);
  } catch (const std::exception&) {
    assessment_limits::reached();
  }
  // Whatever was cut short at a bound may have hidden something.
  if (scope.wasReached() || regexRunFailures() != failures) result = worse(result, tooComplex());
  return result;
}

RiskAssessment SecurityValidator::assessText(std::string_view command, int depth) const {
  const auto trimmed = std::string(text::trimWhitespaceAndNewlines(command));
  if (trimmed.empty()) return RiskAssessment::safe;
  if (depth > maxUnwrapDepth) {
    assessment_limits::reached();
    return tooComplex();
  }
  const auto stripped = stripComments(trimmed);
  RiskAssessment result = RiskAssessment::safe;
  if (!text::trimWhitespaceAndNewlines(stripped).empty()) result = assessReading(stripped, depth);
  if (result.tier == Tier::irreversible && result.findings.size() == 1 &&
      result.findings.front() == "Fork bomb: spawns processes without limit until the machine locks up.") {
    return result;
  }
  // Interactive zsh does not read "#" as a comment unless told to, so the
  // line is also judged with its comments in place.
  if (stripped != trimmed) result = worse(result, assessReading(trimmed, depth));
  // fish ends no single quote at "\'": the line as fish reads it.
  if (trimmed.find("\\'") != std::string::npos) {
    result = worse(result, assessReading(trimmed, depth, Tokenizer::Dialect::fish));
  }
  return result;
}

RiskAssessment SecurityValidator::assessReading(const std::string& text, int depth, Tokenizer::Dialect dialect) const {
  if (!assessment_limits::charge(text.size())) return RiskAssessment::safe;
  if (isForkBomb(text)) {
    return lasting(Tier::irreversible, "Fork bomb: spawns processes without limit until the machine locks up.");
  }
  const auto tokens = Tokenizer::tokenize(text, dialect);
  RiskAssessment result = RiskAssessment::safe;
  if (auto piped = detectPipeToShell(tokens)) result = worse(result, *piped);
  if (auto generated = detectGeneratedPipeToShell(tokens, depth)) result = worse(result, *generated);
  for (const auto& segment : Tokenizer::splitCommands(tokens)) {
    RiskAssessment segmentResult = RiskAssessment::safe;
    for (const auto& stage : Tokenizer::split(segment, pipeSeparator())) {
      segmentResult = worse(segmentResult, assessStage(stage, depth));
    }
    result = worse(result, segmentResult);
  }
  // Command and process substitutions run while the line is expanded.
  // A substitution that prints nothing leaves the words around it: "`x`rm".
  if (text.find('`') != std::string::npos || text.find("$(") != std::string::npos) {
    const auto emptied = withoutCommandSubstitutions(text);
    if (emptied != text) result = worse(result, assessReading(emptied, depth, dialect));
  }
  // zsh runs the code of an "e" glob qualifier for every file it matches:
  // "*(e:'rm -rf /':)".
  for (const auto& code : globQualifierCode(text)) {
    // The code is what remains of the qualifier after quote removal.
    result = worse(result, assess(join(words(Tokenizer::tokenize(code))), depth + 1));
  }
  // What an echo or printf inside one prints becomes part of the line, so
  // its words are judged as a command too.
  {
    for (const auto& inner : substitutions(text)) {
      result = worse(result, assess(inner, depth + 1));
      if (!assessment_limits::charge(inner.size())) break;
      const auto stages = Tokenizer::split(Tokenizer::tokenize(inner), pipeSeparator());
      if (stages.empty()) continue;
      const auto generator = effectiveCommand(words(stages.front()));
      if (!payloadGenerators.contains(generator.cmd)) continue;
      Words operands;
      for (const auto& a : generator.args) {
        if (!text::startsWith(a, "-")) operands.push_back(a);
      }
      if (!operands.empty()) result = worse(result, assess(join(operands), depth + 1));
    }
  }
  return result;
}

std::optional<RiskAssessment> SecurityValidator::detectPipeToShell(const Tokens& tokens) const {
  for (const auto& segment : Tokenizer::splitCommands(tokens)) {
    const auto stages = Tokenizer::split(segment, pipeSeparator());
    if (stages.size() < 2) continue;
    if (!downloaders.contains(cleanTarget(effectiveCommand(words(stages[0])).cmd))) continue;
    for (std::size_t k = 1; k < stages.size(); ++k) {
      const auto e = effectiveCommand(words(stages[k]));
      if (!interpreters.contains(cleanTarget(e.cmd))) continue;
      if (e.privileged) {
        return lasting(Tier::irreversible,
                       "Pipes a downloaded script straight into a root shell (sudo) — runs unseen code with full "
                       "privileges.");
      }
      return lasting(Tier::destructive, "Pipes a downloaded script straight into a shell — runs code you haven't seen.");
    }
  }
  return std::nullopt;
}

std::optional<RiskAssessment> SecurityValidator::detectGeneratedPipeToShell(const Tokens& tokens, int depth) const {
  std::optional<RiskAssessment> result;
  for (const auto& segment : Tokenizer::splitCommands(tokens)) {
    const auto stages = Tokenizer::split(segment, pipeSeparator());
    if (stages.size() < 2) continue;
    const auto generator = effectiveCommand(words(stages[0]));
    Words operands;
    if (payloadGenerators.contains(cleanTarget(generator.cmd))) {
      for (const auto& a : generator.args) {
        if (!text::startsWith(a, "-")) operands.push_back(a);
      }
    }
    Words candidates;
    if (!operands.empty()) candidates.push_back(join(operands));
    candidates.insert(candidates.end(), operands.begin(), operands.end());
    // A here-string reaches the next stage through whatever copies its input
    // out ("cat <<< 'rm -rf /' | sh").
    const auto& first = stages[0];
    for (std::size_t k = 0; k + 3 < first.size(); ++k) {
      if (Tokenizer::isOp(first[k], "<") && Tokenizer::isOp(first[k + 1], "<") &&
          Tokenizer::isOp(first[k + 2], "<") && Tokenizer::isWord(first[k + 3])) {
        candidates.push_back(Tokenizer::textOf(first[k + 3]));
      }
    }
    if (candidates.empty()) continue;
    // The candidates are judged once, however many shells the pipeline has.
    bool toShell = false, toRootShell = false;
    for (std::size_t k = 1; k < stages.size(); ++k) {
      const auto e = effectiveCommand(words(stages[k]));
      if (!interpreters.contains(cleanTarget(e.cmd))) continue;
      toShell = true;
      toRootShell = toRootShell || e.privileged;
    }
    if (!toShell) continue;
    StringSet seen;
    for (const auto& candidate : candidates) {
      if (candidate.empty() || !seen.insert(candidate).second) continue;
      auto r = assess(candidate, depth + 1);
      if (toRootShell && r.tier == Tier::destructive) {
        r.findings.emplace_back(kRootSuffix);
        r.tier = Tier::irreversible;
      }
      result = worse(result.value_or(RiskAssessment::safe), r);
    }
  }
  return result;
}

RiskAssessment SecurityValidator::escalatingRemoteExec(RiskAssessment result) {
  if (result.tier == Tier::destructive) {
    result.tier = Tier::irreversible;
    result.findings.emplace_back(kRootSuffix);
  }
  return result;
}

RiskAssessment SecurityValidator::escalateForRemote(RiskAssessment result, const std::string& host) {
  if (result.tier == Tier::safe) return result;
  result.findings.insert(result.findings.begin(), "Runs on the remote host " + host +
                                                      " — remote changes have a larger blast radius and are harder "
                                                      "to undo.");
  result.tier = result.tier == Tier::caution ? Tier::destructive : Tier::irreversible;
  return result;
}

// The words of a stage without the targets of its redirections and the
// descriptor numbers in front of them ("2>" in "2>err").
std::vector<std::string> SecurityValidator::wordsOutsideRedirections(const Tokens& tokens) {
  Words out;
  auto isRedirect = [&](std::size_t k) {
    return k < tokens.size() &&
           (Tokenizer::isOp(tokens[k], ">") || Tokenizer::isOp(tokens[k], ">>") || Tokenizer::isOp(tokens[k], "<"));
  };
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (!Tokenizer::isWord(tokens[k])) continue;
    const auto& text = Tokenizer::textOf(tokens[k]);
    if (k > 0 && isRedirect(k - 1)) {
      // ">& file" names its file in the word after the "&".
      if (text == "&" && k + 1 < tokens.size() && Tokenizer::isWord(tokens[k + 1])) ++k;
      continue;
    }
    const bool number = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (number && isRedirect(k + 1)) continue;
    out.push_back(text);
  }
  return out;
}

// Other commands the shell may make of the same words, once it has expanded
// them: the command after a case pattern, after brace expansion, after empty
// variables vanish, and what a glob command word matches.
std::vector<SecurityValidator::EffectiveCommand> SecurityValidator::otherReadings(const Words& stageWords,
                                                                                   const EffectiveCommand& effective) {
  std::vector<EffectiveCommand> out;
  if (effective.mayBeCasePattern && !effective.args.empty()) {
    auto branch = effectiveCommand(effective.args);
    branch.privileged = branch.privileged || effective.privileged;
    out.push_back(std::move(branch));
  }
  // "{rm,-rf,/}" is three words.
  if (std::any_of(stageWords.begin(), stageWords.end(),
                  [](const std::string& w) { return w.find('{') != std::string::npos && w.find(',') != std::string::npos; })) {
    Words expanded;
    for (const auto& w : stageWords) {
      for (auto& piece : expandBraces(w)) expanded.push_back(std::move(piece));
    }
    auto braced = effectiveCommand(expanded);
    if (braced.cmd != effective.cmd) out.push_back(std::move(braced));
  }
  if (effective.cmd.find_first_of("*?[") != std::string::npos) {
    for (const auto& verb : globProbeVerbs()) {
      if (fnmatch(effective.cmd.c_str(), verb.c_str(), 0) != 0) continue;
      auto probe = effective;
      probe.cmd = verb;
      out.push_back(std::move(probe));
    }
  }
  // "$X rm" runs rm when X is empty, and so does "r${X}m".
  if (std::any_of(stageWords.begin(), stageWords.end(), computedAtRunTime)) {
    Words emptied;
    for (const auto& w : stageWords) {
      auto e = withoutParameterExpansions(w);
      if (!e.empty()) emptied.push_back(std::move(e));
    }
    if (!emptied.empty()) {
      auto revealed = effectiveCommand(emptied);
      if (revealed.cmd != effective.cmd) out.push_back(std::move(revealed));
    }
  }
  return out;
}

RiskAssessment SecurityValidator::assessStage(const Tokens& tokens, int depth) const {
  const auto stageWords = words(tokens);
  if (stageWords.empty()) return assessRedirects(tokens);
  const auto effective = effectiveCommand(stageWords);
  auto result = assessEffective(tokens, stageWords, effective, depth);
  for (const auto& other : otherReadings(stageWords, effective)) {
    result = worse(result, assessEffective(tokens, stageWords, other, depth));
  }
  // A redirection may stand before the command ("> out rm -rf /"): the words
  // without the redirections' targets name the command that runs.
  const auto commandWords = wordsOutsideRedirections(tokens);
  if (!commandWords.empty() && commandWords != stageWords) {
    const auto real = effectiveCommand(commandWords);
    if (real.cmd != effective.cmd) {
      result = worse(result, assessEffective(tokens, commandWords, real, depth));
      for (const auto& other : otherReadings(commandWords, real)) {
        result = worse(result, assessEffective(tokens, commandWords, other, depth));
      }
    }
  }
  // A command name that is computed when the line runs cannot be judged here.
  const bool computed =
      computedAtRunTime(effective.cmd) || effective.cmd.find_first_of("*?[") != std::string::npos;
  if (computed && result.tier < Tier::caution) {
    result = worse(result, lasting(Tier::caution,
                                   "The command name is computed when the line runs — it cannot be checked in "
                                   "advance."));
  }
  return result;
}

RiskAssessment SecurityValidator::assessEffective(const Tokens& tokens, const Words& stageWords,
                                                  const EffectiveCommand& effective, int depth) const {
  RiskAssessment result = assessRedirects(tokens);
  const auto cmd = interpreterName(effective.cmd);
  const auto& args = effective.args;
  const bool privileged = effective.privileged;
  // Past the unwrap depth a nested assessment answers caution by itself.
  const ParsedArgs parsed(args);

  if (interpreters.contains(cmd)) {
    if (auto payload = dashCArgument(args)) {
      auto r = assess(*payload, depth + 1);
      result = worse(result, privileged ? escalatingRemoteExec(r) : r);
    }
  }
  // A shell reads its commands from a here-string: "bash <<< 'rm -rf /'".
  if (interpreters.contains(cmd) && !nonShellInterpreters.contains(cmd)) {
    for (std::size_t k = 0; k + 3 < tokens.size(); ++k) {
      if (Tokenizer::isOp(tokens[k], "<") && Tokenizer::isOp(tokens[k + 1], "<") &&
          Tokenizer::isOp(tokens[k + 2], "<") && Tokenizer::isWord(tokens[k + 3])) {
        auto r = assess(Tokenizer::textOf(tokens[k + 3]), depth + 1);
        result = worse(result, privileged ? escalatingRemoteExec(r) : r);
      }
    }
  }
  const Tier fetchedTier = privileged ? Tier::irreversible : Tier::destructive;
  // "source" and "." run a fetched script in the shell itself.
  if ((interpreters.contains(cmd) || cmd == "source" || cmd == ".") && mentionsDownloadInSubstitution(stageWords)) {
    result = worse(result, lasting(fetchedTier, kFetched));
  }
  if (cmd == "eval" && !args.empty()) {
    auto r = assess(join(args), depth + 1);
    result = worse(result, privileged ? escalatingRemoteExec(r) : r);
    if (mentionsDownloadInSubstitution(args)) result = worse(result, lasting(fetchedTier, kFetched));
  }
  if (nonShellInterpreters.contains(cmd)) {
    if (const auto* sink = execSinkRegex()) {
      for (const auto& code : inlineCodeArguments(args)) {
        if (!sink->matches(code)) continue;
        const auto literals = quotedLiterals(code);
        Words candidates;
        for (std::size_t k = 0; k < literals.size(); ++k) candidates.push_back(literalRun(literals, k));
        candidates.insert(candidates.end(), literals.begin(), literals.end());
        StringSet seen;
        for (const auto& candidate : candidates) {
          if (candidate.empty() || !seen.insert(candidate).second) continue;
          auto r = assess(candidate, depth + 1);
          if (privileged && r.tier == Tier::destructive) {
            r.findings.emplace_back(kRootSuffix);
            r.tier = Tier::irreversible;
          }
          result = worse(result, r);
        }
      }
    }
  }
  if (sshFamily.contains(cmd)) {
    if (auto remote = SSHRemoteCommand::parse(args)) {
      result = worse(result, escalateForRemote(assess(remote->command, depth + 1), remote->host));
    }
    auto options = SSHRemoteCommand::optionCommands(args);
    if (cmd == "mosh") {
      auto mosh = SSHRemoteCommand::moshOptionCommands(args);
      options.insert(options.end(), mosh.begin(), mosh.end());
    }
    for (const auto& option : options) {
      auto r = assess(option.command, depth + 1);
      if (option.runsRemotely) {
        const auto host = SSHRemoteCommand::walk(args).host;
        r = escalateForRemote(r, host ? *host : std::string("the remote host"));
      }
      result = worse(result, r);
    }
  }
  if (cmd == "find") result = worse(result, assessFind(args, privileged, depth));
  // An alias body and a trap action are commands the shell runs later.
  if (cmd == "alias") {
    for (const auto& a : args) {
      const auto eq = a.find('=');
      if (eq != std::string::npos && eq > 0) result = worse(result, assess(a.substr(eq + 1), depth + 1));
    }
  }
  if (cmd == "trap") {
    const auto action = std::find_if(args.begin(), args.end(), [](const std::string& a) { return !text::startsWith(a, "-"); });
    if (action != args.end()) result = worse(result, assess(*action, depth + 1));
  }
  if (cmd == "git") result = worse(result, assessGitConfigCommands(args, privileged, depth));
  return worse(result, assessVerb(cmd, args, parsed, privileged));
}

// find deletes with -delete (its start paths and everything below them) and
// runs the command after -exec, -execdir, -ok and -okdir for what it finds.
RiskAssessment SecurityValidator::assessFind(const Words& args, bool privileged, int depth) const {
  std::size_t i = 0;
  while (i < args.size() && (args[i] == "-H" || args[i] == "-L" || args[i] == "-P" || text::startsWith(args[i], "-O") ||
                             args[i] == "-D")) {
    i += args[i] == "-D" ? 2 : 1;
  }
  Words starts;
  for (; i < args.size(); ++i) {
    const auto& a = args[i];
    if (text::startsWith(a, "-") || a == "(" || a == "!" || a == ")" || a == ",") break;
    starts.push_back(a);
  }
  if (starts.empty()) starts.push_back(".");
  RiskAssessment result = RiskAssessment::safe;
  for (std::size_t k = i; k < args.size(); ++k) {
    const auto& a = args[k];
    if (a == "-delete") {
      Words asRm{"-r"};
      asRm.insert(asRm.end(), starts.begin(), starts.end());
      result = worse(result, assessDeletion(ParsedArgs(asRm), privileged));
    } else if (a == "-exec" || a == "-execdir" || a == "-ok" || a == "-okdir") {
      Tokens nested;
      if (privileged) nested.push_back(Tokenizer::Word{"sudo"});
      std::size_t m = k + 1;
      for (; m < args.size() && args[m] != ";" && args[m] != "+"; ++m) {
        // Unwrapping has already cut the "{" of find's "{}" placeholder.
        if (args[m] == "{}" || args[m] == "}") {
          for (const auto& s : starts) nested.push_back(Tokenizer::Word{s});
        } else {
          nested.push_back(Tokenizer::Word{args[m]});
        }
      }
      if (!nested.empty()) {
        result = worse(result, depth + 1 > maxUnwrapDepth ? assess(join(words(nested)), depth + 1)
                                                           : assessStage(nested, depth + 1));
      }
      k = m;
    }
  }
  return result;
}

// git runs the text of some settings given with -c: "!" aliases and the
// command-valued keys.
RiskAssessment SecurityValidator::assessGitConfigCommands(const Words& args, bool privileged, int depth) const {
  static const StringSet commandKeys{"core.sshcommand", "core.pager",   "core.editor", "core.fsmonitor",
                                     "core.askpass",    "sequence.editor", "diff.external", "gpg.program"};
  RiskAssessment result = RiskAssessment::safe;
  for (std::size_t i = 0; i + 1 < args.size() && text::startsWith(args[i], "-"); ++i) {
    if (args[i] != "-c") continue;
    const auto& setting = args[++i];
    const auto eq = setting.find('=');
    if (eq == std::string::npos) continue;
    const auto key = text::asciiLowercase(setting.substr(0, eq));
    auto value = setting.substr(eq + 1);
    if (text::startsWith(key, "alias.")) {
      if (!text::startsWith(value, "!")) continue;
      value.erase(0, 1);
    } else if (!commandKeys.contains(key)) {
      continue;
    }
    auto r = assess(value, depth + 1);
    result = worse(result, privileged ? escalatingRemoteExec(r) : r);
  }
  return result;
}

}  // namespace korvex
