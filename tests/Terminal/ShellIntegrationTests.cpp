/*
 * Checks how a shell is launched with its integration script, and how those scripts behave in real
 * shells. The plan tests inspect the arguments, environment and files that
 * ShellIntegration::plan() produces without starting anything. Most script tests start bash, zsh
 * or fish through PtyShell with a throwaway home, type commands and wait for OSC 133 marks that
 * carry the fixture's nonce. Waiting for a mark before the next send() keeps test and shell in
 * step, and the expected counts add up over the whole session.
 */
#include "Terminal/ShellIntegration.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "Platform/Paths.hpp"
#include "Terminal/CommandMarkToken.hpp"
#include "Terminal/PtyShell.hpp"
#include "Terminal/ShellMarks.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using testing::PtyShell;
using testing::TempDir;

// The "=" is part of the match, so asking for "KORVEX" does not find "KORVEX_NONCE=...". An unset
// variable gives nullopt, one set to nothing gives an empty string. Only the first match is
// returned, so duplicates go unnoticed here.
std::optional<std::string> envValue(const std::vector<std::string>& env, std::string_view name) {
  for (const auto& e : env)
    if (e.rfind(std::string(name) + "=", 0) == 0) return e.substr(name.size() + 1);
  return std::nullopt;
}

std::string shellPath(std::string_view name) { return "/usr/bin/" + std::string(name); }

// A home folder and a private script folder of their own per test; the base
// environment has no usable UTF-8 locale, as on many machines (the plan's
// default "en_US.UTF-8" is not installed here).
class ShellScripts : public ::testing::Test {
 protected:
  ShellScripts() {
    folder_ = runtime_.path() / ShellIntegration::kFolderName;
    ::mkdir(folder_.c_str(), 0700);
  }

  // The base environment is written out here rather than taken from the test process, so the
  // developer's own settings and startup files do not reach the shell. The fixture's nonce is
  // passed in, which lets a test predict whole marks.
  ShellLaunchPlan plan(std::string_view shell, std::vector<std::string> extraEnv = {}) {
    std::vector<std::string> base = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home_.path().string(),
                                     "USER=tester", "SHELL=" + shellPath(shell)};
    base.insert(base.end(), extraEnv.begin(), extraEnv.end());
    // fish keeps history and universal variables under the XDG folders.
    base.push_back("XDG_CONFIG_HOME=" + (home_.path() / ".config").string());
    base.push_back("XDG_DATA_HOME=" + (home_.path() / ".local/share").string());
    return ShellIntegration::plan(shellPath(shell), nonce_, base, folder_, home_.path());
  }

  // Call this before the PtyShell is created: the shell reads its startup files as soon as it
  // runs.
  void writeHome(const std::string& name, const std::string& text) {
    stdfs::create_directories((home_.path() / name).parent_path());
    testing::writeFile(home_.path() / name, text);
  }

  // Turns a template into the mark a script prints by putting the nonce in place of each capital
  // N: "D;0;N;0" becomes "D;0;", the 32 digits, then ";0". The search resumes behind the inserted
  // nonce, so inserted text is not scanned again. A template therefore cannot hold a literal N.
  std::string mark(std::string_view text) const {
    std::string s(text);
    for (std::size_t at = s.find('N'); at != std::string::npos; at = s.find('N', at + nonce_.size()))
      s.replace(at, 1, nonce_);
    return s;
  }

  // The folders belong to the fixture and outlive a PtyShell local to the test body, so the shell
  // is killed before its home is removed.
  TempDir home_;
  TempDir runtime_;
  // Not constant, so that a test can choose another folder before it calls plan().
  stdfs::path folder_;
  const std::string nonce_ = ShellIntegration::makeNonce();
};

