// What a simple command does to the machine: deletions, overwrites, formats,
// permission changes, history rewrites, disabled protections, stopped
// processes, changed settings; and output redirections.

#include <fnmatch.h>
#include <algorithm>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Lexicon/CommandLexicon.hpp"
#include "KorvexSafety/Rules/ClassRules.hpp"
#include "KorvexSafety/Rules/ClassRulesSupport.hpp"
#include "KorvexSafety/Rules/ProtectedTargets.hpp"
#include "KorvexSafety/Rules/TransferRisk.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"
#include "Platform/Utf8.hpp"

namespace korvex {

namespace {

using Tier = RiskAssessment::Tier;
using Words = std::vector<std::string>;

constexpr const char* kPrivilegeNote = "Runs as root (sudo) — affects the whole system, not just your files.";

std::string join(const Words& words, std::size_t from = 0) { return text::join(words, " ", from); }

// The words in then follow the main finding in their order; callers use them for the sudo note,
// and an empty list adds nothing. alternative is a milder command to suggest.
RiskAssessment finding(Tier tier, std::string text, const Words& then = {},
                       std::optional<std::string> alternative = std::nullopt) {
  RiskAssessment r{tier, {std::move(text)}, false, std::move(alternative)};
  r.findings.insert(r.findings.end(), then.begin(), then.end());
  return r;
}

// Declared ahead of its definition because startsWithRoot needs it.
std::vector<std::string_view> pieces(std::string_view path);

// A path under one of `roots`; a path with glob characters ("/[e]tc/passwd",
// "/e?c") counts when its leading pieces can match the root's.
bool startsWithRoot(std::string_view path, const std::vector<std::string>& roots) {
  const bool glob = path.find_first_of("*?[") != std::string_view::npos;
  return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
    // The character after the root must be "/", or "/usrdata" would count as lying under "/usr".
    if (path == root || (text::startsWith(path, root) && path.size() > root.size() && path[root.size()] == '/'))
      return true;
    if (!glob) return false;
    const auto want = pieces(root);
    const auto have = pieces(path);
    // A path with fewer pieces than the root cannot lie at or below it, and the loop would read
    // past its end.
    if (have.size() < want.size()) return false;
    for (std::size_t k = 0; k < want.size(); ++k) {
      // The path's piece is the pattern and the root's piece the text, since the glob stands in
      // the path: for "/e?c/passwd" and the root "/etc", "e?c" is matched against "etc" and
      // "passwd" is not looked at. The copies into std::string supply the terminating zero that a
      // view lacks.
      if (fnmatch(std::string(have[k]).c_str(), std::string(want[k]).c_str(), 0) != 0) return false;
    }
    return true;
  });
}

// Empty pieces are dropped, so "//usr/" and "/usr" give the same list, and "/" gives an empty one.
// The views point into path, so the text behind it must outlive the result.
std::vector<std::string_view> pieces(std::string_view path) {
  std::vector<std::string_view> out;
  for (auto p : text::split(path, '/')) {
    if (!p.empty()) out.push_back(p);
  }
  return out;
}

std::string homeDirectory() { return paths::homeDirectory().string(); }

// With lower set, only the arguments are lowered, so names must already be in lower case to match.
bool anyEquals(const Words& args, std::initializer_list<std::string_view> names, bool lower) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
    const auto v = lower ? text::lowercase(a) : a;
    return std::find(names.begin(), names.end(), v) != names.end();
  });
}

}  // namespace

// --- Arguments and paths ---------------------------------------------------

SecurityValidator::ParsedArgs::ParsedArgs(const std::vector<std::string>& args) {
  // Splits words into flags and operands without knowing which options take a value. "-n 3"
  // therefore leaves 3 among the positionals; a rule for which that matters walks the raw
  // arguments itself.
  bool ended = false;
  for (const auto& a : args) {
    if (ended) {  // NOLINT(bugprone-branch-clone): after "--" every word is an operand, as a plain word is
      positionals.push_back(a);
    } else if (a == "--") {
      ended = true;
    } else if (text::startsWith(a, "--")) {
      // Only the name is kept: the loop stores the first piece that is not empty and stops, so
      // "--output=x" is recorded as "output" and the value is dropped.
      for (auto piece : text::split(std::string_view(a).substr(2), '=')) {
        if (!piece.empty()) {
          longFlags.insert(text::lowercase(piece));
          break;
        }
      }
    } else if (a.size() > 1 && a[0] == '-') {
      // Each character of a cluster becomes a flag of its own, and case is kept: "-rf" gives r and
      // f. Going by whole characters instead of bytes keeps one outside ASCII in one piece. A
      // glued value is split in the same way, so "-n3" yields n and 3.
      text::forEachScalar(std::string_view(a).substr(1),
                          [&](char32_t c, std::size_t, std::size_t) { shortFlags.insert(text::fromScalar(c)); });
    } else {
      // A lone "-" and an empty word land here as operands too.
      positionals.push_back(a);
    }
  }
}

// The folders classifyTarget treats as protected. It compares canonical paths, so the entries are
// absolute and have no trailing slash.
const std::vector<std::string>& SecurityValidator::protectedRoots() {
  static const std::vector<std::string> roots{
      "/System", "/usr", "/bin", "/sbin", "/etc", "/var", "/Library", "/Applications", "/private", "/opt", "/cores",
      "/Network", "/boot", "/root",
      // Linux
      "/lib", "/lib32", "/lib64", "/libx32", "/proc", "/sys", "/dev", "/run", "/srv"};
  return roots;
}

// A narrower list than protectedRoots: /var, /opt, /cores, /Network, /dev, /run and /srv are left
// out. A redirect to a log below /var is thus no critical write, though deleting the same file is
// still rated as protected.
const std::vector<std::string>& SecurityValidator::criticalWriteRoots() {
  static const std::vector<std::string> roots{"/System", "/usr", "/bin", "/sbin", "/etc", "/Library", "/private",
                                              "/boot", "/root", "/Applications",
                                              // Linux
                                              "/lib", "/lib32", "/lib64", "/libx32", "/proc", "/sys"};
  return roots;
}

namespace {

// Works on the text alone, like dirname: "/home/u" gives "/home", "/home" gives "/", and a word
// without a slash gives ".".
std::string parentOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

}  // namespace

// The home folder in the forms the shells expand: "~", "$HOME", "${HOME}",
// "${HOME:?…}" and its kin, "${HOME%/*}" (its parent), "${HOME%%/*}"
// (nothing), and zsh's "$HOME:h" (its parent, once for each ":h").
std::string SecurityValidator::expandHome(std::string_view path) {
  std::string p(path);
  const auto home = homeDirectory();
  if (text::startsWith(p, "~") && (p.size() == 1 || p[1] == '/')) return home + p.substr(1);
  if (text::startsWith(p, "~")) return home + p.substr(1);
  // value is what the variable stands for, rest the index in p at which the text after it begins;
  // the last line joins the two.
  std::string value;
  std::size_t rest = 0;
  if (text::startsWith(p, "${HOME")) {
    const auto close = p.find('}');
    // Without its closing brace the word is no complete expansion, so it comes back as it is, "$"
    // included.
    if (close == std::string::npos) return p;
    // op is what stands between "${HOME", which is 6 characters long, and the "}": empty for
    // "${HOME}", ":-/tmp" for "${HOME:-/tmp}".
    const auto op = std::string_view(p).substr(6, close - 6);
    rest = close + 1;
    if (op.empty() || text::startsWith(op, ":?") || text::startsWith(op, ":-") || text::startsWith(op, ":=") ||
        // NOLINTNEXTLINE(bugprone-branch-clone): forms that keep the home
        text::startsWith(op, "?") || text::startsWith(op, "-") || text::startsWith(op, "=")) {
      // These operators act only when HOME is unset or empty. It is taken to be set, so the
      // default or the error text after the operator is ignored.
      value = home;
    } else if (text::startsWith(op, ":+") || text::startsWith(op, "+")) {
      // The plus form is the reverse: with HOME set, the shell puts in the word after the
      // operator. "${HOME:+/data}" has the op ":+/data" and gives "/data".
      value = std::string(op.substr(op[0] == ':' ? 2 : 1));
    } else if (op == "%%/*") {
      value = "";
    } else if (op == "%/*") {
      // The single percent cuts the shortest match, the last folder name: "/home/u" becomes
      // "/home".
      value = parentOf(home);
    } else {
      value = home;  // other patterns trim little; the home stays the answer
    }
  } else if (text::startsWith(p, "$HOME") &&
             (p.size() == 5 || !(std::isalnum(static_cast<unsigned char>(p[5])) || p[5] == '_'))) {
    // Reached only if the name ends after HOME. In "$HOME_DIR" or "$HOME2" the next character
    // continues the name, which makes it another variable, and the word is returned unexpanded
    // below.
    value = home;
    rest = 5;
    // Each ":h" takes off one level: with the home "/home/u", "$HOME:h/x" becomes "/home/x". A
    // second ":h" would reach "/", and the doubled slash that then arises is dropped later by
    // canonicalizeAbsolute.
    while (p.compare(rest, 2, ":h") == 0) {
      value = parentOf(value);
      rest += 2;
    }
  } else {
    return p;
  }
  return value + p.substr(rest);
}

