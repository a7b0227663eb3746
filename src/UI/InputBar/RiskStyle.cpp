/*
 * Turns a risk tier and, when known, the gate's forecast into the label, glyph, colour and
 * sentence a view shows. A table holds two blurbs for a tier: a short one that the forecast's
 * sentence completes, and one that stands alone. The constructor copies the chosen texts into its
 * own strings.
 */
#include "UI/InputBar/RiskStyle.hpp"

namespace korvex {

namespace {

struct TierStyle {
  const char* label;
  const char* glyph;
  RiskStyle::Color color;
  const char* baseBlurb;
  const char* blurbAlone;
};

TierStyle tierStyle(RiskAssessment::Tier tier) {
  using T = RiskAssessment::Tier;
  using C = RiskStyle::Color;
  switch (tier) {
    case T::safe: return {"Safe", "checkmark", C::green, "Looks safe.", "Looks safe to run."};
    case T::caution:
      return {"Caution", "exclamationmark", C::orange, "Worth a glance.",
              "Worth a glance \u2014 runs without interruption."};
    case T::destructive:
      return {"Destructive", "exclamationmark", C::red, "Deletes or overwrites data.",
              "Deletes or overwrites data. Runs when you press Return."};
    case T::irreversible:
      return {"Irreversible", "exclamationmark.2", C::red, "System-wide \u2014 can't be undone.",
              "System-wide \u2014 can't be undone. You'll get a confirmation before it runs."};
  }
  // A value that matches no case gets the caution look; the recursion stops there because caution
  // has its own case.
  return tierStyle(T::caution);
}

const char* forecastSuffix(InputModel::GateForecast forecast) {
  switch (forecast) {
    case InputModel::GateForecast::runs: return " Runs when you press Return.";
    case InputModel::GateForecast::confirms: return " You'll get a confirmation before it runs.";
    case InputModel::GateForecast::blocked: return " Blocked by your current Safety Profile \u2014 it won't run.";
  }
  return "";
}

}  // namespace

RiskStyle::RiskStyle(RiskAssessment::Tier tier, std::optional<InputModel::GateForecast> forecast) {
  const TierStyle s = tierStyle(tier);
  label = s.label;
  glyph = s.glyph;
  color = s.color;
  // Safe with a forecast of runs gives "Looks safe. Runs when you press Return."; without a
  // forecast it gives "Looks safe to run." The suffixes bring their own leading space for this
  // join.
  blurb = forecast ? std::string(s.baseBlurb) + forecastSuffix(*forecast) : s.blurbAlone;
}

}  // namespace korvex
