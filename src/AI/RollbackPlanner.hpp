#pragma once
// How to take a command's change back: an inverse command (a rename, a new
// folder, a commit, a branch switch), a backup to run first (deleting one file
// or folder), or nothing. Only git, rm, mv and mkdir are understood, behind
// sudo or doas at most; a line with pipes, lists or redirections gets no plan.
// Everything here is a pure function of the text, except that a backup's name
// is chosen so that it never lands on something that already exists.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "KorvexSafety/Gate/GateDecision.hpp"
#include "KorvexSafety/Gate/VettedCommand.hpp"

namespace korvex {

enum class RollbackKind { inverse, backupFirst, none };

struct RollbackPlan {
  RollbackKind kind = RollbackKind::none;
  std::optional<std::string> command;
  std::string note;

  static const RollbackPlan none;

  bool hasSuggestion() const { return command.has_value(); }
  std::optional<std::string> backupCommand() const {
    return kind == RollbackKind::backupFirst ? command : std::nullopt;
  }
  bool operator==(const RollbackPlan&) const = default;
};

namespace RollbackPlanner {

// Answers whether a path, as the command wrote it, already names something.
using NameTaken = std::function<bool(const std::string& path)>;

inline constexpr std::string_view kCheckoutNote = "Returns to the branch you were on before this checkout.";
inline constexpr std::string_view kCommitNote = "Undoes the commit but keeps your changes staged.";
inline constexpr std::string_view kResetHardNote =
    "git reset --hard can't be undone — it permanently discards uncommitted changes. Commit or stash first if unsure.";
inline constexpr std::string_view kRemoveNote =
    "Run this FIRST to keep a copy — rm bypasses the Trash and can't be undone.";
inline constexpr std::string_view kMoveNote = "Moves the file back to its original name.";
inline constexpr std::string_view kMakeDirNote = "Removes the directory you just created (only if it's empty).";

// `home` stands in for the user's home folder (tests); `nameTaken` steers the
// backup away from existing names ("x.bak", then "x.bak.1", …).
RollbackPlan plan(std::string_view line, const NameTaken& nameTaken = {},
                  const std::optional<std::string>& home = std::nullopt);

// A NameTaken that asks the file system, relative paths read from `cwd`.
NameTaken takenOnDisk(std::string cwd, const std::optional<std::string>& home = std::nullopt);

// A command's operands, in order: every word after "--", and before it each
// word that is no option ("-" alone is one).
std::vector<std::string> positionalTargets(const std::vector<std::string>& args);
// Trailing slashes off, "/" itself kept.
std::string stripTrailingSlash(std::string path);

// A word unchanged when every byte is one of [A-Za-z0-9_@%+=:,./-], else in
// single quotes with each inner quote written '\''.
std::string quoteWord(std::string_view word);
// As quoteWord, keeping a leading "~/" outside the quotes so the shell still
// expands the home folder.
std::string quotePath(std::string_view path);

}  // namespace RollbackPlanner

// The gate's verdict on a backup command, turned into run it or refuse.
struct BackupThenRunOutcome {
  struct Run {
    VettedCommand command;
    bool operator==(const Run&) const = default;
  };
  // `reason` is written to sit inside a sentence: lower case, no full stop.
  struct Refuse {
    std::string reason;
    bool operator==(const Refuse&) const = default;
  };
  std::variant<Run, Refuse> value;
  bool operator==(const BackupThenRunOutcome&) const = default;

  // A backup that would need its own confirmation is refused: it is never run
  // behind a second prompt the user did not ask for.
  static BackupThenRunOutcome decide(const GateDecision& backupGate);
  static bool isEligible(bool agentRunning, bool runbookRunning) { return !agentRunning && !runbookRunning; }
};

}  // namespace korvex
