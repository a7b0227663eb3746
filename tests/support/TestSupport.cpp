/*
 * Gives tests throwaway surroundings: temporary folders, a size-limited tmpfs, a redirected home,
 * whole-file reads and writes, and a free port. The classes change the system in their
 * constructors and undo it in their destructors, so scope decides how long a change lasts.
 * ScopedHome alters the environment of the whole process, so overlapping ones must end in reverse
 * order.
 */
#include "support/TestSupport.hpp"

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace korvex::testing {

// A refused mount doesn't throw: the reason goes to `why_`, and `path()` is then an ordinary
// folder with no size limit.
SmallFileSystem::SmallFileSystem(std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
    mounted_ = true;
  else
    why_ = std::string("a small file system cannot be mounted here: ") + std::strerror(errno);
}

// This body runs before `dir_` is destroyed, so the folder is unmounted by the time TempDir
// removes it. MNT_DETACH lets that work even while files in it are open.
SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "korvex-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links; without the second test, a link's target outside the folder
    // would have its permissions changed.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
  }
  std::filesystem::remove_all(path_, ec);
}

struct ScopedHome::Saved {
  std::map<std::string, std::optional<std::string>> values;
};

namespace {
constexpr const char* kVars[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
}

ScopedHome::ScopedHome(const std::filesystem::path& home) : saved_(new Saved) {
  for (const char* v : kVars) {
    const char* cur = ::getenv(v);
    // Copied before unsetenv can invalidate `cur`; nullopt keeps an unset variable distinct from
    // an empty one.
    saved_->values[v] = cur ? std::optional<std::string>(cur) : std::nullopt;
    ::unsetenv(v);
  }
  ::setenv("HOME", home.c_str(), 1);
}

ScopedHome::~ScopedHome() {
  for (auto& [k, v] : saved_->values) {
    if (v)
      ::setenv(k.c_str(), v->c_str(), 1);
    else
      ::unsetenv(k.c_str());
  }
  delete saved_;
}

std::string readFile(const std::filesystem::path& path) {
  // A file that can't be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::filesystem::path& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::filesystem::path outputDir() {
  std::filesystem::path p = KORVEX_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(p);
  return p;
}

int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed port asks the kernel to pick one, which getsockname then reports.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return 0;
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace korvex::testing
