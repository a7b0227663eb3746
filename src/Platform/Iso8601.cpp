/*
 * Converts between time points and whole-second date-time text. Reading goes by fixed columns:
 * `digits` takes each field from its place, the calendar and clock ranges are checked next, and
 * the zone suffix is then turned into minutes and subtracted. Text that fails a check answers
 * nothing instead of throwing.
 */
#include "Platform/Iso8601.hpp"

#include <cstdio>

namespace korvex::iso8601 {

namespace {

// The bound is checked before any read, so a short text fails instead of being overrun. Signs and
// spaces are refused, and `out` is written only on success.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& out) {
  if (at + count > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::string formatInternetDateTime(TimePoint time) {
  using namespace std::chrono;
  // floor rounds down before 1970 as well: half a second before the epoch gives 23:59:59 on 31
  // December 1969.
  const auto secs = floor<seconds>(time);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss hms{secs - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

std::optional<TimePoint> parseInternetDateTime(std::string_view s) {
  using namespace std::chrono;
  int y, mo, d, h, mi, se;
  if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
    return std::nullopt;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // Refuses 30 February, and also a leap second written as 60.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
  int offsetMinutes = 0;
  const std::string_view zone = s.substr(19);
  if (zone == "Z" || zone == "z") {
    offsetMinutes = 0;
  } else {
    int oh, om;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, oh) || zone[3] != ':' ||
        !digits(zone, 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offsetMinutes = (zone[0] == '-' ? -1 : 1) * (oh * 60 + om);
  }
  // Local time less its offset is UTC: 09:15 at +02:00 gives 07:15.
  const sys_seconds utc = sys_days{ymd} + hours{h} + minutes{mi} + seconds{se} - minutes{offsetMinutes};
  // A time point counts nanoseconds in 64 bits (about 1678 to 2262): a date
  // outside that range has no value, and converting it would overflow.
  const auto at = utc.time_since_epoch().count();
  if (at < ceil<seconds>(TimePoint::min()).time_since_epoch().count() ||
      at > floor<seconds>(TimePoint::max()).time_since_epoch().count()) {
    return std::nullopt;
  }
  return TimePoint(utc);
}

}  // namespace korvex::iso8601
