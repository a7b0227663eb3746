/*
 * Turns a proposed command or file write into allow, confirm or block. The assessor or
 * FileWriteRisk supplies a risk tier, which is then judged separately under the session profile,
 * the caller's floor and the pack's floor, and the strictest answer wins. For commands, a matching
 * pack rule joins that comparison. Some checks come before the tier and cannot be relaxed by a
 * profile: forbidden characters in commands, rejected targets and packs with rules for writes.
 * Configuration and profile are read afresh on each call, so an update affects the next decision
 * but not vetted values already handed out.
 */
#include "KorvexSafety/Gate/SecurityGate.hpp"

#include <algorithm>

#include "KorvexSafety/Packs/PolicyRuleEngine.hpp"
#include "KorvexSafety/Rules/FileWriteRisk.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using Tier = RiskAssessment::Tier;

std::string_view tierName(Tier tier) {
  switch (tier) {
    case Tier::safe: return "safe";
    case Tier::caution: return "caution";
    case Tier::destructive: return "destructive";
    case Tier::irreversible: return "irreversible";
  }
  // Reached only by a value outside the enumeration, which is then worded as the strictest tier.
  return "irreversible";
}

// Covers C0 except the newline, then DEL and the C1 range. Multi-line commands therefore pass,
// while a tab (0x09), a carriage return (0x0D) or an escape (0x1B) does not.
bool isTerminalControl(char32_t c) { return (c < 0x20 && c != U'\n') || (c >= 0x7F && c <= 0x9F); }

// Characters that change how a line looks without showing themselves: bidi
// overrides and isolates, zero-width marks and the rest of Cf, and the two
// separators that render as a line break the shell never sees.
bool isInvisibleFormatting(char32_t c) { return text::isFormat(c) || c == 0x2028 || c == 0x2029; }

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

}  // namespace

// Each closure holds its own shared_ptr, so the validator lives as long as any copy of the
// assessor. The move has to stay in the last capture: earlier, it would leave the later closures
// with a null pointer.
GateAssessor GateAssessor::of(std::shared_ptr<const SecurityValidator> validator) {
  GateAssessor a;
  a.assess = [validator](const std::string& s) { return validator->assess(s); };
  a.expandedCommandStrings = [validator](const std::string& s) { return validator->expandedCommandStrings(s); };
  a.sshTargetHosts = [validator = std::move(validator)](const std::string& s) { return validator->sshTargetHosts(s); };
  return a;
}

SecurityGate::SecurityGate(std::shared_ptr<const SecurityValidator> validator, SecurityConfiguration config,
                           SafetyProfile profile)
    : SecurityGate(GateAssessor::of(std::move(validator)), std::move(config), profile) {}

SecurityGate::SecurityGate(GateAssessor assessor, SecurityConfiguration config, SafetyProfile profile)
    : assessor_(std::move(assessor)), config_(std::move(config)), profile_(profile) {}

// Works on a copy, so the configuration stays as it was. The order matters on a tie:
// HostProfileRules::match keeps the first of equally strict profiles, so a user's profile wins
// over one from the pack.
HostProfileRules SecurityGate::hostRules() const {
  std::vector<HostSafetyProfile> profiles = config_.hostProfiles;
  if (config_.policyPack) {
    profiles.insert(profiles.end(), config_.policyPack->hostProfiles.begin(), config_.policyPack->hostProfiles.end());
  }
  return HostProfileRules(std::move(profiles));
}

std::vector<std::string> SecurityGate::sshTargetHosts(const std::string& command) const {
  return assessor_.sshTargetHosts(command);
}

RiskAssessment SecurityGate::assess(const std::string& command) const { return assessor_.assess(command); }

// Starts from what the switches alone would say, lets escalate apply the profile, then softens a
// block to a confirmation for profiles that never block. Safe and caution start at allow. With
// allowCriticalCommands off, an irreversible command starts at block; if escalate leaves it there,
// a profile for which neverBlocks holds ends at confirm.
GateOutcome SecurityGate::clampedOutcome(SafetyProfile profile, Tier tier) const {
  GateOutcome natural = GateOutcome::allow;
  if (tier == Tier::destructive) natural = config_.confirmHighRiskCommands ? GateOutcome::confirm : GateOutcome::allow;
  if (tier == Tier::irreversible) natural = config_.allowCriticalCommands ? GateOutcome::confirm : GateOutcome::block;
  GateOutcome out = escalate(profile, tier, natural);
  if (out == GateOutcome::block && neverBlocks(profile)) out = GateOutcome::confirm;
  return out;
}

