/*
 * Finds the host profile that governs a list of hosts. Each host is trimmed, cut to the part after
 * any user name and lower-cased, then globbed against each lower-cased pattern; of the matches,
 * the strictest floor wins and is returned as a copy.
 */
#include "KorvexSafety/Profiles/HostProfileRules.hpp"

#include "KorvexSafety/Parser/Glob.hpp"
#include "Platform/Text.hpp"

namespace korvex {

std::string HostProfileRules::normalize(std::string_view host) {
  std::string_view trimmed = text::trim(host, text::TrimSet::whitespace);
  // The last @ counts, so "Bob@Prod-1" is cut to "Prod-1", then lower-cased.
  if (auto at = trimmed.rfind('@'); at != std::string_view::npos) trimmed.remove_prefix(at + 1);
  return text::lowercase(trimmed);
}

// Compares bytes as they are; both callers lower-case the two sides first.
bool HostProfileRules::wildcard(std::string_view text, std::string_view pattern) {
  return Glob::wildcardMatch(
      text.size(), pattern.size(), [&](std::size_t p) { return pattern[p] == '*'; },
      [&](std::size_t p, std::size_t t) { return pattern[p] == '?' || pattern[p] == text[t]; });
}

bool HostProfileRules::hostMatches(std::string_view host, std::string_view pattern) {
  if (pattern.empty()) return false;
  return wildcard(normalize(host), text::lowercase(pattern));
}

std::optional<HostSafetyProfile> HostProfileRules::match(const std::vector<std::string>& hosts) const {
  const HostSafetyProfile* best = nullptr;
  for (const std::string& host : hosts) {
    const std::string normalized = normalize(host);
    for (const HostSafetyProfile& profile : profiles) {
      if (profile.pattern.empty()) continue;
      if (!wildcard(normalized, text::lowercase(profile.pattern))) continue;
      // Strictly greater, so a tie keeps the earlier find.
      if (best == nullptr || strictnessRank(profile.floor) > strictnessRank(best->floor)) best = &profile;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace korvex
