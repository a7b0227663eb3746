/*
 * Exercises the export of a policy pack in two parts: the file name proposed from the pack's name,
 * and the write itself. A written pack must parse back equal to the original, and the outcome
 * carries either the bare file name or a reason for the failure.
 */
#include <gtest/gtest.h>

#include "App/Safety/PolicyPackExportWriter.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

TEST(PolicyPackExportWriter, WritesAndReportsTheOutcome) {
  testing::TempDir dir;
  PolicyPack pack{1,
                  "Team/Ops",
                  SafetyProfile::work,
                  {HostSafetyProfile::recommendedProduction},
                  {{"git push --force", PolicyMatchKind::substring, PolicyAction::deny, "No."}},
                  true};
  EXPECT_EQ(PolicyPackExportWriter::proposedFilename(pack), "Team-Ops.korvex-policy.json");
  // Slashes, backslashes and NUL become dashes and leading dots go, so "../../etc/passwd" gives
  // "-..-etc-passwd". When nothing is left, as with "..", the name falls back to "policy-pack".
  // The explicit length 5 keeps the NUL inside the last name.
  for (const auto& [name, proposed] :
       std::vector<std::pair<std::string, std::string>>{{"Team", "Team.korvex-policy.json"},
                                                        {"../../etc/passwd", "-..-etc-passwd.korvex-policy.json"},
                                                        {"..", "policy-pack.korvex-policy.json"},
                                                        {".hidden", "hidden.korvex-policy.json"},
                                                        {std::string("a\0b\\c", 5), "a-b-c.korvex-policy.json"}}) {
    PolicyPack named = pack;
    named.name = name;
    EXPECT_EQ(PolicyPackExportWriter::proposedFilename(named), proposed) << name;
  }

  const auto path = dir / "team.korvex-policy.json";
  EXPECT_EQ(PolicyPackExportWriter::write(pack, path), PolicyPackExportOutcome::succeeded("team.korvex-policy.json"));
  EXPECT_EQ(PolicyPack::parse(testing::readFile(path)), pack);

  // The parent folder does not exist, so the write fails, and the failure comes back as a value.
  const auto failed = PolicyPackExportWriter::write(pack, dir / "missing" / "x.json");
  ASSERT_TRUE(std::holds_alternative<PolicyPackExportOutcome::Failed>(failed.value));
  EXPECT_FALSE(std::get<PolicyPackExportOutcome::Failed>(failed.value).reason.empty());
}

}  // namespace
}  // namespace korvex
