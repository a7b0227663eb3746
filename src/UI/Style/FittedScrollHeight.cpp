/*
 * Works out the height of one unit, clamps the offered height between the minimum and the maximum,
 * then rounds down to whole units; content without a usable unit keeps its natural height.
 */
#include "UI/Style/FittedScrollHeight.hpp"

#include <algorithm>
#include <cmath>

namespace korvex {

double FittedScrollHeight::height(double natural, std::optional<double> offered,
                                  std::optional<double> probeLine) const {
  double unitHeight = 0, spacing = 0;
  const double content = natural - 2 * inset;
  if (std::holds_alternative<ProbedLine>(unit)) {
    if (!probeLine) return natural;
    unitHeight = *probeLine;
  } else {
    const Rows rows = std::get<Rows>(unit);
    if (rows.count < 1) return natural;
    spacing = rows.spacing;
    unitHeight = (content + spacing) / rows.count;
  }
  if (!(unitHeight > 0)) return natural;

  const double units = std::round((content + spacing) / unitHeight);  // halves away from zero
  if (minUnits >= units) return natural;
  const double minimum = inset + unitHeight * minUnits - spacing + cutSlack;
  const double cap = units > maxUnits ? inset + unitHeight * maxUnits - spacing + cutSlack : natural;
  double target = offered.value_or(cap);
  target = std::min(cap, std::max(minimum, target));
  if (target >= natural) return target;
  // Ten rows of 20 with spacing 4, inset 8 and slack 6 have a unit of 24; offered 100, with at
  // most 5 units, floor(90 / 24) gives 3 and a height of 82.
  double n = std::floor((target - inset - cutSlack + spacing) / unitHeight);
  n = std::clamp(n, static_cast<double>(minUnits), static_cast<double>(maxUnits));
  return inset + unitHeight * n - spacing + cutSlack;
}

}  // namespace korvex
