// The wrappers in front of a command, the code a command carries, and the
// substitutions that run while the line is expanded.

#include <algorithm>
#include <map>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Parser/RunnerWrappers.hpp"
#include "KorvexSafety/Parser/ShellQuoting.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"
#include "Platform/Utf8.hpp"

namespace korvex {

namespace {

using Words = std::vector<std::string>;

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
  if (w.size() > 2 && w[1] == '-') {
    const auto name = w.substr(2);
    const bool attached = name.find('=') != std::string_view::npos;
    return (!attached && options.longValues.contains(name)) ? 2 : 1;
  }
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
    if (w.size() < 2 || w[0] != '-') return i;
    i += optionStep(w, options);
  }
  // An option that wants a value may stand last: never step past the words.
  return std::min(i, words.size());
}

bool isNumber(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

const WrapperOptions& privilegeOptions() {
  static const WrapperOptions table{
      "ugCDhprtUT",
      {"user", "group", "close-from", "chdir", "host", "prompt", "role", "type", "other-user", "command-timeout"}};
  return table;
}

// Wrappers that run the rest of the line as a command, with their options.
const std::map<std::string, WrapperOptions, std::less<>>& plainWrappers() {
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
      // Runners that start a command in another root, namespace, identity or unit.
      {"chroot", {"", {"userspec", "groups"}}},
      {"unshare",
       {"SGRw",
        {"setuid", "setgid", "root", "wd", "propagation", "map-user", "map-group", "map-users", "map-groups",
         "setgroups"}}},
      {"setpriv",
       {"",
        {"reuid", "regid", "ruid", "rgid", "euid", "egid", "groups", "inh-caps", "ambient-caps", "bounding-set",
         "securebits", "pdeathsig", "selinux-label", "apparmor-profile", "landlock-access", "landlock-rule"}}},
      {"nsenter", {"tSGwrZ", {"target", "setuid", "setgid", "wd", "root"}}},
      {"systemd-run",
       {"upEHMs",
        {"unit", "property", "description", "slice", "uid", "gid", "nice", "working-directory", "setenv", "machine",
         "host", "on-active", "on-calendar", "timer-property", "path-property", "socket-property", "service-type"}}},
      {"screen", {"SceEhpTtLl", {"logfile"}}},
      // Tracers and checkers that run their operand.
      {"strace",
       {"abeEIoOpPsSuUX",
        {"output", "trace", "signal", "status", "user", "env", "string-limit", "attach", "trace-path", "columns",
         "decode-fds", "quiet", "seccomp-bpf"}}},
      {"ltrace", {"aAeFlnopsSuwxXD", {"output", "library", "indent", "align"}}},
      {"valgrind", {"", {}}},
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
      // zsh: "repeat N cmd", and "- cmd" (run with a dash before argv[0]).
      {"repeat", {"", {}}},
      {"-", {"", {}}},
  };
  return table;
}

std::string joinFrom(const Words& words, std::size_t from) { return text::join(words, " ", from); }

// The value of option letter `letter` in a cluster ("-qc CMD", "-qcCMD") or
// of long option `name` ("--command CMD", "--command=CMD"), from `from` on,
// stopping at the first word that is not an option.
std::optional<std::string> optionValue(const Words& words, std::size_t from, char letter, std::string_view name,
                                       std::string_view valueLetters = "") {
  for (std::size_t k = from; k < words.size(); ++k) {
    const auto& a = words[k];
    if (a == "--" || a.size() < 2 || a[0] != '-') return std::nullopt;
    if (a[1] == '-') {
      const auto body = std::string_view(a).substr(2);
      if (!name.empty() && body == name) return k + 1 < words.size() ? std::optional(words[k + 1]) : std::nullopt;
      if (!name.empty() && text::startsWith(body, std::string(name) + "="))
        return std::string(body.substr(name.size() + 1));
      continue;
    }
    for (std::size_t c = 1; c < a.size(); ++c) {
      if (a[c] == letter) {
        if (c + 1 < a.size()) return a.substr(c + 1);
        return k + 1 < words.size() ? std::optional(words[k + 1]) : std::nullopt;
      }
      if (valueLetters.find(a[c]) != std::string_view::npos) {
        if (c + 1 == a.size()) ++k;  // its value is the next word
        break;
      }
    }
  }
  return std::nullopt;
}

