/*
 * Runs tables of command lines, argument lists and paths through the lexicon's free functions and
 * pins the answer for each. Some helpers take the raw line and do their own splitting, while the
 * follow and scan checks take a verb with arguments already split, and the path check takes one
 * bare path. No state is shared between tests, and a failing table row prints its input.
 */
#include "KorvexSafety/Lexicon/CommandLexicon.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

namespace L = CommandLexicon;
using Args = std::vector<std::string>;

TEST(CommandLexiconTest, Verb) {
  // Quotes and escapes are decoded before the directory is stripped and the case lowered: $'\x72m'
  // becomes rm, since \x72 is r. A line of operators alone has no verb, but a leading redirection
  // yields its target, here out.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", std::nullopt},    {"| ;", std::nullopt},        {"LS -la", "ls"},
      {"'/bin/ls' x", "ls"}, {"./script.sh", "script.sh"}, {"dir/ a", "dir"},
      {"> out cat", "out"},  {"sudo rm -rf /", "sudo"},    {"/usr/bin/Python3 x.py", "python3"},
      {"/// x", "/"},        {"$'\\x72m' -rf /", "rm"},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(L::verb(line), expected) << line;
}

TEST(CommandLexiconTest, Arguments) {
  EXPECT_TRUE(L::arguments("ls").empty());
  EXPECT_EQ(L::arguments("grep -r 'a b' ."), (Args{"-r", "a b", "."}));
  EXPECT_EQ(L::arguments("cat a > b"), (Args{"a", "b"}));
  // Operators are dropped without ending the list, so words of the second command count as
  // arguments too.
  EXPECT_EQ(L::arguments("npm test && rm x"), (Args{"test", "rm", "x"}));
}

TEST(CommandLexiconTest, LineTests) {
  // In the last line the escaped quote leaves the string open until the next quote, so the
  // semicolon lies outside it and counts.
  for (const char* line : {"echo a | b", "ls > f", "a |& b", "echo \"\\\"\" ; rm x"}) {
    EXPECT_TRUE(L::hasShellOperator(line)) << line;
  }
  for (const char* line : {"echo 'a|b'", "echo \\;", "echo \"a;b\""}) EXPECT_FALSE(L::hasShellOperator(line)) << line;

  // Quoting is ignored here, unlike in the operator test: '$x' still counts.
  for (const char* line : {"ls *.txt", "cd ~", "echo '$x'", "echo {a,b}"}) {
    EXPECT_TRUE(L::hasExpansionMetacharacter(line)) << line;
  }
  EXPECT_FALSE(L::hasExpansionMetacharacter("ls -la"));

  // Flags may be clustered, as in -ec, and eval needs none. The last line matches although -c
  // belongs to grep.
  for (const char* line : {"python3 -c 'print(1)'", "bash -ec x", "perl -pe s", "Rscript -e 1", "node -p 1", "eval x",
                           "python3 x.py | grep -c y"}) {
    EXPECT_TRUE(L::hasInlineInterpreterCode(line)) << line;
  }
  for (const char* line : {"python3 script.py", "node --eval x", "ruby -w x", "ls -c"}) {
    EXPECT_FALSE(L::hasInlineInterpreterCode(line)) << line;
  }
}

TEST(CommandLexiconTest, FollowOrWatch) {
  // The f is found inside a cluster such as -n5f, while less matches with no arguments.
  const std::vector<std::pair<std::string, Args>> yes = {
      {"tail", {"-f", "log"}}, {"tail", {"-n", "5", "-F", "x"}}, {"tail", {"-n5f"}}, {"less", {}},
      {"ssh", {"host"}},       {"journalctl", {"-xef"}},
  };
  for (const auto& [verb, args] : yes) EXPECT_TRUE(L::isFollowOrWatch(verb, args)) << verb;
  const std::vector<std::pair<std::string, Args>> no = {
      {"tail", {"-n", "5", "x"}},
      {"tail", {"--follow=name", "x"}},
      {"cat", {"-f"}},
      {"journalctl", {"-u", "x"}},
  };
  for (const auto& [verb, args] : no) EXPECT_FALSE(L::isFollowOrWatch(verb, args)) << verb;
}

TEST(CommandLexiconTest, UnboundedScan) {
  // A trailing slash still names the home directory itself; a directory below it, such as ~/src,
  // is not unbounded.
  for (const auto& args : std::vector<Args>{
           {"-r", "x", "/"}, {"-R", "/etc"}, {"--recursive", "/Users/bob"}, {"-r", "~"}, {"-r", "x", "/home/bob/"}}) {
    EXPECT_TRUE(L::isUnboundedScan("grep", args)) << args.back();
  }
  for (const auto& args : std::vector<Args>{
           {"-r", "x", "."}, {"-r", "x", "~/src"}, {"-rn", "x", "/"}, {"-r", "x", "/Users/bob/src"}, {"x", "/"}}) {
    EXPECT_FALSE(L::isUnboundedScan("grep", args)) << args.back();
  }
}

TEST(CommandLexiconTest, SensitivePath) {
  for (const char* path : {"~/.ssh/config", "/home/u/.aws/credentials", "KEY.PEM", ".env.production", "id_rsa.pub",
                           "x/.gnupg", "infra/terraform.tfstate", "~/.config/gh/hosts.yml", "config/database.yml",
                           "/etc/shadow", "~/.local/share/keyrings/login.keyring"}) {
    EXPECT_TRUE(L::isSensitivePath(path)) << path;
  }
  for (const char* path : {"notes.txt", "src/keyboard.c", "env.sh", "/etc/hosts"}) {
    EXPECT_FALSE(L::isSensitivePath(path)) << path;
  }
}

TEST(CommandLexiconTest, SetsKeepTheirMembers) {
  // Adding or removing a member breaks these counts, but swapping one for another does not.
  EXPECT_EQ(L::shellOperators().size(), 8u);
  EXPECT_EQ(L::nonShellInterpreters().size(), 9u);
  EXPECT_EQ(L::expansionMetacharacters().size(), 9u);
  EXPECT_EQ(L::archivers().size(), 13u);
  EXPECT_EQ(L::neverAutoRunReaders().size(), 18u);
  EXPECT_EQ(L::targetReadVerbs().size(), 8u);
  EXPECT_TRUE(L::interpreters().contains("osascript"));
  EXPECT_TRUE(L::tier1TrustVerbs().contains("brew"));
  EXPECT_TRUE(L::tier1TrustVerbs().contains("apt-get"));
  // Subset rule: a verb added to the smaller set must also be in the larger.
  for (const auto& verb : L::targetReadVerbs()) EXPECT_TRUE(L::tier0AutoRunVerbs().contains(verb)) << verb;
  for (const auto& verb : L::nonShellInterpreters()) EXPECT_TRUE(L::interpreters().contains(verb)) << verb;
}

}  // namespace
}  // namespace korvex
