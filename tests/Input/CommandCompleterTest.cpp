// Tab completion against real folders, hostile names among them: what is
// inserted must stay one literal word in bash, zsh and fish.
#include "Input/CommandCompleter.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using Result = CommandCompleter::Result;

// The mode is set after writing, so the umask has no say in it. The default has no execute bit,
// which makes the file a path to complete but not a command.
void touch(const stdfs::path& p, mode_t mode = 0644) {
  std::ofstream(p) << "x";
  ::chmod(p.c_str(), mode);
}

// A work folder with files, folders and a hidden name, and two command folders inside it. Their
// names start with a dot, so they turn up only when hidden names are asked for.
class CompletionFolder : public ::testing::Test {
 protected:
  CompletionFolder() {
    stdfs::create_directory(work() / "Documents");
    touch(work() / "makefile");
    touch(work() / "manual.txt");
    touch(work() / ".hidden");
    stdfs::create_directory(work() / "scripts");
    touch(work() / "screen.log");
    touch(bin() / "git", 0755);
    touch(bin() / "gitk", 0644);               // not executable
    stdfs::create_directory(bin() / "gizmo");  // a directory
    // The same name as in the first command folder; it must be listed once.
    touch(bin2() / "git", 0755);
    touch(bin2() / "gix", 0755);
    completer.pathDirectories = std::vector<std::string>{bin().string(), bin2().string()};
  }
  stdfs::path work() const { return dir_.path(); }
  // Creates the folder on first use and leaves an existing one alone, so the constructor can write
  // into it without a separate setup step.
  stdfs::path bin() const {
    stdfs::create_directories(dir_.path() / ".bin1");
    return dir_.path() / ".bin1";
  }
  stdfs::path bin2() const {
    stdfs::create_directories(dir_.path() / ".bin2");
    return dir_.path() / ".bin2";
  }
  std::optional<Result> complete(const std::string& line) const { return completer.complete(line, work().string()); }

  testing::TempDir dir_;
  CommandCompleter completer;
};

TEST_F(CompletionFolder, CommandsAndPaths) {
  // A command gets a space; the first directory with a name wins, once.
  completer.pathDirectories = std::vector<std::string>{bin().string()};
  EXPECT_EQ(complete("gi"), (Result{"git ", {"git"}}));
  completer.pathDirectories = std::vector<std::string>{bin().string(), bin2().string()};
  // git and gix share only "gi", so the line does not grow and no space follows. gitk lacks the
  // execute bit and gizmo is a directory, so neither is listed.
  EXPECT_EQ(complete("gi"), (Result{"gi", {"git", "gix"}}));
  // A directory ends in a slash with no space, so that typing can go on inside it; a finished file
  // or command gets the space.
  EXPECT_EQ(complete("cd Doc"), (Result{"cd Documents/", {"Documents"}}));
  EXPECT_EQ(complete("ls ma"), (Result{"ls ma", {"makefile", "manual.txt"}}));
  EXPECT_EQ(complete("ls mak"), (Result{"ls makefile ", {"makefile"}}));
  // Both names begin with "scr", so nothing is added. One more letter, in the next check, leaves
  // scripts alone.
  EXPECT_EQ(complete("./scr"), (Result{"./scr", {"screen.log", "scripts"}}));
  EXPECT_EQ(complete("./scri"), (Result{"./scripts/", {"scripts"}}));
  EXPECT_EQ(complete(""), std::nullopt);
  EXPECT_EQ(complete("ls nothing-here"), std::nullopt);
  EXPECT_EQ(complete("zzz"), std::nullopt);

  // With no name typed, hidden entries stay out; a typed dot brings them in and drops the others.
  const auto all = complete("ls ");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->matches, (std::vector<std::string>{"Documents", "makefile", "manual.txt", "screen.log", "scripts"}));
  const auto hidden = complete("ls .");
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->matches, (std::vector<std::string>{".bin1", ".bin2", ".hidden"}));

  const auto root = complete("ls /");
  ASSERT_TRUE(root);
  // The root folder differs between machines, so only one entry is looked for instead of comparing
  // the whole list.
  EXPECT_TRUE(std::find(root->matches.begin(), root->matches.end(), "usr") != root->matches.end());
  EXPECT_EQ(complete("ls /us"), (Result{"ls /usr/", {"usr"}}));
}

TEST_F(CompletionFolder, ATildeStaysAsTyped) {
  // Makes the work folder the home, so the tilde has to be resolved for the search while the line
  // keeps it as typed.
  testing::ScopedHome home(work());
  EXPECT_EQ(complete("cat ~/mak"), (Result{"cat ~/makefile ", {"makefile"}}));
  EXPECT_EQ(complete("cat ~/Docu"), (Result{"cat ~/Documents/", {"Documents"}}));
}

TEST(CommandCompleterUnit, LongestCommonPrefix) {
  EXPECT_EQ(CommandCompleter::longestCommonPrefix({}), "");
  EXPECT_EQ(CommandCompleter::longestCommonPrefix({"makefile", "manual"}), "ma");
  EXPECT_EQ(CommandCompleter::longestCommonPrefix({"Abc", "abc"}), "");
  EXPECT_EQ(CommandCompleter::longestCommonPrefix({"same", "same"}), "same");
  // "e" and "e" with a combining acute share no character.
  EXPECT_EQ(CommandCompleter::longestCommonPrefix({"xe", "xe\xCC\x81"}), "x");
}

