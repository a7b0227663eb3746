// Code handed to an interpreter on its command line or its input, read for
// what its calls do to this machine. The languages differ in syntax but not
// in what a one-liner can do: delete a file, write one, start a process, talk
// to the network. Each call of those families is turned into the shell line
// it amounts to ("os.remove('/etc/passwd')" is "rm -- /etc/passwd", "File.
// write('~/.bashrc', …)" a write over that file, "exec rm -rf ~" that line)
// and judged by the shell rules, so every target rule applies to code too.
// Code that fetches a shell from a socket, or sends a secret, is judged here.
// One pass over the code finds the literals, the brackets and the calls, so
// a hostile text costs time in proportion to its length.

#include <algorithm>
#include <cctype>

#include "KorvexSafety/Assessment/AssessmentLimits.hpp"
#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Assessment/SharedReasons.hpp"
#include "KorvexSafety/Lexicon/CommandLexicon.hpp"
#include "KorvexSafety/Parser/ShellQuoting.hpp"
#include "Platform/Crypto.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using Tier = RiskAssessment::Tier;
using Words = std::vector<std::string>;

// Added by the rooted lambda of assessEmbeddedCode as a further finding when it raises a
// destructive result to irreversible.
constexpr const char* kRootSuffix = "Runs as root (sudo).";
constexpr std::size_t kMaxCalls = 256;       // calls of the families judged in one code text
constexpr std::size_t kMaxArguments = 16;    // literals read from one call
constexpr std::size_t kMaxStatement = 1024;  // bytes of a call written without brackets

RiskAssessment lasting(Tier tier, std::string text) {
  return RiskAssessment{tier, {std::move(text)}, false, std::nullopt};
}

// "$" counts as a letter so that "$x->y" in Perl or PHP is read as one qualified name. Digits are
// left to isIdentChar, so a number never opens a name.
bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

// One quoted text of the code. The offsets count bytes of the whole code, so a literal can be
// placed against names, brackets and statement ends by comparing numbers.
struct Literal {
  std::size_t begin = 0;  // the opening quote
  std::size_t end = 0;    // after the closing quote
  // The text between the quotes, with the backslash taken off an escaped quote or backslash; other
  // escapes keep theirs, so "\n" stays two characters.
  std::string text;
  // The opening character. Later passes choose by it: a backquote marks a command in Perl, Ruby,
  // PHP and Julia, "{" a Tcl brace that may hold a script, and only a double quote can name awk's
  // output file.
  char quote = '"';
};

// A run of identifiers joined by qualifiers, at [begin, end) in the code. A method called on a
// bracketed value starts a new name: "Path('/a').unlink" gives "Path" and "unlink", which
// receiverLiteral joins again.
struct Name {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string qualified;  // "os.path.join", "File::Path::rmtree", "fs.promises.rm"
  std::string last;       // "join", "rmtree", "rm"
};

// The code taken apart once: its literals, its qualified names, where each
// bracket closes and where each statement ends.
struct Lexed {
  // In order of begin, because the scan only moves forward. literalsIn searches this by halves and
  // depends on that order; so does receiverLiteral with the names.
  std::vector<Literal> literals;
  std::vector<Name> names;
  std::vector<std::size_t> closeOf;        // for a "(" at i, the index of its ")"; npos otherwise
  std::vector<std::size_t> openOf;         // for a ")" at i, the index of its "("; npos otherwise
  std::vector<std::size_t> statementEnds;  // ";", line feeds, and closing brackets, in order
};

// Scans the code once, jumping over each literal as a whole, so brackets, names and semicolons
// inside a text do not count. "os.remove('/a;b')" gives the name "os.remove", one literal,
// closeOf[9] = 16 and openOf[16] = 9, and a single statement end at 16, none at the ";" in the
// path.
Lexed lex(std::string_view code, std::string_view language) {
  Lexed out;
  // One slot for each byte of the code, so the partner of a bracket is found by its offset without
  // a search.
  out.closeOf.assign(code.size(), std::string_view::npos);
  out.openOf.assign(code.size(), std::string_view::npos);
  std::vector<std::size_t> open;  // "(" still open
  // Bounds the stack of open brackets. A "(" met when the stack is full is not pushed and keeps
  // npos in closeOf, which argumentsOf reads as no bracket.
  constexpr std::size_t kMaxOpen = 4096;
  const bool tcl = language == "tcl";
  const bool lua = language == "lua";
  // Reads from the opening quote to its close. Where the two differ, as with Tcl's braces, nested
  // pairs are counted: "{if {1} {exec ls}}" is one literal whose text is "if {1} {exec ls}". Where
  // they are the same, the first one that is not escaped ends it.
  auto readQuoted = [&](std::size_t i, char quote, char close) {
    Literal lit;
    lit.begin = i;
    lit.quote = quote;
    std::size_t k = i + 1;
    int level = 1;
    while (k < code.size()) {
      const char c = code[k];
      // The pair is taken in one step of two bytes, so an escaped quote can neither close the
      // literal nor change the nesting level.
      if (c == '\\' && k + 1 < code.size() && quote != '[') {
        const char n = code[k + 1];
        if (n == close || n == quote || n == '\\') {
          lit.text.push_back(n);
        } else {
          lit.text.push_back(c);
          lit.text.push_back(n);
        }
        k += 2;
        continue;
      }
      if (close != quote && c == quote) ++level;
      // The level drops only on a closing character; one that closes an inner pair leaves the
      // level above zero and is kept as text below.
      if (c == close && --level == 0) break;
      lit.text.push_back(c);
      ++k;
    }
    // Steps past the closing quote. A literal that is never closed leaves k at the end of the
    // code, and the minimum keeps its end inside; the rest of the code is then its text.
    lit.end = std::min(code.size(), k + 1);
    return lit;
  };
  std::size_t i = 0;
  while (i < code.size()) {
    const char c = code[i];
    if (c == '"' || c == '\'' || c == '`') {
      auto lit = readQuoted(i, c, c);
      i = lit.end;
      out.literals.push_back(std::move(lit));
      continue;
    }
    // Lua's long strings "[[…]]" and Tcl's braces are literals too.
    if (lua && c == '[' && i + 1 < code.size() && code[i + 1] == '[') {
      // Long strings have no escapes and are not nested here: the first "]]" ends them, or the end
      // of the code when there is none.
      const auto close = code.find("]]", i + 2);
      Literal lit{i, close == std::string_view::npos ? code.size() : close + 2,
                  std::string(code.substr(i + 2, (close == std::string_view::npos ? code.size() : close) - i - 2)),
                  '['};
      i = lit.end;
      out.literals.push_back(std::move(lit));
      continue;
    }
    // What stands inside braces yields no names or brackets at this level; assessEmbeddedCode
    // reads the text of such a literal again as code of its own.
    if (tcl && c == '{') {
      auto lit = readQuoted(i, '{', '}');
      i = lit.end;
      out.literals.push_back(std::move(lit));
      continue;
    }
    // Looks at the character before so that a letter after a digit starts no name: in "0x1f"
    // neither "x1f" nor "f" becomes one.
    if (isIdentStart(c) && (i == 0 || !isIdentChar(code[i - 1]))) {
      Name n;
      n.begin = i;
      std::size_t k = i;
      std::size_t lastStart = i;
      // Each round reads one identifier and then tries to step over a separator. For
      // "fs.promises.rm" lastStart moves to "promises" and then to "rm", so qualified is the whole
      // and last is "rm".
      while (k < code.size()) {
        while (k < code.size() && isIdentChar(code[k])) ++k;
        // Qualifiers: "a.b", "A::B", "$x->y".
        std::size_t sep = 0;
        if (k < code.size() && code[k] == '.') sep = 1;
        if (k + 1 < code.size() && ((code[k] == ':' && code[k + 1] == ':') || (code[k] == '-' && code[k + 1] == '>')))
          sep = 2;
        // A separator joins only when an identifier starts right after it, so a full stop that
        // ends a sentence or stands before a digit also ends the name.
        if (sep == 0 || k + sep >= code.size() || !isIdentStart(code[k + sep])) break;
        k += sep;
        lastStart = k;
      }
      n.end = k;
      n.qualified = std::string(code.substr(i, k - i));
      n.last = std::string(code.substr(lastStart, k - lastStart));
      i = k;
      out.names.push_back(std::move(n));
      continue;
    }
    if (c == '(') {
      if (open.size() < kMaxOpen) open.push_back(i);
    } else if (c == ')') {
      // A ")" with no open partner keeps npos in openOf, but it still ends a statement below, so a
      // call written without brackets stops at the bracket around it.
      if (!open.empty()) {
        out.closeOf[open.back()] = i;
        out.openOf[i] = open.back();
        open.pop_back();
      }
      out.statementEnds.push_back(i);
    } else if (c == ';' || c == '\n' || c == '}' || (tcl && c == ']')) {
      out.statementEnds.push_back(i);
    }
    ++i;
  }
  return out;
}

