/*
 * Checks DryRunPreview, which turns a typed shell line into a preview of its effect: either a
 * variant of the command that only reports, or a list of the paths it would touch. The first tests
 * compare string results from tables; the later ones share a fixture that builds a real tree in a
 * temporary folder and compare the listed paths in order. Disk access goes through a
 * PreviewFileSystem argument, so a wrapper can count folder listings or make a folder refuse to be
 * read. A null result means no preview is offered, which is different from a preview with no
 * paths.
 */
#include "KorvexSafety/Gate/DryRunPreview.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using DP = DryRunPreview;
using Paths = std::vector<std::string>;

// Where the flag goes depends on the tool: rsync and make take it right after the program word,
// git push and npm install at the end. Leading blanks are kept, but trailing ones are dropped
// before appending, so "GIT Push  " becomes "GIT Push --dry-run".
TEST(DryRunPreviewTest, DryRunVariants) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"rsync -av a b", "rsync --dry-run -av a b"},
      {"  rsync -av src/ dst/", "  rsync --dry-run -av src/ dst/"},
      {"rsync -avn a b", std::nullopt},
      {"rsync --dry-run a b", std::nullopt},
      {"make -k", "make -n -k"},
      {"/usr/bin/make all", "/usr/bin/make -n all"},
      {"gmake", "gmake -n"},
      {"make --just-print", std::nullopt},
      {"make --recon", std::nullopt},
      {"make --dry-run=yes", std::nullopt},
      {"git push origin main", "git push origin main --dry-run"},
      {"GIT Push  \n", std::nullopt},  // a line feed is never previewed
      {"GIT Push  ", "GIT Push --dry-run"},
      {"git status", std::nullopt},
      {"git -C repo push", std::nullopt},
      {"git", std::nullopt},
      {"git push -- x", std::nullopt},
      {"git push --dry-run", std::nullopt},
      {"npm install lodash", "npm install lodash --dry-run"},
      {"npm install -- lodash", std::nullopt},
      {"npm test", std::nullopt},
      {"git push | tee log", std::nullopt},
      {"git push $(remote)", std::nullopt},
      {"git push `remote`", std::nullopt},
      {"rsync a <(b)", std::nullopt},
      {"git push\nrm -rf /", std::nullopt},
      {"ls -la", std::nullopt},
      {"", std::nullopt},
  };
  // Null covers lines that already carry the flag, even inside a cluster such as `-avn`, and lines
  // with `--`, after which an appended flag would be read as an operand. Pipes and substitutions
  // give null too: in `git push | tee log` an appended flag would reach tee while the push still
  // ran.
  for (const auto& [line, expected] : cases) EXPECT_EQ(DP::dryRunVariant(line), expected) << line;
}

TEST(DryRunPreviewTest, PreviewKinds) {
  using K = DP::PreviewKind;
  const std::vector<std::pair<std::string, std::optional<K>>> cases = {
      {"rm -rf build", K::blastRadius},
      {"rm -rf", std::nullopt},
      {"rm", std::nullopt},
      {"rsync -av a b", K::dryRun},
      {"git push | tee log", std::nullopt},
      {"git push $(remote)", std::nullopt},
      {"chmod -R 755 dir", K::blastRadius},
      {"mv a b", K::blastRadius},
      {"RMDIR x", K::blastRadius},
      {"cp a b", std::nullopt},
      {"sudo rm -rf x", std::nullopt},
      {"rm x; ls", std::nullopt},
      // Words the shell expands at run time: no preview rather than "not found".
      {"rm -rf $BUILD", std::nullopt},
      {"rm -rf \"${DIR}/x\"", std::nullopt},
      {"rm ~alice/x", std::nullopt},
      {"rm {a,b}", std::nullopt},
      {"rm *(.)", std::nullopt},
      {"rm a\nb", std::nullopt},
      {"rm ~/x $HOME/y ${HOME}/z", K::blastRadius},
  };
  // The verb is matched without regard to case, and at least one operand is needed: `rm -rf` alone
  // has nothing to list. The final row is the counterpart to the expansion rows, since `~/`,
  // `$HOME` and `${HOME}` can be resolved before the shell runs.
  for (const auto& [line, expected] : cases) EXPECT_EQ(DP::previewKind(line), expected) << line;
}

