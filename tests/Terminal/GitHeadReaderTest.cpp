/*
 * Builds small repositories in temporary folders and asks for the branch at a path inside them.
 * The reader climbs from the path to a git directory or a ".git" file, follows the latter, and
 * turns the HEAD it finds into a branch name, "HEAD" for a bare commit hash, or nothing. The tests
 * vary the text of HEAD, the layout on disk and the type of the files, and use no git program.
 */
#include "Terminal/GitHeadReader.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// A git directory: HEAD, objects and refs.
void makeGitDir(const stdfs::path& gitDir, std::string_view head) {
  // Missing parents are created and existing folders accepted, so gitDir can be a folder that is
  // already there, as for the bare repository.
  stdfs::create_directories(gitDir / "objects");
  stdfs::create_directories(gitDir / "refs" / "heads");
  writeFile(gitDir / "HEAD", head);
}

TEST(GitHeadReader, ParsesHead) {
  struct Case {
    std::string head;
    std::optional<std::string> branch;
  };
  const std::string hex40 = "3cf3725a9d1e4c0b7f2e8a6d5c4b3a29180f7e6d";
  // "refs/heads/" is cut from the name, while a ref elsewhere keeps its full path. White space
  // around the text is trimmed, but a second line, an inner space, a control character or invalid
  // UTF-8 refuses the whole HEAD. Names may have up to 512 bytes, and a detached hash must have 40
  // or 64 hex digits.
  const std::vector<Case> cases = {
      {"ref: refs/heads/main\n", "main"},
      {"ref: refs/heads/main\r\n", "main"},
      {"ref: refs/heads/main", "main"},
      {"  ref: refs/heads/main \t\n\n  \n", "main"},
      {"ref: refs/heads/feature/login\n", "feature/login"},
      {"ref: refs/remotes/origin/x\n", "refs/remotes/origin/x"},
      {"ref: refs/heads/\u00fcber-caf\u00e9\n", "\u00fcber-caf\u00e9"},
      {"ref: refs/heads/" + std::string(512, 'b') + "\n", std::string(512, 'b')},
      {"ref: refs/heads/" + std::string(513, 'b') + "\n", std::nullopt},
      {hex40 + "\n", "HEAD"},
      {"3CF3725A9D1E4C0B7F2E8A6D5C4B3A29180F7E6D", "HEAD"},
      {hex40 + "0123456789abcdef01234567\n", "HEAD"},  // 64 digits
      {hex40.substr(1) + "\n", std::nullopt},          // 39 digits
      {"ref:refs/heads/main\n", std::nullopt},
      {"ref: \n", std::nullopt},
      {"ref: refs/heads/my branch\n", std::nullopt},
      {"ref: refs/heads/del\x7f\n", std::nullopt},
      {"ref: refs/heads/main\nsecond line\n", std::nullopt},
      {"ref: refs/heads/bad\xff\n", std::nullopt},
      {"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // A new folder for each row, so no HEAD is left over from the row before.
    TempDir repo;
    makeGitDir(repo / ".git", c.head);
    EXPECT_EQ(GitHeadReader::branch(repo.path()), c.branch) << c.head;
  }
}

TEST(GitHeadReader, FindsTheRepositoryFromInside) {
  TempDir root;
  makeGitDir(root / ".git", "ref: refs/heads/main\n");
  stdfs::create_directories(root / "a" / "b" / "c");
  stdfs::create_directories(root / "empty" / ".git");  // passed over
  stdfs::create_symlink(root / "a" / "b", root / "link");

  // Climbs from c through b and a before it reaches the folder that holds ".git".
  EXPECT_EQ(GitHeadReader::branch(root / "a" / "b" / "c"), "main");
  EXPECT_EQ(GitHeadReader::branch(root / ".git" / "refs" / "heads"), "main");
  EXPECT_EQ(GitHeadReader::branch(root / "empty"), "main");
  EXPECT_EQ(GitHeadReader::branch(root / "link"), "main");
}

TEST(GitHeadReader, BareRepository) {
  TempDir bare;
  makeGitDir(bare.path(), "ref: refs/heads/trunk\n");
  EXPECT_EQ(GitHeadReader::branch(bare.path()), "trunk");
}

TEST(GitHeadReader, NothingOutsideADirectoryOrRepository) {
  TempDir root;
  writeFile(root / "file", "x");
  EXPECT_EQ(GitHeadReader::branch(root / "file"), std::nullopt);
  EXPECT_EQ(GitHeadReader::branch(root / "missing"), std::nullopt);
  // Since the search climbs, this relies on the temporary folder not lying inside a repository
  // itself.
  EXPECT_EQ(GitHeadReader::branch(root.path()), std::nullopt);
}

TEST(GitHeadReader, FollowsGitFilesOfWorktreesAndSubmodules) {
  TempDir root;
  makeGitDir(root / "main" / ".git", "ref: refs/heads/main\n");
  // The worktree's git folder is not itself a git directory; it is read anyway.
  stdfs::create_directories(root / "main" / ".git" / "worktrees" / "wt");
  writeFile(root / "main" / ".git" / "worktrees" / "wt" / "HEAD", "ref: refs/heads/feature\n");
  stdfs::create_directories(root / "wt" / "src");

  // The relative path counts from the folder that holds the ".git" file, here wt, and not from
  // wt/src where the search starts; from there it would lead to a folder that does not exist.
  writeFile(root / "wt" / ".git", "gitdir: ../main/.git/worktrees/wt\n");
  EXPECT_EQ(GitHeadReader::branch(root / "wt" / "src"), "feature");

  // An absolute path works too; the tab, the trailing spaces and the second line must not become
  // part of it.
  writeFile(root / "wt" / ".git", "gitdir:\t" + (root / "main" / ".git").string() + "  \nignored\n");
  EXPECT_EQ(GitHeadReader::branch(root / "wt"), "main");

  // A git file that cannot be followed stops the walk, even inside a repository.
  stdfs::create_directories(root / "main" / "sub");
  // The four rows are a blank target, a missing "gitdir:" prefix, a prefix on the second line and
  // an empty file. If the search went on to the parent, each would give "main".
  for (const std::string bad : {"gitdir:   \n", "../main/.git\n", "\ngitdir: ../.git\n", ""}) {
    writeFile(root / "main" / "sub" / ".git", bad);
    EXPECT_EQ(GitHeadReader::branch(root / "main" / "sub"), std::nullopt) << bad;
  }
}

// Only regular files are read, so a FIFO planted as HEAD or ".git" never
// blocks the reader.
TEST(GitHeadReader, NeverBlocksOnAFifo) {
  TempDir repo;
  // With objects and refs in place, HEAD is the one thing wrong with this git directory.
  stdfs::create_directories(repo / ".git" / "objects");
  stdfs::create_directories(repo / ".git" / "refs");
  // Opening a FIFO to read normally waits for a writer, and there is none, so a reader that tried
  // would hang the test. The assertion matters because a failed mkfifo would leave HEAD missing,
  // and the test would pass for the wrong reason.
  ASSERT_EQ(::mkfifo((repo / ".git" / "HEAD").c_str(), 0600), 0);
  EXPECT_EQ(GitHeadReader::branch(repo.path()), std::nullopt);

  TempDir other;
  ASSERT_EQ(::mkfifo((other / ".git").c_str(), 0600), 0);
  EXPECT_EQ(GitHeadReader::branch(other.path()), std::nullopt);
}

}  // namespace
}  // namespace korvex