TEST(ShellIntegrationPlan, NonceShimAndArguments) {
  const std::string nonce = ShellIntegration::makeNonce();
  EXPECT_EQ(nonce.size(), 32u);
  EXPECT_TRUE(std::all_of(nonce.begin(), nonce.end(), [](char c) { return std::isxdigit(c) && !std::isupper(c); }));
  EXPECT_NE(nonce, ShellIntegration::makeNonce());

  EXPECT_EQ(ShellIntegration::shim("/usr/local/bin/zsh"), ShellIntegration::Shim::zsh);
  EXPECT_EQ(ShellIntegration::shim("zsh"), ShellIntegration::Shim::zsh);
  EXPECT_EQ(ShellIntegration::shim("/bin/bash"), ShellIntegration::Shim::bash);
  EXPECT_EQ(ShellIntegration::shim("/usr/bin/fish"), ShellIntegration::Shim::fish);
  // The name is compared with its case, so "ZSH" gets no script.
  EXPECT_EQ(ShellIntegration::shim("/bin/ZSH"), ShellIntegration::Shim::none);
  EXPECT_EQ(ShellIntegration::shim("/bin/sh"), ShellIntegration::Shim::none);

  // Inside fish's single quotes only the quote and the backslash need escaping, so it's\x must
  // come out as it\'s\\x.
  EXPECT_EQ(ShellIntegration::fishSourceCommand("/a/it's\\x"), "source '/a/it\\'s\\\\x'");
}

TEST(ShellIntegrationPlan, Environment) {
  TempDir folder;
  // Each entry but PATH is one the plan has to deal with: TERM and the old nonce are replaced, and
  // the user's ZDOTDIR is moved to another variable for zsh.
  const std::vector<std::string> base = {"PATH=/usr/bin", "TERM=dumb", "KORVEX_NONCE=stale", "ZDOTDIR=/etc/zdot"};
  const auto zsh = ShellIntegration::plan("/usr/bin/zsh", "n0nce", base, folder.path(), "/home/me");
  EXPECT_EQ(zsh.shim, ShellIntegration::Shim::zsh);
  EXPECT_EQ(zsh.executable, "/usr/bin/zsh");
  EXPECT_EQ(zsh.arguments, std::vector<std::string>{"-l"});
  EXPECT_EQ(envValue(zsh.environment, "TERM"), "xterm-256color");
  EXPECT_EQ(envValue(zsh.environment, "COLORTERM"), "truecolor");
  EXPECT_EQ(envValue(zsh.environment, "KORVEX"), "1");
  EXPECT_EQ(envValue(zsh.environment, "KORVEX_NONCE"), "n0nce");
  EXPECT_EQ(envValue(zsh.environment, "LANG"), "en_US.UTF-8");
  // zsh looks for its startup files in ZDOTDIR. Pointing that at the script folder makes zsh read
  // the installed .zshrc, and the user's own folder has to travel in a second variable so that it
  // is not lost.
  EXPECT_EQ(envValue(zsh.environment, "KORVEX_USER_ZDOTDIR"), "/etc/zdot");
  EXPECT_EQ(envValue(zsh.environment, "ZDOTDIR"), folder.path().string());
  // envValue() stops at the first match, so only a count shows that the old TERM was replaced and
  // not merely preceded by a new one.
  EXPECT_EQ(std::count_if(zsh.environment.begin(), zsh.environment.end(),
                          [](const std::string& e) { return e.rfind("TERM=", 0) == 0; }),
            1);
  EXPECT_EQ(testing::readFile(folder / ".zshrc"), ShellIntegration::scriptText(ShellIntegration::Shim::zsh));
  struct stat st {};
  ASSERT_EQ(::stat((folder / ".zshrc").c_str(), &st), 0);
  // The mask picks the group and other bits: a mode of 0600 gives 0, while 0644 would give 044 and
  // fail.
  EXPECT_EQ(st.st_mode & 077, 0u);

  // With no ZDOTDIR in the base, the home folder stands in as the user's folder, and a LANG that
  // is already set is kept.
  const auto zshHome = ShellIntegration::plan("/bin/zsh", "n", {"LANG=de_DE.UTF-8"}, folder.path(), "/home/me");
  EXPECT_EQ(envValue(zshHome.environment, "KORVEX_USER_ZDOTDIR"), "/home/me");
  EXPECT_EQ(envValue(zshHome.environment, "LANG"), "de_DE.UTF-8");

  const auto bash = ShellIntegration::plan("/bin/bash", "n", base, folder.path(), "/home/me");
  EXPECT_EQ(bash.arguments, (std::vector<std::string>{"--rcfile", (folder / "bash-integration.bash").string(), "-i"}));
  EXPECT_FALSE(envValue(bash.environment, "KORVEX_USER_ZDOTDIR"));
  // ZDOTDIR means nothing to bash, so the user's value passes through unchanged.
  EXPECT_EQ(envValue(bash.environment, "ZDOTDIR"), "/etc/zdot");
  EXPECT_EQ(testing::readFile(folder / "bash-integration.bash").find("@FIONREAD@"), std::string::npos);
  EXPECT_NE(testing::readFile(folder / "bash-integration.bash").find("ioctl(STDIN, 0x541B,"), std::string::npos);

  const auto fish = ShellIntegration::plan("/usr/bin/fish", "n", base, folder.path(), "/home/me");
  // fish runs the -C command after its configuration and then stays interactive, where -c would
  // run the command and exit.
  EXPECT_EQ(fish.arguments,
            (std::vector<std::string>{"-l", "-C", "source '" + (folder / "fish-integration.fish").string() + "'"}));
  // The bash and fish plans above wrote these two files, so this loop has to follow both. A
  // placeholder left in the text would mean that the script was installed without being filled in.
  for (const char* name : {"bash-integration.bash", "fish-integration.fish"}) {
    const std::string text = testing::readFile(folder / name);
    EXPECT_EQ(text.find("@WAITING_KEYS@"), std::string::npos) << name;
    EXPECT_NE(text.find("ioctl(STDIN, 0x541B,"), std::string::npos) << name;
  }

  // A shell without a script is not given the nonce: nothing would take it
  // out of its children's environment again.
  const auto sh = ShellIntegration::plan("/bin/sh", "n", base, folder.path(), "/home/me");
  EXPECT_EQ(sh.shim, ShellIntegration::Shim::none);
  EXPECT_EQ(sh.arguments, std::vector<std::string>{"-l"});
  EXPECT_FALSE(envValue(sh.environment, "KORVEX_NONCE"));
  // Having no script for a shell is an ordinary outcome, not a failure to be reported.
  EXPECT_FALSE(sh.integrationFailure);
}

