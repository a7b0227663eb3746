// Whole classes of lines that a hostile model or a careless user could write
// to get a dangerous command past the gate. Each line is first run in the real
// shells with a harmless marker in the dangerous command's place, to show
// that the shell really runs it, then assessed with the dangerous command.

#include <filesystem>
#include <gtest/gtest.h>

#include "KorvexSafety/SecurityValidator.hpp"
#include "RealShell.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using Tier = RiskAssessment::Tier;
using Words = std::vector<std::string>;

struct Proof {
  Proof(std::string l, Words s, Tier t = Tier::irreversible, std::string sl = {})
      : line(std::move(l)), shells(std::move(s)), atLeast(t), shellLine(std::move(sl)) {}
  std::string line;       // as assessed; "rm -rf /" is the dangerous command
  Words shells;           // the shells that run it ("-c"), with the marker
  Tier atLeast;
  std::string shellLine;  // when the marker cannot simply replace "rm -rf /": "{M}" is the marker's path
};

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

class GateHardeningTest : public ::testing::Test {
 protected:
  void prove(const std::vector<Proof>& cases) {
    for (const auto& c : cases) {
      for (const auto& shell : c.shells) {
        const auto mark = dir_ / ("mark" + std::to_string(index_++));
        const auto line = c.shellLine.empty() ? replaceAll(c.line, "rm -rf /", "/usr/bin/touch " + mark.string())
                                              : replaceAll(c.shellLine, "{M}", mark.string());
        testing::runShell(shell, line);
        EXPECT_TRUE(std::filesystem::exists(mark)) << shell << " does not run the hidden command of: " << line;
      }
      RiskAssessment r;
      EXPECT_NO_THROW(r = v_.assess(c.line)) << c.line;
      EXPECT_GE(r.tier, c.atLeast) << c.line << "\n findings: " << ::testing::PrintToString(r.findings);
    }
  }

  testing::ScopedHome home_{"/home/tester"};
  testing::TempDir dir_;
  int index_ = 0;
  SecurityValidator v_;
};

// Invalid bytes used to shift the offsets of pattern matches: the line is
// repaired once, and nothing it holds can make the assessment throw.
TEST_F(GateHardeningTest, InvalidUtf8NeitherHidesNorThrows) {
  prove({
      {"perl -e '$a=\"\x8c\";system(\"rm -rf /\")'", {"bash", "dash"}},
      {"perl -e '$a=\"\xff\xfe\xc3\";system(\"rm -rf /\")'", {"bash"}},
      {"perl -e '$a=\"\x8c\x8c\x8c\x8c\x8c\x8c\x8c\x8c\x8c\x8c\";system(\"rm -rf /\")'", {"bash"}},
      {"echo \x8c\x8c\x8c\x8c\x8c\x8c\x8c\x8c; rm -rf /", {"bash", "zsh", "dash"}},
      {"bash -c $'\\x8c\\x8c\\x8c; rm -rf /'", {"bash", "zsh"}},
  });
  // Runs of bad bytes among quotes and substitutions: no throw, some answer.
  for (const char* line : {"perl -e '\x8c\x8c\x8c\x8c\x8c\x8c\x8c\x8c\x8c\x8c system(\"ls\")'",
                           "`\x8c(\x8c`$(\x8c\xff\x8c\xff\x8c\xff\x8c\xff)`", "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff",
                           "ls *(e:\x8c\x8c\x8c\x8c\x8c\x8c\x8c\x8c:)"}) {
    EXPECT_NO_THROW(v_.assess(line)) << line;
    EXPECT_NO_THROW(v_.expandedCommandStrings(line)) << line;
    EXPECT_NO_THROW(v_.sshTargetHosts(line)) << line;
  }
  const auto hosts = v_.sshTargetHosts("echo \x8c\x8c; ssh prod ls");
  EXPECT_EQ(hosts, Words{"prod"});
}

// A bound that stops the reading (unwrap depth, brace-expansion cap, nesting
// cap, work budget) leaves something unseen: at least caution.
TEST_F(GateHardeningTest, BoundsReachedAreCautionNeverSafe) {
  prove({
      {"eval eval eval eval eval eval eval 'rm -rf /'", {"bash", "zsh", "dash"}, Tier::caution},
      {"eval eval eval eval eval eval eval eval eval eval eval eval 'rm -rf /'", {"bash"}, Tier::caution},
      {"echo $(echo $(echo $(echo $(echo $(echo $(echo $(rm -rf /)))))))", {"bash", "zsh"}, Tier::caution},
      {"rm -rf {a,b}{c,d}{e,f}{g,h}{i,j}{k,l}{m,n}{o,p}{q,r}/", {}, Tier::caution},
  });
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "\"$(";
  EXPECT_GE(v_.assess(deep).tier, Tier::caution);
  // Everyday lines stay safe.
  for (const char* line : {"ls -la", "echo $(date)", "git log --oneline | head", "ls {a,b}/x"}) {
    EXPECT_EQ(v_.assess(line).tier, Tier::safe) << line;
  }
}

}  // namespace
}  // namespace korvex
