/*
 * Decides whether a command line may run without approval, and answers no unless some check lets
 * it through. Whole classes of lines are refused first, such as those with shell operators or
 * several lines, so that the verb and arguments read afterwards describe one plain command. The
 * verb then selects the checker for reading, changing directory, creating or git. Paths are
 * resolved before they are compared with the run root, because that comparison works on text
 * alone.
 */
#include "Command/Agent/AgentAutoRunPolicy.hpp"

#include <algorithm>

#include "KorvexSafety/Rules/BuildDepsAutoRun.hpp"
#include "Platform/Text.hpp"

namespace korvex::AgentAutoRunPolicy {
namespace {

using CommandLexicon::PathKind;

// A text shorter than the prefix simply compares unequal; substr cuts the length and does not
// throw at position 0.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// One list serves grep and rg. Letters such as r, f and e are left out: in grep they recurse, read
// patterns from a file, or move the pattern out of the first operand, where the target check
// expects it.
const std::string& grepSafeShortFlagLetters() {
  static const std::string letters = "nivwxcoHhlLEFsaq";
  return letters;
}

const StringSet& grepSafeLongFlags() {
  static const StringSet set{"line-number",
                             "ignore-case",
                             "invert-match",
                             "word-regexp",
                             "line-regexp",
                             "count",
                             "only-matching",
                             "with-filename",
                             "no-filename",
                             "files-with-matches",
                             "files-without-match",
                             "extended-regexp",
                             "fixed-strings",
                             "no-messages",
                             "text",
                             "quiet"};
  return set;
}

const StringSet& gitReadOnlySubcommands() {
  static const StringSet set{"status",   "log", "diff",     "show",     "branch",   "rev-parse",   "shortlog",
                             "describe", "tag", "ls-files", "rev-list", "cat-file", "for-each-ref"};
  return set;
}

// Among these are options that let git run another program, take configuration from the command
// line, work on another repository or write a file. They are looked for across all arguments, so
// -C is refused after the subcommand as well as before it.
const StringSet& gitDeniedOptionHeads() {
  static const StringSet set{"-c",
                             "--config-env",
                             "--textconv",
                             "--ext-diff",
                             "--upload-pack",
                             "--exec",
                             "--exec-path",
                             "--pager",
                             "--paginate",
                             "-O",
                             "--open-files-in-pager",
                             "-C",
                             "--git-dir",
                             "--work-tree",
                             "--namespace",
                             "--super-prefix",
                             "--output"};
  return set;
}

const StringSet& gitBranchMutationFlags() {
  static const StringSet set{"-d",
                             "-D",
                             "--delete",
                             "-m",
                             "-M",
                             "--move",
                             "-c",
                             "-C",
                             "--copy",
                             "-f",
                             "--force",
                             "--set-upstream-to",
                             "-u",
                             "--unset-upstream",
                             "--edit-description"};
  return set;
}

const StringSet& gitTagMutationFlags() {
  static const StringSet set{
      "-d",      "--delete", "-a",     "--annotate", "-s",     "--sign", "-m",           "--message",      "-f",
      "--force", "-e",       "--edit", "-F",         "--file", "-u",     "--local-user", "--create-reflog"};
  return set;
}

// Readers that, given no file, read standard input: on the agent's terminal
// they would sit waiting for the user's keys.
const StringSet& standardInputReaders() {
  static const StringSet set{"cat", "head", "tail", "grep", "wc"};
  return set;
}

// Cuts a long option at its value, so "--output=x" is looked up as "--output"; without an equals
// sign the whole text stays.
std::string headOf(const std::string& arg) { return arg.substr(0, arg.find('=')); }

bool grepFlagsAllSafe(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (!startsWith(a, "-") || a == "-") continue;
    if (startsWith(a, "--")) {
      std::string name = headOf(a.substr(2));
      // A bare "--" has an empty name and is refused, as operands after it could begin with a dash
      // and be mistaken for flags.
      if (name.empty() || !grepSafeLongFlags().contains(name)) return false;
      continue;
    }
    // Every letter of a cluster must be listed: "-in" passes, "-rn" fails at the r.
    for (std::size_t i = 1; i < a.size(); ++i)
      if (grepSafeShortFlagLetters().find(a[i]) == std::string::npos) return false;
  }
  return true;
}

bool readTargetPasses(const std::string& target, bool local, std::string_view runRoot, const Probe& probe,
                      bool directoryAllowed) {
  auto probed = probe(target);
  const bool kindOK = probed.kind == PathKind::regularFile || (directoryAllowed && probed.kind == PathKind::directory);
  if (!kindOK) return false;
  // From here on the canonical path is judged and not the text given, so a link inside the root
  // that leads outside is refused.
  if (!isInsideRoot(probed.canonicalPath, runRoot)) return false;
  if (CommandLexicon::isSensitivePath(probed.canonicalPath)) return false;
  // Hidden names are readable only with a local provider. Just the last component counts, so
  // "notes/.draft" is refused here and ".notes/draft" is not.
  if (!local && startsWith(CommandLexicon::lastPathComponent(probed.canonicalPath), ".")) return false;
  return true;
}

bool targetPolicyPasses(const std::string& verb, const std::vector<std::string>& args, bool local,
                        std::string_view runRoot, const Probe& probe) {
  std::vector<std::string> targets;
  for (const auto& a : args)
    if (!startsWith(a, "-")) targets.push_back(a);
  // A listing reads what it names: its targets are held to the read rules,
  // directories included.
  if (verb == "ls") {
    // Without targets this is true: a plain ls lists the working directory, which the caller has
    // already found to be inside the root.
    return std::all_of(targets.begin(), targets.end(),
                       [&](const std::string& t) { return readTargetPasses(t, local, runRoot, probe, true); });
  }
  // A verb that reads no named file has no targets to check.
  if (!CommandLexicon::targetReadVerbs().contains(verb)) return true;
  if (verb == "grep" || verb == "rg") {
    if (!grepFlagsAllSafe(args)) return false;
    if (!targets.empty()) targets.erase(targets.begin());
  }
  if (targets.empty() && standardInputReaders().contains(verb)) return false;
  return std::all_of(targets.begin(), targets.end(),
                     [&](const std::string& t) { return readTargetPasses(t, local, runRoot, probe, false); });
}

bool cdStaysInRoot(const std::vector<std::string>& args, std::string_view runRoot, const Probe& probe) {
  auto it = std::find_if(args.begin(), args.end(), [](const std::string& a) { return !startsWith(a, "-"); });
  // A bare cd goes to the home directory, and "cd -" to the previous one; neither gives an operand
  // to check, so both need approval.
  if (it == args.end()) return false;
  auto probed = probe(*it);
  return probed.kind == PathKind::directory && isInsideRoot(probed.canonicalPath, runRoot);
}

bool isValidFileMode(std::string_view mode) {
  if (mode.empty() || mode.find('/') != std::string_view::npos) return false;
  auto scalars = text::toScalars(mode);
  // "755" passes here and "u=rwx,go=" through the alphabet below. Only the characters are checked,
  // not their order, so a malformed mode is left for mkdir to reject.
  if (std::all_of(scalars.begin(), scalars.end(), [](char32_t c) { return text::isNumber(c); })) return true;
  static const std::u32string alphabet = U"ugoa+-=rwxXst,";
  return std::all_of(scalars.begin(), scalars.end(),
                     [](char32_t c) { return alphabet.find(c) != std::u32string::npos; });
}

// Sorts the arguments into known options and operands, then requires each operand to resolve to
// something that may be created or touched inside the root. One bad operand refuses the whole
// command.
bool createVerbPasses(const std::string& verb, const std::vector<std::string>& args, std::string_view runRoot,
                      const std::string& base) {
  const auto& safe = CommandLexicon::safeCreateOptions(verb);
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    if (a == "-") return false;
    if (startsWith(a, "-")) {
      if (verb == "mkdir") {
        if (a == "-m" || a == "--mode") {
          if (i + 1 >= args.size() || !isValidFileMode(args[i + 1])) return false;
          // Steps over the mode, so that in "mkdir -m 755 out" only out is taken as a directory to
          // make.
          ++i;
          continue;
        }
        if (startsWith(a, "-m") && a.size() > 2) {
          if (!isValidFileMode(std::string_view(a).substr(2))) return false;
          continue;
        }
        if (startsWith(a, "--mode=")) {
          if (!isValidFileMode(std::string_view(a).substr(7))) return false;
          continue;
        }
      }
      if (!safe.contains(a)) return false;
      continue;
    }
    operands.push_back(a);
  }
  if (operands.empty()) return false;
  const bool parents = std::any_of(args.begin(), args.end(),
                                   [](const std::string& a) { return a == "-p" || a == "--parents"; });
  for (const auto& operand : operands) {
    // Splits the operand into the part that already exists, the anchor, and the components still
    // to be created below it.
    auto r = CommandLexicon::resolveCreateTarget(operand, base);
    if (CommandLexicon::anyCreatedComponentSensitive(r)) return false;
    if (!r.toCreate.empty()) {
      // New entries land below the anchor, so its resolved place is what must be inside the root.
      if (!r.anchorIsDir || !isInsideRoot(r.canonicalAnchor, runRoot)) return false;
      if (!std::all_of(r.toCreate.begin(), r.toCreate.end(),
                       [](const std::string& c) { return CommandLexicon::isPlainCreatableComponent(c); }))
        return false;
      // Without -p mkdir makes a single level: where src exists, "src/a" has one component to
      // create and passes, "src/a/b" has two and is refused.
      if (verb == "mkdir" && !parents && r.toCreate.size() != 1) return false;
    } else {
      // Nothing is left to create here, so only touch goes on; mkdir on an existing path needs
      // approval, with -p too.
      if (verb != "touch" || r.leafIsExistingSymlink) return false;
      if (r.leafKind != PathKind::regularFile && r.leafKind != PathKind::directory) return false;
      if (!isInsideRoot(r.canonicalAnchor, runRoot)) return false;
    }
  }
  return true;
}