// Runners whose command is a text for a shell: "flock F -c CMD",
// "script -c CMD", "runuser -l U -c CMD", "sg G CMD", "tmux new CMD",
// "capsh -- -c CMD", "parallel CMD ::: ARGS", "at now <<< CMD" (the
// here-string is read with the stage).
std::optional<std::string> shellTextOfRunner(const std::string& name, const Words& words, std::size_t i) {
  if (name == "flock") {
    if (auto c = optionValue(words, i + 1, 'c', "command", "wE")) return c;
    // "flock [options] FILE -c CMD": the options end at the file.
    std::size_t k = i + 1;
    while (k < words.size() && words[k].size() > 1 && words[k][0] == '-')
      k += (words[k] == "-w" || words[k] == "-E") ? 2 : 1;
    if (k + 2 < words.size() + 1 && k + 1 < words.size() && (words[k + 1] == "-c" || words[k + 1] == "--command")) {
      return k + 2 < words.size() ? std::optional(words[k + 2]) : std::nullopt;
    }
    return std::nullopt;
  }
  if (name == "script") return optionValue(words, i + 1, 'c', "command", "EIOBTt");
  if (name == "runuser") {
    for (std::size_t k = i + 1; k < words.size(); ++k) {
      if (words[k] == "-c" || words[k] == "--command")
        return k + 1 < words.size() ? std::optional(words[k + 1]) : std::nullopt;
      if (text::startsWith(words[k], "--command=")) return words[k].substr(10);
    }
    return std::nullopt;
  }
  if (name == "sg") {
    // "sg GROUP -c CMD" or "sg GROUP CMD": /bin/sh runs CMD.
    std::size_t k = i + 1;
    if (k < words.size() && words[k] == "-") ++k;
    if (k >= words.size()) return std::nullopt;
    ++k;
    if (k < words.size() && words[k] == "-c") ++k;
    if (k >= words.size()) return std::nullopt;
    return joinFrom(words, k);
  }
  if (name == "capsh") {
    // What follows "--" goes to bash: "-c CMD" is its command.
    const auto dd = std::find(words.begin() + static_cast<std::ptrdiff_t>(i), words.end(), "--");
    if (dd == words.end()) return std::nullopt;
    Words rest(dd + 1, words.end());
    if (auto c = SecurityValidator::dashCArgument(rest)) return c;
    return rest.empty() ? std::nullopt : std::optional(joinFrom(rest, 0));
  }
  if (name == "tmux") {
    // "tmux new[-session|-window] [options] CMD…" and split-window, respawn-*.
    static const StringSet starts{"new",    "new-session",  "new-window", "neww",           "split-window",
                                  "splitw", "respawn-pane", "respawnp",   "respawn-window", "respawnw"};
    std::size_t k = i + 1;
    while (k < words.size() && words[k].size() > 1 && words[k][0] == '-')
      k += std::string_view("LSfT").find(words[k][1]) != std::string_view::npos && words[k].size() == 2 ? 2 : 1;
    if (k >= words.size() || !starts.contains(words[k])) return std::nullopt;
    static const WrapperOptions options{"cefFnstxylp", {}};
    k = skipOptions(words, k + 1, options);
    if (k >= words.size()) return std::nullopt;
    return joinFrom(words, k);
  }
  if (name == "parallel") {
    // "parallel CMD ::: A B" runs "CMD A" and "CMD B"; "parallel ::: 'CMD'" runs each.
    static const WrapperOptions options{"jSnNPdIX", {"jobs", "sshlogin", "max-args", "delimiter", "halt", "results"}};
    const auto start = skipOptions(words, i + 1, options);
    const auto sep = std::find_if(words.begin() + static_cast<std::ptrdiff_t>(start), words.end(),
                                  [](const std::string& w) { return w == ":::" || w == ":::+" || w == "::::"; });
    if (sep == words.end()) return start < words.size() ? std::optional(joinFrom(words, start)) : std::nullopt;
    const Words command(words.begin() + static_cast<std::ptrdiff_t>(start), sep);
    std::string text;
    for (auto it = sep + 1; it != words.end(); ++it) {
      if (*it == ":::" || *it == ":::+" || *it == "::::") continue;
      if (!text.empty()) text += " ; ";
      text += command.empty() ? *it : joinFrom(command, 0) + " " + *it;
    }
    return text.empty() ? std::nullopt : std::optional(text);
  }
  return std::nullopt;
}

