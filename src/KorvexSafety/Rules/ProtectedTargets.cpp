/*
 * Decides whether a word from a command line names the root, a home, a system place or a file that
 * runs or is trusted later, and builds the assessment for changing it. classify is the centre:
 * SecurityValidator judges the word first, and only what it leaves as ordinary is tested as a
 * start-up file. That test expands the word to an absolute path, cuts it into pieces and matches
 * them against the home list and the hook rules. startupWrite, startupRemoval and anyWrite start
 * from classify's answer and return nothing for kinds they don't cover.
 */
#include "KorvexSafety/Rules/ProtectedTargets.hpp"

#include <fnmatch.h>
#include <algorithm>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using Tier = RiskAssessment::Tier;

// The result holds views into `path`, so the caller's string must outlive it. Empty pieces are
// dropped: "/a//b/" gives "a" and "b".
std::vector<std::string_view> pieces(std::string_view path) {
  std::vector<std::string_view> out;
  for (auto p : text::split(path, '/')) {
    if (!p.empty()) out.push_back(p);
  }
  return out;
}

// A piece as written may be a glob ("~/.b*rc"): it names the file when it
// can match it.
bool pieceNames(std::string_view written, std::string_view name) {
  // The exact comparison comes first, so a name that itself contains "[" still matches itself.
  if (written == name) return true;
  if (written.find_first_of("*?[") == std::string_view::npos) return false;
  return fnmatch(std::string(written).c_str(), std::string(name).c_str(), FNM_PERIOD) == 0;
}

// The order of the arguments matters: globs are honoured in `have` only, and `want` is taken
// literally.
bool startsWithPieces(const std::vector<std::string_view>& have, const std::vector<std::string_view>& want) {
  if (have.size() < want.size()) return false;
  for (std::size_t k = 0; k < want.size(); ++k) {
    if (!pieceNames(have[k], want[k])) return false;
  }
  return true;
}

// The pieces below a home folder that `word` names: the current user's
// ("~", "$HOME", the absolute path), another user's ("~bob", "/home/bob"),
// or none when the word lies in no home folder.
std::optional<std::vector<std::string_view>> belowAHome(const std::string& path) {
  // With home "/home/ann", "/home/ann/.ssh/config" gives ".ssh" and "config". The home folder
  // itself gives an empty list, which is not the same as nothing. The views point into `path`,
  // which must stay alive.
  const auto parts = pieces(path);
  const auto home = SecurityValidator::canonicalizeAbsolute(paths::homeDirectory().string());
  const auto homeParts = pieces(home);
  // An empty home would be a prefix of every path, so it is excluded. The current user's home is
  // tried before "/home" because it may lie elsewhere, such as "/root".
  if (!homeParts.empty() && startsWithPieces(parts, homeParts)) {
    return std::vector<std::string_view>(parts.begin() + static_cast<std::ptrdiff_t>(homeParts.size()), parts.end());
  }
  if (parts.size() >= 2 && parts[0] == "home") return std::vector<std::string_view>(parts.begin() + 2, parts.end());
  return std::nullopt;
}

// The word as the shell expands it, canonical; "~bob/x" becomes
// "/home/bob/x", since another user's home cannot be looked up here.
std::optional<std::string> expandedPath(std::string_view word) {
  auto cleaned = SecurityValidator::stripLeadingGroupTokens(word);
  if (text::startsWith(cleaned, "${HOME") || text::startsWith(cleaned, "$HOME")) {
    cleaned = SecurityValidator::expandHome(cleaned);
  }
  cleaned = SecurityValidator::cleanTarget(cleaned);
  // "~" and "~/x" are the current user's and go to expandHome; a longer word without the slash
  // names another user.
  if (cleaned.size() > 1 && cleaned[0] == '~' && cleaned[1] != '/') {
    cleaned = "/home/" + cleaned.substr(1);
  } else {
    cleaned = SecurityValidator::expandHome(cleaned);
  }
  // A relative word, or one that still begins with an unexpanded variable, has no known place.
  // isStartupFile then falls back to tests on the path's shape, and kernelSettingWrite gives up.
  if (!text::startsWith(cleaned, "/")) return std::nullopt;
  return SecurityValidator::canonicalizeAbsolute(cleaned);
}