// Adds a check of path arguments to the subcommand and option rules, since a read-only subcommand
// can still name a file outside the root.
bool readOnlyGitPasses(const std::vector<std::string>& args, std::string_view runRoot, const std::string& base) {
  if (!isReadOnlyGit(args)) return false;
  // Always finds one, because the call above refuses arguments without a subcommand.
  auto sub = std::find_if(args.begin(), args.end(), [](const std::string& a) { return !startsWith(a, "-"); });
  for (auto it = sub + 1; it < args.end(); ++it) {
    const auto& a = *it;
    if (startsWith(a, "-")) continue;
    // A plain word such as main is taken as a revision or a name in the working directory.
    // Anything with a slash is treated as a path, even origin/main: under /work/app it becomes
    // /work/app/origin/main, which lies inside.
    if (a.find('/') == std::string::npos && !startsWith(a, ".")) continue;
    std::string path = startsWith(a, "/") ? a : (base.ends_with('/') ? base + a : base + "/" + a);
    // An existing path is followed through its links; one without a real path is only
    // canonicalized against the base.
    auto real = CommandLexicon::realpathOfExisting(path);
    std::string resolved = real ? *real : CommandLexicon::canonicalize(path, base);
    if (!isInsideRoot(resolved, runRoot)) return false;
  }
  return true;
}

}  // namespace

