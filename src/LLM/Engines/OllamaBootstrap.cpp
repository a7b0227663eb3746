#include "LLM/Engines/OllamaBootstrap.hpp"

namespace korvex::OllamaBootstrap {

State reduce(const State& state, const Event& event) {
  using namespace States;
  using namespace Events;
  if (std::holds_alternative<Skip>(event)) return Skipped{};
  if (std::holds_alternative<Pulling>(state)) {
    if (auto* p = std::get_if<PullProgress>(&event)) return Pulling{p->fraction};
    if (auto* f = std::get_if<PullFailed>(&event)) return Failed{f->message};
    if (std::holds_alternative<PullSucceeded>(event)) return Verifying{};
  }
  if (std::holds_alternative<Start>(event)) {
    // A bring-up that failed, or found no binary, may be tried again (after
    // a repair or an install); one under way or ready is left as it is.
    if (std::holds_alternative<Idle>(state) || std::holds_alternative<Failed>(state) ||
        std::holds_alternative<Skipped>(state))
      return Probing{};
    return state;
  }
  if (std::holds_alternative<Probing>(state))
    if (auto* p = std::get_if<Probed>(&event))
      return p->reachable && p->versionOK ? State(Reusing{}) : State(Spawning{});
  if (std::holds_alternative<Reusing>(state) || std::holds_alternative<Spawning>(state))
    if (auto* up = std::get_if<ServerUp>(&event)) return up->up ? State(EnsuringModel{}) : State(Failed{didNotStart});
  if (std::holds_alternative<EnsuringModel>(state))
    if (auto* m = std::get_if<ModelPresent>(&event)) return m->present ? State(Ready{}) : State(Pulling{0});
  if (std::holds_alternative<Verifying>(state))
    if (auto* v = std::get_if<Verified>(&event)) {
      // A model whose digest drifted, or that has no model layer, is not
      // the model the catalog names: that ends the bring-up as a failure.
      if (std::holds_alternative<DigestVerdicts::Drift>(v->verdict))
        return Failed{"The downloaded model’s digest does not match the catalog."};
      if (std::holds_alternative<DigestVerdicts::NoModelLayer>(v->verdict))
        return Failed{"The downloaded model has no model layer."};
      return Ready{};
    }
  return state;
}

}  // namespace korvex::OllamaBootstrap
