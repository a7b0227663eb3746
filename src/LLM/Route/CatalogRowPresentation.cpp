#include "LLM/Route/CatalogRowPresentation.hpp"

namespace korvex::CatalogRowPresentation {

RowAvailability rowAvailability(bool) { return {}; }

std::vector<Action> actions(FailureKind kind) {
  switch (kind) {
    case FailureKind::engineTooOld: return {Action::updateOllama, Action::downloadManagedEngine, Action::useCloudKey};
    // A refused cloud key has no cloud way out; trying again is the remedy.
    case FailureKind::cloudKeyInvalid: return {Action::retry};
    case FailureKind::localEngineUnreachable:
    case FailureKind::downloadFailed:
    case FailureKind::integrityFailed:
    case FailureKind::diskFull:
    case FailureKind::offline: break;
  }
  return {Action::retry, Action::useCloudKey};
}

bool showsCloudOffRamp(FailureKind kind) { return kind != FailureKind::cloudKeyInvalid; }

StartInstalledOutcome startInstalledOutcome(bool engineStarted) {
  // Whatever kept the engine from starting, the row says it does not answer.
  if (engineStarted) return {StartInstalledOutcome::OpenModelManager{}};
  return {StartInstalledOutcome::SurfaceFailure{FailureKind::localEngineUnreachable}};
}

}  // namespace korvex::CatalogRowPresentation
