#pragma once
// The user's named workspaces: a list in insertion order backed by
// "workspaces.json", written whole (atomically, 0600) after every change.
// Names are trimmed when saved and compared without regard to letter case;
// saving under an existing name replaces that entry's layout in place and
// keeps its id, position and the name as first saved. The store never sorts.
//
// A file that is there but refused (unreadable, too large, too deep,
// undecodable, of a newer schema) is set aside before the store could write
// over it; when it cannot be moved, changes stay in memory until a file loads.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "App/Workspaces/SavedWorkspace.hpp"

namespace korvex {

class WorkspaceStore {
 public:
  WorkspaceStore() = default;
  WorkspaceStore(const WorkspaceStore&) = delete;
  WorkspaceStore& operator=(const WorkspaceStore&) = delete;

  const std::vector<NamedWorkspace>& entries() const { return entries_; }
  // Called after every change of `entries`.
  void setOnChange(std::function<void()> observer) { onChange_ = std::move(observer); }

  const std::optional<std::filesystem::path>& autosaveURL() const { return autosaveURL_; }
  void setAutosaveURL(std::optional<std::filesystem::path> url) { autosaveURL_ = std::move(url); }

  // Replaces `entries` with the file's, as they stand (names untrimmed,
  // duplicates kept). A missing or refused file gives an empty list; one
  // that does not decode throws SavedWorkspaceDecodingError and leaves the
  // list as it was. Never writes the file.
  void load(const std::filesystem::path& url);
  // Throws std::runtime_error with the reason.
  void save(const std::filesystem::path& url) const;

  // The first entry whose name equals `name` without regard to case; not trimmed.
  std::optional<NamedWorkspace> entry(std::string_view name) const;
  // True when an existing entry was replaced, false when one was appended.
  // Accepts any name, also one that is empty once trimmed.
  bool upsert(std::string_view name, const SavedWorkspace& workspace);
  // Refuses a blank name and one another entry has.
  bool rename(const Uuid& id, std::string_view to);
  // Removes every entry with the id; writes also when none had it.
  void remove(const Uuid& id);

  // False after a refused file could not be set aside, until a file loads.
  bool fileTrusted() const { return fileTrusted_; }

  // Told after every write back: nothing, or why the file was not written.
  void setWriteObserver(std::function<void(const std::optional<std::string>&)> observer) {
    onWrite_ = std::move(observer);
  }
  // Writes the list again when the last write back failed (at quit).
  void saveAgainIfLastWriteFailed();

 private:
  void publish(std::vector<NamedWorkspace> entries);
  void writeBack();

  std::vector<NamedWorkspace> entries_;
  std::optional<std::filesystem::path> autosaveURL_;
  std::function<void()> onChange_;
  bool fileTrusted_ = true;
  std::function<void(const std::optional<std::string>&)> onWrite_;
  bool lastWriteFailed_ = false;
};

}  // namespace korvex
