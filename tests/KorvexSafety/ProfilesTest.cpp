/*
 * Checks how a safety profile turns a command's tier and natural outcome into the final one, and
 * how host patterns choose a profile as a floor for a session. The escalation tests compare
 * outcomes by their order, from allow through confirm to block, so that order is part of what they
 * rely on. The host tests go from one pattern against one host up to a choice among several rules.
 * The JSON tests hold the stored form to exact names and types.
 */
#include <gtest/gtest.h>

#include "KorvexSafety/Profiles/HostProfileRules.hpp"
#include "KorvexSafety/Profiles/SafetyProfile.hpp"
#include "Platform/Json.hpp"

namespace korvex {
namespace {

using Tier = RiskAssessment::Tier;
using O = GateOutcome;
using P = SafetyProfile;

// The table pins single cells: production raises a natural confirm on an irreversible command to
// block, while personal leaves allow on a destructive one as it is.
TEST(SafetyProfile, EscalateTable) {
  struct Case {
    P profile;
    Tier tier;
    O natural;
    O expected;
  };
  const Case cases[] = {
      {P::work, Tier::destructive, O::allow, O::confirm},    {P::work, Tier::irreversible, O::confirm, O::confirm},
      {P::work, Tier::caution, O::allow, O::allow},          {P::production, Tier::irreversible, O::confirm, O::block},
      {P::production, Tier::caution, O::allow, O::confirm},  {P::production, Tier::destructive, O::block, O::block},
      {P::lockedDown, Tier::caution, O::allow, O::confirm},  {P::lockedDown, Tier::destructive, O::allow, O::block},
      {P::personal, Tier::irreversible, O::block, O::block}, {P::personal, Tier::destructive, O::allow, O::allow},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escalate(c.profile, c.tier, c.natural), c.expected)
        << storedName(c.profile) << " tier " << rawValue(c.tier);
  }
  // Sweeps the profiles, tiers and outcomes for the rule behind the table: escalation may raise an
  // outcome but never lower it, and a safe command that was allowed stays allowed.
  for (P p : kAllSafetyProfiles) {
    EXPECT_EQ(escalate(p, Tier::safe, O::allow), O::allow);
    for (Tier t : {Tier::safe, Tier::caution, Tier::destructive, Tier::irreversible}) {
      for (O n : {O::allow, O::confirm, O::block}) EXPECT_GE(escalate(p, t, n), n);
    }
  }
}

// The stored name is an exact key, apart from the name shown to the user: lockedDown is read back,
// while Locked Down and Work are not.
TEST(SafetyProfile, NamesAndOrder) {
  EXPECT_EQ(safetyProfileFromStoredName("lockedDown"), P::lockedDown);
  EXPECT_EQ(safetyProfileFromStoredName("Locked Down"), std::nullopt);
  EXPECT_EQ(safetyProfileFromStoredName("Work"), std::nullopt);
  EXPECT_EQ(displayName(P::lockedDown), "Locked Down");
  EXPECT_EQ(kDefaultSafetyProfile, P::personal);
  EXPECT_TRUE(neverBlocks(P::personal));
  EXPECT_FALSE(neverBlocks(P::work));
  EXPECT_THROW(safetyProfileFromJson(nlohmann::json("root")), json::JsonError);
  // A number with no outcome gives an empty result instead of an invalid enum value.
  EXPECT_EQ(gateOutcomeFromRawValue(3), std::nullopt);
  EXPECT_GT(O::block, O::confirm);
}

// Tint and label are fixed because the matching tests only read the pattern back.
HostSafetyProfile host(std::string pattern, P floor) { return {std::move(pattern), floor, HostTint::red, "X"}; }

TEST(HostProfileRules, HostMatching) {
  struct Case {
    const char* host;
    const char* pattern;
    bool matches;
  };
  // The host is trimmed, loses everything up to its last @ and its port, and is compared without
  // regard to case. The pattern is not trimmed, so one with a leading space matches nothing here,
  // and an empty one does not match either. The é is two bytes in UTF-8, which fits ? standing for
  // one byte.
  const Case cases[] = {
      {"prod-db1", "prod-*", true},
      {"PROD-DB1", "prod-*", true},
      {"  prod-db1\t", "prod-*", true},
      {"admin@prod-db1", "prod-*", true},
      {"a@b@prod-db1", "prod-*", true},
      {"prod-db1:2222", "prod-*", true},
      {"db-prod-1", "prod-*", false},
      {"web1", "web?", true},
      {"web", "web?", false},
      {"web12", "web?", false},
      {"anything", "*", true},
      {"anything", "", false},
      {"prod-1", " prod-*", false},
      {"PROD-1", "PROD-*", true},
      {"é1", "?1", false},
      {"a*b", "a*b", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostProfileRules::hostMatches(c.host, c.pattern), c.matches) << c.host << " ~ " << c.pattern;
  }
}

TEST(HostProfileRules, MatchPicksStrictestThenFirst) {
  // Host a1 meets the work rule and b1 the production rule; production wins although it is listed
  // second. With equal floors, as in ties, the earlier rule wins.
  HostProfileRules rules({host("a*", P::work), host("b*", P::production)});
  EXPECT_EQ(rules.match({"a1", "b1"})->pattern, "b*");
  HostProfileRules ties({host("a*", P::production), host("*", P::production)});
  EXPECT_EQ(ties.match({"a1", "b1"})->pattern, "a*");
  // The empty pattern matches no host, so its lockedDown floor never comes into play.
  HostProfileRules withEmpty({host("", P::lockedDown), host("*", P::work)});
  EXPECT_EQ(withEmpty.match({"x"})->pattern, "*");
  EXPECT_EQ(rules.match({}), std::nullopt);
  EXPECT_EQ(HostProfileRules().match({"a1"}), std::nullopt);
}

TEST(HostSafetyProfile, Json) {
  const auto j = HostSafetyProfile::recommendedProduction.toJson();
  EXPECT_EQ(j, nlohmann::json::parse(R"({"pattern":"prod-*","floor":"production","tint":"red","label":"PROD"})"));
  EXPECT_EQ(HostSafetyProfile::fromJson(j), HostSafetyProfile::recommendedProduction);
  // One defect in each: an unknown tint, a floor in the wrong case, a missing label, a number as
  // the pattern, and a value that is no object.
  for (const char* bad :
       {R"({"pattern":"p","floor":"work","tint":"green","label":"L"})",
        R"({"pattern":"p","floor":"Work","tint":"red","label":"L"})", R"({"pattern":"p","floor":"work","tint":"red"})",
        R"({"pattern":1,"floor":"work","tint":"red","label":"L"})", "7"}) {
    EXPECT_THROW(HostSafetyProfile::fromJson(nlohmann::json::parse(bad)), json::JsonError) << bad;
  }
}

}  // namespace
}  // namespace korvex
