/*
 * Tables of shell commands are checked here against the policy that decides which of them may run
 * without a person's approval. The answer depends on the command text, its risk tier, the trust
 * and step-through switches, whether the model is local, and what exists on disk, so the fixture
 * builds a small real folder tree. The allowed helper fills in the most common arguments, and each
 * test states only what it varies. The last test passes split git arguments directly to the check
 * for read-only use.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Command/Agent/AgentAutoRunPolicy.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using Tier = RiskAssessment::Tier;

// A run root holding a.txt, notes.txt, .gitignore, .env and src/, beside a
// folder outside it.
class AgentAutoRunPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Symbolic links in the temporary path are resolved, so the root and the folder outside it are
    // both written as real paths.
    root = fs::canonical(dir.path()).string() + "/proj";
    fs::create_directories(root + "/src");
    // The folder is a sibling of the root, reached from there as ../other. Its file really exists,
    // so "cat ../other/file" is refused for its place and not for being missing.
    fs::create_directories(fs::canonical(dir.path()).string() + "/other");
    for (const char* name : {"a.txt", "notes.txt", ".gitignore", ".env"})
      testing::writeFile(root + "/" + name, "alpha\n");
    testing::writeFile(fs::canonical(dir.path()).string() + "/other/file", "x\n");
  }

  // Unless told otherwise, a command is judged as safe, from a local model, without trust or
  // step-through, and in the root itself. The policy takes stepThrough before local while this
  // helper takes it last. All are plain bools, so a mix-up would compile without a word.
  bool allowed(const std::string& command, Tier tier = Tier::safe, bool local = true, bool trust = false,
               bool stepThrough = false, std::optional<std::string> cwd = std::nullopt) {
    const std::string base = cwd ? *cwd : root;
    return AgentAutoRunPolicy::canAutoRun(command, tier, stepThrough, local, root, trust,
                                          cwd ? cwd : std::optional<std::string>(root),
                                          [&](const std::string& path) { return CommandLexicon::probe(path, base); });
  }

  testing::TempDir dir;
  std::string root;
};

TEST_F(AgentAutoRunPolicyTest, ReadsListingsAndCreatesInsideTheRoot) {
  struct Case {
    const char* command;
    bool expected;
  };
  // Many rows come in pairs that mark a boundary. "mkdir -p a/b/c" passes, but "mkdir a/b" does
  // not, as its parent is missing. "mkdir src" fails because src exists, and 7a5 is not an octal
  // mode. A git option is accepted after the subcommand, as in "git log -p", but not before it. A
  // pipe, a variable or a line break is refused even when the command starts with ls.
  const Case cases[] = {
      {"ls -la", true},
      {"ls | wc", false},
      {"cat notes.txt", true},
      {"cat missing.txt", false},
      {"cat src", false},
      {"cat ../other/file", false},
      {"cat .env", false},
      {"head -5 a.txt", true},
      {"head -n 5 a.txt", false},
      {"grep -in alpha a.txt", true},
      {"grep -r alpha .", false},
      {"grep --count alpha a.txt", true},
      {"grep --color alpha a.txt", false},
      {"rg alpha", true},
      {"cd src", true},
      {"cd", false},
      {"cd ..", false},
      {"mkdir build", true},
      {"mkdir -p a/b/c", true},
      {"mkdir a/b", false},
      {"mkdir -m 755 out", true},
      {"mkdir -m 7a5 out", false},
      {"mkdir src", false},
      {"touch a.txt", true},
      {"touch -d yesterday f", false},
      {"git status", true},
      {"git log -p", true},
      {"git -p log", false},
      {"git -c core.pager=cat log", false},
      {"git branch", true},
      {"git branch -a", true},
      {"git branch feature", false},
      {"git tag -l", true},
      {"git tag v1", false},
      {"git diff ../../other", false},
      {"git push", false},
      {"echo hi", false},
      {"ssh host ls", false},
      {"tail -f a.txt", false},
      {"ls $HOME", false},
      {"ls\nrm -rf src", false},
      {"rm -rf src", false},
      // A listing's targets are read targets too.
      {"ls src", true},
      {"ls a.txt", true},
      {"ls ../other", false},
      {"ls /etc", false},
      {"ls .env", false},
      {"ls missing", false},
      // A reader with no file would wait on the terminal's input.
      {"cat", false},
      {"head -5", false},
      {"wc -l", false},
      {"grep alpha", false},
      {"tail", false},
  };
  for (const auto& c : cases) EXPECT_EQ(allowed(c.command), c.expected) << c.command;
}

TEST_F(AgentAutoRunPolicyTest, HiddenFilesStayWithALocalModel) {
  // A hidden file such as .gitignore may be read or listed only for a local model. The .env file
  // is refused in the table above even for a local one.
  EXPECT_TRUE(allowed("cat .gitignore", Tier::safe, true));
  EXPECT_FALSE(allowed("cat .gitignore", Tier::safe, false));
  EXPECT_FALSE(allowed("ls .gitignore", Tier::safe, false));
}

// Nothing above the policy's tier runs without a person, whatever the trust
// switch; an edited step is judged on the tier of its own text.
TEST_F(AgentAutoRunPolicyTest, TiersAndTrust) {
  struct Case {
    const char* command;
    Tier tier;
    bool trust;
    bool expected;
  };
  // Trust opens one narrow door: "npm test" passes with it up to the caution tier. It does not
  // help "npm publish", "rm -rf src" even when rated safe, or "mkdir build" rated caution. Without
  // trust "ls -la" passes only as safe.
  const Case cases[] = {
      {"ls -la", Tier::safe, false, true},          {"ls -la", Tier::caution, false, false},
      {"ls -la", Tier::destructive, true, false},   {"ls -la", Tier::irreversible, true, false},
      {"npm test", Tier::caution, false, false},    {"npm test", Tier::caution, true, true},
      {"npm test", Tier::destructive, true, false}, {"npm test", Tier::safe, true, true},
      {"npm publish", Tier::caution, true, false},  {"rm -rf src", Tier::destructive, true, false},
      {"rm -rf src", Tier::safe, true, false},      {"mkdir build", Tier::caution, true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(allowed(c.command, c.tier, true, c.trust), c.expected) << c.command;
}

TEST_F(AgentAutoRunPolicyTest, StepThroughAndOutsideTheRootNeverAutoRun) {
  // Everything else is set in the command's favour, with a safe tier, a local model and trust on.
  // Each refusal therefore comes from step-through alone or from the outside folder alone.
  for (const char* command : {"ls", "pwd", "cat a.txt", "git status", "mkdir x"}) {
    EXPECT_FALSE(allowed(command, Tier::safe, true, true, true)) << command;
    EXPECT_FALSE(allowed(command, Tier::safe, true, true, false, fs::canonical(dir.path()).string() + "/other"))
        << command;
  }
  // A folder below the root still counts as inside it.
  EXPECT_TRUE(allowed("ls", Tier::safe, true, false, false, root + "/src"));
}

TEST(AgentAutoRunPolicyGit, ReadOnlyInvocations) {
  using Args = std::vector<std::string>;
  // The arguments come without the word git, and an empty list is refused. A reading subcommand is
  // not enough by itself: "--output=" makes log write a file, "-D" deletes a branch, and "-a"
  // creates a tag.
  EXPECT_FALSE(AgentAutoRunPolicy::isReadOnlyGit({}));
  EXPECT_TRUE(AgentAutoRunPolicy::isReadOnlyGit(Args{"log", "--oneline"}));
  EXPECT_FALSE(AgentAutoRunPolicy::isReadOnlyGit(Args{"--paginate", "log"}));
  EXPECT_FALSE(AgentAutoRunPolicy::isReadOnlyGit(Args{"log", "--output=/tmp/x"}));
  EXPECT_FALSE(AgentAutoRunPolicy::isReadOnlyGit(Args{"branch", "-D", "x"}));
  EXPECT_FALSE(AgentAutoRunPolicy::isReadOnlyGit(Args{"branch", "--set-upstream-to=origin/x"}));
  EXPECT_TRUE(AgentAutoRunPolicy::isReadOnlyGit(Args{"tag", "--list"}));
  EXPECT_FALSE(AgentAutoRunPolicy::isReadOnlyGit(Args{"tag", "-a", "v1"}));
}

}  // namespace
}  // namespace korvex
