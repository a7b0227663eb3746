/*
 * Checks when undo may be offered, which commands count as leaving state unchanged, how paths are
 * resolved, and which inverse command is recorded for a step. The inverse tests work on a real
 * temporary directory that is arranged to look as it would after the command, because the policy
 * inspects the result and not the state before. Where the step cannot be shown to be exactly
 * reversible, the entry has no inverse.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AI/RollbackPlanner.hpp"
#include "Command/Agent/AgentUndoPolicy.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using Phase = AgentRun::Phase;

TEST(AgentUndoPolicyTest, UndoWaitsForAnEndedRunAndAnIdleShell) {
  EXPECT_TRUE(AgentUndoAvailability::canOfferUndo(Phase{Phase::Stopped{}}, false));
  EXPECT_FALSE(AgentUndoAvailability::canOfferUndo(Phase{Phase::Stopped{}}, true));
  EXPECT_TRUE(AgentUndoAvailability::canOfferUndo(Phase{Phase::Finished{""}}, false));
  // A paused run or one awaiting approval has not ended, so undo stays unavailable even with an
  // idle shell.
  for (const Phase& p : {Phase{Phase::Running{}}, Phase{Phase::Thinking{}}, Phase{Phase::AwaitingApproval{}},
                         Phase{Phase::PausedOnFailure{}}})
    EXPECT_FALSE(AgentUndoAvailability::canOfferUndo(p, false));
}

TEST(AgentUndoPolicyTest, StateNeutralCommands) {
  struct Case {
    const char* command;
    bool expected;
  };
  // Programs are accepted by bare name or from /bin and /usr/bin, not from other directories.
  // Pipes and variables rule a command out, and git's subcommand must come straight after "git":
  // "git log -p" passes, "git -p log" does not.
  const Case cases[] = {
      {"ls -la", true},
      {"/bin/ls", true},
      {"/usr/bin/wc -l a", true},
      {"hostname", false},
      {"date", false},
      {"rg foo", false},
      {"file x", false},
      {"ls | wc -l", false},
      {"cat $HOME/x", false},
      {"/opt/homebrew/bin/ls", false},
      {"./wc", false},
      {"git status", true},
      {"git log -p", true},
      {"git -p log", false},
      {"git commit -m x", false},
      {"", false},
      {"mkdir x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentUndoPolicy::isStateNeutral(c.command), c.expected) << c.command;
}

TEST(AgentUndoPolicyTest, ResolvesLikeTheShellWrote) {
  EXPECT_EQ(AgentUndoPolicy::resolve("~", "/w", "/home/u"), "/home/u");
  EXPECT_EQ(AgentUndoPolicy::resolve("~/a/../b", "/w", "/home/u"), "/home/u/b");
  EXPECT_EQ(AgentUndoPolicy::resolve("/x/./y/", "/w", "/home/u"), "/x/y");
  // Three steps up from the two-level /w/a stop at the root.
  EXPECT_EQ(AgentUndoPolicy::resolve("../../..", "/w/a", "/home/u"), "/");
  EXPECT_EQ(AgentUndoPolicy::resolve("b", "/w/a", "/home/u"), "/w/a/b");
}

class AgentUndoEntryTest : public ::testing::Test {
 protected:
  // Resolves symbolic links in the temporary path, so cwd is the directory's real location.
  void SetUp() override { cwd = fs::canonical(dir.path()).string(); }
  AgentUndoStack::Entry entry(const std::string& command, int exit = 0) {
    return AgentUndoPolicy::entry(3, command, exit, cwd, disk);
  }
  testing::TempDir dir;
  std::string cwd;
  DefaultPreviewFileSystem disk;
};

TEST_F(AgentUndoEntryTest, InversesOnlyWhereTheyReverseTheStep) {
  fs::create_directory(cwd + "/build");
  auto made = entry("mkdir build");
  EXPECT_EQ(made.inverse, "rmdir build");
  EXPECT_EQ(made.note, std::string(RollbackPlanner::kMakeDirNote));
  EXPECT_EQ(made.stepIndex, 3);
  EXPECT_EQ(made.cwd, cwd);
  EXPECT_FALSE(entry("mkdir build", 1).inverse) << "a failed step";
  EXPECT_FALSE(AgentUndoPolicy::entry(3, "mkdir build", 0, std::nullopt, disk).inverse);
  // Each may have done more, less or something other than a plain inverse would undo: -p can
  // create several directories or none, -n and -i can leave the file unmoved, and --dry-run
  // commits nothing.
  for (const char* none : {"mkdir -p a/b", "mkdir --parents a", "sudo mkdir x", "doas mv a b", "mv -n a b", "mv -i a b",
                           "mv --interactive=always a b", "mv a b c", "git commit --dry-run", "git switch -f main",
                           "git checkout -B x", "git switch --discard-changes main"})
    EXPECT_FALSE(entry(none).inverse) << none;

  // Only b.txt exists, as after a successful move.
  testing::writeFile(cwd + "/b.txt", "x");
  EXPECT_EQ(entry("mv a.txt b.txt").inverse, "mv b.txt a.txt");
  fs::create_directory(cwd + "/dir");
  // Swapping the operands would give "mv dir a.txt", which renames the whole directory.
  testing::writeFile(cwd + "/dir/a.txt", "x");
  EXPECT_FALSE(entry("mv a.txt dir").inverse) << "moved into an existing directory";
  EXPECT_FALSE(entry("mv b.txt gone.txt").inverse) << "the move did not land";

  EXPECT_EQ(entry("git commit -m msg").inverse, "git reset --soft HEAD~1");
  EXPECT_EQ(entry("git switch main").inverse, "git switch -");
  EXPECT_EQ(entry("git checkout feature").inverse, "git checkout -");
  // With a file called feature present, the checkout may have restored that file without switching
  // branches, and "git checkout -" would then leave the current branch.
  testing::writeFile(cwd + "/feature", "x");
  EXPECT_FALSE(entry("git checkout feature").inverse) << "a file of that name was checked out";
}

}  // namespace
}  // namespace korvex