// Runners whose command follows a positional of their own: "flock FILE
// CMD…", "runuser -u USER -- CMD…". Answers the words with the runner
// replaced by its command.
std::optional<Words> runnerCommand(const std::string& name, const Words& words, std::size_t i) {
  std::size_t k = i + 1;
  if (name == "flock") {
    while (k < words.size() && words[k].size() > 1 && words[k][0] == '-')
      k += (words[k] == "-w" || words[k] == "-E") ? 2 : 1;
    ++k;  // the lock file
  } else if (name == "runuser") {
    static const WrapperOptions options{"ugs", {"user", "group", "supp-group", "shell"}};
    k = skipOptions(words, k, options);
    if (k < words.size() && words[k] == "--") ++k;
  } else {
    return std::nullopt;
  }
  if (k >= words.size()) return std::nullopt;
  Words out(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i));
  out.insert(out.end(), words.begin() + static_cast<std::ptrdiff_t>(k), words.end());
  return out;
}

}  // namespace

std::vector<std::string> SecurityValidator::words(const Tokenizer::Tokens& tokens) {
  Words out;
  for (const auto& t : tokens) {
    if (const auto* w = std::get_if<Tokenizer::Word>(&t)) out.push_back(w->text);
  }
  return out;
}

std::string SecurityValidator::stripLeadingGroupTokens(std::string_view word) {
  const auto first = word.find_first_not_of("({`");
  return first == std::string_view::npos ? std::string() : std::string(word.substr(first));
}

std::string SecurityValidator::basename(std::string_view word) {
  auto last = lastSlashPiece(word);
  return last.empty() ? std::string(word) : last;
}

