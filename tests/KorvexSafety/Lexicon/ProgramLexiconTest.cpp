/*
 * Checks the word lexicon in two ways: the shipped tables against the shared instance, and the
 * reading rules against a small lexicon parsed from inline text. The first test rereads the table
 * files itself, so a row that the lexicon dropped shows up as a name without an entry. The second
 * runs command lines through read and compares the role of each reported word, the matched form
 * and the place where a nested command starts.
 */
#include "KorvexSafety/Lexicon/ProgramLexicon.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using lexicon::ProgramLexicon;
using lexicon::Role;
using Tier = RiskAssessment::Tier;
using Words = std::vector<std::string>;

// Collects one tab-separated column from a table in the source tree. A file that cannot be opened
// gives an empty list, which the size checks in the caller then catch.
std::vector<std::string> listedNames(const char* file, int column) {
  const auto path = std::filesystem::path(KORVEX_SOURCE_DIR) / "src/KorvexSafety/Lexicon" / file;
  std::ifstream in(path);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string field;
    // Each pass overwrites field, so for column 1 the first pass reads the first field and the
    // second leaves the wanted one.
    for (int k = 0; k <= column && std::getline(fields, field, '\t'); ++k) {
    }
    if (!field.empty()) names.push_back(field);
  }
  return names;
}

// Every program and builtin people run has an entry that says something.
TEST(ProgramLexiconTest, EveryListedNameHasAnEntry) {
  const auto& lexicon = ProgramLexicon::shared();
  EXPECT_TRUE(lexicon.errors().empty()) << ::testing::PrintToString(lexicon.errors());
  const auto programs = listedNames("programs.tsv", 0);
  const auto builtins = listedNames("builtins.tsv", 1);
  // The exact counts notice lost rows as well as a missing file. Adding or removing a table row
  // means changing the number here too.
  EXPECT_EQ(programs.size(), 2942U);
  EXPECT_EQ(builtins.size(), 225U);
  for (const auto* names : {&programs, &builtins}) {
    for (const auto& name : *names) EXPECT_NE(lexicon.entry(name), nullptr) << "no entry for " << name;
  }
  for (const auto& [key, e] : lexicon.entries()) {
    const bool says = e.readsOnly || e.later || e.net || !e.operands.empty() || !e.options.empty();
    EXPECT_TRUE(says) << key << " has no roles and does not say it only reads";
  }
}

