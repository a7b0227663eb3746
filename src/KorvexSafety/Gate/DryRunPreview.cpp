/*
 * Turns one command line into either a rewritten line that carries a dry-run flag or a list of the
 * paths it would touch. Both routes first turn away lines with control characters, shell operators
 * or substitutions. The kind of preview is decided from the text alone, with the dry-run form
 * tried first; the path listing parses the line again and asks the file-system view about each
 * target. One listing object serves all targets of a command, so the limit and the record of paths
 * already seen hold across them.
 */
#include "KorvexSafety/Gate/DryRunPreview.hpp"

#include <algorithm>
#include <unordered_set>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Lexicon/CommandLexicon.hpp"
#include "KorvexSafety/Lexicon/StringSet.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

const StringSet& mutatingFileVerbs() {
  static const StringSet set{"rm", "rmdir", "mv", "chmod"};
  return set;
}

const StringSet& gitDryRunSubcommands() {
  static const StringSet set{"push", "commit", "rm", "clean", "mv"};
  return set;
}

const StringSet& npmDryRunSubcommands() {
  static const StringSet set{"install", "ci", "publish", "uninstall", "update"};
  return set;
}

using Flags = SecurityValidator::ParsedArgs;

// A plain text search that ignores quoting: a quoted `$(` also counts, which costs a preview but
// never yields a wrong one.
bool containsSubstitution(std::string_view line) {
  for (std::string_view mark : {"$(", "`", "<(", ">("})
    if (line.find(mark) != std::string_view::npos) return true;
  return false;
}

// The gate refuses such a line, and the tokenizer reads a line feed as a
// blank, so a preview would describe two commands as one.
bool hasControlCharacter(std::string_view line) {
  bool found = false;
  text::forEachScalar(line, [&](char32_t c, std::size_t, std::size_t) {
    // A tab only separates words, so it is the one control character let through.
    if (c != U'\t' && text::isControl(c)) found = true;
  });
  return found;
}

// Words whose meaning the shell decides at run time in ways the preview
// cannot follow; listing them literally would report "not found" for what
// the command would in fact remove.
bool shellExpandsBeyondPreview(const std::string& word) {
  if (word.size() > 1 && word[0] == '~' && word[1] != '/') return true;  // another user's home, ~+ and ~-
  // Home forms are replaced before the search for `$`, so `$HOME/x` can pass while `$DIR/x` is
  // turned away.
  const std::string expanded = DryRunPreview::expandHome(word);
  if (expanded.find('$') != std::string::npos) return true;
  const auto open = expanded.find('{');
  // Only a `{` with a `}` somewhere after it counts: `a{b,c}` is turned away, `a{b` stays a
  // literal name.
  if (open != std::string::npos && expanded.find('}', open) != std::string::npos) return true;
  return DryRunPreview::hasGlobMeta(expanded) && expanded.find('(') != std::string::npos;  // extended globs
}

bool outsideVocabulary(std::string_view line) {
  return hasControlCharacter(line) || CommandLexicon::hasShellOperator(line) || containsSubstitution(line);
}

// Puts the flag right behind the first word, ahead of any `--`, and keeps the rest as typed: in
// `rsync -a x y` the verb ends at 5, giving `rsync --dry-run -a x y`. The clamps to the line's
// size cover a verb with nothing after it: `make` becomes `make -n`.
std::string spliceFlagAfterVerb(std::string_view line, std::string_view flag) {
  const auto start = std::min(line.find_first_not_of(" \t"), line.size());
  const auto end = std::min(line.find_first_of(" \t", start), line.size());
  std::string out(line.substr(0, end));
  out += ' ';
  out += flag;
  out += line.substr(end);
  return out;
}

// A symbolic mode may start with a dash: `-w` is a mode, while `-R` is a flag because `R` is not
// among the mode characters. The clamp keeps `substr` from throwing on an empty argument.
bool isFlagShapedChmodMode(std::string_view arg) {
  if (text::startsWith(arg, "--")) return false;
  static constexpr std::string_view modeCharacters = "rwxXstugoa+-=,01234567";
  return arg.substr(std::min<std::size_t>(1, arg.size())).find_first_not_of(modeCharacters) == std::string_view::npos;
}

