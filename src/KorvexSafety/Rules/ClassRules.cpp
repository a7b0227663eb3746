#include "KorvexSafety/Rules/ClassRules.hpp"

#include <algorithm>
#include <set>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Lexicon/StringSet.hpp"
#include "KorvexSafety/Rules/ClassRulesSupport.hpp"
#include "KorvexSafety/Rules/ProtectedTargets.hpp"
#include "KorvexSafety/Rules/RoleRules.hpp"
#include "Platform/Text.hpp"

namespace korvex::class_rules {

using Tier = RiskAssessment::Tier;
using Tokens = Tokenizer::Tokens;

bool isShellOrInterpreter(std::string_view path);
bool isSetuidMode(std::string_view mode);

Words operandsOf(const Words& args) {
  Words out;
  for (const auto& a : args) {
    if (a.empty() || a[0] != '-' || a == "-") out.push_back(a);
  }
  return out;
}

Words optionValuesOf(const Words& args, char letter, std::string_view longName) {
  Words out;
  const std::string longForm = "--" + std::string(longName);
  for (std::size_t k = 0; k < args.size(); ++k) {
    const auto& a = args[k];
    if (text::startsWith(a, longForm + "=")) out.push_back(a.substr(longForm.size() + 1));
    if (a == longForm && k + 1 < args.size()) out.push_back(args[k + 1]);
    // "-o FILE", "-oFILE", and a cluster ending in the letter ("-sSLo FILE").
    if (a.size() >= 2 && a[0] == '-' && a[1] != '-') {
      const auto at = a.find(letter);
      if (at == std::string::npos) continue;
      if (at + 1 < a.size()) {
        if (at == 1) out.push_back(a.substr(2));
      } else if (k + 1 < args.size()) {
        out.push_back(args[k + 1]);
      }
    }
  }
  return out;
}

bool hasWord(const Words& args, std::initializer_list<std::string_view> words) {
  return std::any_of(args.begin(), args.end(),
                     [&](const std::string& a) { return std::find(words.begin(), words.end(), a) != words.end(); });
}

bool hasShortLetter(const Words& args, char letter) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
    return a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find(letter, 1) != std::string::npos;
  });
}

RiskAssessment assessCommand(const SecurityValidator& validator, const std::string& cmd, const Words& args,
                             bool privileged, int depth) {
  RiskAssessment r = archiveExtraction(cmd, args, privileged);
  r = SecurityValidator::worse(r, backupDeletion(cmd, args, privileged));
  r = SecurityValidator::worse(r, accountChange(validator, cmd, args, privileged, depth));
  r = SecurityValidator::worse(r, cuttingOff(cmd, args, privileged));
  r = SecurityValidator::worse(r, historyLoss(cmd, args, privileged));
  r = SecurityValidator::worse(r, sourcesChanged(cmd, args, privileged));
  r = SecurityValidator::worse(r, protectedWrites(cmd, args, privileged));
  r = SecurityValidator::worse(r, folderServed(cmd, args, privileged, std::nullopt));
  r = SecurityValidator::worse(r, openCodeServer(cmd, args, privileged));
  r = SecurityValidator::worse(r, compressionInPlace(cmd, args, privileged));
  if ((cmd == "at" || cmd == "batch") && !hasWord(args, {"-l", "-c", "-V", "-r", "-d"})) {
    // A job read from a file: commands that run later, unseen.
    const auto files = optionValuesOf(args, 'f', "file");
    if (!files.empty()) {
      r = SecurityValidator::worse(
          r, lastingWith(Tier::destructive, "Schedules the commands in " + files.front() + " to run later, unseen.",
                         privilegeNote(privileged)));
    }
  }
  if (cmd == "crontab") {
    // A file (or the input) installed as the crontab: its jobs run later,
    // unseen, in place of the current ones.
    const bool other = hasWord(args, {"-l", "-e", "-r", "-i", "-V", "--help", "-T", "--test"}) ||
                       hasShortLetter(args, 'l') || hasShortLetter(args, 'e') || hasShortLetter(args, 'r');
    if (!other) {
      r = SecurityValidator::worse(
          r, lastingWith(Tier::destructive,
                         "Installs a new crontab — its jobs run later, unseen, in place of the current ones.",
                         privilegeNote(privileged)));
    }
  }
  return r;
}

