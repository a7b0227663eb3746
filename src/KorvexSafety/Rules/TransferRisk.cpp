/*
 * Rates a file copy from its words alone, without touching the file system. assess has endpoints
 * split the operands into sources and a destination, then tries its rules with the graver ones
 * first and returns at the first that holds. endpoints leans on the value-flag tables to skip
 * words that belong to an option, and isRemoteEndpoint tells by spelling what lies on another
 * host. The only shared state is those constant tables, each built on first use.
 */
#include "KorvexSafety/Rules/TransferRisk.hpp"

#include <algorithm>

#include "KorvexSafety/Lexicon/CommandLexicon.hpp"
#include "Platform/Text.hpp"

namespace korvex::TransferRisk {

namespace {

constexpr const char* kPrivileged = "Runs as root (sudo) — affects the whole system, not just your files.";

// arg must start with "--". The result is a view into arg that ends before the first "=":
// "--exclude=*.o" gives "exclude", and a name without "=" comes back whole.
std::string_view longName(std::string_view arg) {
  auto body = arg.substr(2);
  return body.substr(0, body.find('='));
}

}  // namespace

// Letters are held without the dash and in their own case: scp's -P takes a port, while -p takes
// nothing.
const StringSet& scpValueFlags() {
  static const StringSet set{"i", "o", "F", "c", "l", "P", "S", "J"};
  return set;
}

const StringSet& rsyncShortValueFlags() {
  static const StringSet set{"e"};
  return set;
}

// Consulted only for the form without "=". A long option that is missing here has its value
// counted as an operand, and possibly as the destination.
const StringSet& rsyncSeparateValueLongFlags() {
  static const StringSet set{
      "exclude",       "include",   "exclude-from",    "include-from",  "files-from",       "rsh",
      "rsync-path",    "log-file",  "log-file-format", "backup-dir",    "temp-dir",         "compare-dest",
      "copy-dest",     "link-dest", "chmod",           "chown",         "suffix",           "out-format",
      "bwlimit",       "timeout",   "contimeout",      "port",          "address",          "block-size",
      "max-size",      "min-size",  "partial-dir",     "sockopts",      "protocol",         "modify-window",
      "usermap",       "groupmap",  "copy-as",         "max-delete",    "compress-level",   "compress-choice",
      "skip-compress", "filter",    "remote-option",   "checksum-seed", "checksum-choice",  "password-file",
      "early-input",   "config",    "read-batch",      "write-batch",   "only-write-batch", "iconv",
      "info",          "debug",     "outbuf",          "stop-after",    "stop-at",          "compress-threads",
      "max-alloc",     "stderr"};
  return set;
}

// The last operand is the destination and those before it are the sources; a single operand
// becomes a destination without sources. For scp, {"-P", "22", "a.txt", "web:/tmp"} skips -P and
// 22 and yields the source a.txt and the destination web:/tmp.
Endpoints endpoints(std::string_view verb, const std::vector<std::string>& args) {
  std::vector<std::string> operands;
  bool ended = false;
  const bool rsync = verb == "rsync";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& arg = args[i];
    if (ended) {  // NOLINT(bugprone-branch-clone): after "--" every word is an operand, as a plain word is
      operands.push_back(arg);
    } else if (arg == "--") {
      ended = true;
    } else if (text::startsWith(arg, "--")) {
      if (rsync && arg.find('=') == std::string::npos && rsyncSeparateValueLongFlags().contains(longName(arg)) &&
          i + 1 < args.size()) {
        ++i;
      }
    } else if (arg.size() >= 2 && arg[0] == '-') {
      const auto& values = verb == "scp" ? scpValueFlags() : rsyncShortValueFlags();
      // In a cluster only the last letter can take the next word: rsync's "-avze ssh" skips ssh,
      // while scp's "-P22" ends in a digit and skips nothing.
      if (values.contains(std::string_view(arg).substr(arg.size() - 1)) && i + 1 < args.size()) ++i;
    } else {
      operands.push_back(arg);
    }
  }
  Endpoints result;
  if (!operands.empty()) {
    result.destination = operands.back();
    // The destination has to leave the list before the rest is moved into sources.
    operands.pop_back();
    result.sources = std::move(operands);
  }
  return result;
}