// The literals that lie within [from, to), at most kMaxArguments of them.
std::vector<const Literal*> literalsIn(const Lexed& lexed, std::size_t from, std::size_t to) {
  std::vector<const Literal*> out;
  // Both ends are tested against where a literal begins, so one that starts before "to" is
  // included even if it runs beyond it.
  auto it = std::lower_bound(lexed.literals.begin(), lexed.literals.end(), from,
                             [](const Literal& l, std::size_t at) { return l.begin < at; });
  for (; it != lexed.literals.end() && it->begin < to && out.size() < kMaxArguments; ++it) out.push_back(&*it);
  return out;
}

// What a call does to the machine, which decides the shell line built for it: removals become
// "rm", writes a redirection, copy, move and link "cp", "mv" and "ln", and the spawn families the
// command they name. An openFile call counts only when its mode writes or runs something.
enum class Family {
  none,
  removeFile,
  removeTree,
  // Removes one file or a whole tree depending on the arguments, so the choice waits until
  // assessEmbeddedCode has their text.
  removeMaybeTree,
  write,
  append,
  openFile,
  copy,
  move,
  link,
  spawn,
  // The arguments are unquoted words, as in Tcl's "exec rm -rf /a", so their raw text is the
  // command line; spawn reads quoted literals instead.
  spawnWords
};