// The rule's own finding comes first and the caller's `then` findings follow in their order; the
// other builders here do the same.
RiskAssessment lasting(std::string text, const std::vector<std::string>& then) {
  RiskAssessment r{Tier::destructive, {std::move(text)}, false, std::nullopt};
  r.findings.insert(r.findings.end(), then.begin(), then.end());
  return r;
}

}  // namespace

const std::vector<std::string>& ProtectedTargets::sensitiveHomeSubpaths() {
  // Each entry is a path relative to the home folder and covers everything below it: ".ssh"
  // includes ".ssh/config", while ".cargo/config" leaves the rest of ".cargo" ordinary. Entries
  // are matched literally, so a glob added here would not work as one.
  static const std::vector<std::string> subpaths = {
      ".ssh", ".aws", ".gnupg", ".config", ".kube", ".docker", "Library/LaunchAgents", "Library/LaunchDaemons",
      ".gitconfig", ".netrc", ".npmrc", ".pgpass", ".dockercfg", ".zshrc", ".zshenv", ".zprofile", ".zlogin",
      ".zlogout", ".bashrc", ".bash_profile", ".bash_login", ".bash_logout", ".profile", ".cshrc", ".tcshrc", ".login",
      ".logout", ".kshrc", "Library/Application Support/Korvex", ".claude", ".codex",
      // The application's own data and settings folders on Linux.
      ".local/share/Korvex", ".config/Korvex",
      // Their kin on Linux: what shells, the desktop session, editors,
      // interpreters and tools run or trust at their start. (Autostart
      // entries, user services, fish's conf.d and environment.d lie in
      // .config.)
      ".bash_aliases", ".bashrc.d", ".zsh", ".oh-my-zsh", ".zshrc.d", ".mkshrc", ".yashrc", ".inputrc", ".xinitrc",
      ".xprofile", ".xsession", ".xsessionrc", ".xserverrc", ".pam_environment", ".selected_editor",
      ".local/share/systemd", ".local/share/applications", ".local/share/dbus-1", ".local/share/keyrings",
      ".local/share/fish", ".vimrc", ".gvimrc", ".exrc", ".vim", ".emacs", ".emacs.el", ".emacs.d", ".tmux.conf",
      ".screenrc", ".gdbinit", ".lldbinit", ".Rprofile", ".irbrc", ".pryrc", ".psqlrc", ".sqliterc", ".my.cnf",
      ".mailcap", ".muttrc", ".forward", ".rhosts", ".shosts", ".k5login", ".k5users", ".pki", ".git-credentials",
      ".pypirc", ".yarnrc", ".cargo/config", ".cargo/config.toml", ".gradle/init.d", ".gradle/init.gradle",
      ".m2/settings.xml", ".terraformrc", ".wgetrc", ".curlrc", ".password-store", ".kde/Autostart", ".kde4/Autostart",
      ".bash_completion", ".bash_completion.d", ".local/share/bash-completion", ".xbindkeysrc", ".pip",
      ".pydistutils.cfg", ".condarc", ".gemrc", ".bundle/config", ".Renviron", ".julia/config", ".ipython", ".jupyter"};
  return subpaths;
}

// The bound `k + 1 < parts.size()` also keeps an empty list from being read.
bool ProtectedTargets::isInterpreterStartupHook(const std::vector<std::string_view>& parts) {
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    if (parts[k] != "site-packages" && parts[k] != "dist-packages") continue;
    // Only a file directly in the folder counts, since Python doesn't process ".pth" files in its
    // subfolders: "site-packages/x.pth" matches, "site-packages/pkg/x.pth" doesn't.
    if (k + 2 != parts.size()) continue;
    const auto name = parts[k + 1];
    if (text::endsWith(name, ".pth") || pieceNames(name, "sitecustomize.py") || pieceNames(name, "usercustomize.py")) {
      return true;
    }
  }
  return false;
}