TEST(ShellIntegrationPlan, RefusesAnUnsafeFolderAndStartsWithoutIntegration) {
  TempDir home;
  testing::ScopedHome scoped(home.path());
  // The short form of plan() used below is given no folder and works in the one under
  // XDG_RUNTIME_DIR, so that variable has to be set before the first call.
  TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

  // The folder is made private inside the runtime folder.
  auto dir = ShellIntegration::integrationDirectory();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, runtime.path() / "korvex-shell-integration");
  EXPECT_TRUE(paths::isPrivateFolder(*dir));

  // A link planted where a script goes is replaced, never followed.
  TempDir elsewhere;
  const auto victim = elsewhere / "victim";
  // The text is the witness: had the plan written through the link, "keep" would have been
  // replaced by the script.
  testing::writeFile(victim, "keep");
  stdfs::create_symlink(victim, *dir / "bash-integration.bash");
  auto bash = ShellIntegration::plan("/bin/bash", "n");
  EXPECT_EQ(bash.shim, ShellIntegration::Shim::bash);
  EXPECT_EQ(testing::readFile(victim), "keep");
  EXPECT_FALSE(stdfs::is_symlink(*dir / "bash-integration.bash"));

  // A folder of ours with a loose mode is tightened.
  ::chmod(dir->c_str(), 0755);
  EXPECT_TRUE(ShellIntegration::integrationDirectory());
  EXPECT_TRUE(paths::isPrivateFolder(*dir));

  // A link in the folder's place: no integration, and the plan says why.
  stdfs::remove_all(*dir);
  // The link leads to a real folder, so a check that followed links would find a directory there
  // and accept it.
  stdfs::create_directory_symlink(elsewhere.path(), *dir);
  EXPECT_FALSE(ShellIntegration::integrationDirectory());
  auto zsh = ShellIntegration::plan("/usr/bin/zsh", "n");
  EXPECT_EQ(zsh.shim, ShellIntegration::Shim::none);
  EXPECT_TRUE(zsh.integrationFailure);
  // The shell still starts, as a plain login shell without the nonce or a changed ZDOTDIR.
  EXPECT_EQ(zsh.arguments, std::vector<std::string>{"-l"});
  EXPECT_FALSE(envValue(zsh.environment, "KORVEX_NONCE"));
  EXPECT_FALSE(envValue(zsh.environment, "ZDOTDIR"));
  EXPECT_FALSE(stdfs::exists(elsewhere / ".zshrc"));
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(ShellIntegrationPlan, MissingDefaultShellFallsBack) {
  TempDir dir;
  const std::string missing = (dir / "zsh").string();
  const std::string login = paths::loginShellFromPasswordDatabase().value_or("/bin/sh");
  // The second argument names the default. A path equal to it that does not exist gives way to the
  // login shell, while an existing one is kept.
  EXPECT_EQ(ShellIntegration::resolveShellPath(missing, missing), login);
  EXPECT_EQ(ShellIntegration::resolveShellPath("/usr/bin/zsh", "/usr/bin/zsh"), "/usr/bin/zsh");
  // Only the default is replaced; a shell the user chose is started as given.
  EXPECT_EQ(ShellIntegration::resolveShellPath(missing), missing);
}

