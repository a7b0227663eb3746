#pragma once
// Runs a script in a real shell (bash or zsh, no start-up files) and gives
// back what it printed, so the tests can check how the shell itself reads a
// line.

#include <string>
#include <vector>

namespace korvex::testing {

struct ShellRun {
  std::string output;
  int status = -1;
};

// `shell` is "bash" or "zsh"; `script` is passed with -c.
ShellRun runShell(const std::string& shell, const std::string& script);

}  // namespace korvex::testing