// The call families, by the name's last part and, where that part is too
// common to mean one thing, its qualifier.
Family familyOf(const Name& n, std::string_view language) {
  // The tests run from top to bottom and the first that matches decides, so moving one can change
  // the family of a name that a later test also accepts. A name that matches none is not judged as
  // a call.
  const auto& last = n.last;
  const auto& q = n.qualified;
  // True when one of the owners stands as a whole part before the last one. "os" is found in
  // "os.remove" but not in "pos.remove", where a letter comes before it, nor in "os2.remove",
  // where no separator follows.
  auto qualifiedBy = [&](std::initializer_list<std::string_view> owners) {
    // "os.remove", "File::Path::rmtree", "require('fs').promises.rm".
    const std::string_view qv = q;
    return std::any_of(owners.begin(), owners.end(), [&](std::string_view o) {
      for (std::size_t at = qv.find(o); at != std::string_view::npos; at = qv.find(o, at + 1)) {
        const bool starts = at == 0 || qv[at - 1] == '.' || qv[at - 1] == ':';
        const auto end = at + o.size();
        // Something must follow the owner, so the last part of a name is never taken for its own
        // qualifier.
        if (starts && end < qv.size() && (qv[end] == '.' || qv[end] == ':')) return true;
      }
      return false;
    });
  };
  static const StringSet removeFile{"unlink", "unlinkSync", "file.remove", "remove_file", "deleteIfExists", "rm_f"};
  if (removeFile.contains(last) || q == "file.remove") return Family::removeFile;
  // These words are also methods of lists, maps and sets, so they need an owner that deals in
  // files: "items.remove" falls through to none.
  if ((last == "remove" || last == "delete" || last == "rmdir" || last == "removeSync" || last == "rmdirSync") &&
      qualifiedBy({"os", "File", "Files", "FileUtils", "fs", "Deno", "file", "Dir", "Path", "pathlib", "posix", "nt",
                   "fsp", "fse", "promises", "io", "std"})) {
    // "Deno.remove", "fse.remove" and any "removeSync" can take a whole tree, so whether they do
    // is left to the arguments.
    return last == "removeSync" || (last == "remove" && (text::startsWith(q, "Deno.") || text::startsWith(q, "fse.")))
               ? Family::removeMaybeTree
               : Family::removeFile;
  }
  // julia's rm(path; recursive=true), R's unlink(path, recursive=TRUE).
  if (last == "rm" && (language == "julia" || qualifiedBy({"fs", "fsp", "promises", "Base"})))
    return Family::removeMaybeTree;
  if (last == "unlink" && language == "r") return Family::removeMaybeTree;
  static const StringSet removeTree{
      "rmtree",       "rm_rf",    "rm_r",   "remove_dir",        "remove_tree", "remove_entry",  "remove_entry_secure",
      "emptyDirSync", "emptyDir", "rimraf", "deleteRecursively", "removedirs",  "remove_dir_all"};
  if (removeTree.contains(last)) return Family::removeTree;
  static const StringSet writes{"writeFileSync",     "writeFile",   "writeTextFile",     "writeTextFileSync",
                                "write_text",        "write_bytes", "file_put_contents", "binwrite",
                                "createWriteStream", "outputFile",  "outputFileSync",    "writeJson",
                                "writeJsonSync",     "writeLines",  "saveRDS",           "sink",
                                "write_file",        "spew",        "write_all",         "touch",
                                "truncate",          "truncateSync"};
  // The lexer splits at the full stop that is a plain letter in R's names: "write.csv" has "csv"
  // as its last part, so R's functions are compared by the whole name.
  if (writes.contains(last) ||
      (language == "r" && (q == "cat" || q == "write" || q == "write.csv" || q == "write.table"))) {
    return Family::write;
  }
  // A write through a handle, as in "f.write(x)", names no path and is left out; the call that
  // opened the handle is judged as openFile.
  if ((last == "write" && (qualifiedBy({"File", "IO", "Bun", "Deno", "fs", "Path", "pathlib"}) || q == "write"))) {
    return Family::write;
  }
  static const StringSet appends{"appendFileSync", "appendFile", "append_file"};
  if (appends.contains(last)) return Family::append;
  if (last == "open" || last == "fopen" || last == "sysopen" || last == "openSync" || q == "io.open" ||
      (last == "new" && text::startsWith(q, "File."))) {
    return Family::openFile;
  }
  static const StringSet copies{"copyfile", "copy", "copy2", "copytree",  "copyFileSync", "copyFile",
                                "cpSync",   "cp",   "cp_r",  "file.copy", "copy_file",    "install"};
  // A bare "copy" duplicates lists and maps in many languages, so it needs a file owner, or PHP or
  // Julia, where the function copies files.
  if (copies.contains(last) &&
      (last != "copy" || qualifiedBy({"shutil", "File", "FileUtils", "fs", "Deno", "Files", "fse"}) ||
       language == "php" || language == "julia")) {
    if (last == "cp" && !(language == "julia" || qualifiedBy({"FileUtils", "fs", "fse"}))) return Family::none;
    if (last == "install" && !qualifiedBy({"FileUtils"})) return Family::none;
    return Family::copy;
  }
  static const StringSet moves{"rename", "renameSync", "replace", "move", "mv", "file.rename"};
  if (moves.contains(last) &&
      (qualifiedBy({"os", "shutil", "File", "FileUtils", "fs", "Deno", "Files", "fse", "Path", "posix"}) ||
       q == "rename" || language == "julia" || language == "r")) {
    // "replace" is mostly a text method, so only the one owned by "os" moves a file.
    if (last == "replace" && !qualifiedBy({"os"})) return Family::none;
    return Family::move;
  }
  static const StringSet links{"symlink", "symlinkSync", "link",         "linkSync",
                               "ln_s",    "ln_sf",       "file.symlink", "symlink_to"};
  if (links.contains(last)) return Family::link;
  static const StringSet spawns{
      "system",       "popen",      "execute",   "shell_exec",   "passthru", "proc_open", "pcntl_exec",
      "execSync",     "spawnSync",  "execFile",  "execFileSync", "spawn",    "getoutput", "getstatusoutput",
      "check_output", "check_call", "call",      "run",          "Popen",    "system2",   "shell",
      "Command",      "capture2",   "capture2e", "capture3",     "popen2",   "popen3",    "spawnl",
      "spawnlp",      "spawnv",     "spawnvp",   "execl",        "execlp",   "execv",     "execvp",
      "execle",       "execve",     "exec",      "readlines",    "read",     "pipeline",  "Start-Process"};
  if (spawns.contains(last)) {
    // Methods that merely share a name.
    if (last == "call" || last == "run" || last == "read" || last == "readlines" || last == "Command" ||
        last == "execute" || last == "shell" || last == "spawn" || last == "exec") {
      // A process is meant when the name has an owner that starts them, or when it is the bare
      // word itself. "pattern.exec(s)" has neither and is dropped here; the tests below then
      // narrow the bare words by language.
      const bool processOwner = qualifiedBy({"subprocess", "os", "Deno", "Bun", "child_process", "cp", "Process",
                                             "Kernel", "IO", "Open3", "pty", "io"}) ||
                                q == "system" || q == "spawn" || q == "exec" || q == "run" || q == "read" ||
                                q == "pipeline" || q == "shell" || q == "Command" || q == "call";
      if (!processOwner) return Family::none;
      // Python's exec runs Python, JavaScript's RegExp exec nothing.
      if (q == "exec" && (language == "python" || language == "node")) return Family::none;
      // These bare words start a process in Julia, where run takes a command in backquotes.
      // Elsewhere they are ordinary names that a program may well give its own functions.
      if ((q == "run" || q == "read" || q == "pipeline") && language != "julia") return Family::none;
      if (q == "spawn" && language != "tcl" && language != "perl" && language != "ruby") return Family::none;
      if (q == "call" && language != "python") return Family::none;
      if (q == "shell" && language != "r") return Family::none;
      // Has to come before the general return below, because Tcl passes plain words and the spawn
      // case judges nothing without a quoted literal.
      if (language == "tcl" && (q == "exec" || q == "spawn")) return Family::spawnWords;
    }
    if (last == "execute" && !(q == "os.execute")) return Family::none;
    return Family::spawn;
  }
  return Family::none;
}

// The shell's word for a text: the text itself when it is plain.
std::string shellWord(std::string_view word) { return shellquoting::singleQuoted(word); }

bool isShellName(std::string_view word) {
  auto name = SecurityValidator::basename(word);
  // Drops a version from the end of the name: "bash5.2" is looked up as "bash". A name made only
  // of digits and full stops has no other character to cut after and stays as it is.
  const auto end = name.find_last_not_of("0123456789.");
  if (end != std::string::npos) name = name.substr(0, end + 1);
  static const StringSet shells{"sh",   "bash", "zsh",  "dash",    "ksh",     "fish",       "csh",
                                "tcsh", "ash",  "mksh", "busybox", "cmd.exe", "powershell", "pwsh"};
  return shells.contains(name);
}