GateOutcome SecurityGate::clampedFileWriteOutcome(SafetyProfile profile, Tier tier) const {
  GateOutcome natural = GateOutcome::allow;
  if (tier == Tier::destructive) natural = config_.confirmHighRiskCommands ? GateOutcome::confirm : GateOutcome::allow;
  // Here allowCriticalCommands has no say: an irreversible write starts at block even when the
  // same tier of command would start at confirm.
  if (tier == Tier::irreversible) natural = GateOutcome::block;
  GateOutcome out = escalate(profile, tier, natural);
  if (out == GateOutcome::block && neverBlocks(profile)) out = GateOutcome::confirm;
  return out;
}

GateDecision SecurityGate::evaluate(const std::string& command, GateEnforcement enforcement,
                                    std::optional<SafetyProfile> floor) const {
  // This scan runs on the untrimmed command and before enforcement is looked at, so these
  // characters block even when restrictions are switched off, and even at the very edges of the
  // text.
  bool control = false, invisible = false;
  text::forEachScalar(command, [&](char32_t c, std::size_t, std::size_t) {
    if (isTerminalControl(c))
      control = true;
    else if (isInvisibleFormatting(c))
      invisible = true;
  });
  // When both kinds are present, the control character gives the reason.
  if (control) {
    return {GateDecision::Block{std::string(kControlCharacterReason), std::string(kControlCharacterSuggestion)}};
  }
  if (invisible) {
    return {GateDecision::Block{std::string(kInvisibleCharacterReason), std::string(kInvisibleCharacterSuggestion)}};
  }

  const std::string trimmed(text::trimWhitespaceAndNewlines(command));
  const PolicyPack* pack = config_.policyPack ? &*config_.policyPack : nullptr;
  const bool enforced = enforcement == GateEnforcement::always || config_.enforceSecurityRestrictions ||
                        (pack != nullptr && pack->forceEnforcement);
  // Trimming serves only the emptiness test and the assessment; the vetted command carries the
  // caller's original text. With enforcement off, neither the assessor nor the pack's rules are
  // consulted.
  if (trimmed.empty() || !enforced) return {GateDecision::Allow{VettedCommand(command)}};

  const RiskAssessment a = assessor_.assess(trimmed);
  const Tier tier = a.tier;

  const GateOutcome s = clampedOutcome(profile_, tier);
  std::optional<GateOutcome> f, p, r;
  std::optional<PolicyMatch> match;
  // Each floor is clamped under its own profile, not merged with the session's first. A session
  // profile that never blocks can therefore still end in a block when a floor demands it.
  if (floor) f = clampedOutcome(*floor, tier);
  if (pack != nullptr) {
    if (pack->floor) p = clampedOutcome(*pack->floor, tier);
    match = PolicyRuleEngine::evaluate(pack->rules, assessor_.expandedCommandStrings(trimmed));
    // A rule's outcome does not pass through clampedOutcome, so a deny blocks whatever the
    // profiles or the tier say, and any other action asks for at least a confirmation.
    if (match) r = match->action == PolicyAction::deny ? GateOutcome::block : GateOutcome::confirm;
  }
  GateOutcome final = s;
  // std::max relies on GateOutcome being declared from lenient to strict: allow, confirm, block.
  // Reordering the enumeration would silently change which source wins.
  for (const auto& o : {f, p, r}) {
    if (o) final = std::max(final, *o);
  }
  if (final == GateOutcome::allow) return {GateDecision::Allow{VettedCommand(command)}};

  const std::string verb = final == GateOutcome::block ? "blocks" : "requires confirmation for";
  const std::string tierText(tierName(tier));
  std::string message;
  // The message names the source that decided. If the session says confirm, a rule says confirm
  // and the floor says block, the rule is passed over because it falls short of the final outcome,
  // and the floor is named. A rule that reaches the final outcome comes first, even if others
  // reach it too.
  if (match && r == final) {
    message = "Policy pack “" + pack->name + "” " +
              (match->action == PolicyAction::deny ? "blocks this command" : "asks you to confirm") + ": " +
              match->message;
  } else if (f && *f == final && s < *f) {
    message = "The " + std::string(displayName(*floor)) + " safety profile " + verb + " " + tierText + " commands.";
  } else if (p && *p == final && s < *p) {
    message = "Policy pack “" + pack->name + "” " + verb + " " + tierText + " commands (" +
              std::string(displayName(*pack->floor)) + " floor).";
  } else if (!a.findings.empty()) {
    // Neither a rule nor a floor went beyond the session profile here, so the assessor's own
    // findings explain the outcome best.
    message = joined(a.findings);
  } else {
    message = "The " + std::string(displayName(profile_)) + " safety profile " + verb + " " + tierText + " commands.";
  }

  if (final == GateOutcome::confirm) {
    return {GateDecision::Confirm{VettedCommand(command), std::move(message), a.saferAlternative}};
  }
  return {GateDecision::Block{std::move(message), a.saferAlternative}};
}

