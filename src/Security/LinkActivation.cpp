#include "Security/LinkActivation.hpp"

#include "KorvexSafety/Audit/SecurityLog.hpp"

namespace korvex::LinkActivation {

namespace {
void record(SecurityLog* log, const LinkActivationPlan::LogEntry& entry, const std::optional<Uuid>& sessionID) {
  if (log) log->record(entry.text, entry.tier, false, entry.decision, sessionID);
}
}  // namespace

Outcome activate(std::string_view raw, const LinkPolicy::Verdict& verdict, LinkOpening& opener, SecurityLog* log,
                 const std::optional<Uuid>& sessionID) {
  LinkActivationPlan::Effects effects = LinkActivationPlan::effects(raw, verdict);
  if (effects.revealPath && !opener.revealInFileManager(*effects.revealPath))
    effects = LinkActivationPlan::missingFile(*effects.revealPath);
  if (effects.log) record(log, *effects.log, sessionID);
  return {effects.notice, effects.confirm};
}

void confirm(std::optional<LinkPolicy::OpenPlan>& pending, LinkOpening& opener, SecurityLog* log,
             const std::optional<Uuid>& sessionID) {
  if (!pending) return;
  const LinkPolicy::OpenPlan plan = std::move(*pending);
  pending.reset();
  record(log, LinkActivationPlan::log(plan), sessionID);
  opener.open(plan.absoluteString());
}

}  // namespace korvex::LinkActivation