// Drops the mode so that it is not taken for a file: in `-R 755 dir`, `-R` is passed over as a
// flag, `755` is erased and `-R dir` remains.
std::vector<std::string> removingChmodModeOperand(std::vector<std::string> args) {
  static constexpr std::string_view modeless = "NCEIi";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The word after `--` is the mode and the word after `--reference` is the model file; neither
    // is a target, so it is erased and the marker stays.
    if (a == "--" || a == "--reference") {
      if (i + 1 < args.size()) args.erase(args.begin() + static_cast<std::ptrdiff_t>(i + 1));
      return args;
    }
    if (text::startsWith(a, "--reference=")) return args;
    if (a.empty() || a[0] != '-' || a == "-" || isFlagShapedChmodMode(a)) {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      return args;
    }
    if (text::startsWith(a, "--")) continue;
    // With one of these letters in a short flag there is no mode to drop, so the operands all stay
    // as targets.
    if (a.find_first_of(modeless, 1) != std::string::npos) return args;
  }
  return args;
}

// The verb, flags and targets of an rm, rmdir, mv or chmod line the preview
// can follow; none otherwise.
struct FileCommand {
  std::string verb;
  Flags flags;
};

std::optional<FileCommand> fileCommand(std::string_view line) {
  if (outsideVocabulary(line)) return std::nullopt;
  const auto verb = CommandLexicon::verb(line);
  if (!verb || !mutatingFileVerbs().contains(*verb)) return std::nullopt;
  auto args = CommandLexicon::arguments(line);
  // Must come before the arguments are parsed, or the mode would end up among the positionals.
  if (*verb == "chmod") args = removingChmodModeOperand(std::move(args));
  FileCommand command{*verb, Flags(args)};
  // One target that cannot be followed drops the whole line, since a listing of the others would
  // look complete.
  for (const auto& target : command.flags.positionals)
    if (shellExpandsBeyondPreview(target)) return std::nullopt;
  return command;
}

// One listing in progress: the limit is checked before each path is taken,
// and a directory is walked at most once (a second walk would list only
// paths already seen, but could cost a whole tree for every repeated target).
class Listing {
 public:
  Listing(const PreviewFileSystem& fs, std::size_t limit) : fs_(fs), limit_(limit) {}

  // False once the limit stopped the listing.
  bool roomFor() {
    // The flag is set when a path is asked for beyond the limit, not when the limit is reached:
    // with a limit of 2, two paths leave it false and a third request sets it. It is never
    // cleared.
    if (paths.size() >= limit_) truncated = true;
    return !truncated;
  }
  void take(const std::string& path) {
    if (seen_.insert(path).second) paths.push_back(path);
  }
  // Lists what is below `root`; the caller takes `root` itself. An explicit stack replaces
  // recursion, so a deep tree cannot exhaust the call stack. A folder's entries are listed
  // together, then the last subfolder is entered first: with folders `a` and `b`, the order is
  // `a`, `b`, the contents of `b`, the contents of `a`.
  void walk(const std::string& root) {
    std::vector<std::string> stack{root};
    while (!stack.empty() && !truncated) {
      const std::string dir = std::move(stack.back());
      stack.pop_back();
      if (!walked_.insert(dir).second) continue;
      auto names = fs_.directoryEntries(dir);
      std::sort(names.begin(), names.end());
      for (const auto& name : names) {
        if (!roomFor()) return;
        std::string child = DryRunPreview::childPath(dir, name);
        take(child);
        // A directory test may follow links, so the link test is what keeps the walk inside the
        // tree.
        if (!fs_.isSymlink(child) && fs_.isDirectory(child) && !walked_.contains(child))
          stack.push_back(std::move(child));
      }
    }
  }

  std::vector<std::string> paths;
  bool truncated = false;

 private:
  const PreviewFileSystem& fs_;
  std::size_t limit_;
  std::unordered_set<std::string> seen_;
  std::unordered_set<std::string> walked_;
};

}  // namespace