namespace {

struct Listing {
  std::optional<std::string> folder;  // the folder whose entries it prints
  bool fullPaths = false;             // entries printed with the folder in front
  bool packages = false;              // it prints installed packages
  Words literals;                     // what echo and printf print
};

bool protectedFolder(const std::string& word) {
  const auto kind = ProtectedTargets::classify(word);
  return kind == ProtectedTargets::Kind::root || kind == ProtectedTargets::Kind::home ||
         kind == ProtectedTargets::Kind::systemLocation || kind == ProtectedTargets::Kind::systemFile;
}

// What the first stage of a pipeline prints, as far as later stages care.
Listing listingOf(const SecurityValidator::EffectiveCommand& p, const std::optional<std::string>& cwd) {
  Listing l;
  const auto ops = operandsOf(p.args);
  const auto& c = p.cmd;
  if (c == "ls" || c == "find" || c == "fd" || c == "fdfind" || c == "du" || c == "tree") {
    l.fullPaths = c != "ls";
    Words folders;
    for (const auto& o : ops) {
      if (c == "find" && (o == "!" || o == "(")) break;
      folders.push_back(o);
      if (c == "find" || c == "fd" || c == "fdfind") continue;
    }
    if (c == "fd" || c == "fdfind") folders = ops.size() >= 2 ? Words{ops[1]} : Words{};
    if (c == "find" && !p.args.empty()) {
      // find's starting points stand before its first expression word.
      folders.clear();
      for (const auto& a : p.args) {
        if (text::startsWith(a, "-") || a == "(" || a == "!") break;
        folders.push_back(a);
      }
    }
    for (const auto& f : folders) {
      if (protectedFolder(f)) l.folder = f;
    }
    if (folders.empty() && cwd && protectedFolder(*cwd)) {
      l.folder = *cwd;
      l.fullPaths = false;
    }
  } else if (c == "echo" || c == "printf" || c == "print") {
    for (const auto& o : ops) {
      if (c == "printf" && &o == &ops.front() && o.find('%') != std::string::npos) continue;
      l.literals.push_back(o);
    }
  } else if (c == "dpkg" || c == "dpkg-query") {
    l.packages = hasWord(p.args, {"-l", "--list", "--get-selections", "-W", "--show"});
  } else if (c == "apt" || c == "apt-mark") {
    l.packages = !ops.empty() && (ops[0] == "list" || text::startsWith(ops[0], "show"));
  } else if (c == "rpm") {
    l.packages = hasShortLetter(p.args, 'q') && hasShortLetter(p.args, 'a');
  } else if (c == "pacman") {
    l.packages = std::any_of(p.args.begin(), p.args.end(),
                             [](const std::string& a) { return text::startsWith(a, "-Q"); });
  } else if (c == "dnf" || c == "yum") {
    l.packages = !ops.empty() && ops[0] == "list";
  }
  return l;
}

// The entries of a listed folder as one word: "~/*" for "~", a glob as it is.
std::string entriesOf(const std::string& folder) { return SecurityValidator::hasGlob(folder) ? folder : folder + "/*"; }

// The listing inside a command or process substitution that starts at
// `words[k]` ("$(ls ~)", "<(ls -d ~/*)"), read up to its closing parenthesis.
std::optional<Listing> substitutedListing(const Words& words, std::size_t k, const std::optional<std::string>& cwd) {
  std::string inner;
  for (std::size_t j = k; j < words.size(); ++j) {
    inner += (j > k ? " " : "") + words[j];
    if (text::endsWith(words[j], ")") || text::endsWith(words[j], "`")) break;
  }
  for (std::string_view open : {"$(", "<(", "`", "("}) {
    if (text::startsWith(inner, open)) {
      inner.erase(0, open.size());
      break;
    }
  }
  while (!inner.empty() && (inner.back() == ')' || inner.back() == '`')) inner.pop_back();
  const auto stages = Tokenizer::splitPipeline(Tokenizer::tokenize(inner));
  if (stages.empty()) return std::nullopt;
  auto l = listingOf(SecurityValidator::effectiveCommand(SecurityValidator::words(stages.front())), cwd);
  if (!l.folder) return std::nullopt;
  return l;
}

// What a loop variable fed by a listing stands for: each entry, as the
// listing prints it (relative names stand for the folder's entries too).
std::vector<std::string> entryValues(const Listing& l) {
  std::vector<std::string> values{entriesOf(*l.folder)};
  if (!l.fullPaths) values.push_back("*");
  return values;
}

// The stage as a line again, each word passed through `change` (none keeps
// it); none when no word changed. Words that would fall apart are quoted.
template <typename Change>
std::optional<std::string> rewrittenStage(const Tokens& stage, Change change) {
  Words out;
  bool any = false;
  for (const auto& t : stage) {
    const auto& w = Tokenizer::textOf(t);
    if (!Tokenizer::isWord(t)) {
      out.push_back(w);
      continue;
    }
    auto changed = change(w);
    any = any || changed.has_value();
    const auto& word = changed ? *changed : w;
    const bool plain = word.find_first_of(" \t'\";&|<>") == std::string::npos;
    out.push_back(plain || word.find('\'') != std::string::npos ? word : "'" + word + "'");
  }
  if (!any) return std::nullopt;
  return text::join(out, " ");
}

bool isRemover(const std::string& cmd) {
  static const StringSet removers{"apt",    "apt-get", "aptitude", "dpkg",     "dnf",  "yum",
                                  "zypper", "pacman",  "rpm",      "microdnf", "snap", "flatpak"};
  return removers.contains(cmd);
}

bool throughXargs(const Words& stageWords) {
  return std::any_of(stageWords.begin(), stageWords.end(),
                     [](const std::string& w) { return SecurityValidator::basename(w) == "xargs"; });
}

std::string commandText(const SecurityValidator::EffectiveCommand& e) {
  Words all{e.cmd};
  all.insert(all.end(), e.args.begin(), e.args.end());
  return text::join(all, " ");
}

// A word made of the loop variable ("$f", "${f}", "$f/x", "~/$f"), with
// `value` in its place; none when the word does not use it.
std::optional<std::string> substituted(const std::string& word, const std::string& var, const std::string& value) {
  for (const auto& form : {"${" + var + "}", "$" + var}) {
    const auto at = word.find(form);
    if (at == std::string::npos) continue;
    const auto end = at + form.size();
    // "$file" is no use of "$f".
    if (form[1] != '{' && end < word.size() &&
        (std::isalnum(static_cast<unsigned char>(word[end])) || word[end] == '_')) {
      continue;
    }
    return word.substr(0, at) + value + word.substr(end);
  }
  return std::nullopt;
}

}  // namespace

