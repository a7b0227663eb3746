#pragma once
// The one line under a proposed agent command that says what it would
// touch, composed from the dry-run and blast-radius previews. It reads the
// file system only through the given view; callers run it on a worker.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/Gate/DryRunPreview.hpp"
#include "KorvexSafety/Gate/PreviewFileSystem.hpp"

namespace korvex {

struct AgentStepPreview {
  enum class UnenumerableKind { allGlobs, symlinkedFolders, mixed };

  static constexpr std::size_t pathLimit = 1000;
  static const std::string& dryRunAvailableLine();

  static std::optional<std::string> line(std::string_view command, const std::optional<std::string>& cwd,
                                         const PreviewFileSystem& fileSystem);
  static std::optional<std::string> blastRadiusLine(const DryRunPreview::BlastRadius& radius);

  AgentStepPreview() = delete;

 private:
  static std::string action(std::string_view verb);
  static UnenumerableKind unenumerableKind(const std::vector<std::string>& targets);
  static bool hasUnresolvedShellExpansion(std::string_view command);
};

}  // namespace korvex
