/*
 * Answers word-level questions about a command line: which verb it runs, with what arguments, and
 * whether it carries operators, inline code, endless output, a wide scan or a sensitive path. Most
 * questions go through the Tokenizer and then look up names in fixed sets, while the expansion
 * check reads raw bytes. Verbs are reduced to a lowercase last path component first, so
 * "/bin/Bash" is found as "bash" and entries must be lowercase. The shared sets are built on first
 * use and returned by reference, so callers may keep those references.
 */
#include "KorvexSafety/Lexicon/CommandLexicon.hpp"

#include <algorithm>

#include "Platform/Text.hpp"

namespace korvex::CommandLexicon {

// Each set keeps its original members and adds the Linux counterparts its
// purpose covers.

const StringSet& shellOperators() {
  // Looked up by the whole text of an operator token, which is why ">>" needs an entry beside ">".
  static const StringSet set{"|", "||", "&&", ";", "&", ">", ">>", "<"};
  return set;
}

const StringSet& interpreters() {
  static const StringSet set{"sh", "bash", "zsh", "dash", "ksh", "fish", "csh", "tcsh", "python", "python2", "python3",
                             "perl", "ruby", "node", "php", "osascript", "rscript",
                             // Linux shells
                             "ash", "mksh", "rbash", "yash", "posh"};
  return set;
}

const StringSet& nonShellInterpreters() {
  // Each of these names is in interpreters() too. That is the set hasInlineInterpreterCode
  // consults, so a name added only here would go unnoticed there.
  static const StringSet set{"python", "python2", "python3", "perl", "ruby", "node", "php", "osascript", "rscript"};
  return set;
}

const StringSet& expansionMetacharacters() {
  // Entries have to be single bytes: hasExpansionMetacharacter looks up one character at a time
  // and would never find a longer one.
  static const StringSet set{"$", "`", "*", "?", "[", "]", "{", "}", "~"};
  return set;
}

const StringSet& downloaders() {
  static const StringSet set{"curl", "wget", "fetch", "ftp", "scp",
                             // Linux
                             "wget2", "lftp", "tftp"};
  return set;
}

const StringSet& transferVerbs() {
  static const StringSet set{"scp", "rsync"};
  return set;
}

const StringSet& sshFamily() {
  static const StringSet set{"ssh", "mosh"};
  return set;
}

const StringSet& archivers() {
  static const StringSet set{"tar",  "cpio", "pax",      "zip", "gzip", "bzip2", "xz",
                             "zstd", "lz4",  "compress", "7z",  "7za",  "rar"};
  return set;
}

const StringSet& payloadGenerators() {
  static const StringSet set{"echo", "printf", "print"};
  return set;
}

const StringSet& tier0AutoRunVerbs() {
  static const StringSet set{"ls", "pwd", "whoami", "id", "hostname", "uname", "sw_vers", "date", "uptime", "df",
                             "file", "stat", "wc", "cat", "head", "tail", "grep", "rg",
                             // Linux counterpart of sw_vers
                             "lsb_release"};
  return set;
}

const StringSet& targetReadVerbs() {
  // All of these are also in tier0AutoRunVerbs(), being the ones there that read the files named
  // as arguments.
  static const StringSet set{"cat", "head", "tail", "grep", "rg", "wc", "file", "stat"};
  return set;
}

const StringSet& tier1TrustVerbs() {
  static const StringSet set{"pip", "pip3", "npm", "yarn", "pnpm", "brew", "cargo", "gem", "bundle", "make", "just",
                             "task",
                             // Linux package managers
                             "apt", "apt-get", "dnf", "yum", "pacman", "zypper", "snap", "flatpak"};
  return set;
}

const StringSet& neverAutoRunReaders() {
  // Shares no name with tier0AutoRunVerbs(). Keep the two apart when adding to either, or a verb
  // would stand in both lists with opposite meanings.
  static const StringSet set{"which",     "type",    "echo",     "printf", "print",  "set",
                             "declare",   "typeset", "printenv", "env",    "alias",  "whence",
                             "functions", "export",  "readonly", "let",    "source", "."};
  return set;
}

const StringSet& createVerbs() {
  static const StringSet set{"mkdir", "touch"};
  return set;
}

// Trailing slashes are ignored: "/usr/bin/" gives "bin". A path of slashes alone gives "/", and an
// empty one stays empty.
std::string lastPathComponent(std::string_view path) {
  auto end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return path.empty() ? std::string() : std::string("/");
  path = path.substr(0, end + 1);
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

namespace {

// The result points into the given tokens, so they have to outlive it; callers keep them in a
// local variable for that reason. Null means the line has no word at all.
const std::string* firstWord(const Tokenizer::Tokens& tokens) {
  for (const auto& token : tokens) {
    if (const auto* word = std::get_if<Tokenizer::Word>(&token)) return &word->text;
  }
  return nullptr;
}

// Drops the first word and every token that is not a word. Words that follow an operator are kept,
// so in a pipeline the second command's name and arguments appear in the list as well.
std::vector<std::string> argumentsOf(const Tokenizer::Tokens& tokens) {
  std::vector<std::string> args;
  bool first = true;
  for (const auto& token : tokens) {
    const auto* word = std::get_if<Tokenizer::Word>(&token);
    if (word == nullptr) continue;
    if (first) {
      first = false;
      continue;
    }
    args.push_back(word->text);
  }
  return args;
}

// A lone "-" and anything starting with "--" are not counted.
bool isSingleDashOption(std::string_view arg) { return arg.size() >= 2 && arg[0] == '-' && arg[1] != '-'; }

}  // namespace

std::optional<std::string> verb(std::string_view line) {
  const auto tokens = Tokenizer::tokenize(line);
  const auto* word = firstWord(tokens);
  if (word == nullptr) return std::nullopt;
  return text::lowercase(lastPathComponent(*word));
}

std::vector<std::string> arguments(std::string_view line) { return argumentsOf(Tokenizer::tokenize(line)); }

bool hasShellOperator(std::string_view line) {
  const auto tokens = Tokenizer::tokenize(line);
  // Only operator tokens count; a word token whose text happens to be "|" does not.
  return std::any_of(tokens.begin(), tokens.end(), [](const Tokenizer::Token& t) {
    const auto* op = std::get_if<Tokenizer::Op>(&t);
    return op != nullptr && shellOperators().contains(op->text);
  });
}

// Looks at the raw line without regard to quoting, so a "*" inside single quotes counts as well.
// It may report an expansion the shell would not perform.
bool hasExpansionMetacharacter(std::string_view line) {
  return std::any_of(line.begin(), line.end(),
                     [](char c) { return expansionMetacharacters().contains(std::string_view(&c, 1)); });
}

bool hasInlineInterpreterCode(std::string_view line) {
  const auto tokens = Tokenizer::tokenize(line);
  const auto* word = firstWord(tokens);
  if (word == nullptr) return false;
  const auto name = text::lowercase(lastPathComponent(*word));
  // Tested by name because eval is not in interpreters(), and it needs no option to run its
  // arguments as code.
  if (name == "eval") return true;
  if (!interpreters().contains(name)) return false;
  static constexpr std::string_view codeLetters = "ceprERF";
  for (const auto& arg : argumentsOf(tokens)) {
    if (arg.empty() || arg[0] != '-' || (arg.size() > 1 && arg[1] == '-')) continue;
    // The search starts after the dash and accepts a letter anywhere in the cluster, so "bash -lc"
    // is caught by its "c". A bare "-" has nothing left to search.
    if (arg.find_first_of(codeLetters, 1) != std::string::npos) return true;
  }
  return false;
}

bool isFollowOrWatch(std::string_view verb, const std::vector<std::string>& args) {
  static const StringSet followVerbs{"tail", "watch", "top", "less", "more", "vi", "vim", "nano", "ssh", "mosh",
                                     // Linux
                                     "htop", "journalctl"};
  if (!followVerbs.contains(verb)) return false;
  // The other verbs in the set count with any arguments, while these two normally finish by
  // themselves and count only with a follow option.
  if (verb != "tail" && verb != "journalctl") return true;
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    if (arg == "-f" || arg == "-F" || arg == "--follow") return true;
    // Catches clusters and attached counts, such as "-20f".
    return isSingleDashOption(arg) && arg.find_first_of("fF", 1) != std::string::npos;
  });
}