// --- The scripts, in real shells on a real pty ------------------------------

class EachShell : public ShellScripts, public ::testing::WithParamInterface<const char*> {};

TEST_P(EachShell, ReportsExitsDirectoriesAndKeepsTheNonceFromChildren) {
  const std::string shell = GetParam();
  PtyShell pty(plan(shell), home_.path().string());
  // Every shell authenticates itself at its first prompt; zsh and fish say
  // that no command the application sent finished (sequence 0).
  ASSERT_TRUE(pty.waitForMark(mark("D;0;N"))) << pty.output();
  ASSERT_TRUE(pty.waitForMark("A"));
  const auto first = pty.marks();
  // The wait above matched only a prefix. This compares the whole first D mark, including the
  // closing sequence number 0.
  const auto firstD = std::find_if(first.begin(), first.end(), [](const std::string& m) { return m[0] == 'D'; });
  EXPECT_EQ(*firstD, mark("D;0;N;0"));

  pty.send("false\n");
  ASSERT_TRUE(pty.waitForMark(mark("D;1;N"))) << pty.output();
  pty.send("true\n");
  // The first prompt already gave one D mark with status 0, so the one for `true` is the second.
  ASSERT_TRUE(pty.waitForMark(mark("D;0;N"), 2)) << pty.output();
  EXPECT_EQ(pty.countMarks(mark("C;N")), 2);
  for (const auto& m : pty.marks()) {
    const auto outcome = shell_marks::classifyMark(m, nonce_);
    if (m[0] == 'C' || m[0] == 'D') {
      EXPECT_FALSE(outcome.is<MarkOutcome::Ignored>()) << m;
    }
  }

  // The name is hard to carry in a URL: an unescaped "#" would start a fragment, and a raw "%41"
  // would be decoded to "A". The process id keeps test programs that run side by side apart.
  const stdfs::path odd = stdfs::path("/tmp") / ("korvex-" + std::to_string(::getpid()) + " a b#c%41");
  stdfs::create_directories(odd);
  pty.send("cd '" + odd.string() + "'\n");
  ASSERT_TRUE(pty.waitForOscs([&](const std::vector<std::string>& oscs) {
    for (const auto& o : oscs)
      if (o.rfind("7;", 0) == 0 && shell_marks::localPathFromOsc7(o.substr(2)) == odd.string()) return true;
    return false;
  })) << pty.output();

  pty.send("printf 'nonce:[%s]\\n' \"$KORVEX_NONCE\"\n");
  // Status 0 has now been reported for the first prompt, `true`, `cd` and `printf`, which makes
  // four; `false` gave status 1.
  ASSERT_TRUE(pty.waitForMark(mark("D;0;N"), 4)) << pty.output();
  // The echoed command line shows "nonce:[%s]", so "nonce:[]" can come only from printf itself.
  // The next check looks for the nonce with "]" behind it because the raw output also holds the
  // marks, which contain the nonce too.
  EXPECT_NE(pty.output().find("nonce:[]"), std::string::npos) << pty.output();
  EXPECT_EQ(pty.output().find(nonce_ + "]"), std::string::npos);
  stdfs::remove_all(odd);
}

INSTANTIATE_TEST_SUITE_P(Shells, EachShell, ::testing::Values("bash", "zsh", "fish"));

TEST_F(ShellScripts, FishSourcesAScriptFromAFolderWithQuotes) {
  folder_ = runtime_.path() / "it's a \\ dir";
  stdfs::create_directories(folder_);
  PtyShell pty(plan("fish"), home_.path().string());
  // A script that could not be sourced would print no mark, so the first prompt's mark proves that
  // the quoting held.
  ASSERT_TRUE(pty.waitForMark(mark("D;0;N;0"))) << pty.output();
}

