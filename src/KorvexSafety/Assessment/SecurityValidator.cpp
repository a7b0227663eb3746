#include "KorvexSafety/Assessment/SecurityValidator.hpp"

#include <fnmatch.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "KorvexSafety/Assessment/AssessmentLimits.hpp"
#include "KorvexSafety/Lexicon/CommandLexicon.hpp"
#include "KorvexSafety/Parser/RunnerWrappers.hpp"
#include "KorvexSafety/Parser/SSHRemoteCommand.hpp"
#include "KorvexSafety/Parser/ShellQuoting.hpp"
#include "KorvexSafety/Rules/ClassRules.hpp"
#include "KorvexSafety/Rules/RoleRules.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"
#include "Platform/Utf8.hpp"

namespace korvex {

namespace {

using Tier = RiskAssessment::Tier;
using Tokens = Tokenizer::Tokens;
using Words = std::vector<std::string>;

constexpr const char* kRootSuffix = "Runs as root (sudo).";
constexpr std::size_t kStageCost = 16;
constexpr const char* kUnreadableInput = "Runs code that another command produces — it cannot be checked in advance.";
constexpr const char* kFetched = "Executes a script fetched from the network — runs code you haven't seen.";

std::string join(const Words& words) { return text::join(words, " "); }

RiskAssessment lasting(Tier tier, std::string text) {
  return RiskAssessment{tier, {std::move(text)}, false, std::nullopt};
}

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
      if (commas.empty()) {
        // A range: "{a..e}", "{1..10}", "{1..10..2}".
        const auto body = std::string_view(word).substr(open + 1, i - open - 1);
        const auto dots = body.find("..");
        if (dots == std::string_view::npos) continue;
        const auto from = body.substr(0, dots);
        auto to = body.substr(dots + 2);
        long step = 1;
        if (const auto more = to.find(".."); more != std::string_view::npos) {
          step = std::max(1L, std::labs(std::atol(std::string(to.substr(more + 2)).c_str())));
          to = to.substr(0, more);
        }
        auto isInt = [](std::string_view v) {
          if (!v.empty() && (v[0] == '-' || v[0] == '+')) v.remove_prefix(1);
          return !v.empty() && v.size() < 10 &&
                 std::all_of(v.begin(), v.end(), [](char d) { return d >= '0' && d <= '9'; });
        };
        std::vector<std::string> items;
        if (isInt(from) && isInt(to)) {
          const long a = std::atol(std::string(from).c_str()), b = std::atol(std::string(to).c_str());
          for (long v = a; (a <= b ? v <= b : v >= b) && static_cast<int>(items.size()) <= budget;
               v += a <= b ? step : -step) {
            items.push_back(std::to_string(v));
          }
        } else if (from.size() == 1 && to.size() == 1 && std::isalpha(static_cast<unsigned char>(from[0])) &&
                   std::isalpha(static_cast<unsigned char>(to[0]))) {
          const int a = static_cast<unsigned char>(from[0]), b = static_cast<unsigned char>(to[0]);
          for (int v = a; (a <= b ? v <= b : v >= b) && static_cast<int>(items.size()) <= budget;
               v += a <= b ? step : -step) {
            items.emplace_back(1, static_cast<char>(v));
          }
        } else {
          continue;
        }
        Words out;
        for (const auto& item : items) {
          for (auto& piece : expandBraces(word.substr(0, open) + item + word.substr(i + 1), budget)) {
            if (static_cast<int>(out.size()) >= budget) {
              assessment_limits::reached();
              return out;
            }
            out.push_back(std::move(piece));
          }
        }
        return out;
      }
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
  static const Words verbs{"rm",       "rmdir",    "unlink", "srm",  "dd",   "shred",   "mkfs",    "wipefs",
                           "chmod",    "chown",    "chgrp",  "mv",   "cp",   "tee",     "ln",      "install",
                           "git",      "sh",       "bash",   "zsh",  "dash", "python3", "perl",    "ruby",
                           "node",     "find",     "curl",   "wget", "kill", "pkill",   "killall", "reboot",
                           "shutdown", "poweroff", "halt",   "sudo", "eval", "ssh",     "scp",     "rsync"};
  return verbs;
}

// An interpreter of a language other than the shell's, whose code the rules
// read: the listed ones and every language the code reader knows (awk reads
// its program as an operand, not from its flags or its input).
bool runsScriptCode(const StringSet& nonShell, const std::string& cmd) {
  if (nonShell.contains(cmd)) return true;
  const auto language = SecurityValidator::codeLanguage(cmd);
  return !language.empty() && language != "awk";
}

// Interpreter code that hands the terminal to a shell ("pty.spawn('/bin/bash')",
// "os.execv('/bin/sh', …)"): the shell reads what is piped in.
bool handsInputToShell(const std::vector<std::string>& code) {
  static const LazyRegex spawnsShell(
      "pty\\.spawn|\\bexecv?p?e?\\s*\\(\\s*['\"](?:/(?:usr/)?bin/)?(?:ba|z|da|k|fi)?sh['\"]|"
      "\\b(?:system|popen|call|run|Popen|spawn)\\s*\\(\\s*\\[?\\s*['\"](?:/(?:usr/)?bin/)?(?:ba|z|da|k|fi)?sh['\"]\\s*[\\])]");
  return std::any_of(code.begin(), code.end(), [](const std::string& c) { return spawnsShell->matches(c); });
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
  // The loop's condition never fails: true, ":", "sleep N", "[ 1 ]",
  // "(( 1 ))", "! false", and "for ((;;))".
  static const LazyRegex loopHead(
      "while\\s+(?:true\\b|:(?![\\w.])|sleep\\s+[0-9.]+[smhd]?(?![\\w.])|\\[\\s+1\\s+\\]|\\[\\[\\s+1\\s+\\]\\]|"
      "test\\s+1\\b|(?:/usr)?/bin/true\\b|\\(\\(\\s*1\\s*\\)\\)|!\\s*false\\b)|"
      // An endless input read line by line: "yes | while read l".
      "\\byes\\b[^|;&\\n]*\\|\\s*while\\s+read\\b|"
      "until\\s+(?:false\\b|!\\s*true\\b|\\(\\(\\s*0\\s*\\)\\))|for\\s*\\(\\(\\s*[^;()]*;\\s*(?:1\\s*)?;[^)]*\\)\\)");
  static const LazyRegex doWord("\\bdo\\b");
  static const LazyRegex background("(?<![&>|])&(?![&>|])");
  static const LazyRegex doneWord("\\bdone\\b");
  const bool mayLoop = s.find("while") != std::string::npos || s.find("until") != std::string::npos ||
                       s.find("((") != std::string::npos;
  if (auto head = mayLoop ? loopHead->firstMatch(s) : std::nullopt) {
    if (auto d = doWord->firstMatch(s, head->end())) {
      if (auto amp = background->firstMatch(s, d->end())) {
        if (doneWord->firstMatch(s, amp->end())) return true;
      }
    }
  }
  // A function that pipes itself into itself ("f|f", with or without "&"),
  // or calls itself twice and backgrounds. The body runs to the last "}"
  // after the head, as a greedy match would. Any name, and "function f {".
  static const LazyRegex functionHead(
      "(?:function\\s+([^\\s(){}|&;<>]+)\\s*(?:\\(\\))?|(?<![^\\s;&|(){}])([^\\s(){}|&;<>'\"]+)\\s*\\(\\))\\s*\\{");
  std::size_t from = 0;
  const bool mayDefine = s.find("()") != std::string::npos || s.find("function") != std::string::npos;
  while (mayDefine && from < s.size()) {
    const auto head = functionHead->firstMatch(s, from);
    if (!head) break;
    const auto close = s.rfind('}');
    if (close == std::string::npos || close < head->end()) break;
    const auto name = head->hasGroup(1) ? head->text(s, 1) : head->text(s, 2);
    const auto body = std::string_view(s).substr(head->end(), close - head->end());
    const auto quoted = regexEscape(name);
    const Regex self("(?<![\\w.\\-])" + quoted + "(?![\\w.\\-])");
    const Regex selfPipe("(?<![\\w.\\-])" + quoted + "\\s*\\|(?!\\|)\\s*" + quoted + "(?![\\w.\\-])");
    if (selfPipe.matches(body)) return true;
    if (body.find('&') != std::string_view::npos && self.allMatches(body).size() > 1) return true;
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
    if (c == U'(' || c == U')' || c == U'_' || text::isInSet(c, text::TrimSet::whiteSpaceProperty) ||
        text::isAlphanumeric(c))
      continue;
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

namespace {

// The readings already judged in the outermost assessment on this thread:
// the readings of a line (comments kept and stripped, fish's, substitutions
// emptied) repeat the same texts at every level, and judging each once keeps
// hostile lines cheap.
struct ReadingMemo {
  static constexpr std::size_t kMaxEntries = 4096;
  std::unordered_map<std::string, RiskAssessment> entries;
};
thread_local ReadingMemo* readingMemo = nullptr;
// The functions the line being judged defines: names it may call that are
// no programs.
thread_local StringSet* definedFunctions = nullptr;
// Inside the judgement of interpreter code: its commands are guesses.
thread_local int embeddedCodeDepth = 0;

// The same text recurs at every level of a nested line: a judgement that no
// bound cut short holds at any depth ('*'); one cut short only at its own.
std::string memoKey(const std::string& text, int depth, Tokenizer::Dialect dialect) {
  std::string key;
  key.reserve(text.size() + 4);
  key.push_back(depth < 0 ? '*' : static_cast<char>('0' + depth));
  key.push_back(dialect == Tokenizer::Dialect::fish ? 'f' : 'p');
  key += text;
  return key;
}

}  // namespace

RiskAssessment SecurityValidator::tooComplex() {
  return lasting(Tier::caution, "The line is too complex to check in full — parts of it could not be assessed.");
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
  ReadingMemo memo;
  readingMemo = &memo;
  StringSet functions;
  definedFunctions = &functions;
  RiskAssessment result = RiskAssessment::safe;
  try {
    result = assessText(command, depth);
  } catch (const std::exception&) {
    assessment_limits::reached();
  }
  readingMemo = nullptr;
  definedFunctions = nullptr;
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
  if (definedFunctions != nullptr && trimmed.find('(') != std::string::npos) {
    for (const auto& [name, body] : functionBodies(trimmed)) definedFunctions->insert(name);
  }
  RiskAssessment result = RiskAssessment::safe;
  if (!text::trimWhitespaceAndNewlines(stripped).empty()) result = assessReading(stripped, depth);
  if (result.tier == Tier::irreversible && result.findings.size() == 1 &&
      result.findings.front() == "Fork bomb: spawns processes without limit until the machine locks up.") {
    return result;
  }
  // Interactive zsh does not read "#" as a comment unless told to, so the
  // line is also judged with its comments in place.
  if (stripped != trimmed) result = worse(result, assessReading(trimmed, depth));
  // fish ends no single quote at "\'" and decodes "\x72" outside quotes:
  // the line as fish reads it.
  static const LazyRegex fishEscape("\\\\[xXuU0-7]");
  if (trimmed.find("\\'") != std::string::npos ||
      (trimmed.find('\\') != std::string::npos && fishEscape->matches(trimmed))) {
    result = worse(result, assessReading(trimmed, depth, Tokenizer::Dialect::fish));
  }
  // "rm${IFS}-rf${IFS}~": outside quotes the shell splits the expansion of
  // IFS into separate words.
  if (trimmed.find("IFS") != std::string::npos) {
    static const LazyRegex ifs("\\$(\\{IFS[^}]{0,16}\\}|IFS(?![A-Za-z0-9_]))");
    if (auto split = ifs->replaceAll(trimmed, " "); split != trimmed)
      result = worse(result, assessReading(split, depth));
  }
  return result;
}

std::string SecurityValidator::withDataDocumentsBlanked(const std::string& text, int depth,
                                                        RiskAssessment& code) const {
  if (text.find("<<") == std::string::npos) return text;
  const auto docs = hereDocuments(text);
  if (docs.empty()) return text;
  std::string out = text;
  std::size_t lineStart = std::string::npos, lineEnd = 0;
  std::vector<std::pair<Tokens, std::size_t>> stagesOfLine;  // each stage with its count of "<<"
  std::size_t docOnLine = 0;
  // When the "<<" of a line and its documents do not pair up (a shift the
  // tokens show as "<<"), no body is taken for data: each is read as commands.
  bool paired = true;
  // Where each document's line starts, in one forward pass (they are in order).
  std::vector<std::size_t> lineStarts(docs.size());
  for (std::size_t d = 0, pos = 0, start = 0; d < docs.size(); ++d) {
    for (; pos < docs[d].op && pos < text.size(); ++pos) {
      if (text[pos] == '\n') start = pos + 1;
    }
    lineStarts[d] = start;
  }
  for (std::size_t index = 0; index < docs.size(); ++index) {
    const auto& doc = docs[index];
    const auto from = lineStarts[index];
    if (from != lineStart) {
      // The command line that holds the "<<": its stages, in order.
      lineStart = from;
      lineEnd = std::min(text.find('\n', doc.op), text.size());
      docOnLine = 0;
      stagesOfLine.clear();
      for (const auto& segment : Tokenizer::splitCommands(
               Tokenizer::tokenize(std::string_view(text).substr(lineStart, lineEnd - lineStart)))) {
        const auto stages = Tokenizer::splitPipeline(segment);
        // Whether each stage runs its input, and the first stage from each on
        // that does: read once per stage.
        std::vector<std::size_t> runnerFrom(stages.size() + 1, stages.size());
        std::vector<std::string> languageAt(stages.size());
        for (std::size_t m = stages.size(); m-- > 0;) {
          const auto e = effectiveCommand(wordsOutsideRedirections(stages[m]));
          // A database client reads its statements from the document.
          const auto client = cleanTarget(e.cmd);
          if (isDatabaseClient(client) && databaseStatements(client, e.args).empty()) languageAt[m] = "db:" + client;
          runnerFrom[m] = runnerFrom[m + 1];
          if (runsItsInput(e, nullptr, depth)) {
            runnerFrom[m] = m;
            const auto name = interpreterName(cleanTarget(e.cmd));
            if (runsScriptCode(nonShellInterpreters, name)) languageAt[m] = name;
          }
        }
        for (std::size_t k = 0; k < stages.size(); ++k) {
          std::size_t count = 0;
          for (std::size_t t = 0; t + 1 < stages[k].size(); ++t) {
            if (Tokenizer::isOp(stages[k][t], "<") && Tokenizer::isOp(stages[k][t + 1], "<") &&
                (t + 2 >= stages[k].size() || !Tokenizer::isOp(stages[k][t + 2], "<"))) {
              ++count;
              ++t;
            }
          }
          // Whether this stage or a later one of its pipeline runs the input.
          const bool runs = runnerFrom[k] < stages.size();
          const std::string language = runnerFrom[k] == k || text::startsWith(languageAt[k], "db:") ? languageAt[k]
                                                                                                    : std::string();
          if (count == 0) continue;
          Tokens marker;
          const bool database = text::startsWith(language, "db:");
          marker.push_back(Tokenizer::Word{database ? language
                                           : runs   ? (language.empty() ? "run" : "code:" + language)
                                                    : "data"});
          stagesOfLine.emplace_back(std::move(marker), count);
        }
      }
      std::size_t counted = 0, documents = 0;
      for (const auto& stage : stagesOfLine) counted += stage.second;
      for (std::size_t d = index; d < docs.size() && lineStarts[d] == from; ++d) ++documents;
      paired = counted == documents;
    }
    // The stage that holds this document: the docs of a line are in order.
    std::string verdict = "run";
    std::size_t seen = 0;
    for (const auto& [marker, count] : stagesOfLine) {
      if (docOnLine < seen + count) {
        verdict = Tokenizer::textOf(marker.front());
        break;
      }
      seen += count;
    }
    ++docOnLine;
    if (!paired) verdict = "run";
    if (verdict == "run" || doc.bodyEnd <= doc.bodyBegin) continue;
    const auto body = std::string_view(text).substr(doc.bodyBegin, doc.bodyEnd - doc.bodyBegin);
    if (text::startsWith(verdict, "code:"))
      code = worse(code, assessInterpreterCode(verdict.substr(5), body, false, depth));
    if (text::startsWith(verdict, "db:")) code = worse(code, assessDatabaseText(verdict.substr(3), body, false, depth));
    // Blank every line of the body, keeping the line feeds: an unquoted
    // body's substitutions are still found in the text itself.
    for (std::size_t k = doc.bodyBegin; k < doc.bodyEnd; ++k) {
      if (out[k] != '\n') out[k] = ' ';
    }
  }
  return out;
}

RiskAssessment SecurityValidator::assessReading(const std::string& original, int depth,
                                                Tokenizer::Dialect dialect) const {
  if (readingMemo == nullptr || (depth == 0 && original.size() < 64)) return judgeReading(original, depth, dialect);
  auto whole = memoKey(original, -1, dialect);
  if (const auto found = readingMemo->entries.find(whole); found != readingMemo->entries.end()) return found->second;
  auto key = memoKey(original, depth, dialect);
  if (const auto found = readingMemo->entries.find(key); found != readingMemo->entries.end()) return found->second;
  const auto cutsBefore = assessment_limits::timesReached();
  const auto failuresBefore = regexRunFailures();
  auto result = judgeReading(original, depth, dialect);
  if (readingMemo != nullptr && readingMemo->entries.size() < ReadingMemo::kMaxEntries) {
    const bool judgedWhole = assessment_limits::timesReached() == cutsBefore && regexRunFailures() == failuresBefore;
    readingMemo->entries.emplace(judgedWhole ? std::move(whole) : std::move(key), result);
  }
  return result;
}

namespace {

bool isVariableName(std::string_view name) {
  return !name.empty() && isNameStart(name[0]) &&
         std::all_of(name.begin(), name.end(), [](char c) { return isNameStart(c) || (c >= '0' && c <= '9'); });
}

// "NAME=VALUE" words before a command or after export, declare, local,
// readonly and typeset. Bounded: a line of thousands keeps its first ones.
void recordAssignments(const Words& stageWords, std::map<std::string, std::string, std::less<>>& into) {
  constexpr std::size_t kMaxVariables = 64;
  static const StringSet declarers{"export", "declare", "local", "readonly", "typeset"};
  std::size_t k = 0;
  if (!stageWords.empty() && declarers.contains(stageWords.front())) k = 1;
  for (; k < stageWords.size(); ++k) {
    const auto& w = stageWords[k];
    if (!w.empty() && w[0] == '-') continue;
    const auto eq = w.find('=');
    if (eq == std::string::npos || !isVariableName(std::string_view(w).substr(0, eq))) break;
    if (into.size() < kMaxVariables || into.contains(std::string_view(w).substr(0, eq))) {
      into[w.substr(0, eq)] = w.substr(eq + 1);
    }
  }
}

// The stage with the variables the line set put in, when its command word
// uses one; nothing otherwise.
std::optional<std::string> withVariables(const Words& stageWords,
                                         const std::map<std::string, std::string, std::less<>>& assigned) {
  std::size_t first = 0;
  while (first < stageWords.size() && stageWords[first].find('=') != std::string::npos &&
         isVariableName(std::string_view(stageWords[first]).substr(0, stageWords[first].find('=')))) {
    ++first;
  }
  if (first >= stageWords.size() || stageWords[first].find('$') == std::string::npos) return std::nullopt;
  bool changed = false;
  Words out;
  for (std::size_t k = first; k < stageWords.size(); ++k) {
    const auto& w = stageWords[k];
    std::string replaced;
    for (std::size_t i = 0; i < w.size(); ++i) {
      if (w[i] != '$' || i + 1 >= w.size()) {
        replaced.push_back(w[i]);
        continue;
      }
      const bool braced = w[i + 1] == '{';
      std::size_t from = i + (braced ? 2 : 1), end = from;
      while (end < w.size() && (isNameStart(w[end]) || (end > from && w[end] >= '0' && w[end] <= '9'))) ++end;
      const auto name = std::string_view(w).substr(from, end - from);
      const auto found = assigned.find(name);
      if (found == assigned.end() || (braced && (end >= w.size() || w[end] != '}'))) {
        replaced.push_back(w[i]);
        continue;
      }
      replaced += found->second;
      changed = true;
      i = end - (braced ? 0 : 1);
    }
    out.push_back(std::move(replaced));
  }
  if (!changed) return std::nullopt;
  return text::join(out, " ");
}

// xargs -P 0 and parallel -j0: as many processes at once as there are
// inputs.
bool startsUnlimitedProcesses(const Words& stageWords) {
  for (std::size_t k = 0; k < stageWords.size(); ++k) {
    const auto name = SecurityValidator::basename(stageWords[k]);
    if (name != "xargs" && name != "parallel") continue;
    const char letter = name == "xargs" ? 'P' : 'j';
    const std::string longName = name == "xargs" ? "--max-procs" : "--jobs";
    for (std::size_t m = k + 1; m < stageWords.size(); ++m) {
      const auto& a = stageWords[m];
      if (a == "--" || a.empty() || a[0] != '-') break;
      std::optional<std::string> value;
      if (a == longName && m + 1 < stageWords.size()) value = stageWords[m + 1];
      if (text::startsWith(a, longName + "=")) value = a.substr(longName.size() + 1);
      if (a.size() > 1 && a[1] != '-') {
        const auto at = a.find(letter);
        if (at != std::string::npos)
          value = at + 1 < a.size() ? a.substr(at + 1) : (m + 1 < stageWords.size() ? stageWords[m + 1] : "");
      }
      if (value && (*value == "0" || *value == "0%")) return true;
    }
    return false;
  }
  return false;
}

// A command whose output never ends: yes, the endless devices, seq inf.
bool printsWithoutEnd(const SecurityValidator::EffectiveCommand& e) {
  const auto& a = e.args;
  auto mentions = [&](std::initializer_list<std::string_view> names) {
    return std::any_of(a.begin(), a.end(),
                       [&](const std::string& w) { return std::find(names.begin(), names.end(), w) != names.end(); });
  };
  if (e.cmd == "yes") return true;
  if (e.cmd == "cat" && mentions({"/dev/zero", "/dev/urandom", "/dev/random"})) return true;
  if (e.cmd == "seq" && mentions({"inf", "infinity"})) return true;
  return e.cmd == "tail" && mentions({"-f", "-F", "--follow"});
}

}  // namespace

RiskAssessment SecurityValidator::judgeReading(const std::string& original, int depth,
                                               Tokenizer::Dialect dialect) const {
  if (!assessment_limits::charge(original.size())) return RiskAssessment::safe;
  RiskAssessment result = RiskAssessment::safe;
  // Here-documents that no command runs are data, not commands.
  const auto text = withDataDocumentsBlanked(original, depth, result);
  if (isForkBomb(text)) {
    return lasting(Tier::irreversible, "Fork bomb: spawns processes without limit until the machine locks up.");
  }
  const auto tokens = Tokenizer::tokenize(text, dialect);
  if (auto piped = assessPipedInput(tokens, text, depth)) result = worse(result, *piped);
  // Functions defined on the line that run their arguments
  // ("f(){ "$@"; }; f rm -rf /"): a call runs its words as a command.
  StringSet runners;
  if (text.find('@') != std::string::npos || text.find('*') != std::string::npos) {
    static const LazyRegex runsArguments(
        "(?:^|[\\s;{(&|!])(?:eval\\s+|exec\\s+|command\\s+|builtin\\s+|sudo\\s+)?\"?\\$(?:\\{?[@*]|\\{?1)");
    for (const auto& [name, body] : functionBodies(text)) {
      if (runsArguments->matches(body)) runners.insert(name);
    }
  }
  // Variables the line sets, for a command word made of one ("X=rm; $X -rf /").
  std::map<std::string, std::string, std::less<>> assigned;
  for (const auto& segment : Tokenizer::splitCommands(tokens)) {
    RiskAssessment segmentResult = RiskAssessment::safe;
    bool endlessFeed = false;
    for (const auto& stage : Tokenizer::splitPipeline(segment)) {
      // Each nested command judged costs as much as a few bytes of text (the
      // line's own commands are each judged once in any case).
      if (depth > 0 && !assessment_limits::charge(kStageCost)) break;
      segmentResult = worse(segmentResult, assessStage(stage, depth));
      const auto stageWords = words(stage);
      recordAssignments(stageWords, assigned);
      if (!assigned.empty()) {
        if (auto named = withVariables(stageWords, assigned))
          segmentResult = worse(segmentResult, assess(*named, depth + 1));
      }
      // Commands started in parallel without a limit: a storm of processes,
      // without end when what feeds them never ends.
      if (startsUnlimitedProcesses(stageWords)) {
        segmentResult = worse(segmentResult,
                              lasting(endlessFeed ? Tier::irreversible : Tier::destructive,
                                      endlessFeed ? "Starts processes without limit for an endless input — spawns "
                                                    "until the machine locks up."
                                                  : "Starts a process for every input at once, without a limit — can "
                                                    "exhaust the machine."));
      }
      endlessFeed = endlessFeed || printsWithoutEnd(effectiveCommand(wordsOutsideRedirections(stage)));
      if (runners.empty()) continue;
      const auto call = effectiveCommand(wordsOutsideRedirections(stage));
      if (runners.contains(call.cmd) && !call.args.empty()) {
        auto r = assess(join(call.args), depth + 1);
        segmentResult = worse(segmentResult, call.privileged ? escalatingRemoteExec(r) : r);
      }
    }
    // What the pipeline as a whole sends to another host.
    segmentResult = worse(segmentResult, assessSecretsSent(segment));
    result = worse(result, segmentResult);
  }
  // What one part of the line hands to another: listings fed to xargs or a
  // loop, a folder changed to, jobs printed into crontab.
  result = worse(result, class_rules::assessLine(*this, tokens, depth));
  result = worse(result, assessRemoteShells(tokens, depth));
  // "tee >(sh)", "> >(sh)": a process substitution that runs its input runs
  // what the command writes there.
  for (auto at = text.find(">("); at != std::string::npos; at = text.find(">(", at + 2)) {
    const auto end = shellquoting::skipParenthesised(text, at + 2);
    const auto inner = std::string_view(text).substr(at + 2,
                                                     end - at - 2 - (end > at + 2 && text[end - 1] == ')' ? 1 : 0));
    const auto innerStages = Tokenizer::splitPipeline(Tokenizer::tokenize(inner));
    std::string host;
    if (innerStages.empty() ||
        !runsItsInput(effectiveCommand(wordsOutsideRedirections(innerStages.front())), &host, depth)) {
      continue;
    }
    bool download = false;
    for (const auto& stage : Tokenizer::splitPipeline(tokens)) {
      for (const auto& w : wordsOutsideRedirections(stage))
        download = download || downloaders.contains(cleanTarget(basename(w)));
    }
    result = worse(result, download ? lasting(Tier::destructive,
                                              "Pipes a downloaded script straight into a shell — runs code you haven't "
                                              "seen.")
                                    : lasting(Tier::caution, kUnreadableInput));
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
    for (const auto& inner : substitutions(original)) {
      result = worse(result, assess(inner, depth + 1));
      if (!assessment_limits::charge(inner.size())) break;
      const auto stages = Tokenizer::splitPipeline(Tokenizer::tokenize(inner));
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

// The texts of a stage's here-strings ("<<< TEXT").
std::vector<std::string> SecurityValidator::hereStrings(const Tokens& tokens) {
  Words out;
  for (std::size_t k = 0; k + 3 < tokens.size(); ++k) {
    if (Tokenizer::isOp(tokens[k], "<") && Tokenizer::isOp(tokens[k + 1], "<") && Tokenizer::isOp(tokens[k + 2], "<") &&
        Tokenizer::isWord(tokens[k + 3])) {
      out.push_back(Tokenizer::textOf(tokens[k + 3]));
    }
  }
  return out;
}

// Whether the command runs the text on its standard input as code: a shell
// or an interpreter given no script and no code of its own, "source" of the
// input, at and batch, and ssh with no remote command (the remote shell
// reads the input) or with a remote shell that does. `remoteHost` is set for
// ssh.
bool SecurityValidator::runsItsInput(const EffectiveCommand& e, std::string* remoteHost, int depth) const {
  const auto cmd = interpreterName(cleanTarget(e.cmd));
  const auto& args = e.args;
  auto firstOperand = [&]() -> std::optional<std::string> {
    for (std::size_t k = 0; k < args.size(); ++k) {
      const auto& a = args[k];
      if (a == "--") return k + 1 < args.size() ? std::optional(args[k + 1]) : std::nullopt;
      if (a == "-" || a.empty() || (a[0] != '-' && a[0] != '+')) return a;
      if (a == "-o" || a == "-O" || a == "+o" || a == "+O") ++k;  // a shell option's value
    }
    return std::nullopt;
  };
  auto readsStdin = [&] {
    const auto operand = firstOperand();
    return !operand || *operand == "-" || *operand == "/dev/stdin" || *operand == "/proc/self/fd/0" ||
           *operand == "/dev/fd/0";
  };
  if (interpreters.contains(cmd) && !nonShellInterpreters.contains(cmd)) {
    if (shellPayload(args)) return false;
    // "-s" reads the commands from the input whatever the operands.
    if (std::any_of(args.begin(), args.end(), [](const std::string& a) {
          return a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find('s') != std::string::npos;
        })) {
      return true;
    }
    return readsStdin();
  }
  if (const auto editor = editorReadsInput(cmd, args)) return *editor;
  if (runsScriptCode(nonShellInterpreters, cmd)) {
    const auto code = inlineCodeArguments(args);
    if (handsInputToShell(code)) return true;
    if (!code.empty()) return false;
    if (std::any_of(args.begin(), args.end(),
                    [](const std::string& a) { return a == "-m" || text::startsWith(a, "-m"); })) {
      return false;
    }
    return readsStdin();
  }
  if (cmd == "at" || cmd == "batch") {
    return std::none_of(args.begin(), args.end(), [](const std::string& a) { return text::startsWith(a, "-f"); });
  }
  if (cmd == "source" || cmd == ".") return readsStdin();
  // A makefile read from the input runs its recipes.
  if (cmd == "make" || cmd == "gmake") {
    for (std::size_t k = 0; k + 1 < args.size(); ++k) {
      if ((args[k] == "-f" || args[k] == "--file") && (args[k + 1] == "-" || args[k + 1] == "/dev/stdin")) return true;
    }
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "-f-" || a == "--file=-"; });
  }
  if (sshFamily.contains(cmd) && cmd != "scp" && cmd != "sftp") {
    const auto remote = SSHRemoteCommand::parse(args);
    const auto host = SSHRemoteCommand::walk(args).host;
    if (!host) return false;
    if (remoteHost) *remoteHost = *host;
    if (!remote) return true;
    if (depth > maxUnwrapDepth) return false;
    const auto stages = Tokenizer::splitPipeline(Tokenizer::tokenize(remote->command));
    return !stages.empty() &&
           runsItsInput(effectiveCommand(wordsOutsideRedirections(stages.back())), nullptr, depth + 1);
  }
  return false;
}

namespace {

// What an earlier part of the line prints into a pipe: the literals of its
// echo and printf commands, whether it downloads, and whether anything else
// printed there.
struct Printed {
  Words literals;
  bool download = false;
  bool unreadable = false;
};

}  // namespace

// The functions the line defines, each with its body.
std::vector<std::pair<std::string, std::string>> SecurityValidator::functionBodies(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  if (text.find("()") == std::string_view::npos && text.find("function") == std::string_view::npos) return out;
  static const LazyRegex definition(
      "(?:function\\s+([^\\s(){}|&;<>]+)\\s*(?:\\(\\))?|(?<![^\\s;&|(){}])([^\\s(){}|&;<>'\"]+)\\s*\\(\\))\\s*[{(]([^}]{0,2048})");
  for (const auto& m : definition->allMatches(text)) {
    out.emplace_back(std::string(m.hasGroup(1) ? m.text(text, 1) : m.text(text, 2)), std::string(m.text(text, 3)));
  }
  return out;
}

// Text that reaches a pipeline's later stages: what a downloader fetched,
// what echo or printf print, a here-string copied through, what a group or
// a function of the line prints. A stage that runs its input as code runs
// that text; a download there is a fetched script, a literal is judged as
// commands (or statements, for a database client), and anything else
// (printf escapes, base64, tr, sed, a file) cannot be read in advance and is
// caution at least.
std::optional<RiskAssessment> SecurityValidator::assessPipedInput(const Tokens& tokens, const std::string& text,
                                                                  int depth) const {
  std::optional<RiskAssessment> result;
  auto fold = [&](const RiskAssessment& r) { result = worse(result.value_or(RiskAssessment::safe), r); };
  const auto segments = Tokenizer::splitCommands(tokens);
  static const StringSet passThrough{"cat",    "tee",    "true", ":",    "sponge", "pv",
                                     "buffer", "stdbuf", "head", "tail", "sort",   "uniq"};
  // What one command prints into a pipe, added to `into`.
  auto addPrinted = [&](const EffectiveCommand& e, Printed& into) {
    const auto name = cleanTarget(e.cmd);
    if (downloaders.contains(name)) {
      into.download = true;
    } else if (payloadGenerators.contains(name) || name == "yes") {
      Words operands;
      bool escapes = false;
      for (const auto& a : e.args) {
        if (text::startsWith(a, "-")) {
          if (a.find('e') != std::string::npos) escapes = true;
          continue;
        }
        operands.push_back(a);
      }
      for (const auto& o : operands) {
        if (o.find('$') != std::string::npos || o.find('`') != std::string::npos ||
            ((name == "printf" || escapes) &&
             (o.find('\\') != std::string::npos || o.find('%') != std::string::npos))) {
          into.unreadable = true;
        }
      }
      // A bounded number: a longer feed is unreadable.
      constexpr std::size_t kMaxLiterals = 64;
      if (into.literals.size() + operands.size() + 1 > kMaxLiterals) {
        into.unreadable = true;
        return;
      }
      if (!operands.empty()) into.literals.push_back(join(operands));
      into.literals.insert(into.literals.end(), operands.begin(), operands.end());
    } else if (!name.empty() && name != "}" && name != ")") {
      into.unreadable = true;
    }
  };
  auto printedBy = [&](const Tokens& segmentTokens, Printed& into) {
    for (const auto& stage : Tokenizer::splitPipeline(segmentTokens)) {
      addPrinted(effectiveCommand(wordsOutsideRedirections(stage)), into);
    }
  };
  // The functions of the line, read once each when a call is piped.
  std::map<std::string, std::string, std::less<>> functions;
  bool functionsRead = false;
  std::map<std::string, Printed, std::less<>> printedByFunction;
  auto printedByCall = [&](const std::string& name) -> const Printed* {
    if (!functionsRead) {
      functionsRead = true;
      for (auto& [defined, body] : functionBodies(text)) functions[defined] = std::move(body);  // the last one holds
    }
    if (auto found = printedByFunction.find(name); found != printedByFunction.end()) return &found->second;
    const auto body = functions.find(name);
    if (body == functions.end()) return nullptr;
    Printed p;
    for (const auto& segment : Tokenizer::splitCommands(Tokenizer::tokenize(body->second))) printedBy(segment, p);
    return &printedByFunction.emplace(name, std::move(p)).first->second;
  };
  // What the commands of the group still open have printed: one pass over
  // the line, whatever the number of groups.
  Printed group;
  for (std::size_t segmentIndex = 0; segmentIndex < segments.size(); ++segmentIndex) {
    const auto& segment = segments[segmentIndex];
    // A segment of separators alone splits into no stage at all.
    const auto firstStages = Tokenizer::splitPipeline(segment);
    const auto firstWords = words(firstStages.empty() ? Tokens{} : firstStages.front());
    const bool opensGroup = !firstWords.empty() &&
                            (text::startsWith(firstWords.front(), "{") || text::startsWith(firstWords.front(), "("));
    const bool closesGroup = !firstWords.empty() &&
                             (text::startsWith(firstWords.front(), "}") || text::startsWith(firstWords.front(), ")"));
    const bool piped = std::any_of(segment.begin(), segment.end(),
                                   [](const Tokenizer::Token& t) { return Tokenizer::isOp(t, "|"); });
    if (!piped || !closesGroup) {
      if (opensGroup) group = Printed{};
      if (!piped) {
        printedBy(segment, group);
        continue;
      }
    }
    const auto& stages = firstStages;
    if (stages.size() < 2) continue;
    std::vector<EffectiveCommand> commands;
    commands.reserve(stages.size());
    for (const auto& stage : stages) commands.push_back(effectiveCommand(wordsOutsideRedirections(stage)));
    // Each feeder is read once, in order; what reaches a stage that runs its
    // input is what every stage before it made. The literals are judged once,
    // for the first such stage (later ones get a shell's output, unreadable).
    Printed feed;
    if (closesGroup) {
      feed = std::move(group);
      group = Printed{};
    }
    bool judgedLiterals = false;
    for (std::size_t k = 1; k < stages.size(); ++k) {
      {
        const auto& feeder = commands[k - 1];
        const auto name = cleanTarget(feeder.cmd);
        // Commands that copy their input through unchanged, and nothing.
        // (head, tail, sort and uniq pass whole lines of it.)
        const bool copies = name.empty() || name == "}" || name == ")" ||
                            (passThrough.contains(name) &&
                             std::none_of(feeder.args.begin(), feeder.args.end(),
                                          [](const std::string& a) { return !text::startsWith(a, "-"); }));
        // Here-strings reach the next stage through whatever copies its input
        // (through anything else, base64 -d or tr, they are unreadable).
        const auto strings = hereStrings(stages[k - 1]);
        feed.literals.insert(feed.literals.end(), strings.begin(), strings.end());
        const bool literal = copies && !strings.empty();
        if (const auto* called = name.empty() ? nullptr : printedByCall(name)) {
          feed.literals.insert(feed.literals.end(), called->literals.begin(), called->literals.end());
          feed.download = feed.download || called->download;
          feed.unreadable = feed.unreadable || called->unreadable;
        } else if (!copies && !literal) {
          addPrinted(feeder, feed);
        }
      }
      std::string host;
      const auto consumer = cleanTarget(commands[k].cmd);
      if (isDatabaseClient(consumer) && databaseStatements(consumer, commands[k].args).empty()) {
        // A database client reads its statements from the input.
        for (const auto& candidate : feed.literals) {
          fold(assessDatabaseText(consumer, candidate, commands[k].privileged, depth));
        }
        continue;
      }
      if (!runsItsInput(commands[k], &host, depth)) continue;
      const bool root = commands[k].privileged;
      auto escalate = [&](RiskAssessment r) {
        if (root && r.tier == Tier::destructive) {
          r.findings.emplace_back(kRootSuffix);
          r.tier = Tier::irreversible;
        }
        return host.empty() ? r : escalateForRemote(r, host);
      };
      if (feed.download) {
        fold(lasting(root ? Tier::irreversible : Tier::destructive,
                     root ? "Pipes a downloaded script straight into a root shell (sudo) — runs unseen code with full "
                            "privileges."
                          : "Pipes a downloaded script straight into a shell — runs code you haven't seen."));
        if (!host.empty()) fold(escalateForRemote(lasting(Tier::destructive, kFetched), host));
      }
      if (!judgedLiterals) {
        judgedLiterals = true;
        StringSet seen;
        const auto language = interpreterName(cleanTarget(commands[k].cmd));
        const bool code = runsScriptCode(nonShellInterpreters, language) &&
                          !handsInputToShell(inlineCodeArguments(commands[k].args));
        for (const auto& candidate : feed.literals) {
          if (candidate.empty() || !seen.insert(candidate).second) continue;
          fold(escalate(code ? assessInterpreterCode(language, candidate, root, depth) : assess(candidate, depth + 1)));
        }
      } else if (root || !host.empty()) {
        // A later root or remote shell: what it runs weighs more there.
        fold(escalate(lasting(Tier::caution, kUnreadableInput)));
      }
      if (feed.unreadable) fold(escalate(lasting(Tier::caution, kUnreadableInput)));
    }
    // A piped segment inside a group prints into the group's pipe too.
    if (!closesGroup) printedBy(segment, group);
  }
  return result;
}

namespace {

// "chr(114)" and "String.fromCharCode(114, 109)" written as the literals they
// make, so that the text they build can be read.
std::string withCharCodesAsLiterals(std::string_view code) {
  static const LazyRegex call("\\bchr\\s*\\(\\s*(\\d{1,7})\\s*\\)|fromCharCode\\s*\\(([\\d\\s,]{1,4000})\\)");
  if (code.find("chr") == std::string_view::npos && code.find("fromCharCode") == std::string_view::npos) {
    return std::string(code);
  }
  std::string out;
  std::size_t from = 0;
  for (const auto& m : call->allMatches(code)) {
    out.append(code.substr(from, m.begin() - from));
    std::string chars;
    const auto digits = m.hasGroup(1) ? m.text(code, 1) : m.text(code, 2);
    for (auto piece : text::split(digits, ',')) {
      const auto trimmed = text::trimWhitespace(piece);
      if (trimmed.empty()) continue;
      unsigned long value = 0;
      for (char c : trimmed) {
        if (c >= '0' && c <= '9')
          value = std::min<unsigned long>(value * 10 + static_cast<unsigned long>(c - '0'), 0x10FFFF);
      }
      if (value > 0 && value < 0x80 && value != '"' && value != '\\') chars.push_back(static_cast<char>(value));
    }
    out += "\"" + chars + "\"";
    from = m.end();
  }
  out.append(code.substr(from));
  return out;
}

}  // namespace

// Code for an interpreter: the commands its process-running calls are given
// (its string literals, alone, in runs, and joined as concatenation makes
// them), the folder trees its own deleting calls remove, and caution where
// such a call runs text the code builds in ways that cannot be read here.
RiskAssessment SecurityValidator::assessInterpreterCode(std::string_view language, std::string_view rawCode,
                                                        bool privileged, int depth, bool alwaysRuns) const {
  ++embeddedCodeDepth;
  struct Leave {
    ~Leave() { --embeddedCodeDepth; }
  } leave;
  RiskAssessment result = RiskAssessment::safe;
  if (depth + 1 > maxUnwrapDepth) {
    assessment_limits::reached();
    return tooComplex();
  }
  const auto code = withCharCodesAsLiterals(rawCode);
  auto rooted = [&](RiskAssessment r) {
    if (privileged && r.tier == Tier::destructive) {
      r.findings.emplace_back(kRootSuffix);
      r.tier = Tier::irreversible;
    }
    return r;
  };
  const auto* sink = execSinkRegex();
  // In JavaScript a backquote opens a template, not a command.
  std::string callsOnly;
  if (language == "node") {
    callsOnly = code;
    std::replace(callsOnly.begin(), callsOnly.end(), '`', '"');
  }
  const bool runs = alwaysRuns || (sink != nullptr && sink->matches(language == "node" ? callsOnly : code));
  const auto literals = (runs || code.find("rm") != std::string::npos || code.find("remove") != std::string::npos)
                            ? quotedLiterals(code)
                            : Words{};
  if (runs) {
    Words candidates;
    for (std::size_t k = 0; k < literals.size(); ++k) candidates.push_back(literalRun(literals, k));
    candidates.insert(candidates.end(), literals.begin(), literals.end());
    // "r" + "m -rf /": concatenation joins them with nothing between.
    if (literals.size() > 1) candidates.push_back(text::join(literals, "", 0));
    StringSet seen;
    for (const auto& candidate : candidates) {
      if (candidate.empty() || !seen.insert(candidate).second) continue;
      result = worse(result, rooted(assess(candidate, depth + 1)));
    }
    // Text built at run time and handed to the call.
    static const LazyRegex built(
        "\\bchr\\s*\\(|fromCharCode|\\bdecode\\b|b64decode|base64|unpack|\\bpack\\s*\\(|\\.join\\s*\\(|\\[::-1\\]|"
        "\\breverse\\b|\\bgetattr\\b|__import__|\\beval\\s*\\(|\\bformat\\s*\\(|\\bf[\"']|\\$\\{|#\\{|[\"']\\s*[+.%]|[+.%]\\s*[\"']|"
        "\\bsprintf\\b|\\bconcat\\b|\\bcodecs\\b|\\bbytes\\.fromhex|\\\\x[0-9a-fA-F]{2}|\\btr\\s*\\(");
    if (result.tier < Tier::caution && built->matches(code)) {
      result = worse(
          result, lasting(Tier::caution, "Runs a command that the code builds when it runs — it cannot be checked in "
                                         "advance."));
    }
  }
  // Code fetched and run in one go: "exec(urlopen(…).read())".
  static const LazyRegex runsText(
      "\\b(?:exec|eval|instance_eval|loadstring)\\s*\\(|\\bnew\\s+Function\\b|\\(\\s*eval\\s*\\)|\\beval\\s+\\S");
  static const LazyRegex fetches(
      "urlopen|urllib|\\brequests\\s*\\.\\s*(?:get|post)|\\bhttps?\\.get|\\bfetch\\s*\\(|Net::HTTP|open-uri|"
      "URI\\.open|LWP|HTTP::Tiny|\\bget\\s*\\(\\s*[\"']https?:|axios|httpx|\\bcurl\\b|\\bwget\\b");
  if (runsText->matches(code) && fetches->matches(code)) {
    result = worse(result, rooted(lasting(Tier::destructive, kFetched)));
  }
  // The interpreters' own recursive deletions, judged like "rm -r" of their
  // argument.
  static const LazyRegex deletion(
      "shutil\\s*\\.\\s*rmtree|\\brmtree\\b|remove_tree|FileUtils\\s*\\.\\s*(?:rm_rf|rm_r|remove_dir|remove_entry(?:_secure)?|rmtree)|"
      "\\brm(?:dir)?Sync\\b|\\bfs(?:\\.promises)?\\.rm(?:dir)?\\b|\\bDir\\.rmdir\\b|\\bFileUtils\\.rm\\b");
  if (code.find("rm") != std::string::npos || code.find("remove") != std::string::npos) {
    for (const auto& m : deletion->allMatches(code)) {
      // The call's arguments: up to the ")" that closes it.
      std::size_t open = code.find('(', m.end());
      const auto next = code.find_first_not_of(" \t", m.end());
      std::string_view argsText;
      if (open != std::string::npos && open == next) {
        int level = 0;
        std::size_t close = open;
        for (; close < code.size() && close < open + 4096; ++close) {
          if (code[close] == '(') ++level;
          if (code[close] == ')' && --level == 0) break;
        }
        argsText = std::string_view(code).substr(open + 1, close - open - 1);
      } else {
        argsText = std::string_view(code).substr(m.end(), std::min<std::size_t>(code.size() - m.end(), 256));
      }
      const auto callName = m.text(code, 0);
      // Node's calls and fs.rm remove a tree only when told to; Dir.rmdir
      // and FileUtils.rm never do; the others always do.
      const bool optIn = callName.find("Sync") != std::string_view::npos || text::startsWith(callName, "fs");
      const bool never = callName.find("Dir.rmdir") != std::string_view::npos || callName == "FileUtils.rm";
      const bool recursive = !never && (!optIn || argsText.find("recursive") != std::string_view::npos);
      const auto paths = quotedLiterals(argsText);
      if (paths.empty()) {
        result = worse(result, rooted(lasting(recursive ? Tier::destructive : Tier::caution,
                                              "Deletes a folder tree whose path the code computes when it runs.")));
        continue;
      }
      Words asRm;
      if (recursive) asRm.push_back("-r");
      asRm.push_back(paths.front());
      result = worse(result, rooted(assessDeletion(ParsedArgs(asRm), privileged)));
    }
  }
  return worse(result, assessEmbeddedCode(language, code, privileged, depth));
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
  // "rm -rf /{etc,usr}" deletes /etc and /usr; "{r..r}m" is rm.
  if (std::any_of(stageWords.begin(), stageWords.end(), [](const std::string& w) {
        return w.find('{') != std::string::npos &&
               (w.find(',') != std::string::npos || w.find("..") != std::string::npos);
      })) {
    Words expanded;
    for (const auto& w : stageWords) {
      for (auto& piece : expandBraces(w)) expanded.push_back(std::move(piece));
    }
    auto braced = effectiveCommand(expanded);
    if (braced != effective) out.push_back(std::move(braced));
  }
  // A word ending in ")" is a case pattern ("*)"), not a glob command word;
  // a name of stars alone ("(*)", a zsh glob group) matches every command
  // alike and says nothing of which runs.
  const bool onlyStars = effective.cmd.find_first_not_of('*') == std::string::npos;
  if (effective.cmd.find_first_of("*?[") != std::string::npos && !effective.mayBeCasePattern && !onlyStars) {
    // Read as the unknown program it is (the effective command itself) and as
    // each dangerous name it can match. Each such reading judges the stage's
    // words again, so it is charged to the budget like any nested text: a
    // long line of glob names, however many names each matches, costs a
    // bounded multiple of its length and past that is cut short, never safe.
    std::size_t stageBytes = effective.cmd.size();
    for (const auto& a : effective.args) stageBytes += a.size() + 1;
    for (const auto& verb : globProbeVerbs()) {
      if (fnmatch(effective.cmd.c_str(), verb.c_str(), 0) != 0) continue;
      if (!assessment_limits::charge(stageBytes)) break;
      auto probe = effective;
      probe.cmd = verb;
      if (verb == "sudo") {  // "/usr/bin/sud? rm -rf /" runs rm, as root
        Words wrapped{verb};
        wrapped.insert(wrapped.end(), effective.args.begin(), effective.args.end());
        probe = effectiveCommand(wrapped);
        probe.privileged = true;
      }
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

// `script` with its positional parameters put in: $0 is the first word, "$@"
// and $* the words after it (each quoted as one word).
std::string SecurityValidator::withPositionalParameters(std::string_view script, const Words& words) {
  std::string rest;
  for (std::size_t k = 1; k < words.size(); ++k) {
    if (k > 1) rest.push_back(' ');
    rest += shellquoting::singleQuoted(words[k]);
  }
  std::string out;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '$' || i + 1 >= script.size()) {
      out.push_back(script[i]);
      continue;
    }
    std::size_t k = i + 1;
    const bool braced = script[k] == '{';
    if (braced) ++k;
    if (k >= script.size()) {
      out.push_back(script[i]);
      continue;
    }
    const char c = script[k];
    if ((c == '@' || c == '*' || (c >= '0' && c <= '9')) &&
        (!braced || (k + 1 < script.size() && script[k + 1] == '}'))) {
      // A quoted "$@" stays quoted: drop the quotes around it.
      const bool quotedAround = !out.empty() && out.back() == '"' && k + 1 + (braced ? 1 : 0) < script.size() &&
                                script[k + 1 + (braced ? 1 : 0)] == '"';
      if (quotedAround) out.pop_back();
      if (c == '@' || c == '*') {
        out += rest;
      } else {
        const auto n = static_cast<std::size_t>(c - '0');
        if (n < words.size()) out += shellquoting::singleQuoted(words[n]);
      }
      i = k + (braced ? 1 : 0) + (quotedAround ? 1 : 0);
      continue;
    }
    out.push_back(script[i]);
  }
  return out;
}

// Variables whose value the shell or a tool runs later as a command.
std::optional<std::string> SecurityValidator::heldCommand(std::string_view name, std::string_view value) {
  static const StringSet commands{"GIT_SSH_COMMAND",   "GIT_SSH",     "GIT_PAGER",     "PAGER",
                                  "GIT_EDITOR",        "EDITOR",      "VISUAL",        "GIT_SEQUENCE_EDITOR",
                                  "GIT_EXTERNAL_DIFF", "GIT_ASKPASS", "SSH_ASKPASS",   "GIT_PROXY_COMMAND",
                                  "LESSOPEN",          "LESSCLOSE",   "BASH_ENV",      "ENV",
                                  "PROMPT_COMMAND",    "MANPAGER",    "SYSTEMD_PAGER", "SUDO_ASKPASS",
                                  "BROWSER",           "RPROMPT",     "precmd"};
  if (commands.contains(name)) {
    // less runs "|cmd %s" and "||cmd %s" as a preprocessor.
    while (!value.empty() && value.front() == '|') value.remove_prefix(1);
    return std::string(value);
  }
  // bash imports "BASH_FUNC_f%%=() { …; }" as the function f.
  if (text::startsWith(name, "BASH_FUNC_")) {
    const auto open = value.find('{');
    const auto close = value.rfind('}');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
      return std::string(value.substr(open + 1, close - open - 1));
    }
    return std::string(value);
  }
  // The prompts expand their substitutions each time they are shown.
  if (name == "PS1" || name == "PS2" || name == "PS3" || name == "PS4" || name == "PROMPT" || name == "PS0") {
    if (value.find("$(") != std::string_view::npos || value.find('`') != std::string_view::npos) {
      return "echo " + std::string(value);
    }
  }
  return std::nullopt;
}

namespace {

// Variables that load code into every program started under them: a library
// preloaded, a module required, an agent attached. Their code is no line the
// gate can read.
bool loadsCode(std::string_view name, std::string_view value) {
  if (text::trimWhitespace(value).empty()) return false;
  if (name == "LD_PRELOAD" || name == "LD_AUDIT" || name == "PYTHONSTARTUP") return true;
  auto has = [&](std::initializer_list<std::string_view> pieces) {
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](std::string_view p) { return value.find(p) != std::string_view::npos; });
  };
  if (name == "NODE_OPTIONS") return has({"--require", "-r ", "--import", "--loader", "--experimental-loader"});
  if (name == "PERL5OPT") return has({"-M", "-m", "-I"});
  if (name == "RUBYOPT") return has({"-r"});
  if (name == "JAVA_TOOL_OPTIONS" || name == "_JAVA_OPTIONS" || name == "JDK_JAVA_OPTIONS") {
    return has({"-javaagent", "-agentpath", "-agentlib"});
  }
  return false;
}

}  // namespace

RiskAssessment SecurityValidator::assessStage(const Tokens& tokens, int depth) const {
  const auto stageWords = words(tokens);
  if (stageWords.empty()) return assessRedirects(tokens);
  const auto effective = effectiveCommand(stageWords);
  auto result = assessEffective(tokens, stageWords, effective, depth);
  // Commands held in variables for later: "GIT_SSH_COMMAND=… git fetch",
  // "export PROMPT_COMMAND=…", fish's "set -x GIT_PAGER …".
  for (std::size_t k = 0; k < stageWords.size(); ++k) {
    const auto& w = stageWords[k];
    const auto eq = w.find('=');
    std::optional<std::string> held;
    if (eq != std::string::npos && eq > 0)
      held = heldCommand(std::string_view(w).substr(0, eq), std::string_view(w).substr(eq + 1));
    if (k == 0 && w == "set") {
      std::size_t n = 1;
      while (n < stageWords.size() && text::startsWith(stageWords[n], "-")) ++n;
      if (n + 1 < stageWords.size()) held = heldCommand(stageWords[n], text::join(stageWords, " ", n + 1));
    }
    if (!held && eq != std::string::npos && eq > 0) {
      held = runner_wrappers::heldCommand(std::string_view(w).substr(0, eq), std::string_view(w).substr(eq + 1));
    }
    std::optional<std::pair<std::string, std::string>> setting;
    if (eq != std::string::npos && eq > 0) setting.emplace(w.substr(0, eq), w.substr(eq + 1));
    if (k == 0 && w == "set") {
      std::size_t n = 1;
      while (n < stageWords.size() && text::startsWith(stageWords[n], "-")) ++n;
      if (n + 1 < stageWords.size()) setting.emplace(stageWords[n], text::join(stageWords, " ", n + 1));
    }
    if (setting && loadsCode(setting->first, setting->second)) {
      result = worse(result, RiskAssessment{Tier::caution,
                                            {"Loads code into the programs it starts (" + setting->first +
                                             ") — it cannot be checked in advance."},
                                            true,
                                            std::nullopt});
    }
    if (held && !text::trimWhitespace(*held).empty()) {
      auto r = assess(*held, depth + 1);
      result = worse(result, effective.privileged ? escalatingRemoteExec(r) : r);
    }
  }
  // git's settings given in its environment: GIT_CONFIG_KEY_n with
  // GIT_CONFIG_VALUE_n, and GIT_CONFIG_PARAMETERS ("'key'='value' …").
  if (std::any_of(stageWords.begin(), stageWords.end(),
                  [](const std::string& w) { return text::startsWith(w, "GIT_CONFIG_"); })) {
    std::map<std::string, std::pair<std::string, std::string>, std::less<>> numbered;
    for (const auto& w : stageWords) {
      const auto eq = w.find('=');
      if (eq == std::string::npos) continue;
      const auto name = std::string_view(w).substr(0, eq);
      const auto value = w.substr(eq + 1);
      if (text::startsWith(name, "GIT_CONFIG_KEY_")) numbered[std::string(name.substr(15))].first = value;
      if (text::startsWith(name, "GIT_CONFIG_VALUE_")) numbered[std::string(name.substr(17))].second = value;
      if (name == "GIT_CONFIG_PARAMETERS") {
        const auto pairs = words(Tokenizer::tokenize(value));
        for (const auto& kv : pairs) {
          const auto at = kv.find('=');
          if (at != std::string::npos) {
            result = worse(result, assessGitSetting(kv.substr(0, at), kv.substr(at + 1), effective.privileged, depth));
          }
        }
      }
    }
    for (const auto& [n, kv] : numbered) {
      if (!kv.first.empty()) result = worse(result, assessGitSetting(kv.first, kv.second, effective.privileged, depth));
    }
  }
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
  // "`echo rm` -rf /", "$(printf rm) -rf /": what the generator prints is
  // the command name.
  std::string first = stageWords.front();
  std::size_t restFrom = 1;
  if (text::startsWith(first, "`")) {
    // Outside double quotes the words of a backquoted text stand apart.
    while ((first.size() < 2 || !text::endsWith(first, "`")) && restFrom < stageWords.size()) {
      first += " " + stageWords[restFrom++];
    }
  } else if (text::startsWith(first, "$(")) {
    // And so do those of "$(which rm)", up to the parenthesis that closes it.
    auto open = [](const std::string& w) {
      return std::count(w.begin(), w.end(), '(') - std::count(w.begin(), w.end(), ')');
    };
    for (auto depth = open(first); depth > 0 && restFrom < stageWords.size();) {
      depth += open(stageWords[restFrom]);
      first += " " + stageWords[restFrom++];
    }
  }
  if (text::startsWith(first, "`") || text::startsWith(first, "$(")) {
    const auto inner = substitutions(first);
    if (!inner.empty()) {
      const auto generator = effectiveCommand(words(Tokenizer::tokenize(inner.front())));
      const Words rest(stageWords.begin() + static_cast<std::ptrdiff_t>(restFrom), stageWords.end());
      if (payloadGenerators.contains(generator.cmd)) {
        Words printed;
        for (const auto& a : generator.args) {
          if (!text::startsWith(a, "-")) printed.push_back(a);
        }
        printed.insert(printed.end(), rest.begin(), rest.end());
        if (!printed.empty()) result = worse(result, assess(join(printed), depth + 1));
      } else {
        // "$(which rm)", "$(command -v rm)", "$(basename /bin/rm)": the
        // command could be any word the substitution holds.
        constexpr std::size_t kMaxNames = 8;
        StringSet names;
        for (const auto& w : words(Tokenizer::tokenize(inner.front()))) {
          if (w.empty() || w[0] == '-' || computedAtRunTime(w) || names.size() >= kMaxNames) continue;
          auto name = basename(cleanTarget(w));
          if (name.empty() || !names.insert(name).second) continue;
          Words line{name};
          line.insert(line.end(), rest.begin(), rest.end());
          result = worse(result, assess(join(line), depth + 1));
        }
      }
    }
  }
  // A command name that is computed when the line runs cannot be judged here.
  const bool computed = computedAtRunTime(effective.cmd) ||
                        (effective.cmd.find_first_of("*?[") != std::string::npos && !effective.mayBeCasePattern) ||
                        text::startsWith(first, "`") || text::startsWith(first, "$(");
  if (computed && result.tier < Tier::caution) {
    result = worse(result,
                   lasting(Tier::caution, "The command name is computed when the line runs — it cannot be checked in "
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
  // Help, version, dry-run and listing forms change nothing, whatever they
  // name; as root they still read what only root may.
  if (role_rules::isReadOnlyForm(cmd, args)) {
    if (!privileged) return result;
    return worse(result,
                 lasting(Tier::caution, "Runs as root (sudo) — affects the whole system, not just your files."));
  }

  // A shell's -c text is commands; an interpreter's is its own code (below).
  if (interpreters.contains(cmd) && !nonShellInterpreters.contains(cmd)) {
    if (auto payload = shellPayload(args)) {
      auto r = assess(*payload, depth + 1);
      result = worse(result, privileged ? escalatingRemoteExec(r) : r);
      // The words after the text are its $0, $1, …: "sh -c '"$@"' _ rm -rf /".
      const auto at = std::find(args.begin(), args.end(), *payload);
      if (at != args.end() && at + 1 != args.end() && payload->find('$') != std::string::npos) {
        const Words positional(at + 1, args.end());
        auto withArguments = withPositionalParameters(*payload, positional);
        if (withArguments != *payload) {
          auto p = assess(withArguments, depth + 1);
          result = worse(result, privileged ? escalatingRemoteExec(p) : p);
        }
      }
    }
  }
  // A shell reads its commands from a here-string: "bash <<< 'rm -rf /'".
  // An interpreter, at or batch reads its code from a here-string:
  // "bash <<< 'rm -rf /'", "python3 <<< '…'", "at now <<< '…'".
  const bool shellLike = (interpreters.contains(cmd) && !nonShellInterpreters.contains(cmd)) || cmd == "at" ||
                         cmd == "batch";
  if (shellLike || runsScriptCode(nonShellInterpreters, cmd)) {
    for (const auto& text : hereStrings(tokens)) {
      if (shellLike) {
        auto r = assess(text, depth + 1);
        result = worse(result, privileged ? escalatingRemoteExec(r) : r);
      } else {
        result = worse(result, assessInterpreterCode(cmd, text, privileged, depth));
      }
    }
  }
  const Tier fetchedTier = privileged ? Tier::irreversible : Tier::destructive;
  // "source" and "." run a fetched script in the shell itself.
  if ((interpreters.contains(cmd) || cmd == "source" || cmd == ".") && mentionsDownloadInSubstitution(stageWords)) {
    result = worse(result, lasting(fetchedTier, kFetched));
  }
  // What a process substitution prints, run by the shell itself.
  if ((cmd == "source" || cmd == ".") &&
      std::any_of(stageWords.begin() + 1, stageWords.end(),
                  [](const std::string& w) { return text::startsWith(w, "<(") || text::startsWith(w, "("); })) {
    result = worse(result, lasting(Tier::caution, kUnreadableInput));
  }
  if (cmd == "eval" && !args.empty()) {
    auto r = assess(join(args), depth + 1);
    result = worse(result, privileged ? escalatingRemoteExec(r) : r);
    if (mentionsDownloadInSubstitution(args)) result = worse(result, lasting(fetchedTier, kFetched));
  }
  if (runsScriptCode(nonShellInterpreters, cmd)) {
    // From the stage's own words: unwrapping cuts a leading backquote or
    // bracket off every word, and code may begin with one.
    for (const auto& code : inlineCodeArguments(stageWords)) {
      result = worse(result, assessInterpreterCode(cmd, code, privileged, depth));
    }
    // "deno eval CODE".
    if (codeLanguage(cmd) == "node" && !args.empty() && args.front() == "eval") {
      const auto code = std::find_if(args.begin() + 1, args.end(),
                                     [](const std::string& a) { return !text::startsWith(a, "-"); });
      if (code != args.end()) result = worse(result, assessInterpreterCode(cmd, *code, privileged, depth));
    }
    // Code that is only a variable or a substitution is whatever it holds.
    for (const auto& code : inlineCodeArguments(args)) {
      const auto t = text::trimWhitespace(code);
      if ((text::startsWith(t, "$") && t.find(' ') == std::string_view::npos) || text::startsWith(t, "$(") ||
          text::startsWith(t, "`")) {
        result = worse(
            result, lasting(Tier::caution, "Runs code that is only known when the line runs — it cannot be checked in "
                                           "advance."));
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
  if (isDatabaseClient(cmd)) {
    for (const auto& text : hereStrings(tokens))
      result = worse(result, assessDatabaseText(cmd, text, privileged, depth));
  }
  result = worse(result, assessServiceTools(cmd, args, privileged, depth));
  result = worse(result, assessDestroyingSubcommand(cmd, args, privileged, depth));
  result = worse(result, assessScriptedTools(cmd, args, tokens, privileged, depth));
  if (cmd == "find") result = worse(result, assessFind(args, privileged, depth));
  if (cmd == "fd" || cmd == "fdfind") result = worse(result, assessFd(args, privileged, depth));
  result = worse(result, assessToolCommands(cmd, args, tokens, privileged, depth));
  // An alias body and a trap action are commands the shell runs later.
  if (cmd == "alias") {
    for (const auto& a : args) {
      const auto eq = a.find('=');
      if (eq != std::string::npos && eq > 0) result = worse(result, assess(a.substr(eq + 1), depth + 1));
    }
  }
  if (cmd == "trap") {
    const auto action = std::find_if(args.begin(), args.end(),
                                     [](const std::string& a) { return !text::startsWith(a, "-"); });
    if (action != args.end()) result = worse(result, assess(*action, depth + 1));
  }
  if (cmd == "git") result = worse(result, assessGitConfigCommands(args, privileged, depth));
  result = worse(result, class_rules::assessCommand(*this, cmd, args, privileged, depth));
  // The user's own script named by its path, a function of the line and a
  // case pattern are no programs the lexicon could know.
  const bool ownScript = std::any_of(stageWords.begin(), stageWords.end(), [&](const std::string& w) {
    return w.find('/') != std::string::npos && basename(cleanTarget(w)) == effective.cmd;
  });
  // Names guessed from the literals of interpreter code are no evidence of
  // a program.
  const bool notAProgram = ownScript || effective.mayBeCasePattern || embeddedCodeDepth > 0 ||
                           (definedFunctions != nullptr && definedFunctions->contains(effective.cmd)) ||
                           effective.cmd.find_first_of("(){}*?[]=") != std::string::npos ||
                           text::startsWith(effective.cmd, "#");
  // The lexicon reads the command's own words, not its redirections' targets;
  // what it finds counts where it goes beyond what the rules above found.
  auto plain = effectiveCommand(wordsOutsideRedirections(tokens));
  const auto& lexiconArgs = interpreterName(plain.cmd) == cmd ? plain.args : args;
  auto roles = role_rules::assess(*this, cmd, lexiconArgs, privileged, !notAProgram, depth);
  roles = worse(roles,
                role_rules::assessRunners(*this, wordsOutsideRedirections(tokens), effective.cmd, privileged, depth));
  result = worse(result, assessVerb(cmd, args, parsed, privileged));
  return roles.tier > result.tier ? worse(result, roles) : result;
}

namespace {

// The value of option `name` ("--to-command=CMD", "--to-command CMD") or of
// the short option `letter` ("-I CMD", "-ICMD"), everywhere in `args`.
Words optionValues(const Words& args, std::string_view name, char letter = 0) {
  Words out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    if (!name.empty() && text::startsWith(a, std::string(name) + "=")) out.push_back(a.substr(name.size() + 1));
    if (!name.empty() && a == name && i + 1 < args.size()) out.push_back(args[i + 1]);
    if (letter != 0 && a.size() >= 2 && a[0] == '-' && a[1] == letter) {
      if (a.size() > 2) {
        out.push_back(a.substr(2));
      } else if (i + 1 < args.size()) {
        out.push_back(args[i + 1]);
      }
    }
  }
  return out;
}

// The first operand after a tool's options (awk's program, sed's script).
std::optional<std::string> firstOperand(const Words& args, std::string_view valueLetters) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    if (a == "--") return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
    if (a.size() > 1 && a[0] == '-') {
      if (a.size() == 2 && valueLetters.find(a[1]) != std::string_view::npos) ++i;
      continue;
    }
    return a;
  }
  return std::nullopt;
}

}  // namespace

// Tools that run commands written in their own syntax or options: awk's
// system() and pipes, sed's "e", sqlite3's .shell and .system, vim's "!",
// npm exec -c, tar's and zip's command options, rsync's remote shell.
RiskAssessment SecurityValidator::assessToolCommands(const std::string& cmd, const Words& args, const Tokens& tokens,
                                                     bool privileged, int depth) const {
  static const StringSet tools{"awk",  "gawk",   "mawk", "nawk", "sed",   "gsed", "gdb",  "vim",  "vi",
                               "nvim", "ex",     "view", "gvim", "rvim",  "npm",  "npx",  "pnpm", "yarn",
                               "tar",  "bsdtar", "gtar", "zip",  "rsync", "make", "gmake"};
  RiskAssessment result = RiskAssessment::safe;
  if (!tools.contains(cmd)) return result;
  auto run = [&](const std::string& command) {
    auto r = assess(command, depth + 1);
    result = worse(result, privileged ? escalatingRemoteExec(r) : r);
  };
  static const StringSet awks{"awk", "gawk", "mawk", "nawk"};
  if (awks.contains(cmd)) {
    Words programs = optionValues(args, "--source");
    if (auto p = firstOperand(args, "Ffv")) programs.push_back(*p);
    for (const auto& program : programs) {
      static const LazyRegex runs("\\bsystem\\s*\\(|\\|\\s*\"|\"\\s*\\|\\s*getline|\\|&");
      if (runs->matches(program)) {
        result = worse(result, assessInterpreterCode("awk", program, privileged, depth, /*alwaysRuns=*/true));
      }
    }
  } else if (cmd == "sed" || cmd == "gsed") {
    Words scripts = optionValues(args, "--expression", 'e');
    if (scripts.empty()) {
      if (auto p = firstOperand(args, "f")) scripts.push_back(*p);
    }
    // GNU sed's "e COMMAND" runs COMMAND; "e" alone and the "e" flag of "s"
    // run the pattern space, which cannot be read here.
    static const LazyRegex eCommand("(?:^|[;\\n{}]|^\\d+|/)\\s*e(?:\\s+([^;\\n}]*))?\\s*(?:$|[;\\n}])");
    static const LazyRegex eFlag("^\\s*s(.)(?:(?!\\1).)*\\1(?:(?!\\1).)*\\1[gpIiMm0-9w]*e");
    for (const auto& script : scripts) {
      for (const auto& m : eCommand->allMatches(script)) {
        const auto command = m.text(script, 1);
        if (!text::trimWhitespace(command).empty()) {
          run(std::string(command));
        } else {
          result = worse(result, lasting(Tier::caution, kUnreadableInput));
        }
      }
      if (eFlag->matches(script)) result = worse(result, lasting(Tier::caution, kUnreadableInput));
      // "w FILE" (and the "w" flag of "s") writes FILE, to the end of the line.
      static const LazyRegex wCommand("(?:^|[;\\n{}]|\\d|/|\\$)\\s*[wW]\\s+([^\\n]+)");
      if (script.find('w') != std::string::npos || script.find('W') != std::string::npos) {
        for (const auto& m : wCommand->allMatches(script)) {
          const auto file = text::trimWhitespace(m.text(script, 1));
          if (!file.empty()) run("tee " + shellquoting::singleQuoted(file));
        }
      }
    }
  } else if (cmd == "gdb") {
    // "-ex 'shell CMD'" and "-ex '!CMD'" run CMD; "-ex 'python …'" is code.
    for (const auto& name : {"-ex", "--ex", "-eval-command", "--eval-command", "-iex", "--iex"}) {
      for (auto c : optionValues(args, name)) {
        const auto start = c.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        c.erase(0, start);
        if (text::startsWith(c, "shell ")) run(c.substr(6));
        if (text::startsWith(c, "!")) run(c.substr(1));
        if (text::startsWith(c, "python ") || text::startsWith(c, "pi ")) {
          result = worse(result, assessInterpreterCode("python3", c.substr(c.find(' ') + 1), privileged, depth));
        }
      }
    }
  } else if (cmd == "vim" || cmd == "vi" || cmd == "nvim" || cmd == "ex" || cmd == "view" || cmd == "gvim" ||
             cmd == "rvim") {
    Words commands = optionValues(args, "--cmd", 'c');
    for (const auto& a : args) {
      if (text::startsWith(a, "+") && a.size() > 1) commands.push_back(a.substr(1));
    }
    for (auto c : commands) {
      const auto start = c.find_first_not_of(": \t");
      if (start == std::string::npos) continue;
      c.erase(0, start);
      if (text::startsWith(c, "!")) {
        run(c.substr(1));
      } else if (c.find("system(") != std::string::npos || text::startsWith(c, "terminal") ||
                 text::startsWith(c, "term ")) {
        result = worse(result, assessInterpreterCode("vim", c, privileged, depth, /*alwaysRuns=*/true));
      }
    }
  } else if ((cmd == "npm" || cmd == "npx" || cmd == "pnpm" || cmd == "yarn")) {
    for (const auto& c : optionValues(args, "--call", 'c')) run(c);
  } else if (cmd == "tar" || cmd == "bsdtar" || cmd == "gtar") {
    for (const auto& name :
         {"--to-command", "--use-compress-program", "--info-script", "--new-volume-script", "--rsh-command"}) {
      for (const auto& c : optionValues(args, name)) run(c);
    }
    for (const auto& c : optionValues(args, "", 'I')) run(c);
    for (const auto& action : optionValues(args, "--checkpoint-action")) {
      if (text::startsWith(action, "exec=")) run(action.substr(5));
    }
  } else if (cmd == "zip") {
    for (const auto& c : optionValues(args, "--unzip-command")) run(c);
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == "-TT") run(args[i + 1]);
    }
  } else if (cmd == "rsync") {
    for (const auto& name : {"--rsh", "--rsync-path"}) {
      for (const auto& c : optionValues(args, name)) run(c);
    }
    for (const auto& c : optionValues(args, "", 'e')) run(c);
  } else if (cmd == "make" || cmd == "gmake") {
    // A makefile on the input: its recipes are commands.
    const auto files = optionValues(args, "--file", 'f');
    const bool fromInput = std::any_of(files.begin(), files.end(),
                                       [](const std::string& f) { return f == "-" || f == "/dev/stdin"; });
    if (fromInput) {
      for (const auto& text : hereStrings(tokens)) run(text);
    }
  }
  return result;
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
      std::size_t m = k + 1;
      for (; m < args.size() && args[m] != ";" && args[m] != "+"; ++m) {
        // Unwrapping has already cut the "{" of find's "{}" placeholder.
        if (args[m] == "{}" || args[m] == "}") {
          for (const auto& s : starts) nested.push_back(Tokenizer::Word{s});
        } else {
          nested.push_back(Tokenizer::Word{args[m]});
        }
      }
      result = worse(result, assessRunForFound(std::move(nested), starts, privileged, depth));
      k = m;
    }
  }
  return result;
}

RiskAssessment SecurityValidator::assessRunForFound(Tokens nested, const Words& starts, bool privileged,
                                                    int depth) const {
  if (nested.empty()) return RiskAssessment::safe;
  if (privileged) nested.insert(nested.begin(), Tokenizer::Word{"sudo"});
  auto result = depth + 1 > maxUnwrapDepth ? assess(join(words(nested)), depth + 1) : assessStage(nested, depth + 1);
  // A deletion there removes everything matched below the start paths:
  // judged like a recursive deletion of them.
  const auto run = effectiveCommand(words(nested));
  static const StringSet deleters{"rm", "unlink", "shred", "srm", "rmdir", "wipe"};
  if (deleters.contains(run.cmd)) {
    Words asRm{"-r"};
    asRm.insert(asRm.end(), starts.begin(), starts.end());
    result = worse(result, assessDeletion(ParsedArgs(asRm), privileged || run.privileged));
  }
  return result;
}

// fd runs the command after -x/--exec once per result and after
// -X/--exec-batch once for them all; "{}", "{/}", "{//}", "{.}" and "{/.}"
// stand for what it finds below its search paths.
RiskAssessment SecurityValidator::assessFd(const Words& args, bool privileged, int depth) const {
  static const StringSet valued{"-E",
                                "--exclude",
                                "-e",
                                "--extension",
                                "-t",
                                "--type",
                                "-d",
                                "--max-depth",
                                "--min-depth",
                                "--exact-depth",
                                "-S",
                                "--size",
                                "--changed-within",
                                "--changed-before",
                                "--changed-after",
                                "--newer",
                                "--older",
                                "-o",
                                "--owner",
                                "-j",
                                "--threads",
                                "--max-results",
                                "-c",
                                "--color",
                                "--path-separator",
                                "--format",
                                "--batch-size",
                                "--ignore-file",
                                "--base-directory",
                                "--and",
                                "--search-path",
                                "--exec-batch-size"};
  Words operands, searchPaths;
  std::optional<std::size_t> runAt;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const auto& a = args[k];
    if (a == "-x" || a == "--exec" || a == "-X" || a == "--exec-batch") {
      runAt = k + 1;
      break;
    }
    if (a == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end());
      break;
    }
    if (valued.contains(a) && k + 1 < args.size()) {
      if (a == "--search-path") searchPaths.push_back(args[k + 1]);
      ++k;
    } else if (text::startsWith(a, "--search-path=")) {
      searchPaths.push_back(a.substr(std::string_view("--search-path=").size()));
    } else if (a.empty() || a[0] != '-') {
      operands.push_back(a);
    }
  }
  if (!runAt) return RiskAssessment::safe;
  if (operands.size() > 1) searchPaths.insert(searchPaths.end(), operands.begin() + 1, operands.end());
  if (searchPaths.empty()) searchPaths.push_back(".");
  Tokens nested;
  for (std::size_t m = *runAt; m < args.size() && args[m] != ";"; ++m) {
    const auto& w = args[m];
    // Unwrapping may have cut the "{" of a placeholder.
    const bool placeholder = w == "{}" || w == "}" || w == "{/}" || w == "/}" || w == "{//}" || w == "//}" ||
                             w == "{.}" || w == ".}" || w == "{/.}" || w == "/.}";
    if (placeholder) {
      for (const auto& s : searchPaths) nested.push_back(Tokenizer::Word{s});
    } else {
      nested.push_back(Tokenizer::Word{w});
    }
  }
  // With no placeholder fd appends each result.
  const bool named = std::any_of(args.begin() + static_cast<std::ptrdiff_t>(*runAt), args.end(),
                                 [](const std::string& w) { return w.find('}') != std::string::npos; });
  if (!named) {
    for (const auto& s : searchPaths) nested.push_back(Tokenizer::Word{s});
  }
  return assessRunForFound(std::move(nested), searchPaths, privileged, depth);
}