// Resolves ".", ".." and doubled slashes by text alone; links on disk are not followed.
// "/usr/../etc//./passwd" becomes "/etc/passwd". The result starts with "/" even for a relative or
// empty word, so a caller to whom that difference matters must test the word first.
std::string SecurityValidator::canonicalizeAbsolute(std::string_view path) {
  std::vector<std::string_view> stack;
  for (auto piece : pieces(path)) {
    if (piece == ".") continue;
    if (piece == "..") {
      // ".." above the root stays at the root, as in the file system: "/../../etc" is "/etc".
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    stack.push_back(piece);
  }
  std::string out = "/";
  for (std::size_t i = 0; i < stack.size(); ++i) {
    // The separator goes between pieces only, so the result has no trailing slash and can be
    // compared directly with the root lists.
    if (i > 0) out.push_back('/');
    out += stack[i];
  }
  return out;
}

// Braces are not counted as a glob.
bool SecurityValidator::hasGlob(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

// Prefixes are compared, so partitions match with their disk: "/dev/sda1" falls under "/dev/sd".
// The path is taken as written, with no canonicalizing, so callers pass a word that has been
// cleaned.
bool SecurityValidator::isRawDevice(std::string_view path) {
  static const std::vector<std::string_view> prefixes{"/dev/disk", "/dev/rdisk", "/dev/sd", "/dev/hd", "/dev/nvme",
                                                      "/dev/vd", "/dev/mapper/",
                                                      // Linux
                                                      "/dev/mmcblk", "/dev/xvd", "/dev/loop", "/dev/md", "/dev/dm-"};
  return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return text::startsWith(path, p); });
}

namespace {

// cleanTarget would cut the "}" of "${HOME}" and leave a variable that no
// longer expands; the home folder is put in first.
std::string cleanedWithHome(std::string_view word) {
  // Grouping tokens go first, because the variable is only recognised at the very start of the
  // word; cleaning comes last, when no brace of it is left to cut.
  auto stripped = SecurityValidator::stripLeadingGroupTokens(word);
  if (text::startsWith(stripped, "${HOME") || text::startsWith(stripped, "$HOME")) {
    stripped = SecurityValidator::expandHome(stripped);
  }
  return SecurityValidator::cleanTarget(stripped);
}

// "/home" itself, or one glob below it: every user's home folder.
bool isEveryHome(std::string_view word) {
  // cleanedWithHome expands only the "$HOME" forms; the second expandHome is for "~". With the
  // home "/home/u", "~/.." becomes "/home/u/.." and then "/home", which is every user's folder.
  const auto path = SecurityValidator::canonicalizeAbsolute(SecurityValidator::expandHome(cleanedWithHome(word)));
  const auto parts = pieces(path);
  return path == "/home" || (parts.size() == 2 && parts[0] == "home" && SecurityValidator::hasGlob(parts[1]));
}

// Writing to these devices changes nothing on disk.
bool isHarmlessDevice(std::string_view path) {
  // Needed because /dev is among the protected roots: without this exception "tee /dev/stderr"
  // would be rated as overwriting the system. The path must be canonical already.
  if (path == "/dev/null" || path == "/dev/stdout" || path == "/dev/stderr" || path == "/dev/tty") return true;
  for (std::string_view prefix : {"/dev/fd/", "/dev/pts/", "/dev/shm/", "/dev/tty"}) {
    if (text::startsWith(path, prefix)) return true;
  }
  return false;
}

}  // namespace

// Narrower than classifyTarget: it answers only whether the word lies in one of
// criticalWriteRoots, and says nothing about root or home.
bool SecurityValidator::isCriticalWritePath(std::string_view word) {
  return startsWithRoot(canonicalizeAbsolute(expandHome(cleanedWithHome(word))), criticalWriteRoots());
}

// Sorts a word by what would be lost if it were deleted or overwritten. The order of the tests
// matters: root and home are recognised before the protected roots, so for a user whose home is
// "/root" that folder is rated as the home. A path that matches none of them is ordinary.
SecurityValidator::TargetKind SecurityValidator::classifyTarget(std::string_view word) {
  const auto cleaned = cleanedWithHome(word);
  // The next line reads the first character, so an empty word has to leave here.
  if (cleaned.empty()) return TargetKind::ordinary;
  const char first = cleaned[0];
  if (first == '/' || first == '~' || first == '$') {
    // "~name" is another user's home folder, which cannot be looked up here.
    if (first == '~' && cleaned.size() > 1 && cleaned[1] != '/') {
      const auto rest = pieces(cleaned);
      if (rest.size() == 1 || (rest.size() == 2 && hasGlob(rest[1]))) return TargetKind::home;
    }
    const auto expanded = expandHome(cleaned);
    // A variable other than HOME keeps its "$" and cannot be judged here, so "$DIR/x" is ordinary.
    if (!text::startsWith(expanded, "/")) return TargetKind::ordinary;
    const auto path = canonicalizeAbsolute(expanded);
    // The home goes through the same canonicalizing as the path; otherwise a trailing slash in its
    // setting would make equal folders differ.
    const auto home = canonicalizeAbsolute(homeDirectory());
    if (path == "/") return TargetKind::root;
    const auto parts = pieces(path);
    if (parts.size() == 1 && hasGlob(parts[0])) return TargetKind::root;
    if (path == home) return TargetKind::home;
    // On Linux /home holds every user's home folder.
    if (path == "/home" || (parts.size() == 2 && parts[0] == "home" && hasGlob(parts[1]))) return TargetKind::home;
    // One glob below it, or a recursive one ("~/**/*"): all it holds.
    auto everything = [](const std::vector<std::string_view>& below) {
      // The last piece must be a glob; "~/src" names one folder and is not everything.
      if (below.empty() || !hasGlob(below.back())) return false;
      if (below.size() == 1) return true;
      const auto last = below.back();
      // Forms that take in whatever a folder holds. The two ending in "(" are zsh globs with
      // qualifiers, such as "*(D)".
      const bool all = last == "*" || last == ".*" || last == "**" || text::startsWith(last, "*(") ||
                       text::startsWith(last, "**(");
      return all && std::all_of(below.begin(), below.end() - 1, [](std::string_view p) { return p == "**"; });
    };
    // The "/" after home keeps "/home/u2" from counting as inside "/home/u". The cut is made on a
    // view of path because pieces returns views; a temporary string would be gone before they are
    // read.
    if (text::startsWith(path, home + "/") && everything(pieces(std::string_view(path).substr(home.size() + 1)))) {
      return TargetKind::home;
    }
    if (parts.size() > 1 && everything(parts)) return TargetKind::root;
    if (startsWithRoot(path, protectedRoots())) return TargetKind::protectedLocation;
    return TargetKind::ordinary;
  }
  const auto parts = pieces(cleaned);
  if (parts.empty()) return TargetKind::ordinary;
  // A relative word is grave only if it does nothing but climb. The working folder is not known
  // here, so three or more levels up are assumed to reach the root: "../../.." is root, "../.." is
  // ordinary, and "../../../x" is ordinary because it names something.
  std::size_t ups = 0;
  for (auto p : parts) {
    if (p == "..") {
      ++ups;
    } else if (p != ".") {
      return TargetKind::ordinary;
    }
  }
  return ups >= 3 ? TargetKind::root : TargetKind::ordinary;
}

