#pragma once
// The data folder: "Korvex" in the user's data home. The first time it is
// asked for while only the earlier folder "Delvari" exists, the earlier
// settings, history, runbooks and audit file are copied into a staging
// folder that is then moved into place in one step, so the new folder
// appears complete or not at all. When that fails the new folder is made
// all the same and marked: every run writes to one folder (a run that wrote
// to the earlier one would lose its lines to the next migration), and the
// files still missing are copied in by later resolves until none is.
// Resolved anew by every user; once the folder exists and is not marked
// that costs two existence checks.

#include <array>
#include <filesystem>

namespace korvex {

// The file operations the migration needs, so that it can also be shown
// failing where a real file system cannot be made to fail.
class DataFolderFileManager {
 public:
  virtual ~DataFolderFileManager() = default;
  // Whether anything (also a dangling link) is at the path.
  virtual bool exists(const std::filesystem::path& path) = 0;
  // Creates the folder (0700) and any missing parents (0700 too).
  virtual bool createDirectory(const std::filesystem::path& path) = 0;
  virtual bool copyItem(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // A rename that never replaces anything at `to`.
  virtual bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual void removeItem(const std::filesystem::path& path) = 0;
};

class SystemDataFolderFileManager final : public DataFolderFileManager {
 public:
  static SystemDataFolderFileManager& shared();
  bool exists(const std::filesystem::path& path) override;
  bool createDirectory(const std::filesystem::path& path) override;
  // Copies a regular file's bytes into a new 0600 file.
  bool copyItem(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void removeItem(const std::filesystem::path& path) override;
};

namespace AppDataDirectory {

inline constexpr const char* name = "Korvex";
inline constexpr const char* legacyName = "Delvari";
inline constexpr std::array<const char*, 4> migratedFiles = {"config.json", "history.json", "runbooks.json",
                                                             "security-audit.jsonl"};
inline constexpr const char* stagingPrefix = ".Korvex-migrating-";
// A folder inside the data folder while files of the earlier one are still
// to be copied in.
inline constexpr const char* pendingMarker = ".migration-pending";

// The folder both folders lie in: the XDG data home, or "data" under the
// scratch root in ephemeral mode.
std::filesystem::path applicationSupportBase();

// The folder for data files under `base`, migrating or creating it when
// needed. Never fails: when creation fails the path is answered anyway; only
// when a failed migration cannot even make the new folder is the earlier
// one answered for that call.
std::filesystem::path resolve(const std::filesystem::path& base, DataFolderFileManager& fileManager);

// `resolve` with the data home and the system file manager.
std::filesystem::path url();

}  // namespace AppDataDirectory

}  // namespace korvex
