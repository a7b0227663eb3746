#pragma once
// Every change of an agent run: one event in, the next run and at most one
// effect out. Pure (no clock, file, shell or model), so the owner can replay
// and test every transition; the owner stores the run and then carries out
// the effect, whose answer comes back as the next event.

#include <utility>
#include <vector>

#include "Command/Agent/AgentRun.hpp"

namespace korvex::AgentRunner {

using Result = std::pair<AgentRun, std::vector<AgentEffect>>;

Result reduce(AgentRun run, const AgentEvent& event);

}  // namespace korvex::AgentRunner
