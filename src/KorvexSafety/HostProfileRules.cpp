/*
 * Finds the host profile that applies to a set of target hosts. Hosts are reduced to a bare
 * lowercase name and compared with each lowercased pattern, and the strictest matching floor wins
 * across all hosts, so one strict target governs the whole command.
 */
#include "KorvexSafety/HostProfileRules.hpp"

#include "Platform/Text.hpp"

namespace korvex {

std::string HostProfileRules::normalize(std::string_view host) {
  std::string_view trimmed = text::trim(host, text::TrimSet::whitespace);
  // Cuts at the last "@", so "me@web1" and "web1" meet the same patterns.
  if (auto at = trimmed.rfind('@'); at != std::string_view::npos) trimmed.remove_prefix(at + 1);
  return text::lowercase(trimmed);
}

bool HostProfileRules::wildcard(std::string_view text, std::string_view pattern) {
  std::size_t t = 0, p = 0;
  std::optional<std::size_t> star;
  std::size_t starStart = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p;
      starStart = t;
      ++p;
    } else if (star) {
      p = *star + 1;
      // Lets the last star swallow one more byte and retries: for "*.db" against "a.b.db", the try
      // at the first dot fails on "b", and the one at the second dot succeeds.
      t = ++starStart;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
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
      // The strict comparison keeps the earlier profile on a tie.
      if (best == nullptr || strictnessRank(profile.floor) > strictnessRank(best->floor)) best = &profile;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace korvex
