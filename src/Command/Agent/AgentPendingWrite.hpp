#pragma once
// The agent's whole-file write under review: the write with its resolved
// absolute path, the offer on its card, what the target held when the offer
// was made, and the working directory of that moment. The commit writes only
// while the target still matches `before`.

#include <string>

#include "KorvexCore/AgentToolCall.hpp"
#include "KorvexCore/AgentToolPlan.hpp"
#include "KorvexCore/FileSnapshot.hpp"

namespace korvex {

struct AgentPendingWrite {
  AgentToolCall::WriteFile write;  // its path is `absolutePath`
  std::string absolutePath;
  AgentToolPlan::Offer offer;
  FileSnapshot before;
  std::string liveCwd;
  friend bool operator==(const AgentPendingWrite&, const AgentPendingWrite&) = default;
};

}  // namespace korvex