TEST_F(ShellScripts, ZshHashMatchesForEveryKindOfLine) {
  // The user's options and a failing precmd must change nothing.
  writeHome(".zshrc", "setopt KSH_ARRAYS\nprecmd() { return 1 }\n");
  PtyShell pty(plan("zsh", {"LANG=C.UTF-8"}), home_.path().string());
  ASSERT_TRUE(pty.waitForMark("A")) << pty.output();
  std::string longLine = ": ";
  for (int i = 0; i < 300; ++i) longLine += "ab\xC3\xA9 ";  // 1,202 scalars, non-ASCII throughout
  // Each line starts with ":", which does nothing and succeeds, so each ends in status 0. They
  // cover ASCII, characters of two to four bytes with a combining accent, the long line, and one
  // of exactly 2 + 1022 = 1024 characters.
  const std::vector<std::string> lines = {": plain ascii",
                                          ": \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 e\xCC\x81", longLine,
                                          ": " + std::string(1022, 'x')};
  int seq = 0;
  for (const auto& line : lines) {
    ++seq;
    pty.send(line + "\n");
    ASSERT_TRUE(pty.waitForMark(mark("D;0;N;" + std::to_string(seq)))) << pty.output();
    // The script's hash must equal the one CommandMarkToken computes for the same line. It is
    // appended after mark() has run, so the nonce replacement cannot touch it.
    const std::string expected = mark("C;N;" + std::to_string(seq) + ";") + CommandMarkToken::hash(line);
    EXPECT_EQ(pty.countMarks(expected), 1) << line.substr(0, 40);
  }
}

TEST_F(ShellScripts, ZshHashCountsCodePointsWithoutAUtf8Locale) {
  // Many machines have only C, C.UTF-8 and POSIX: the user's locale may be
  // missing, and the hash must still count code points.
  const auto script = folder_ / "hash-test.zsh";
  testing::writeFile(script, ShellIntegration::scriptText(ShellIntegration::Shim::zsh));
  std::string longLine;
  for (int i = 0; i < 700; ++i) longLine += "\xC3\xA9";
  for (const std::string& line : {std::string("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"), longLine, std::string()}) {
    // Calls the script's hash function directly, without a terminal. env -i leaves only HOME and
    // LANG, -f skips the user's startup files, and the word "zsh" fills $0 so that the line
    // becomes $1. The line sits in single quotes, so a test line must not contain one.
    const std::string command = "env -i HOME=" + home_.path().string() + " LANG=en_US.UTF-8 /usr/bin/zsh -f -c " +
                                "'source " + script.string() + " >/dev/null; __korvex_hash \"$1\"' zsh '" + line + "'";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_TRUE(p);
    char buf[64] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    EXPECT_EQ(std::string(buf, n), CommandMarkToken::hash(line));
  }
}

TEST_F(ShellScripts, ZshSequenceAndStartupFilesRunOnce) {
  // Each file appends one "x" to its own record, so a file that ran twice would leave two lines
  // and one that was skipped would leave no record.
  for (const char* f : {".zshenv", ".zprofile", ".zshrc", ".zlogin"})
    writeHome(f, std::string("print x >> \"$HOME/ran") + f + "\"\n");
  PtyShell pty(plan("zsh"), home_.path().string());
  ASSERT_TRUE(pty.waitForMark(mark("D;0;N;0"))) << pty.output();
  pty.send("\n");  // an empty Return repeats the last number
  ASSERT_TRUE(pty.waitForMark(mark("D;0;N;0"), 2));
  pty.send("printf 'zd:[%s]\\n' \"$ZDOTDIR\"\n");
  // The number is 1, not 2, because the empty Return used none up. ZDOTDIR must be back at the
  // user's folder by now, which is the home folder as the base sets no other.
  ASSERT_TRUE(pty.waitForMark(mark("D;0;N;1")));
  EXPECT_NE(pty.output().find("zd:[" + home_.path().string() + "]"), std::string::npos);
  for (const char* f : {".zshenv", ".zprofile", ".zshrc", ".zlogin"})
    EXPECT_EQ(testing::readFile(home_.path() / (std::string("ran") + f)), "x\n") << f;
}

