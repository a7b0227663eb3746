#pragma once
// The runbook run's reducer: pure, never fails; an event that does not fit
// the run's phase or index leaves it as it is.

#include <utility>
#include <vector>

#include "Command/Runbooks/RunbookRun.hpp"

namespace korvex::RunbookRunner {

std::pair<RunbookRun, std::vector<RunbookEffect>> reduce(RunbookRun run, const RunbookEvent& event);
// "Runbook “X” finished — 3 steps run, 1 skipped, 1 failed."
std::string summary(const RunbookRun& run);

}  // namespace korvex::RunbookRunner
