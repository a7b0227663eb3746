#pragma once
// The height rule of a box that scrolls: as tall as its content while the
// content is short, otherwise a whole number of units (lines or rows)
// between a minimum and a maximum, cut just below a unit so that a sliver of
// the next one shows and the reader sees there is more. Pure arithmetic in
// points; the widgets that use it measure and apply.

#include <optional>
#include <variant>

namespace korvex {

struct FittedScrollHeight {
  // The content is `count` equal rows, `spacing` apart.
  struct Rows {
    int count = 0;
    double spacing = 0;
    friend bool operator==(const Rows&, const Rows&) = default;
  };
  // One line is the unit; its height is measured on a probe.
  struct ProbedLine {
    friend bool operator==(const ProbedLine&, const ProbedLine&) = default;
  };
  using Unit = std::variant<Rows, ProbedLine>;

  Unit unit = ProbedLine{};
  double inset = 0;     // the content's padding at top and bottom
  double cutSlack = 0;  // how far the box reaches into the next unit
  int minUnits = 1;
  int maxUnits = 1;

  // `natural` is the content's whole height, padding included; `offered` the
  // height the container offers, if any; `probeLine` the probe's height for
  // a probed line (none when there is no probe).
  double height(double natural, std::optional<double> offered, std::optional<double> probeLine) const;

  friend bool operator==(const FittedScrollHeight&, const FittedScrollHeight&) = default;
};

}  // namespace korvex
