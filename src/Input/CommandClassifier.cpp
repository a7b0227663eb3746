/*
 * Runs a typed line through a fixed series of tests in which the first that settles the matter
 * wins: blank line, leading space, question marker, shell-like text, known first word, and last
 * the number of words. `classify` does this and returns the text to act on with the verdict.
 * `resolveFirstWord` takes a different path: it skips leading assignments, then tries the word as
 * a builtin, a shell name, a path and an entry of the search directories. Both split the line with
 * `words` and leave the check of a file to `CommandLookupPath`, unless a member overrides the
 * directories or names it would give.
 */
#include "Input/CommandClassifier.hpp"

#include <pwd.h>

#include "LLM/CLI/LoginShellPath.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

// The question mark is absent on purpose of the callers' logic: `classify` deals with a leading or
// trailing one before any word is examined.
bool isSentencePunctuation(char32_t c) { return c == '.' || c == ',' || c == '!' || c == ';' || c == ':'; }

// A shell removes or expands these characters before it looks a command up, so a word that holds
// one is not yet the name that was run: `$EDITOR` says nothing about which program that is.
bool isUnresolvableFirstWordCharacter(char c) { return c == '"' || c == '\'' || c == '`' || c == '$' || c == '\\'; }

// Splits at runs of spaces, and at tabs too when `tabsToo` is set; without it a tab stays inside
// its word. Quotes and backslashes have no effect, so `"a b"` gives two words.
std::vector<std::string> words(std::string_view s, bool tabsToo) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The index goes one past the last character so that the end of the text closes the final word
  // like a space would.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ' ' || (tabsToo && s[i] == '\t')) {
      // Equal positions mean an empty word, which is dropped: in "a  b" the second space finds i
      // and start both at 2, so the result is just "a" and "b".
      if (i > start) out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

bool containsMetacharacter(std::string_view s) {
  for (const char32_t c : text::toScalars(s))
    if (CommandClassifier::isShellMetacharacter(c)) return true;
  return false;
}

// Recognises a shell variable assignment by its name part: an ASCII letter or underscore, then
// letters, digits or underscores up to the first "=". "FOO=1" and "FOO=" pass; "1A=b", "=x" and a
// plain "FOO" do not.
bool isAssignment(const std::string& word) {
  if (word.empty()) return false;
  const auto lead = [](char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!lead(word[0])) return false;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (word[i] == '=') return true;
    if (!lead(word[i]) && !(word[i] >= '0' && word[i] <= '9')) return false;
  }
  return false;
}

// A letter word: with sentence punctuation stripped from both ends, not
// empty, and every character a letter (a combining mark goes with its letter).
bool isLetterWord(const std::string& word) {
  std::u32string s = text::toScalars(word);
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && isSentencePunctuation(s[b])) ++b;
  while (e > b && isSentencePunctuation(s[e - 1])) --e;
  // The test for an empty range must come first, since a word of punctuation alone leaves no
  // character at `b` to read. The first character has to be a letter because a combining mark has
  // nothing to belong to there.
  if (b == e || !text::isLetter(s[b])) return false;
  for (std::size_t i = b; i < e; ++i)
    if (!text::isLetter(s[i]) && !text::isMark(s[i])) return false;
  return true;
}

// Also true for empty or blank text, which `classify` relies on: a lone ":" leaves an empty
// payload and must count as no request.
bool onlyQuestionMarks(std::string_view s) {
  for (const char32_t c : text::toScalars(s))
    if (c != '?' && !text::isInSet(c, text::TrimSet::whitespaceAndNewlines)) return false;
  return true;
}

// Adds a slash only where the directory lacks one, so "/" and "ls" give "/ls" rather than "//ls".
std::string joinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

