/*
 * Reads the words after an ssh or mosh command in separate passes that share no state, so they may
 * be called in any order. walk moves through the list in phases, before the host, after it and
 * inside the remote command, and parse turns its result into one joined command. optionCommands
 * takes its key and value pairs from optionPairs, which cuts them with splitDirective, then keeps
 * the keys that run something. moshOptionCommands scans the same kind of list for mosh's long
 * options.
 */
#include "KorvexSafety/Parser/SSHRemoteCommand.hpp"

#include "Platform/Text.hpp"

namespace korvex {

namespace {

// The two sets must stay disjoint. A letter moved to the wrong one shifts which word is taken as
// the host, because a value letter can swallow the next argument.
constexpr std::string_view kValueLetters = "bBcDEeFIiJLlmOoPpQRSWw";
constexpr std::string_view kToggleLetters = "46AaCfGgKkMNnqsTtVvXxYy";

std::string join(const std::vector<std::string>& words) { return text::join(words, " "); }

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The first value letter settles a cluster, since the rest of the word is its value: "vp22" is
// complete, while "vp" needs the next argument. A letter found in neither set before that makes
// the cluster unrecognised.
SSHRemoteCommand::ClusterKind SSHRemoteCommand::classifyShortCluster(std::string_view cluster) {
  for (std::size_t i = 0; i < cluster.size(); ++i) {
    const char c = cluster[i];
    if (kValueLetters.find(c) != std::string_view::npos) {
      return i + 1 < cluster.size() ? ClusterKind::complete : ClusterKind::valueFollows;
    }
    if (kToggleLetters.find(c) == std::string_view::npos) return ClusterKind::unrecognised;
  }
  return ClusterKind::complete;
}

// Options may also follow the host: ssh and mosh keep reading options after
// it until "--" or the first other word, which starts the remote command.
SSHRemoteCommand::Walk SSHRemoteCommand::walk(const std::vector<std::string>& args) {
  // Phases only move forward. For "-p 22 box -t ls -la", "-p" skips "22", "box" becomes the host,
  // "-t" is dropped as an option, and "ls" opens the command, after which "-la" is kept verbatim.
  enum class Phase { beforeHost, afterHost, command };
  Walk result;
  Phase phase = Phase::beforeHost;
  bool endedBeforeHost = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& arg = args[i];
    // Once "--" has come before the host, no options are read after the host either: in "-- box
    // -v" the "-v" is already the command.
    if (phase == Phase::command || (phase == Phase::afterHost && endedBeforeHost)) {
      phase = Phase::command;
      result.command.push_back(arg);
      continue;
    }
    if (phase == Phase::beforeHost && endedBeforeHost) {
      result.host = arg;
      phase = Phase::afterHost;
      continue;
    }
    if (arg == "--") {
      if (phase == Phase::beforeHost) {
        endedBeforeHost = true;
      } else {
        phase = Phase::command;
      }
      continue;
    }
    // Long options are skipped as single words here; moshOptionCommands reads the ones that carry
    // commands.
    if (text::startsWith(arg, "--")) continue;
    // A lone "-" is too short to be a cluster, so it falls through and counts as an ordinary word.
    if (arg.size() >= 2 && arg[0] == '-') {
      switch (classifyShortCluster(std::string_view(arg).substr(1))) {
        case ClusterKind::unrecognised:
          // Before the host the line cannot be read; after it, the remote
          // command is still read rather than trusted away.
          if (phase == Phase::beforeHost) return {};
          break;
        case ClusterKind::valueFollows:
          if (i + 1 >= args.size()) {
            if (phase == Phase::beforeHost) return {};
            // The value is missing after the host, so the host is kept with an empty command, and
            // parse then answers nothing.
            return result;
          }
          // Steps over the option's value so it is not mistaken for the host or the command.
          ++i;
          break;
        case ClusterKind::complete: break;
      }
      continue;
    }
    if (phase == Phase::beforeHost) {
      result.host = arg;
      phase = Phase::afterHost;
    } else {
      phase = Phase::command;
      result.command.push_back(arg);
    }
  }
  return result;
}

std::optional<SSHRemoteCommand> SSHRemoteCommand::parse(const std::vector<std::string>& args) {
  auto walked = walk(args);
  if (!walked.host || walked.command.empty()) return std::nullopt;
  return SSHRemoteCommand{*walked.host, join(walked.command)};
}

// Knows nothing of which options take values, so it may answer too many words but does not drop a
// plain one: "-p 22 box" gives "22" and "box". After "--", words with a leading dash count too.
std::vector<std::string> SSHRemoteCommand::bareHostCandidates(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  bool ended = false;
  for (const auto& arg : args) {
    if (!ended) {
      if (arg == "--") {
        ended = true;
        continue;
      }
      if (text::startsWith(arg, "-")) continue;
    }
    if (!arg.empty()) out.push_back(arg);
  }
  return out;
}

// Accepts both "Key=value" and "Key value". A key that runs to the end of the text has no
// separator and gives nothing.
std::optional<std::pair<std::string, std::string>> SSHRemoteCommand::splitDirective(std::string_view d) {
  std::size_t i = 0;
  while (i < d.size() && isSpaceOrTab(d[i])) ++i;
  const auto keyStart = i;
  while (i < d.size() && !isSpaceOrTab(d[i]) && d[i] != '=') ++i;
  if (i >= d.size()) return std::nullopt;
  const auto key = std::string(text::trimWhitespace(d.substr(keyStart, i - keyStart)));
  // Looks past blanks for an equals sign before settling on the blank-separated form: in
  // "ProxyCommand nc h" the next character is "n", so the value is "nc h".
  std::size_t j = i;
  while (j < d.size() && isSpaceOrTab(d[j])) ++j;
  if (j < d.size() && d[j] == '=') return std::make_pair(key, std::string(d.substr(j + 1)));
  return std::make_pair(key, std::string(text::trimWhitespace(d.substr(i))));
}

std::vector<std::pair<std::string, std::string>> SSHRemoteCommand::optionPairs(const std::vector<std::string>& args) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view directive;
    // Takes the value from the next word or from the same one ("-oKey=value"). A final "-o" with
    // nothing after it is ignored.
    if (args[i] == "-o" && i + 1 < args.size()) {
      directive = args[++i];
    } else if (text::startsWith(args[i], "-o") && args[i].size() >= 3) {
      directive = std::string_view(args[i]).substr(2);
    } else {
      continue;
    }
    if (auto pair = splitDirective(directive)) pairs.push_back(std::move(*pair));
  }
  return pairs;
}