bool isInsideRoot(std::string_view path, std::string_view runRoot) {
  if (path == runRoot) return true;
  std::string prefix(runRoot);
  // The closing slash keeps siblings out: with root /work/app, /work/app2/x does not match. A root
  // of "/" already ends in one and gets no second.
  if (!prefix.ends_with('/')) prefix += '/';
  return startsWith(path, prefix);
}

bool isReadOnlyGit(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  for (const auto& a : args)
    if (startsWith(a, "-") && gitDeniedOptionHeads().contains(headOf(a))) return false;
  auto sub = std::find_if(args.begin(), args.end(), [](const std::string& a) { return !startsWith(a, "-"); });
  if (sub == args.end() || !gitReadOnlySubcommands().contains(*sub)) return false;
  // Before the subcommand -p turns on the pager, while after it, as in "git log -p", it asks for a
  // patch, so only the leading options are examined.
  for (auto it = args.begin(); it != sub; ++it)
    if (*it == "-p" || *it == "-P" || *it == "--paginate") return false;
  std::vector<std::string> rest(sub + 1, args.end());
  // For branch and tag an operand can create something: "git branch topic" makes a branch. So
  // everything after the subcommand must be an option that is not a mutating one; "git branch -a"
  // passes.
  auto restAllowed = [&](const StringSet& mutationFlags) {
    return std::all_of(rest.begin(), rest.end(),
                       [&](const std::string& a) { return startsWith(a, "-") && !mutationFlags.contains(headOf(a)); });
  };
  if (*sub == "branch" && !rest.empty()) return restAllowed(gitBranchMutationFlags());
  if (*sub == "tag" && !rest.empty()) return restAllowed(gitTagMutationFlags());
  return true;
}

