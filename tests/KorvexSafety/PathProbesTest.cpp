// The lexicon's path probes on a fixture tree with links inside it and out
// of it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "KorvexSafety/Lexicon/CommandLexicon.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
namespace L = CommandLexicon;
using K = L::PathKind;

// Works on two real folders on disk: inside holds the tree under test, outside stands for any
// place beyond it, so a link can lead out of the root. The tests read the tree and create nothing
// in it, which lets them all share this layout.
class PathProbes : public ::testing::Test {
 protected:
  // Both roots are canonicalised first. The expected values are built from these strings, so if
  // the temporary folder were itself reached through a link, the resolved answers would not match
  // an uncanonical prefix.
  PathProbes() : root(stdfs::canonical(inside.path()).string()), elsewhere(stdfs::canonical(outside.path()).string()) {
    stdfs::create_directories(at("src/lib"));
    testing::writeFile(at("src/main.c"), "int main;");
    testing::writeFile(stdfs::path(elsewhere) / "secret.txt", "s");
    stdfs::create_directory(stdfs::path(elsewhere) / "dir");
    stdfs::create_symlink(at("src/main.c"), at("to-main"));
    stdfs::create_directory_symlink(at("src"), at("to-src"));
    stdfs::create_symlink(stdfs::path(elsewhere) / "secret.txt", at("out-file"));
    stdfs::create_directory_symlink(stdfs::path(elsewhere) / "dir", at("out-dir"));
    // Nothing ever creates nowhere. The link itself exists while its target does not, which is the
    // difference between dangling and a plain missing name.
    stdfs::create_symlink(at("nowhere"), at("dangling"));
    ::mkfifo(at("pipe").c_str(), 0600);
  }
  // Joins text only and resolves nothing, so at("to-src") still names the link and not the folder
  // it leads to.
  std::string at(const std::string& name) const { return root + "/" + name; }

  // Must stay declared before root and elsewhere: members are initialised in declaration order,
  // and the constructor reads these two paths to set the strings.
  testing::TempDir inside, outside;
  std::string root, elsewhere;
};

// Each row gives a path as written and the resolved path with its kind.
TEST_F(PathProbes, ProbeAnswers) {
  struct Case {
    std::string path;
    L::ProbedPath expected;
  };
  // Links are followed before a later .. is applied: out-dir/../x becomes elsewhere/dir/.. and
  // then elsewhere/x, where cancelling the text alone would give root/x. A missing tail is kept
  // behind the resolved part, so to-src/new/x becomes root/src/new/x. The dangling link keeps its
  // own path and counts as nonRegular, not missing.
  const Case cases[] = {
      {"src/main.c", {root + "/src/main.c", K::regularFile}},
      {"./src//lib/", {root + "/src/lib", K::directory}},
      {"src/missing", {root + "/src/missing", K::missing}},
      {"src/../src/main.c", {root + "/src/main.c", K::regularFile}},
      {"to-main", {root + "/src/main.c", K::regularFile}},
      {"to-src", {root + "/src", K::directory}},
      {"to-src/new/x", {root + "/src/new/x", K::missing}},
      {"out-file", {elsewhere + "/secret.txt", K::regularFile}},
      {"out-dir/../x", {elsewhere + "/x", K::missing}},
      {"out-dir", {elsewhere + "/dir", K::directory}},
      {"dangling", {root + "/dangling", K::nonRegular}},
      {"pipe", {root + "/pipe", K::nonRegular}},
      {"/", {"/", K::directory}},
      {root + "/src", {root + "/src", K::directory}},
  };
  for (const auto& c : cases) EXPECT_EQ(L::probe(c.path, root), c.expected) << c.path;
  EXPECT_EQ(L::realpathOfExisting(at("to-src")), root + "/src");
  // A dangling link has no real path, although probe still reports it as something present.
  EXPECT_FALSE(L::realpathOfExisting(at("dangling")));
  EXPECT_FALSE(L::realpathOfExisting(at("nothing")));
}

TEST_F(PathProbes, CreateTargets) {
  // With none of a, b and c on disk, the anchor is the root and the three names are listed in the
  // order they would be made.
  const auto abc = L::resolveCreateTarget("a/b/c", root);
  EXPECT_EQ(abc, (L::CreateResolution{root, true, {"a", "b", "c"}, false, K::missing, root + "/a/b/c"}));

  const auto file = L::resolveCreateTarget("src/main.c", root);
  EXPECT_TRUE(file.toCreate.empty());
  EXPECT_EQ(file.leafKind, K::regularFile);
  EXPECT_FALSE(file.anchorIsDir);

  EXPECT_EQ(L::resolveCreateTarget("/", root), (L::CreateResolution{"/", true, {}, false, K::directory, "/"}));

  // The link's name is still listed for creation although the link exists, so
  // leafIsExistingSymlink is what tells this case from a new name.
  const auto dangling = L::resolveCreateTarget("dangling", root);
  EXPECT_EQ(dangling.toCreate, std::vector<std::string>{"dangling"});
  EXPECT_TRUE(dangling.leafIsExistingSymlink);
  EXPECT_EQ(dangling.leafKind, K::nonRegular);
  EXPECT_EQ(dangling.canonicalAnchor, root);

  // As x does not exist, the .. is kept as a component and not cancelled against it. A caller has
  // to test each component, and the check below turns this one down.
  const auto dots = L::resolveCreateTarget("x/../y", root);
  EXPECT_EQ(dots.toCreate, (std::vector<std::string>{"x", "..", "y"}));
  EXPECT_FALSE(L::isPlainCreatableComponent(dots.toCreate[1]));

  // An existing path under a link to a folder elsewhere is anchored where
  // the link leads, not where it was written.
  const auto through = L::resolveCreateTarget("out-dir/new", root);
  EXPECT_EQ(through.canonicalAnchor, elsewhere + "/dir");
  EXPECT_EQ(through.toCreate, std::vector<std::string>{"new"});
  EXPECT_TRUE(L::resolveCreateTarget("to-main", root).leafIsExistingSymlink);
}

TEST(PathProbeRules, ComponentsOptionsAndSecrets) {
  // Three dots are an ordinary file name; only one or two dots have a meaning of their own.
  for (const std::string c : {"a", "...", "a b"}) EXPECT_TRUE(L::isPlainCreatableComponent(c)) << c;
  for (const std::string c : {"", ".", "..", "a/b"}) EXPECT_FALSE(L::isPlainCreatableComponent(c)) << c;
  EXPECT_EQ(L::safeCreateOptions("mkdir"), (StringSet{"-p", "--parents", "-v", "--verbose"}));
  const StringSet touch{"-a", "-c", "--no-create", "-m", "-v", "--verbose"};
  EXPECT_EQ(L::safeCreateOptions("touch"), touch);
  // The lookup is case-sensitive: MKDIR does not get mkdir's options but the same set as touch.
  EXPECT_EQ(L::safeCreateOptions("MKDIR"), touch);
  // Built by hand, so the answer depends on the names alone and no such folder has to exist.
  L::CreateResolution ssh{"/home/u", true, {".ssh", "k"}, false, K::missing, "/home/u/.ssh/k"};
  EXPECT_TRUE(L::anyCreatedComponentSensitive(ssh));
  L::CreateResolution notes{"/home/u", true, {"notes"}, false, K::missing, "/home/u/notes"};
  EXPECT_FALSE(L::anyCreatedComponentSensitive(notes));
}

}  // namespace
}  // namespace korvex