std::optional<std::string> DryRunPreview::dryRunVariant(std::string_view line) {
  if (outsideVocabulary(line)) return std::nullopt;
  const auto verb = CommandLexicon::verb(line);
  if (!verb) return std::nullopt;
  const auto args = CommandLexicon::arguments(line);
  const Flags flags(args);
  const auto& s = flags.shortFlags;
  const auto& l = flags.longFlags;
  if (*verb == "rsync") {
    if (s.contains("n") || l.contains("dry-run")) return std::nullopt;
    return spliceFlagAfterVerb(line, "--dry-run");
  }
  if (*verb == "make" || *verb == "gmake") {
    if (s.contains("n") || l.contains("dry-run") || l.contains("just-print") || l.contains("recon"))
      return std::nullopt;
    return spliceFlagAfterVerb(line, "-n");
  }
  if (*verb == "git" || *verb == "npm") {
    const auto& subcommands = *verb == "git" ? gitDryRunSubcommands() : npmDryRunSubcommands();
    // The subcommand must be the first argument, so `git -C dir push` gets no variant. A `--`
    // rules it out too, because a flag added at the end would then be read as an operand.
    if (args.empty() || text::startsWith(args[0], "-") || !subcommands.contains(text::lowercase(args[0])) ||
        l.contains("dry-run") || std::find(args.begin(), args.end(), "--") != args.end())
      return std::nullopt;
    return std::string(text::trimWhitespaceAndNewlines(line)) + " --dry-run";
  }
  return std::nullopt;
}

// Consults no file system: the answer says which preview applies, not that any target exists.
std::optional<DryRunPreview::PreviewKind> DryRunPreview::previewKind(std::string_view line) {
  if (dryRunVariant(line)) return PreviewKind::dryRun;
  if (!fileCommand(line)) return std::nullopt;
  const auto args = CommandLexicon::arguments(line);
  if (std::any_of(args.begin(), args.end(), [](const std::string& a) { return !text::startsWith(a, "-"); }))
    return PreviewKind::blastRadius;
  return std::nullopt;
}

std::optional<DryRunPreview::BlastRadius> DryRunPreview::blastRadius(std::string_view line,
                                                                     const std::optional<std::string>& cwd,
                                                                     const PreviewFileSystem& fs, std::size_t limit) {
  auto command = fileCommand(line);
  if (!command) return std::nullopt;
  // Refers into `command`, which must stay in place for the rest of the function.
  const auto& flags = command->flags;
  BlastRadius result;
  result.verb = command->verb;
  result.recursive = flags.shortFlags.contains("r") || flags.shortFlags.contains("R") ||
                     flags.longFlags.contains("recursive");
  std::vector<std::string> targets = flags.positionals;
  // The last of several mv operands is where the others go: `mv a b dir` has the targets `a` and
  // `b`. A single operand stays a target.
  if (result.verb == "mv" && targets.size() >= 2) {
    result.destination = resolve(targets.back(), cwd);
    targets.pop_back();
  }

  Listing listing(fs, limit);
  for (const auto& target : targets) {
    if (listing.truncated) break;
    const std::string base = targetBase(target, cwd);
    // Globs are handled before the existence test, because a pattern is not itself a path on disk.
    // No result means it could not be expanded; an empty one means nothing matched, which counts
    // as missing.
    if (hasGlobMeta(target)) {
      const auto matches = expandGlob(target, cwd, fs);
      if (!matches) {
        result.unexpandedGlobs.push_back(resolve(target, cwd));
      } else if (matches->empty()) {
        result.missingTargets.push_back(resolve(target, cwd));
      } else {
        for (const auto& match : *matches) {
          if (!listing.roomFor()) break;
          listing.take(match);
          if (result.recursive && fs.isDirectory(match) && !fs.isSymlink(match) && !hasSymlinkAncestor(match, base, fs))
            listing.walk(match);
          if (listing.truncated) break;
        }
      }
      continue;
    }
    const std::string path = resolve(target, cwd);
    // The slash is looked for in the target as typed, since resolving drops it. `link/` means the
    // folder behind the link, not the link.
    if (text::endsWith(target, "/") && path != "/" && fs.isSymlink(path)) {
      result.unexpandedGlobs.push_back(path);
      continue;
    }
    // A dangling link is still there for rm and mv to act on.
    if (!fs.exists(path) && !fs.isSymlink(path)) {
      result.missingTargets.push_back(path);
      continue;
    }
    // False without a recursive flag, so a folder is then listed as a single path and its contents
    // are left out.
    const bool directory = result.recursive && fs.isDirectory(path);
    if (directory && hasSymlinkAncestor(path, base, fs)) {
      result.unexpandedGlobs.push_back(path);
      continue;
    }
    if (!listing.roomFor()) break;
    listing.take(path);
    if (directory && !fs.isSymlink(path)) listing.walk(path);
  }
  result.paths = std::move(listing.paths);
  result.truncated = listing.truncated;
  return result;
}

}  // namespace korvex