bool canAutoRun(std::string_view command, RiskAssessment::Tier tier, bool stepThrough, bool pinnedProviderIsLocal,
                std::string_view runRoot, bool trustBuildDeps, const std::optional<std::string>& cwd,
                const Probe& probe) {
  if (stepThrough) return false;
  // Relative operands of create commands and git are resolved from here; without a working
  // directory the run root stands in.
  const std::string base = cwd ? *cwd : std::string(runRoot);
  if (!isInsideRoot(base, runRoot)) return false;
  std::string_view line = text::trimWhitespaceAndNewlines(command);
  if (line.empty()) return false;
  // The line is already trimmed, so a line break left in it would separate commands, while the
  // checks below read only one verb.
  if (line.find('\n') != std::string_view::npos || line.find('\r') != std::string_view::npos) return false;
  if (CommandLexicon::hasShellOperator(line) || CommandLexicon::hasExpansionMetacharacter(line) ||
      CommandLexicon::hasInlineInterpreterCode(line))
    return false;
  auto verb = CommandLexicon::verb(line);
  if (!verb) return false;
  auto args = CommandLexicon::arguments(line);
  // These refusals stand before the build and dependency branch, so trusting the session does not
  // lift them.
  if (CommandLexicon::neverAutoRunReaders().contains(*verb)) return false;
  if (CommandLexicon::sshFamily().contains(*verb) || CommandLexicon::isFollowOrWatch(*verb, args) ||
      CommandLexicon::isUnboundedScan(*verb, args))
    return false;
  if (trustBuildDeps) {
    if (tier > RiskAssessment::Tier::caution) return false;
    // Trust admits a caution tier only for these exact forms. Any other command falls through to
    // the safe tier test, which stops caution.
    if (BuildDepsAutoRun::isSafeAutoRunForm(line)) return true;
  }
  if (tier != RiskAssessment::Tier::safe) return false;
  if (CommandLexicon::tier0AutoRunVerbs().contains(*verb))
    return targetPolicyPasses(*verb, args, pinnedProviderIsLocal, runRoot, probe);
  if (*verb == "cd") return cdStaysInRoot(args, runRoot, probe);
  if (CommandLexicon::createVerbs().contains(*verb)) return createVerbPasses(*verb, args, runRoot, base);
  if (*verb == "git") return readOnlyGitPasses(args, runRoot, base);
  // A verb without a checker of its own waits for approval, even at the safe tier.
  return false;
}

}  // namespace korvex::AgentAutoRunPolicy