SecurityValidator::EffectiveCommand SecurityValidator::effectiveCommand(const std::vector<std::string>& raw) {
  // Shapes that only the words as written show: zsh's "for x (a b) cmd" and
  // "coproc NAME { cmd; }" (the name is no command).
  const bool rewrite = std::any_of(raw.begin(), raw.end(), [](const std::string& w) {
    return !w.empty() && (w.back() == 'r' || w.back() == 'c') &&
           (text::endsWith(w, "for") || text::endsWith(w, "coproc"));
  });
  Words input = rewrite ? raw : Words{};
  const Words& source = rewrite ? input : raw;
  for (std::size_t j = 0; rewrite && j + 2 < input.size(); ++j) {
    const auto first = stripLeadingGroupTokens(input[j]);
    if (first == "for" && text::startsWith(input[j + 2], "(")) {
      std::size_t close = j + 2;
      while (close < input.size() && !text::endsWith(input[close], ")")) ++close;
      if (close < input.size())
        input.erase(input.begin() + static_cast<std::ptrdiff_t>(j),
                    input.begin() + static_cast<std::ptrdiff_t>(close) + 1);
      break;
    }
    if (first == "coproc" && (text::startsWith(input[j + 2], "{") || text::startsWith(input[j + 2], "("))) {
      input.erase(input.begin() + static_cast<std::ptrdiff_t>(j) + 1);
      break;
    }
    if (!isAssignment(first) && first != "if" && first != "while" && first != "until" && first != "!" &&
        first != "then" && first != "do" && first != "else") {
      break;
    }
  }
  Words words;
  words.reserve(source.size());
  for (const auto& w : source) {
    auto stripped = stripLeadingGroupTokens(w);
    // zsh's anonymous function "(){ …; }" or "() cmd" runs its body at once.
    while (stripped.size() > 1 && stripped[0] == ')') {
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
      if (viaShell && i >= words.size()) {
        result.cmd = "sh";  // root's shell, reading its commands from the input
        return result;
      }
      if (viaShell && i < words.size() && !isAssignment(words[i])) {
        std::string joined;
        for (std::size_t k = i; k < words.size(); ++k) {
          if (k > i) joined.push_back(' ');
          joined += words[k];
        }
        result.cmd = "sh";
        result.args = {"-c", joined};
        return result;
      }
      continue;
    }
    if (name == "su") {
      // su runs its -c text in root's shell: the same as a privileged sh -c.
      result.privileged = true;
      for (std::size_t k = i + 1; k < words.size(); ++k) {
        const auto& a = words[k];
        std::optional<std::string> payload;
        // NOLINTNEXTLINE(bugprone-branch-clone): each branch is one spelling of -c
        if ((a == "-c" || a == "--command" || a == "--session-command") && k + 1 < words.size()) {
          payload = words[k + 1];
        } else if (text::startsWith(a, "--command=") || text::startsWith(a, "--session-command=")) {
          payload = a.substr(a.find('=') + 1);
        } else if (a.size() > 2 && text::startsWith(a, "-c")) {
          payload = a.substr(2);
        } else if (a.size() > 2 && a[0] == '-' && a[1] != '-' && a.back() == 'c' && k + 1 < words.size()) {
          payload = words[k + 1];  // "-lc CMD"
        }
        if (payload) {
          result.cmd = "sh";
          result.args = {"-c", *payload};
          return result;
        }
      }
      // Without -c it starts a shell that reads its commands from the input.
      result.cmd = "sh";
      return result;
    }
    if (auto inner = runner_wrappers::unwrap(name, words, i)) {
      if (!inner->shellText) {
        i = inner->next;
        continue;
      }
      result.cmd = "sh";
      result.args = {"-c", *inner->shellText};
      return result;
    }
    static const StringSet runners{"flock", "script", "runuser", "sg", "capsh", "tmux", "parallel"};
    const bool runner = runners.contains(name);
    if (auto text = runner ? shellTextOfRunner(name, words, i) : std::nullopt) {
      if (name == "runuser" || name == "sg") result.privileged = true;
      result.cmd = "sh";
      result.args = {"-c", *text};
      return result;
    }
    if (auto spliced = runner ? runnerCommand(name, words, i) : std::nullopt) {
      if (name == "runuser") result.privileged = true;
      words = std::move(*spliced);
      continue;
    }
    if (name == "gdb") {
      // "gdb --args PROGRAM ARGS…" runs the program with its words.
      const auto args = std::find(words.begin() + static_cast<std::ptrdiff_t>(i), words.end(), "--args");
      if (args != words.end() && args + 1 != words.end()) {
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(i), args + 1);
        continue;
      }
    }
    if (name == "watch") {
      // watch hands its words to a shell, joined.
      static const WrapperOptions watchOptions{"nq", {"interval", "equexit"}};
      const auto rest = skipOptions(words, i + 1, watchOptions);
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
      ++i;
      while (i < words.size()) {
        const auto& a = words[i];
        if (a == "--") {
          ++i;
          break;
        }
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
          split = a.substr(15);
        } else if (a.size() > 2 && a[0] == '-' && a[1] != '-' && a.find('S') != std::string::npos &&
                   a.find_first_of("uC") > a.find('S')) {
          // "-S…" or a cluster ending in S ("-vS…", "-viS CMD").
          const auto at = a.find('S');
          if (at + 1 < a.size()) {
            split = a.substr(at + 1);
          } else if (i + 1 < words.size()) {
            split = words[i + 1];
            consumed = 2;
          }
        }
        if (split) {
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
        if (a.find('=') != std::string::npos) {
          ++i;
          continue;
        }
        break;
      }
      continue;
    }
    if (const auto wrapper = plainWrappers().find(name); wrapper != plainWrappers().end()) {
      i = skipOptions(words, i + 1, wrapper->second);
      // These take a positional before the command: a duration, a
      // priority, a CPU mask.
      if (name == "timeout" && i < words.size()) ++i;
      if (name == "chrt" && i < words.size() && isNumber(words[i])) ++i;
      if (name == "taskset" && i < words.size()) ++i;
      if (name == "repeat" && i < words.size()) ++i;
      if (name == "chroot" && i < words.size()) {
        ++i;  // the new root; alone, chroot starts a shell there
        if (i >= words.size()) {
          result.cmd = "sh";
          return result;
        }
      }
      if (name == "xargs" && i >= words.size()) {
        result.cmd = "echo";  // what xargs runs by default
        return result;
      }
      continue;
    }
    if (w == "[[") {
      // zsh's short forms: "if [[ … ]] cmd", "while [[ … ]] cmd".
      const auto close = std::find(words.begin() + static_cast<std::ptrdiff_t>(i), words.end(), "]]");
      if (close != words.end() && close + 1 != words.end()) {
        i = static_cast<std::size_t>(close - words.begin()) + 1;
        continue;
      }
    }
    if (name == "case") {
      // "case WORD in": the command follows the pattern.
      auto in = std::find(words.begin() + static_cast<std::ptrdiff_t>(i), words.end(), "in");
      i = in == words.end() ? words.size() : static_cast<std::size_t>(in - words.begin()) + 1;
      continue;
    }
    if (name == "function") {
      i += 2;  // "function NAME": the body follows
      continue;
    }
    if (w.size() > 2 && text::endsWith(w, "()")) {
      ++i;  // "NAME()" defines a function; its body follows
      continue;
    }
    if (i + 1 < words.size() && words[i + 1] == ")") {
      i += 2;  // "NAME ()"
      continue;
    }
    auto commandWord = std::string_view(w);
    // zsh's "=name" is the path of the command name.
    if (commandWord.size() > 1 && commandWord[0] == '=') commandWord.remove_prefix(1);
    if (text::endsWith(commandWord, ")") && !text::startsWith(commandWord, "$(")) {
      result.mayBeCasePattern = true;
      while (!commandWord.empty() && commandWord.back() == ')') commandWord.remove_suffix(1);
    }
    result.cmd = basename(commandWord);
    result.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    return result;
  }
  return result;
}

