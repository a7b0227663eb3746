/*
 * Looks a tool up in stages: the remembered path, a fixed list of folders, then the login shell. A
 * path counts only if it is a runnable file, and a hit is remembered under the executable's name.
 * The lock covers just the two cache accesses, so two threads may search for the same tool at
 * once, and the later one to finish overwrites the entry.
 */
#include "LLM/CLI/CLIToolResolver.hpp"

#include <chrono>
#include <cstdlib>

#include "LLM/CLI/LoginShellPath.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Text.hpp"

namespace korvex {

CLIToolResolver& CLIToolResolver::shared() {
  static CLIToolResolver instance;
  return instance;
}

std::vector<std::filesystem::path> CLIToolResolver::candidates(const std::string& name,
                                                               const std::filesystem::path& home) {
  // Order is priority, since resolve takes the first runnable entry.
  std::vector<std::filesystem::path> paths = {home / ".claude/local" / name, "/home/linuxbrew/.linuxbrew/bin/" + name,
                                              "/usr/local/bin/" + name, home / ".local/bin" / name,
                                              home / ".npm-global/bin" / name};
  // npm installs global packages under its prefix's bin folder.
  for (const char* variable : {"NPM_CONFIG_PREFIX", "npm_config_prefix"})
    if (const char* prefix = std::getenv(variable); prefix && prefix[0] == '/') {
      // Only the first variable that holds an absolute path is used: a prefix of /opt/npm gives
      // /opt/npm/bin/codex. A relative value is passed over and the next variable tried.
      paths.push_back(std::filesystem::path(prefix) / "bin" / name);
      break;
    }
  for (const auto& p :
       {home / ".bun/bin" / name, home / ".volta/bin" / name, std::filesystem::path("/usr/bin/" + name)})
    paths.push_back(p);
  return paths;
}

std::optional<std::filesystem::path> CLIToolResolver::resolve(CLITool tool) {
  const std::string name(cli_tool::executable(tool));
  {
    std::lock_guard guard(lock_);
    if (auto it = cache_.find(name); it != cache_.end()) {
      if (CommandLookupPath::isRunnableFile(it->second.string())) return it->second;
      // The remembered file is no longer runnable, perhaps moved or removed, so the full search
      // below runs again.
      cache_.erase(it);
    }
  }
  std::optional<std::filesystem::path> found;
  for (const auto& path : candidates(name, paths::homeDirectory()))
    if (CommandLookupPath::isRunnableFile(path.string())) {
      found = path;
      break;
    }
  if (!found) found = resolveViaLoginShell(name);
  if (found) {
    std::lock_guard guard(lock_);
    cache_[name] = *found;
  }
  return found;
}

std::optional<std::filesystem::path> CLIToolResolver::resolveViaLoginShell(const std::string& name) {
  const char* shell = std::getenv("SHELL");
  // The name is one of the two fixed executable names, never user input.
  const auto output = LoginShellPath::probe(shell && *shell ? shell : "/bin/sh", std::chrono::seconds(10),
                                            "command -v " + name);
  // "command -v" prints no path markers, so the probe normally finishes at the end of the shell's
  // output.
  if (!output || !text::isValidUtf8(*output)) return std::nullopt;
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(*output);
  // Start-up files may print lines of their own before the answer.
  const auto lastBreak = trimmed.rfind('\n');
  const std::string last(lastBreak == std::string_view::npos ? trimmed : trimmed.substr(lastBreak + 1));
  // For an alias or a function the shell may answer with a definition or a bare name instead of a
  // path. The leading slash test turns those away.
  if (last.empty() || last.front() != '/' || !CommandLookupPath::isRunnableFile(last)) return std::nullopt;
  return std::filesystem::path(last);
}

}  // namespace korvex