std::optional<std::string> expandTilde(const std::string& word) {
  if (word.empty() || word[0] != '~') return word;
  const std::size_t slash = word.find('/');
  // The user name lies between the tilde and the first slash. For "~bob/x" the slash is at 4, so
  // three characters from position 1 give "bob"; for "~/x" the slash is at 1 and the name is
  // empty, which means the current user.
  const std::string user = word.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  std::string home;
  if (user.empty()) {
    home = paths::homeDirectory().string();
  } else {
    struct passwd pw {};
    struct passwd* found = nullptr;
    // `getpwnam_r` stores the strings of the entry in this buffer and `pw` merely points into
    // them, so the home folder has to be copied into `home` before the buffer goes out of scope.
    std::vector<char> buffer(16384);
    // An unknown user is reported as success with a null `found`, so both results need a test. An
    // entry too large for the buffer is an error and gives nothing as well.
    if (::getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    home = found->pw_dir;
  }
  // The rest is appended from its slash on, so "~/x" with the home folder "/home/a" becomes
  // "/home/a/x".
  return slash == std::string::npos ? home : home + word.substr(slash);
}

// Names accepted as commands without a look at the disk, installed or not. `classify` looks them
// up in lower case, so an entry with a capital letter would never match.
const std::set<std::string>& CommandClassifier::knownCommands() {
  static const std::set<std::string> set = {"ls",
                                            "cd",
                                            "pwd",
                                            "cp",
                                            "mv",
                                            "rm",
                                            "mkdir",
                                            "rmdir",
                                            "touch",
                                            "cat",
                                            "less",
                                            "more",
                                            "head",
                                            "tail",
                                            "echo",
                                            "printf",
                                            "grep",
                                            "egrep",
                                            "rg",
                                            "fgrep",
                                            "find",
                                            "fd",
                                            "which",
                                            "whereis",
                                            "man",
                                            "chmod",
                                            "chown",
                                            "ln",
                                            "df",
                                            "du",
                                            "ps",
                                            "top",
                                            "htop",
                                            "kill",
                                            "pkill",
                                            "open",
                                            "code",
                                            "vim",
                                            "nvim",
                                            "nano",
                                            "emacs",
                                            "git",
                                            "svn",
                                            "hg",
                                            "brew",
                                            "port",
                                            "apt",
                                            "apt-get",
                                            "yum",
                                            "dnf",
                                            "pacman",
                                            "npm",
                                            "npx",
                                            "pnpm",
                                            "yarn",
                                            "node",
                                            "deno",
                                            "bun",
                                            "python",
                                            "python3",
                                            "pip",
                                            "pip3",
                                            "ruby",
                                            "gem",
                                            "bundle",
                                            "rails",
                                            "go",
                                            "cargo",
                                            "rustc",
                                            "swift",
                                            "java",
                                            "javac",
                                            "gradle",
                                            "mvn",
                                            "make",
                                            "cmake",
                                            "gcc",
                                            "clang",
                                            "docker",
                                            "podman",
                                            "kubectl",
                                            "helm",
                                            "terraform",
                                            "ansible",
                                            "ssh",
                                            "scp",
                                            "rsync",
                                            "curl",
                                            "wget",
                                            "ping",
                                            "dig",
                                            "nslookup",
                                            "ifconfig",
                                            "ip",
                                            "netstat",
                                            "lsof",
                                            "tar",
                                            "zip",
                                            "unzip",
                                            "gzip",
                                            "gunzip",
                                            "sed",
                                            "awk",
                                            "sort",
                                            "uniq",
                                            "wc",
                                            "cut",
                                            "tr",
                                            "xargs",
                                            "tee",
                                            "history",
                                            "env",
                                            "export",
                                            "alias",
                                            "source",
                                            "sudo",
                                            "su",
                                            "exit",
                                            "clear",
                                            "date",
                                            "whoami",
                                            "hostname",
                                            "uname",
                                            "sleep",
                                            "watch",
                                            "jq",
                                            "yq",
                                            "tmux",
                                            "screen",
                                            "defaults",
                                            "launchctl",
                                            "say",
                                            "pbcopy",
                                            "pbpaste",
                                            "softwareupdate",
                                            "diskutil",
                                            "system_profiler"};
  return set;
}

// Words that hint at a sentence, also looked up in lower case. Some, such as "find", "open" and
// "make", are known commands too; as a first word they are treated as commands, and as later words
// they count as prose.
const std::set<std::string>& CommandClassifier::proseWords() {
  static const std::set<std::string> set = {
      "all",  "the",  "my",   "me",    "please", "into", "from", "with",   "every", "some",   "any",
      "that", "this", "of",   "for",   "to",     "in",   "on",   "what",   "which", "where",  "how",
      "why",  "when", "show", "tell",  "give",   "list", "find", "create", "make",  "delete", "remove",
      "open", "are",  "is",   "using", "a",      "an",   "and",  "or",     "named", "called", "containing"};
  return set;
}

// Names the shell can carry out itself, so a missing file on the search path proves nothing about
// them. The lookup is case-sensitive, unlike the one in `knownCommands`.
const std::set<std::string>& CommandClassifier::shellBuiltins() {
  static const std::set<std::string> set = {
      "source", ".",     "cd",       "export",  "unset",   "alias", "unalias",  "eval",    "exec", "set",
      "let",    "local", "readonly", "declare", "typeset", "shift", "trap",     "umask",   "wait", "jobs",
      "fg",     "bg",    "disown",   "pushd",   "popd",    "dirs",  "builtin",  "command", "type", "hash",
      "ulimit", "times", "read",     "suspend", "return",  "break", "continue", "exit",    "true", "false"};
  return set;
}

// One such character anywhere makes `classify` treat the line as shell text, and keeps it from
// passing as plain words. "=" is among them, so a line that starts with an assignment like "FOO=1
// make" is covered.
bool CommandClassifier::isShellMetacharacter(char32_t c) {
  switch (c) {
    case '|':
    case '&':
    case ';':
    case '<':
    case '>':
    case '(':
    case ')':
    case '{':
    case '}':
    case '$':
    case '`':
    case '=':
    case '\\':
    case '"':
    case '\'': return true;
    default: return false;
  }
}

// Takes its directories from `resolved()`, while `resolveFirstWord` asks `shellAnswer()`; setting
// `pathDirectories` replaces both, even when it holds an empty list.
std::vector<std::string> CommandClassifier::classifyDirectories() const {
  return pathDirectories ? *pathDirectories : CommandLookupPath::resolved();
}

Classification CommandClassifier::classify(const std::string& line) const {
  const std::string trimmed(text::trimWhitespaceAndNewlines(line));
  if (trimmed.empty()) return {InputKind::literal, "", false};
  // A leading space forces the line to be taken as a command. It is read from the untrimmed line
  // and tested ahead of the markers, so " ?x" stays literal with the payload "?x"; a leading tab
  // does not have this effect.
  if (line[0] == ' ') return {InputKind::literal, trimmed, false};

  // A request marker with nothing to ask is no request ("?", "? ?", ":"):
  // the line holds nothing to run or translate.
  if (trimmed[0] == '?' || trimmed[0] == ':') {
    std::string payload(text::trimWhitespace(std::string_view(trimmed).substr(1)));
    if (onlyQuestionMarks(payload)) return {InputKind::literal, "", false};
    // The marker itself is cut off: "? list files" asks for "list files".
    return {InputKind::naturalLanguage, std::move(payload), false};
  }
  // A closing question mark stays in the payload, as it is part of the sentence. This comes before
  // the look at the first word, so even "git status?" is a request.
  if (trimmed.back() == '?') {
    if (onlyQuestionMarks(trimmed)) return {InputKind::literal, "", false};
    return {InputKind::naturalLanguage, trimmed, false};
  }

  const std::vector<std::string> tokens = words(trimmed, false);
  const std::string first = tokens.empty() ? std::string() : tokens.front();
  // The lower-case form serves the word sets alone; `isExecutable` gets the word as typed, since
  // file names may differ by case.
  const std::string lowerFirst = text::lowercase(first);

  // Besides metacharacters, a word that starts with "-" or holds "/" or "." marks the line as
  // shell text. So "show notes.txt" is literal although "show" is a prose word.
  bool shellShaped = containsMetacharacter(trimmed);
  for (const auto& w : tokens)
    shellShaped = shellShaped || w.starts_with('-') || w.find('/') != std::string::npos ||
                  w.find('.') != std::string::npos;

  // Called only where a branch needs the answer, because a word outside the fixed set costs a
  // search through the directories.
  const auto firstIsKnown = [&] {
    return knownCommands().count(lowerFirst) > 0 || isExecutable(first, classifyDirectories());
  };

  if (shellShaped || first.starts_with('~')) {
    // Shell-shaped lines stay literal but may be flagged as English. In "find my files." the final
    // dot makes the line shell-shaped, yet "my" and "files" are letter words and "find" is known,
    // so the flag is set. The text test goes first to spare the directory search.
    const bool english = isPlainWordShaped(trimmed, tokens) && firstIsKnown();
    return {InputKind::literal, trimmed, english};
  }
  if (firstIsKnown()) {
    std::size_t prose = 0;
    for (std::size_t i = 1; i < tokens.size(); ++i)
      if (proseWords().count(text::lowercase(tokens[i]))) ++prose;
    // A known command becomes a request only with a prose word and at least two words after the
    // first. "find all pictures" has "all" and two words, so it is a request; "open this" has one
    // word after the command and stays literal.
    if (prose >= 1 && tokens.size() - 1 >= 2) return {InputKind::naturalLanguage, trimmed, false};
    return {InputKind::literal, trimmed, isPlainWordShaped(trimmed, tokens)};
  }
  // From here on the first word is no known command. Three words are enough for a request; two
  // need a prose word in front, so "show files" is one, while "foo bar" and a single unknown word
  // remain ambiguous.
  if (tokens.size() >= 3 || (tokens.size() == 2 && proseWords().count(lowerFirst)))
    return {InputKind::naturalLanguage, trimmed, false};
  return {InputKind::ambiguous, trimmed, false};
}

// Tells whether a command line could pass for a sentence: no options, no metacharacters and two or
// more letter words after the first. Other words do not count against it, so "git commit now 3"
// passes with "commit" and "now", while "git commit" falls short.
bool CommandClassifier::isPlainWordShaped(const std::string& line, const std::vector<std::string>& tokens) {
  for (const auto& w : tokens)
    if (w.starts_with('-')) return false;
  if (containsMetacharacter(line)) return false;
  if (tokens.size() < 2) return false;
  std::size_t letterWords = 0;
  for (std::size_t i = 1; i < tokens.size(); ++i)
    if (isLetterWord(tokens[i])) ++letterWords;
  return letterWords >= 2;
}

// Looks for a runnable file of that name in each directory and stops at the first hit. A word with
// a slash is refused, since a shell takes it as a path and does not search for it.
bool CommandClassifier::isExecutable(const std::string& word, const std::vector<std::string>& directories) {
  if (word.empty() || word.find('/') != std::string::npos) return false;
  for (const auto& dir : directories)
    if (CommandLookupPath::isRunnableFile(joinPath(dir, word))) return true;
  return false;
}

// Answers `notFound` only when a lookup could be made and failed; wherever the text or the
// surroundings leave the name open, the answer is `cannotTell`.
CommandClassifier::FirstWordResolution CommandClassifier::resolveFirstWord(
    const std::string& line, const std::optional<std::string>& cwd) const {
  const std::vector<std::string> tokens = words(text::trimWhitespaceAndNewlines(line), true);
  std::size_t i = 0;
  while (i < tokens.size() && isAssignment(tokens[i])) ++i;
  // Reached by an empty line and by one of assignments alone. With "FOO=1 BAR=2 make all" the loop
  // stops at index 2 and "make" is the word looked up.
  if (i == tokens.size()) return FirstWordResolution::cannotTell;
  const std::string& word = tokens[i];

  if (shellBuiltins().count(word)) return FirstWordResolution::ran;
  const std::set<std::string> names = shellNamesOverride ? *shellNamesOverride : CommandLookupPath::shellNameAnswer();
  if (names.count(word)) return FirstWordResolution::ran;
  // Follows the two name lookups, so an exact match there still counts as `ran` whatever
  // characters the name holds.
  for (const char c : word)
    if (isUnresolvableFirstWordCharacter(c)) return FirstWordResolution::cannotTell;

  // These words name a file directly, so that one path is tested and the search directories are
  // left out.
  if (word.find('/') != std::string::npos || word.starts_with('~')) {
    auto path = expandTilde(word);
    if (!path) return FirstWordResolution::notFound;
    if (!path->starts_with('/')) {
      // A relative path means nothing without the folder it starts from. With "/srv" as `cwd`,
      // "bin/run" is tested as "/srv/bin/run".
      if (!cwd) return FirstWordResolution::cannotTell;
      path = joinPath(*cwd, *path);
    }
    return CommandLookupPath::isRunnableFile(*path) ? FirstWordResolution::ran : FirstWordResolution::notFound;
  }
  const std::vector<std::string> dirs = pathDirectories ? *pathDirectories : CommandLookupPath::shellAnswer();
  // With no directories to search every name would seem missing, so an empty list must not lead to
  // `notFound`.
  if (dirs.empty()) return FirstWordResolution::cannotTell;
  return isExecutable(word, dirs) ? FirstWordResolution::ran : FirstWordResolution::notFound;
}

}  // namespace korvex
