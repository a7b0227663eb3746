#pragma once
// One look for the risk of a shell command in every view: the tier's label,
// symbol, colour and a one-sentence blurb, with the gate's forecast for the
// command folded in when it is known. A pure value rule.

#include <optional>
#include <string>

#include "Input/InputModel.hpp"
#include "KorvexSafety/Assessment/RiskAssessment.hpp"

namespace korvex {

struct RiskStyle {
  enum class Color { green, orange, red };

  std::string label;
  std::string glyph;  // a symbol name
  Color color = Color::green;
  std::string blurb;

  RiskStyle(RiskAssessment::Tier tier, std::optional<InputModel::GateForecast> forecast);
  friend bool operator==(const RiskStyle&, const RiskStyle&) = default;
};

}  // namespace korvex