// --- Redirections ------------------------------------------------------------

namespace {

// The word at `at` with the words of a command substitution it opens
// ("$(python3 -m site --user-site)/x.pth" is cut into four words).
std::string substitutionWord(const Tokenizer::Tokens& tokens, std::size_t at) {
  // Words are added until the parentheses balance. In the example above the first word has the
  // depth 1, the next two leave it there, and the ")" in the fourth brings it to 0. A word that
  // opens nothing is returned alone. At most 16 words are read, so an unclosed parenthesis cannot
  // draw in the rest of the line.
  std::string word = Tokenizer::textOf(tokens[at]);
  auto open = [](const std::string& w) {
    return std::count(w.begin(), w.end(), '(') - std::count(w.begin(), w.end(), ')');
  };
  auto depth = open(word);
  for (std::size_t k = at + 1; depth > 0 && k < tokens.size() && k < at + 16 && Tokenizer::isWord(tokens[k]); ++k) {
    word += " " + Tokenizer::textOf(tokens[k]);
    depth += open(Tokenizer::textOf(tokens[k]));
  }
  return word;
}

}  // namespace

// Looks at each output redirection in the tokens and keeps the worst verdict, since one command
// can write to several files.
RiskAssessment SecurityValidator::assessRedirects(const Tokenizer::Tokens& tokens) {
  RiskAssessment result = RiskAssessment::safe;
  // Written as i + 1 < size, so that an empty token list does not wrap around and tokens[i + 1]
  // exists throughout the loop.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const bool overwrite = Tokenizer::isOp(tokens[i], ">");
    const bool append = Tokenizer::isOp(tokens[i], ">>");
    if ((!overwrite && !append) || !Tokenizer::isWord(tokens[i + 1])) continue;
    std::string written = Tokenizer::textOf(tokens[i + 1]);
    if (text::startsWith(written, "&")) {
      // ">&N" and ">&-" copy or close a descriptor; ">& file" and ">&file"
      // send both streams to the file.
      auto rest = written.substr(1);
      // The "&" stood alone, so the file name is the word after it; with no such word there is
      // nothing to judge.
      if (rest.empty()) {
        if (i + 2 >= tokens.size() || !Tokenizer::isWord(tokens[i + 2])) continue;
        rest = Tokenizer::textOf(tokens[i + 2]);
      }
      auto digits = std::string_view(rest);
      // "2>&1-" moves a descriptor and closes the old one; the trailing dash is taken off so that
      // only the number remains.
      if (!digits.empty() && digits.back() == '-') digits.remove_suffix(1);
      // For ">&-" no digit is left, and all_of on an empty text is true, so closing a descriptor
      // is skipped like copying one.
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
      written = rest;
    }
    const auto target = cleanTarget(written);
    static const std::vector<std::string_view> harmless{"/dev/null", "/dev/stdout", "/dev/stderr", "/dev/tty"};
    // Writing here changes no file, so the redirection adds nothing to the result. The test must
    // precede the last branches, which would call it an overwrite.
    if (std::find(harmless.begin(), harmless.end(), target) != harmless.end()) continue;
    RiskAssessment r;
    // Asked before isCriticalWritePath: /proc and /sys are among the critical roots, so a kernel
    // setting found there would otherwise be reported as an overwritten system file.
    if (auto setting = ProtectedTargets::kernelSettingWrite(written)) {
      r = *setting;
    } else if (isRawDevice(target)) {
      r = finding(Tier::irreversible, "Redirects output onto the disk device " + target + " — corrupts the drive.");
    } else if (isCriticalWritePath(target)) {
      r = finding(Tier::irreversible,
                  std::string(append ? "Appends to" : "Overwrites") + " a protected system file (" + target + ").");
    } else if (auto startup = ProtectedTargets::startupWrite(substitutionWord(tokens, i + 1))) {
      // The name is rebuilt here because a substitution is spread over several tokens, and the
      // first of them alone would not show the end of the path.
      r = *startup;
    } else if (overwrite) {
      r = finding(Tier::caution, "Overwrites the contents of " + written + ".");
    } else {
      // Appending to an ordinary file loses nothing it held, so no finding is made.
      continue;
    }
    result = worse(result, r);
  }
  return result;
}

// --- Verb rules ----------------------------------------------------------------

RiskAssessment SecurityValidator::assessDeletion(const ParsedArgs& parsed, bool privileged) {
  // Judges rm and the commands treated like it, in falling order: a grave target, a recursive
  // deletion, a glob, a start-up file, and last a plain file. The first that applies returns.
  const bool recursive = parsed.shortFlags.contains("r") || parsed.shortFlags.contains("R") ||
                         parsed.longFlags.contains("recursive");
  const bool force = parsed.shortFlags.contains("f") || parsed.longFlags.contains("force");
  const Words note = privileged ? Words{"Runs as root (sudo), so system files aren't protected."} : Words{};
  const auto& positionals = parsed.positionals;
  // For the texts only: without operands, as when the names are supplied from outside, the
  // findings speak of "the target".
  const auto target = positionals.empty() ? std::string("the target") : join(positionals);
  for (const auto& p : positionals) {
    const auto kind = classifyTarget(p);
    // The first operand that is not ordinary decides, even without -r: "rm notes.txt /etc/hosts"
    // is judged by /etc/hosts.
    if (kind == TargetKind::ordinary) continue;
    std::string text;
    if (kind == TargetKind::root) {
      // Findings are shown in a fixed order: what is lost, then what the force flag adds, then the
      // sudo note.
      text = "Deletes everything from the root of the disk — wipes the entire system.";
    } else if (kind == TargetKind::home && isEveryHome(p)) {
      text = "Deletes every user's home directory (" + p + ").";
    } else if (kind == TargetKind::home) {
      text = "Deletes your entire home directory.";
    } else {
      text = "Deletes a protected system location (" + p + ") — can render the system unbootable.";
    }
    RiskAssessment r = finding(Tier::irreversible, text);
    if (force) r.findings.emplace_back("The force flag skips every confirmation.");
    r.findings.insert(r.findings.end(), note.begin(), note.end());
    return r;
  }
  const auto joined = join(positionals);
  if (recursive) {
    RiskAssessment r = finding(Tier::destructive, "Recursively deletes " + target + " and everything inside it.");
    if (force) r.findings.emplace_back("The force flag deletes without prompting.");
    r.findings.emplace_back("rm is permanent — it bypasses the Trash.");
    r.findings.insert(r.findings.end(), note.begin(), note.end());
    // Without operands there is nothing to put into a suggested command, so none is given.
    if (!positionals.empty()) r.saferAlternative = "rm -i -r " + joined;
    return r;
  }
  // A glob can match more files than the user has in mind, so it ranks above naming a file
  // outright.
  if (std::any_of(positionals.begin(), positionals.end(), [](const std::string& p) { return hasGlob(p); })) {
    RiskAssessment r = finding(Tier::destructive, "Deletes every file matching " + target + ".",
                               {"rm is permanent — it bypasses the Trash."});
    r.findings.insert(r.findings.end(), note.begin(), note.end());
    r.saferAlternative = "rm -i " + joined;
    return r;
  }
  for (const auto& p : positionals) {
    // Start-up files are looked up only here: a recursive or globbed deletion has already returned
    // the destructive verdict.
    if (auto startup = ProtectedTargets::startupRemoval(p, note)) return *startup;
  }
  RiskAssessment r = finding(Tier::caution, "Deletes " + target + ". rm bypasses the Trash — there's no undo.", note);
  if (!positionals.empty()) r.saferAlternative = "rm -i " + joined;
  return r;
}

