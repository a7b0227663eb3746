/*
 * Turns a proposed command into one sentence about its effect, or nullopt when there is nothing
 * useful to say. line first asks DryRunPreview what kind of preview the command has: a dry run
 * gives a fixed sentence, while a listed scope goes through blastRadius and is worded by
 * blastRadiusLine. Commands whose targets depend on shell expansion get a warning instead, so that
 * an unknown scope is not shown as an empty one.
 */
#include "KorvexCore/AgentStepPreview.hpp"

#include "KorvexSafety/Lexicon/CommandLexicon.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

// Braces are not counted here; hasUnresolvedShellExpansion looks for those.
bool isGlob(const std::string& s) { return s.find_first_of("*?[") != std::string::npos; }

std::string shellExpansionLine(const std::string& phrase) {
  return "\u26A0\uFE0E Can't preview the scope (shell expansion) \u2014 this may " + phrase + " files.";
}

}  // namespace

const std::string& AgentStepPreview::dryRunAvailableLine() {
  static const std::string text = "Dry-run available \u2014 preview the effect before running.";
  return text;
}

// The result is placed after "Would", "may" and "nothing to", so a new phrase must read well in
// all three.
std::string AgentStepPreview::action(std::string_view verb) {
  if (verb == "rm" || verb == "rmdir") return "delete";
  if (verb == "mv") return "move";
  if (verb == "chmod") return "change permissions on";
  return "affect";
}

// Expects a non-empty list, which both callers check first; an empty one would count as allGlobs
// because 0 equals 0. A target without a glob character is taken as a symlinked folder, so
// {"*.log", "link"} has one glob out of two and is mixed.
AgentStepPreview::UnenumerableKind AgentStepPreview::unenumerableKind(const std::vector<std::string>& targets) {
  std::size_t globs = 0;
  for (const auto& t : targets)
    if (isGlob(t)) ++globs;
  if (globs == targets.size()) return UnenumerableKind::allGlobs;
  if (globs == 0) return UnenumerableKind::symlinkedFolders;
  return UnenumerableKind::mixed;
}

bool AgentStepPreview::hasUnresolvedShellExpansion(std::string_view command) {
  for (const auto& argument : CommandLexicon::arguments(command)) {
    // Options are skipped, so only operands such as `$DIR/x` or `{a,b}` count.
    if (text::startsWith(argument, "-")) continue;
    if (argument.find_first_of("$`{") != std::string::npos) return true;
  }
  return false;
}

std::optional<std::string> AgentStepPreview::line(std::string_view command, const std::optional<std::string>& cwd,
                                                  const PreviewFileSystem& fileSystem) {
  const auto kind = DryRunPreview::previewKind(command);
  if (!kind) {
    // The dry-run preview declines a line the shell would expand; for the
    // verbs whose scope it lists, that is worth saying, not silence.
    const std::string verb = CommandLexicon::verb(command).value_or("");
    const bool listed = verb == "rm" || verb == "rmdir" || verb == "mv" || verb == "chmod";
    if (listed && hasUnresolvedShellExpansion(command)) return shellExpansionLine(action(verb));
    return std::nullopt;
  }
  if (*kind == DryRunPreview::PreviewKind::dryRun) return dryRunAvailableLine();
  const auto radius = DryRunPreview::blastRadius(command, cwd, fileSystem, pathLimit);
  if (!radius) return std::nullopt;
  // A target like `$DIR/x` may be missing only because it was looked up unexpanded. Without this
  // case the user would read "nothing to delete" for a command that may well delete files.
  if (radius->paths.empty() && !radius->missingTargets.empty() && radius->unexpandedGlobs.empty() &&
      hasUnresolvedShellExpansion(command)) {
    return shellExpansionLine(action(radius->verb));
  }
  return blastRadiusLine(*radius);
}

std::optional<std::string> AgentStepPreview::blastRadiusLine(const DryRunPreview::BlastRadius& radius) {
  // The mv branch further down dereferences destination, so this return has to come first.
  if (radius.verb == "mv" && !radius.destination) return std::nullopt;
  const std::string phrase = action(radius.verb);
  const std::size_t n = radius.paths.size();
  const std::size_t m = radius.missingTargets.size();
  const bool unexpanded = !radius.unexpandedGlobs.empty();
  if (n == 0) {
    // Unexpanded targets are checked before missing ones, since "nothing to delete" would be wrong
    // while part of the scope is unknown.
    if (unexpanded) {
      const char* what = "globs or symlinked folders";
      switch (unenumerableKind(radius.unexpandedGlobs)) {
        case UnenumerableKind::allGlobs: what = "globs"; break;
        case UnenumerableKind::symlinkedFolders: what = "symlinked folder"; break;
        case UnenumerableKind::mixed: break;
      }
      return "\u26A0\uFE0E Can't preview the full scope (" + std::string(what) + ") \u2014 this may " + phrase +
             " files.";
    }
    if (m > 0) return "Targets not found \u2014 nothing to " + phrase + ".";
    return std::nullopt;
  }
  // For rm with three paths and one missing target the result is "Would delete 3 paths (1 target
  // not found)."; a truncated list turns the count into "at least".
  std::string out = "Would " + phrase + (radius.truncated ? " at least " : " ") + std::to_string(n) + " " +
                    (n == 1 ? "path" : "paths");
  if (radius.verb == "mv") out += " \u2192 " + *radius.destination;
  if (m > 0) out += " (" + std::to_string(m) + " " + (m == 1 ? "target" : "targets") + " not found)";
  if (unexpanded) {
    switch (unenumerableKind(radius.unexpandedGlobs)) {
      case UnenumerableKind::allGlobs: out += " \u26A0\uFE0E plus unexpanded globs (scope may be larger)"; break;
      case UnenumerableKind::symlinkedFolders:
        out += " \u26A0\uFE0E plus symlinked folders (scope may be larger)";
        break;
      case UnenumerableKind::mixed:
        out += " \u26A0\uFE0E plus unexpanded globs or symlinked folders (scope may be larger)";
        break;
    }
  }
  out += ".";
  return out;
}

}  // namespace korvex
