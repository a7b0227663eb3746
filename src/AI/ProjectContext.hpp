#pragma once
// The language and package manager of a working directory, named by the
// first well-known project file it holds; the session adds the summary to
// the context block that goes with assistant requests.

#include <optional>
#include <string>
#include <vector>

namespace korvex {

struct ProjectContext {
  std::string language;
  std::string packageManager;

  // None for no directory, one that cannot be listed, or no project file.
  static std::optional<ProjectContext> detect(const std::optional<std::string>& cwd);
  static std::optional<ProjectContext> detect(const std::vector<std::string>& entries);

  // "Rust (cargo)".
  std::string summary() const { return language + " (" + packageManager + ")"; }

  friend bool operator==(const ProjectContext&, const ProjectContext&) = default;
};

}  // namespace korvex
