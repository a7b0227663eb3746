#include "Terminal/WheelSteps.hpp"

#include <algorithm>
#include <cmath>

namespace korvex {

int WheelSteps::add(double delta, double perStep) {
  if (!(perStep > 0) || !std::isfinite(delta)) return 0;
  if (delta * remainder_ < 0) remainder_ = 0;
  remainder_ += delta;
  const double steps = std::trunc(remainder_ / perStep);
  remainder_ -= steps * perStep;
  // Far beyond any real wheel; the cast stays defined.
  return static_cast<int>(std::clamp(steps, -10000.0, 10000.0));
}

}  // namespace korvex