TEST_F(ShellScripts, KeysTypedAheadAreReportedWaitingThenSettled) {
  for (const char* shell : {"zsh", "bash"}) {
    SCOPED_TRACE(shell);
    PtyShell pty(plan(shell), home_.path().string());
    ASSERT_TRUE(pty.waitForMark(mark("D;0;N;0"))) << pty.output();
    pty.send("sleep 1\n");
    // Typing before the start mark could hand the keys to the line editor instead of leaving them
    // to wait behind the running sleep.
    ASSERT_TRUE(pty.waitForMark(mark("C;N")));
    // No Return is sent, so the text stays an unfinished line.
    pty.send("echo typed");
    ASSERT_TRUE(pty.waitForMark(mark("L;N"))) << pty.output();
    if (std::string(shell) == "zsh") {
      // zsh tells the outcome once its line editor has read the keys.
      ASSERT_TRUE(pty.waitForMark(mark("L;N;1"))) << pty.output();
    } else {
      // bash can tell it only at its next prompt; a line that runs settles
      // the wait by its start mark.
      pty.send("\n");
      ASSERT_TRUE(pty.waitForMark(mark("C;N"), 2)) << pty.output();
    }
  }
}

TEST_F(ShellScripts, BashPromptCommandForms) {
  struct Case {
    const char* bashrc;
    // Null where the marks alone decide the case.
    const char* expectInOutput;
  };
  // The later forms are ones that careless joining would break: after a trailing ";" a second one
  // is a syntax error, and a closing comment swallows whatever follows on its line. Under `set -u`
  // reading an unset variable is an error. The expected "[1]" shows that the user's code still
  // sees the status of `false`.
  const Case cases[] = {
      // An array: the user's entries run, and no false start at each prompt.
      {"PROMPT_COMMAND=(': one' 'printf \"pc2:[%s]\\n\" $?')\n", "pc2:[1]"},
      {"PROMPT_COMMAND='printf \"st:[%s]\\n\" $?;'\n", "st:[1]"},
      {"PROMPT_COMMAND=': # a comment'\n", nullptr},
      {"set -u\nPS1='ps1:[$?] '\n", "ps1:[1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bashrc);
    writeHome(".bashrc", c.bashrc);
    PtyShell pty(plan("bash"), home_.path().string());
    ASSERT_TRUE(pty.waitForMark(mark("D;0;N;0"))) << pty.output();
    pty.send("\n");
    ASSERT_TRUE(pty.waitForMark(mark("D;0;N"), 2)) << pty.output();
    // An empty Return runs no command, and the prompt's own commands must not be taken for one.
    EXPECT_EQ(pty.countMarks(mark("C;N")), 0);
    pty.send("false\n");
    ASSERT_TRUE(pty.waitForMark(mark("D;1;N"))) << pty.output();
    EXPECT_EQ(pty.countMarks(mark("C;N")), 1);
    if (c.expectInOutput) {
      // The prompt text may arrive after the D mark, so this waits instead of searching the output
      // at once.
      EXPECT_TRUE(pty.waitForOutput(c.expectInOutput)) << pty.output();
    }
  }
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

TEST_F(ShellScripts, ZshLineHooksOfPluginsKeepRunningAndAreWrappedOnce) {
  // A plugin that binds its own zle-line-init and binds it again at every
  // prompt, after our wrapper took the widget over.
  writeHome(".zshrc", "my_init() { print x >> \"$HOME/inits\" }\n"
                      "zle -N zle-line-init my_init\n"
                      "rebind() { zle -N zle-line-init my_init }\n"
                      "precmd_functions+=(rebind)\n");
  PtyShell pty(plan("zsh", {"LANG=C.UTF-8"}), home_.path().string());
  ASSERT_TRUE(pty.waitForMark(mark("D;0;N;0"))) << pty.output();
  for (int i = 1; i <= 3; ++i) {
    pty.send("true\n");
    ASSERT_TRUE(pty.waitForMark(mark("D;0;N;" + std::to_string(i)))) << pty.output();
  }
  // The plugin has bound its widget again at each prompt so far, yet the list must still hold one
  // entry. The echoed command has "${" after "count:", so it cannot satisfy the wait below.
  pty.send("print -r -- \"count:${#__korvex_prevs_line_init}\"\n");
  ASSERT_TRUE(pty.waitForOutput("count:1")) << pty.output();
  ASSERT_TRUE(pty.waitForMark(mark("D;0;N;4")));
  // The plugin's widget ran at every line start.
  const std::string inits = testing::readFile(home_.path() / "inits");
  // Four lines were read before the last D mark: three `true` and the print. The line editor may
  // or may not have started a fifth by now, hence "at least".
  EXPECT_GE(std::count(inits.begin(), inits.end(), '\n'), 4);
}

}  // namespace
}  // namespace korvex
