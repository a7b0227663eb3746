#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "AI/RollbackPlanner.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace RP = RollbackPlanner;
constexpr const char* kHome = "/home/ada";

struct PlanCase {
  std::string line;
  RollbackKind kind;
  std::optional<std::string> command;
};

TEST(RollbackPlannerTest, PlansOnlyTheFormsItUnderstands) {
  const PlanCase cases[] = {
      {"", RollbackKind::none, std::nullopt},
      {"ls | rm x", RollbackKind::none, std::nullopt},
      {"rm a && rm b", RollbackKind::none, std::nullopt},
      {"mv a b > log", RollbackKind::none, std::nullopt},
      {"rm x < y", RollbackKind::none, std::nullopt},
      {"echo x", RollbackKind::none, std::nullopt},
      {"rm notes.txt", RollbackKind::backupFirst, "cp -a -- notes.txt notes.txt.bak"},
      {"rm -rf build/", RollbackKind::backupFirst, "cp -a -- build build.bak"},
      {"rm a b", RollbackKind::none, std::nullopt},
      {"rm *.log", RollbackKind::none, std::nullopt},
      {"rm ~", RollbackKind::none, std::nullopt},
      {"rm ~/", RollbackKind::none, std::nullopt},
      {"rm /home/ada", RollbackKind::none, std::nullopt},
      {"rm /", RollbackKind::none, std::nullopt},
      {"rm -rf /usr/", RollbackKind::none, std::nullopt},
      {"rm /usr/../etc", RollbackKind::none, std::nullopt},
      {"rm /usr/local/x", RollbackKind::backupFirst, "cp -a -- /usr/local/x /usr/local/x.bak"},
      {"rm 'my file'", RollbackKind::backupFirst, "cp -a -- 'my file' 'my file.bak'"},
      {"rm \"it's\"", RollbackKind::backupFirst, "cp -a -- 'it'\\''s' 'it'\\''s.bak'"},
      {"rm ~/notes.txt", RollbackKind::backupFirst, "cp -a -- ~/notes.txt ~/notes.txt.bak"},
      {"rm '~/my notes'", RollbackKind::backupFirst, "cp -a -- ~/'my notes' ~/'my notes.bak'"},
      {"rm -- -f", RollbackKind::backupFirst, "cp -a -- -f -f.bak"},
      // Line feeds, non-ASCII bytes and every shell-special character are quoted.
      {"rm $'a\\nb'", RollbackKind::backupFirst, "cp -a -- 'a\nb' 'a\nb.bak'"},
      {"rm 'caf\xC3\xA9'", RollbackKind::backupFirst, "cp -a -- 'caf\xC3\xA9' 'caf\xC3\xA9.bak'"},
      {"rm 'a{b}'", RollbackKind::backupFirst, "cp -a -- 'a{b}' 'a{b}.bak'"},
      {"rm 'a^b'", RollbackKind::backupFirst, "cp -a -- 'a^b' 'a^b.bak'"},
      {"rm u@h:x,y%z+1=2", RollbackKind::backupFirst, "cp -a -- u@h:x,y%z+1=2 u@h:x,y%z+1=2.bak"},
      // Only the shell knows what these name.
      {"rm \"$DIR\"", RollbackKind::none, std::nullopt},
      {"rm `pick`", RollbackKind::none, std::nullopt},
      {"sudo rm x", RollbackKind::backupFirst, "cp -a -- x x.bak"},
      {"sudo -u admin rm x", RollbackKind::backupFirst, "cp -a -- x x.bak"},
      {"/usr/bin/sudo -E --user admin rm x", RollbackKind::backupFirst, "cp -a -- x x.bak"},
      {"sudo", RollbackKind::none, std::nullopt},
      {"doas mkdir d", RollbackKind::inverse, "rmdir d"},
      {"mv a b", RollbackKind::inverse, "mv b a"},
      {"mv -- -a b", RollbackKind::inverse, "mv -- b -a"},
      {"mv 'a b' c", RollbackKind::inverse, "mv c 'a b'"},
      {"mv x /dev/null", RollbackKind::none, std::nullopt},
      {"mv a b c", RollbackKind::none, std::nullopt},
      {"mv *.c src", RollbackKind::none, std::nullopt},
      {"mkdir -p a/b/", RollbackKind::inverse, "rmdir a/b"},
      {"mkdir -- -d", RollbackKind::inverse, "rmdir -- -d"},
      {"mkdir a b", RollbackKind::none, std::nullopt},
      {"mkdir /etc", RollbackKind::none, std::nullopt},
      {"git checkout main", RollbackKind::inverse, "git checkout -"},
      {"git checkout src/main.c", RollbackKind::none, std::nullopt},
      {"git checkout ./x", RollbackKind::none, std::nullopt},
      {"git checkout -- x", RollbackKind::none, std::nullopt},
      {"git checkout -b new", RollbackKind::none, std::nullopt},
      {"git switch -c new", RollbackKind::none, std::nullopt},
      {"git switch main", RollbackKind::inverse, "git switch -"},
      {"git commit -m x", RollbackKind::inverse, "git reset --soft HEAD~1"},
      {"git commit --amend", RollbackKind::none, std::nullopt},
      {"git reset HEAD~1", RollbackKind::none, std::nullopt},
      {"git status", RollbackKind::none, std::nullopt},
  };
  for (const auto& c : cases) {
    const RollbackPlan p = RP::plan(c.line, {}, kHome);
    EXPECT_EQ(p.kind, c.kind) << c.line;
    EXPECT_EQ(p.command, c.command) << c.line;
    EXPECT_EQ(p.backupCommand().has_value(), c.kind == RollbackKind::backupFirst) << c.line;
  }
}

