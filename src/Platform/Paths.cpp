/*
 * Works out the per-user folders from the environment, with the password database and fixed
 * defaults behind it. Most functions only compose paths and create nothing; `privateRuntimeFolder`
 * is the one that may make a folder, and it hands out only one that `isPrivateFolder` has
 * accepted.
 */
#include "Platform/Paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace korvex::paths {

namespace {

std::optional<stdfs::path> absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  stdfs::path p(v);
  if (!p.is_absolute()) return std::nullopt;  // the XDG rule: relative values are ignored
  return p;
}

// The entry's pointers lead into `buffer`, which the caller must keep alive and unchanged while
// using them.
std::optional<passwd> passwordEntry(std::vector<char>& buffer) {
  passwd pw{};
  passwd* result = nullptr;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  buffer.resize(size > 0 ? static_cast<std::size_t>(size) : 16384);
  // ERANGE means the buffer was too small; a user without an entry ends the loop with `result`
  // null.
  while (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (!result) return std::nullopt;
  return pw;
}

}  // namespace

stdfs::path homeDirectory() {
  if (auto h = absoluteEnv("HOME")) return *h;
  std::vector<char> buf;
  if (auto pw = passwordEntry(buf); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::optional<std::string> loginShellFromPasswordDatabase() {
  std::vector<char> buf;
  auto pw = passwordEntry(buf);
  if (!pw || !pw->pw_shell || !*pw->pw_shell) return std::nullopt;
  std::string shell = pw->pw_shell;
  if (shell.front() != '/' || ::access(shell.c_str(), X_OK) != 0) return std::nullopt;
  return shell;
}

// With HOME=/home/u and no XDG_DATA_HOME this gives /home/u/.local/share. value_or builds its
// argument either way, so the home lookup runs even when the variable is set.
stdfs::path dataHome() { return absoluteEnv("XDG_DATA_HOME").value_or(homeDirectory() / ".local" / "share"); }
stdfs::path configHome() { return absoluteEnv("XDG_CONFIG_HOME").value_or(homeDirectory() / ".config"); }
stdfs::path stateHome() { return absoluteEnv("XDG_STATE_HOME").value_or(homeDirectory() / ".local" / "state"); }
std::optional<stdfs::path> runtimeDir() { return absoluteEnv("XDG_RUNTIME_DIR"); }

stdfs::path korvexDataFolder() { return dataHome() / kAppFolderName; }
stdfs::path legacyDataFolder() { return dataHome() / kLegacyAppFolderName; }
stdfs::path korvexConfigFolder() { return configHome() / kAppFolderName; }
stdfs::path korvexStateFolder() { return stateHome() / kAppFolderName; }
stdfs::path crashReportsFolder() { return korvexStateFolder() / "crash-reports"; }

bool isPrivateFolder(const stdfs::path& path) {
  struct stat st {};
  // lstat does not follow links, so a link to a folder is refused. Any group or other permission
  // fails as well: 0750 & 077 leaves 050.
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::optional<stdfs::path> privateRuntimeFolder() {
  if (auto r = runtimeDir(); r && isPrivateFolder(*r)) return *r;
  std::error_code ec;
  stdfs::path tmp = stdfs::temp_directory_path(ec);
  if (ec || tmp.empty()) tmp = "/tmp";
  const stdfs::path own = tmp / ("korvex-" + std::to_string(::getuid()));
  // Creating without looking first leaves no gap between a test and the creation; an existing
  // entry is judged by the check below.
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // Whether we made it or found it, it must be ours, private and no link:
  // another user may have planted it first.
  if (!isPrivateFolder(own)) return std::nullopt;
  return own;
}

}  // namespace korvex::paths
