/*
 * Prepares everything needed to start a shell with its integration script. The public plan gathers
 * the process environment, the script folder and the home directory, and the longer plan does the
 * work: it edits a copy of the environment, writes the script for the shell's kind and picks the
 * arguments that make that shell read it. A failure on this path is not fatal, since the plan then
 * starts a plain login shell and carries the reason. The nonce goes into the environment only
 * after the script is on disk, because the script is what removes it again.
 */
#include "Terminal/ShellIntegration.hpp"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Platform/Crypto.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Process.hpp"
#include "Terminal/ShellIntegrationScripts.hpp"

namespace korvex {

namespace {

namespace stdfs = std::filesystem;

// Gives the text after the last slash, or the whole path when there is none: "/usr/local/bin/fish"
// becomes "fish". A path ending in a slash gives an empty name, which shim answers with none.
std::string lastComponent(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A name=value list where a later set replaces the entry of the same name.
class Environment {
 public:
  explicit Environment(const std::vector<std::string>& entries) : entries_(entries) {}
  // The character after the name must be "=", so asking for "LANG" does not match "LANGUAGE=en".
  // The size test comes first because it keeps e[name.size()] inside the string. An entry with
  // nothing after the "=" still counts as set and gives an empty string.
  std::optional<std::string> get(std::string_view name) const {
    for (const auto& e : entries_)
      if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=')
        return e.substr(name.size() + 1);
    return std::nullopt;
  }
  // Removing before appending leaves one entry for the name even when the base list held it twice.
  void set(std::string_view name, std::string_view value) {
    unset(name);
    entries_.push_back(std::string(name) + "=" + std::string(value));
  }
  void unset(std::string_view name) {
    std::erase_if(entries_, [&](const std::string& e) {
      return e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=';
    });
  }
  std::vector<std::string> entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

// The search resumes behind the inserted text, so a replacement that contains the searched text,
// such as a quote turned into backslash and quote, is not replaced again without end. The searched
// text must not be empty, as it would then match at each position and the string would keep
// growing.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// Reads sixteen random bytes as two 64-bit numbers and prints each as sixteen hex digits, padded
// with zeros so that the length is fixed. The buffer's 33rd character is for the terminator. The
// digits hold no ";", which matters because classifyMark splits a mark into fields at that
// character.
std::string ShellIntegration::makeNonce() {
  const std::string bytes = crypto::randomBytes(16);
  std::uint64_t a = 0, b = 0;
  std::memcpy(&a, bytes.data(), 8);
  std::memcpy(&b, bytes.data() + 8, 8);
  char out[33];
  std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return std::string(out, 32);
}

ShellIntegration::Shim ShellIntegration::shim(std::string_view shellPath) {
  const std::string name = lastComponent(shellPath);
  if (name == "zsh") return Shim::zsh;
  if (name == "bash") return Shim::bash;
  if (name == "fish") return Shim::fish;
  return Shim::none;
}

// zsh looks for its start-up file by a fixed name inside ZDOTDIR, so this one has to be ".zshrc".
// The bash and fish names are free, because plan passes their full path on the command line.
std::optional<std::string> ShellIntegration::scriptFileName(Shim shim) {
  switch (shim) {
    case Shim::zsh: return ".zshrc";
    case Shim::bash: return "bash-integration.bash";
    case Shim::fish: return "fish-integration.fish";
    case Shim::none: break;
  }
  return std::nullopt;
}

std::string ShellIntegration::scriptText(Shim shim) {
  char request[32];
  std::snprintf(request, sizeof request, "0x%lX", static_cast<unsigned long>(FIONREAD));
  // The request number goes into the perl program first, and the finished program then goes into
  // the bash or fish text. Both scripts put it between single quotes, so the program itself must
  // not contain one.
  const std::string waitingKeys = replaceAll(std::string(shell_scripts::waitingKeysPerl), "@FIONREAD@", request);
  switch (shim) {
    case Shim::zsh: return std::string(shell_scripts::zsh);
    case Shim::bash: return replaceAll(std::string(shell_scripts::bash), "@WAITING_KEYS@", waitingKeys);
    case Shim::fish: return replaceAll(std::string(shell_scripts::fish), "@WAITING_KEYS@", waitingKeys);
    case Shim::none: break;
  }
  return {};
}

std::optional<stdfs::path> ShellIntegration::integrationDirectory() {
  // The start-up file the shell runs must be one nobody else can plant or
  // swap: a private folder of ours, never a shared temporary one.
  const auto parent = paths::privateRuntimeFolder();
  if (!parent) return std::nullopt;
  const stdfs::path folder = *parent / kFolderName;
  // An existing folder is accepted here and judged by the checks below. The lstat call does not
  // follow links, so a symbolic link under this name fails the directory test even when it points
  // to a directory.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::nullopt;
  // Mode 0755 has bits in common with 077, so such a folder is narrowed to 0700; a folder that is
  // already 0700 is left alone.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
  if (!paths::isPrivateFolder(folder)) return std::nullopt;
  return folder;
}

std::string ShellIntegration::resolveShellPath(const std::string& configured, const std::string& defaultShell) {
  // Only the default shell is tested for being executable. A different configured path comes back
  // as it is, even when nothing exists there.
  if (configured != defaultShell || ::access(configured.c_str(), X_OK) == 0) return configured;
  if (auto login = paths::loginShellFromPasswordDatabase()) return *login;
  return "/bin/sh";
}

std::string ShellIntegration::fishSourceCommand(const std::string& file) {
  // Backslashes are doubled before quotes are escaped. In the other order the backslash added for
  // a quote would be doubled too, and the quote would end the string early. The path /tmp/it's
  // becomes 'tmp/it\'s' with its leading slash kept inside the quotes.
  const std::string escaped = replaceAll(replaceAll(file, "\\", "\\\\"), "'", "\\'");
  return "source '" + escaped + "'";
}

std::vector<std::string> ShellIntegration::currentEnvironment() { return process::currentEnvironment(); }

ShellLaunchPlan ShellIntegration::plan(const std::string& shellPath, const std::string& nonce) {
  return plan(shellPath, nonce, currentEnvironment(), integrationDirectory(), paths::homeDirectory());
}

// Works on a copy of the base environment and writes the script again at each start. Until the
// script is on disk the result is a plain login shell with shim none, so a failure needs no
// undoing.
ShellLaunchPlan ShellIntegration::plan(const std::string& shellPath, const std::string& nonce,
                                       const std::vector<std::string>& baseEnvironment,
                                       const std::optional<stdfs::path>& folder, const stdfs::path& home) {
  Environment env(baseEnvironment);
  env.set("TERM", "xterm-256color");
  env.set("COLORTERM", "truecolor");
  env.set("KORVEX", "1");
  // The base environment may come from a shell that was itself started in a pane. A nonce left in
  // it must not reach the new shell, which gets its own further down or none.
  env.unset("KORVEX_NONCE");
  if (!env.get("LANG")) env.set("LANG", "en_US.UTF-8");

  ShellLaunchPlan result;
  result.executable = shellPath;
  result.arguments = {"-l"};

  const Shim wanted = shim(shellPath);
  if (wanted != Shim::none) {
    // scriptFileName has no name only for Shim::none, which the test above has excluded, so the
    // optional can be read directly.
    const std::string fileName = *scriptFileName(wanted);
    std::optional<std::string> failure;
    stdfs::path file;
    if (!folder) {
      failure = "no private folder for the integration script";
    } else {
      file = *folder / fileName;
      // A returned error and a thrown exception end in the same place, so a full disk or an
      // encoding error costs the integration but not the shell.
      try {
        if (auto err = fs::writeAtomically(file, scriptText(wanted), 0600)) failure = err->message;
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }
    if (failure) {
      Log("ShellIntegration").warning("Starting " + shellPath + " without shell integration: " + *failure);
      result.integrationFailure = *failure;
    } else {
      // Only a shell whose script takes the nonce out again is given it.
      env.set("KORVEX_NONCE", nonce);
      result.shim = wanted;
      switch (wanted) {
        case Shim::zsh: {
          // The user's own value has to be read before ZDOTDIR is replaced. The script gets it
          // back through KORVEX_USER_ZDOTDIR, restores it and sources the user's files from there;
          // without a value the home directory stands in, as it does in zsh.
          const std::string userZdotdir = env.get("ZDOTDIR").value_or(home.string());
          env.set("KORVEX_USER_ZDOTDIR", userZdotdir);
          env.set("ZDOTDIR", folder->string());
          result.arguments = {"-l"};
          break;
        }
        // bash ignores --rcfile in a login shell, so "-l" is absent here and the script sources
        // the usual bashrc files itself. The long option stands before "-i" because bash expects
        // long options first.
        case Shim::bash: result.arguments = {"--rcfile", file.string(), "-i"}; break;
        // fish runs the "-C" command after its own configuration, so the user's files are already
        // loaded when the script defines its event handlers.
        case Shim::fish: result.arguments = {"-l", "-C", fishSourceCommand(file.string())}; break;
        case Shim::none: break;
      }
    }
  }
  result.environment = env.entries();
  return result;
}

}  // namespace korvex
