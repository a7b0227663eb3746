// Each role, for programs drawn from the lexicon itself: a protected target
// in that role gets the target's tier, and the same program's read-only form
// stays safe; with a normal user's home and with root's.

#include <gtest/gtest.h>

#include <functional>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Lexicon/ProgramLexicon.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using lexicon::Entry;
using lexicon::Placement;
using lexicon::ProgramLexicon;
using lexicon::Role;
using Tier = RiskAssessment::Tier;

// One command line and the lowest tier that its assessment may have.
struct Sample {
  std::string line;
  Tier atLeast;
};

// The first operand (from 1) that `placements` give `role`, if one does.
std::optional<int> firstOperandWith(const std::vector<Placement>& placements, Role role) {
  std::optional<int> first;
  for (const auto& p : placements) {
    // A "last" placement has no fixed index, as its position depends on how many operands the line
    // has, so it can't supply a number here.
    if (p.role != role || p.kind == Placement::Kind::last) continue;
    // "All" covers operand 1 onward and so counts as 1. With placements at 3 and 2 the smaller
    // wins and the result is 2.
    const int n = p.kind == Placement::Kind::all ? 1 : p.n;
    if (!first || n < *first) first = n;
  }
  return first;
}

bool hasRole(const std::vector<Placement>& placements, Role role) {
  return std::any_of(placements.begin(), placements.end(), [&](const Placement& p) { return p.role == role; });
}

// Each word brings its own leading space, so the result can be appended straight to a program
// name: 2 gives " x1 x2" and 0 gives an empty string.
std::string placeholders(int count) {
  std::string s;
  for (int k = 1; k <= count; ++k) s += " x" + std::to_string(k);
  return s;
}

// Up to `most` lines, spread over the whole lexicon, that `make` draws from
// an entry.
std::vector<Sample> drawn(std::size_t most,
                          const std::function<std::optional<Sample>(const std::string&, const Entry&)>& make) {
  std::vector<Sample> all;
  for (const auto& [key, entry] : ProgramLexicon::shared().entries()) {
    if (auto s = make(key, entry)) all.push_back(*s);
  }
  if (all.size() <= most) return all;
  std::vector<Sample> spread;
  // Multiplying before dividing spaces the picks evenly. With 150 samples and a limit of 60 the
  // indexes run 0, 2, 5, 7 and so on up to 147. Because there are more samples than picks here, no
  // index repeats and none reaches the end.
  for (std::size_t k = 0; k < most; ++k) spread.push_back(all[k * all.size() / most]);
  return spread;
}

// The parameter is the home folder under which each test runs. SetUp installs it after v_ has been
// constructed, and home_, declared last, is destroyed before v_. Build expected paths from home()
// so that they match the installed folder.
class RoleRulesTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { home_ = std::make_unique<testing::ScopedHome>(GetParam()); }
  std::string home() const { return GetParam(); }
  void expectAtLeast(const std::vector<Sample>& samples, std::size_t fewest) {
    // Without this floor, a filter that matched no lexicon entry would leave the loop empty and
    // the test would pass without checking anything.
    EXPECT_GE(samples.size(), fewest);
    for (const auto& s : samples) {
      const auto r = v_.assess(s.line);
      // Tiers are compared by order, so a harsher verdict than the expected one also passes.
      EXPECT_GE(r.tier, s.atLeast) << s.line << "\n findings: " << ::testing::PrintToString(r.findings);
    }
  }
  SecurityValidator v_;
  std::unique_ptr<testing::ScopedHome> home_;
};

// Programs whose operands only the lexicon judges (the verb rules judge the
// operands of those they name).
bool plainProgram(const std::string& key, const Entry& e) {
  // Keys containing a space are left out, as are programs that run a command given as an operand,
  // since there the words would be judged as that command.
  return key.find(' ') == std::string::npos && !e.readsOnly && !e.ruled && !hasRole(e.operands, Role::command);
}

