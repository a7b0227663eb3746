#pragma once
// The three example runbooks a first launch gets.

#include <vector>

#include "Command/Runbooks/Runbook.hpp"

namespace korvex {

class RunbookStore;

namespace StarterRunbooks {
const std::vector<Runbook>& all();
void seedIfEmpty(RunbookStore& store);
}  // namespace StarterRunbooks

}  // namespace korvex
