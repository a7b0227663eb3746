#pragma once
// How a pane's shell is started with its integration script: the nonce that
// authenticates the script's marks, the kind of script for a shell path, the
// private folder the scripts are written to, and the launch plan (program,
// arguments, environment) handed to the pty.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

struct ShellLaunchPlan;

struct ShellIntegration {
  enum class Shim { zsh, bash, fish, none };

  // Bound by the integration scripts to a no-op that also completes a held
  // Escape and leaves vi users in insert mode; written before a line of ours
  // that follows a lone Escape typed into the pane.
  static constexpr std::string_view lineEditorResetKeys = "\x1b[9999~";

  static constexpr const char* kFolderName = "korvex-shell-integration";
  // The settings' default shell; where it is missing the user's login shell
  // (else /bin/sh) is started instead.
  static constexpr const char* kDefaultShell = "/bin/zsh";

  // 32 lowercase hex digits from the system's strong random source.
  static std::string makeNonce();

  // By the last path component, exactly: "zsh", "bash", "fish", else none.
  static Shim shim(std::string_view shellPath);

  // The script file of a shim, or nothing for `none`.
  static std::optional<std::string> scriptFileName(Shim shim);

  // The folder the scripts go to, created 0700 when missing, inside the
  // per-user runtime folder; nothing when it (or its parent) is not a private
  // folder of ours, or cannot be made.
  static std::optional<std::filesystem::path> integrationDirectory();

  // The script text of a shim as written to disk.
  static std::string scriptText(Shim shim);

  // The shell actually started for a configured path: the default shell
  // when it is missing falls back to the login shell, then /bin/sh.
  static std::string resolveShellPath(const std::string& configured, const std::string& defaultShell = kDefaultShell);

  // Builds the environment, writes the script and answers the plan. When the
  // script cannot be written safely the plan starts the shell without
  // integration and says why.
  static ShellLaunchPlan plan(const std::string& shellPath, const std::string& nonce);

  // The same from an explicit base environment and folder (tests, and the
  // single place the logic lives).
  static ShellLaunchPlan plan(const std::string& shellPath, const std::string& nonce,
                              const std::vector<std::string>& baseEnvironment,
                              const std::optional<std::filesystem::path>& folder, const std::filesystem::path& home);

  // The "-C" argument that makes fish source `file`, quoted for fish.
  static std::string fishSourceCommand(const std::string& file);

  // The process's own environment as "NAME=value" strings.
  static std::vector<std::string> currentEnvironment();
};

struct ShellLaunchPlan {
  std::string executable;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // "NAME=value", the child's whole environment
  // The integration actually set up: `none` also when the script could not
  // be written safely, and then `integrationFailure` says why.
  ShellIntegration::Shim shim = ShellIntegration::Shim::none;
  std::optional<std::string> integrationFailure;
  friend bool operator==(const ShellLaunchPlan&, const ShellLaunchPlan&) = default;
};

}  // namespace korvex
