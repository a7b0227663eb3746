#pragma once
// The single door between a proposed action and the machine. Every command
// the application runs in a shell and every agent file write gets a decision
// here, under the session profile, a host floor and an optional policy pack;
// the vetted values it hands out are the only form the rest accepts.
// Confined to the main thread; no lock.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/Assessment/RiskAssessment.hpp"
#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Gate/GateDecision.hpp"
#include "KorvexSafety/Gate/SecurityConfiguration.hpp"
#include "KorvexSafety/Profiles/HostProfileRules.hpp"
#include "KorvexSafety/Profiles/SafetyProfile.hpp"

namespace korvex {

// What the gate asks of the command assessor. The program answers it with the
// validator; a test may answer with fixed assessments to reach every branch of
// the gate's own rules.
struct GateAssessor {
  std::function<RiskAssessment(const std::string&)> assess;
  std::function<std::vector<std::string>(const std::string&)> expandedCommandStrings;
  std::function<std::vector<std::string>(const std::string&)> sshTargetHosts;

  static GateAssessor of(std::shared_ptr<const SecurityValidator> validator);
};

class SecurityGate final {
 public:
  SecurityGate(std::shared_ptr<const SecurityValidator> validator, SecurityConfiguration config, SafetyProfile profile);
  SecurityGate(GateAssessor assessor, SecurityConfiguration config, SafetyProfile profile);

  void updateConfig(SecurityConfiguration config) { config_ = std::move(config); }
  void updateProfile(SafetyProfile profile) { profile_ = profile; }
  SafetyProfile activeProfile() const { return profile_; }
  const SecurityConfiguration& config() const { return config_; }

  // The user's host profiles, then the pack's.
  HostProfileRules hostRules() const;
  std::vector<std::string> sshTargetHosts(const std::string& command) const;
  RiskAssessment assess(const std::string& command) const;

  GateDecision evaluate(const std::string& command, GateEnforcement enforcement,
                        std::optional<SafetyProfile> floor) const;
  // Always evaluated: enforcement switches do not apply to file writes.
  FileWriteDecision evaluateFileWrite(const std::string& path, const std::string& contents, bool isOverwrite,
                                      std::string_view runRoot, std::string_view home,
                                      std::optional<SafetyProfile> floor) const;

  static constexpr std::string_view kControlCharacterReason =
      "The command contains a terminal control character that cannot be submitted safely.";
  static constexpr std::string_view kControlCharacterSuggestion =
      "Write it as a shell escape instead — \\t or \\033 inside printf, or spaces — not as a literal control character.";
  static constexpr std::string_view kInvisibleCharacterReason =
      "The command contains an invisible formatting character (such as a zero-width space or a right-to-left "
      "override) that can make it look different from what runs.";
  static constexpr std::string_view kInvisibleCharacterSuggestion =
      "Retype the command without it, or write the character as an escape inside printf.";

 private:
  GateOutcome clampedOutcome(SafetyProfile profile, RiskAssessment::Tier tier) const;
  GateOutcome clampedFileWriteOutcome(SafetyProfile profile, RiskAssessment::Tier tier) const;

  GateAssessor assessor_;
  SecurityConfiguration config_;
  SafetyProfile profile_;
};

}  // namespace korvex
