// The classifier's tables: commands, plain language, ambiguous lines, the
// leading space, request markers, and what exit 127 says of the first word.
#include "Input/CommandClassifier.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "LLM/CLI/LoginShellPath.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using Kind = InputKind;
using Resolution = CommandClassifier::FirstWordResolution;

// An empty list, not an unset one: no program installed on the machine running the tests can then
// turn an unknown first word into a known one.
CommandClassifier noPath() {
  CommandClassifier c;
  c.pathDirectories = std::vector<std::string>{};
  return c;
}

// The stream is a temporary, closed at the end of its statement, so the script is complete on disk
// before its mode is set.
void makeExecutable(const std::filesystem::path& p) {
  std::ofstream(p) << "#!/bin/sh\n";
  ::chmod(p.c_str(), 0755);
}

// Runs without search folders, so a first word counts as known only through what the classifier
// itself knows. Neighbouring rows differ in one respect to pin down a limit: two unknown words,
// "foo bar", are ambiguous, while three, "foo bar baz", are a request.
TEST(CommandClassifier, Table) {
  struct Case {
    std::string line;
    Classification expected;
  };
  // Each row expects a kind, the text left once a marker or outer blanks are removed, and a flag.
  // In this table the flag is true only for literal lines of three or more letter words, such as
  // "find big files", which could also be read as English. With "all the" added, the same start
  // becomes a request. A leading space outranks the wording: " what is this?" stays literal, while
  // the line without the space is a question.
  const std::vector<Case> cases = {
      {"", {Kind::literal, "", false}},
      {"    ", {Kind::literal, "", false}},
      {" ls -la", {Kind::literal, "ls -la", false}},
      {" what is this?", {Kind::literal, "what is this?", false}},
      {"?list files", {Kind::naturalLanguage, "list files", false}},
      {":  what now ", {Kind::naturalLanguage, "what now", false}},
      {"what is this?", {Kind::naturalLanguage, "what is this?", false}},
      {"ls -la", {Kind::literal, "ls -la", false}},
      {"git status", {Kind::literal, "git status", false}},
      {"docker ps", {Kind::literal, "docker ps", false}},
      {"make install", {Kind::literal, "make install", false}},
      {"echo hello > out.txt", {Kind::literal, "echo hello > out.txt", false}},
      {"cat notes.txt", {Kind::literal, "cat notes.txt", false}},
      {"FOO=1 make", {Kind::literal, "FOO=1 make", false}},
      {"find big files", {Kind::literal, "find big files", true}},
      {"npm run build", {Kind::literal, "npm run build", true}},
      {"brew install wget", {Kind::literal, "brew install wget", true}},
      {"Git push origin main", {Kind::literal, "Git push origin main", true}},
      {"find all the big files", {Kind::naturalLanguage, "find all the big files", false}},
      {"make me a sandwich", {Kind::naturalLanguage, "make me a sandwich", false}},
      {"open the pod bay doors", {Kind::naturalLanguage, "open the pod bay doors", false}},
      {"show logs", {Kind::naturalLanguage, "show logs", false}},
      {"help me", {Kind::ambiguous, "help me", false}},
      {"foo bar", {Kind::ambiguous, "foo bar", false}},
      {"deploy", {Kind::ambiguous, "deploy", false}},
      {"list", {Kind::ambiguous, "list", false}},
      {"foo bar baz", {Kind::naturalLanguage, "foo bar baz", false}},
      {"please fix the build.", {Kind::literal, "please fix the build.", false}},
      {"~ foo bar", {Kind::literal, "~ foo bar", false}},
      // Letters of any script count as letter words; a tab is no leading space.
      {"grep für straße", {Kind::literal, "grep für straße", true}},
      {"\tls -la", {Kind::literal, "ls -la", false}},
      // A request marker with nothing to ask is nothing to translate.
      {"?", {Kind::literal, "", false}},
      {"   ?  ", {Kind::literal, "?", false}},  // a leading space: run as typed
      {"\t?  ", {Kind::literal, "", false}},
      {"? ?", {Kind::literal, "", false}},
      {"???", {Kind::literal, "", false}},
      {":", {Kind::literal, "", false}},
      {": ? ", {Kind::literal, "", false}},
      {"?\t?\n", {Kind::literal, "", false}},
      {"why?", {Kind::naturalLanguage, "why?", false}},
  };
  const CommandClassifier c = noPath();
  // The quotation marks in the message make leading and trailing blanks of a failing row visible.
  for (const auto& k : cases) EXPECT_EQ(c.classify(k.line), k.expected) << "«" << k.line << "»";
}

