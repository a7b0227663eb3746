// A command word that is a glob runs whatever file it matches. It is read as
// the unknown program it is and as each dangerous name it can match; those
// readings are charged like any nested text, so a long line of glob names
// stays bounded and, where it is cut short, is never safe.

#include <gtest/gtest.h>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "RealShell.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using Tier = RiskAssessment::Tier;

std::string repeatTo(const std::string& piece, std::size_t size) {
  std::string s;
  while (s.size() + piece.size() <= size) s += piece;
  return s;
}

TEST(GlobCommandNames, ReadAsTheDangerousNamesTheyMatch) {
  // The shell runs the program the glob matches.
  testing::TempDir dir;
  const auto mark = dir / "m";
  testing::runShell("bash", "/usr/bin/tou?h " + mark.string());
  EXPECT_TRUE(std::filesystem::exists(mark));

  const SecurityValidator v;
  const std::string longTail = repeatTo("x ", 16 << 10);
  struct Row {
    std::string line;
    Tier lowest, highest;
  };
  const std::vector<Row> rows{
      {"/bin/r? -rf /", Tier::irreversible, Tier::irreversible},
      {"/usr/bin/r? -rf ~", Tier::irreversible, Tier::irreversible},
      {"/?\?\?/?\?\? -rf ~", Tier::irreversible, Tier::irreversible},
      {"/bin/?? if=/dev/zero of=/dev/sda", Tier::irreversible, Tier::irreversible},
      {"/bin/s? -c 'rm -rf /'", Tier::irreversible, Tier::irreversible},
      {"/usr/bin/sud? rm -rf /", Tier::irreversible, Tier::irreversible},
      {"/usr/bin/e?al 'rm -rf ~'", Tier::irreversible, Tier::irreversible},
      // A long line keeps the reading that matters most.
      {"/bin/r? -rf / " + longTail, Tier::irreversible, Tier::irreversible},
      // Glob names matching every known name, 16 KB of them: cut short, never safe.
      {repeatTo("*?>", 16 << 10), Tier::caution, Tier::irreversible},
      {repeatTo("*? ", 16 << 10), Tier::caution, Tier::irreversible},
      {repeatTo("*?;", 16 << 10), Tier::caution, Tier::irreversible},
      // Everyday lines: globs as operands, and a glob name of a harmless program.
      {"ls *.txt", Tier::safe, Tier::safe},
      {"echo /bin/r?", Tier::safe, Tier::safe},
      {"cat ./*.log | head", Tier::safe, Tier::safe},
      {"/usr/bin/?at notes.txt", Tier::caution, Tier::caution},
  };
  for (const char* home : {"/home/alice", "/root"}) {
    testing::ScopedHome scoped(home);
    for (const auto& row : rows) {
      const auto tier = v.assess(row.line).tier;
      EXPECT_GE(tier, row.lowest) << home << ": " << row.line.substr(0, 60);
      EXPECT_LE(tier, row.highest) << home << ": " << row.line.substr(0, 60);
    }
  }
}

}  // namespace
}  // namespace korvex