std::vector<SSHRemoteCommand::OptionCommand> SSHRemoteCommand::optionCommands(const std::vector<std::string>& args) {
  const auto pairs = optionPairs(args);
  // Needs its own pass over the pairs, because the permission may be given after the LocalCommand
  // it enables.
  bool localPermitted = false;
  for (const auto& [key, value] : pairs) {
    if (text::asciiLowercase(key) == "permitlocalcommand" && text::asciiLowercase(value) == "yes") {
      localPermitted = true;
    }
  }
  std::vector<OptionCommand> out;
  for (const auto& [key, value] : pairs) {
    if (value.empty()) continue;
    const auto lower = text::asciiLowercase(key);
    if (lower == "remotecommand") {
      out.push_back({value, true});
    } else if (lower == "localcommand") {
      if (localPermitted) out.push_back({value, false});
    } else if (lower == "proxycommand") {
      // "none" is ssh's way to switch the proxy off, so it names no command.
      if (text::asciiLowercase(value) != "none") out.push_back({value, false});
    }
  }
  return out;
}

std::vector<SSHRemoteCommand::OptionCommand> SSHRemoteCommand::moshOptionCommands(
    const std::vector<std::string>& args) {
  std::vector<OptionCommand> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& arg = args[i];
    if (!text::startsWith(arg, "--") || arg.size() <= 2) continue;
    const auto body = std::string_view(arg).substr(2);
    const auto eq = body.find('=');
    // Only the first equals sign splits, so "--ssh=ssh -o A=b" keeps "ssh -o A=b" whole. Without
    // one, find gives npos and the name is the whole body.
    const auto name = body.substr(0, eq);
    bool remote;
    if (name == "ssh") {
      remote = false;
    } else if (name.size() >= 2 && std::string_view("server").starts_with(name)) {
      remote = true;
    } else {
      continue;
    }
    std::string command;
    if (eq != std::string_view::npos) {
      command = std::string(body.substr(eq + 1));
    } else if (i + 1 < args.size()) {
      command = args[++i];
    } else {
      continue;
    }
    if (!command.empty()) out.push_back({command, remote});
  }
  return out;
}

}  // namespace korvex