// How a command's words are read through its entry.
TEST(ProgramLexiconTest, ReadsWordsByTheirRoles) {
  // The first text holds programs, the second builtins. In the sed row, op1 is code by default,
  // but -i shifts the meaning of operands from the second on to write, which the -ni case below
  // exercises.
  const auto lexicon = ProgramLexicon::parse("cp\tlast=write -t|--target-directory=write -S=none\n"
                                             "sed\top1=code -e|--expression=code -i|--in-place>op2+=write\n"
                                             "xargs\top1=cmd -I=none\n"
                                             "tool\treads -x=read\n"
                                             "tool push|pull\tnet ops=dest -f=send\n"
                                             "tool admin grant\tlater\n"
                                             "hlp\tops=delete safe=--help|-n\n",
                                             "cd\treads\n");
  ASSERT_TRUE(lexicon.errors().empty()) << ::testing::PrintToString(lexicon.errors());
  struct Case {
    std::string cmd;
    Words args;
    std::vector<std::pair<std::string, Role>> words;
    std::string form;
    // Index into args of the nested command's first word, or nullopt when the entry runs none.
    std::optional<std::size_t> commandFrom = std::nullopt;
  };
  // Flags themselves are not reported, only the words that carry a role. With cp the last of
  // several operands is written, but a lone operand stays a read. An unlisted --log=/etc/x yields
  // its value as unknown, while under tool, which reads by default, --weird=/etc/z yields a read.
  // For xargs, -I takes "{}", so the command starts at index 2 and nothing from there on is
  // listed.
  const std::vector<Case> cases = {
      {"cp", {"a", "b", "c"}, {{"a", Role::read}, {"b", Role::read}, {"c", Role::write}}, "cp"},
      {"cp", {"-r", "a"}, {{"a", Role::read}}, "cp"},
      {"cp", {"-tdir", "a"}, {{"dir", Role::write}, {"a", Role::read}}, "cp"},
      {"cp",
       {"--target-directory=d", "-S", "~", "a"},
       {{"d", Role::write}, {"~", Role::none}, {"a", Role::read}},
       "cp"},
      {"cp", {"--log=/etc/x", "a", "b"}, {{"/etc/x", Role::unknown}, {"a", Role::read}, {"b", Role::write}}, "cp"},
      {"cp", {"--", "-a", "-b"}, {{"-a", Role::read}, {"-b", Role::write}}, "cp"},
      {"sed", {"s/a/b/", "f"}, {{"s/a/b/", Role::code}, {"f", Role::read}}, "sed"},
      {"sed", {"-ni", "s/a/b/", "f", "g"}, {{"s/a/b/", Role::code}, {"f", Role::write}, {"g", Role::write}}, "sed"},
      {"xargs", {"-I", "{}", "rm", "-rf", "{}"}, {{"{}", Role::none}}, "xargs", 2},
      {"tool",
       {"-x", "/etc/y", "push", "-f", "k", "origin"},
       {{"/etc/y", Role::read}, {"k", Role::send}, {"origin", Role::dest}},
       "tool push"},
      {"tool", {"admin", "grant", "bob"}, {{"bob", Role::read}}, "tool admin grant"},
      {"tool", {"--weird=/etc/z", "f"}, {{"/etc/z", Role::read}, {"f", Role::read}}, "tool"},
      {"TOOL", {"f"}, {{"f", Role::read}}, "TOOL"},
  };
  for (const auto& c : cases) {
    const auto r = lexicon.read(c.cmd, c.args);
    ASSERT_TRUE(r.known) << c.cmd;
    std::vector<std::pair<std::string, Role>> got;
    for (const auto& w : r.words) got.emplace_back(w.word, w.role);
    EXPECT_EQ(got, c.words) << c.cmd << " " << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.form, c.form) << c.cmd;
    EXPECT_EQ(r.commandFrom, c.commandFrom) << c.cmd;
  }
  EXPECT_TRUE(lexicon.read("tool", {"push"}).net);
  // The flag belongs to the full form "admin grant", so a partial match must not set it.
  EXPECT_FALSE(lexicon.read("tool", {"admin"}).later);
  EXPECT_TRUE(lexicon.read("tool", {"admin", "grant"}).later);
  // The -n counts inside the cluster -rn too. After "--" the word --help is an operand and no
  // longer makes the form read-only.
  EXPECT_TRUE(lexicon.read("hlp", {"-rn", "/"}).readOnlyForm);
  EXPECT_TRUE(lexicon.read("hlp", {"/", "--help"}).readOnlyForm);
  EXPECT_FALSE(lexicon.read("hlp", {"--", "--help"}).readOnlyForm);
  EXPECT_TRUE(lexicon.read("python3.11", {}).known == false);
  const auto unknown = lexicon.read("frob", {"-v", "/etc/x"});
  EXPECT_FALSE(unknown.known);
  // Without an entry both words come back, even the flag, and the path gets no guessed role.
  ASSERT_EQ(unknown.words.size(), 2U);
  EXPECT_EQ(unknown.words[1].role, Role::unknown);

  // A line that does not parse is reported and left out; a builtin wins.
  const auto broken = ProgramLexicon::parse("a\tops=explode\nb\t\ncd\tops=write\nc\treads\nc\treads\n", "cd\treads\n");
  EXPECT_EQ(broken.errors().size(), 3U) << ::testing::PrintToString(broken.errors());
  EXPECT_FALSE(broken.knows("a"));
  EXPECT_TRUE(broken.knows("c"));
  ASSERT_NE(broken.entry("cd"), nullptr);
  // The program row said write, so readsOnly shows that the builtin row is the one in use.
  EXPECT_TRUE(broken.entry("cd")->readsOnly);
}

}  // namespace
}  // namespace korvex
