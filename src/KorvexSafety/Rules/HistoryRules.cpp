// Work lost in version control other than git, and releases taken back from
// a package registry: the same losses git's own rules name ("reset --hard",
// "clean", "push --delete"), in the tools that spell them otherwise. Adding
// and removing files, committing, and reverting with backups stay everyday.

#include <algorithm>

#include "KorvexSafety/Lexicon/StringSet.hpp"
#include "KorvexSafety/Rules/ClassRulesSupport.hpp"
#include "Platform/Text.hpp"

namespace korvex::class_rules {

namespace {

using Tier = RiskAssessment::Tier;

// Shared by hg's clean update, hg's revert without backups and svn's revert of a whole tree, so
// the same loss reads the same.
constexpr const char* kDiscards = "Discards every local change in the working copy — there is no undo.";

// hg's own options that stand before the command, with their values.
Words withoutHgGlobalOptions(const Words& args) {
  // These take the next word as their value, and both are skipped: for "-R repo update -C", `k`
  // goes from 0 to 2 and "update -C" is left. Without this, "repo" would be taken for the command.
  static const StringSet valued{"-R",       "--repository", "--repo",  "--cwd",
                                "--config", "--encoding",   "--color", "--pager"};
  std::size_t k = 0;
  while (k < args.size() && !args[k].empty() && args[k][0] == '-' && args[k] != "--") {
    // A valued option that stands last moves `k` by one only, so `k` never passes the end and the
    // range below stays valid.
    k += (valued.contains(args[k]) && k + 1 < args.size()) ? 2 : 1;
  }
  return Words(args.begin() + static_cast<std::ptrdiff_t>(k), args.end());
}

// A loss with a way back.
RiskAssessment undoable(std::string text, const Words& note) {
  // lastingWith builds the finding and the flag is changed afterwards. hg's revert with backups
  // and cargo's yank use this.
  auto r = lastingWith(Tier::caution, std::move(text), note);
  r.reversible = true;
  return r;
}

// Asked by hg's rollback, purge and revert before they report a loss. The strip family doesn't use
// it: there only the help forms are let off.
bool printsOnly(const Words& args) {
  return hasWord(args, {"--print", "-p", "--dry-run", "-n", "--help", "-h", "--preview"}) || hasShortLetter(args, 'n');
}

// The command is the first word left once the global options are gone, and its own options are
// looked up in `rest`. Whatever matches no branch, a plain "update" included, ends as safe.
RiskAssessment hg(const Words& all, bool privileged) {
  const auto args = withoutHgGlobalOptions(all);
  if (args.empty()) return RiskAssessment::safe;
  const auto& sub = args.front();
  const Words rest(args.begin() + 1, args.end());
  const auto note = privilegeNote(privileged);
  if (sub == "strip" || sub == "debugstrip" || sub == "prune" || sub == "obsolete") {
    if (hasWord(rest, {"--help", "-h"})) return RiskAssessment::safe;
    return lastingWith(Tier::destructive,
                       "Removes commits from the repository's history — the work in them can be lost.", note);
  }
  if (sub == "rollback") {
    if (printsOnly(rest)) return RiskAssessment::safe;
    return lastingWith(Tier::destructive, "Undoes the last commit or pull — what it brought in is gone.", note);
  }
  if (sub == "purge" || sub == "clean") {
    if (printsOnly(rest)) return RiskAssessment::safe;
    return lastingWith(Tier::destructive, "hg purge deletes untracked files for good.", note);
  }
  // Only the clean form is reported, since it overwrites local edits.
  if ((sub == "update" || sub == "up" || sub == "checkout" || sub == "co") &&
      (hasWord(rest, {"--clean"}) || hasShortLetter(rest, 'C'))) {
    return lastingWith(Tier::destructive, kDiscards, note);
  }
  // Reverting named files with backups kept matches none of these options and falls through to
  // safe.
  if (sub == "revert" &&
      (hasWord(rest, {"--all", "--no-backup"}) || hasShortLetter(rest, 'a') || hasShortLetter(rest, 'C'))) {
    if (printsOnly(rest)) return RiskAssessment::safe;
    // "revert -a" keeps backups and gets the undoable caution; "revert -a -C" and "revert -C file"
    // skip them and are destructive. Testing `noBackup` first keeps the milder answer from
    // covering the second case.
    const bool noBackup = hasWord(rest, {"--no-backup"}) || hasShortLetter(rest, 'C');
    if (noBackup) return lastingWith(Tier::destructive, kDiscards, note);
    return undoable("Discards local changes — hg keeps the old files beside them as .orig.", note);
  }
  return RiskAssessment::safe;
}

// "^/" is svn's shorthand for the repository root, as in "^/branches/old", so it acts on the
// server just as a full URL does.
bool isRepositoryUrl(std::string_view operand) {
  return operand.find("://") != std::string_view::npos || text::startsWith(operand, "^/");
}

// The subcommand is the first operand, while options are looked up in all of `args`, so they count
// wherever they stand.
RiskAssessment svn(const Words& args, bool privileged) {
  const auto ops = operandsOf(args);
  if (ops.empty()) return RiskAssessment::safe;
  const auto& sub = ops.front();
  const Words targets(ops.begin() + 1, ops.end());
  const auto note = privilegeNote(privileged);
  if (hasWord(args, {"--help", "-h"})) return RiskAssessment::safe;
  if (sub == "delete" || sub == "del" || sub == "remove" || sub == "rm") {
    // One URL among the targets is enough, and the first one is named in the finding. Deleting
    // working-copy paths only schedules the change until a commit, so it goes on to safe.
    const auto url = std::find_if(targets.begin(), targets.end(),
                                  [](const std::string& t) { return isRepositoryUrl(t); });
    if (url != targets.end()) {
      return lastingWith(
          Tier::destructive,
          "Deletes " + *url +
              " in the repository at once — a commit everyone receives, made without a working copy to check first.",
          note);
    }
  }
  if (sub == "revert") {
    // "." or "./" counts as the whole tree even without a recursive option.
    const bool tree = hasWord(args, {"-R", "--recursive", "--depth=infinity"}) ||
                      std::any_of(targets.begin(), targets.end(),
                                  [](const std::string& t) { return t == "." || t == "./"; });
    if (tree) return lastingWith(Tier::destructive, kDiscards, note);
    // Fewer files are at stake, so the tier is lower, but svn keeps no backup and the result is
    // not marked reversible.
    return lastingWith(Tier::caution, "Discards local changes to the listed files.", note);
  }
  return RiskAssessment::safe;
}

// A version taken back from a registry breaks every project that installs
// it; npm never lets the number be published again.
RiskAssessment registry(const std::string& cmd, const Words& args, bool privileged) {
  // Help and dry runs are let off here once for all four tools, before any subcommand is looked
  // at.
  const auto ops = operandsOf(args);
  if (ops.empty() || hasWord(args, {"--help", "-h", "--dry-run"})) return RiskAssessment::safe;
  const auto& sub = ops.front();
  const auto note = privilegeNote(privileged);
  // The tool and the subcommand are tested together because "yank" differs in weight: for gem it
  // takes the release away, while cargo's can be undone and has its own branch below.
  const bool unpublish = ((cmd == "npm" || cmd == "pnpm") && sub == "unpublish") || (cmd == "gem" && sub == "yank");
  if (unpublish) {
    return lastingWith(
        Tier::destructive,
        "Takes a published release back from the package registry — every project that installs it breaks.", note);
  }
  // With "--undo" the command restores the release, so it falls through to safe.
  if (cmd == "cargo" && sub == "yank" && !hasWord(args, {"--undo"})) {
    return undoable(
        "Yanks a published release — new projects can no longer depend on it (cargo yank --undo brings it back).",
        note);
  }
  return RiskAssessment::safe;
}

}  // namespace

// Picks the rule by the exact command name; a name not listed here is safe. `privileged` only adds
// a note and doesn't change the tier chosen.
RiskAssessment historyLoss(const std::string& cmd, const Words& args, bool privileged) {
  if (cmd == "hg" || cmd == "chg") return hg(args, privileged);
  if (cmd == "svn") return svn(args, privileged);
  if (cmd == "npm" || cmd == "pnpm" || cmd == "gem" || cmd == "cargo") return registry(cmd, args, privileged);
  return RiskAssessment::safe;
}

}  // namespace korvex::class_rules
