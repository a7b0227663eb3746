#pragma once
// Whole steps out of a wheel's deltas. A notched wheel reports 120 per notch,
// a high-resolution wheel or a touchpad a fraction of that per event (or
// pixels); rounding each event on its own drops every slow movement. The part
// short of a step is kept for the next event, and dropped when the direction
// turns, so a slow swipe goes as far as a fast one and a reversal starts clean.

namespace korvex {

class WheelSteps {
 public:
  // The whole steps in `delta` plus what was left over, where `perStep` units
  // make one step; the sign is the direction.
  int add(double delta, double perStep);
  void reset() { remainder_ = 0; }
  double remainder() const { return remainder_; }

 private:
  double remainder_ = 0;
};

}  // namespace korvex