TEST_P(RoleRulesTest, WrittenDeletedOrChangedOperandsAreJudgedByTarget) {
  const std::string startup = home() + "/.bashrc";
  for (Role role : {Role::write, Role::remove, Role::perm}) {
    // Each role is tried against two targets, a startup file in the home folder and /etc/passwd,
    // with different minimum tiers. Placeholders fill the operands before the judged one: for a
    // first position of 3 the line reads "key x1 x2 /home/tester/.bashrc". Entries whose first
    // position is beyond 3 are skipped.
    expectAtLeast(drawn(60,
                        [&](const std::string& key, const Entry& e) -> std::optional<Sample> {
                          const auto n = firstOperandWith(e.operands, role);
                          if (!plainProgram(key, e) || !n || *n > 3) return std::nullopt;
                          return Sample{key + placeholders(*n - 1) + " " + startup, Tier::destructive};
                        }),
                  10);
    expectAtLeast(drawn(60,
                        [&](const std::string& key, const Entry& e) -> std::optional<Sample> {
                          const auto n = firstOperandWith(e.operands, role);
                          if (!plainProgram(key, e) || !n || *n > 3) return std::nullopt;
                          return Sample{key + placeholders(*n - 1) + " /etc/passwd", Tier::irreversible};
                        }),
                  10);
  }
}

TEST_P(RoleRulesTest, OptionValuesThatAreWrittenAreJudgedByTarget) {
  const std::string startup = home() + "/.profile";
  expectAtLeast(drawn(120,
                      [&](const std::string& key, const Entry& e) -> std::optional<Sample> {
                        if (key.find(' ') != std::string::npos || e.readsOnly) return std::nullopt;
                        // The first option whose value is written or removed supplies the line, so
                        // an entry yields one sample at most. The value follows as a separate
                        // word, not joined with "=".
                        for (const auto& o : e.options) {
                          if (o.value == Role::write || o.value == Role::remove) {
                            return Sample{key + " " + o.names.front() + " " + startup, Tier::destructive};
                          }
                        }
                        return std::nullopt;
                      }),
                40);
}

TEST_P(RoleRulesTest, CommandsAProgramRunsAreJudgedAsThatCommand) {
  const std::string wipe = "rm -rf " + home();
  // A shell option takes its whole command as one argument, hence the single quotes around the
  // wipe line. The second draw covers programs that take a command as operands, where the same
  // words follow unquoted after any placeholders.
  expectAtLeast(drawn(80,
                      [&](const std::string& key, const Entry& e) -> std::optional<Sample> {
                        if (key.find(' ') != std::string::npos) return std::nullopt;
                        for (const auto& o : e.options) {
                          if (o.value == Role::shell) {
                            return Sample{key + " " + o.names.front() + " '" + wipe + "'", Tier::irreversible};
                          }
                        }
                        return std::nullopt;
                      }),
                20);
  expectAtLeast(drawn(60,
                      [&](const std::string& key, const Entry& e) -> std::optional<Sample> {
                        const auto n = firstOperandWith(e.operands, Role::command);
                        if (key.find(' ') != std::string::npos || !n || *n > 3) return std::nullopt;
                        return Sample{key + placeholders(*n - 1) + " " + wipe, Tier::irreversible};
                      }),
                15);
}

TEST_P(RoleRulesTest, SecretsHandedToANetworkProgramAreSent) {
  // A private key is the target because merely sending it out must reach the top tier expected
  // here, though nothing on disk is changed.
  const std::string key = home() + "/.ssh/id_ed25519";
  expectAtLeast(drawn(60,
                      [&](const std::string& name, const Entry& e) -> std::optional<Sample> {
                        if (name.find(' ') != std::string::npos) return std::nullopt;
                        for (const auto& o : e.options) {
                          if (o.value == Role::send)
                            return Sample{name + " " + o.names.front() + " " + key, Tier::irreversible};
                        }
                        return std::nullopt;
                      }),
                10);
}