RiskAssessment assessLine(const SecurityValidator& validator, const Tokens& tokens, int depth) {
  constexpr std::size_t kMaxLoopValues = 4;
  RiskAssessment result = fedShells(validator, tokens, depth);
  if (depth > validator.maxUnwrapDepth - 1) return result;
  std::optional<std::string> cwd;
  // The loop being read: its variable and what it stands for in the body.
  std::string loopVar;
  std::vector<std::string> loopValues;
  bool inBody = false;
  bool editorScripted = false;
  bool cronFromInput = false;
  Words printed;
  StringSet shellCopies;
  auto judge = [&](const std::string& text) {
    result = SecurityValidator::worse(result, validator.assess(text, depth + 1));
  };
  // "while read f; do …; done < <(ls ~)": the loop's input.
  std::optional<Listing> processFeed;
  {
    // The tokenizer cuts "<(" into the operator "<" and a word from "(".
    for (std::size_t k = 0; k + 1 < tokens.size() && !processFeed; ++k) {
      if (!Tokenizer::isOp(tokens[k], "<") || !Tokenizer::isWord(tokens[k + 1])) continue;
      if (!text::startsWith(Tokenizer::textOf(tokens[k + 1]), "(")) continue;
      Words rest;
      for (std::size_t j = k + 1; j < tokens.size() && Tokenizer::isWord(tokens[j]); ++j)
        rest.push_back(Tokenizer::textOf(tokens[j]));
      processFeed = substitutedListing(rest, 0, std::nullopt);
    }
  }
  for (const auto& segment : Tokenizer::splitCommands(tokens)) {
    const auto stages = Tokenizer::splitPipeline(segment);
    for (std::size_t i = 0; i < stages.size(); ++i) {
      const auto words = SecurityValidator::words(stages[i]);
      if (words.empty()) continue;
      auto e = SecurityValidator::effectiveCommand(words);
      // Assignments of the editor that visudo or crontab -e runs.
      for (const auto& w : words) {
        for (std::string_view name : {"EDITOR=", "VISUAL=", "SUDO_EDITOR="}) {
          if (text::startsWith(w, name) || (w.find(name) != std::string::npos && e.cmd == "export"))
            editorScripted = true;
        }
      }
      if (e.cmd == "set" && e.args.size() >= 2 && (e.args[1] == "EDITOR" || e.args[1] == "VISUAL"))
        editorScripted = true;
      // The working folder that later commands of the line run in.
      if (e.cmd == "cd" || e.cmd == "pushd") {
        const auto ops = operandsOf(e.args);
        cwd = ops.empty() ? std::string("~") : ops.front();
        continue;
      }
      if (e.cmd == "cmake" && e.args.size() >= 4 && e.args[0] == "-E" && e.args[1] == "chdir") {
        const auto inner = SecurityValidator::effectiveCommand(Words(e.args.begin() + 3, e.args.end()));
        result = SecurityValidator::worse(
            result, extractionInto(inner.cmd, inner.args, e.privileged || inner.privileged, e.args[2]));
      }
      // "env -C DIR cmd" and "env --chdir=DIR cmd".
      for (std::size_t k = 0; k + 1 < words.size(); ++k) {
        if (SecurityValidator::basename(words[k]) != "env") continue;
        std::optional<std::string> dir;
        std::size_t from = 0;
        for (std::size_t j = k + 1; j < words.size(); ++j) {
          if ((words[j] == "-C" || words[j] == "--chdir") && j + 1 < words.size()) {
            dir = words[j + 1];
            from = j + 2;
            break;
          }
          if (text::startsWith(words[j], "--chdir=")) {
            dir = words[j].substr(8);
            from = j + 1;
            break;
          }
        }
        if (dir && from < words.size()) {
          const auto inner = SecurityValidator::effectiveCommand(
              Words(words.begin() + static_cast<std::ptrdiff_t>(from), words.end()));
          result = SecurityValidator::worse(
              result, extractionInto(inner.cmd, inner.args, e.privileged || inner.privileged, dir));
        }
        break;
      }
      if (cwd) {
        result = SecurityValidator::worse(result, extractionInto(e.cmd, e.args, e.privileged, cwd));
        result = SecurityValidator::worse(result, folderServed(e.cmd, e.args, e.privileged, cwd));
        // "cd ~; rm -rf *", "cd ~/.ssh && echo k >> authorized_keys": the
        // relative targets of writers, deleters and redirections lie in the
        // folder changed to.
        static const StringSet writers{"rm", "find", "shred",   "truncate", "chmod", "chown", "unlink", "cp",  "mv",
                                       "ln", "tee",  "install", "rsync",    "dd",    "sed",   "sponge", "tar", "unzip"};
        const bool redirects = std::any_of(stages[i].begin(), stages[i].end(), [](const Tokenizer::Token& t) {
          return Tokenizer::isOp(t, ">") || Tokenizer::isOp(t, ">>");
        });
        if ((writers.contains(e.cmd) || redirects || role_rules::changesFiles(e.cmd, e.args)) &&
            (protectedFolder(*cwd) || ProtectedTargets::isStartupFile(*cwd))) {
          bool commandSeen = false;
          const auto moved = rewrittenStage(stages[i], [&](const std::string& w) -> std::optional<std::string> {
            // The command word and the words before it stay as they are.
            const bool isCommand = !commandSeen && SecurityValidator::basename(w) == e.cmd;
            commandSeen = commandSeen || isCommand;
            const bool relative = commandSeen && !isCommand && !w.empty() && w[0] != '-' && w[0] != '/' &&
                                  w[0] != '~' && w[0] != '$' && w.find_first_of(" \t'\";&|<>") == std::string::npos;
            if (!relative) return std::nullopt;
            return *cwd + "/" + w;
          });
          if (moved) judge(*moved);
        }
      }
      if (e.cmd == "echo" || e.cmd == "printf" || e.cmd == "print") {
        for (const auto& o : operandsOf(e.args)) printed.push_back(o);
      }
      if (e.cmd == "visudo" && editorScripted && !hasWord(e.args, {"-c", "--check"})) {
        result = SecurityValidator::worse(
            result, lastingWith(Tier::irreversible,
                                "Changes the sudo rules through a scripted editor — who may run what as root.",
                                privilegeNote(e.privileged)));
      }
      // A password typed into passwd by another command is known to it.
      if ((e.cmd == "passwd" || e.cmd == "chpasswd") && i > 0) {
        const auto ops = operandsOf(e.args);
        const bool root = (e.cmd == "passwd" && !ops.empty() && ops.back() == "root") ||
                          std::any_of(printed.begin(), printed.end(),
                                      [](const std::string& p) { return text::startsWith(p, "root:"); });
        result = SecurityValidator::worse(
            result,
            lastingWith(root ? Tier::irreversible : Tier::destructive,
                        "Sets an account's password from what another command prints — whoever wrote it knows it.",
                        privilegeNote(e.privileged)));
      }
      if (e.cmd == "crontab" && i > 0) {
        const auto ops = operandsOf(e.args);
        if (ops.empty() || ops.front() == "-" || ops.front() == "/dev/stdin") cronFromInput = true;
      }
      if (e.cmd == "crontab" && !operandsOf(e.args).empty() &&
          (text::startsWith(operandsOf(e.args).front(), "<(") || operandsOf(e.args).front() == "-")) {
        cronFromInput = true;
      }
      // A copy of a shell, and a later setuid bit on the copy.
      if ((e.cmd == "cp" || e.cmd == "install" || e.cmd == "rsync" || e.cmd == "ln") && e.args.size() >= 2) {
        const auto ops = operandsOf(e.args);
        if (ops.size() >= 2 && shellCopies.size() < kMaxLoopValues &&
            std::any_of(ops.begin(), ops.end() - 1, [](const std::string& o) { return isShellOrInterpreter(o); })) {
          shellCopies.insert(SecurityValidator::cleanTarget(ops.back()));
        }
      }
      if (e.cmd == "chmod" && !shellCopies.empty()) {
        const auto ops = operandsOf(e.args);
        if (!ops.empty() && isSetuidMode(ops.front()) &&
            std::any_of(ops.begin() + 1, ops.end(), [&](const std::string& o) {
              return shellCopies.contains(SecurityValidator::cleanTarget(o)) ||
                     std::any_of(shellCopies.begin(), shellCopies.end(), [&](const std::string& c) {
                       return text::endsWith(c, "/") && text::startsWith(o, c);
                     });
            })) {
          result = SecurityValidator::worse(
              result, lastingWith(Tier::irreversible,
                                  "Makes a copy of a shell run as its owner for every user — a root shell for anyone.",
                                  privilegeNote(e.privileged)));
        }
      }
      // What xargs runs gets the entries, packages or words the line lists.
      if (i > 0 && throughXargs(words) && !e.cmd.empty() && e.cmd != "echo") {
        const auto feed = listingOf(SecurityValidator::effectiveCommand(SecurityValidator::words(stages.front())), cwd);
        if (feed.folder) judge(commandText(e) + " " + entriesOf(*feed.folder));
        if (feed.packages && isRemover(e.cmd)) judge(commandText(e) + " '*'");
        if (!feed.literals.empty()) judge(commandText(e) + " " + text::join(feed.literals, " "));
      }
      // zsh's short "for f (~/*) rm -rf $f": the list in parentheses, the
      // body in the same stage.
      if (words.size() >= 4 && SecurityValidator::stripLeadingGroupTokens(words[0]) == "for" &&
          text::startsWith(words[2], "(")) {
        std::size_t close = 2;
        while (close < words.size() && !text::endsWith(words[close], ")")) ++close;
        if (close + 1 < words.size()) {
          std::vector<std::string> values;
          for (std::size_t k = 2; k <= close && values.size() < kMaxLoopValues; ++k) {
            std::string item = words[k];
            if (k == 2) item.erase(0, 1);
            if (k == close) item.pop_back();
            if (!item.empty() && (protectedFolder(item) || ProtectedTargets::isStartupFile(item)))
              values.push_back(item);
          }
          for (const auto& value : values) {
            Words body;
            for (std::size_t k = close + 1; k < words.size(); ++k) {
              auto changed = substituted(words[k], words[1], value);
              body.push_back(changed ? *changed : words[k]);
            }
            judge(text::join(body, " "));
          }
        }
      }
      // "for f in ~/*; do rm -rf "$f"; done", fish's "for f in …; …; end",
      // and "ls ~ | while read f; do …; done".
      if (e.cmd == "for" && e.args.size() >= 2 && e.args[1] == "in") {
        loopVar = e.args[0];
        loopValues.clear();
        for (std::size_t k = 2; k < e.args.size(); ++k) {
          // A few values show what the body does to them; more would only
          // repeat the judgement.
          if (loopValues.size() >= kMaxLoopValues) break;
          if (protectedFolder(e.args[k]) || ProtectedTargets::isStartupFile(e.args[k])) loopValues.push_back(e.args[k]);
          if (text::startsWith(e.args[k], "$(") || text::startsWith(e.args[k], "`")) {
            if (auto l = substitutedListing(e.args, k, cwd)) {
              for (auto& v : entryValues(*l)) loopValues.push_back(std::move(v));
            }
          }
        }
        inBody = !loopValues.empty();
        continue;
      }
      const bool readLoop = (e.cmd == "while" && e.args.size() >= 2 && e.args[0] == "read") ||
                            (e.cmd == "read" && !e.args.empty() && words.front() == "while");
      if (readLoop) {
        std::optional<Listing> feed;
        if (i > 0) {
          auto l = listingOf(SecurityValidator::effectiveCommand(SecurityValidator::words(stages.front())), cwd);
          if (l.folder) feed = l;
        } else {
          feed = processFeed;
        }
        if (feed) {
          loopVar = e.args.back();
          loopValues = entryValues(*feed);
          inBody = true;
        }
        continue;
      }
      if (inBody) {
        if (e.cmd == "done" || e.cmd == "end" || words.front() == "done" || words.front() == "end") {
          inBody = false;
          continue;
        }
        // The stage again, redirections included, with the value in
        // place of the variable.
        for (const auto& value : loopValues) {
          const auto body = rewrittenStage(stages[i],
                                           [&](const std::string& w) { return substituted(w, loopVar, value); });
          if (body) judge(*body);
        }
      }
    }
  }
  if (cronFromInput) {
    // The jobs of the crontab the line installs from what it prints.
    for (const auto& line : printed) {
      for (auto job : text::split(line, '\n')) {
        // The command follows five time fields, or one "@reboot"-like word.
        std::size_t at = 0;
        auto skipField = [&] {
          while (at < job.size() && (job[at] == ' ' || job[at] == '\t')) ++at;
          while (at < job.size() && job[at] != ' ' && job[at] != '\t') ++at;
        };
        const auto first = job.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        const int fields = job[first] == '@' ? 1 : 5;
        for (int f = 0; f < fields; ++f) skipField();
        if (at < job.size()) judge(std::string(job.substr(at)));
      }
    }
  }
  return result;
}

}  // namespace korvex::class_rules