// A git setting whose value git runs as a command.
RiskAssessment SecurityValidator::assessGitSetting(std::string key, const std::string& value, bool privileged,
                                                   int depth) const {
  static const StringSet commandKeys{
      "core.sshcommand",   "core.pager",      "core.editor",     "core.fsmonitor",
      "core.askpass",      "sequence.editor", "diff.external",   "gpg.program",
      "core.hookspath",    "merge.tool",      "diff.tool",       "interactive.difffilter",
      "credential.helper", "core.gitproxy",   "gpg.ssh.program", "web.browser"};
  RiskAssessment result = RiskAssessment::safe;
  auto judge = [&](const std::string& command) {
    auto r = assess(command, depth + 1);
    result = worse(result, privileged ? escalatingRemoteExec(r) : r);
  };
  key = text::asciiLowercase(key);
  if (text::startsWith(key, "alias.")) {
    if (text::startsWith(value, "!")) {
      judge(value.substr(1));
    } else {
      judge("git " + value);
    }
  } else if (text::startsWith(key, "pager.") || text::startsWith(key, "difftool.") ||
             text::startsWith(key, "mergetool.") || text::endsWith(key, ".textconv") ||
             text::endsWith(key, ".command") || text::endsWith(key, ".clean") || text::endsWith(key, ".smudge") ||
             text::endsWith(key, ".process") || text::endsWith(key, ".cmd")) {
    judge(value);
  } else if (commandKeys.contains(key)) {
    if (key == "credential.helper" || key == "core.hookspath") {
      if (text::startsWith(value, "!"))
        judge(value.substr(1));
      else if (key == "credential.helper" && text::startsWith(value, "/"))
        judge(value);
    } else {
      judge(value);
    }
  }
  return result;
}

