#pragma once
// Whether an autopilot step may run before the user approves it: only when it
// is provably inert and stays inside the folder the run started in (listing
// and reading files, read-only git, making a directory or touching a file
// there, and, when the user trusts the session, the project's build and
// dependency commands in their exact safe forms). The gate still vets every
// command that runs; this only decides whether a person must approve first.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/Assessment/RiskAssessment.hpp"
#include "KorvexSafety/Lexicon/CommandLexicon.hpp"

namespace korvex::AgentAutoRunPolicy {

using Probe = std::function<CommandLexicon::ProbedPath(const std::string& path)>;

bool canAutoRun(std::string_view command, RiskAssessment::Tier tier, bool stepThrough, bool pinnedProviderIsLocal,
                std::string_view runRoot, bool trustBuildDeps, const std::optional<std::string>& cwd,
                const Probe& probe);

bool isReadOnlyGit(const std::vector<std::string>& args);

// Inside the run root: the root itself or below it, compared as text.
bool isInsideRoot(std::string_view path, std::string_view runRoot);

}  // namespace korvex::AgentAutoRunPolicy