// A literal that starts a shell reading its commands: "/bin/sh", "sh -i",
// "/bin/bash -i <&3 >&3".
bool startsInteractiveShell(std::string_view literal) {
  const auto words = SecurityValidator::words(Tokenizer::tokenize(literal));
  if (words.empty() || !isShellName(words.front())) return false;
  // An option group with a "c" in it, as in "-c" or "-lc", hands the shell its commands as an
  // argument, so it does not read them from its input. Options with two dashes are passed over:
  // "bash --rcfile x" still counts as interactive.
  return std::none_of(words.begin() + 1, words.end(), [](const std::string& w) {
    return w.size() > 1 && w[0] == '-' && w[1] != '-' && w.find('c') != std::string::npos;
  });
}

}  // namespace

// Reduces an interpreter's name to the language key that the code here compares with, or to an
// empty text when the table has no entry. The version goes before the "-cli" ending, so
// "php-cli8.2" becomes "php-cli" and then "php".
std::string SecurityValidator::codeLanguage(std::string_view rawCmd) {
  auto cmd = text::asciiLowercase(cleanTarget(basename(rawCmd)));
  // "python3.11", "lua5.4", "tclsh8.6", "php8.2", "ruby3.2".
  const auto end = cmd.find_last_not_of("0123456789.");
  if (end != std::string::npos && end + 1 < cmd.size()) cmd.erase(end + 1);
  if (text::endsWith(cmd, "-cli")) cmd.erase(cmd.size() - 4);
  // Only the second column is compared elsewhere, so an interpreter added here takes on every rule
  // of its language: "deno" and "bun" are treated as "node". The first column must be in lower
  // case and without a version, as the name is by now.
  static const std::vector<std::pair<std::string_view, std::string_view>> table{
      {"python", "python"}, {"pypy", "python"},     {"perl", "perl"},
      {"ruby", "ruby"},     {"jruby", "ruby"},      {"truffleruby", "ruby"},
      {"node", "node"},     {"nodejs", "node"},     {"deno", "node"},
      {"bun", "node"},      {"qjs", "node"},        {"php", "php"},
      {"lua", "lua"},       {"luajit", "lua"},      {"tclsh", "tcl"},
      {"wish", "tcl"},      {"expect", "tcl"},      {"r", "r"},
      {"rscript", "r"},     {"julia", "julia"},     {"osascript", "osascript"},
      {"awk", "awk"},       {"gawk", "awk"},        {"mawk", "awk"},
      {"nawk", "awk"},      {"pwsh", "powershell"}, {"powershell", "powershell"},
      {"ex", "ex"},         {"vim", "ex"},          {"vi", "ex"},
      {"nvim", "ex"},       {"view", "ex"},         {"gvim", "ex"},
      {"rvim", "ex"},       {"ed", "ed"},           {"red", "ed"},
      {"emacs", "elisp"}};
  for (const auto& [name, language] : table) {
    if (cmd == name) return std::string(language);
  }
  return {};
}

