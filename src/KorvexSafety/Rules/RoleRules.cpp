#include "KorvexSafety/Rules/RoleRules.hpp"

#include <algorithm>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Assessment/SharedReasons.hpp"
#include "KorvexSafety/Lexicon/ProgramLexicon.hpp"
#include "KorvexSafety/Lexicon/StringSet.hpp"
#include "KorvexSafety/Rules/ClassRulesSupport.hpp"
#include "KorvexSafety/Rules/ProtectedTargets.hpp"
#include "Platform/Text.hpp"

namespace korvex::role_rules {

namespace {

using Tier = RiskAssessment::Tier;
using lexicon::Role;


// Streams and terminals that take any write without harm.
bool isHarmlessTarget(std::string_view w) {
  static const StringSet names{"-",          "/dev/null", "/dev/zero", "/dev/stdout", "/dev/stderr",
                               "/dev/stdin", "/dev/tty",  "/dev/full", "/dev/random", "/dev/urandom"};
  if (names.contains(w)) return true;
  for (std::string_view prefix : {"/dev/fd/", "/dev/pts/", "/proc/self/fd/", "/dev/shm/"}) {
    if (text::startsWith(w, prefix)) return true;
  }
  // An address, not a file here: "https://…", "host:path".
  return w.find("://") != std::string_view::npos;
}

// The text an option word carries ("--log=/etc/x" holds "/etc/x").
std::string carriedText(const std::string& word) {
  if (!text::startsWith(word, "-")) return word;
  const auto eq = word.find('=');
  return eq == std::string::npos ? std::string() : word.substr(eq + 1);
}

// A path that names its place ("/etc/x", "~/.ssh", "$HOME/x"); a relative
// one lies wherever the command runs, which only "../.." chains to the root
// tell.
bool isAnchored(std::string_view w) { return !w.empty() && (w[0] == '/' || w[0] == '~' || w[0] == '$'); }

// Below the user's own home folder (root's lies in a system folder) only
// the start-up and trust files are protected, for every user alike.
bool isBelowOwnHome(std::string_view w) {
  const auto home = SecurityValidator::canonicalizeAbsolute(SecurityValidator::expandHome("~"));
  const auto path = SecurityValidator::canonicalizeAbsolute(SecurityValidator::expandHome(w));
  return home.size() > 1 && text::startsWith(path, home + "/");
}

std::optional<RiskAssessment> changeOf(const std::string& raw, Role role, const Words& note) {
  const auto w = SecurityValidator::cleanTarget(raw);
  if (w.empty() || isHarmlessTarget(w)) return std::nullopt;
  if (!isAnchored(w) && SecurityValidator::classifyTarget(w) != SecurityValidator::TargetKind::root) {
    return std::nullopt;
  }
  if (role == Role::remove) {
    if (auto r = ProtectedTargets::startupRemoval(w, note)) return r;
  }
  if (ProtectedTargets::classify(w) != ProtectedTargets::Kind::home && isBelowOwnHome(w)) {
    if (!ProtectedTargets::isStartupFile(w)) return std::nullopt;
    return ProtectedTargets::startupChange(w, role == Role::remove, note);
  }
  return ProtectedTargets::anyWrite(w, note);
}

// A secret, or a protected file that holds what only its owner should see.
bool isSecretOrPrivate(const std::string& raw) {
  const auto w = SecurityValidator::cleanTarget(raw);
  if (w.empty() || isHarmlessTarget(w)) return false;
  if (SecurityValidator::namesSecret(w)) return true;
  // The whole home folder or the root holds every key and secret there is.
  if (!isAnchored(w)) return false;
  const auto kind = ProtectedTargets::classify(w);
  return kind == ProtectedTargets::Kind::home || kind == ProtectedTargets::Kind::root;
}

// Code given in the line itself rather than a file that holds it.
bool isInlineCode(std::string_view w) { return w.find_first_of(" \t\n;(){}'\"=$`|&<>") != std::string_view::npos; }

bool isShell(const SecurityValidator& validator, const std::string& cmd) {
  return validator.interpreters.contains(cmd) && !validator.nonShellInterpreters.contains(cmd);
}

bool readsItsOwnScripts(const std::string& cmd) {
  static const StringSet tools{"sed", "gsed", "make", "gmake", "find", "git", "tar", "zip", "rsync", "npm", "npx"};
  return tools.contains(cmd);
}

RiskAssessment unknownProgram(const std::string& cmd) {
  return class_rules::lastingWith(Tier::caution, "“" + cmd +
                                                     "” is not a program the safety check knows — it cannot tell "
                                                     "what the command does.");
}

}  // namespace

bool changesFiles(const std::string& cmd, const Words& args) {
  const auto reading = lexicon::ProgramLexicon::shared().read(cmd, args);
  if (!reading.known) return true;
  return std::any_of(reading.words.begin(), reading.words.end(), [](const lexicon::RoleWord& w) {
    return w.role == Role::write || w.role == Role::remove || w.role == Role::perm || w.role == Role::unknown;
  });
}

bool isReadOnlyForm(const std::string& cmd, const Words& args) {
  const auto reading = lexicon::ProgramLexicon::shared().read(cmd, args);
  if (!reading.known || !reading.readOnlyForm || reading.commandFrom) return false;
  return std::none_of(reading.words.begin(), reading.words.end(), [](const lexicon::RoleWord& w) {
    return w.role == Role::command || w.role == Role::shell || w.role == Role::code;
  });
}

namespace {

struct Scope {
  bool mayBeProgram = true;
  bool judgeCommand = true;  // the command line it runs, judged here
};

RiskAssessment judge(const SecurityValidator& validator, const std::string& cmd, const Words& args, bool privileged,
                     Scope scope, int depth);

}  // namespace

RiskAssessment assess(const SecurityValidator& validator, const std::string& cmd, const Words& args, bool privileged,
                      bool mayBeProgram, int depth) {
  return judge(validator, cmd, args, privileged, Scope{mayBeProgram, true}, depth);
}

RiskAssessment assessRunners(const SecurityValidator& validator, const Words& stageWords,
                             const std::string& effectiveCmd, bool privileged, int depth) {
  constexpr int kMaxRunners = 4;
  RiskAssessment result = RiskAssessment::safe;
  std::size_t from = 0;
  for (int n = 0; n < kMaxRunners; ++n) {
    // Assignments before the command word are no runner.
    while (from < stageWords.size() && stageWords[from].find('=') != std::string::npos &&
           !text::startsWith(stageWords[from], "-")) {
      ++from;
    }
    if (from >= stageWords.size()) break;
    const auto name = text::asciiLowercase(
        SecurityValidator::basename(SecurityValidator::cleanTarget(stageWords[from])));
    if (name == effectiveCmd || name.empty()) break;
    const Words args(stageWords.begin() + static_cast<std::ptrdiff_t>(from) + 1, stageWords.end());
    const auto reading = lexicon::ProgramLexicon::shared().read(name, args);
    if (!reading.known) break;
    result = SecurityValidator::worse(result, judge(validator, name, args, privileged, Scope{false, false}, depth));
    if (!reading.commandFrom) break;
    from += 1 + *reading.commandFrom;
  }
  return result;
}

namespace {

RiskAssessment judge(const SecurityValidator& validator, const std::string& cmd, const Words& args, bool privileged,
                     Scope scope, int depth) {
  RiskAssessment result = RiskAssessment::safe;
  if (cmd.empty()) return result;
  const auto note = class_rules::privilegeNote(privileged);
  const auto reading = lexicon::ProgramLexicon::shared().read(cmd, args);
  auto fold = [&](const RiskAssessment& r) { result = SecurityValidator::worse(result, r); };
  auto nested = [&](const std::string& line) {
    if (text::trimWhitespace(line).empty()) return;
    auto r = validator.assess(line, depth + 1);
    fold(privileged ? SecurityValidator::escalatingRemoteExec(r) : r);
  };
  bool protectedOperand = false;
  const bool net = reading.net || std::any_of(reading.words.begin(), reading.words.end(), [](const auto& w) {
                     return w.role == Role::send || w.role == Role::dest;
                   });
  StringSet readFiles;
  StringSet writtenFiles;
  Words shellOperands;
  for (const auto& w : reading.words) {
    const auto target = SecurityValidator::cleanTarget(w.word);
    if (target.empty() || isHarmlessTarget(target)) continue;
    if (w.role == Role::read) readFiles.insert(target);
    if (w.role == Role::write) writtenFiles.insert(target);
  }
  for (const auto& w : reading.words) {
    const auto& word = w.word;
    switch (w.role) {
      case Role::write:
      case Role::remove:
      case Role::perm:
        // The permission rules of the programs they name judge the modes
        // given to the user's own files ("chmod 600 ~/.ssh/id_ed25519"
        // tightens them).
        if (w.role == Role::perm && reading.ruled && isBelowOwnHome(SecurityValidator::cleanTarget(word))) break;
        if (auto r = changeOf(word, w.role, note)) fold(*r);
        break;
      case Role::unknown:
        if (auto r = changeOf(carriedText(word), Role::write, note)) fold(*r);
        break;
      case Role::shell:
        // A shell's own payload is unwrapped by the validator itself; the
        // operands are one text, as "watch" and "ssh" join them.
        if (w.operand) {
          shellOperands.push_back(word);
        } else if (depth < validator.maxUnwrapDepth && !isShell(validator, cmd)) {
          nested(word);
        }
        break;
      case Role::code:
        // SQL and sed scripts have readers of their own in the verb rules.
        if (isInlineCode(word) && depth < validator.maxUnwrapDepth && !SecurityValidator::isDatabaseClient(cmd) &&
            !readsItsOwnScripts(cmd)) {
          const auto language = SecurityValidator::codeLanguage(cmd);
          fold(validator.assessInterpreterCode(language.empty() ? cmd : language, word, privileged, depth));
          if (language.empty()) {
            fold(class_rules::lastingWith(
                Tier::caution,
                "Runs code that the safety check cannot read (" + cmd + ") — check what it does before it runs.",
                note));
          }
        }
        break;
      case Role::read:
      case Role::none:
      case Role::edit:
      case Role::command:
      case Role::dest:
      case Role::send: break;
    }
    // What a program that talks to another host is handed may leave with it;
    // a key it only reads to log in (an option's read) does not.
    const bool handed = w.role == Role::send || w.role == Role::unknown || (w.operand && w.role == Role::read);
    if (net && handed && isSecretOrPrivate(carriedText(word))) {
      fold(RiskAssessment{Tier::irreversible, {shared_reasons::kSecretSent}, false, std::nullopt});
    }
    if (const auto target = SecurityValidator::cleanTarget(word);
        w.operand && isAnchored(target) && !isHarmlessTarget(target) &&
        ProtectedTargets::classify(target) != ProtectedTargets::Kind::ordinary) {
      protectedOperand = true;
    }
  }
  // A file read and written by one command is emptied before it is read
  // ("openssl enc -in F -out F"), unless the program reads it whole first or
  // refuses.
  static const StringSet readsWholeFirst{"sort", "shuf", "sponge", "cp", "mv", "ln", "install", "rsync"};
  if (!readsWholeFirst.contains(cmd)) {
    for (const auto& f : writtenFiles) {
      if (!readFiles.contains(f)) continue;
      fold(class_rules::lastingWith(
          Tier::destructive,
          "Reads and writes the same file (" + f + ") — it is emptied before it is read, and what it held is lost.",
          note));
      break;
    }
  }
  if (!shellOperands.empty() && depth < validator.maxUnwrapDepth && !isShell(validator, cmd)) {
    nested(text::join(shellOperands, " "));
  }
  if (scope.judgeCommand && reading.commandFrom && depth < validator.maxUnwrapDepth) {
    nested(text::join(args, " ", *reading.commandFrom));
  }
  // The verb rules judge what the programs they name change for later.
  if (reading.later && (!reading.ruled || reading.laterByOption)) {
    const bool wide = privileged || protectedOperand;
    fold(class_rules::lastingWith(wide ? Tier::irreversible : Tier::destructive,
                                  "Changes what runs later, who can get in or where software comes from (" +
                                      reading.form + ") — it acts later, unseen.",
                                  note));
  }
  if (!reading.known && scope.mayBeProgram) fold(unknownProgram(cmd));
  return result;
}

}  // namespace

}  // namespace korvex::role_rules
