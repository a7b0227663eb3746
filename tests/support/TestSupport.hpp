#pragma once
// Small fixtures shared by every test program.

#include <filesystem>
#include <string>
#include <string_view>

namespace korvex::testing {

// A fresh folder under the system temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A tmpfs of `bytes` mounted on a fresh folder, for a disk that fills up;
// `mounted()` is false (with `why`) where the test may not mount one.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::size_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

// Points HOME and the XDG variables at `home` for the object's life, so tests
// never touch the real user's folders.
class ScopedHome {
 public:
  explicit ScopedHome(const std::filesystem::path& home);
  ~ScopedHome();
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view data);

// A loopback port nobody listened on a moment ago.
int freeLoopbackPort();

// Where tests leave files for a person to look at (renders, logs).
std::filesystem::path outputDir();

}  // namespace korvex::testing