// What a shell makes of a completed line: the words printf gets.
std::string wordsInShell(const std::string& shell, const std::string& line, const stdfs::path& cwd) {
  // printf repeats its format for each argument, so a name that split in two would print two
  // bracketed words. The line is then run as a command itself, so a name that escapes its quoting
  // would get the chance to act. The folder goes in single quotes, so its path must not contain
  // one.
  const std::string script = "cd '" + cwd.string() + "' && printf '<%s>' " + line + " && " + line;
  std::string out;
  int fds[2];
  // An empty result equals no expected word, so a failure here shows up as a failed comparison.
  if (::pipe(fds) != 0) return "";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    // Errors are discarded because running a plain file as a command is expected to fail, and only
    // printf's output matters.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(fds[0]);
    ::close(fds[1]);
    // Each shell starts without the user's settings, whose aliases or options could change the
    // result. exec returns only on failure; _exit then ends the child without running the test
    // program's own exit handlers.
    if (shell == "zsh")
      ::execl("/usr/bin/zsh", "zsh", "-f", "-c", script.c_str(), static_cast<char*>(nullptr));
    else if (shell == "fish")
      ::execl("/usr/bin/fish", "fish", "--no-config", "-c", script.c_str(), static_cast<char*>(nullptr));
    else
      ::execl("/usr/bin/bash", "bash", "--norc", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // The parent has closed its write end by now, since read reports the end only once no writer is
  // left. Reading comes before waitpid, so a child with much output cannot block on a full pipe.
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

// Each hostile name completes to a word that every shell reads back as the
// bare name, and running the completed line creates nothing else.
TEST(CommandCompleterHostile, NamesAreInsertedShellEscaped) {
  // Among them are separators, substitutions, quotes, globs, blanks, and characters that are
  // special only at the start of a word or only in some shells.
  const std::vector<std::string> names = {
      "my file.txt",
      "a;touch PWNED-semi",
      "$(touch PWNED-sub)",
      "`touch PWNED-bq`",
      "it's",
      "say \"hi\"",
      "back\\slash",
      "glob*[x]?",
      "~tilde",
      "#hash",
      "pipe|amp&",
      "brace{a,b}",
      "dollar$HOME",
      "!bang",
      "<in>out",
      "=eq",
      "%pct",
      "^caret",
      "tab\there",
      "café ünï",
  };
  for (const auto& name : names) {
    testing::TempDir dir;
    touch(dir.path() / name);
    CommandCompleter c;
    // Type the name's first byte, so that the name is the only match.
    const std::string typed = "ls " + name.substr(0, 1);
    const auto r = c.complete(typed, dir.path().string());
    ASSERT_TRUE(r) << name;
    ASSERT_EQ(r->matches, std::vector<std::string>{name});
    // Drops the "ls " so that the inserted word can be tested alone. The space at its end shows
    // that the completion regarded the name as finished.
    const std::string line = r->line.substr(3);
    ASSERT_EQ(line.back(), ' ');
    for (const char* shell : {"bash", "zsh", "fish"}) {
      EXPECT_EQ(wordsInShell(shell, line, dir.path()), "<" + name + ">") << shell << " «" << line << "»";
    }
    // Running it touched nothing: the fixture is still alone.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator()), 1) << name;
  }
}

// A line break, a terminal escape sequence and a right-to-left override can each make a listed
// name look like something else. Only the plain name is left in the matches.
TEST(CommandCompleterHostile, NamesThatHideWhatTheyAreAreNotOffered) {
  testing::TempDir dir;
  touch(dir.path() / "line\nbreak");
  touch(dir.path() / "esc\x1b[2Jx");
  touch(dir.path() / "rtl\xE2\x80\xAEtxt.exe");
  touch(dir.path() / "plain");
  CommandCompleter c;
  const auto r = c.complete("ls ", dir.path().string());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->matches, std::vector<std::string>{"plain"});
}

TEST(CommandCompleterHostile, ANameThatLooksLikeAnOptionStaysAName) {
  testing::TempDir dir;
  touch(dir.path() / "-rf");
  CommandCompleter c;
  // The "./" is put in front whether or not the dash was typed, so rm receives a path and not its
  // options.
  EXPECT_EQ(c.complete("rm ", dir.path().string()), (Result{"rm ./-rf ", {"-rf"}}));
  EXPECT_EQ(c.complete("rm -", dir.path().string()), (Result{"rm ./-rf ", {"-rf"}}));
  touch(dir.path() / "-n");
  // The shared prefix of "-n" and "-rf" is just "-", and even this unfinished word gets the "./".
  EXPECT_EQ(c.complete("cat ", dir.path().string()), (Result{"cat ./-", {"-n", "-rf"}}));
  EXPECT_EQ(wordsInShell("bash", "./-rf ", dir.path()), "<./-rf>");
}

TEST(CommandCompleterHostile, ACommonPrefixIsEscapedToo) {
  testing::TempDir dir;
  touch(dir.path() / "my file one");
  touch(dir.path() / "my file two");
  CommandCompleter c;
  const auto r = c.complete("cat m", dir.path().string());
  ASSERT_TRUE(r);
  // The shared prefix is "my file " with its last space. That space is escaped as part of the
  // name, so the word stays open for more typing.
  EXPECT_EQ(r->line, "cat my\\ file\\ ");
  EXPECT_EQ(r->matches, (std::vector<std::string>{"my file one", "my file two"}));
}

}  // namespace
}  // namespace korvex
