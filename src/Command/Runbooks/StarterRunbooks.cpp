/*
 * Builds a small fixed set of runbooks once per process and copies it into a store that holds
 * none, giving each step a fresh random id.
 */
#include "Command/Runbooks/StarterRunbooks.hpp"

#include "Command/Runbooks/RunbookStore.hpp"

namespace korvex::StarterRunbooks {
namespace {

Runbook make(std::string name, std::string description, std::vector<std::string> commands,
             std::chrono::system_clock::time_point now) {
  Runbook runbook;
  runbook.name = std::move(name);
  runbook.description = std::move(description);
  for (auto& command : commands) runbook.steps.push_back(RunbookStep{Uuid::random(), std::move(command)});
  runbook.createdAt = runbook.updatedAt = now;
  return runbook;
}

}  // namespace

const std::vector<Runbook>& all() {
  // Built on the first call and then kept, so step ids and times stay the same for the rest of the
  // process; the one `now` gives the whole set equal times.
  static const std::vector<Runbook> set = [] {
    const auto now = std::chrono::system_clock::now();
    return std::vector<Runbook>{
        make("New feature branch", "Start a clean branch off your base branch.",
             {"git checkout {{base}}", "git pull", "git checkout -b {{branch}}"}, now),
        make("Free up Docker space", "See what Docker is using, then prune unused data.",
             {"docker system df", "docker system prune -f"}, now),
        make("Python venv setup", "Create and activate a virtualenv, then install deps.",
             {"python3 -m venv .venv", "source .venv/bin/activate", "pip install -r requirements.txt"}, now),
    };
  }();
  return set;
}

void seedIfEmpty(RunbookStore& store) {
  // Even one runbook in the store stops the seeding; a store that has been emptied is seeded again
  // by the next call.
  if (!store.runbooks().empty()) return;
  for (const auto& runbook : all()) store.add(runbook);
}

}  // namespace korvex::StarterRunbooks