TEST(DryRunPreviewTest, PathArithmetic) {
  testing::TempDir home;
  // The expected values below are built from this folder, so the guard has to live until the last
  // expectation.
  testing::ScopedHome scoped(home.path());
  const std::string h = home.path().string();
  // Works on the text alone: the `.` and the empty part vanish and `..` removes `c`, which leaves
  // /a/b/d. At the root a further `..` has nothing to remove and is absorbed.
  EXPECT_EQ(DP::canonicalizeAbsolute("/a/./b//c/../d"), "/a/b/d");
  EXPECT_EQ(DP::canonicalizeAbsolute("/.."), "/");
  EXPECT_EQ(DP::canonicalizeAbsolute(""), "/");
  EXPECT_EQ(DP::canonicalizeAbsolute("a/b"), "/a/b");
  EXPECT_EQ(DP::resolve("../b", "/a/x"), "/a/b");
  // Without a working directory, a relative path is resolved against the root.
  EXPECT_EQ(DP::resolve("a/b", std::nullopt), "/a/b");
  EXPECT_EQ(DP::resolve("~/x", "/w"), h + "/x");
  EXPECT_EQ(DP::resolve("$HOME/x", "/w"), h + "/x");
  EXPECT_EQ(DP::resolve("${HOME}/x", "/w"), h + "/x");
  EXPECT_EQ(DP::expandHome("~"), h);
  // A tilde counts as home only at the start of the path.
  EXPECT_EQ(DP::expandHome("src/~"), "src/~");
  // An operand that fixes its own start, by a slash or by home, has the root as its base, and
  // leading blanks do not make it relative. Other operands take the working directory in canonical
  // form, or the root if there is none.
  EXPECT_EQ(DP::targetBase("  /x", "/w"), "/");
  EXPECT_EQ(DP::targetBase("~/x", "/w"), "/");
  EXPECT_EQ(DP::targetBase("$HOME/x", "/w"), "/");
  EXPECT_EQ(DP::targetBase("x", "/w/./v/"), "/w/v");
  EXPECT_EQ(DP::targetBase("x", std::nullopt), "/");
  for (const char* s : {"*", "a?", "[x]"}) EXPECT_TRUE(DP::hasGlobMeta(s)) << s;
  EXPECT_FALSE(DP::hasGlobMeta("a-b{c}"));
}

TEST(DryRunPreviewTest, GlobMatching) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"a.log", "*.log", true},
      {"a.log", "*.txt", false},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"cb", "[!a]b", true},
      {"ab", "[!a]b", false},
      {"cb", "[^a]b", true},
      {"]", "[]]", true},
      {"-", "[a-]", true},
      {"a", "[a-]", true},
      {"b", "[a-]", false},
      {"a[", "a[", true},
      {"a[", "a[!", false},
      {"[!", "[!", true},
      {"q", "[a-z]", true},
      {"Q", "[a-z]", false},
      {"abc", "a**c", true},
      {"", "*", true},
      {"x", "", false},
      {"ABC", "abc", false},
      // By user-perceived character: a letter with its combining mark is one.
      {"e\u0301", "?", true},
      {"ae\u0301b", "a?b", true},
      {"\xff", "?", true},
      {"a\xff", "a\xff", true},
      {"line\nfeed", "line?feed", true},
  };
  // The name comes first, the pattern second, and the match must cover the whole name. An unclosed
  // `[` is an ordinary character, `]` right after the opening bracket is a member, and so is a
  // trailing `-`. A `?` takes all three bytes of "e" plus its combining mark, yet also a single
  // byte that is not valid UTF-8.
  for (const auto& [name, pattern, expected] : cases)
    EXPECT_EQ(DP::globMatches(name, pattern), expected) << name << " ~ " << pattern;
}

