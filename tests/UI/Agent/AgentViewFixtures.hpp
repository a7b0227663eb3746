#pragma once
// A whole-file write under review, as the agent views receive it.

#include <string>

#include "Command/Agent/AgentPendingWrite.hpp"

namespace korvex::testing {

inline AgentPendingWrite pendingWrite(const std::string& path, const std::string& contents) {
  AgentPendingWrite w;
  w.write = {path, contents};
  w.absolutePath = path;
  w.offer.preview = AgentFileWrite::preview(path, contents, std::nullopt);
  w.offer.contents = AgentFileWrite::contentsExcerpt(contents, 400, 64000);
  w.offer.outcome.value = AgentToolPlan::Offer::Outcome::MayOffer{};
  return w;
}

}  // namespace korvex::testing
