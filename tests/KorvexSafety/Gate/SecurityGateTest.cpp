/*
 * Checks SecurityGate, which answers allow, confirm or block for a shell command or a file write.
 * A gate is built from an assessor, a configuration and a session profile; the fake assessor reads
 * the risk tier from the command's own text, so a test picks the tier by picking the string. On
 * top of the profile come the things that can tighten the verdict: a floor for the host, and a
 * policy pack with its own floor and rules. A decision carries either the vetted command or write,
 * or the text explaining it, and the tests compare both the outcome and that content.
 */
#include <gtest/gtest.h>

#include <map>

#include "KorvexSafety/Gate/SecurityGate.hpp"

namespace korvex {
namespace {

using Tier = RiskAssessment::Tier;
using O = GateOutcome;
using P = SafetyProfile;

// Commands named by their tier ("t0" … "t3") assess to that tier with one
// finding; "bare3" is irreversible without findings. Expansion lists the
// inner commands the test declares.
struct FakeAssessor {
  // Maps an outer command to the commands nested in it.
  std::map<std::string, std::vector<std::string>> expansions;
  // Optional log of each string given to `assess`. It is a plain pointer, so the vector must
  // outlive every gate made from this fake.
  std::vector<std::string>* assessed = nullptr;

  // The callbacks capture copies of the log pointer and the map, not `this`, because `gate()`
  // takes the fake by value and the fake is gone once the gate has been built.
  GateAssessor make() {
    GateAssessor a;
    auto* log = assessed;
    a.assess = [log](const std::string& s) {
      if (log) log->push_back(s);
      // Reads the digit at index 4, so "bare3" becomes tier 3. A command that starts with "bare"
      // must have a digit there.
      if (s.starts_with("bare")) return RiskAssessment{Tier(s[4] - '0'), {}, false, std::nullopt};
      // Only the first two characters count, so longer commands beginning with "t2" get the same
      // tier.
      if (s.size() >= 2 && s[0] == 't' && s[1] >= '0' && s[1] <= '3') {
        const Tier t = Tier(s[1] - '0');
        if (t == Tier::safe) return RiskAssessment::safe;
        return RiskAssessment{t, {"Finding " + std::string(1, s[1]) + ".", "More."}, false, "safer " + s};
      }
      // Searches the whole string, so a wrapped form such as `sudo bash -c 'git push --force'` is
      // rated destructive as well.
      if (s.find("git push --force") != std::string::npos) {
        return RiskAssessment{Tier::destructive, {"Force push."}, false, std::nullopt};
      }
      return RiskAssessment::safe;
    };
    auto map = expansions;
    a.expandedCommandStrings = [map](const std::string& s) {
      // The command itself always comes first in the list, so rules see the outer text as well as
      // the nested commands.
      std::vector<std::string> out{s};
      if (auto it = map.find(s); it != map.end()) out.insert(out.end(), it->second.begin(), it->second.end());
      return out;
    };
    a.sshTargetHosts = [](const std::string& s) {
      // Takes everything after "ssh " as a single host, with no handling of options or user names.
      return s.starts_with("ssh ") ? std::vector<std::string>{s.substr(4)} : std::vector<std::string>{};
    };
    return a;
  }
};

// The parameter order differs from the constructor's: `dryRun` comes last here but second there.
// All the switches are bool, so a mix-up would compile without complaint.
SecurityConfiguration config(bool enforce, bool allowCritical, bool confirmHighRisk,
                             std::optional<PolicyPack> pack = std::nullopt, bool dryRun = false) {
  return SecurityConfiguration(enforce, dryRun, allowCritical, confirmHighRisk, {}, std::move(pack));
}

SecurityGate gate(SecurityConfiguration c, P profile = P::personal, FakeAssessor fake = {}) {
  return SecurityGate(fake.make(), std::move(c), profile);
}

// The cast relies on the variant's alternatives standing in the same order as the GateOutcome
// values; reordering either one would shift every result.
O outcomeOf(const GateDecision& d) { return O(d.value.index()); }
O outcomeOf(const FileWriteDecision& d) { return O(d.value.index()); }

// Returns the warning or the reason; an allowed command has no text and gives an empty string.
std::string textOf(const GateDecision& d) {
  if (auto* c = std::get_if<GateDecision::Confirm>(&d.value)) return c->warning;
  if (auto* b = std::get_if<GateDecision::Block>(&d.value)) return b->reason;
  return {};
}
std::string textOf(const FileWriteDecision& d) {
  if (auto* c = std::get_if<FileWriteDecision::Confirm>(&d.value)) return c->warning;
  if (auto* b = std::get_if<FileWriteDecision::Block>(&d.value)) return b->reason;
  return {};
}

// What the profile table says for a command of `tier` under the switches.
O expected(P profile, int tier, bool allowCritical, bool confirmHighRisk) {
  // The `confirmHighRisk` switch matters only for destructive commands under the personal profile;
  // the stricter profiles ignore it.
  const O destructiveNatural = confirmHighRisk ? O::confirm : O::allow;
  switch (profile) {
    // The tier is used directly as the array index, so it must lie between 0 and 3.
    case P::personal: return std::array{O::allow, O::allow, destructiveNatural, O::confirm}[tier];
    // `allowCritical` affects only this row: it softens an irreversible command from block to
    // confirm.
    case P::work: return std::array{O::allow, O::allow, O::confirm, allowCritical ? O::confirm : O::block}[tier];
    case P::production: return std::array{O::allow, O::confirm, O::confirm, O::block}[tier];
    case P::lockedDown: return std::array{O::allow, O::confirm, O::block, O::block}[tier];
  }
  // A value outside the four profiles falls back to the strictest answer.
  return O::block;
}

TEST(SecurityGate, ProfileTierSwitchMatrix) {
  for (P profile : kAllSafetyProfiles) {
    // Each bit is one switch, so 16 values cover all combinations. For example, 9 is binary 1001:
    // enforcement and `confirmHighRisk` on, the other two off. The dry-run switch is varied
    // although the expected result does not depend on it.
    for (int bits = 0; bits < 16; ++bits) {
      const bool enforce = bits & 1, dryRun = bits & 2, allowCritical = bits & 4, confirmHighRisk = bits & 8;
      const SecurityGate g = gate(config(enforce, allowCritical, confirmHighRisk, std::nullopt, dryRun), profile);
      for (int tier = 0; tier < 4; ++tier) {
        const std::string cmd = "t" + std::to_string(tier);
        const O want = enforce ? expected(profile, tier, allowCritical, confirmHighRisk) : O::allow;
        EXPECT_EQ(outcomeOf(g.evaluate(cmd, GateEnforcement::respectUserSetting, std::nullopt)), want)
            << storedName(profile) << " bits " << bits << " tier " << tier;
        // `always` enforces whatever the switch says.
        EXPECT_EQ(outcomeOf(g.evaluate(cmd, GateEnforcement::always, std::nullopt)),
                  expected(profile, tier, allowCritical, confirmHighRisk));
      }
    }
  }
}

TEST(SecurityGate, PersonalNeverBlocksButAsks) {
  const SecurityGate g = gate(config(true, false, false), P::personal);
  const auto d = g.evaluate("t3", GateEnforcement::respectUserSetting, std::nullopt);
  ASSERT_EQ(outcomeOf(d), O::confirm);
  const auto& c = std::get<GateDecision::Confirm>(d.value);
  // The assessor's findings are joined with a space to form the warning.
  EXPECT_EQ(c.warning, "Finding 3. More.");
  EXPECT_EQ(c.suggestion, "safer t3");
  EXPECT_EQ(c.command.command(), "t3");
  // A personal floor never blocks either.
  EXPECT_EQ(outcomeOf(g.evaluate("t3", GateEnforcement::always, P::personal)), O::confirm);
}

TEST(SecurityGate, ControlAndInvisibleCharactersAreRefusedEvenWithoutEnforcement) {
  // Enforcement is off and these commands have no risky tier, so a block can only come from the
  // character check.
  const SecurityGate g = gate(config(false, true, false));
  // Besides tab, carriage return and escape, the list has DEL and a control character from the
  // range above ASCII, written as two UTF-8 bytes.
  for (const char* cmd : {"echo\ta", "echo a\r", "printf \x1b[2J", "a\x7f", "a\xc2\x85"}) {
    const auto d = g.evaluate(cmd, GateEnforcement::respectUserSetting, std::nullopt);
    ASSERT_EQ(outcomeOf(d), O::block) << cmd;
    EXPECT_EQ(textOf(d), SecurityGate::kControlCharacterReason);
    EXPECT_EQ(std::get<GateDecision::Block>(d.value).suggestion,
              std::string(SecurityGate::kControlCharacterSuggestion));
  }
  // Right-to-left override, zero-width space, left-to-right mark, isolates,
  // BOM, soft hyphen, line separator.
  for (const char* cmd : {"ls \xe2\x80\xae"
                          "fdp.exe",
                          "rm\xe2\x80\x8b -rf x", "a\xe2\x80\x8e",
                          "a\xe2\x81\xa6"
                          "b",
                          "\xef\xbb\xbfls", "ls\xc2\xad", "ls\xe2\x80\xa8rm"}) {
    // Two of the literals above are split because a hex escape swallows every hex digit after it:
    // joined up, `\xae` would also take the "f" and "d" of "fdp".
    const auto d = g.evaluate(cmd, GateEnforcement::respectUserSetting, std::nullopt);
    ASSERT_EQ(outcomeOf(d), O::block) << cmd;
    EXPECT_EQ(textOf(d), SecurityGate::kInvisibleCharacterReason);
  }
  // A line feed is the one control character let through here, and visible text outside ASCII
  // passes too.
  EXPECT_EQ(outcomeOf(g.evaluate("ls\nt0", GateEnforcement::always, std::nullopt)), O::allow);
  EXPECT_EQ(outcomeOf(g.evaluate("echo café ✓", GateEnforcement::always, std::nullopt)), O::allow);
}

TEST(SecurityGate, TrimsForAssessmentButVetsTheCallersText) {
  std::vector<std::string> assessed;
  FakeAssessor fake;
  fake.assessed = &assessed;
  const SecurityGate g = gate(config(true, false, true), P::personal, fake);
  const auto blank = g.evaluate("   ", GateEnforcement::always, std::nullopt);
  ASSERT_EQ(outcomeOf(blank), O::allow);
  // A blank line is allowed with its text unchanged, and the empty log below shows it never
  // reaches the assessor.
  EXPECT_EQ(std::get<GateDecision::Allow>(blank.value).command.command(), "   ");
  EXPECT_TRUE(assessed.empty());

  const auto d = g.evaluate("  t2 \n", GateEnforcement::always, std::nullopt);
  ASSERT_EQ(outcomeOf(d), O::confirm);
  // The decision hands back the text exactly as it came in, while the assessor saw the trimmed
  // form.
  EXPECT_EQ(std::get<GateDecision::Confirm>(d.value).command.command(), "  t2 \n");
  EXPECT_EQ(assessed, std::vector<std::string>{"t2"});

  // This gate gets a copy of the fake but writes to the same log. The count staying at 1 shows
  // that with enforcement off the command is not assessed at all, even under the strictest
  // profile.
  const SecurityGate off = gate(config(false, false, true), P::lockedDown, fake);
  EXPECT_EQ(outcomeOf(off.evaluate("t3", GateEnforcement::respectUserSetting, std::nullopt)), O::allow);
  EXPECT_EQ(assessed.size(), 1u);
}

TEST(SecurityGate, HostFloorMessages) {
  const SecurityGate g = gate(config(true, false, false), P::personal);
  // The personal profile alone would allow this, since `confirmHighRisk` is off. The host floor is
  // what changes the outcome, so the message names that floor instead of the findings.
  auto d = g.evaluate("t2", GateEnforcement::respectUserSetting, P::production);
  EXPECT_EQ(outcomeOf(d), O::confirm);
  EXPECT_EQ(textOf(d), "The Production safety profile requires confirmation for destructive commands.");
  d = g.evaluate("t2", GateEnforcement::respectUserSetting, P::lockedDown);
  EXPECT_EQ(outcomeOf(d), O::block);
  EXPECT_EQ(textOf(d), "The Locked Down safety profile blocks destructive commands.");
  // A floor no stricter in outcome than the session leaves the findings.
  const SecurityGate work = gate(config(true, false, false), P::work);
  // Work already asks for confirmation at this tier, so the Production floor changes nothing.
  EXPECT_EQ(textOf(work.evaluate("t2", GateEnforcement::always, P::production)), "Finding 2. More.");
  // Without findings the session profile speaks.
  EXPECT_EQ(textOf(work.evaluate("bare3", GateEnforcement::always, std::nullopt)),
            "The Work safety profile blocks irreversible commands.");
}

// Puts the rules first because most tests need only those; in PolicyPack itself they come after
// the host profiles. The name "Team" shows up in the expected messages.
PolicyPack pack(std::vector<PolicyRule> rules, std::optional<P> floor = std::nullopt, bool force = false,
                std::vector<HostSafetyProfile> hosts = {}) {
  return PolicyPack{1, "Team", floor, std::move(hosts), std::move(rules), force};
}

TEST(SecurityGate, PolicyPackRulesReachInnerCommands) {
  FakeAssessor fake;
  // The nested push is an entry of its own here, which is how a rule without wildcards can match
  // inside the sudo wrapper.
  fake.expansions["sudo bash -c 'git push --force'"] = {"bash -c git push --force", "git push --force"};
  const PolicyRule deny{"git push --force", PolicyMatchKind::glob, PolicyAction::deny, "No force pushes."};
  // The personal profile with `confirmHighRisk` off lets destructive commands through, so the
  // block below is the rule's doing.
  const SecurityGate g = gate(config(true, false, false, pack({deny})), P::personal, fake);
  for (const char* cmd : {"git push --force", "sudo bash -c 'git push --force'"}) {
    const auto d = g.evaluate(cmd, GateEnforcement::respectUserSetting, std::nullopt);
    EXPECT_EQ(outcomeOf(d), O::block) << cmd;
    EXPECT_EQ(textOf(d), "Policy pack “Team” blocks this command: No force pushes.");
  }
  // Without `--force` the deny rule does not match, so the pack leaves the command alone.
  EXPECT_EQ(outcomeOf(g.evaluate("git push", GateEnforcement::respectUserSetting, std::nullopt)), O::allow);
}

TEST(SecurityGate, AskRulesAndPackFloor) {
  const PolicyRule ask{"deploy", PolicyMatchKind::substring, PolicyAction::ask, "Deploys need a ticket."};
  const SecurityGate g = gate(config(true, false, false, pack({ask})), P::personal);
  // The assessor rates this as safe, so only the substring "deploy" leads to the question.
  auto d = g.evaluate("./deploy.sh", GateEnforcement::respectUserSetting, std::nullopt);
  EXPECT_EQ(outcomeOf(d), O::confirm);
  EXPECT_EQ(textOf(d), "Policy pack “Team” asks you to confirm: Deploys need a ticket.");

  // The session already blocks: the ask rule does not speak.
  const SecurityGate locked = gate(
      config(true, false, false, pack({{"t3", PolicyMatchKind::substring, PolicyAction::ask, "x"}})), P::work);
  EXPECT_EQ(textOf(locked.evaluate("t3", GateEnforcement::always, std::nullopt)), "Finding 3. More.");

  // On its own, the personal profile would ask about an irreversible command. The pack's
  // Production floor turns that into a block, and `allowCritical` being on does not soften it.
  const SecurityGate floored = gate(config(true, true, false, pack({}, P::production)), P::personal);
  d = floored.evaluate("t3", GateEnforcement::always, std::nullopt);
  EXPECT_EQ(outcomeOf(d), O::block);
  EXPECT_EQ(textOf(d), "Policy pack “Team” blocks irreversible commands (Production floor).");
}

TEST(SecurityGate, PackOnlyTightens) {
  // Every pack, against every profile, tier and floor: never below the gate without it.
  const std::vector<PolicyPack> packs = {pack({}, P::personal), pack({}, P::lockedDown, true),
                                         pack({{"t", PolicyMatchKind::substring, PolicyAction::ask, "a"}}),
                                         pack({{"*", PolicyMatchKind::glob, PolicyAction::deny, "d"}}, P::work)};
  for (const auto& pk : packs) {
    for (P profile : kAllSafetyProfiles) {
      for (bool enforce : {false, true}) {
        // The two gates differ only in the pack, so any gap between their outcomes comes from it.
        const SecurityGate without = gate(config(enforce, true, true), profile);
        const SecurityGate with = gate(config(enforce, true, true, pk), profile);
        for (int tier = 0; tier < 4; ++tier) {
          const std::string cmd = "t" + std::to_string(tier);
          for (std::optional<P> floor : {std::optional<P>{}, std::optional<P>{P::production}}) {
            // Comparing with "greater or equal" depends on the outcomes being ordered from allow
            // through confirm to block.
            EXPECT_GE(outcomeOf(with.evaluate(cmd, GateEnforcement::respectUserSetting, floor)),
                      outcomeOf(without.evaluate(cmd, GateEnforcement::respectUserSetting, floor)));
          }
        }
      }
    }
  }
  // forceEnforcement turns enforcement on when the user switched it off.
  const SecurityGate forced = gate(config(false, false, false, pack({}, std::nullopt, true)), P::work);
  // The user's switch is off in this configuration, so without the forced enforcement the command
  // would be allowed.
  EXPECT_EQ(outcomeOf(forced.evaluate("t3", GateEnforcement::respectUserSetting, std::nullopt)), O::block);
}

TEST(SecurityGate, HostRulesJoinUserAndPackProfiles) {
  HostSafetyProfile mine{"prod-*", P::production, HostTint::red, "PROD"};
  HostSafetyProfile theirs{"prod-db*", P::lockedDown, HostTint::purple, "DB"};
  SecurityGate g = gate(
      SecurityConfiguration(true, false, false, false, {mine}, pack({}, std::nullopt, false, {theirs})));
  // The user's host profiles come first, followed by those from the pack.
  EXPECT_EQ(g.hostRules().profiles, (std::vector<HostSafetyProfile>{mine, theirs}));
  // "prod-db1" fits both `prod-*` and `prod-db*`; the match returned is the pack's Locked Down
  // entry.
  const auto matched = g.hostRules().match(g.sshTargetHosts("ssh prod-db1"));
  ASSERT_TRUE(matched);
  EXPECT_EQ(matched->label, "DB");
  // The new configuration has no pack, so the host profile that came with the old one goes too.
  g.updateConfig(SecurityConfiguration(true, false, false, false, {mine}));
  EXPECT_EQ(g.hostRules().profiles.size(), 1u);
  g.updateProfile(P::lockedDown);
  EXPECT_EQ(g.activeProfile(), P::lockedDown);
  // Shows that the new profile takes effect on the same gate: personal would have allowed this
  // one.
  EXPECT_EQ(outcomeOf(g.evaluate("t2", GateEnforcement::respectUserSetting, std::nullopt)), O::block);
}

TEST(SecurityGate, VettedCommandsCompareCanonically) {
  const SecurityGate g = gate(config(false, false, false));
  // Here "é" is a single code point, while the next command spells it as "e" plus a combining
  // accent. Both look the same to the user, so the vetted commands must compare equal. `std::get`
  // throws if the decision is not an allow, which also fails the test.
  const auto a = std::get<GateDecision::Allow>(
      g.evaluate("echo caf\xc3\xa9", GateEnforcement::respectUserSetting, {}).value);
  const auto b = std::get<GateDecision::Allow>(
      g.evaluate("echo cafe\xcc\x81", GateEnforcement::respectUserSetting, {}).value);
  EXPECT_EQ(a.command, b.command);
  const auto c = std::get<GateDecision::Allow>(g.evaluate("echo cafe", GateEnforcement::respectUserSetting, {}).value);
  // Equality goes no further than canonical equivalence: dropping the accent makes it a different
  // command.
  EXPECT_FALSE(a.command == c.command);
}

// Relative targets are resolved against this folder, so `./a/../b.txt` comes out as
// `/work/proj/b.txt`.
constexpr const char* kRoot = "/work/proj";
constexpr const char* kHome = "/home/u";

TEST(SecurityGate, FileWrites) {
  struct Case {
    P profile;
    bool confirmHighRisk;
    std::optional<P> floor;
    const char* path;
    bool overwrite;
    O outcome;
    std::string text;
  };
  // The rows show how writes are ranked: a new file is caution, while an overwrite or a path
  // outside the project is destructive. A floor that changes the outcome adds its sentence after
  // the finding. The last two rows block even under the personal profile.
  const Case cases[] = {
      {P::personal, false, {}, "notes.md", false, O::allow, ""},
      {P::work, false, {}, "notes.md", true, O::confirm, "Overwrites an existing file: notes.md."},
      {P::personal, true, {}, "notes.md", true, O::confirm, "Overwrites an existing file: notes.md."},
      {P::personal, false, {}, "/etc/hosts", false, O::confirm, "Writes to a protected system location: /etc/hosts."},
      {P::work, false, {}, "/etc/hosts", false, O::block, "Writes to a protected system location: /etc/hosts."},
      {P::personal, false, P::production, "notes.md", false, O::confirm,
       "Creates a new file: notes.md. This session's Production safety profile requires confirmation for caution writes."},
      {P::personal, false, P::lockedDown, "../x", false, O::block,
       "Writes outside the project directory: ../x. This session's Locked Down safety profile blocks destructive writes."},
      {P::personal, false, {}, "   ", false, O::block, "Empty file path."},
      {P::personal, false, {}, ".", false, O::block, "Refuses to write over the project root itself."},
  };
  for (const auto& c : cases) {
    // Enforcement off and a permissive switch: file writes are gated all the same.
    const SecurityGate g = gate(config(false, true, c.confirmHighRisk), c.profile);
    // `/etc/hosts` is blocked for Work although `allowCritical` is on; for a command, that switch
    // would have lowered the answer to confirm.
    const auto d = g.evaluateFileWrite(c.path, "x", c.overwrite, kRoot, kHome, c.floor);
    EXPECT_EQ(outcomeOf(d), c.outcome) << c.path;
    EXPECT_EQ(textOf(d), c.text) << c.path;
  }
  const SecurityGate g = gate(config(false, false, false));
  const auto allowed = g.evaluateFileWrite("./a/../b.txt", "body", false, kRoot, kHome, std::nullopt);
  const auto& w = std::get<FileWriteDecision::Allow>(allowed.value).write;
  // The vetted write holds the resolved absolute path, not the text the caller passed in.
  EXPECT_EQ(w.path(), "/work/proj/b.txt");
  EXPECT_EQ(w.contents(), "body");
  EXPECT_FALSE(w.isOverwrite());
}

TEST(SecurityGate, FileWritesUnderAPack) {
  // The text concerns the presence of command rules, not the rule's own message "m". A pack with
  // just a floor, as below, still lets writes be judged by tier.
  const SecurityGate withRules = gate(
      config(true, false, false, pack({{"x", PolicyMatchKind::substring, PolicyAction::ask, "m"}})));
  EXPECT_EQ(textOf(withRules.evaluateFileWrite("new.txt", "", false, kRoot, kHome, std::nullopt)),
            "Policy pack “Team” contains command rules; file writes are unavailable until the pack explicitly "
            "supports them.");
  const SecurityGate floorOnly = gate(config(true, false, false, pack({}, P::production)));
  const auto d = floorOnly.evaluateFileWrite("new.txt", "", false, kRoot, kHome, std::nullopt);
  // The personal profile would allow a new file; the pack's Production floor raises a caution
  // write to confirm.
  EXPECT_EQ(outcomeOf(d), O::confirm);
  EXPECT_EQ(
      textOf(d),
      "Creates a new file: new.txt. Policy pack “Team” (Production floor) requires confirmation for caution writes.");
  // The host floor speaks first when it alone reaches the outcome.
  const auto both = floorOnly.evaluateFileWrite("new.txt", "", false, kRoot, kHome, P::lockedDown);
  // Both floors lead to confirm for this write, and the text names only the host's.
  EXPECT_EQ(textOf(both),
            "Creates a new file: new.txt. This session's Locked Down safety profile requires confirmation "
            "for caution writes.");
}

TEST(SecurityGate, VettedWritesCompareBytes) {
  const SecurityGate g = gate(config(false, false, false));
  auto vet = [&](const char* path) {
    return std::get<FileWriteDecision::Allow>(g.evaluateFileWrite(path, "c", false, kRoot, kHome, {}).value).write;
  };
  // Unlike commands, paths are compared by their bytes: a file system may hold both spellings of
  // "é" as two separate files, so approval for one must not count for the other.
  EXPECT_FALSE(vet("caf\xc3\xa9.txt") == vet("cafe\xcc\x81.txt"));
  // The comparison uses the resolved path, so a leading `./` makes no difference.
  EXPECT_EQ(vet("a.txt"), vet("./a.txt"));
}

}  // namespace
}  // namespace korvex
