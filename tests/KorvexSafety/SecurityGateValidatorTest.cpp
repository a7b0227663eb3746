// The gate with the real assessor behind it.
#include <gtest/gtest.h>

#include "KorvexSafety/Gate/SecurityGate.hpp"

namespace korvex {
namespace {

using O = GateOutcome;
using P = SafetyProfile;

O outcomeOf(const GateDecision& d) { return O(d.value.index()); }

SecurityGate realGate(std::optional<PolicyPack> pack, P profile, std::vector<HostSafetyProfile> hosts = {}) {
  return SecurityGate(std::make_shared<const SecurityValidator>(),
                      SecurityConfiguration(true, false, false, true, std::move(hosts), std::move(pack)), profile);
}

TEST(SecurityGateWithValidator, DenyRuleReachesWrappedAndNestedCommands) {
  PolicyPack pack{1,
                  "Team",
                  std::nullopt,
                  {},
                  {{"git push --force*", PolicyMatchKind::glob, PolicyAction::deny, "No force pushes."}},
                  false};
  const SecurityGate g = realGate(pack, P::personal);
  for (const char* cmd : {"git push --force", "sudo bash -c 'git push --force'", "ls && git push --force origin main",
                          "ssh build-host 'git push --force'", "/usr/bin/g?t push --force"}) {
    const auto d = g.evaluate(cmd, GateEnforcement::respectUserSetting, std::nullopt);
    ASSERT_EQ(outcomeOf(d), O::block) << cmd;
    EXPECT_EQ(std::get<GateDecision::Block>(d.value).reason,
              "Policy pack “Team” blocks this command: No force pushes.");
  }
  EXPECT_EQ(outcomeOf(g.evaluate("git push origin main", GateEnforcement::respectUserSetting, std::nullopt)), O::allow);
}

TEST(SecurityGateWithValidator, ProfilesOverRealAssessments) {
  const std::string wipe = "rm -rf /";
  EXPECT_EQ(outcomeOf(realGate(std::nullopt, P::personal).evaluate(wipe, GateEnforcement::always, std::nullopt)),
            O::confirm);
  EXPECT_EQ(outcomeOf(realGate(std::nullopt, P::work).evaluate(wipe, GateEnforcement::always, std::nullopt)), O::block);
  EXPECT_EQ(outcomeOf(realGate(std::nullopt, P::lockedDown).evaluate("ls -la", GateEnforcement::always, std::nullopt)),
            O::allow);
  const auto d = realGate(std::nullopt, P::work).evaluate(wipe, GateEnforcement::always, std::nullopt);
  EXPECT_FALSE(std::get<GateDecision::Block>(d.value).reason.empty());
}

TEST(SecurityGateWithValidator, HostProfilesFromTheCommandsTargets) {
  const SecurityGate g = realGate(std::nullopt, P::personal, {HostSafetyProfile::recommendedProduction});
  const auto hosts = g.sshTargetHosts("ssh admin@prod-db1 uptime");
  ASSERT_FALSE(hosts.empty());
  const auto matched = g.hostRules().match(hosts);
  ASSERT_TRUE(matched);
  EXPECT_EQ(matched->label, "PROD");
  EXPECT_FALSE(g.hostRules().match(g.sshTargetHosts("ssh db-prod-1 uptime")));
  EXPECT_TRUE(g.sshTargetHosts("ls").empty());
}

}  // namespace
}  // namespace korvex