FileWriteDecision SecurityGate::evaluateFileWrite(const std::string& path, const std::string& contents,
                                                  bool isOverwrite, std::string_view runRoot, std::string_view home,
                                                  std::optional<SafetyProfile> floor) const {
  // The target is checked before anything else, so a rejected path blocks even under a profile
  // that never blocks.
  if (auto rejection = FileWriteRisk::targetRejection(path, runRoot, home)) {
    return {FileWriteDecision::Block{std::move(*rejection)}};
  }
  const PolicyPack* pack = config_.policyPack ? &*config_.policyPack : nullptr;
  // A single rule in the pack is enough to block every write; a pack that has only a floor goes on
  // to the tier comparison below.
  if (pack != nullptr && !pack->rules.empty()) {
    return {FileWriteDecision::Block{"Policy pack “" + pack->name +
                                     "” contains command rules; file writes are unavailable until the pack "
                                     "explicitly supports them."}};
  }
  const RiskAssessment w = FileWriteRisk::assess(path, isOverwrite, runRoot, home);
  const Tier tier = w.tier;
  // The vetted write carries this resolved path, so the commit does not have to resolve the
  // proposed one again against runRoot and home.
  const std::string target = FileWriteRisk::canonicalPath(path, runRoot, home);

  const GateOutcome n = clampedFileWriteOutcome(profile_, tier);
  std::optional<GateOutcome> o, q;
  if (floor) o = clampedFileWriteOutcome(*floor, tier);
  if (pack != nullptr && pack->floor) q = clampedFileWriteOutcome(*pack->floor, tier);
  GateOutcome final = n;
  if (o) final = std::max(final, *o);
  if (q) final = std::max(final, *q);

  if (final == GateOutcome::allow) return {FileWriteDecision::Allow{VettedFileWrite(target, contents, isOverwrite)}};

  const std::string base = w.findings.empty() ? "This write may be risky." : w.findings.front();
  const std::string verb = final == GateOutcome::block ? "blocks" : "requires confirmation for";
  const std::string tierText(tierName(tier));
  std::string message;
  if (o && *o == final && n < *o) {
    message = base + " This session's " + std::string(displayName(*floor)) + " safety profile " + verb + " " +
              tierText + " writes.";
  } else if (q && *q >= std::max(n, o.value_or(n)) && n < *q) {
    // Needs the pack's floor to be stricter than the session and at least as strict as the
    // caller's floor. With session allow, caller's floor confirm and pack floor block, the pack is
    // named; had the caller's floor said block as well, the branch above would have named that
    // one.
    message = base + " Policy pack “" + pack->name + "” (" + std::string(displayName(*pack->floor)) + " floor) " +
              verb + " " + tierText + " writes.";
  } else {
    message = base;
  }
  if (final == GateOutcome::confirm) {
    return {FileWriteDecision::Confirm{VettedFileWrite(target, contents, isOverwrite), std::move(message)}};
  }
  return {FileWriteDecision::Block{std::move(message)}};
}

}  // namespace korvex
