#pragma once
// Programs whose arguments are a command line they run: agent and keyring
// wrappers, secret injectors, sandboxes, environment and toolchain runners,
// watchers and job spoolers. The gate judges the command they run, never the
// wrapper alone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::runner_wrappers {

// When `words[i]` (whose name is `name`) is such a runner and a command
// follows it: where that command starts in `words`, or the shell text it
// runs ("sh -c TEXT").
struct Unwrapped {
  std::size_t next = 0;                  // the command's first word, when no shell text
  std::optional<std::string> shellText;  // the runner hands a shell this text
};
std::optional<Unwrapped> unwrap(const std::string& name, const std::vector<std::string>& words, std::size_t i);

// Variables whose value a tool runs as a command, beyond the shell's and
// git's own: the remote shells of rsync and its kin, the editors and pagers
// of other tools, the compilers and shell make runs. Nothing for others.
std::optional<std::string> heldCommand(std::string_view name, std::string_view value);

}  // namespace korvex::runner_wrappers
