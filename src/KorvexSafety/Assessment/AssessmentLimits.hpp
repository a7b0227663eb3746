#pragma once
// The bounds of one assessment. Every walker of a line stops somewhere: an
// unwrap depth, a cap on brace expansion, a nesting cap, a work budget, a
// pattern that fails to run. Stopping there must never read as "safe", so a
// walker that stops says so here, and the outermost assessment then answers
// at least caution. The budget counts the bytes of text judged, over every
// nested reading, so that no line costs more than a fixed multiple of its
// length, however its readings multiply.

#include <cstddef>

namespace korvex::assessment_limits {

// Marks the running assessment as cut short at a bound.
void reached();

// Charges `bytes` of text about to be judged; false (and marked as reached)
// once the budget is spent.
bool charge(std::size_t bytes);

// The budget is spent: nested work can stop at once (the outermost
// assessment already knows it was cut short).
bool exhausted();

// How often walkers of the running assessment were cut short so far: a
// judgement during which it did not change is whole.
std::size_t timesReached();

// Opened by the outermost assessment on a thread; nested ones join it.
class Scope {
 public:
  explicit Scope(std::size_t lineBytes);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  bool outermost() const { return outermost_; }
  bool wasReached() const;

 private:
  bool outermost_;
};

}  // namespace korvex::assessment_limits
