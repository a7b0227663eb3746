/*
 * Checks a stack that offers the inverse of the newest agent step, and one-line forecasts of what
 * a command would touch. The stack test takes one object through recording and consuming, so its
 * checks depend on their order. The forecast tests read command text against a real temporary
 * tree, then fill in a result by hand to reach the longer wordings. The commands are not run: "rm
 * a b" leaves a in place for the next row.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "KorvexCore/AgentStepPreview.hpp"
#include "KorvexCore/AgentUndoStack.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using Entry = AgentUndoStack::Entry;

TEST(AgentUndoStack, ArmsOnlyTheNewestStep) {
  AgentUndoStack stack;
  EXPECT_EQ(stack.lastEntry(), nullptr);
  EXPECT_FALSE(stack.lastUndo());
  EXPECT_FALSE(stack.consumeLast());
  EXPECT_FALSE(stack.hasUndo());

  const Entry made{1, "mkdir build", "rmdir build", std::nullopt, "/a"};
  stack.record(made);
  EXPECT_EQ(stack.lastUndo(), "rmdir build");
  // Without an argument the folder is ignored. With one it must equal the recorded folder, and an
  // unknown folder does not match a recorded one.
  EXPECT_EQ(stack.lastUndo(std::string("/a")), "rmdir build");
  EXPECT_FALSE(stack.lastUndo(std::string("/b")));
  EXPECT_FALSE(stack.lastUndo(std::nullopt));
  EXPECT_EQ(stack.consumeLast(), made);
  EXPECT_FALSE(stack.consumeLast());
  // Consuming disarms the undo but keeps the entry in the history.
  EXPECT_EQ(*stack.lastEntry(), made);

  stack.record(made);
  // A step without an inverse disarms the stack. The mkdir below it is not offered instead, since
  // undoing that would skip over the newer step.
  stack.record({2, "WRITE_FILE: /a/x", std::nullopt, "File writes have no shell inverse.", "/a"});
  EXPECT_FALSE(stack.lastUndo());
  EXPECT_FALSE(stack.hasUndo());
  EXPECT_FALSE(stack.consumeLast());
  EXPECT_EQ(stack.entries().size(), 3u);

  // A stack built from saved entries is armed at once, and an entry without a folder can be undone
  // wherever the caller is.
  AgentUndoStack restored({{3, "mv a b", "mv b a", std::nullopt, std::nullopt}});
  EXPECT_EQ(restored.lastUndo(std::string("/anywhere")), "mv b a");
  EXPECT_EQ(restored.lastUndo(std::nullopt), "mv b a");
  restored.invalidate();
  EXPECT_FALSE(restored.hasUndo());
  EXPECT_FALSE(AgentUndoStack(std::vector<Entry>{}).newestArmed());
}

TEST(AgentStepPreview, LinesOnARealTree) {
  testing::TempDir dir;
  // The expected move line contains this folder, so links in the temporary path are resolved
  // first.
  const auto root = std::filesystem::canonical(dir.path());
  testing::writeFile(root / "a", "1");
  testing::writeFile(root / "b", "2");
  std::filesystem::create_directories(root / "big");
  // 1100 files exceed the 1000 at which the expected text turns to "at least".
  for (int i = 0; i < 1100; ++i) testing::writeFile(root / "big" / std::to_string(i), "");
  std::filesystem::create_directories(root / "sub" / "x");
  std::filesystem::create_directory_symlink(root / "sub", root / "link");
  const std::string cwd = root.string();
  const DefaultPreviewFileSystem fs;
  struct Case {
    std::string command;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {"git push", AgentStepPreview::dryRunAvailableLine()},
      {"ls", std::nullopt},
      {"rm a b", "Would delete 2 paths."},
      {"rm a gone", "Would delete 1 path (1 target not found)."},
      {"rm -r big", "Would delete at least 1000 paths."},
      {"mv a b sub", "Would move 2 paths \u2192 " + cwd + "/sub."},
      {"mv a", std::nullopt},
      {"chmod 644 $FILE", "\u26A0\uFE0E Can't preview the scope (shell expansion) \u2014 this may change permissions "
                          "on files."},
      {"chmod 644 missing", "Targets not found \u2014 nothing to change permissions on."},
      {"rm */x", "\u26A0\uFE0E Can't preview the full scope (globs) \u2014 this may delete files."},
      {"rm -r link/", "\u26A0\uFE0E Can't preview the full scope (symlinked folder) \u2014 this may delete files."},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentStepPreview::line(c.command, cwd, fs), c.line) << c.command;
}

TEST(AgentStepPreview, BlastRadiusTails) {
  DryRunPreview::BlastRadius r;
  r.verb = "rm";
  r.paths = {"/p/a"};
  r.missingTargets = {"x", "y"};
  // The trailing slash marks link/ as a symlinked folder, while *.o counts as a glob.
  r.unexpandedGlobs = {"*.o", "link/"};
  EXPECT_EQ(AgentStepPreview::blastRadiusLine(r),
            "Would delete 1 path (2 targets not found) \u26A0\uFE0E plus unexpanded globs or symlinked folders "
            "(scope may be larger).");
  r.unexpandedGlobs = {"link/"};
  r.missingTargets.clear();
  EXPECT_EQ(AgentStepPreview::blastRadiusLine(r),
            "Would delete 1 path \u26A0\uFE0E plus symlinked folders (scope may be larger).");
  r.verb = "chown";
  r.paths.clear();
  r.unexpandedGlobs = {"a*", "link/"};
  // No counted paths but some unexpanded entries must give a warning, not a count of zero. Once
  // those are gone too, there is no line.
  EXPECT_EQ(AgentStepPreview::blastRadiusLine(r),
            "\u26A0\uFE0E Can't preview the full scope (globs or symlinked folders) \u2014 this may affect files.");
  r.unexpandedGlobs.clear();
  EXPECT_FALSE(AgentStepPreview::blastRadiusLine(r));
}

}  // namespace
}  // namespace korvex
