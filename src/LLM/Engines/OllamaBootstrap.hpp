#pragma once
// The pure state machine of a first bring-up of the local model server: the
// manager keeps the state and performs the work, and after each step feeds
// the result back as an event; only this reducer decides the next state.

#include <string>
#include <variant>

#include "LLM/Engines/OllamaModelRef.hpp"

namespace korvex::OllamaBootstrap {

namespace States {
#define KORVEX_UNIT(Name)                                       \
  struct Name {                                                 \
    friend bool operator==(const Name&, const Name&) = default; \
  }
KORVEX_UNIT(Idle);
KORVEX_UNIT(Probing);
KORVEX_UNIT(Reusing);
KORVEX_UNIT(Spawning);
KORVEX_UNIT(EnsuringModel);
KORVEX_UNIT(Verifying);
KORVEX_UNIT(Ready);
KORVEX_UNIT(Skipped);
struct Pulling {
  double fraction = 0;
  friend bool operator==(const Pulling&, const Pulling&) = default;
};
struct Failed {
  std::string message;
  friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace States
using State = std::variant<States::Idle, States::Probing, States::Reusing, States::Spawning, States::EnsuringModel,
                           States::Pulling, States::Verifying, States::Ready, States::Failed, States::Skipped>;

namespace Events {
KORVEX_UNIT(Start);
KORVEX_UNIT(PullSucceeded);
KORVEX_UNIT(Skip);
#undef KORVEX_UNIT
struct Probed {
  bool reachable = false;
  bool versionOK = false;
  friend bool operator==(const Probed&, const Probed&) = default;
};
struct ServerUp {
  bool up = false;
  friend bool operator==(const ServerUp&, const ServerUp&) = default;
};
struct ModelPresent {
  bool present = false;
  friend bool operator==(const ModelPresent&, const ModelPresent&) = default;
};
struct PullProgress {
  double fraction = 0;
  friend bool operator==(const PullProgress&, const PullProgress&) = default;
};
struct PullFailed {
  std::string message;
  friend bool operator==(const PullFailed&, const PullFailed&) = default;
};
struct Verified {
  DigestVerdict verdict;
  friend bool operator==(const Verified&, const Verified&) = default;
};
}  // namespace Events
using Event = std::variant<Events::Start, Events::Probed, Events::ServerUp, Events::ModelPresent, Events::PullProgress,
                           Events::PullSucceeded, Events::PullFailed, Events::Verified, Events::Skip>;

inline constexpr const char* didNotStart = "Ollama engine did not start";

// Total: a pair without a rule keeps the state. A failed or skipped machine
// may be started again; any other state but idle ignores a start. A digest
// drift or a missing model layer fails the bring-up.
State reduce(const State& state, const Event& event);

}  // namespace korvex::OllamaBootstrap
