#pragma once
// How a pane carries out the effects of a clicked link, in order: a reveal
// that finds nothing becomes the missing-file warning alone, the log entry
// goes to the pane's security log, the notice is published, and the pending
// confirmation is replaced (also by nothing, which withdraws one still on
// screen). Confirming logs the opening and only then opens the address.

#include <optional>
#include <string_view>

#include "Platform/Uuid.hpp"
#include "Security/LinkActivationPlan.hpp"
#include "Security/LinkOpener.hpp"

namespace korvex {

class SecurityLog;

namespace LinkActivation {

struct Outcome {
  std::optional<LinkActivationPlan::Notice> notice;     // to publish, when set
  std::optional<LinkPolicy::OpenPlan> pendingLinkOpen;  // replaces the pane's pending confirmation
};

// `log` may be null (a pane without a security log).
Outcome activate(std::string_view raw, const LinkPolicy::Verdict& verdict, LinkOpening& opener, SecurityLog* log,
                 const std::optional<Uuid>& sessionID);

// Takes the pending plan (nothing happens without one), logs the opening and
// opens it. The handler's answer is not examined.
void confirm(std::optional<LinkPolicy::OpenPlan>& pending, LinkOpening& opener, SecurityLog* log,
             const std::optional<Uuid>& sessionID);

}  // namespace LinkActivation
}  // namespace korvex