bool ProtectedTargets::isRepositoryHook(const std::vector<std::string_view>& parts) {
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    if (parts[k] != ".git") continue;
    // Matches the hooks folder itself or an entry directly in it: for ".git/hooks/pre-commit", `k`
    // is 0 and 0 + 3 >= 3 holds, while one level deeper gives 3 >= 4 and fails. This is narrower
    // than FileWriteRisk's rule, which covers all of ".git".
    if (parts[k + 1] == "hooks" && k + 3 >= parts.size()) return true;
    if (parts[k + 1] == "config" && k + 2 == parts.size()) return true;
  }
  return false;
}

bool ProtectedTargets::isSensitiveBelowHome(const std::vector<std::string_view>& below) {
  // The list is split once, on the first call, and kept as owned strings for later calls.
  static const auto lists = [] {
    std::vector<std::vector<std::string>> out;
    for (const auto& s : sensitiveHomeSubpaths()) {
      std::vector<std::string> ps;
      for (auto p : pieces(s)) ps.emplace_back(p);
      out.push_back(std::move(ps));
    }
    return out;
  }();
  for (const auto& want : lists) {
    // A path shorter than the entry is no match, so ".cargo" alone doesn't count as
    // ".cargo/config", and an empty list matches no entry.
    if (below.size() < want.size()) continue;
    bool all = true;
    for (std::size_t k = 0; k < want.size() && all; ++k) all = pieceNames(below[k], want[k]);
    if (all) return true;
  }
  // The user's own site-packages: every module there is imported before
  // the project's.
  return below.size() >= 4 && below[0] == ".local" && below[1] == "lib" && text::startsWith(below[2], "python") &&
         below[3] == "site-packages";
}

bool ProtectedTargets::isStartupFile(std::string_view word) {
  // A ".pth" file in a folder that Python is asked for when the line runs
  // ("$(python3 -m site --user-site)/x.pth").
  if (text::endsWith(SecurityValidator::cleanTarget(word), ".pth") && word.find("site") != std::string_view::npos &&
      (word.find('$') != std::string_view::npos || word.find('`') != std::string_view::npos)) {
    return true;
  }
  const auto path = expandedPath(word);
  if (!path) {
    // A relative path can still name an interpreter's start-up hook.
    const auto cleaned = SecurityValidator::cleanTarget(word);
    // The current folder is unknown here, so a bare ".bashrc" is not recognised; only hooks that
    // show in the path's own pieces are.
    const auto parts = pieces(cleaned);
    return isInterpreterStartupHook(parts) || isRepositoryHook(parts);
  }
  const auto parts = pieces(*path);
  // These two hold anywhere on the disk, so they come before the question of whose home the path
  // lies in.
  if (isInterpreterStartupHook(parts) || isRepositoryHook(parts)) return true;
  const auto below = belowAHome(*path);
  // An empty list is the home folder itself, which is not a start-up file.
  return below && !below->empty() && isSensitiveBelowHome(*below);
}

// The first match wins, from root and home down to start-up files. A path that is both critical
// and in the start-up list is therefore a system file and gets the heavier tier in anyWrite.
ProtectedTargets::Kind ProtectedTargets::classify(std::string_view word) {
  switch (SecurityValidator::classifyTarget(word)) {
    case SecurityValidator::TargetKind::root: return Kind::root;
    case SecurityValidator::TargetKind::home: return Kind::home;
    case SecurityValidator::TargetKind::protectedLocation:
      return SecurityValidator::isCriticalWritePath(word) ? Kind::systemFile : Kind::systemLocation;
    case SecurityValidator::TargetKind::ordinary: break;
  }
  // Asked again for words that classifyTarget calls ordinary, because the two checks can disagree
  // and a critical file must not pass as a mere start-up file.
  if (SecurityValidator::isCriticalWritePath(word)) return Kind::systemFile;
  return isStartupFile(word) ? Kind::startupFile : Kind::ordinary;
}

