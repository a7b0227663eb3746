/*
 * Carries one workspace to and from a JSON file. Saving wraps it in an envelope with the schema
 * version and hands the encoded text to the store writer; loading leaves size, depth and schema
 * refusals to the shared reader and passes on just the workspace inside the envelope.
 */
#include "App/Workspaces/WorkspacePersistence.hpp"

#include "App/Workspaces/SavedWorkspaceFile.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"

namespace korvex::WorkspacePersistence {

namespace {

const Log& log() {
  static const Log l("workspace");
  return l;
}

}  // namespace

std::optional<fs::IoError> saveLastSession(const SavedWorkspace& workspace, const std::filesystem::path& file) {
  // The previous file stays whole, and the next change writes again.
  auto err = fs::writeStoreFile(file, saved_workspace_json::encode(SavedWorkspaceEnvelope{schemaVersion, workspace}),
                                0600);
  // Logged here and also returned, so a caller that ignores the result still leaves a trace.
  if (err) log().warning("The last session was not written: " + err->message);
  return err;
}

std::optional<SavedWorkspace> loadLastSession(const std::filesystem::path& file) {
  auto read = saved_workspace_file::read(file, &saved_workspace_json::decodeEnvelope, "last session");
  if (!read.file) return std::nullopt;
  return std::move(read.file->workspace);
}

}  // namespace korvex::WorkspacePersistence
