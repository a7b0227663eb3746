#pragma once
// The one-line result of a background settings action, and the rule by
// which a newer line replaces an older one and each clears itself 2 s on:
// a generation count, so the clear of a replaced line does nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "App/Engines/EngineReinstallOutcome.hpp"
#include "KorvexSafety/Packs/PolicyPackExportOutcome.hpp"
#include "LLM/Route/CatalogFailureKind.hpp"

namespace korvex {

struct ActionStatus {
  enum class Kind { success, failure };
  Kind kind = Kind::success;
  std::string text;
  friend bool operator==(const ActionStatus&, const ActionStatus&) = default;

  static ActionStatus success(std::string text) { return {Kind::success, std::move(text)}; }
  static ActionStatus failure(std::string text) { return {Kind::failure, std::move(text)}; }

  static ActionStatus policyPackExport(const PolicyPackExportOutcome& outcome);
  static ActionStatus engineReinstall(EngineReinstallOutcome outcome, bool reachable,
                                      std::optional<CatalogFailureKind> failure);
  static std::string reason(CatalogFailureKind kind);
};

struct ActionStatusState {
  static constexpr std::chrono::milliseconds clearAfter{2000};
  std::optional<ActionStatus> current;
  std::uint64_t generation = 0;
  friend bool operator==(const ActionStatusState&, const ActionStatusState&) = default;

  // Shows `status` at once; `later` runs the clear after `clearAfter`, and
  // the clear leaves a newer status alone. `state` must outlive the step.
  static void present(ActionStatusState& state, ActionStatus status,
                      const std::function<void(std::chrono::milliseconds, std::function<void()>)>& later);
};

}  // namespace korvex
