/*
 * Derives the remote flag and the matching host profile from one started line, and signals when
 * the profile itself changes.
 */
#include "App/Sessions/SessionHostProfile.hpp"

namespace korvex {

SessionHostProfile::SessionHostProfile(RulesProvider rulesProvider, HostExtractor hostExtractor, QObject* parent)
    : QObject(parent), rulesProvider_(std::move(rulesProvider)), hostExtractor_(std::move(hostExtractor)) {}

void SessionHostProfile::commandStarted(const std::optional<std::string>& command) {
  if (!command || command->empty()) {
    reset();
    return;
  }
  const auto hosts = hostExtractor_ ? hostExtractor_(*command) : std::vector<std::string>{};
  // Set before setActive, so a slot run directly by activeChanged already reads the flag of this
  // command.
  remoteSessionActive = !hosts.empty();
  // Fetched at every start, so changed host profiles apply to the next command.
  const HostProfileRules rules = rulesProvider_ ? rulesProvider_() : HostProfileRules{};
  setActive(hosts.empty() ? std::nullopt : rules.match(hosts));
}

void SessionHostProfile::reset() {
  setActive(std::nullopt);
  remoteSessionActive = false;
}

void SessionHostProfile::setActive(std::optional<HostSafetyProfile> profile) {
  // Resetting a pane that has no profile ends here, so a run of local commands emits nothing.
  if (active_ == profile) return;
  active_ = std::move(profile);
  Q_EMIT activeChanged();
}

}  // namespace korvex
