#pragma once
// Dates as people read them, in the user's locale: a phrase of elapsed time
// ("5 minutes ago") and a medium date with a short time. ICU's formatters,
// built once per thread, since building one costs far more than a format.

#include <chrono>
#include <string>

namespace korvex::date_text {

using TimePoint = std::chrono::system_clock::time_point;

// `time` relative to `now` in the largest whole unit (seconds up to years),
// with full unit names; a time after `now` reads as a time to come.
std::string relative(TimePoint time, TimePoint now);
// Medium date style, short time style, in the local time zone.
std::string mediumDateShortTime(TimePoint time);

}  // namespace korvex::date_text
