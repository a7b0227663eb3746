#pragma once
// Which local-engine pill the status strip shows and with which words:
// pure functions over what the application model publishes.

#include <optional>
#include <string>
#include <variant>

#include "LLM/Route/CatalogFailureKind.hpp"

namespace korvex {

struct BootstrapPillState {
  struct Progress {
    int percent = 0;
    friend bool operator==(const Progress&, const Progress&) = default;
  };
  struct Hidden {
    friend bool operator==(const Hidden&, const Hidden&) = default;
  };
  struct Failed {
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Progress, Hidden, Failed> value = Hidden{};
  friend bool operator==(const BootstrapPillState&, const BootstrapPillState&) = default;

  // A progress outside 0…1 is clamped into it, and one that is not a number
  // counts as 0, so the pill never shows a garbage percentage.
  static BootstrapPillState resolve(std::optional<double> progress, std::optional<CatalogFailureKind> failureKind,
                                    bool onboardingVisible, bool setupNudgeVisible, bool providerIsOllama);
  std::optional<std::string> label() const;
  static bool showsBackgroundContinuationHint(std::optional<double> progress) { return progress.has_value(); }
  bool hidden() const { return std::holds_alternative<Hidden>(value); }
};

namespace SetupNudgePresentation {
std::string label(bool aiSetupIncomplete);
std::string help(bool aiSetupIncomplete, bool localEngineMissing, bool opensSettingsAI);
}  // namespace SetupNudgePresentation

}  // namespace korvex