// git runs the text of some settings: "!" aliases (others are git
// commands), the command-valued keys, pager.<cmd>, a "!" credential helper,
// whether given with -c or stored with "git config" for later; and the
// programs of --upload-pack, --receive-pack, --exec and "ext::" addresses.
RiskAssessment SecurityValidator::assessGitConfigCommands(const Words& args, bool privileged, int depth) const {
  RiskAssessment result = RiskAssessment::safe;
  auto judge = [&](const std::string& command) {
    auto r = assess(command, depth + 1);
    result = worse(result, privileged ? escalatingRemoteExec(r) : r);
  };
  auto setting = [&](const std::string& key, const std::string& value) {
    result = worse(result, assessGitSetting(key, value, privileged, depth));
  };
  std::size_t i = 0;
  for (; i < args.size() && text::startsWith(args[i], "-"); ++i) {
    if (args[i] == "-c" && i + 1 < args.size()) {
      const auto& kv = args[++i];
      const auto eq = kv.find('=');
      if (eq != std::string::npos) setting(kv.substr(0, eq), kv.substr(eq + 1));
    } else if (args[i] == "-C" || args[i] == "--git-dir" || args[i] == "--work-tree" || args[i] == "--namespace") {
      ++i;
    }
  }
  if (i >= args.size()) return result;
  const auto& sub = args[i];
  if (sub == "config") {
    Words operands;
    for (std::size_t k = i + 1; k < args.size(); ++k) {
      const auto& a = args[k];
      if (a == "-f" || a == "--file" || a == "--blob" || a == "--type") {
        ++k;
      } else if (!text::startsWith(a, "-")) {
        operands.push_back(a);
      }
    }
    if (!operands.empty() && (operands.front() == "set" || operands.front() == "--add"))
      operands.erase(operands.begin());
    if (operands.size() >= 2) setting(operands[0], operands[1]);
  }
  for (std::size_t k = i + 1; k < args.size(); ++k) {
    const auto& a = args[k];
    for (std::string_view name : {"--upload-pack", "--receive-pack", "--exec"}) {
      if (text::startsWith(a, std::string(name) + "=")) judge(a.substr(name.size() + 1));
      if (a == name && k + 1 < args.size()) judge(args[k + 1]);
    }
    if ((sub == "clone" || sub == "fetch" || sub == "ls-remote" || sub == "pull" || sub == "archive") && a == "-u" &&
        k + 1 < args.size()) {
      judge(args[k + 1]);
    }
    // "ext::CMD ARGS": unescaped spaces part the words, "% " is a space
    // inside one, "%%" a percent sign and "%s" the service's name.
    const auto ext = a.find("ext::");
    if (ext != std::string::npos) {
      Words argv(1);
      const auto body = a.substr(ext + 5);
      for (std::size_t c = 0; c < body.size(); ++c) {
        if (body[c] == '%' && c + 1 < body.size()) {
          const char n = body[++c];
          argv.back() += (n == 's' || n == 'S') ? std::string("git-upload-pack") : std::string(1, n);
        } else if (body[c] == ' ') {
          argv.emplace_back();
        } else {
          argv.back().push_back(body[c]);
        }
      }
      std::string command;
      for (const auto& w : argv) {
        if (w.empty()) continue;
        if (!command.empty()) command.push_back(' ');
        command += shellquoting::singleQuoted(w);
      }
      judge(command);
    }
  }
  return result;
}

}  // namespace korvex
