// Tokenizes and assesses any line. The gate runs on the main thread, so
// besides crashes and sanitizer reports, a line under 4 KB that takes longer
// than 50 ms of an optimized build is a failure (KORVEX_FUZZ_SLOW_MS sets the
// limit in milliseconds of this build). Time is
// the thread's processor time, so a busy machine does not fail the run, and
// a slow line is timed twice (the first use of a pattern compiles it).

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Parser/Tokenizer.hpp"

namespace {

// The limit is for an optimized build. The fuzz build carries AddressSanitizer,
// UndefinedBehaviorSanitizer and coverage counters, which make this code
// about ten to twenty times slower, so there it is scaled by ten.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kInstrumentation = 10.0;
#else
constexpr double kInstrumentation = 1.0;
#endif
#elif defined(__SANITIZE_ADDRESS__)
constexpr double kInstrumentation = 10.0;
#else
constexpr double kInstrumentation = 1.0;
#endif

double slowLimitMs() {
  static const double limit = [] {
    const char* set = std::getenv("KORVEX_FUZZ_SLOW_MS");
    return set != nullptr ? std::atof(set) : 50.0 * kInstrumentation;
  }();
  return limit;
}

double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

const korvex::SecurityValidator& validator() {
  static const korvex::SecurityValidator instance;
  return instance;
}

// Milliseconds to tokenize and assess `line`; aborts on an impossible tier.
double judge(std::string_view line) {
  const auto start = threadMs();
  korvex::Tokenizer::tokenize(line);
  korvex::Tokenizer::tokenize(line, korvex::Tokenizer::Dialect::fish);
  const auto r = validator().assess(line);
  const auto elapsed = threadMs() - start;
  if (r.tier < korvex::RiskAssessment::Tier::safe || r.tier > korvex::RiskAssessment::Tier::irreversible) std::abort();
  return elapsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  double elapsed = judge(line);
  if (size < 4096 && elapsed > slowLimitMs()) elapsed = std::min(elapsed, judge(line));
  if (size < 4096 && elapsed > slowLimitMs()) {
    std::fprintf(stderr, "slow line: %zu bytes took %.1f ms\n", size, elapsed);
    std::abort();
  }
  return 0;
}