std::string SecurityValidator::cleanTarget(std::string_view word) {
  auto s = stripLeadingGroupTokens(word);
  std::string_view v = s;
  if (text::startsWith(v, "$(")) v.remove_prefix(2);
  while (!v.empty() && (v.back() == ')' || v.back() == '}' || v.back() == ';' || v.back() == '`')) v.remove_suffix(1);
  return std::string(v);
}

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
        if (b.back() == 'o' || b.back() == 'O') ++k;
        continue;
      }
      return b;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> SecurityValidator::shellPayload(const std::vector<std::string>& args) {
  if (auto c = dashCArgument(args)) return c;
  // fish's long form.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (text::startsWith(args[i], "--command=")) return args[i].substr(10);
    if (args[i] == "--command" && i + 1 < args.size()) return args[i + 1];
  }
  return std::nullopt;
}

std::vector<std::string> SecurityValidator::inlineCodeArguments(const std::vector<std::string>& args) {
  Words out;
  for (const char* flag : {"--eval", "--command", "--print", "--exec"}) {
    const auto it = std::find(args.begin(), args.end(), flag);
    if (it != args.end() && it + 1 != args.end()) out.push_back(*(it + 1));
    const std::string attached = std::string(flag) + "=";
    for (const auto& a : args) {
      if (text::startsWith(a, attached)) out.push_back(a.substr(attached.size()));
    }
  }
  static constexpr std::string_view codeLetters = "ceErRFp";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    if (a.size() < 2 || a[0] != '-' || a[1] == '-') continue;
    std::size_t k = 1;
    while (k < a.size()) {
      const auto d = text::decodeUtf8At(a, k);
      if (!text::isLetter(d.scalar)) break;
      // In a cluster the code letter may come late ("-pe CODE", "-ne CODE"),
      // and what follows a code letter may be its code or more letters: both
      // readings are kept.
      if (d.length == 1 && codeLetters.find(a[k]) != std::string_view::npos) {
        if (k + 1 < a.size()) {
          out.push_back(a.substr(k + 1));
          // Anything but letters after it is its code: the cluster ends.
          const auto rest = std::string_view(a).substr(k + 1);
          if (std::any_of(rest.begin(), rest.end(),
                          [](char c) { return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')); })) {
            break;
          }
        } else if (i + 1 < args.size()) {
          out.push_back(args[i + 1]);
        }
      }
      k += d.length;
    }
  }
  return out;
}

// The string literals of interpreter code, in order, in every quoting form
// the languages have: "…" and '…' (backslash escapes), backquotes (Ruby's and
// Perl's commands, JavaScript's templates), Perl's q qq qx qw and Ruby's %q
// %Q %x %w with any delimiter (brackets nest).
std::vector<std::string> SecurityValidator::quotedLiterals(std::string_view code) {
  Words out;
  auto isWordChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  auto closerOf = [](char open) {
    switch (open) {
      case '(': return ')';
      case '[': return ']';
      case '{': return '}';
      case '<': return '>';
      default: return open;
    }
  };
  // Reads a literal whose body starts at `i` and ends at `close` (nesting
  // `open` when it differs); answers the index after it.
  auto read = [&](std::size_t i, char open, char close) {
    std::string body;
    int level = 1;
    while (i < code.size()) {
      const char c = code[i];
      if (c == '\\' && i + 1 < code.size()) {
        const char n = code[i + 1];
        if (n == close || n == open || n == '\\') {
          body.push_back(n);
        } else {
          body.push_back(c);
          body.push_back(n);
        }
        i += 2;
        continue;
      }
      if (open != close && c == open) ++level;
      if (c == close && --level == 0) {
        out.push_back(std::move(body));
        return i + 1;
      }
      body.push_back(c);
      ++i;
    }
    return code.size();  // never closed: no literal
  };
  std::size_t i = 0;
  while (i < code.size()) {
    const char c = code[i];
    if (c == '"' || c == '\'' || c == '`') {
      i = read(i + 1, c, c);
      continue;
    }
    const bool wordBefore = i > 0 && isWordChar(code[i - 1]);
    if (!wordBefore && (c == 'q' || c == '%')) {
      std::size_t k = i + 1;
      if (c == 'q' && k < code.size() && (code[k] == 'q' || code[k] == 'x' || code[k] == 'w' || code[k] == 'r')) ++k;
      if (c == '%' && k < code.size() && std::string_view("qQxwWiIr").find(code[k]) != std::string_view::npos) ++k;
      if (k < code.size()) {
        const char d = code[k];
        const bool delimiter = !isWordChar(d) && d != ' ' && d != '\t' && d != '\n' && d != ',' && d != ';' &&
                               d != '=' && d != ')' && static_cast<unsigned char>(d) < 0x80 &&
                               (c == 'q' ? k > i + 1 || d != '.' : true);
        // "q(" alone is Perl's; a bare "%(" is Ruby's only before a word.
        if (delimiter && (k > i + 1 || c == 'q' || std::string_view("([{<|!/").find(d) != std::string_view::npos)) {
          i = read(k + 1, d, closerOf(d));
          continue;
        }
      }
    }
    ++i;
  }
  return out;
}

bool SecurityValidator::mentionsDownloadInSubstitution(const std::vector<std::string>& words) {
  static const LazyRegex pattern("(\\$\\(|`|\\()\\s*(sudo\\s+|env\\s+)?(curl|wget|fetch)\\b");
  const bool mayFetch = std::any_of(words.begin(), words.end(), [](const std::string& w) {
    return w.find("curl") != std::string::npos || w.find("wget") != std::string::npos ||
           w.find("fetch") != std::string::npos;
  });
  if (!mayFetch) return false;
  std::string joined;
  for (const auto& w : words) {
    if (!joined.empty()) joined.push_back(' ');
    joined += w;
  }
  return pattern->matches(joined);
}

const Regex* SecurityValidator::execSinkRegex() {
  static const LazyRegex pattern(
      "os\\.system|os\\.popen|os\\.exec|os\\.spawn|posix_spawn|subprocess|pty\\.spawn|child_process|exec[A-Za-z]*\\s*"
      "\\(|spawn[A-Za-z]*\\s*\\(|shell_exec|passthru|proc_open|IO\\.popen|Open3|do\\s+shell\\s+script|`|\\bsystem\\s*"
      "\\(|\\bpopen\\s*\\(|\\bqx\\b|%x[\\(\\{\\[/!|<]|(?:^|[;{(&|\\n])\\s*(?:system|exec)\\s*['\"]|"
      // A process function imported under another name, or looked up by name.
      "\\bimport\\b[^;\\n]{0,200}\\b(?:system|popen|exec\\w*|spawn\\w*|run|call|check_call|check_output|Popen|"
      "getoutput|getstatusoutput)\\b|__import__|importlib|\\bsystem\\s+\\S|"
      // A pipe opened to a command: Perl's open(F, "|-", "sh"), open(F, "| sh").
      "\\bopen\\s*\\(?[^;\\n]{0,200}[\"'](?:\\|-|-\\||\\s*\\|)");
  const Regex& regex = *pattern;
  return regex.isValid() ? &regex : nullptr;
}

namespace {

// Finds the command and process substitutions of a line as the shell will
// expand them: single-quoted and $'…' text is literal; double-quoted text and
// the documents of unquoted here-documents expand; quoted documents do not.
class SubstitutionScanner {
 public:
  explicit SubstitutionScanner(std::string_view s) : s_(s) {}

  Words run() {
    std::size_t i = 0;
    while (i < s_.size()) i = normal(i);
    return std::move(out_);
  }

  // Where the command substitutions stand (outermost only), in order.
  const std::vector<std::pair<std::size_t, std::size_t>>& spans() const { return spans_; }
  const std::vector<SecurityValidator::HereDocument>& hereDocuments() const { return docs_; }

 private:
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
    if (c == '$' && at(i + 1) == '\'') return sq::skipAnsiC(s_, i + 2);
    if (c == '"') {
      i += 1;
      while (i < s_.size() && s_[i] != '"') i = expanding(i);
      return i + 1;
    }
    if ((c == '<' || c == '>') && at(i + 1) == '(') return extractParenthesised(i + 2);
    // fish's "(cmd)" is a command substitution; in bash and zsh a bare
    // group runs its commands as well.
    if (c == '(' && (i == 0 || (s_[i - 1] != '$' && s_[i - 1] != '<' && s_[i - 1] != '>'))) {
      if (at(i + 1) == '(') return i + 1;
      return extractParenthesised(i + 1);
    }
    if (c == '<' && at(i + 1) == '<' && at(i + 2) != '<') return hereDocument(i + 2);
    if (c == '\n' && !pending_.empty()) return documents(i + 1);
    // An array subscript of an assignment ("a[1<<2]=x") is arithmetic.
    if (c == '[' && i > 0 && isNameChar(s_[i - 1])) {
      const auto close = nextClose(i + 1);
      if (close != std::string_view::npos && close + 1 < s_.size() &&
          (s_[close + 1] == '=' || (s_[close + 1] == '+' && at(close + 2) == '='))) {
        return subscript(i + 1, close);
      }
    }
    if (c == '$' || c == '`') return expanding(i);
    return i + 1;
  }

  // One step of text that expands (inside double quotes, in a document).
  std::size_t expanding(std::size_t i) {
    namespace sq = shellquoting;
    const char c = s_[i];
    if (c == '\\') return i + 1 + sq::scalarLength(s_, i + 1);
    if (c == '$' && at(i + 1) == '(' && at(i + 2) == '(') return arithmetic(i + 3);
    // bash's old arithmetic "$[1 << 2]".
    if (c == '$' && at(i + 1) == '[') {
      const auto close = nextClose(i + 2);
      // Unclosed, it is no arithmetic: the rest is read as it stands.
      if (close != std::string_view::npos) return subscript(i + 2, close);
    }
    if (c == '$' && at(i + 1) == '(') {
      const auto end = extractParenthesised(i + 2);
      spans_.emplace_back(i, end);
      return end;
    }
    if (c == '`') {
      const auto end = sq::skipBackquoted(s_, i + 1);
      spans_.emplace_back(i, end);
      const bool closed = end > i + 1 && s_[end - 1] == '`';
      std::string inner;
      // Inside backquotes a backslash escapes $, ` and itself.
      for (std::size_t k = i + 1; k < end - (closed ? 1 : 0); ++k) {
        if (s_[k] == '\\' && k + 1 < end && (s_[k + 1] == '$' || s_[k + 1] == '`' || s_[k + 1] == '\\')) ++k;
        inner.push_back(s_[k]);
      }
      out_.push_back(std::move(inner));
      return end;
    }
    return i + 1;
  }

  // Arithmetic from `i` (after "$(("): its "<<" is a shift, never a
  // here-document; only the substitutions inside it run. Answers the index
  // after its "))". Each byte is read once, nested arithmetic included.
  std::size_t arithmetic(std::size_t i) {
    int depth = 2;
    while (i < s_.size()) {
      const char c = s_[i];
      if (c == '$' && at(i + 1) == '(' && at(i + 2) == '(') {
        i = arithmetic(i + 3);
      } else if (c == '$' || c == '`' || c == '\\') {
        i = expanding(i);
      } else if (c == '(') {
        ++depth;
        ++i;
      } else if (c == ')') {
        ++i;
        if (--depth == 0) return i;
      } else {
        ++i;
      }
    }
    return i;
  }

  // The first "]" from `from` on, remembered, so that a line of "[" that
  // never close is read in linear time.
  std::size_t nextClose(std::size_t from) {
    if (!closeKnown_ || (closeAt_ != std::string_view::npos && closeAt_ < from)) {
      closeAt_ = s_.find(']', from);
      closeKnown_ = true;
    }
    return closeAt_;
  }

  static bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  }

  // Arithmetic up to `close` (a "]"): only its substitutions run.
  std::size_t subscript(std::size_t i, std::size_t close) {
    while (i < close) {
      const char c = s_[i];
      i = (c == '$' || c == '`' || c == '\\') ? expanding(i) : i + 1;
    }
    return std::max(i, close + 1);
  }

  std::size_t extractParenthesised(std::size_t from) {
    const auto end = shellquoting::skipParenthesised(s_, from);
    const bool closed = end > from && s_[end - 1] == ')';
    out_.emplace_back(s_.substr(from, end - from - (closed ? 1 : 0)));
    return end;
  }

  // After "<<": the delimiter word, quoted or not.
  std::size_t hereDocument(std::size_t i) {
    const std::size_t op = i - 2;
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
      if (c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '|' || c == '&' || c == '<' || c == '>' || c == '(' ||
          c == ')') {
        break;
      }
      if (c == '\'' || c == '"') {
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
    if (!delimiter.empty()) pending_.push_back({std::move(delimiter), quoted, stripTabs, op});
    return i;
  }

  // The documents that start after a line feed; answers the index after them.
  std::size_t documents(std::size_t i) {
    auto pending = std::move(pending_);
    pending_.clear();
    std::size_t scannedTo = 0;
    for (const auto& doc : pending) {
      SecurityValidator::HereDocument record{doc.op, i, s_.size(), doc.quoted};
      while (i < s_.size()) {
        const auto eol = s_.find('\n', i);
        const auto end = eol == std::string_view::npos ? s_.size() : eol;
        std::string_view line = s_.substr(i, end - i);
        const auto lineStart = i;
        i = eol == std::string_view::npos ? s_.size() : eol + 1;
        if (doc.stripTabs) {
          while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
        }
        if (line == doc.delimiter) {
          record.bodyEnd = lineStart;
          break;
        }
        // A substitution may run on past its line: what it covers is read
        // once, not again from each line.
        if (!doc.quoted) {
          std::size_t k = std::max(lineStart, scannedTo);
          while (k < end) k = expanding(k);
          scannedTo = std::max(scannedTo, k);
        }
      }
      docs_.push_back(record);
    }
    return i;
  }

  struct Document {
    std::string delimiter;
    bool quoted;
    bool stripTabs;
    std::size_t op;
  };

  std::string_view s_;
  Words out_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
  std::vector<Document> pending_;
  std::vector<SecurityValidator::HereDocument> docs_;
  std::size_t closeAt_ = std::string_view::npos;
  bool closeKnown_ = false;
};

}  // namespace

std::vector<std::string> SecurityValidator::substitutions(std::string_view text) {
  return SubstitutionScanner(text).run();
}

std::vector<SecurityValidator::HereDocument> SecurityValidator::hereDocuments(std::string_view text) {
  SubstitutionScanner scanner(text);
  scanner.run();
  return scanner.hereDocuments();
}

std::string SecurityValidator::withoutCommandSubstitutions(std::string_view text) {
  SubstitutionScanner scanner(text);
  scanner.run();
  std::string out;
  std::size_t from = 0;
  for (const auto& [begin, end] : scanner.spans()) {
    if (begin < from) continue;
    out.append(text.substr(from, begin - from));
    from = std::min(end, text.size());
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace korvex