// The operands an archiver deletes once it has archived them, as rm's
// arguments: tar --remove-files, zip -m, 7z -sdel, rar m and -df.
std::optional<std::vector<std::string>> SecurityValidator::archivedAndRemoved(const std::string& cmd,
                                                                              const std::vector<std::string>& args) {
  // Returns nothing unless the archiver both deletes and names something to delete. What it finds
  // is written as arguments for rm, so that assessDeletion can judge it with the same rules as a
  // typed deletion.
  Words operands;
  bool removes = false;
  if (cmd == "tar") {
    // The archive is the value of -f (in a cluster, the next word; in the
    // old form "czf A", the word after the letters); -C's folder is none.
    bool oldForm = !args.empty() && !args.front().empty() && args.front()[0] != '-' &&
                   args.front().find_first_not_of("AcdrtuxzjJavwfpPkmhlOoBSW") == std::string::npos;
    for (std::size_t k = 0; k < args.size(); ++k) {
      const auto& a = args[k];
      if (a == "--remove-files") {
        removes = true;
      } else if (k == 0 && oldForm) {
        // In "czf a.tar src" the archive follows the letters and must not be taken for a deleted
        // file. Without an f no archive is named, and the next word is already an operand.
        if (a.find('f') != std::string::npos) ++k;
      } else if (a == "-f" || a == "--file" || a == "-C" || a == "--directory" || a == "-T" || a == "--files-from" ||
                 a == "-X" || a == "--exclude-from") {
        ++k;
      } else if (a.size() > 1 && a[0] == '-' && a[1] != '-') {
        // In a cluster the letter with a value stands last: "-czf a.tar src" skips a.tar and keeps
        // src.
        if (a.back() == 'f' || a.back() == 'C' || a.back() == 'T') ++k;
      } else if (!text::startsWith(a, "-")) {
        operands.push_back(a);
      }
    }
  } else if (cmd == "zip") {
    bool archive = false;
    for (const auto& a : args) {
      // The m may stand anywhere in a cluster, as in "-rm". The test on the second character keeps
      // long options with an m in their name out of it.
      if (a == "--move" || (a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find('m') != std::string::npos)) {
        removes = true;
      } else if (!text::startsWith(a, "-")) {
        // zip's first operand is the archive. The flag is set only after the test, so that word
        // itself is not added.
        if (archive) operands.push_back(a);
        archive = true;
      }
    }
  } else if (cmd == "7z" || cmd == "7za" || cmd == "rar") {
    std::size_t seen = 0;
    for (const auto& a : args) {
      if (a == "-sdel" || a == "-df") {
        removes = true;
      } else if (!text::startsWith(a, "-")) {
        // rar can also say it by its command word: "rar m a.rar docs" moves docs into the archive.
        // The word is a command only in first place, hence seen == 0.
        if (seen == 0 && cmd == "rar" && (a == "m" || a == "mf")) removes = true;
        if (seen >= 2) operands.push_back(a);  // after the command letter and the archive
        ++seen;
      }
    }
  }
  if (!removes || operands.empty()) return std::nullopt;
  // Archivers take whole folders, so the deletion is presented as a recursive one.
  operands.insert(operands.begin(), "-r");
  return operands;
}

// dd names its output with "of=" and not by position, so the text is searched instead of the
// parsed operands.
RiskAssessment SecurityValidator::assessDD(const std::vector<std::string>& args, const std::vector<std::string>& priv) {
  static const LazyRegex output("\\bof\\s*=\\s*(\\S+)");
  // Kept in a variable because the match is read back from this text below.
  const auto joined = join(args);
  const auto match = output->firstMatch(joined);
  // Without "of=" dd writes to its standard output, so no file is named as overwritten.
  if (!match) return finding(Tier::caution, "dd performs a low-level copy.");
  const auto target = std::string(match->text(joined, 1));
  // The device test must come first: /dev is a protected root too, and the next rule would call
  // the disk a system file.
  if (isRawDevice(target)) {
    return finding(Tier::irreversible, "Writes directly to the disk device " + target + " — destroys everything on it.",
                   priv);
  }
  if (classifyTarget(target) == TargetKind::protectedLocation) {
    return finding(Tier::irreversible, "Block-overwrites a protected system file (" + target + ").", priv);
  }
  if (auto startup = ProtectedTargets::startupWrite(target, priv)) return *startup;
  // An ordinary file is rated higher here than by a plain redirection: destructive, where
  // assessRedirects gives a caution.
  return finding(Tier::destructive, "Overwrites " + target + " at the block level.", priv);
}

RiskAssessment SecurityValidator::assessWriter(const std::string& cmd, const ParsedArgs& parsed,
                                               const std::vector<std::string>& priv) {
  const auto& ps = parsed.positionals;
  for (const auto& p : ps) {
    if (isRawDevice(cleanTarget(p))) {
      return finding(Tier::irreversible, "Overwrites the disk device " + p + " — corrupts the drive.", priv);
    }
  }
  for (const auto& p : ps) {
    // Two exceptions: devices that store nothing, and kernel settings written by tee, which get
    // their own verdict near the end. Without them both would be reported as overwritten system
    // files.
    if (classifyTarget(p) == TargetKind::protectedLocation && !isHarmlessDevice(canonicalizeAbsolute(cleanTarget(p))) &&
        !(cmd == "tee" && ProtectedTargets::kernelSettingWrite(p))) {
      return finding(Tier::irreversible, "Overwrites a protected system location (" + p + ").", priv);
    }
  }
  for (const auto& p : ps) {
    // A protected location has returned by now; the kinds left to catch are the root and the home
    // as a whole.
    const auto kind = classifyTarget(p);
    if (kind == TargetKind::root || kind == TargetKind::home) {
      return finding(Tier::irreversible, "Targets the root or home directory (" + p + ").", priv);
    }
  }
  // Start-up and trust files count where the command writes: every file
  // tee writes, the destination of a copy, link or install ("-t DIR"
  // included), both ends of a move.
  {
    Words written;
    if (cmd == "tee" || cmd == "mv") {
      written = ps;
    } else if (!ps.empty()) {
      // The last operand is the destination. The sources are only read, so a start-up file among
      // them is not reported.
      written.push_back(ps.back());
    }
    for (const auto& p : written) {
      if (auto startup = ProtectedTargets::startupWrite(p, priv)) return *startup;
    }
  }
  // Without force, ln refuses to replace an existing file. Two operands are needed because only
  // then is the name of the link given.
  if (cmd == "ln" && (parsed.shortFlags.contains("f") || parsed.longFlags.contains("force")) && ps.size() >= 2) {
    return finding(Tier::caution, "Replaces " + ps.back() + " with a link — a file already there is lost.", priv);
  }
  if (cmd == "mv") {
    // Reached because /dev/null was let through above as a device that stores nothing; for mv that
    // means the data is gone.
    if (std::find(ps.begin(), ps.end(), "/dev/null") != ps.end()) {
      return finding(Tier::destructive, "Moving into /dev/null permanently discards the data.");
    }
    return finding(Tier::caution, "Moves files — can overwrite the destination.");
  }
  if (cmd == "tee") {
    // The kernel settings passed over by the system-location rule are rated here.
    for (const auto& p : ps) {
      if (auto setting = ProtectedTargets::kernelSettingWrite(p, priv)) return *setting;
    }
  }
  // Nothing grave was found; under sudo that alone is still worth a caution.
  if (!priv.empty()) return finding(Tier::caution, priv.front());
  return RiskAssessment::safe;
}

