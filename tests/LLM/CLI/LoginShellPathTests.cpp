#include "LLM/CLI/LoginShellPath.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;

TEST(LoginShellPath, ArgumentsAndCommands) {
  EXPECT_EQ(LoginShellPath::probeArguments("/bin/bash"), (std::vector<std::string>{"-i", "-c"}));
  EXPECT_EQ(LoginShellPath::probeArguments("/usr/bin/zsh"), (std::vector<std::string>{"-l", "-i", "-c"}));
  EXPECT_EQ(LoginShellPath::probeArguments("/bin/sh"), (std::vector<std::string>{"-l", "-i", "-c"}));
  EXPECT_FALSE(LoginShellPath::namesCommand("/bin/sh"));
  EXPECT_EQ(LoginShellPath::probeCommand("/bin/sh"), "printf '\\n__KORVEX_PATH__%s__KORVEX_PATH__\\n' \"$PATH\"");
  EXPECT_EQ(LoginShellPath::probeCommand("/usr/bin/fish"),
            "printf '\\n__KORVEX_NAMES__\\n'; functions -n 2>/dev/null; printf '\\n__KORVEX_NAMES__\\n'; "
            "printf '\\n__KORVEX_PATH__%s__KORVEX_PATH__\\n' \"$PATH\"");
}

TEST(LoginShellPath, ParsingAndMerging) {
  const std::string out = "Welcome banner\n__KORVEX_PATH__/a::/b:/usr/bin:__KORVEX_PATH__\n";
  EXPECT_EQ(LoginShellPath::parse(out), (std::vector<std::string>{"/a", "/b", "/usr/bin"}));
  EXPECT_FALSE(LoginShellPath::parse("__KORVEX_PATH__/a"));
  EXPECT_FALSE(LoginShellPath::parse("__KORVEX_PATH__::__KORVEX_PATH__"));
  const auto dirs = LoginShellPath::directories(out, "/b:/c::", "/home/me");
  const std::vector<std::string> expected = {"/a",
                                             "/b",
                                             "/usr/bin",
                                             "/c",
                                             "/opt/homebrew/bin",
                                             "/opt/homebrew/sbin",
                                             "/usr/local/bin",
                                             "/usr/local/sbin",
                                             "/bin",
                                             "/usr/sbin",
                                             "/sbin",
                                             "/home/me/.local/bin",
                                             "/home/me/.cargo/bin",
                                             "/home/me/go/bin",
                                             "/home/me/.bun/bin"};
  EXPECT_EQ(dirs, expected);
}

TEST(LoginShellPath, Names) {
  std::string out = "__KORVEX_NAMES__\n  ll\t\ngit-co\nmy.fn\nhas space\n-flag\nab\n" + std::string(129, 'x') + "\n" +
                    std::string(128, 'y') + "\n__KORVEX_NAMES__\n";
  EXPECT_EQ(LoginShellPath::names(out), (std::set<std::string>{"ll", "git-co", "my.fn", "ab", std::string(128, 'y')}));
  std::string many = "__KORVEX_NAMES__\n";
  for (int i = 0; i < 5001; ++i) many += "n" + std::to_string(i) + "\n";
  many += "__KORVEX_NAMES__";
  const auto kept = LoginShellPath::names(many);
  EXPECT_EQ(kept.size(), 5000u);
  EXPECT_FALSE(kept.count("n5000"));
}

class ProbeInHome : public ::testing::Test {
 protected:
  testing::TempDir home_;
  testing::ScopedHome scoped_{home_.path()};
};

