#pragma once
// Finds the executable of a coding-assistant command-line tool. A program
// started from the desktop may not have the search path the user's shell
// start-up files build, so the folders these tools usually install to are
// tried first and the user's login shell is asked only then; this process's
// own PATH is not searched. A path found is kept for the life of the process
// and tested again before it is reused; a miss is not kept.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LLM/CLI/CLITool.hpp"

namespace korvex {

class CLIToolResolver {
 public:
  static CLIToolResolver& shared();

  // Blocking: it may wait for the login shell.
  std::optional<std::filesystem::path> resolve(CLITool tool);
  bool isAvailable(CLITool tool) { return resolve(tool).has_value(); }

  // The folders tried first, in order, for an executable name.
  static std::vector<std::filesystem::path> candidates(const std::string& name, const std::filesystem::path& home);

  // The user's login shell's answer to "command -v NAME", last line only;
  // `name` is one of our fixed tool names, never user input.
  static std::optional<std::filesystem::path> resolveViaLoginShell(const std::string& name);

 private:
  std::mutex lock_;  // guards cache_; never held while probing
  std::map<std::string, std::filesystem::path> cache_;
};

}  // namespace korvex
