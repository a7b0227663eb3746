// The wrappers in front of a command, the code a command carries, and the
// substitutions that run while the line is expanded.

#include <algorithm>
#include <map>

#include "KorvexSafety/SecurityValidator.hpp"
#include "KorvexSafety/ShellQuoting.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"
#include "Platform/Utf8.hpp"

namespace korvex {

namespace {

using Words = std::vector<std::string>;

// Answers the last non-empty piece between slashes: "/usr/bin/sudo" and "sudo" both give "sudo". A
// word of slashes alone gives an empty string, which basename turns back into the word itself.
std::string lastSlashPiece(std::string_view word) {
  std::string last;
  for (auto piece : text::split(word, '/')) {
    if (!piece.empty()) last = std::string(piece);
  }
  return last;
}

// "^[A-Za-z_][A-Za-z0-9_]*=", checked by hand: it runs for every word.
bool isAssignment(std::string_view word) {
  auto isStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (word.empty() || !isStart(word[0])) return false;
  for (std::size_t i = 1; i < word.size(); ++i) {
    const char c = word[i];
    if (c == '=') return true;
    // Digits count from the second character on: "A1=x" is an assignment, "1A=x" and "--a=x" are
    // not.
    if (!isStart(c) && !(c >= '0' && c <= '9')) return false;
  }
  return false;
}

struct WrapperOptions {
  std::string_view shortValues;  // letters whose value is attached or next
  StringSet longValues;          // long names whose value may be the next word
};

// How many words the option word `w` takes: 2 when its value is the next word.
std::size_t optionStep(std::string_view w, const WrapperOptions& options) {
  // Callers pass a word of two or more characters that starts with "-" and is not "--".
  // "--user=root" carries its value and takes one word, "--user root" takes two. A long option
  // whose value is the next word has to be in longValues, or that value is read as the command.
  if (w.size() > 2 && w[1] == '-') {
    const auto name = w.substr(2);
    const bool attached = name.find('=') != std::string_view::npos;
    return (!attached && options.longValues.contains(name)) ? 2 : 1;
  }
  // A cluster is read up to its first value letter, because whatever follows that letter is the
  // value. With the letters of privilegeOptions, "-nu" ends in u and takes the next word as well,
  // while "-uroot" holds its value and takes one word.
  for (std::size_t k = 1; k < w.size(); ++k) {
    if (options.shortValues.find(w[k]) != std::string_view::npos) return k + 1 == w.size() ? 2 : 1;
  }
  return 1;
}

// Skips the options of a wrapper from `i`, with their values; stops after
// "--" or at the first word that is not an option. Answers the new index.
std::size_t skipOptions(const Words& words, std::size_t i, const WrapperOptions& options) {
  while (i < words.size()) {
    const auto& w = words[i];
    if (w == "--") return i + 1;
    // A lone "-" is not an option here, so it ends the skipping.
    if (w.size() < 2 || w[0] != '-') return i;
    i += optionStep(w, options);
  }
  return i;
}

bool isNumber(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// sudo, doas, pkexec and run0 share this table, so a letter listed for one of them takes a value
// for all four.
const WrapperOptions& privilegeOptions() {
  static const WrapperOptions table{"ugCDhprtUT",
                               {"user", "group", "close-from", "chdir", "host", "prompt", "role", "type",
                                "other-user", "command-timeout"}};
  return table;
}

// Wrappers that run the rest of the line as a command, with their options.
const std::map<std::string, WrapperOptions, std::less<>>& plainWrappers() {
  // Even an empty option set skips words that start with "-": "command -p rm x" goes on to "rm".
  // The key is the name without its folder, so "/usr/bin/nice" is found too.
  static const std::map<std::string, WrapperOptions, std::less<>> table{
      {"command", {"", {}}},
      {"builtin", {"", {}}},
      {"nohup", {"", {}}},
      {"exec", {"a", {}}},
      {"nice", {"n", {"adjustment"}}},
      {"time", {"fo", {"format", "output"}}},
      {"timeout", {"ks", {"kill-after", "signal"}}},
      {"stdbuf", {"ioe", {"input", "output", "error"}}},
      {"ionice", {"cnpu", {"class", "classdata", "pid", "pgid", "uid"}}},
      {"setsid", {"", {}}},
      {"chrt", {"TPD", {"sched-runtime", "sched-deadline", "sched-period"}}},
      {"taskset", {"", {}}},
      {"xargs", {"adEILnPs", {"arg-file", "delimiter", "max-args", "max-procs", "max-chars", "process-slot-var"}}},
      // Shell words that stand in front of a command.
      {"then", {"", {}}},
      {"do", {"", {}}},
      {"else", {"", {}}},
      {"elif", {"", {}}},
      {"if", {"", {}}},
      {"while", {"", {}}},
      {"until", {"", {}}},
      {"!", {"", {}}},
      {"coproc", {"", {}}},
      {"noglob", {"", {}}},
      {"nocorrect", {"", {}}},
      {"busybox", {"", {}}},
      // fish's words in front of a command
      {"and", {"", {}}},
      {"or", {"", {}}},
      {"not", {"", {}}},
      {"begin", {"", {}}},
  };
  return table;
}

}  // namespace

std::vector<std::string> SecurityValidator::words(const Tokenizer::Tokens& tokens) {
  Words out;
  // Tokens of other kinds drop out, so the words on either side of one become neighbours.
  for (const auto& t : tokens) {
    if (const auto* w = std::get_if<Tokenizer::Word>(&t)) out.push_back(w->text);
  }
  return out;
}

std::string SecurityValidator::stripLeadingGroupTokens(std::string_view word) {
  // "({rm" gives "rm". A word made of these characters alone gives an empty string, which
  // effectiveCommand drops.
  const auto first = word.find_first_not_of("({`");
  return first == std::string_view::npos ? std::string() : std::string(word.substr(first));
}

std::string SecurityValidator::basename(std::string_view word) {
  auto last = lastSlashPiece(word);
  return last.empty() ? std::string(word) : last;
}

// Peels wrappers off the front until a real command word is left. A branch either moves i forward
// and looks again, so wrappers nest in any order, or fills the result and returns. "A=1 sudo -u
// root nice -n 5 /bin/rm x" passes the assignment, sets privileged at sudo, skips "-u root", then
// nice with "-n 5", and answers cmd "rm" with args "x". privileged is never reset once it is set.
SecurityValidator::EffectiveCommand SecurityValidator::effectiveCommand(const std::vector<std::string>& input) {
  Words words;
  for (const auto& w : input) {
    auto stripped = stripLeadingGroupTokens(w);
    // zsh's anonymous function "(){ …; }" or "() cmd" runs its body at once.
    while (stripped.size() > 1 && stripped[0] == ')') {
      // "(){rm" loses "(" first, then ")" and "{", which leaves "rm". A lone ")" stays: it is what
      // remains of "()", and the "NAME ()" test further down looks for it.
      stripped = stripLeadingGroupTokens(std::string_view(stripped).substr(1));
    }
    if (!stripped.empty()) words.push_back(std::move(stripped));
  }
  EffectiveCommand result;
  std::size_t i = 0;
  while (i < words.size()) {
    const auto& w = words[i];
    if (isAssignment(w)) {
      ++i;
      continue;
    }
    const auto name = lastSlashPiece(w);
    if (name == "sudo" || name == "doas" || name == "pkexec" || name == "run0") {
      result.privileged = true;
      // With -s or -i the command words go to root's shell, joined.
      bool viaShell = false;
      const auto start = i + 1;
      i = skipOptions(words, start, privilegeOptions());
      for (std::size_t k = start; k < i; ++k) {
        const auto& o = words[k];
        if (o == "--shell" || o == "--login" ||
            (o.size() > 1 && o[1] != '-' && o[0] == '-' && o.find_first_of("si") != std::string::npos)) {
          viaShell = true;
        }
      }
      // Without a command word "sudo -s" just opens a shell, so there is nothing to join and the
      // main loop ends with privileged set.
      if (viaShell && i < words.size() && !isAssignment(words[i])) {
        std::string joined;
        for (std::size_t k = i; k < words.size(); ++k) {
          if (k > i) joined.push_back(' ');
          joined += words[k];
        }
        // Answered in the form that dashCArgument reads: "sudo -s rm -rf x" becomes cmd "sh" with
        // args "-c" and "rm -rf x".
        result.cmd = "sh";
        result.args = {"-c", joined};
        return result;
      }
      continue;
    }
    if (name == "su") {
      // su runs its -c text in root's shell: the same as a privileged sh -c.
      result.privileged = true;
      // The search covers all words after su, since a user name or other options may stand before
      // -c. The first payload found wins.
      for (std::size_t k = i + 1; k < words.size(); ++k) {
        const auto& a = words[k];
        std::optional<std::string> payload;
        if ((a == "-c" || a == "--command" || a == "--session-command") && k + 1 < words.size()) {
          payload = words[k + 1];
        } else if (text::startsWith(a, "--command=") || text::startsWith(a, "--session-command=")) {
          // Cuts at the first "=", so "--command=A=1 id" keeps "A=1 id" whole.
          payload = a.substr(a.find('=') + 1);
        } else if (a.size() > 2 && text::startsWith(a, "-c")) {
          payload = a.substr(2);
        }
        if (payload) {
          result.cmd = "sh";
          result.args = {"-c", *payload};
          return result;
        }
      }
      // No payload was found, so su itself is the command: "su - bob" gives args "-" and "bob".
      result.cmd = "su";
      result.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
      return result;
    }
    if (name == "watch") {
      // watch hands its words to a shell, joined.
      static const WrapperOptions watchOptions{"nq", {"interval", "equexit"}};
      const auto rest = skipOptions(words, i + 1, watchOptions);
      // A bare "watch" has no command; the result then carries at most the privileged flag.
      if (rest >= words.size()) break;
      std::string joined;
      for (std::size_t k = rest; k < words.size(); ++k) {
        if (k > rest) joined.push_back(' ');
        joined += words[k];
      }
      result.cmd = "sh";
      result.args = {"-c", joined};
      return result;
    }
    if (name == "env") {
      // env needs a loop of its own because its options, variables and -S texts may be mixed
      // before the command.
      ++i;
      while (i < words.size()) {
        const auto& a = words[i];
        if (a == "--") {
          ++i;
          break;
        }
        // A lone "-" is env's short form of -i. It is taken here because the option test below
        // asks for two characters.
        if (a == "-") {
          ++i;
          continue;
        }
        // -S and --split-string carry the command line itself.
        std::optional<std::string> split;
        std::size_t consumed = 1;
        if ((a == "-S" || a == "--split-string") && i + 1 < words.size()) {
          split = words[i + 1];
          consumed = 2;
        } else if (text::startsWith(a, "--split-string=")) {
          // 15 is the length of "--split-string=".
          split = a.substr(15);
        } else if (a.size() > 2 && text::startsWith(a, "-S")) {
          split = a.substr(2);
        }
        if (split) {
          // The tokenized text takes the place of the option, and the loop reads again from the
          // same index, so variables and options inside it count as env's own. With "-S 'A=1 rm
          // x'" the words at i become "A=1", "rm" and "x"; "A=1" is skipped and "rm" ends the
          // loop. The erase invalidates a, so nothing after it may use a; split is a copy.
          Words spliced = SecurityValidator::words(Tokenizer::tokenize(*split));
          words.erase(words.begin() + static_cast<std::ptrdiff_t>(i),
                      words.begin() + static_cast<std::ptrdiff_t>(i + consumed));
          words.insert(words.begin() + static_cast<std::ptrdiff_t>(i), spliced.begin(), spliced.end());
          continue;
        }
        if (a.size() >= 2 && a[0] == '-') {
          static const WrapperOptions envOptions{"uC", {"unset", "chdir"}};
          i += optionStep(a, envOptions);
          continue;
        }
        // env takes any word with "=" as a variable, so "a.b=1" is skipped here although
        // isAssignment rejects it.
        if (a.find('=') != std::string::npos) {
          ++i;
          continue;
        }
        break;
      }
      continue;
    }
    if (const auto wrapper = plainWrappers().find(name); wrapper != plainWrappers().end()) {
      // For "timeout -k 5 10 rm x" this skips "-k" and its value 5 and stops at 10; the duration
      // is then passed as a positional, which leaves "rm".
      i = skipOptions(words, i + 1, wrapper->second);
      // These take a positional before the command: a duration, a
      // priority, a CPU mask.
      if (name == "timeout" && i < words.size()) ++i;
      // The number test keeps the command in place when no priority is given.
      if (name == "chrt" && i < words.size() && isNumber(words[i])) ++i;
      // In "taskset -c 0,1 rm x" the option table has no value letters, so "-c" is skipped alone
      // and "0,1" is passed here, just as a plain mask would be.
      if (name == "taskset" && i < words.size()) ++i;
      if (name == "xargs" && i >= words.size()) {
        result.cmd = "echo";  // what xargs runs by default
        return result;
      }
      continue;
    }
    if (name == "case") {
      // "case WORD in": the command follows the pattern.
      auto in = std::find(words.begin() + static_cast<std::ptrdiff_t>(i), words.end(), "in");
      // Without "in" all words are used up and no command is found.
      i = in == words.end() ? words.size() : static_cast<std::size_t>(in - words.begin()) + 1;
      continue;
    }
    if (name == "function") {
      // "{" was already dropped as a group token, so in "function f { rm x" the index lands on
      // "rm". It may also land past the end, which ends the loop.
      i += 2;  // "function NAME": the body follows
      continue;
    }
    if (w.size() > 2 && text::endsWith(w, "()")) {
      ++i;  // "NAME()" defines a function; its body follows
      continue;
    }
    // "()" was cut down to ")" when the words were stripped, hence the comparison with a single
    // parenthesis.
    if (i + 1 < words.size() && words[i + 1] == ")") {
      i += 2;  // "NAME ()"
      continue;
    }
    auto commandWord = std::string_view(w);
    // zsh's "=name" is the path of the command name.
    if (commandWord.size() > 1 && commandWord[0] == '=') commandWord.remove_prefix(1);
    // "a)" may be a case pattern, with the real command in args, or the end of a group such as
    // "(a)", whose opening parenthesis is already gone. The flag leaves that open, and cmd becomes
    // "a" in both cases. A word that starts with "$(" owns its parenthesis and keeps it.
    if (text::endsWith(commandWord, ")") && !text::startsWith(commandWord, "$(")) {
      result.mayBeCasePattern = true;
      while (!commandWord.empty() && commandWord.back() == ')') commandWord.remove_suffix(1);
    }
    result.cmd = basename(commandWord);
    result.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    return result;
  }
  // Reached when wrappers and assignments used up all words; privileged may still be set.
  return result;
}

// Frees a path or name from the shell marks around it: "$(/tmp/x);" loses "$(" in front, then ";"
// and ")" behind, and gives "/tmp/x".
std::string SecurityValidator::cleanTarget(std::string_view word) {
  auto s = stripLeadingGroupTokens(word);
  std::string_view v = s;
  if (text::startsWith(v, "$(")) v.remove_prefix(2);
  while (!v.empty() && (v.back() == ')' || v.back() == '}' || v.back() == ';' || v.back() == '`')) v.remove_suffix(1);
  return std::string(v);
}

// Finds the script text of a shell's -c, also inside a cluster such as "-lc". The first all-letter
// cluster with a c decides: if nothing but options follows it, the answer is empty and later words
// are not tried. For "-lc -o pipefail -- id", "-o" skips its value, "--" ends the options and "id"
// is the answer.
std::optional<std::string> SecurityValidator::dashCArgument(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const auto& a = args[i];
    if (a.size() < 2 || a[0] != '-' || a[1] == '-') continue;
    bool letters = true;
    text::forEachScalar(std::string_view(a).substr(1), [&](char32_t c, std::size_t, std::size_t) {
      if (!text::isLetter(c)) letters = false;
    });
    if (!letters || a.find('c') == std::string::npos) continue;
    // The payload is the first word after the options that follow -c; "--"
    // ends them, and -o/-O take a value.
    for (std::size_t k = i + 1; k < args.size(); ++k) {
      const auto& b = args[k];
      if (b == "--") return k + 1 < args.size() ? std::optional(args[k + 1]) : std::nullopt;
      if (b.size() >= 2 && (b[0] == '-' || b[0] == '+')) {
        // Testing the last letter covers clusters too: "-eo" takes the next word as its value,
        // just as "-o" does.
        if (b.back() == 'o' || b.back() == 'O') ++k;
        continue;
      }
      return b;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Collects what may be program text given to an interpreter. No interpreter name comes in, so one
// letter set has to serve them all and an answer is a candidate, not certain code: "-Foo" gives
// "oo". Texts after --eval and --command come first, then those of the short options in word
// order.
std::vector<std::string> SecurityValidator::inlineCodeArguments(const std::vector<std::string>& args) {
  Words out;
  for (const char* flag : {"--eval", "--command"}) {
    const auto it = std::find(args.begin(), args.end(), flag);
    if (it != args.end() && it + 1 != args.end()) out.push_back(*(it + 1));
  }
  static constexpr std::string_view codeLetters = "ceErRFp";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    if (a.size() < 2 || a[0] != '-' || a[1] == '-') continue;
    std::size_t k = 1;
    while (k < a.size()) {
      const auto d = text::decodeUtf8At(a, k);
      if (!text::isLetter(d.scalar)) break;
      if (d.length == 1 && codeLetters.find(a[k]) != std::string_view::npos) {
        // Text attached to the letter is the code, otherwise the next word is: "-ne" passes n,
        // finds e at the end and takes the word after it.
        if (k + 1 < a.size()) {
          out.push_back(a.substr(k + 1));
        } else if (i + 1 < args.size()) {
          out.push_back(args[i + 1]);
        }
        break;
      }
      // Moves by the length of the whole character, so a letter of several bytes is never split.
      k += d.length;
    }
  }
  return out;
}

std::vector<std::string> SecurityValidator::quotedLiterals(std::string_view code) {
  static const LazyRegex doubleQuoted("\"([^\"]*)\"");
  static const LazyRegex singleQuoted("'([^']*)'");
  Words out;
  // Two separate passes, so the answers are not in text order and a literal inside another is
  // found as well: from "sh 'id'" in double quotes come first sh 'id' and then id.
  for (const auto* pattern : {&doubleQuoted, &singleQuoted}) {
    for (const auto& m : (*pattern)->allMatches(code)) out.emplace_back(m.text(code, 1));
  }
  return out;
}

bool SecurityValidator::mentionsDownloadInSubstitution(const std::vector<std::string>& words) {
  static const LazyRegex pattern("(\\$\\(|`|\\()\\s*(sudo\\s+|env\\s+)?(curl|wget|fetch)\\b");
  // The words are joined so that the pattern can reach across them: "$(sudo" and "curl" match just
  // together. The plain "(" in the pattern also covers "<(curl".
  std::string joined;
  for (const auto& w : words) {
    if (!joined.empty()) joined.push_back(' ');
    joined += w;
  }
  return pattern->matches(joined);
}

// Null when the pattern did not compile, so callers must test the pointer. The regex is a static
// of this function: the pointer stays usable and must not be deleted. The last alternative takes a
// call without parentheses at the start of a statement, as in "; system 'id'".
const Regex* SecurityValidator::execSinkRegex() {
  static const LazyRegex pattern(
      "os\\.system|os\\.popen|os\\.exec|os\\.spawn|posix_spawn|subprocess|pty\\.spawn|child_process|exec[A-Za-z]*\\s*"
      "\\(|spawn[A-Za-z]*\\s*\\(|shell_exec|passthru|proc_open|IO\\.popen|Open3|do\\s+shell\\s+script|`|\\bsystem\\s*"
      "\\(|\\bpopen\\s*\\(|\\bqx\\b|%x[\\(\\{\\[/!|]|(?:^|[;{(&|\\n])\\s*(?:system|exec)\\s*['\"]");
  const Regex& regex = *pattern;
  return regex.isValid() ? &regex : nullptr;
}

namespace {

// Finds the command and process substitutions of a line as the shell will
// expand them: single-quoted and $'…' text is literal; double-quoted text and
// the documents of unquoted here-documents expand; quoted documents do not.
class SubstitutionScanner {
 public:
  // Keeps a view, so the text must outlive the scanner.
  explicit SubstitutionScanner(std::string_view s) : s_(s) {}

  // Call it once: the found texts are moved out, while spans() can be read afterwards. A step must
  // answer an index beyond the one it was given, or this loop would not end.
  Words run() {
    std::size_t i = 0;
    while (i < s_.size()) i = normal(i);
    return std::move(out_);
  }

  // Where the command substitutions stand (outermost only), in order.
  const std::vector<std::pair<std::size_t, std::size_t>>& spans() const { return spans_; }

 private:
  // Past the end it gives a null character, so looking ahead needs no bounds checks.
  char at(std::size_t k) const { return k < s_.size() ? s_[k] : '\0'; }

  // One step outside quotes; answers the next index.
  std::size_t normal(std::size_t i) {
    namespace sq = shellquoting;
    const char c = s_[i];
    if (c == '\\') return i + 1 + sq::scalarLength(s_, i + 1);
    if (c == '\'') {
      const auto close = s_.find('\'', i + 1);
      return close == std::string_view::npos ? s_.size() : close + 1;
    }
    // Has to be caught at the "$": one step later the quote would look like a plain single quote,
    // and an escaped quote inside would end it too early.
    if (c == '$' && at(i + 1) == '\'') return sq::skipAnsiC(s_, i + 2);
    if (c == '"') {
      i += 1;
      while (i < s_.size() && s_[i] != '"') i = expanding(i);
      return i + 1;
    }
    // Process substitutions and bare groups are collected as commands but get no span, so
    // withoutCommandSubstitutions leaves them in the text.
    if ((c == '<' || c == '>') && at(i + 1) == '(') return extractParenthesised(i + 2);
    // fish's "(cmd)" is a command substitution; in bash and zsh a bare
    // group runs its commands as well.
    if (c == '(' && (i == 0 || (s_[i - 1] != '$' && s_[i - 1] != '<' && s_[i - 1] != '>'))) {
      // Passes the first parenthesis alone; the second is then read as a group, so "((id))" still
      // gives "id".
      if (at(i + 1) == '(') return i + 1;
      return extractParenthesised(i + 1);
    }
    if (c == '<' && at(i + 1) == '<' && at(i + 2) != '<') return hereDocument(i + 2);
    // The documents start after the line that names them, so the rest of that line is scanned
    // first.
    if (c == '\n' && !pending_.empty()) return documents(i + 1);
    if (c == '$' || c == '`') return expanding(i);
    return i + 1;
  }

  // One step of text that expands (inside double quotes, in a document).
  std::size_t expanding(std::size_t i) {
    namespace sq = shellquoting;
    const char c = s_[i];
    if (c == '\\') return i + 1 + sq::scalarLength(s_, i + 1);
    // Must stand before the "$(" test, or arithmetic would be taken for a command. In
    // "$((1+$(id)))" the scan goes on behind "$((" and finds "id".
    if (c == '$' && at(i + 1) == '(' && at(i + 2) == '(') return i + 3;  // arithmetic: scanned in place
    if (c == '$' && at(i + 1) == '(') {
      const auto end = extractParenthesised(i + 2);
      spans_.emplace_back(i, end);
      return end;
    }
    if (c == '`') {
      const auto end = sq::skipBackquoted(s_, i + 1);
      spans_.emplace_back(i, end);
      // Without the first condition a lone opening backquote would count as its own closing one.
      const bool closed = end > i + 1 && s_[end - 1] == '`';
      std::string inner;
      // Inside backquotes a backslash escapes $, ` and itself.
      for (std::size_t k = i + 1; k < end - (closed ? 1 : 0); ++k) {
        // Removing one level of escapes turns an inner \`id\` into a real backquoted command,
        // which shows up when the extracted text is scanned in turn.
        if (s_[k] == '\\' && k + 1 < end && (s_[k + 1] == '$' || s_[k + 1] == '`' || s_[k + 1] == '\\')) ++k;
        inner.push_back(s_[k]);
      }
      out_.push_back(std::move(inner));
      return end;
    }
    return i + 1;
  }

  // Takes the index after the opening parenthesis. For "$(id)" from is 2 and end is 5, so 5 - 2 -
  // 1 = 2 characters, "id", are kept. Nested substitutions stay inside the extracted text: "$(a
  // $(b))" gives one entry, "a $(b)".
  std::size_t extractParenthesised(std::size_t from) {
    const auto end = shellquoting::skipParenthesised(s_, from);
    const bool closed = end > from && s_[end - 1] == ')';
    out_.emplace_back(s_.substr(from, end - from - (closed ? 1 : 0)));
    return end;
  }

  // After "<<": the delimiter word, quoted or not.
  std::size_t hereDocument(std::size_t i) {
    bool stripTabs = false;
    if (at(i) == '-') {
      stripTabs = true;
      ++i;
    }
    while (at(i) == ' ' || at(i) == '\t') ++i;
    std::string delimiter;
    bool quoted = false;
    while (i < s_.size()) {
      const char c = s_[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '|' || c == '&' || c == '<' || c == '>' ||
          c == '(' || c == ')') {
        break;
      }
      if (c == '\'' || c == '"') {
        // Quoting any part of the word makes the whole document literal: E'O'F gives the delimiter
        // EOF with quoted set.
        quoted = true;
        const auto close = s_.find(c, i + 1);
        const auto end = close == std::string_view::npos ? s_.size() : close;
        delimiter.append(s_.substr(i + 1, end - i - 1));
        i = close == std::string_view::npos ? s_.size() : close + 1;
        continue;
      }
      if (c == '\\') {
        quoted = true;
        if (i + 1 < s_.size()) delimiter.push_back(s_[i + 1]);
        i += 2;
        continue;
      }
      delimiter.push_back(c);
      ++i;
    }
    // Queued here, since the lines of the document come after the next line feed.
    if (!delimiter.empty()) pending_.push_back({std::move(delimiter), quoted, stripTabs});
    return i;
  }

  // The documents that start after a line feed; answers the index after them.
  std::size_t documents(std::size_t i) {
    // Documents named on one line follow each other in the order of their delimiters; one without
    // its closing line runs to the end of the text.
    auto pending = std::move(pending_);
    pending_.clear();
    for (const auto& doc : pending) {
      while (i < s_.size()) {
        const auto eol = s_.find('\n', i);
        const auto end = eol == std::string_view::npos ? s_.size() : eol;
        std::string_view line = s_.substr(i, end - i);
        const auto lineStart = i;
        i = eol == std::string_view::npos ? s_.size() : eol + 1;
        if (doc.stripTabs) {
          while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
        }
        if (line == doc.delimiter) break;
        if (!doc.quoted) {
          // Scans the line with its tabs, from lineStart. A substitution that spans lines carries
          // k past end, but i already stands at the next line, so the following lines are still
          // compared with the delimiter.
          for (std::size_t k = lineStart; k < end;) k = expanding(k);
        }
      }
    }
    return i;
  }

  // A here-document whose delimiter has been read and whose lines are still to come.
  struct Document {
    std::string delimiter;
    bool quoted;
    bool stripTabs;
  };

  std::string_view s_;
  Words out_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
  std::vector<Document> pending_;
};

}  // namespace

// Answers the inner texts without their marks: "$(id)" in double quotes followed by <(ls) gives
// "id" and "ls", while a single-quoted '$(id)' gives nothing.
std::vector<std::string> SecurityValidator::substitutions(std::string_view text) {
  return SubstitutionScanner(text).run();
}

std::string SecurityValidator::withoutCommandSubstitutions(std::string_view text) {
  SubstitutionScanner scanner(text);
  // Run for its spans; the texts it answers are not needed.
  scanner.run();
  std::string out;
  std::size_t from = 0;
  for (const auto& [begin, end] : scanner.spans()) {
    // In a here-document, a substitution over several lines may hold another one that was recorded
    // again from a later line. It starts before from and has already been cut out.
    if (begin < from) continue;
    out.append(text.substr(from, begin - from));
    // Kept within the text, because substr throws when its start lies beyond the end. For "a $(b)
    // c" the span is 2 to 6, and "a " and " c" are joined with both spaces.
    from = std::min(end, text.size());
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace korvex
