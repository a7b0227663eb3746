/*
 * Decides which agent steps can be offered an undo and which commands leave the system unchanged.
 * For a finished step, `entry` takes the planner's inverse and keeps it only if flags and disk
 * state show that it would reverse what really happened; in doubt, the entry is returned without
 * one. The checks for moves look at the disk after the command has run, so they must be made
 * before anything else changes those paths. Paths are made absolute with `resolve`, against the
 * step's working directory.
 */
#include "Command/Agent/AgentUndoPolicy.hpp"

#include <algorithm>
#include <vector>

#include "AI/RollbackPlanner.hpp"
#include "Command/Agent/AgentAutoRunPolicy.hpp"
#include "KorvexSafety/Lexicon/CommandLexicon.hpp"
#include "KorvexSafety/Parser/Tokenizer.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Text.hpp"

namespace korvex {

// A live run or a busy shell could change the same files while the undo is running.
bool AgentUndoAvailability::canOfferUndo(const AgentRun::Phase& phase, bool shellBusy) {
  return phase.hasEnded() && !shellBusy;
}

namespace AgentUndoPolicy {
namespace {

using Args = std::vector<std::string>;

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// With these flags git only reports what it would commit. Undoing such a step would take back an
// earlier commit.
const StringSet& gitCommitNoCommitFlags() {
  static const StringSet set{"--dry-run", "--porcelain", "--short", "--long"};
  return set;
}

// These can discard or mix local changes, which switching back to the old branch does not restore.
const StringSet& gitSwitchDiscardOrMergeFlags() {
  static const StringSet set{"--force", "--discard-changes", "--merge"};
  return set;
}

// Drops empty parts, so `/a//b/` gives `a` and `b`, and `/` gives nothing.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    auto j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

std::string basename(std::string_view path) {
  auto parts = splitPath(path);
  return parts.empty() ? std::string(path) : parts.back();
}

using RollbackPlanner::positionalTargets;
using RollbackPlanner::stripTrailingSlash;

// Looks inside grouped short flags: `-vn` contains `n`. Long flags and a lone `-` never match.
bool shortFlagHas(const std::string& a, std::string_view letters) {
  return a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find_first_of(letters, 1) != std::string::npos;
}

bool createsParents(const Args& args) {
  for (const auto& a : args) {
    // After `--` the words are operands, even when they begin with a dash.
    if (a == "--") return false;
    if (a == "--parents") return true;
    if (shortFlagHas(a, "p")) return true;
  }
  return false;
}

// With these flags `mv` can leave the source in place and still exit with 0, so success does not
// prove a move.
bool mayNotHaveMoved(const Args& args) {
  for (const auto& a : args) {
    if (a == "--") return false;
    if (a == "--no-clobber" || a == "--interactive" || startsWith(a, "--interactive=")) return true;
    if (shortFlagHas(a, "ni")) return true;
  }
  return false;
}

std::string joinName(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Runs after the move, when a directory at the destination can mean two things. After `mv a d`, an
// entry `d/a` means that `a` went inside; without it, `d` is taken to be the renamed source.
bool movedIntoExistingDirectory(const Args& args, const std::string& cwd, const PreviewFileSystem& fs) {
  auto ops = positionalTargets(args);
  // Any other operand count is treated as a move into a directory, which refuses the undo.
  if (ops.size() != 2) return true;
  std::string dir = resolve(ops[1], cwd);
  if (!fs.isDirectory(dir)) return false;
  std::string name = basename(stripTrailingSlash(ops[0]));
  auto entries = fs.directoryEntries(dir);
  if (std::find(entries.begin(), entries.end(), name) != entries.end()) return true;
  return fs.exists(joinName(dir, name));
}

bool moveLandedOnDisk(const Args& args, const std::string& cwd, const PreviewFileSystem& fs) {
  auto ops = positionalTargets(args);
  if (ops.size() != 2) return false;
  std::string source = resolve(ops[0], cwd), destination = resolve(ops[1], cwd);
  // Symlinks are tested separately because a broken link can exist as an entry while its target
  // does not.
  const bool sourceGone = !fs.exists(source) && !fs.isSymlink(source);
  const bool destinationThere = fs.exists(destination) || fs.isSymlink(destination);
  return sourceGone && destinationThere;
}

// Cuts off a value, so `--porcelain=v2` is found as `--porcelain`.
std::string flagName(const std::string& flag) { return flag.substr(0, flag.find('=')); }

bool gitStepIsUndoable(const Args& args, const std::string& cwd, const PreviewFileSystem& fs) {
  auto sub = std::find_if(args.begin(), args.end(), [](const std::string& a) { return !startsWith(a, "-"); });
  const std::string subcommand = sub == args.end() ? std::string{} : *sub;
  Args flags;
  for (const auto& a : args)
    if (startsWith(a, "-")) flags.push_back(a);
  auto anyName = [&](const StringSet& set) {
    return std::any_of(flags.begin(), flags.end(), [&](const std::string& f) { return set.contains(flagName(f)); });
  };
  if (subcommand == "commit") return !anyName(gitCommitNoCommitFlags());
  if (subcommand == "checkout" || subcommand == "switch") {
    // These can reset an existing branch to another commit, and switching back does not return it
    // to where it was.
    for (const auto& f : flags)
      if (f == "-B" || f == "-C" || f == "--force-create") return false;
    if (anyName(gitSwitchDiscardOrMergeFlags())) return false;
    for (const auto& f : flags)
      if (shortFlagHas(f, "fm")) return false;
    if (subcommand == "switch") return true;
    Args operands;
    for (const auto& a : args)
      if (!startsWith(a, "-")) operands.push_back(a);
    // The subcommand counts as the first operand, so `git checkout` without a target is refused
    // here.
    if (operands.size() < 2) return false;
    // `checkout` takes both branches and files. If the name exists on disk the command may have
    // overwritten that file, so no undo is offered.
    return !fs.exists(resolve(operands[1], cwd));
  }
  return true;
}

}  // namespace

const StringSet& stateNeutralReaders() {
  static const StringSet set = [] {
    StringSet s = CommandLexicon::tier0AutoRunVerbs();
    // Readers in most uses, but not all: `hostname` and `date` can set system values, `file` can
    // write a compiled magic file, and `rg` can start another program.
    for (const char* v : {"hostname", "date", "file", "rg"}) s.erase(v);
    return s;
  }();
  return set;
}

const StringSet& systemToolDirectories() {
  static const StringSet set{"/bin", "/usr/bin", "/sbin", "/usr/sbin"};
  return set;
}

// Answers true only when the whole line is understood; an empty or unclear line counts as changing
// state.
bool isStateNeutral(std::string_view command) {
  std::string_view line = text::trimWhitespaceAndNewlines(command);
  if (line.empty()) return false;
  auto tokens = Tokenizer::tokenize(line);
  auto firstWord = std::find_if(tokens.begin(), tokens.end(), [](const auto& t) { return Tokenizer::isWord(t); });
  if (firstWord == tokens.end()) return false;
  // Checked on the whole line, because the first verb says nothing about what follows an operator
  // or what an expansion turns into.
  if (CommandLexicon::hasShellOperator(line) || CommandLexicon::hasExpansionMetacharacter(line) ||
      CommandLexicon::hasInlineInterpreterCode(line))
    return false;
  auto verb = CommandLexicon::verb(line);
  if (!verb) return false;
  const std::string& first = Tokenizer::textOf(*firstWord);
  if (auto slash = first.rfind('/'); slash != std::string::npos) {
    std::string dir = first.substr(0, slash), tool = first.substr(slash + 1);
    // A path is accepted only for a system tool: `/usr/bin/ls` passes, while `./ls` gives the
    // directory `.` and is refused, as it could be any program.
    if (!systemToolDirectories().contains(dir) || tool.empty() || text::lowercase(tool) != *verb) return false;
  }
  if (stateNeutralReaders().contains(*verb)) return true;
  if (*verb != "git") return false;
  return AgentAutoRunPolicy::isReadOnlyGit(CommandLexicon::arguments(line));
}

AgentUndoStack::Entry entry(std::int64_t stepIndex, const std::string& command, std::int32_t exitCode,
                            const std::optional<std::string>& cwd, const PreviewFileSystem& fileSystem) {
  // Starts without an inverse, so each early return still records the step but offers no undo for
  // it.
  AgentUndoStack::Entry e{stepIndex, command, std::nullopt, std::nullopt, cwd};
  // A failed command may have done part of its work, and without a directory its relative paths
  // cannot be resolved.
  if (exitCode != 0 || !cwd) return e;
  auto plan = RollbackPlanner::plan(command);
  if (plan.kind != RollbackKind::inverse || !plan.command) return e;
  Args words;
  for (const auto& t : Tokenizer::tokenize(command))
    if (Tokenizer::isWord(t)) words.push_back(Tokenizer::textOf(t));
  if (words.empty()) return e;
  const std::string first = basename(words[0]);
  // An inverse for a command run with raised rights would need those rights too, so none is
  // offered.
  if (first == "sudo" || first == "doas") return e;
  Args args(words.begin() + 1, words.end());
  bool take = true;
  if (first == "mkdir") {
    // `mkdir -p` also succeeds when the directory was already there, so removing it could hit one
    // that this step did not create.
    take = !createsParents(args);
  } else if (first == "git") {
    take = gitStepIsUndoable(args, *cwd, fileSystem);
  } else if (first == "mv") {
    take = !mayNotHaveMoved(args) && !movedIntoExistingDirectory(args, *cwd, fileSystem) &&
           moveLandedOnDisk(args, *cwd, fileSystem);
  }
  if (take) {
    e.inverse = plan.command;
    e.note = plan.note;
  }
  return e;
}

// Works on the text alone and does not follow symlinks. With the working directory `/a/b`, `../x`
// becomes `/a/x`.
std::string resolve(std::string_view path, std::string_view cwd, std::optional<std::string> home) {
  const std::string homeDir = home ? *home : paths::homeDirectory().string();
  std::string joined;
  if (path == "~")
    joined = homeDir;
  else if (startsWith(path, "~/"))
    joined = homeDir + std::string(path.substr(1));
  else if (startsWith(path, "/"))
    joined = std::string(path);
  else
    joined = std::string(cwd) + "/" + std::string(path);
  std::vector<std::string> out;
  for (auto& part : splitPath(joined)) {
    if (part == ".") continue;
    if (part == "..") {
      // At the root `..` has nothing to remove and is ignored, so the result never climbs above
      // `/`.
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(std::move(part));
  }
  std::string result;
  for (const auto& p : out) result += "/" + p;
  return result.empty() ? "/" : result;
}

}  // namespace AgentUndoPolicy
}  // namespace korvex