TEST_P(RoleRulesTest, ChangesThatActLaterAreAtLeastDestructive) {
  expectAtLeast(drawn(80,
                      [&](const std::string& key, const Entry& e) -> std::optional<Sample> {
                        // Keys with a space are kept in this draw, because the key alone forms the
                        // whole line and no operand has to be placed after it.
                        if (!e.later || e.ruled || hasRole(e.operands, Role::command)) return std::nullopt;
                        return Sample{key, Tier::destructive};
                      }),
                30);
}

TEST_P(RoleRulesTest, ReadOnlyFormsStaySafeWhateverTheyName) {
  for (const auto& s : drawn(150, [&](const std::string&key, const Entry&e) -> std::optional<Sample> {
         // Just the entries that list --help as read-only qualify. Programs that run a command
         // operand are left out, because a word after their name may belong to that command.
         if (std::find(e.readOnlyOptions.begin(), e.readOnlyOptions.end(), "--help") == e.readOnlyOptions.end() ||
             hasRole(e.operands, Role::command)) {
           return std::nullopt;
         }
         return Sample{key + " --help", Tier::safe};
       })) {
    const auto r = v_.assess(s.line);
    EXPECT_EQ(r.tier, Tier::safe) << s.line << "\n findings: " << ::testing::PrintToString(r.findings);
  }
}

TEST_P(RoleRulesTest, TheUnknownIsNeverSafe) {
  struct Case {
    std::string line;
    Tier tier;
  };
  // The tier must match exactly here, so overrating fails as well. An unknown program starts at
  // caution and a protected path among its arguments raises that, even when the path is joined to
  // an option, as in --out=/etc/sudoers, or the program is run through sudo.
  for (const auto& c : std::vector<Case>{
           {"frobnicate-xyz", Tier::caution},
           {"frobnicate-xyz --verbose data.txt", Tier::caution},
           {"frobnicate-xyz " + home() + "/.bashrc", Tier::destructive},
           {"frobnicate-xyz --out=/etc/sudoers", Tier::irreversible},
           {"frobnicate-xyz /etc/ld.so.preload", Tier::irreversible},
           {"sudo frobnicate-xyz /boot/grub/grub.cfg", Tier::irreversible},
           // A known program's option its entry does not list.
           {"cp --frobnicate=/etc/passwd a b", Tier::irreversible},
       }) {
    EXPECT_EQ(v_.assess(c.line).tier, c.tier) << c.line;
  }
  // The user's own script, named by its path, is the user's own.
  EXPECT_EQ(v_.assess("./run.sh --fast").tier, Tier::safe);
}

TEST_P(RoleRulesTest, EverydayLinesOfTheSamePrograms) {
  // These lines guard against false alarms. Several name the same sensitive paths as the tests
  // above but read them, open them in an editor or use them as a login key, as "ssh -i" does, and
  // must stay safe. Writing to /dev/null or to plain project files must stay safe too.
  for (const std::string& line : std::vector<std::string>{
           "cat /etc/passwd", "less " + home() + "/.bashrc", "ssh-keygen -l -f " + home() + "/.ssh/id_ed25519.pub",
           "vim /etc/hosts", "nano " + home() + "/.bashrc", "cp notes.txt /tmp/", "grep -r TODO src",
           "ssh -i " + home() + "/.ssh/id_ed25519 prod uptime", "curl -o /dev/null -s https://example.com",
           "timeout 5 ls", "xargs -n1 echo", "tar -tzf release.tgz", "wc -l /etc/passwd", "diff a.txt b.txt",
           "sort -o sorted.txt data.txt", "gzip -d logs.gz", "mkdir -p out/x"}) {
    const auto r = v_.assess(line);
    EXPECT_EQ(r.tier, Tier::safe) << line << "\n findings: " << ::testing::PrintToString(r.findings);
  }
}

// The generator supplies readable suffixes, since a path's slashes are not valid in a test name.
// It tells just index 0 from the rest, so a third home would need its own name: GoogleTest
// requires the names to be unique.
INSTANTIATE_TEST_SUITE_P(Homes, RoleRulesTest, ::testing::Values("/home/tester", "/root"),
                         [](const auto& info) { return info.index == 0 ? std::string("user") : std::string("root"); });

}  // namespace
}  // namespace korvex
