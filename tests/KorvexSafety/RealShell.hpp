#pragma once
// Runs a script in a real shell (bash, zsh or fish, no start-up files) and gives
// back what it printed, so the tests can check how the shell itself reads a
// line.

#include <string>
#include <vector>

namespace korvex::testing {

struct ShellRun {
  std::string output;
  int status = -1;
};

// `shell` is "bash", "zsh" or "fish"; `script` is passed with -c.
ShellRun runShell(const std::string& shell, const std::string& script);

// Starts the shell interactively (no start-up files) on a real
// pseudo-terminal, types `line` and then "exit", and gives back what the
// terminal showed. Gives up after `timeoutMs`.
ShellRun typeInteractively(const std::string& shell, const std::string& line, int timeoutMs = 10000);

}  // namespace korvex::testing