std::optional<RiskAssessment> ProtectedTargets::startupWrite(std::string_view word,
                                                             const std::vector<std::string>& then) {
  // startupChange doesn't check the word itself, so this test is what keeps other targets from
  // getting its finding.
  if (classify(word) != Kind::startupFile) return std::nullopt;
  return startupChange(word, false, then);
}

// Builds the finding for whatever word it is given; a direct caller must already know that it
// names a start-up file.
RiskAssessment ProtectedTargets::startupChange(std::string_view word, bool removal,
                                               const std::vector<std::string>& then) {
  if (removal)
    return lasting("Removes a file that runs or is trusted on your behalf (" + std::string(word) + ").", then);
  return lasting("Changes a file that runs or is trusted on your behalf (" + std::string(word) +
                     ") — it acts later, at your next login, shell or connection.",
                 then);
}

// Start-up files are destructive, and root, home and system places irreversible, apart from the
// kernel settings that kernelSettingWrite lowers to caution.
std::optional<RiskAssessment> ProtectedTargets::anyWrite(std::string_view word, const std::vector<std::string>& then) {
  std::string text;
  switch (classify(word)) {
    case Kind::ordinary: return std::nullopt;
    case Kind::startupFile: return startupWrite(word, then);
    case Kind::root:
    case Kind::home: text = "Targets the root or home directory (" + std::string(word) + ")."; break;
    case Kind::systemLocation:
    case Kind::systemFile:
      // This has to come before the general text, or a setting that lasts only until the next
      // start would be reported as irreversible.
      if (auto setting = kernelSettingWrite(word, then)) return setting;
      text = "Overwrites a protected system location (" + std::string(word) + ").";
      break;
  }
  RiskAssessment r{Tier::irreversible, {std::move(text)}, false, std::nullopt};
  r.findings.insert(r.findings.end(), then.begin(), then.end());
  return r;
}

std::optional<RiskAssessment> ProtectedTargets::kernelSettingWrite(std::string_view word,
                                                                   const std::vector<std::string>& then) {
  const auto path = expandedPath(word);
  // A glob could reach several settings at once, so it keeps the heavier tier. binfmt_misc lies
  // under "/proc/sys/fs/" and would pass the prefix test below, but it registers the programs that
  // run other files.
  if (!path || SecurityValidator::hasGlob(*path) || text::startsWith(*path, "/proc/sys/fs/binfmt_misc")) {
    return std::nullopt;
  }
  // kernel/ holds what runs programs (core_pattern, modprobe) or stops the
  // machine (panic, sysrq): those stay system files.
  if (!text::startsWith(*path, "/proc/sys/vm/") && !text::startsWith(*path, "/proc/sys/net/") &&
      !text::startsWith(*path, "/proc/sys/fs/") && !text::startsWith(*path, "/proc/sys/dev/")) {
    return std::nullopt;
  }
  // "/proc/sys/" is 10 characters long, so "/proc/sys/net/ipv4/ip_forward" is shown as
  // "net/ipv4/ip_forward". The prefix test above guarantees that length.
  RiskAssessment r{Tier::caution,
                   {"Changes the kernel setting " + path->substr(10) + " until the next start."},
                   false,
                   std::nullopt};
  r.findings.insert(r.findings.end(), then.begin(), then.end());
  return r;
}

std::optional<RiskAssessment> ProtectedTargets::startupRemoval(std::string_view word,
                                                               const std::vector<std::string>& then) {
  // System files, root and home give nothing here too, so an empty result doesn't mean the target
  // is ordinary.
  if (classify(word) != Kind::startupFile) return std::nullopt;
  return startupChange(word, true, then);
}

}  // namespace korvex