// A single colon marks a host only before the first slash: "web:/tmp" is remote, "./a:b" is local.
// The double colon is rsync's form for a daemon module.
bool isRemoteEndpoint(std::string_view operand) {
  if (text::startsWith(operand, "rsync://")) return true;
  if (operand.find("::") != std::string_view::npos) return true;
  const auto colon = operand.find(':');
  if (colon == std::string_view::npos) return false;
  const auto slash = operand.find('/');
  return slash == std::string_view::npos || slash > colon;
}

std::optional<std::string> hostOf(std::string_view operand) {
  if (!isRemoteEndpoint(operand)) return std::nullopt;
  if (text::startsWith(operand, "rsync://")) operand.remove_prefix(8);
  const auto at = operand.rfind('@');
  if (at != std::string_view::npos) operand.remove_prefix(at + 1);
  const auto host = operand.substr(0, operand.find_first_of(":/"));
  if (host.empty()) return std::nullopt;
  return std::string(host);
}

bool isRecursive(std::string_view verb, const std::vector<std::string>& args) {
  std::string shortChars;
  StringSet longNames;
  for (const auto& arg : args) {
    if (arg == "--") break;
    if (text::startsWith(arg, "--")) {
      longNames.emplace(longName(arg));
    } else if (arg.size() >= 2 && arg[0] == '-') {
      shortChars += arg.substr(1);
    }
  }
  if (shortChars.find_first_of("rR") != std::string::npos || longNames.contains("recursive")) return true;
  // Archive mode implies recursion, but only rsync gives -a that meaning.
  return verb == "rsync" && (shortChars.find('a') != std::string::npos || longNames.contains("archive"));
}

RiskAssessment assess(std::string_view verb, const std::vector<std::string>& args, bool privileged) {
  using Tier = RiskAssessment::Tier;
  auto result = [&](Tier tier, std::string finding) {
    RiskAssessment r{tier, {std::move(finding)}, tier == Tier::caution, std::nullopt};
    if (privileged) r.findings.emplace_back(kPrivileged);
    return r;
  };
  const auto ends = endpoints(verb, args);
  const bool remoteDestination = ends.destination && isRemoteEndpoint(*ends.destination);
  // A secret sent away outweighs what a deletion does.
  if (remoteDestination) {
    for (const auto& source : ends.sources) {
      // Only local sources are checked: a remote one is not a file of this machine, so no local
      // secret leaves with it.
      if (!isRemoteEndpoint(source) && CommandLexicon::isSensitivePath(source)) {
        // A private secret that has left cannot be called back; a public
        // key can.
        return result(text::endsWith(source, ".pub") ? Tier::destructive : Tier::irreversible,
                      "Copies a credential/secret file to a remote host — a secret would leave this machine.");
      }
    }
  }
  if (verb == "rsync") {
    // The prefix takes in the variants, such as --delete-after and --delete-excluded; --del is a
    // short spelling it would not cover.
    if (std::any_of(args.begin(), args.end(),
                    [](const std::string& a) { return a == "--del" || text::startsWith(a, "--delete"); })) {
      return result(Tier::destructive,
                    "rsync --delete removes files on the destination that aren't in the source — it can wipe "
                    "the destination tree.");
    }
    if (std::find(args.begin(), args.end(), "--remove-source-files") != args.end()) {
      return result(Tier::destructive,
                    "rsync --remove-source-files deletes each source file after it is transferred — permanent "
                    "data loss on the source tree.");
    }
  }
  // Reached only when neither a secret nor a deletion was found, since those rank higher than an
  // overwrite.
  if (remoteDestination) {
    const auto host = hostOf(*ends.destination);
    return result(Tier::caution, "Copies files to " + (host ? *host : std::string("a remote host")) +
                                     " — overwrites files on the remote host.");
  }
  if (isRecursive(verb, args)) return result(Tier::caution, "Recursively transfers a whole directory tree.");
  // Built directly, because result would add the sudo note a second time.
  if (privileged) return RiskAssessment{Tier::caution, {kPrivileged}, true, std::nullopt};
  return RiskAssessment::safe;
}

}  // namespace korvex::TransferRisk