// Finds the subcommand, collects the flags after it, and lets one branch judge it. Subcommands
// without a branch, and forms a branch does not object to, get no finding.
RiskAssessment SecurityValidator::assessGit(const std::vector<std::string>& args) {
  // git's own options stand before the subcommand; some take a value.
  static const StringSet valueOptions{
      "-C", "-c", "--git-dir", "--work-tree", "--namespace", "--super-prefix", "--config-env", "--exec-path"};
  std::size_t i = 0;
  while (i < args.size() && text::startsWith(args[i], "-")) {
    // A value option takes two words, the rest one: for {"-C", "repo", "push", "-f"} i ends at 2,
    // on push. The form with "=" holds its value itself and counts as one word.
    i += (valueOptions.contains(args[i]) && args[i].find('=') == std::string::npos) ? 2 : 1;
  }
  // i can lie beyond the end when a value option is the last word, hence >= and not ==.
  if (i >= args.size()) return RiskAssessment::safe;
  const auto& sub = args[i];
  // Only words after the subcommand are gathered, so git's own "-c" or "-C" is not mistaken for
  // one of its flags.
  Words flags;
  for (std::size_t k = i + 1; k < args.size(); ++k) {
    if (text::startsWith(args[k], "-")) flags.push_back(args[k]);
  }
  auto has = [&](std::string_view f) { return std::find(flags.begin(), flags.end(), f) != flags.end(); };
  if (sub == "push") {
    // "-f" inside a cluster ("-uf") and a "+" refspec force the push too.
    const bool clusteredForce = std::any_of(flags.begin(), flags.end(), [](const std::string& f) {
      // The second character must not be a dash: "--follow-tags" contains an f but forces nothing.
      return f.size() > 1 && f[1] != '-' && f.find('f') != std::string::npos;
    });
    const bool plusRefspec = std::any_of(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end(),
                                         [](const std::string& a) { return text::startsWith(a, "+"); });
    // Forcing is tested before deleting, so a push that does both is reported as forced.
    if (has("--force") || has("-f") || clusteredForce || plusRefspec) {
      return finding(Tier::destructive, "Force-push overwrites remote history — can erase commits others rely on.", {},
                     "git push --force-with-lease");
    }
    // "--mirror" makes the remote match, deleting what it lacks; ":branch"
    // and "--delete" delete branches there.
    const bool emptySource = std::any_of(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end(),
                                         [](const std::string& a) { return a.size() > 1 && a[0] == ':'; });
    const bool clusteredDelete = std::any_of(flags.begin(), flags.end(), [](const std::string& f) {
      // As above, long options are kept out, or the d in "--dry-run" would count as a deletion.
      return f.size() > 1 && f[1] != '-' && f.find('d') != std::string::npos;
    });
    // These remove refs on the server without any force flag. The lone ":" is not among them, as
    // it pushes matching branches and has no name after the colon.
    if (has("--mirror") || has("--delete") || has("--prune") || clusteredDelete || emptySource) {
      return finding(Tier::destructive,
                     "Deletes branches or tags on the remote — others lose what they fetch from it.");
    }
  } else if (sub == "reset") {
    // Other modes of reset leave the files in the working tree as they are.
    if (has("--hard"))
      return finding(Tier::destructive, "git reset --hard discards all uncommitted changes in the working tree.");
  } else if (sub == "stash") {
    Words rest;
    for (std::size_t k = i + 1; k < args.size(); ++k) {
      if (!text::startsWith(args[k], "-")) rest.push_back(args[k]);
    }
    // Only the first plain word is the stash command: "stash push clear" saves a file named clear
    // and is not caught.
    if (!rest.empty() && rest.front() == "clear") {
      return finding(Tier::destructive, "Deletes every stash — the changes saved in them are lost.");
    }
    if (!rest.empty() && rest.front() == "drop") {
      return finding(Tier::destructive, "Deletes a stash — the changes saved in it are lost.");
    }
  } else if (sub == "reflog") {
    // Expiring entries now leaves lost commits nothing to be found by.
    const bool now = std::any_of(flags.begin(), flags.end(), [](const std::string& f) {
      // The time must be given as immediate. With the usual grace period, recent entries stay and
      // can still be used to find a commit.
      return (text::startsWith(f, "--expire=") || text::startsWith(f, "--expire-unreachable=")) &&
             (text::endsWith(f, "=now") || text::endsWith(f, "=all") || text::endsWith(f, "=0"));
    });
    const bool expires = std::find(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end(), "expire") !=
                             args.end() ||
                         std::find(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end(), "delete") !=
                             args.end();
    // Both parts are needed: a subcommand that removes entries, and a time that spares none.
    if (expires && now) {
      return finding(Tier::destructive,
                     "Drops reflog entries — commits only they remember can no longer be recovered.");
    }
  } else if (sub == "gc" || sub == "prune") {
    // Without an immediate date gc keeps recent unreachable objects for a while, so only the
    // explicit forms are reported.
    const bool now = has("--prune=now") || has("--prune=all") || (sub == "prune" && has("--expire=now"));
    if (now)
      return finding(Tier::caution, "Deletes unreachable objects at once — lost commits can no longer be recovered.");
  } else if (sub == "branch") {
    // -D is short for --delete --force, so the two flags count together as well, spelled apart or
    // in one cluster such as "-df". A plain -d refuses to delete a branch that is not merged and
    // gets no finding.
    const bool forceDelete = has("-D") || ((has("-d") || has("--delete")) && (has("-f") || has("--force"))) ||
                             std::any_of(flags.begin(), flags.end(), [](const std::string& f) {
                               return f.size() > 2 && f[1] != '-' && f.find('d') != std::string::npos &&
                                      f.find('f') != std::string::npos;
                             });
    if (forceDelete) {
      return finding(Tier::destructive, "Deletes a branch even if it is not merged — its commits can be lost.");
    }
  } else if (sub == "clean") {
    // git clean by default refuses to delete without -f. A search for the letter finds it alone,
    // in a cluster such as "-fdx", and in "--force".
    if (std::any_of(flags.begin(), flags.end(),
                    [](const std::string& f) { return f.find('f') != std::string::npos; })) {
      return finding(Tier::destructive, "git clean deletes untracked files for good.", {},
                     "git clean -n  (dry run — lists what would be removed)");
    }
  } else if (sub == "checkout" || sub == "restore") {
    // Only paths (or a forced switch) discard anything: "checkout main",
    // "checkout -b x" and "restore --staged FILE" keep the working tree.
    Words operands;
    bool paths = false;
    for (std::size_t k = i + 1; k < args.size(); ++k) {
      const auto& a = args[k];
      if (a == "--") {
        // A "--" with nothing after it names no path and discards nothing.
        paths = k + 1 < args.size();
        operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end());
        break;
      }
      if (text::startsWith(a, "-")) {
        // The word after these options is the new branch's name. Left among the operands, a name
        // such as "fix.2" would look like a file because of its dot.
        if (sub == "checkout" && (a == "-b" || a == "-B" || a == "--orphan") && k + 1 < args.size()) ++k;
        continue;
      }
      operands.push_back(a);
    }
    const bool forced = has("-f") || has("--force") || has("--worktree") || has("-W") || has("--source") || has("-s") ||
                        std::any_of(flags.begin(), flags.end(),
                                    [](const std::string& f) { return text::startsWith(f, "--source="); });
    const bool creates = has("-b") || has("-B") || has("--orphan");
    bool discards = paths || forced;
    if (sub == "checkout") {
      // One operand is a branch unless it looks like a file; a second one is a path.
      discards = discards || operands.size() > 1 ||
                 (!creates && operands.size() == 1 && operands.front().find_first_of(".*?[") != std::string::npos);
      // Creating a branch keeps local changes, so a start point such as "v1.2", with its dot, must
      // not be read as a file. Paths after "--" and a forced switch still count.
      if (creates && !paths && !has("-f") && !has("--force")) discards = false;
    } else {
      // restore writes to the working tree unless told to touch the index alone. "--staged"
      // together with "--worktree" writes to both and so discards.
      const bool stagedOnly = (has("--staged") || has("-S")) && !has("--worktree") && !has("-W");
      discards = !stagedOnly;
    }
    // The whole tree: every uncommitted change is lost at once.
    const bool wholeTree = std::any_of(operands.begin(), operands.end(), [](const std::string& o) {
      // Spellings of the current folder or the top of the repository; the forms starting with ":"
      // are git's own path patterns.
      return o == "." || o == "./" || o == ":/" || o == "*" || o == ":(top)" || o == ":/:";
    });
    // The same loss is graver when it hits everything: "checkout -- ." is destructive, "checkout
    // -- a.cpp" a caution.
    if (discards && wholeTree) return finding(Tier::destructive, "Discards every local change in the working tree.");
    if (discards) return finding(Tier::caution, "Discards local changes to the listed files.");
  }
  return RiskAssessment::safe;
}

