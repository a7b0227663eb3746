#pragma once
// Reading either saved workspace file under the rules they share: at most
// 5,000,000 bytes, nested at most 512 levels, decoded whole, schema 1 or
// less. Temporaries that a writer killed mid-write left beside the file are
// removed first. A file that is there but refused is set aside before anything could
// write over it (an empty one holds nothing to keep), so a damaged file or
// one from a newer release survives the next save.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "App/Workspaces/JSONNestingGuard.hpp"
#include "App/Workspaces/SavedWorkspace.hpp"
#include "Platform/FileSystem.hpp"

namespace korvex::saved_workspace_file {

enum class Refusal { none, missing, unreadable, tooLarge, tooDeep, undecodable, newerSchema };

template <typename File>
struct ReadOutcome {
  std::optional<File> file;  // present exactly when `refusal` is none
  Refusal refusal = Refusal::none;
  std::string reason;  // the decoder's message for `undecodable`
  // Whether a write may now replace the file: it was moved aside, or held
  // nothing. False when a refused file could not be moved.
  bool safeToReplace = false;
};

// Moves the refused file aside (unless it is empty) and logs why; answers
// `safeToReplace`.
bool refuse(const std::filesystem::path& file, Refusal refusal, bool empty, std::string_view what);

template <typename File>
ReadOutcome<File> read(const std::filesystem::path& file, File (*decode)(std::string_view), std::string_view what) {
  ReadOutcome<File> out;
  fs::removeStaleTemporaries(file);
  auto bytes = fs::readStoreFile(file, saved_workspace_json::maxFileBytes);
  if (bytes.status == fs::ReadResult::Status::missing) {
    out.refusal = Refusal::missing;
    out.safeToReplace = true;
    return out;
  }
  if (bytes.status == fs::ReadResult::Status::tooLarge)
    out.refusal = Refusal::tooLarge;
  else if (!bytes.ok())
    out.refusal = Refusal::unreadable;
  else if (!JSONNestingGuard::withinLimit(bytes.data, JSONNestingGuard::workspaceLimit))
    out.refusal = Refusal::tooDeep;
  if (out.refusal == Refusal::none) {
    try {
      File decoded = decode(bytes.data);
      if (decoded.schemaVersion > saved_workspace_json::schemaVersion)
        out.refusal = Refusal::newerSchema;
      else
        out.file = std::move(decoded);
      out.safeToReplace = true;
    } catch (const SavedWorkspaceDecodingError& e) {
      out.refusal = Refusal::undecodable;
      out.reason = e.what();
    }
  }
  if (out.refusal != Refusal::none)
    out.safeToReplace = refuse(file, out.refusal, bytes.ok() && bytes.data.empty(), what);
  return out;
}

}  // namespace korvex::saved_workspace_file
