/*
 * Turns time points into text for ICU's default locale, either as a distance from now or as a date
 * with a time. Both functions get their formatter from cached, which keeps it per thread and
 * rebuilds it once the default locale's name differs. A formatter that cannot be built leads to an
 * empty string.
 */
#include "Platform/DateText.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <cmath>
#include <memory>

#include "Platform/IcuBridge.hpp"

namespace korvex::date_text {

namespace {

// Rebuilt when the default locale changes, so a test or a locale switch is followed.
template <typename Formatter, typename Make>
Formatter* cached(Make make) {
  // Each lambda has its own type, so each caller gets its own instantiation, with its own
  // formatter and locale.
  thread_local std::unique_ptr<Formatter> formatter;
  thread_local std::string locale;
  const std::string now = icu::Locale::getDefault().getName();
  // A null formatter is tried again on the next call.
  if (!formatter || locale != now) {
    formatter.reset(make());
    locale = now;
  }
  return formatter.get();
}

}  // namespace

std::string relative(TimePoint time, TimePoint now) {
  using namespace std::chrono;
  const double seconds = duration_cast<duration<double>>(time - now).count();
  const double magnitude = std::abs(seconds);
  struct Step {
    double limit;
    double size;
    URelativeDateTimeUnit unit;
  } const steps[] = {
      {60, 1, UDAT_REL_UNIT_SECOND},
      {3600, 60, UDAT_REL_UNIT_MINUTE},
      {86400, 3600, UDAT_REL_UNIT_HOUR},
      {7 * 86400, 86400, UDAT_REL_UNIT_DAY},
      {30 * 86400, 7 * 86400, UDAT_REL_UNIT_WEEK},
      {365 * 86400, 30 * 86400, UDAT_REL_UNIT_MONTH},
  };
  // Years are the fallback when no step matches. The limits rise, so the first match is the right
  // unit: 90 seconds is past 60 but under 3600, giving floor(90 / 60) = 1 minute.
  double count = std::floor(magnitude / (365 * 86400));
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_YEAR;
  for (const auto& s : steps) {
    if (magnitude < s.limit) {
      count = std::floor(magnitude / s.size);
      unit = s.unit;
      break;
    }
  }
  auto* f = cached<icu::RelativeDateTimeFormatter>([] {
    UErrorCode status = U_ZERO_ERROR;
    auto* made = new icu::RelativeDateTimeFormatter(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
                                                    UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) {
      delete made;
      return static_cast<icu::RelativeDateTimeFormatter*>(nullptr);
    }
    return made;
  });
  if (!f) return {};
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out;
  // A negative count reads as past, a positive one as future.
  f->formatNumeric(seconds < 0 ? -count : count, unit, out, status);
  return U_FAILURE(status) ? std::string() : icu_bridge::toUtf8(out);
}

std::string mediumDateShortTime(TimePoint time) {
  auto* f = cached<icu::DateFormat>([] {
    return icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                   icu::Locale::getDefault());
  });
  if (!f) return {};
  // ICU takes dates as a double of milliseconds since 1970.
  const double ms = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
  icu::UnicodeString out;
  f->format(ms, out);
  return icu_bridge::toUtf8(out);
}

}  // namespace korvex::date_text
