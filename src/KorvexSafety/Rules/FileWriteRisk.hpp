#pragma once
// Judges an agent's whole-file write by its target path alone: canonical form,
// inside the run root, outside it or in a protected place, and targets that can
// never be written. Touches no file and follows no link; the caller says
// whether the write overwrites.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/Assessment/RiskAssessment.hpp"

namespace korvex {

struct FileWriteRisk {
  enum class Location { insideRoot, outsideRoot, protectedSystem };

  // "~" and "~/" expand to `home`; a relative path is taken from `runRoot`;
  // "." and ".." are resolved textually.
  static std::string canonicalPath(std::string_view path, std::string_view runRoot, std::string_view home);
  static Location location(std::string_view path, std::string_view runRoot, std::string_view home);
  static RiskAssessment assess(std::string_view path, bool isOverwrite, std::string_view runRoot,
                               std::string_view home);
  // Why the target can never be written, or nothing.
  static std::optional<std::string> targetRejection(std::string_view path, std::string_view runRoot,
                                                    std::string_view home);

  static const std::vector<std::string>& protectedRoots();
  static const std::vector<std::string>& sensitiveHomeSubpaths();

  FileWriteRisk() = delete;

 private:
  static std::vector<std::string> foldedSegments(std::string_view path);
  static bool isGitMetadataPath(const std::vector<std::string>& segments);
};

}  // namespace korvex