// The verb plays no part. The answer needs both a recursive flag and a wide starting point
// somewhere in the arguments, in either order.
bool isUnboundedScan(std::string_view, const std::vector<std::string>& args) {
  const bool recursive = std::any_of(args.begin(), args.end(),
                                     [](const std::string& a) { return a == "-r" || a == "-R" || a == "--recursive"; });
  if (!recursive) return false;
  static const StringSet roots{"/", "~", "/Users", "/System", "/Library", "/etc", "/var",
                               // Linux
                               "/home", "/usr", "/root"};
  return std::any_of(args.begin(), args.end(), [](const std::string& a) {
    if (roots.contains(a)) return true;
    for (std::string_view homes : {"/Users/", "/home/"}) {
      if (!text::startsWith(a, homes)) continue;
      int components = 0;
      for (auto piece : text::split(a, '/')) components += piece.empty() ? 0 : 1;
      // Counts the non-empty parts: "/home/u" has two and covers a whole home directory, so it is
      // unbounded; "/home/u/src" has three and is taken as narrow enough.
      if (components < 3) return true;
    }
    return false;
  });
}

// Tests the lowercased last component first and the lowercased full path after it, so a file is
// caught by its own name or by the directory it lies in. The path is compared as text, without
// touching the disk or expanding "~".
bool isSensitivePath(std::string_view path) {
  const auto name = text::lowercase(lastPathComponent(path));
  const auto full = text::lowercase(path);
  for (std::string_view ending : {".pem", ".key", ".keychain", ".tfstate"}) {
    if (text::endsWith(name, ending)) return true;
  }
  // The prefix takes in variants such as ".env.local".
  if (text::startsWith(name, ".env")) return true;
  static const StringSet names{".env", ".npmrc", ".netrc", "credentials", "id_rsa", "id_ed25519", ".pgpass",
                               ".dockercfg", "secrets.yaml", "secrets.yml", "secret.yaml", "secret.yml", "database.yml",
                               "docker-compose.override.yml",
                               // Linux password hashes
                               "shadow", "gshadow"};
  if (names.contains(name)) return true;
  // Found anywhere in the name, so copies like "id_rsa.bak" count too.
  if (name.find("id_rsa") != std::string::npos || name.find("id_ed25519") != std::string::npos) return true;
  // Names the directories themselves: "~/.ssh" without a trailing slash would slip past the
  // ".ssh/" fragment below.
  if (name == ".ssh" || name == ".aws" || name == ".gnupg") return true;
  // Linux stores of the same kind: tokens of the tools, the keyrings, the
  // browsers' saved logins, every process's environment.
  static const StringSet linuxNames{".git-credentials", ".my.cnf", ".pypirc",  ".vault-token", ".kube",
                                    ".password-store",  ".azure",  "keyrings", "key4.db",      "logins.json"};
  if (linuxNames.contains(name)) return true;
  if (name.find("credentials") != std::string::npos && full.find(".config/") != std::string::npos) return true;
  // Requires the /proc prefix, because "environ" alone is an ordinary file name: "/proc/1/environ"
  // matches, "notes/environ" does not.
  if (name == "environ" && text::startsWith(full, "/proc/")) return true;
  for (std::string_view fragment :
       {".ssh/", ".aws/", ".gnupg/", ".config/gh/", ".local/share/keyrings/", ".kube/", ".password-store/",
        ".docker/config.json", ".config/gcloud/", ".azure/", ".mozilla/firefox/", ".config/google-chrome/",
        ".config/chromium/", ".config/bravesoftware/", ".terraform.d/credentials"}) {
    // Searched in the lowercased path, so new fragments have to be lowercase to match.
    if (full.find(fragment) != std::string::npos) return true;
  }
  return false;
}

}  // namespace korvex::CommandLexicon