TEST_F(ProbeInHome, RealShellsAnswerWithTheirStartupPath) {
  testing::writeFile(home_ / ".bashrc",
                     "echo banner\nexport PATH=\"/opt/from-bashrc:$PATH\"\nalias ll='ls -l'\nmyfn() { :; }\n");
  testing::writeFile(home_ / ".zshrc", "print banner\npath=(/opt/from-zshrc $path)\nalias zz=ls\n");
  for (const char* shell : {"/usr/bin/bash", "/usr/bin/zsh", "/usr/bin/fish"}) {
    SCOPED_TRACE(shell);
    auto out = LoginShellPath::probe(shell, 10s);
    ASSERT_TRUE(out);
    auto path = LoginShellPath::parse(*out);
    ASSERT_TRUE(path);
    EXPECT_TRUE(std::find(path->begin(), path->end(), "/usr/bin") != path->end());
    const auto names = LoginShellPath::names(*out);
    if (std::string(shell) == "/usr/bin/bash") {
      EXPECT_EQ(path->front(), "/opt/from-bashrc");
      EXPECT_TRUE(names.count("ll") && names.count("myfn"));
    } else if (std::string(shell) == "/usr/bin/zsh") {
      EXPECT_EQ(path->front(), "/opt/from-zshrc");
      EXPECT_TRUE(names.count("zz"));
    } else {
      EXPECT_FALSE(names.empty());
    }
  }
}

TEST_F(ProbeInHome, EndsAtTheSecondMarkerAndStopsTheShell) {
  // The shell would run for a minute after answering, with the marker split
  // across two writes.
  const auto start = std::chrono::steady_clock::now();
  auto out = LoginShellPath::probe("/usr/bin/bash", 10s,
                                   "printf '__KORVEX_PA'; sleep 0.2; printf 'TH__/x__KORVEX_PATH__\\n'; sleep 60");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_TRUE(out);
  EXPECT_EQ(LoginShellPath::parse(*out), std::vector<std::string>{"/x"});
  // Runs out of time: no answer.
  EXPECT_FALSE(LoginShellPath::probe("/usr/bin/bash", 300ms, "sleep 5"));
  EXPECT_FALSE(LoginShellPath::probe((home_ / "missing").string(), 1s));
  // End of output without markers still answers; parsing then finds nothing.
  auto early = LoginShellPath::probe("/usr/bin/bash", 5s, "echo only");
  ASSERT_TRUE(early);
  EXPECT_FALSE(LoginShellPath::parse(*early));
}

TEST_F(ProbeInHome, LookupKeepsTheAnswerAndProbesAtMostTwice) {
  CommandLookupPath::resetForTesting();
  EXPECT_TRUE(CommandLookupPath::shellAnswer().empty());
  const auto before = CommandLookupPath::resolved();
  EXPECT_TRUE(std::find(before.begin(), before.end(), "/usr/bin") != before.end());

  // An unusable shell: two attempts, then no more.
  CommandLookupPath::warm((home_ / "nope").string());
  CommandLookupPath::warm((home_ / "nope").string());
  CommandLookupPath::waitForProbes();
  CommandLookupPath::warm("/usr/bin/sh");
  CommandLookupPath::waitForProbes();
  EXPECT_TRUE(CommandLookupPath::shellAnswer().empty());

  CommandLookupPath::resetForTesting();
  CommandLookupPath::warm("/usr/bin/sh");
  CommandLookupPath::waitForProbes();
  EXPECT_FALSE(CommandLookupPath::shellAnswer().empty());
  EXPECT_TRUE(CommandLookupPath::shellNameAnswer().empty());  // sh prints no names

  testing::writeFile(home_ / "tool", "#!/bin/sh\n");
  ::chmod((home_ / "tool").c_str(), 0755);
  testing::writeFile(home_ / "data", "x");
  ::chmod((home_ / "data").c_str(), 0644);
  EXPECT_TRUE(CommandLookupPath::isRunnableFile((home_ / "tool").string()));
  EXPECT_FALSE(CommandLookupPath::isRunnableFile((home_ / "data").string()));
  EXPECT_FALSE(CommandLookupPath::isRunnableFile(home_.path().string()));
  EXPECT_FALSE(CommandLookupPath::isRunnableFile((home_ / "missing").string()));
  CommandLookupPath::resetForTesting();
}

}  // namespace
}  // namespace korvex