// Hostile patterns stay linear or bounded by the name: these would take
// hours with a scan per "[" or a backtracking matcher, and overflow the
// stack with a recursive one.
TEST(DryRunPreviewTest, HostilePatternsStayBounded) {
  // 255 bytes is the usual limit for one file name, so this is about the longest name a pattern
  // meets in practice.
  const std::string name(255, 'a');
  EXPECT_FALSE(DP::globMatches(name, std::string(200'000, '[')));
  std::string stars;
  // Each `*a` pair needs its own "a", and the name has only 255 for 100,000 pairs, so the match
  // must fail.
  for (int i = 0; i < 100'000; ++i) stars += "*a";
  EXPECT_FALSE(DP::globMatches(name, stars + "c"));
  EXPECT_FALSE(DP::globMatches(name, std::string(300'000, 'a')));
  EXPECT_TRUE(DP::globMatches(name, "*a*a*a*a*a*a*a*a*a*a*"));
  // The name has no "b", so a plain backtracking matcher would try every way of sharing out the
  // letters between the stars before giving up.
  EXPECT_FALSE(DP::globMatches(name, "a*a*a*a*a*a*a*a*a*a*b*c"));
}

// Real files in a temporary folder; `root` is canonical, so no ancestor of
// it is a link unless the test makes one.
class BlastRadiusTest : public ::testing::Test {
 protected:
  BlastRadiusTest() : root(stdfs::canonical(dir.path()).string()) {}
  // Creates the parent folders as well, so `touch("build/a/x.o")` is enough to make `build` and
  // `build/a`.
  void touch(const std::string& rel) {
    const stdfs::path p = stdfs::path(root) / rel;
    stdfs::create_directories(p.parent_path());
    testing::writeFile(p, "x");
  }
  void mkdir(const std::string& rel) { stdfs::create_directories(stdfs::path(root) / rel); }
  // Joins by plain text, so names with odd bytes reach the expected value unchanged.
  std::string at(const std::string& rel) const { return root + "/" + rel; }
  // Runs the line with `root` as the working directory. The default limit is above the largest
  // tree built here, 401 paths, so a test that wants truncation passes its own.
  std::optional<DP::BlastRadius> radius(const std::string& line, std::size_t limit = 1000) const {
    return DP::blastRadius(line, root, fs, limit);
  }

  // Must stay declared before `root`: members are initialised in declaration order, and `root` is
  // computed from this folder's path.
  testing::TempDir dir;
  std::string root;
  DefaultPreviewFileSystem fs;
};

TEST_F(BlastRadiusTest, RecursiveRemovalListsTheTreeDepthFirst) {
  touch("build/b.o");
  touch("build/a/x.o");
  touch("build/.hidden");
  touch("keep.c");
  const auto r = radius("rm -rf build");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->verb, "rm");
  EXPECT_TRUE(r->recursive);
  // A folder's sorted entries are listed together before the walk goes down into a subfolder,
  // which is why `build/b.o` comes ahead of `build/a/x.o`.
  EXPECT_EQ(r->paths, (Paths{at("build"), at("build/.hidden"), at("build/a"), at("build/b.o"), at("build/a/x.o")}));
  EXPECT_TRUE(r->missingTargets.empty());
  EXPECT_FALSE(r->truncated);
  EXPECT_FALSE(r->destination);

  // Without a recursive flag a folder counts as one path and its contents are not walked.
  const auto plain = radius("rm build keep.c");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->recursive);
  EXPECT_EQ(plain->paths, (Paths{at("build"), at("keep.c")}));
}

TEST_F(BlastRadiusTest, LimitAndMissingTargets) {
  for (const char* f : {"x", "y", "z"}) touch(f);
  auto r = radius("rm x y z", 2);
  EXPECT_EQ(r->paths, (Paths{at("x"), at("y")}));
  EXPECT_TRUE(r->truncated);

  // With `z` gone, the two remaining files fit the limit of 2 exactly. The missing operand is
  // reported separately and does not count as truncation.
  stdfs::remove(at("z"));
  r = radius("rm x y z", 2);
  EXPECT_EQ(r->paths, (Paths{at("x"), at("y")}));
  EXPECT_EQ(r->missingTargets, Paths{at("z")});
  EXPECT_FALSE(r->truncated);

  // Operands are compared after resolution, so `x` and `./x` are the same path and appear once.
  EXPECT_EQ(radius("rm x x ./x")->paths, Paths{at("x")});
  // A glob without matches is reported as a missing target, while one with a wildcard in a folder
  // part is not expanded and is handed back as it stands.
  EXPECT_EQ(radius("rm *.tmp")->missingTargets, Paths{at("*.tmp")});
  EXPECT_EQ(radius("rm */x")->unexpandedGlobs, Paths{at("*/x")});
  // A known verb without operands gives an empty result rather than null; null is for verbs such
  // as cp that have no path list.
  EXPECT_EQ(DP::blastRadius("rm -rf", root, fs, 1000), (DP::BlastRadius{"rm", true, {}, {}, {}, std::nullopt, false}));
  EXPECT_EQ(DP::blastRadius("rm etc-nowhere", std::nullopt, fs, 1000)->missingTargets, Paths{"/etc-nowhere"});
  EXPECT_FALSE(DP::blastRadius("cp x y", root, fs, 1000));
}

TEST_F(BlastRadiusTest, GlobsSortAndSkipHiddenNames) {
  for (const char* f : {"b.log", "a.log", ".hidden.log", "c.txt"}) touch(f);
  // A leading dot must be written out in the pattern, as in the shell, so `*.log` passes over
  // `.hidden.log`.
  EXPECT_EQ(radius("rm *.log")->paths, (Paths{at("a.log"), at("b.log")}));
  EXPECT_EQ(radius("rm .*")->paths, Paths{at(".hidden.log")});
  EXPECT_EQ(radius("rm " + root + "/?.txt")->paths, Paths{at("c.txt")});
}

TEST_F(BlastRadiusTest, MoveAndChmod) {
  for (const char* f : {"a", "b", "ref", "file", "dir/inner"}) touch(f);
  auto r = radius("mv a b c");
  EXPECT_EQ(r->paths, (Paths{at("a"), at("b")}));
  // With two or more operands the last is the destination and stays out of `paths`; a lone operand
  // is treated as a source.
  EXPECT_EQ(r->destination, at("c"));
  r = radius("mv a");
  EXPECT_EQ(r->paths, Paths{at("a")});
  EXPECT_FALSE(r->destination);

  r = radius("chmod -R 755 dir");
  EXPECT_EQ(r->verb, "chmod");
  EXPECT_EQ(r->paths, (Paths{at("dir"), at("dir/inner")}));
  // The first operand is normally the mode and must not be listed as a path. Here the mode comes
  // in another form: `-N` and `-w` stand in for it, and `--reference` uses up the next word,
  // `ref`. After `--`, `644` is still taken as the mode.
  EXPECT_EQ(radius("chmod -N file")->paths, Paths{at("file")});
  EXPECT_EQ(radius("chmod --reference ref file")->paths, Paths{at("file")});
  EXPECT_EQ(radius("chmod -w file")->paths, Paths{at("file")});
  EXPECT_EQ(radius("chmod -v -- 644 file")->paths, Paths{at("file")});
}

TEST_F(BlastRadiusTest, SymbolicLinksAreListedNeverEntered) {
  touch("real/inside");
  stdfs::create_directory_symlink(at("real"), at("link"));
  // The trailing slash makes the path mean the folder behind the link, so it is set aside without
  // being walked. Without the slash, the link itself is what rm removes.
  auto r = radius("rm -r link/");
  EXPECT_EQ(r->unexpandedGlobs, Paths{at("link")});
  EXPECT_TRUE(r->paths.empty());
  r = radius("rm -r link");
  EXPECT_EQ(r->paths, Paths{at("link")});

  // A folder behind a linked ancestor, reached by an absolute path.
  mkdir("real/sub");
  r = DP::blastRadius("rm -r " + at("link/sub"), std::nullopt, fs, 1000);
  EXPECT_EQ(r->unexpandedGlobs, Paths{at("link/sub")});
  // Null signals that the glob was not expanded because of the link, as opposed to an empty list,
  // which means no matches.
  EXPECT_EQ(DP::expandGlob(at("link/*"), std::nullopt, fs), std::nullopt);
  EXPECT_TRUE(DP::hasSymlinkAncestor(at("link/sub/x"), "/", fs));
  EXPECT_FALSE(DP::hasSymlinkAncestor(at("link/sub"), at("link"), fs));  // the base is not examined
  EXPECT_FALSE(DP::hasSymlinkAncestor(at("link"), "/", fs));             // nor the path itself

  // Loops: links that point at each other, and one back up the tree.
  stdfs::create_symlink(at("loop-b"), at("loop-a"));
  stdfs::create_symlink(at("loop-a"), at("loop-b"));
  stdfs::create_directory_symlink(root, at("real/up"));
  r = radius("rm -r real loop-a");
  // `real/up` leads back to `root`, so entering it would never end; it is listed as an entry and
  // left there. `loop-a` is listed even though it cannot be resolved to a file.
  EXPECT_EQ(r->paths, (Paths{at("real"), at("real/inside"), at("real/sub"), at("real/up"), at("loop-a")}));
  EXPECT_FALSE(r->truncated);

  // A dangling link is still removed by rm.
  stdfs::create_symlink(at("gone"), at("dangling"));
  EXPECT_EQ(radius("rm dangling")->paths, Paths{at("dangling")});
}

TEST_F(BlastRadiusTest, HostileNamesAndDeepTrees) {
  touch("odd/line\nfeed");
  touch("odd/bad\xff\xfe");
  touch("odd/-rf");
  auto r = radius("rm -r odd");
  // Names pass through byte for byte, and the order follows the bytes: the hyphen sorts before the
  // letters.
  EXPECT_EQ(r->paths, (Paths{at("odd"), at("odd/-rf"), at("odd/bad\xff\xfe"), at("odd/line\nfeed")}));
  EXPECT_EQ(radius("rm odd/line?feed")->paths, Paths{at("odd/line\nfeed")});

  std::string deep = "deep";
  for (int i = 0; i < 400; ++i) deep += "/d";
  mkdir(deep);
  r = radius("rm -r deep");
  // `deep` itself plus 400 nested folders gives 401, and the deepest one comes last.
  EXPECT_EQ(r->paths.size(), 401u);
  EXPECT_EQ(r->paths.back(), at(deep));

  for (int i = 0; i < 30; ++i) touch("wide/f" + std::to_string(i));
  r = radius("rm -r wide deep", 10);
  // `wide` alone would yield 31 paths, so the limit is reached within the first operand.
  EXPECT_EQ(r->paths.size(), 10u);
  EXPECT_TRUE(r->truncated);
}

// What a real file system cannot show: how often each folder is listed, and
// folders that refuse to be read (the tests run as root).
class ScriptedFileSystem final : public PreviewFileSystem {
 public:
  // Keeps only a reference, so the wrapped file system must outlive this object; the tests pass
  // the fixture's own.
  explicit ScriptedFileSystem(const PreviewFileSystem& real) : real_(real) {}
  bool exists(const std::string& p) const override { return real_.exists(p); }
  bool isDirectory(const std::string& p) const override { return real_.isDirectory(p); }
  // A path scripted as unreadable answers false without asking the disk, so it is taken for a
  // plain folder rather than a link.
  bool isSymlink(const std::string& p) const override { return !unreadable.contains(p) && real_.isSymlink(p); }
  std::vector<std::string> directoryEntries(const std::string& p) const override {
    // Counted before the refusal, so attempts on unreadable folders show up as well.
    ++listings[p];
    return unreadable.contains(p) ? std::vector<std::string>{} : real_.directoryEntries(p);
  }
  std::set<std::string> unreadable;
  mutable std::map<std::string, int> listings;

 private:
  const PreviewFileSystem& real_;
};

TEST_F(BlastRadiusTest, EachFolderIsWalkedOnce) {
  touch("tree/a/b/c");
  ScriptedFileSystem scripted(fs);
  std::string line = "rm -r tree/a";
  for (int i = 0; i < 200; ++i) line += " tree tree/a/b";
  const auto r = DP::blastRadius(line, root, scripted, 1000);
  // `tree/a` has already been listed with its contents when `tree` comes up, so `tree` adds only
  // itself, and the 200 repeats add nothing.
  EXPECT_EQ(r->paths, (Paths{at("tree/a"), at("tree/a/b"), at("tree/a/b/c"), at("tree")}));
  for (const auto& [path, count] : scripted.listings) EXPECT_EQ(count, 1) << path;
}

TEST_F(BlastRadiusTest, UnreadableFoldersListAsEmpty) {
  touch("locked/secret");
  touch("open/file");
  ScriptedFileSystem scripted(fs);
  scripted.unreadable.insert(at("locked"));
  const auto r = DP::blastRadius("rm -r locked open", root, scripted, 1000);
  // The locked folder is still listed because it would itself be removed; only its contents are
  // unknown. The walk then goes on to `open`.
  EXPECT_EQ(r->paths, (Paths{at("locked"), at("open"), at("open/file")}));
  EXPECT_EQ(DP::expandGlob("locked/*", root, scripted), Paths{});
}

}  // namespace
}  // namespace korvex
