/*
 * Holds the named workspaces in memory and mirrors them to a file. An edit changes a copy of the
 * list, publishes it, which swaps it in and tells the observer, and then writes back if an
 * autosave path is set. A failed write does not undo the edit; it is remembered so that it can be
 * tried again. Loading publishes without writing, and its outcome decides whether later write
 * backs may touch the file.
 */
#include "App/Workspaces/WorkspaceStore.hpp"

#include <algorithm>
#include <stdexcept>

#include "App/Workspaces/SavedWorkspaceFile.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

const Log& log() {
  static const Log l("workspace");
  return l;
}

std::string trimmed(std::string_view name) { return std::string(text::trimWhitespaceAndNewlines(name)); }

}  // namespace

void WorkspaceStore::publish(std::vector<NamedWorkspace> entries) {
  entries_ = std::move(entries);
  // Runs after the swap, so an observer that reads the entries sees the new list.
  if (onChange_) onChange_();
}

void WorkspaceStore::load(const std::filesystem::path& url) {
  using saved_workspace_file::Refusal;
  auto read = saved_workspace_file::read(url, &saved_workspace_json::decodeStoreFile, "named workspaces");
  // Set before the throw below, so that an undecodable file also settles whether the next edit may
  // write over it.
  fileTrusted_ = read.safeToReplace;
  // Leaves before publishing, which is what keeps the current list; the other refusals go on and
  // publish an empty one.
  if (read.refusal == Refusal::undecodable) throw SavedWorkspaceDecodingError(read.reason);
  publish(read.file ? std::move(read.file->entries) : std::vector<NamedWorkspace>{});
}

void WorkspaceStore::save(const std::filesystem::path& url) const {
  WorkspaceStoreFile file{saved_workspace_json::schemaVersion, entries_};
  if (auto err = fs::writeStoreFile(url, saved_workspace_json::encode(file), 0600))
    throw std::runtime_error(err->message);
}

void WorkspaceStore::writeBack() {
  if (!autosaveURL_) return;
  if (!fileTrusted_) {
    log().warning("The named workspaces are kept in memory only: a refused workspaces file could not be set aside.");
    return;
  }
  std::optional<std::string> failure;
  try {
    save(*autosaveURL_);
  } catch (const std::exception& e) {
    // The list in memory keeps the change; the file keeps its last content.
    log().warning(std::string("The named workspaces were not written: ") + e.what());
    failure = e.what();
  }
  // A later success clears the flag, so the retry at quit writes only if the latest attempt
  // failed.
  lastWriteFailed_ = failure.has_value();
  if (onWrite_) onWrite_(failure);
}

void WorkspaceStore::saveAgainIfLastWriteFailed() {
  if (lastWriteFailed_) writeBack();
}

std::optional<NamedWorkspace> WorkspaceStore::entry(std::string_view name) const {
  for (const auto& e : entries_)
    if (text::caselessEqual(e.name, name)) return e;
  return std::nullopt;
}

bool WorkspaceStore::upsert(std::string_view name, const SavedWorkspace& workspace) {
  const std::string key = trimmed(name);
  auto next = entries_;
  auto it = std::find_if(next.begin(), next.end(),
                         [&](const NamedWorkspace& e) { return text::caselessEqual(e.name, key); });
  // Worked out before the append, which may reallocate the list and leave the iterator invalid.
  const bool replaced = it != next.end();
  const auto now = std::chrono::system_clock::now();
  if (replaced) {
    // Only the layout and the time change; the entry's id, place and first spelling stay.
    it->workspace = workspace;
    it->savedAt = now;
  } else {
    next.push_back({Uuid::random(), key, now, workspace});
  }
  publish(std::move(next));
  writeBack();
  return replaced;
}

bool WorkspaceStore::rename(const Uuid& id, std::string_view to) {
  const std::string name = trimmed(to);
  if (name.empty()) return false;
  auto next = entries_;
  auto it = std::find_if(next.begin(), next.end(), [&](const NamedWorkspace& e) { return e.id == id; });
  if (it == next.end()) return false;
  // The entry's own name is left out of the comparison, so a change of case alone, "build" to
  // "Build", is accepted.
  for (const auto& e : next)
    if (e.id != id && text::caselessEqual(e.name, name)) return false;
  it->name = name;
  publish(std::move(next));
  writeBack();
  return true;
}

void WorkspaceStore::remove(const Uuid& id) {
  auto next = entries_;
  std::erase_if(next, [&](const NamedWorkspace& e) { return e.id == id; });
  publish(std::move(next));
  writeBack();
}

}  // namespace korvex
