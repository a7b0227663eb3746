#pragma once
// The shared vocabulary of rows that show a local engine or a connection:
// whether a row can be chosen, the kinds of local set-up failure and the
// remedies each offers, and what follows an attempt to start an installed
// engine. Pure rules; the views choose labels and layout.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "LLM/Route/CatalogFailureKind.hpp"

namespace korvex::CatalogRowPresentation {

using FailureKind = CatalogFailureKind;

struct RowAvailability {
  bool enabled = true;
  std::optional<std::string> disabledReason;
  friend bool operator==(const RowAvailability&, const RowAvailability&) = default;
};

enum class Action { retry, updateOllama, downloadManagedEngine, useCloudKey };

struct StartInstalledOutcome {
  struct SurfaceFailure {
    FailureKind kind;
    friend bool operator==(const SurfaceFailure&, const SurfaceFailure&) = default;
  };
  struct OpenModelManager {
    friend bool operator==(const OpenModelManager&, const OpenModelManager&) = default;
  };
  std::variant<SurfaceFailure, OpenModelManager> value;
  friend bool operator==(const StartInstalledOutcome&, const StartInstalledOutcome&) = default;
};

// Every supported Linux system runs the managed engine, so no row is held
// back by the system's version.
RowAvailability rowAvailability(bool isManagedMLX);
std::vector<Action> actions(FailureKind kind);
// Whether the row also points to the cloud connections.
bool showsCloudOffRamp(FailureKind kind);
StartInstalledOutcome startInstalledOutcome(bool engineStarted);

}  // namespace korvex::CatalogRowPresentation
