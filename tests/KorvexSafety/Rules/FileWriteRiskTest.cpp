/*
 * These tests pin how a file path about to be written is resolved, classified, scored and, in some
 * cases, refused. The stages build on one another: a path is first made absolute against a root
 * and a home, its location is then judged, and the assessment turns that location and an exists
 * flag into a tier with findings. Rejection is a separate question with its own answer, where
 * nullopt means the path is acceptable. Root and home are passed in on each call, so the results
 * don't depend on the machine's real folders.
 */
#include <gtest/gtest.h>

#include "KorvexSafety/Rules/FileWriteRisk.hpp"

namespace korvex {
namespace {

using L = FileWriteRisk::Location;
// The root lies outside the home folder, so a "~/" path can't count as inside the project unless a
// test passes another root.
constexpr const char* kRoot = "/work/proj";
constexpr const char* kHome = "/home/u";

TEST(FileWriteRisk, CanonicalPath) {
  struct Case {
    const char* path;
    const char* root;
    const char* canonical;
  };
  // Surplus ".." steps stop at "/": four of them from /work/proj use up two components and leave
  // "/x". A tilde expands only alone or before a slash, so "~other/x" stays an ordinary name under
  // the root.
  const Case cases[] = {
      {"notes.md", kRoot, "/work/proj/notes.md"},
      {"./a/../b.txt", kRoot, "/work/proj/b.txt"},
      {"../../../../x", kRoot, "/x"},
      {"~", kRoot, "/home/u"},
      {"~/.ssh//config", kRoot, "/home/u/.ssh/config"},
      {"~other/x", kRoot, "/work/proj/~other/x"},
      {"/", kRoot, "/"},
      {"a", "/", "/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileWriteRisk::canonicalPath(c.path, c.root, kHome), c.canonical) << c.path;
}

TEST(FileWriteRisk, Locations) {
  struct Case {
    const char* path;
    L location;
  };
  // Protection outranks being inside the root, as src/.git/config shows. Matching ignores case,
  // and shared leading letters are not enough: /lib64/ld.so is protected while /library2/x is not.
  // The home folder itself is protected, yet ~/Documents/x.txt is merely outside.
  const Case cases[] = {
      {"notes.md", L::insideRoot},
      {"./a/../b.txt", L::insideRoot},
      {"/WORK/Proj/x", L::insideRoot},
      {"../other/x.txt", L::outsideRoot},
      {"/tmp/x", L::outsideRoot},
      {"~/Documents/x.txt", L::outsideRoot},
      {"~/.ssh/config", L::protectedSystem},
      {"~/.SSH/config", L::protectedSystem},
      {"~", L::protectedSystem},
      {"/home/u/", L::protectedSystem},
      {"/usr/local/bin/tool", L::protectedSystem},
      {"/private/tmp/x", L::protectedSystem},
      {"/System", L::protectedSystem},
      {"/", L::protectedSystem},
      {"/lib64/ld.so", L::protectedSystem},
      {"/proc/self/mem", L::protectedSystem},
      {"/dev/sda", L::protectedSystem},
      {"/sys/kernel/x", L::protectedSystem},
      {"/run/x", L::protectedSystem},
      {"/srv/www", L::protectedSystem},
      {"/library2/x", L::outsideRoot},
      {"~/.local/share/Korvex/security-audit.jsonl", L::protectedSystem},
      {"~/.local/share/korvex/x", L::protectedSystem},
      {"~/.local/share/other/x", L::outsideRoot},
      {"~/.config/Korvex/config.json", L::protectedSystem},
      {"~/.bashrc", L::protectedSystem},
      {"~/.config/fish/config.fish", L::protectedSystem},
      {"src/.git/config", L::protectedSystem},
      {"repo.git/hooks/pre-commit", L::protectedSystem},
      {"x.git", L::insideRoot},
      {"x.git/readme", L::insideRoot},
  };
  for (const auto& c : cases) EXPECT_EQ(FileWriteRisk::location(c.path, kRoot, kHome), c.location) << c.path;
  // A root of "/" would contain every path, so it is not allowed to make "/a" count as inside.
  EXPECT_EQ(FileWriteRisk::location("/a", "/", kHome), L::outsideRoot);
  // Inside a project that lives in the home folder.
  EXPECT_EQ(FileWriteRisk::location("~/code/p/x", "/home/u/code/p", kHome), L::insideRoot);
}

TEST(FileWriteRisk, Assessments) {
  using Tier = RiskAssessment::Tier;
  auto a = FileWriteRisk::assess("notes.md", false, kRoot, kHome);
  EXPECT_EQ(a, (RiskAssessment{Tier::caution, {"Creates a new file: notes.md."}, true, std::nullopt}));
  a = FileWriteRisk::assess("notes.md", true, kRoot, kHome);
  EXPECT_EQ(a, (RiskAssessment{Tier::destructive, {"Overwrites an existing file: notes.md."}, false, std::nullopt}));
  // Findings quote the path as the caller wrote it, "../x", not the resolved "/work/x".
  a = FileWriteRisk::assess("../x", false, kRoot, kHome);
  EXPECT_EQ(a.findings[0], "Writes outside the project directory: ../x.");
  a = FileWriteRisk::assess("src/.git/config", false, kRoot, kHome);
  EXPECT_EQ(a.tier, Tier::irreversible);
  EXPECT_EQ(a.findings[0],
            "Writes inside .git — hooks and config there run as code on your next git command: src/.git/config.");
  // The file exists here, but the full comparison allows just the location finding, with no
  // overwrite finding beside it.
  a = FileWriteRisk::assess("/etc/passwd", true, kRoot, kHome);
  EXPECT_EQ(a, (RiskAssessment{
                   Tier::irreversible, {"Writes to a protected system location: /etc/passwd."}, false, std::nullopt}));
}

TEST(FileWriteRisk, Rejections) {
  struct Case {
    const char* path;
    std::optional<std::string> reason;
  };
  const std::string invisible = "Path contains a control or invisible formatting character.";
  // The literals are split because a hex escape takes in every hex digit that follows: "\x8bb"
  // would be read as one oversized escape. A tab is the control character that passes.
  const Case cases[] = {
      {"   ", "Empty file path."},
      {"", "Empty file path."},
      {"a\nb", invisible},
      {"a\xe2\x80\x8b"
       "b",
       invisible},
      {"a\xe2\x80\x8f"
       "b",
       invisible},
      {"a\xe2\x80\xa8"
       "b",
       invisible},
      {"a\xc2\x9b"
       "b",
       invisible},
      {"a\tb", std::nullopt},
      {".", "Refuses to write over the project root itself."},
      {"/work/proj", "Refuses to write over the project root itself."},
      {"sub/..", "Refuses to write over the project root itself."},
      {"notes.md", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FileWriteRisk::targetRejection(c.path, kRoot, kHome), c.reason) << c.path;
  // The explicit length keeps the bytes after the NUL, since a plain C string would end at "a".
  EXPECT_EQ(FileWriteRisk::targetRejection(std::string_view("a\0b", 3), kRoot, kHome), "Path contains a NUL byte.");
}

}  // namespace
}  // namespace korvex