TEST(CommandClassifier, AnExecutableOnThePathIsAKnownFirstWord) {
  testing::TempDir bin;
  makeExecutable(bin.path() / "frobnicate");
  // A directory normally carries execute bits too, so a lookup that tested only for those would
  // take this name for a command.
  std::filesystem::create_directory(bin.path() / "adir");
  CommandClassifier c;
  c.pathDirectories = std::vector<std::string>{bin.path().string()};
  // A known first word does not settle it: with "the" in the line it is still a request, while the
  // next line, without it, is literal and flagged as possibly English.
  EXPECT_EQ(c.classify("frobnicate the widgets now").kind, Kind::naturalLanguage);
  EXPECT_EQ(c.classify("frobnicate widgets gadgets"),
            (Classification{Kind::literal, "frobnicate widgets gadgets", true}));
  // A directory is no command: three words are a request.
  EXPECT_EQ(c.classify("adir widgets gadgets").kind, Kind::naturalLanguage);
}

// Checks what can be said of a first word after the fact: it ran, it was not found, or it cannot
// be told. The last answer keeps a guess from being reported as a fact.
TEST(CommandClassifier, ResolveFirstWord) {
  testing::TempDir work;
  makeExecutable(work.path() / "build.sh");
  // Written without an execute bit, so the file exists and must still come out as not found.
  std::ofstream(work.path() / "notes.sh") << "x";
  testing::TempDir bin;
  makeExecutable(bin.path() / "mytool");

  CommandClassifier fixed;
  fixed.pathDirectories = std::vector<std::string>{bin.path().string()};
  // Names a shell may define for itself. "ll" has no file in either folder, yet resolves to ran
  // through this set.
  fixed.shellNamesOverride = std::set<std::string>{"ll", "gco"};
  const std::string cwd = work.path().string();
  struct Case {
    std::string line;
    std::optional<std::string> cwd;
    Resolution expected;
  };
  // Leading assignments are skipped, so "FOO=1 BAR=2 mytool" is judged by mytool, and "FOO=1"
  // alone leaves no word to judge. A word with a variable or quotes cannot be told. Neither can
  // "./build.sh" without a folder; given one, the execute bit decides. Names are case-sensitive,
  // so "Mytool" is not mytool.
  const std::vector<Case> cases = {
      {"cd src", std::nullopt, Resolution::ran},
      {"FOO=1 BAR=2 mytool", std::nullopt, Resolution::ran},
      {"FOO=1 BAR=2 othertool", std::nullopt, Resolution::notFound},
      {"FOO=1", std::nullopt, Resolution::cannotTell},
      {"", std::nullopt, Resolution::cannotTell},
      {"$EDITOR notes", std::nullopt, Resolution::cannotTell},
      {"'my tool' x", std::nullopt, Resolution::cannotTell},
      {"ll -a", std::nullopt, Resolution::ran},
      {"./build.sh", std::nullopt, Resolution::cannotTell},
      {"./build.sh", cwd, Resolution::ran},
      {"./notes.sh", cwd, Resolution::notFound},
      {"./missing.sh", cwd, Resolution::notFound},
      {"\tmytool\targ", std::nullopt, Resolution::ran},
      {"Mytool", std::nullopt, Resolution::notFound},
  };
  for (const auto& k : cases) EXPECT_EQ(fixed.resolveFirstWord(k.line, k.cwd), k.expected) << "«" << k.line << "»";
}

TEST(CommandClassifier, ANameNotInstalledCannotBeToldUntilTheLoginShellAnswered) {
  // The looked-up path is shared by the whole process. A probe applied by an earlier test would
  // already give the first check its later answer, and the reset at the end protects the tests
  // that follow.
  CommandLookupPath::resetForTesting();
  CommandClassifier c;
  // Set but empty: no shell name can explain the word, so only the search path is still open.
  // pathDirectories stays unset, so the classifier depends on the probed path.
  c.shellNamesOverride = std::set<std::string>{};
  EXPECT_EQ(c.resolveFirstWord("surelynotinstalled-xyz arg", std::nullopt), Resolution::cannotTell);
  testing::TempDir bin;
  // The path stands between two equal markers, as in the output of the probe. It names one empty
  // folder, so the same line now gets a definite answer.
  CommandLookupPath::applyProbeOutput("__KORVEX_PATH__" + bin.path().string() + "__KORVEX_PATH__\n");
  EXPECT_EQ(c.resolveFirstWord("surelynotinstalled-xyz arg", std::nullopt), Resolution::notFound);
  CommandLookupPath::resetForTesting();
}

}  // namespace
}  // namespace korvex
