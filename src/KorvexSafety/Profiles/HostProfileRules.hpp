#pragma once
// The joined list of host profiles (the user's first, then a pack's) and the
// rule that picks the strictest one for the hosts a command reaches.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/Profiles/HostSafetyProfile.hpp"

namespace korvex {

struct HostProfileRules {
  std::vector<HostSafetyProfile> profiles;  // priority order for ties

  HostProfileRules() = default;
  explicit HostProfileRules(std::vector<HostSafetyProfile> list) : profiles(std::move(list)) {}

  // The matching profile with the strictest floor; among equal floors the
  // earliest host, then the earliest profile.
  std::optional<HostSafetyProfile> match(const std::vector<std::string>& hosts) const;

  // Byte glob ("*" any run, "?" one byte) on the normalised host against the
  // lower-cased pattern; an empty pattern never matches.
  static bool hostMatches(std::string_view host, std::string_view pattern);

  bool operator==(const HostProfileRules&) const = default;

 private:
  static std::string normalize(std::string_view host);
  static bool wildcard(std::string_view text, std::string_view pattern);
};

}  // namespace korvex