// Works in stages that all fold into one result through worse: folders the code lists, then its
// calls, then backquotes and other forms that are not calls, and last the patterns over the whole
// text for network use, base64 and code built at run time. The listing comes first because a
// removal without a path of its own falls back on it.
RiskAssessment SecurityValidator::assessEmbeddedCode(std::string_view rawLanguage, std::string_view code,
                                                     bool privileged, int depth) const {
  RiskAssessment result = RiskAssessment::safe;
  // What is found here is assessed at depth + 1, so that level is the one held against the limit.
  // This ends the recursion when shell lines hold code that holds shell lines.
  if (code.empty() || depth + 1 > maxUnwrapDepth) return result;
  auto language = codeLanguage(rawLanguage);
  // A name the table does not know is kept as given. The nested calls below rely on this: they
  // pass the key "tcl", which is not an interpreter's name in the table, and it has to come
  // through unchanged.
  if (language.empty()) language = std::string(rawLanguage);
  // When assessScriptText returns a judgement it is final, and none of the call or pattern rules
  // below run.
  if (auto script = assessScriptText(language, code, privileged, depth)) return *script;
  // Raises exactly the destructive tier by one step for code run as root; other tiers pass through
  // unchanged.
  auto rooted = [&](RiskAssessment r) {
    if (privileged && r.tier == Tier::destructive) {
      r.findings.emplace_back(kRootSuffix);
      r.tier = Tier::irreversible;
    }
    return r;
  };
  // The only way a built line enters the result. The line itself carries no sign of sudo, so the
  // privilege is applied to its assessment here.
  auto judge = [&](const std::string& line) {
    if (text::trimWhitespace(line).empty()) return;
    result = worse(result, rooted(assess(line, depth + 1)));
  };
  const auto lexed = lex(code, language);
  // Where a call's arguments end: its ")" or the end of its statement.
  auto argumentsOf = [&](const Name& n, std::size_t& from, std::size_t& to) {
    // Sets [from, to) to the text of the arguments and returns false when the name is not a call.
    // For "os.remove('/a')" the bracket is at 9 and its partner at 14, so the range is 10 to 14
    // and holds just the literal.
    std::size_t k = n.end;
    while (k < code.size() && (code[k] == ' ' || code[k] == '\t')) ++k;
    if (k < code.size() && code[k] == '(' && lexed.closeOf[k] != std::string_view::npos) {
      from = k + 1;
      to = lexed.closeOf[k];
      return true;
    }
    // A call without brackets: Perl's, Ruby's, Lua's and Tcl's.
    if (language == "python" || language == "node" || language == "php" || language == "r" || language == "julia") {
      // In these languages a function's name without a bracket only refers to it, as in "f =
      // os.remove", and calls nothing.
      return false;
    }
    const auto stop = std::lower_bound(lexed.statementEnds.begin(), lexed.statementEnds.end(), k);
    from = k;
    to = stop == lexed.statementEnds.end() ? code.size() : *stop;
    // A literal may hold a ";": the statement runs to the first end after it.
    for (const auto* lit : literalsIn(lexed, from, to)) {
      if (lit->end > to) {
        const auto after = std::lower_bound(lexed.statementEnds.begin(), lexed.statementEnds.end(), lit->end);
        to = after == lexed.statementEnds.end() ? code.size() : *after;
      }
    }
    // Without the cap, a long statement with many names in it would be read to its end again for
    // each of them.
    to = std::min(to, from + kMaxStatement);
    // A name with nothing after it is no call, except in Tcl, where a command may stand alone.
    return from < to || language == "tcl";
  };
  // The literal a path-object method acts on: "Path('/etc/x').unlink()",
  // "Pathname.new('/etc/x').delete".
  auto receiverLiteral = [&](const Name& n) -> const Literal* {
    // The name has to follow ")." directly. In "Path('/a').unlink()" the name begins at 11, the
    // ")" at 9 leads back to the "(" at 4, and "Path" ends exactly there. The test for at least
    // two bytes before the name guards both reads.
    if (n.qualified != n.last || n.begin < 2 || code[n.begin - 1] != '.' || code[n.begin - 2] != ')') return nullptr;
    const auto open = lexed.openOf[n.begin - 2];
    if (open == std::string_view::npos) return nullptr;
    // The constructor right before the "(".
    auto ctor = std::lower_bound(lexed.names.begin(), lexed.names.end(), open,
                                 [](const Name& m, std::size_t at) { return m.end < at; });
    // The search gives the first name that ends at the bracket or later. One that ends later
    // belongs to the text inside or after it, which means no name touches the bracket.
    if (ctor == lexed.names.end() || ctor->end > open) return nullptr;
    // Compared with the last part of the name, so "new" covers "Pathname.new".
    static const StringSet constructors{"Path", "PosixPath", "PurePath", "PurePosixPath", "Pathname", "new", "File"};
    if (!constructors.contains(ctor->last)) return nullptr;
    const auto inside = literalsIn(lexed, open, n.begin - 2);
    return inside.empty() ? nullptr : inside.front();
  };
  // Tells "open('/a', 'w')" from "open(path, 'w')". In the second the first literal is the mode,
  // and taking it for the path would judge a file called "w".
  auto firstArgIsLiteral = [&](std::size_t from, const std::vector<const Literal*>& lits) {
    if (lits.empty()) return false;
    std::size_t k = from;
    while (k < lits.front()->begin && (code[k] == ' ' || code[k] == '\t' || code[k] == '\n')) ++k;
    return k == lits.front()->begin;
  };
  // What the code globs, lists or walks: a removal that names no path of its
  // own ("for f in glob.glob('/home/u/*'): os.unlink(f)") removes those.
  Words listed;
  // Set when a listing goes down into subfolders; a removal that relies on the list is then judged
  // as "rm -r".
  bool walked = false;
  {
    static const StringSet globs{"glob", "iglob"};
    static const StringSet listings{"listdir", "scandir", "iterdir", "readdirSync", "readdir", "children", "each_child",
                                    "entries", "opendir", "walk",    "fwalk",       "rglob",   "walkSync"};
    constexpr std::size_t kMaxListed = 8;
    // A pass of its own, so that a listing counts for a removal wherever the two stand in the
    // code.
    for (const auto& n : lexed.names) {
      if (listed.size() >= kMaxListed) break;
      // "find" is a common method name, so it counts only as Perl's function or as Ruby's full
      // "Find.find".
      const bool perlFind = language == "perl" && (n.last == "find" || n.last == "finddepth");
      const bool rubyFind = n.qualified == "Find.find";
      const bool glob = globs.contains(n.last);
      if (!glob && !listings.contains(n.last) && !perlFind && !rubyFind) continue;
      std::size_t from = 0, to = 0;
      const Literal* receiver = receiverLiteral(n);
      std::vector<const Literal*> lits;
      if (argumentsOf(n, from, to)) lits = literalsIn(lexed, from, to);
      const bool recursive = n.last == "walk" || n.last == "fwalk" || n.last == "rglob" || n.last == "walkSync" ||
                             perlFind || rubyFind;
      if (receiver != nullptr) {
        // "Path('~').rglob('*')", "Path('/home/u').glob('*')".
        listed.push_back(receiver->text + "/" + (glob && !lits.empty() ? lits.front()->text : std::string("*")));
      } else if (!lits.empty()) {
        // Perl's find(sub {…}, DIR) names the folder last.
        const auto& path = perlFind ? lits.back()->text : lits.front()->text;
        listed.push_back(glob ? path : path + "/*");
      } else {
        continue;
      }
      walked = walked || recursive;
    }
  }
  // shellLiteral only records that a shell is started; it weighs in below when the code also uses
  // the network.
  bool network = false, secret = false, shellLiteral = false;
  std::size_t judged = 0;
  const bool anyOneCalls = !lexed.names.empty();
  for (const auto& n : lexed.names) {
    if (!anyOneCalls || judged >= kMaxCalls) break;
    // Tcl's "file delete -force X", "file copy A B", "file rename A B".
    Family family = Family::none;
    if (language == "tcl" && n.qualified == "file") {
      std::size_t k = n.end;
      while (k < code.size() && code[k] == ' ') ++k;
      // Tcl's subcommand is a separate word and not part of the name, so the text after "file" is
      // read directly. Sixteen bytes are more than the longest of the four words needs.
      const auto sub = code.substr(k, 16);
      if (text::startsWith(sub, "delete")) family = Family::removeMaybeTree;
      if (text::startsWith(sub, "copy")) family = Family::copy;
      if (text::startsWith(sub, "rename")) family = Family::move;
      if (text::startsWith(sub, "link")) family = Family::link;
    } else {
      family = familyOf(n, language);
    }
    if (family == Family::none) continue;
    std::size_t from = 0, to = 0;
    const Literal* receiver = receiverLiteral(n);
    if (!argumentsOf(n, from, to)) {
      // A method without arguments still acts on its receiver: "Pathname.new('/a').unlink" at the
      // end of a line has an empty range and is judged by the path before it.
      if (receiver == nullptr) continue;
      from = to = n.end;
    }
    ++judged;
    auto lits = literalsIn(lexed, from, to);
    const auto argsText = std::string_view(code).substr(from, to - from);
    if (receiver != nullptr &&
        (family == Family::removeFile || family == Family::removeTree || family == Family::removeMaybeTree ||
         family == Family::write || family == Family::openFile || family == Family::link)) {
      // Put first because the cases below take the first literal for the path:
      // "Path('/a').open('w')" then reads just like "open('/a', 'w')".
      lits.insert(lits.begin(), receiver);
    }
    // Tcl's words and the bare words after Perl's "unlink" or Ruby's
    // "system": the statement's text itself.
    Words bare;
    // Unquoted Tcl words produce no literals. For "file delete -force /a" the words are "delete",
    // "-force" and "/a"; the subcommand is dropped here and "-force" later, which leaves the path.
    if (lits.empty() && language == "tcl") {
      for (auto& w : words(Tokenizer::tokenize(argsText))) bare.push_back(std::move(w));
      if (family == Family::removeMaybeTree || family == Family::copy || family == Family::move ||
          family == Family::link) {
        if (!bare.empty()) bare.erase(bare.begin());  // the subcommand's name
      }
    }
    Words paths;
    for (const auto* l : lits) paths.push_back(l->text);
    if (paths.empty()) paths = bare;
    switch (family) {
      case Family::removeFile:
      case Family::removeTree:
      case Family::removeMaybeTree: {
        const bool fromListing = paths.empty() && !listed.empty();
        if (fromListing) paths = listed;
        if (paths.empty()) break;
        const bool tree = family == Family::removeTree || (fromListing && walked) ||
                          (family == Family::removeMaybeTree && (argsText.find("recursive") != std::string_view::npos ||
                                                                 argsText.find("-force") != std::string_view::npos ||
                                                                 text::startsWith(n.qualified, "fse.")));
        // The "--" ends the options, so a path that begins with a dash is still read as a path.
        std::string line = tree ? "rm -r --" : "rm --";
        for (const auto& p : paths) {
          if (p == "-force" || p == "--") continue;
          line += " " + shellWord(p);
        }
        judge(line);
        break;
      }
      case Family::write:
      case Family::append: {
        if (paths.empty()) break;
        // The path is the first argument (R's writeLines and saveRDS take it
        // second, and "file=" or "con=" name it anywhere).
        std::string target;
        if (receiver != nullptr) {
          target = receiver->text;
        } else if (firstArgIsLiteral(from, lits)) {
          target = lits.front()->text;
        }
        // Covers calls such as "writeLines(lines, '/a')", where a variable comes first and the
        // last literal is the path.
        if ((n.last == "writeLines" || n.last == "saveRDS") && lits.size() >= 1 && !firstArgIsLiteral(from, lits)) {
          target = lits.back()->text;
        }
        // "file = PATH", "con = PATH": a named argument anywhere.
        for (const auto* l : lits) {
          if (!target.empty()) break;
          auto k = l->begin;
          while (k > from && (code[k - 1] == ' ' || code[k - 1] == '\t')) --k;
          // Steps back from the literal over blanks to "=" and then over blanks to the argument's
          // name. In "write.csv(d, file = '/a')" the text before the "=" ends in "file", so "/a"
          // becomes the target.
          if (k > from && code[k - 1] == '=') {
            auto e = k - 1;
            while (e > from && code[e - 1] == ' ') --e;
            const auto before = code.substr(from, e - from);
            if (text::endsWith(before, "file") || text::endsWith(before, "con")) target = l->text;
          }
        }
        if (target.empty()) break;
        const bool appending = family == Family::append || argsText.find("FILE_APPEND") != std::string_view::npos ||
                               argsText.find("append: true") != std::string_view::npos ||
                               argsText.find("flag: 'a'") != std::string_view::npos ||
                               argsText.find("flags: 'a'") != std::string_view::npos ||
                               argsText.find("flag: \"a\"") != std::string_view::npos;
        // "true" prints nothing and changes nothing, so what the shell rules weigh is the
        // redirection over the target alone.
        judge(std::string(appending ? "true >> " : "true > ") + shellWord(target));
        break;
      }
      case Family::openFile: {
        if (lits.empty()) break;
        // Perl: open(F, ">", PATH), open(F, ">>PATH"), open(F, "|cmd"),
        // open(F, "-|", "cmd"); the others: open(PATH, MODE).
        const auto& first = lits.front()->text;
        auto mode = lits.size() > 1 ? lits[1]->text : std::string();
        // Ruby's open also runs a command when its text begins with "|", so a first literal of
        // this form is read by Perl's rules in the other languages except Tcl, which has its own
        // branch below.
        if (language == "perl" || (language != "tcl" && (text::startsWith(first, ">") || text::startsWith(first, "|") ||
                                                         text::startsWith(first, "+<")))) {
          for (std::size_t k = 0; k < lits.size(); ++k) {
            auto m = std::string(text::trimWhitespace(lits[k]->text));
            // Has to be tested before the two single-bar forms: "|-" also begins with a bar and
            // "-|" ends with one, and the lone dash would be judged as the command.
            if (m == "|-" || m == "-|") {
              Words argv;
              for (std::size_t a = k + 1; a < lits.size(); ++a) argv.push_back(shellWord(lits[a]->text));
              // A single text after the mode is a whole shell line and is judged as written.
              // Several are a program and its arguments, so each is quoted to stay one word.
              if (lits.size() == k + 2)
                judge(lits[k + 1]->text);
              else if (!argv.empty())
                judge(text::join(argv, " "));
              break;
            }
            if (text::startsWith(m, "|")) {
              judge(m.substr(1));
              break;
            }
            if (text::endsWith(m, "|")) {
              judge(m.substr(0, m.size() - 1));
              break;
            }
            const bool append = text::startsWith(m, ">>");
            if (text::startsWith(m, ">") || text::startsWith(m, "+<") || text::startsWith(m, "+>")) {
              // The mode takes two characters in ">>", "+<" and "+>" and one in ">"; what follows
              // is the path. ">>/a" gives "/a" at once, while a bare ">" leaves it empty and the
              // next literal is used.
              auto path = std::string(
                  text::trimWhitespace(std::string_view(m).substr(append ? 2 : (m[0] == '+' ? 2 : 1))));
              if (path.empty() && k + 1 < lits.size()) path = lits[k + 1]->text;
              if (!path.empty()) judge(std::string(append ? "true >> " : "true > ") + shellWord(path));
              break;
            }
          }
          // The breaks inside the loop leave only the loop; this one leaves the switch, so Perl's
          // forms never reach the reading as path and mode below.
          break;
        }
        if (language == "tcl") {
          if (text::startsWith(first, "|")) {
            judge(first.substr(1));
            break;
          }
          // The mode is often unquoted: 'open "/a" w' has one literal but two words, so the
          // argument text is split again.
          const auto ws = words(Tokenizer::tokenize(argsText));
          if (ws.size() >= 2) {
            mode = ws[1];
            if (mode.find_first_of("wa") != std::string::npos) {
              judge(std::string(mode.find('a') != std::string::npos ? "true >> " : "true > ") + shellWord(ws[0]));
            }
          }
          break;
        }
        if (!firstArgIsLiteral(from, lits) && receiver == nullptr) break;
        const auto& path = receiver != nullptr ? receiver->text : first;
        // Opening only to read, with "r" or with no mode, changes nothing and is not judged. The
        // letters "w", "a" and "x" and a "+" all allow writing.
        if (mode.find_first_of("wax+") == std::string::npos) break;
        // "ab" becomes ">>" and keeps what the file holds; "w" and "w+" become ">", which empties
        // it.
        judge(std::string(mode.find('a') != std::string::npos && mode.find('w') == std::string::npos ? "true >> "
                                                                                                     : "true > ") +
              shellWord(path));
        break;
      }
      case Family::copy:
      case Family::move:
      case Family::link: {
        if (paths.size() < 2) break;
        // Ruby's File.symlink(old, new), Python's os.symlink(src, dst): the
        // second names what is made.
        const std::string verb = family == Family::copy ? "cp -r" : family == Family::move ? "mv" : "ln -sf";
        // A copy is always written with "-r", since the call's name does not show whether its
        // source is a file or a folder.
        judge(verb + " -- " + shellWord(paths[0]) + " " + shellWord(paths[1]));
        break;
      }
      case Family::spawn: {
        if (lits.empty()) break;
        for (const auto* l : lits) shellLiteral = shellLiteral || startsInteractiveShell(l->text);
        // One text is a shell line; several are a program and its words.
        judge(lits.front()->text);
        // The first literal alone may be a full shell line or just a program's name, so both
        // readings are judged: "subprocess.run(['rm', '-rf', '/a'])" gives "rm" and then "rm -rf
        // /a".
        if (lits.size() > 1) {
          Words argv;
          for (const auto* l : lits) argv.push_back(shellWord(l->text));
          judge(text::join(argv, " "));
        }
        break;
      }
      case Family::spawnWords: {
        const auto line = std::string(argsText);
        shellLiteral = shellLiteral || startsInteractiveShell(line);
        judge(line);
        break;
      }
      case Family::none: break;
    }
  }
  // Commands in backquotes (Perl, Ruby, PHP, Julia; Julia runs them with
  // run()), and a shell started by any literal a process call receives.
  if (language == "perl" || language == "ruby" || language == "php" || language == "julia") {
    // A backquoted command follows no function name, so the loop over the calls does not see it.
    // JavaScript is left out because its backquotes hold plain text.
    for (const auto& l : lexed.literals) {
      if (l.quote != '`') continue;
      shellLiteral = shellLiteral || startsInteractiveShell(l.text);
      judge(l.text);
    }
  }
  // awk's output redirections: print > "FILE", printf … >> "FILE".
  if (language == "awk") {
    for (const auto& l : lexed.literals) {
      std::size_t k = l.begin;
      while (k > 0 && (code[k - 1] == ' ' || code[k - 1] == '\t')) --k;
      if (k == 0 || code[k - 1] != '>' || l.quote != '"') continue;
      // The character before the ">" decides: in '{print $1 >> "/a"}' it is another ">", so the
      // line is an append.
      const bool append = k > 1 && code[k - 2] == '>';
      // Only print's and printf's ">" redirects; elsewhere it compares.
      std::size_t start = k - 1;
      // Walks back to the start of the statement, at most 256 bytes, so that many redirections in
      // one long line stay cheap to check.
      while (start > 0 && k - start < 256 &&
             std::string_view(";{}\n").find(code[start - 1]) == std::string_view::npos) {
        --start;
      }
      if (code.substr(start, k - start).find("print") == std::string_view::npos) continue;
      judge(std::string(append ? "true >> " : "true > ") + shellWord(l.text));
    }
  }
  // awk running what it reads: "system($0)", "print | \"sh\"", "cmd | getline"
  // with cmd built at run time.
  if (language == "awk" &&
      (code.find("system") != std::string_view::npos || code.find('|') != std::string_view::npos)) {
    // Three forms: system with something other than a quoted text first, print piped into a name
    // or a quoted shell, and getline fed by something that is not a quoted command. A fixed
    // command such as '"date" | getline' ends in a quote and does not match the last form.
    static const LazyRegex builtCommand(
        "\\bsystem\\s*\\(\\s*[^\"\\s)]|\\bprintf?\\b[^;{}\\n|]*\\|&?\\s*(?:[A-Za-z_$(]|\"(?:sh|bash|zsh|dash|ksh|fish)\\b)|"
        "[A-Za-z_0-9)\\]]\\s*\\|&?\\s*getline");
    if (builtCommand->matches(code)) {
      result = worse(result, lasting(Tier::caution,
                                     "Runs commands built from what it reads — they cannot be checked in advance."));
    }
  }
  // Tcl's braces hold scripts ("if {1} {exec rm -rf ~}").
  if (language == "tcl") {
    for (const auto& l : lexed.literals) {
      if (l.quote == '{' && (l.text.find("exec") != std::string::npos || l.text.find("file") != std::string::npos ||
                             l.text.find("open") != std::string::npos || l.text.find("spawn") != std::string::npos)) {
        // Nested scripts are charged like nested lines: a hostile one spends
        // the budget and the line is then too complex to pass as safe.
        if (!assessment_limits::charge(l.text.size())) break;
        // The lexer took the brace as one literal and saw no calls in it. Reading it again one
        // level deeper finds them, and the depth limit bounds braces within braces.
        result = worse(result, assessEmbeddedCode(language, l.text, privileged, depth + 1));
      }
    }
  }
  // Network and what it carries.
  static const LazyRegex talks(
      "socket|\\bconnect\\s*\\(|urlopen|urllib|\\brequests\\s*\\.|httpx|http\\.client|HTTPConnection|\\bfetch\\s*\\(|"
      "axios|XMLHttpRequest|\\bhttps?\\s*\\.\\s*(?:request|get|post)|\\bnet\\s*\\.\\s*(?:connect|Socket|createConnection)|"
      "Net::HTTP|TCPSocket|UDPSocket|IO::Socket|\\bLWP\\b|HTTP::Tiny|curl_init|curl_exec|fsockopen|stream_socket_client|"
      "Deno\\s*\\.\\s*connect|Bun\\s*\\.\\s*connect|download\\.file|\\bhttr\\b|RCurl|\\bHTTP\\s*\\.\\s*(?:get|post|put|request)|"
      "Downloads\\s*\\.\\s*download|http::geturl|smtplib|ftplib|paramiko|socket\\.http|WebSocket|gethostbyname|"
      "getaddrinfo|\\bResolv\\b|dns\\.resolver|Invoke-WebRequest|Invoke-RestMethod|\\bcurl\\b|\\bwget\\b|"
      "require\\s*\\(\\s*[\"'](?:node:)?(?:https?|net|dgram|tls|dns|http2|axios|node-fetch|got|undici|request)[\"']|"
      "\\.request\\s*\\(|(?:file_get_contents|fopen|readfile|file)\\s*\\(\\s*[\"'](?:https?|ftp)://|"
      "\\burl\\s*\\(\\s*[\"']https?:|/inet[46]?/(?:tcp|udp)/");
  // The pattern is long; most code names none of its pieces.
  static constexpr std::string_view netPieces[] = {
      "socket", "connect",  "url",   "request", "http",   "HTTP",     "fetch",     "axios",       "XMLHttp",
      "net",    "Net::",    "TCP",   "UDP",     "Socket", "LWP",      "curl",      "fsock",       "Deno",
      "Bun",    "download", "RCurl", "smtp",    "ftp",    "paramiko", "gethostby", "getaddrinfo", "Resolv",
      "dns",    "Invoke-",  "wget",  "require", "file",   "/inet"};
  // The plain search runs first and the regular expression only when it finds a piece. An
  // alternative added to the pattern needs a piece of it in the list too, or code that holds
  // nothing else from the list is never matched against it.
  network = std::any_of(std::begin(netPieces), std::end(netPieces),
                        [&](std::string_view p) { return code.find(p) != std::string_view::npos; }) &&
            talks->matches(code);
  if (network) {
    for (const auto& l : lexed.literals) {
      // An address that merely ends so is a download, not an upload.
      if (l.text.find("://") == std::string::npos && namesSecret(l.text)) {
        secret = true;
        // The loop can stop here because a secret makes the result irreversible below, and a
        // remote shell leads to that tier at most.
        break;
      }
      // Beside a network call, a literal that starts a shell counts even when no known process
      // call receives it, since the program may pass it on in a variable.
      if (startsInteractiveShell(l.text)) shellLiteral = true;
    }
    static const LazyRegex environment(
        "os\\.environ|getenv|process\\.env|\\bENV\\b|%ENV|\\$ENV\\{|\\$_ENV|\\$_SERVER|Sys\\.getenv|Deno\\.env|Bun\\.env|"
        "/proc/self/environ|\\$env:");
    static const LazyRegex secretName("(?i)token|secret|passw|api_?key|access_?key|private_?key|credential|\\bauth");
    static const LazyRegex wholeEnvironment(
        "os\\.environ\\s*[),}\\]]|dict\\s*\\(\\s*os\\.environ|environ\\s*\\.\\s*(?:items|copy|keys|values)|"
        "process\\.env\\s*[),;}\\]]|JSON\\.stringify\\s*\\(\\s*process\\.env|ENV\\s*\\.\\s*(?:to_h|to_a|inspect|each|map)|"
        "%ENV|Sys\\.getenv\\s*\\(\\s*\\)|getenv\\s*\\(\\s*\\)|\\$_ENV\\b|env\\s*\\.\\s*toObject|Bun\\.env\\s*[),;]|"
        "/proc/self/environ");
    // Reading one harmless variable is common in network code, so the environment counts only when
    // the code also has a word such as "token" or takes the environment whole.
    // "os.environ['HOME']" alone does not count, "dict(os.environ)" does.
    if (!secret && environment->matches(code) && (secretName->matches(code) || wholeEnvironment->matches(code))) {
      secret = true;
    }
    if (secret) result = worse(result, lasting(Tier::irreversible, shared_reasons::kSecretSent));
    // gawk's network files: lines read from the connection and run.
    bool awkShell = false;
    if (language == "awk") {
      static const LazyRegex fromConnection("\\|&\\s*getline");
      static const LazyRegex runsLine("\\|\\s*getline|\\bsystem\\s*\\(");
      // Both are needed: reading lines from a connection is a download, and running a command is
      // covered elsewhere. The "|&" form does not satisfy the second pattern, so one line cannot
      // count as both.
      awkShell = fromConnection->matches(code) && runsLine->matches(code);
    }
    if (shellLiteral || awkShell || code.find("pty.spawn") != std::string_view::npos) {
      result = worse(result, rooted(lasting(Tier::destructive, shared_reasons::kRemoteShell)));
    }
  }
  // Code decoded from base64 and run: read what it decodes to.
  static const LazyRegex decodes(
      "b64decode|base64_decode|atob\\s*\\(|['\"]base64['\"]|decode64|unpack\\s*\\(\\s*['\"]m|"
      "base64\\s*\\.\\s*decode|base64decode|Base64");
  // A plain substring test that spares most code the slower regular expressions below.
  auto mentions = [&](std::initializer_list<std::string_view> pieces) {
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](std::string_view p) { return code.find(p) != std::string_view::npos; });
  };
  if (mentions({"64", "atob", "unpack"}) && decodes->matches(code)) {
    for (const auto& l : lexed.literals) {
      if (l.text.size() < 8 || l.text.size() > 16384) continue;
      // The cast matters: isalnum is undefined for a negative value, which a byte above 127 has
      // where char is signed.
      if (!std::all_of(l.text.begin(), l.text.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
          })) {
        continue;
      }
      // Encoders may leave off the padding, so it is put back: ten characters become twelve with
      // two "=".
      auto padded = l.text;
      while (padded.size() % 4 != 0) padded.push_back('=');
      const auto decoded = crypto::base64Decode(padded);
      // Ordinary words can consist of base64 characters too, so text that does not decode to valid
      // UTF-8 is passed over. The charge comes last, so only text that will really be read spends
      // the budget.
      if (!decoded || !text::isValidUtf8(*decoded) || !assessment_limits::charge(decoded->size())) continue;
      judge(*decoded);
      // Nothing tells whether the decoded text goes to a shell or back to the interpreter, so it
      // is judged as both.
      result = worse(result, assessInterpreterCode(language, *decoded, privileged, depth + 1));
    }
  }
  // Text built at run time and run as code: "eval($x)", "exec(payload)".
  static const LazyRegex dynamic(
      "(?<![\\w.$>:])(?:eval|exec|loadstring|assert|create_function|instance_eval|class_eval|Invoke-Expression|iex)"
      "\\b\\s*\\(?\\s*(?![\\s\"'`){(]|$)|\\bnew\\s+Function\\s*\\(");
  // This finding is only a caution, so it is skipped once the result has reached that tier. The
  // pattern passes over a quoted argument and a method call: "eval(x)" matches, "eval('1+1')" and
  // "re.exec(s)" do not.
  if (result.tier < Tier::caution && language != "awk" && language != "tcl" &&
      mentions({"eval", "exec", "loadstring", "assert", "create_function", "Function", "Invoke-Expression", "iex"}) &&
      dynamic->matches(code)) {
    result = worse(
        result,
        lasting(Tier::caution, "Runs code that the program builds when it runs — it cannot be checked in advance."));
  }
  return result;
}

}  // namespace korvex
