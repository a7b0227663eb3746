#pragma once
// Which host an ssh or mosh command reaches and what it runs there, including
// the commands hidden in options (RemoteCommand, LocalCommand, ProxyCommand,
// mosh's --ssh and --server). Reads an argument list with ssh's option
// letters just far enough for that; nothing is resolved or looked up.

#include <optional>
#include <string>
#include <vector>

namespace korvex {

struct SSHRemoteCommand {
  std::string host;
  std::string command;  // the remote words joined with single spaces

  struct OptionCommand {
    std::string command;
    bool runsRemotely = false;
    bool operator==(const OptionCommand&) const = default;
  };

  struct Walk {
    std::optional<std::string> host;
    std::vector<std::string> command;
    bool operator==(const Walk&) const = default;
  };

  // Present only with a host and at least one remote word.
  static std::optional<SSHRemoteCommand> parse(const std::vector<std::string>& args);
  static Walk walk(const std::vector<std::string>& args);
  static std::vector<std::string> bareHostCandidates(const std::vector<std::string>& args);
  static std::vector<OptionCommand> optionCommands(const std::vector<std::string>& args);
  static std::vector<OptionCommand> moshOptionCommands(const std::vector<std::string>& args);

  bool operator==(const SSHRemoteCommand&) const = default;

 private:
  enum class ClusterKind { valueFollows, complete, unrecognised };
  static ClusterKind classifyShortCluster(std::string_view cluster);
  static std::vector<std::pair<std::string, std::string>> optionPairs(const std::vector<std::string>& args);
  static std::optional<std::pair<std::string, std::string>> splitDirective(std::string_view directive);
};

}  // namespace korvex
