/*
 * Checks how two risk assessments combine into one and how tiers convert to and from integers and
 * JSON. Most inputs are built with make and passed to SecurityValidator::worse. The combining
 * rules depend on the tiers: a higher tier replaces the other assessment outright, equal tiers
 * merge, and two safe ones do not merge.
 */
#include "KorvexSafety/Assessment/RiskAssessment.hpp"
#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "Platform/Json.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using Tier = RiskAssessment::Tier;

// The defaults describe a lasting risk without an alternative, so a test spells out only the
// fields it is about.
RiskAssessment make(Tier tier, std::vector<std::string> findings, bool reversible = false,
                    std::optional<std::string> alt = std::nullopt) {
  return RiskAssessment{tier, std::move(findings), reversible, std::move(alt)};
}

TEST(RiskAssessmentTest, WorseKeepsOnlyTheWorstTiersFindings) {
  const auto caution = make(Tier::caution, {"c"});
  const auto destructive = make(Tier::destructive, {"d"}, false, "alt-d");
  // Both argument orders are tried, and the whole object is compared, so the finding "c" must not
  // leak into the result.
  EXPECT_EQ(SecurityValidator::worse(caution, destructive), destructive);
  EXPECT_EQ(SecurityValidator::worse(destructive, caution), destructive);
}

TEST(RiskAssessmentTest, WorseMergesEqualTiersInOrder) {
  // Duplicates are dropped only against the first list: "b" is already there and goes, while both
  // "c" entries of the second list stay.
  const auto first = make(Tier::destructive, {"a", "b"}, false, std::nullopt);
  const auto second = make(Tier::destructive, {"b", "c", "c"}, false, "alt2");
  const auto merged = SecurityValidator::worse(first, second);
  EXPECT_EQ(merged.findings, (std::vector<std::string>{"a", "b", "c", "c"}));
  EXPECT_EQ(merged.saferAlternative, "alt2");  // the first had none

  const auto withAlt = make(Tier::destructive, {"a"}, false, "alt1");
  EXPECT_EQ(SecurityValidator::worse(withAlt, second).saferAlternative, "alt1");

  const auto reversible = make(Tier::caution, {"x"}, true);
  const auto lasting = make(Tier::caution, {"y"}, false);
  // One lasting side makes the merged result lasting; it is reversible only when both sides are.
  EXPECT_FALSE(SecurityValidator::worse(reversible, lasting).reversible);
  EXPECT_TRUE(SecurityValidator::worse(reversible, make(Tier::caution, {"z"}, true)).reversible);
}

TEST(RiskAssessmentTest, SafeWithSafeKeepsTheFirst) {
  // Equal tiers would normally merge and bring in "ignored"; the safe tier is the exception.
  const auto noisy = make(Tier::safe, {"ignored"}, false, "x");
  EXPECT_EQ(SecurityValidator::worse(RiskAssessment::safe, noisy), RiskAssessment::safe);
}

TEST(RiskAssessmentTest, TierRawValuesAndJson) {
  EXPECT_LT(Tier::safe, Tier::caution);
  EXPECT_LT(Tier::destructive, Tier::irreversible);
  const Tier all[] = {Tier::safe, Tier::caution, Tier::destructive, Tier::irreversible};
  for (int raw = 0; raw <= 3; ++raw) {
    EXPECT_EQ(tierFromRawValue(raw), all[raw]);
    EXPECT_EQ(tierFromJson(nlohmann::json(raw)), all[raw]);
    EXPECT_EQ(tierToJson(all[raw]), nlohmann::json(raw));
  }
  // 18446744073709551615 is 2^64 - 1, which a careless narrowing to a signed integer would turn
  // into -1. The last value is JSON null.
  for (const auto& bad : {nlohmann::json(4), nlohmann::json(-1), nlohmann::json(18446744073709551615ULL),
                          nlohmann::json("1"), nlohmann::json(1.5), nlohmann::json()}) {
    EXPECT_THROW(tierFromJson(bad), json::JsonError) << bad.dump();
  }
  EXPECT_FALSE(tierFromRawValue(4));
  EXPECT_FALSE(tierFromRawValue(-1));
}

TEST(RiskAssessmentTest, SummaryAndConstant) {
  // Without findings, summary falls back to a fixed sentence; otherwise it is the first finding,
  // so the order of findings matters.
  EXPECT_EQ(RiskAssessment::safe.summary(), "This command may be risky.");
  EXPECT_EQ(make(Tier::caution, {"first", "second"}).summary(), "first");
  EXPECT_EQ(RiskAssessment::safe.tier, Tier::safe);
  EXPECT_TRUE(RiskAssessment::safe.findings.empty());
  EXPECT_TRUE(RiskAssessment::safe.reversible);
  EXPECT_FALSE(RiskAssessment::safe.saferAlternative);
}

}  // namespace
}  // namespace korvex