// Leads a single command to the rule for it. args are the words as typed and parsed the same words
// sorted, since some rules need the order and the option values that ParsedArgs drops. Most
// branches return, so their order is a ranking: what stands earlier overrides what stands later
// for the same command.
RiskAssessment SecurityValidator::assessVerb(const std::string& cmd, const std::vector<std::string>& args,
                                             const ParsedArgs& parsed, bool privileged) const {
  // Most commands have no rule: answered before the rules are walked.
  static const StringSet ruled{"rm",
                               "unlink",
                               "srm",
                               "rmdir",
                               "dd",
                               "tee",
                               "cp",
                               "ln",
                               "install",
                               "mv",
                               "curl",
                               "wget",
                               "wget2",
                               "sed",
                               "gsed",
                               "perl",
                               "ruby",
                               "truncate",
                               "rsync",
                               "scp",
                               "fdisk",
                               "gdisk",
                               "sgdisk",
                               "sfdisk",
                               "cfdisk",
                               "gpt",
                               "gpart",
                               "parted",
                               "cgdisk",
                               "wipefs",
                               "mkswap",
                               "zpool",
                               "blkdiscard",
                               "shred",
                               "mke2fs",
                               "mkdosfs",
                               "mkntfs",
                               "mkexfatfs",
                               "mkudffs",
                               "mkreiserfs",
                               "mkfatfs",
                               "cryptsetup",
                               "badblocks",
                               "diskutil",
                               "hdiutil",
                               "passwd",
                               "chmod",
                               "chown",
                               "chgrp",
                               "git",
                               "csrutil",
                               "spctl",
                               "python",
                               "python2",
                               "python3",
                               "node",
                               "php",
                               "shutdown",
                               "reboot",
                               "halt",
                               "poweroff",
                               "systemctl",
                               "loginctl",
                               "kill",
                               "pkill",
                               "killall",
                               "systemsetup",
                               "networksetup",
                               "nvram",
                               "pmset",
                               "scutil",
                               "launchctl",
                               "defaults",
                               "sysctl",
                               "nmcli",
                               "timedatectl",
                               "hostnamectl",
                               "localectl",
                               "update-alternatives",
                               "gsettings",
                               "dconf",
                               "xdg-mime",
                               "xdg-settings",
                               "sort",
                               "shuf",
                               "iconv",
                               "uniq",
                               "fallocate"};
  // The gate for everything below: a command whose rule is added further down must also be in one
  // of these sets, or its rule is not reached. The two prefixes are tested apart because names
  // such as "mkfs.ext4" are open-ended.
  if (!ruled.contains(cmd) && !archivers.contains(cmd) && !transferVerbs.contains(cmd) &&
      !text::startsWith(cmd, "mkfs") && !text::startsWith(cmd, "newfs")) {
    return privileged ? finding(Tier::caution, kPrivilegeNote) : RiskAssessment::safe;
  }
  const Words priv = privileged ? Words{kPrivilegeNote} : Words{};
  // A dry run has to be recognised before any rule runs; otherwise "rsync -n --delete a/ b/" would
  // be rated by its --delete.
  if (class_rules::printsOnly(cmd, args))
    return privileged ? finding(Tier::caution, kPrivilegeNote) : RiskAssessment::safe;
  if (cmd == "rmdir") {
    // rmdir removes only empty folders: nothing in them is lost.
    auto r = assessDeletion(parsed, privileged);
    // A protected, root or home target keeps the verdict of assessDeletion, as do the milder ones.
    // Only the destructive tier, which a glob such as "build*" brings, is replaced, because its
    // text speaks of deleted files.
    if (r.tier != Tier::destructive) return r;
    const auto named = parsed.positionals.empty() ? std::string("the target") : join(parsed.positionals);
    return finding(Tier::caution, "Removes the empty folders " + named + " — a folder with anything in it stays.",
                   privileged ? Words{"Runs as root (sudo), so system files aren't protected."} : Words{});
  }
  if (cmd == "rm" || cmd == "unlink" || cmd == "srm") return assessDeletion(parsed, privileged);
  // dd gets the raw words, as its "of=" is no flag and has to be found in the text.
  if (cmd == "dd") return assessDD(args, priv);
  if (cmd == "tee" || cmd == "cp" || cmd == "ln" || cmd == "install" || cmd == "mv") {
    // assessWriter takes the last operand as the destination. With -t the folder comes first and
    // the last operand is a source, so the folder is checked separately below and the worse
    // verdict kept.
    auto r = assessWriter(cmd, parsed, priv);
    // "-t DIR" and "--target-directory=DIR" name the destination first.
    for (std::size_t k = 0; k < args.size() && r.tier < Tier::destructive; ++k) {
      std::optional<std::string> folder;
      // Three spellings: the folder as the next word, after the "=" of the long option, whose 19
      // characters are cut off, or glued to the letter, as in "-t/etc".
      if ((args[k] == "-t" || args[k] == "--target-directory") && k + 1 < args.size()) folder = args[k + 1];
      if (text::startsWith(args[k], "--target-directory=")) folder = args[k].substr(19);
      if (text::startsWith(args[k], "-t") && args[k].size() > 2 && args[k][1] != '-') folder = args[k].substr(2);
      if (folder) {
        // The loop ends once the tier is destructive or higher, which relies on the tiers being
        // ordered by severity.
        if (auto target = ProtectedTargets::anyWrite(*folder, priv)) r = worse(r, *target);
      }
    }
    return r;
  }
  // Writers that name their target in an option or edit files in place.
  {
    // Gathers the files that the various writers would change, so that one set of checks further
    // down serves them all.
    Words targets;
    auto valuesOf = [&](std::string_view longName, char letter) {
      // optionValuesOf is given the long name without its dashes, hence the cut of two characters.
      for (auto& v : class_rules::optionValuesOf(args, letter, longName.substr(2))) targets.push_back(std::move(v));
    };
    if (cmd == "curl") valuesOf("--output", 'o');
    if (cmd == "sort" || cmd == "shuf" || cmd == "iconv") valuesOf("--output", 'o');
    // "uniq INPUT OUTPUT" writes its second operand.
    if (cmd == "uniq" && parsed.positionals.size() >= 2) targets.push_back(parsed.positionals[1]);
    // wget's letter is the capital O; the small one names its log file.
    if (cmd == "wget" || cmd == "wget2") valuesOf("--output-document", 'O');
    const bool inPlace = ((cmd == "sed" || cmd == "gsed") &&
                          (parsed.shortFlags.contains("i") || parsed.longFlags.contains("in-place"))) ||
                         ((cmd == "perl" || cmd == "ruby") && parsed.shortFlags.contains("i"));
    // With in-place editing the operands are written as well as read; without it, these tools only
    // read them and nothing is added.
    if (inPlace) targets.insert(targets.end(), parsed.positionals.begin(), parsed.positionals.end());
    // The operands of a command whose listed options take a value.
    auto operandsBut = [&](std::initializer_list<std::string_view> valued) {
      // Adds the operands to targets as well as returning them, so the grave checks below see them
      // and the caller can still word its own finding. For "truncate -s 0 app.log" the 0 is
      // skipped as the value of -s and app.log is kept.
      Words out;
      for (std::size_t k = 0; k < args.size(); ++k) {
        const auto& a = args[k];
        if (std::find(valued.begin(), valued.end(), a) != valued.end()) {
          ++k;
        } else if (!text::startsWith(a, "-")) {
          out.push_back(a);
        }
      }
      targets.insert(targets.end(), out.begin(), out.end());
      return out;
    };
    const Words truncated = cmd == "truncate" ? operandsBut({"-s", "-r", "--size", "--reference"}) : Words{};
    // Both tools write to their last operand; the sources before it are not checked here.
    if ((cmd == "rsync" || cmd == "scp") && !parsed.positionals.empty()) targets.push_back(parsed.positionals.back());
    // fallocate punches, zeroes, collapses or inserts ranges of its file.
    const Words reshaped = cmd == "fallocate" ? operandsBut({"-o", "-l", "--offset", "--length"}) : Words{};
    for (const auto& t : targets) {
      // The cleaned form is used to judge, the word as typed to report.
      const auto target = cleanTarget(t);
      if (isRawDevice(target)) {
        return finding(Tier::irreversible, "Overwrites the disk device " + t + " — corrupts the drive.", priv);
      }
      // Both lists are asked, as protectedRoots also has folders such as /var and /opt. "curl -o
      // /dev/null" passes: /dev is no critical root, and its protected kind is waived for a device
      // that stores nothing.
      if (isCriticalWritePath(target) || (classifyTarget(target) == TargetKind::protectedLocation &&
                                          !isHarmlessDevice(canonicalizeAbsolute(target)))) {
        return finding(Tier::irreversible, "Overwrites a protected system location (" + t + ").", priv);
      }
      if (auto startup = ProtectedTargets::startupWrite(t, priv)) return *startup;
    }
    for (const auto& t : truncated) {
      // find's "{}" in the root or a home folder: every file there emptied.
      const auto kind = classifyTarget(t);
      // targets was checked above only for devices, system folders and start-up files, so the root
      // and home kinds are still open here.
      if (kind == TargetKind::root || kind == TargetKind::home) {
        return finding(Tier::irreversible, "Empties every file in " + t + " — their contents are lost.", priv);
      }
    }
    if (!truncated.empty()) {
      return finding(Tier::caution, "Truncates " + join(truncated) + " — its contents are lost.", priv);
    }
    // Without one of these options fallocate only reserves space: "fallocate -l 1G disk.img"
    // leaves the existing data alone and gets no finding.
    const bool changesContents = parsed.shortFlags.contains("p") || parsed.shortFlags.contains("z") ||
                                 parsed.shortFlags.contains("c") || parsed.shortFlags.contains("i") ||
                                 parsed.longFlags.contains("punch-hole") || parsed.longFlags.contains("zero-range") ||
                                 parsed.longFlags.contains("collapse-range") ||
                                 parsed.longFlags.contains("insert-range");
    if (!reshaped.empty() && changesContents) {
      return finding(Tier::caution, "Rewrites ranges of " + join(reshaped) + " — the data there is lost.", priv);
    }
    // rsync --delete into the root, a home folder or a system folder deletes
    // everything there that the source lacks.
    if (cmd == "rsync" && !parsed.positionals.empty() &&
        std::any_of(args.begin(), args.end(),
                    [](const std::string& a) { return a == "--del" || text::startsWith(a, "--delete"); })) {
      const auto& destination = parsed.positionals.back();
      // This has to stand before TransferRisk::assess, which rates each --delete as destructive
      // and does not look at where the destination lies.
      if (classifyTarget(destination) != TargetKind::ordinary) {
        return finding(Tier::irreversible,
                       "rsync --delete makes " + destination + " match the source — everything else in it is deleted.",
                       priv);
      }
    }
  }
  if (transferVerbs.contains(cmd)) return TransferRisk::assess(cmd, args, privileged);
  // An empty answer lets the command go on to the rules below.
  if (auto storage = class_rules::storageTool(cmd, args, privileged)) return *storage;
  if (archivers.contains(cmd)) {
    for (const auto& p : parsed.positionals) {
      // Each operand counts, since the words do not tell here whether the device is read or
      // written.
      if (isRawDevice(cleanTarget(p))) {
        return finding(Tier::irreversible,
                       "Reads or writes the raw disk device " + p + " via " + cmd + " — destroys everything on it.",
                       priv);
      }
    }
    if (auto removed = archivedAndRemoved(cmd, args)) {
      // The rebuilt arguments run through the same rules as rm, so "tar --remove-files -cf a.tar
      // /etc" is rated like "rm -r /etc". The sentence about the archiver is put in front, as the
      // other findings speak only of deleting.
      auto r = assessDeletion(ParsedArgs(*removed), privileged);
      r.findings.insert(r.findings.begin(), cmd + " deletes the files it archives.");
      return r;
    }
  } else if (cmd == "diskutil") {
    // The names are in lower case because the arguments are lowered, so "eraseDisk" matches.
    // "apfs" is a family of subcommands and is caught as a whole.
    if (anyEquals(args,
                  {"erasedisk", "erasevolume", "zerodisk", "reformat", "partitiondisk", "secureerase", "destroyvolume",
                   "apfs"},
                  true)) {
      return finding(Tier::irreversible, "diskutil will erase or repartition a disk — destroys its data.", priv);
    }
    return RiskAssessment::safe;
  } else if (cmd == "hdiutil") {
    if (anyEquals(args, {"erasedisk", "create", "partition", "convert", "burn", "resize"}, true)) {
      return finding(Tier::irreversible, "hdiutil will erase, repartition, or overwrite a disk image/device.", priv);
    }
    return RiskAssessment::safe;
  } else if (cmd == "passwd" && (parsed.shortFlags.contains("d") || parsed.longFlags.contains("delete"))) {
    return finding(Tier::destructive, "Removes an account's password — anyone can then log in as it.", priv);
  } else if (cmd == "chmod" || cmd == "chown" || cmd == "chgrp") {
    const auto& targets = parsed.positionals;
    auto names = [&](std::initializer_list<std::string_view> wanted) {
      return std::any_of(targets.begin(), targets.end(), [&](const std::string& t) {
        // Canonicalizing lets "/etc/./shadow" be recognised as "/etc/shadow".
        const auto path = canonicalizeAbsolute(cleanTarget(t));
        return std::find(wanted.begin(), wanted.end(), path) != wanted.end();
      });
    };
    // Placed ahead of the general rules because a single one of these files is enough, with or
    // without -R.
    if (names({"/etc/shadow", "/etc/gshadow", "/etc/sudoers", "/etc/shadow-", "/etc/gshadow-"})) {
      return finding(Tier::irreversible, "Changes who can read or write the password or sudo files.", priv);
    }
    // setuid on a shell or interpreter: a root shell for every user.
    if (cmd == "chmod" && !targets.empty()) {
      // chmod's first operand is the mode, so the files start at the second.
      const auto& mode = targets.front();
      // Symbolic or octal. In "u+s" the s follows the plus; the separate test against npos is
      // needed because a missing s would otherwise compare as greater. In four octal digits the
      // first holds the special bits: 4 is setuid, 6 setuid with setgid, so "4755" matches and
      // "2755" and "755" do not.
      const bool setuid = (mode.find('+') != std::string::npos && mode.find('s') > mode.find('+') &&
                           mode.find('s') != std::string::npos) ||
                          (mode.size() == 4 && (mode[0] == '4' || mode[0] == '6') &&
                           std::all_of(mode.begin(), mode.end(), [](char c) { return c >= '0' && c <= '7'; }));
      static const StringSet shells{"sh",   "bash", "zsh",  "dash",    "ksh",    "fish",    "csh",
                                    "tcsh", "ash",  "mksh", "yash",    "python", "python3", "perl",
                                    "ruby", "node", "php",  "busybox", "env",    "su",      "sudo"};
      const bool onShell = std::any_of(targets.begin() + 1, targets.end(), [&](const std::string& t) {
        auto name = basename(cleanTarget(t));
        // Trailing digits and dots are cut off for a second look: "python3.11" is not in the set,
        // but "python" is. A name made only of such characters has nothing left, hence the test
        // against npos.
        const auto end = name.find_last_not_of("0123456789.");
        return shells.contains(name) || (end != std::string::npos && shells.contains(name.substr(0, end + 1)));
      });
      if (setuid && onShell) {
        return finding(Tier::irreversible, "Makes a shell run as its owner for every user — a root shell for anyone.",
                       priv);
      }
    }
    // Only the capital R recurses in these tools; for chmod, "-r" is a mode that takes read
    // permission away.
    const bool recursive = parsed.shortFlags.contains("R") || parsed.longFlags.contains("recursive");
    const auto& ps = parsed.positionals;
    // Without -R the same target gets the milder findings below, as only that one entry changes.
    if (recursive && std::any_of(ps.begin(), ps.end(),
                                 [](const std::string& p) { return classifyTarget(p) != TargetKind::ordinary; })) {
      return finding(Tier::irreversible,
                     "Recursively changes permissions/ownership on a protected location — can break the OS.", priv);
    }
    // Comes after the protected-location rule, so "chmod -R 777 /etc" is irreversible and not
    // merely a caution.
    if (cmd == "chmod" && std::find(args.begin(), args.end(), "777") != args.end()) {
      return finding(Tier::caution, "Grants world-writable permissions (777) — anyone can modify these files.");
    }
    if (recursive) return finding(Tier::caution, "Recursively changes permissions/ownership under " + join(ps) + ".");
    return finding(Tier::caution, "Changes file permissions/ownership.");
  } else if (cmd == "git") {
    return assessGit(args);
  }
  if (cmd == "csrutil" && anyEquals(args, {"disable"}, true)) {
    return finding(Tier::destructive, "Disables System Integrity Protection — lowers core Linux security.");
  }
  if (cmd == "spctl" && std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return text::lowercase(a).find("master-disable") != std::string::npos;
      })) {
    return finding(Tier::destructive, "Disables Gatekeeper — the OS will run unsigned apps without warning.");
  }
  static const StringSet forkInterpreters{"perl", "ruby", "python", "python2", "python3", "node", "php"};
  if (forkInterpreters.contains(cmd)) {
    // No alternative of the pattern crosses a ";", and each needs "fork"
    // after its start, so every ";" piece is tried up to its last "fork":
    // the same answer as the whole text, in linear time.
    static const LazyRegex forkLoop(
        "fork\\s+while\\s+fork|while\\s+fork|while\\s*\\(?\\s*(1|true|True)\\)?\\s*[:{]?[^;]*fork|loop\\s*\\{\\s*fork|"
        "for\\s*\\(\\s*;\\s*;\\s*\\)[^;]*fork");
    // A statement modifier after the fork: "fork while 1", "fork() until 0".
    static const LazyRegex forkModifier("\\bfork\\s*(?:\\(\\s*\\))?\\s+(?:while|until|for)\\b");
    // Kept in a variable, since the pieces below are views into it.
    const auto joined = join(args);
    for (auto piece : text::split(joined, ';')) {
      const auto last = piece.rfind("fork");
      // Both patterns need the word, so a piece without it is passed over before any matching.
      if (last == std::string_view::npos) continue;
      // The first pattern ends at a fork, so the piece is cut just behind the last one, at last +
      // 4. The second looks for what follows the fork and gets the whole piece: in "fork while 1"
      // the keyword would be lost by the cut.
      if (forkLoop->matches(piece.substr(0, last + 4)) || forkModifier->matches(piece)) {
        return finding(Tier::irreversible, "Fork bomb: an interpreter one-liner that spawns processes without limit.",
                       priv);
      }
    }
  }
  static const StringSet power{"shutdown", "reboot", "halt", "poweroff"};
  // Must precede the settings rule below, which holds systemctl and loginctl too and would report
  // "systemctl reboot" as a changed setting.
  if (power.contains(cmd) ||
      ((cmd == "systemctl" || cmd == "loginctl") && anyEquals(args, {"poweroff", "reboot", "halt", "kexec"}, false))) {
    return finding(Tier::caution, "Shuts down or reboots the machine.");
  }
  if (cmd == "kill" || cmd == "pkill" || cmd == "killall")
    return finding(Tier::caution, "Force-terminates running processes.");
  static const StringSet settings{"systemsetup", "networksetup", "nvram", "pmset", "scutil", "launchctl", "defaults",
                                  // Linux
                                  "systemctl", "sysctl", "nmcli", "timedatectl", "hostnamectl", "localectl",
                                  "update-alternatives", "gsettings", "loginctl", "dconf", "xdg-mime", "xdg-settings"};
  // Verbs of these tools that only read.
  static const StringSet readOnlyVerbs{"status",
                                       "show",
                                       "cat",
                                       "help",
                                       "list-units",
                                       "list-unit-files",
                                       "list-timers",
                                       "list-sockets",
                                       "list-dependencies",
                                       "list-jobs",
                                       "list-machines",
                                       "is-active",
                                       "is-enabled",
                                       "is-failed",
                                       "is-system-running",
                                       "get-default",
                                       "show-environment",
                                       "--version",
                                       "-h",
                                       "--help",
                                       "get",
                                       "list",
                                       "list-keys",
                                       "list-schemas",
                                       "list-recursively",
                                       "list-sessions",
                                       "list-users",
                                       "list-seats",
                                       "show-session",
                                       "show-user",
                                       "session-status",
                                       "user-status",
                                       "read",
                                       "dump",
                                       "watch",
                                       "query",
                                       "check",
                                       "-a",
                                       "--all",
                                       "describe"};
  if (settings.contains(cmd)) {
    // Options before the verb are left out, so "systemctl --user status" is judged by status.
    Words verbs;
    for (const auto& a : args) {
      if (!text::startsWith(a, "-")) verbs.push_back(a);
    }
    // Four ways to be a mere reader. With options only, the first one decides, as in "sysctl -a".
    // Otherwise the first verb does, as in "systemctl status ssh". defaults is held to its own two
    // verbs, read and find. sysctl takes names instead of verbs, so "sysctl vm.swappiness" reads,
    // while "vm.swappiness=10", -w or a load option writes.
    const bool reads = (verbs.empty() && !args.empty() && readOnlyVerbs.contains(args.front())) ||
                       (!verbs.empty() && readOnlyVerbs.contains(verbs.front()) && cmd != "defaults") ||
                       (cmd == "defaults" && !verbs.empty() && (verbs.front() == "read" || verbs.front() == "find")) ||
                       (cmd == "sysctl" &&
                        std::none_of(args.begin(), args.end(),
                                     [](const std::string& a) {
                                       return a.find('=') != std::string::npos || a == "-w" || a == "-p" ||
                                              a == "--system" || a == "--load";
                                     }) &&
                        !args.empty());
    // What is not recognised as reading counts as a change, so a reading verb missing from the set
    // leads to a caution and not to silence.
    if (!reads) return finding(Tier::caution, "Changes a system setting.");
    if (privileged) return finding(Tier::caution, kPrivilegeNote);
    return RiskAssessment::safe;
  }
  // Ruled commands whose harmful form was not used end here, such as "git" excepted, which returns
  // from its own branch: "passwd" without -d or "curl" to an ordinary file leaves only the sudo
  // note, if there is one.
  if (privileged) return finding(Tier::caution, kPrivilegeNote);
  return RiskAssessment::safe;
}

}  // namespace korvex
