#pragma once
// When each paint of a view began and ended, and when each key event reached
// it: an event filter that hands the paint on itself, so that it knows when
// the paint is done. Shared by the benchmarks that time a pane's paints.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace korvex::bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct PaintClock final : QObject {
  std::vector<Clock::time_point> starts, ends, keys;
  bool inside = false;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) keys.push_back(Clock::now());
    if (event->type() != QEvent::Paint || inside) return false;
    starts.push_back(Clock::now());
    inside = true;
    QCoreApplication::sendEvent(watched, event);
    inside = false;
    ends.push_back(Clock::now());
    return true;
  }

  void clear() {
    starts.clear();
    ends.clear();
    keys.clear();
  }

  // The end of the first paint that ended at or after `t`.
  std::optional<Clock::time_point> paintEndAfter(Clock::time_point t) const {
    const auto p = std::lower_bound(ends.begin(), ends.end(), t);
    if (p == ends.end()) return std::nullopt;
    return *p;
  }
  // How long after `t` that paint ended, in milliseconds.
  std::optional<double> paintAfter(Clock::time_point t) const {
    if (auto end = paintEndAfter(t)) return ms(*end - t);
    return std::nullopt;
  }
  // The longest time in [from, to] without a paint ending, in milliseconds.
  double longestPaintGap(Clock::time_point from, Clock::time_point to) const {
    Clock::time_point last = from;
    double gap = 0;
    for (auto p : ends) {
      if (p < from || p > to) continue;
      gap = std::max(gap, ms(p - last));
      last = p;
    }
    return std::max(gap, ms(to - last));
  }
};

}  // namespace korvex::bench
