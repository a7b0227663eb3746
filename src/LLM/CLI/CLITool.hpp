#pragma once
// The two coding-assistant command-line tools a connection may run, on their
// own so that the provider types can name them before their provider exists.

#include <optional>
#include <string_view>

#include "Connections/ProviderType.hpp"

namespace korvex {

enum class CLITool { claudeCode, codex };

namespace cli_tool {
inline std::string_view executable(CLITool tool) { return tool == CLITool::claudeCode ? "claude" : "codex"; }
inline std::string_view storedName(CLITool tool) {
  return tool == CLITool::claudeCode ? "claude_code_cli" : "codex_cli";
}
}  // namespace cli_tool

namespace LLMProviderFactory {
// The tool a provider type runs, if any.
inline std::optional<CLITool> cliTool(ProviderType type) {
  if (type == ProviderType::claudeCodeCLI) return CLITool::claudeCode;
  if (type == ProviderType::codexCLI) return CLITool::codex;
  return std::nullopt;
}
}  // namespace LLMProviderFactory

}  // namespace korvex