TEST(RollbackPlannerTest, NotesSayWhatTheAdviceDoes) {
  EXPECT_EQ(RP::plan("rm x", {}, kHome).note, RP::kRemoveNote);
  EXPECT_EQ(RP::plan("git switch main", {}, kHome).note, RP::kCheckoutNote);
  EXPECT_EQ(RP::plan("git commit -m x", {}, kHome).note, RP::kCommitNote);
  EXPECT_EQ(RP::plan("mv a b", {}, kHome).note, RP::kMoveNote);
  EXPECT_EQ(RP::plan("mkdir d", {}, kHome).note, RP::kMakeDirNote);
  const RollbackPlan hard = RP::plan("git reset --hard", {}, kHome);
  EXPECT_EQ(hard, (RollbackPlan{RollbackKind::none, std::nullopt, std::string(RP::kResetHardNote)}));
  EXPECT_FALSE(hard.hasSuggestion());
  EXPECT_EQ(RP::plan("ls", {}, kHome), RollbackPlan::none);
}

TEST(RollbackPlannerTest, BackupNeverLandsOnAnExistingName) {
  const std::set<std::string> taken = {"build.bak", "build.bak.1"};
  const auto p = RP::plan(
      "rm -rf build", [&](const std::string& n) { return taken.contains(n); }, kHome);
  EXPECT_EQ(p.command, "cp -a -- build build.bak.2");
  // Nothing free at all: no advice rather than an overwrite.
  EXPECT_EQ(RP::plan(
                "rm x", [](const std::string&) { return true; }, kHome),
            RollbackPlan::none);
}

TEST(RollbackPlannerTest, TakenOnDiskSeesFilesFoldersAndDanglingLinks) {
  testing::TempDir dir;
  const auto& root = dir.path();
  std::filesystem::create_directory(root / "build.bak");
  std::filesystem::create_symlink(root / "nowhere", root / "build.bak.1");
  std::ofstream(root / "home-file.bak") << "x";
  const auto taken = RP::takenOnDisk(root.string(), root.string());
  EXPECT_TRUE(taken("build.bak"));
  EXPECT_TRUE(taken("build.bak.1"));
  EXPECT_FALSE(taken("build.bak.2"));
  EXPECT_TRUE(taken("~/home-file.bak"));
  EXPECT_TRUE(taken((root / "home-file.bak").string()));
  EXPECT_EQ(RP::plan("rm -rf build", taken, root.string()).command, "cp -a -- build build.bak.2");
}

TEST(BackupThenRunOutcomeTest, RunsOnlyWhatTheGateAllowsOutright) {
  SecurityGate gate(std::make_shared<const SecurityValidator>(), SecurityConfiguration(true, false, false, false, {}),
                    SafetyProfile::personal);
  const GateDecision allowed = gate.evaluate("cp -a -- x x.bak", GateEnforcement::always, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<GateDecision::Allow>(allowed.value));
  const auto run = BackupThenRunOutcome::decide(allowed);
  ASSERT_TRUE(std::holds_alternative<BackupThenRunOutcome::Run>(run.value));
  EXPECT_EQ(std::get<BackupThenRunOutcome::Run>(run.value).command,
            std::get<GateDecision::Allow>(allowed.value).command);

  const GateDecision confirm{
      GateDecision::Confirm{std::get<GateDecision::Allow>(allowed.value).command, "W", std::nullopt}};
  EXPECT_EQ(BackupThenRunOutcome::decide(confirm),
            (BackupThenRunOutcome{BackupThenRunOutcome::Refuse{"the backup itself needs confirmation (W)"}}));
  EXPECT_EQ(BackupThenRunOutcome::decide(GateDecision{GateDecision::Block{"X", std::nullopt}}),
            (BackupThenRunOutcome{BackupThenRunOutcome::Refuse{"the backup was blocked (X)"}}));

  EXPECT_TRUE(BackupThenRunOutcome::isEligible(false, false));
  EXPECT_FALSE(BackupThenRunOutcome::isEligible(true, false));
  EXPECT_FALSE(BackupThenRunOutcome::isEligible(false, true));
}

}  // namespace
}  // namespace korvex
