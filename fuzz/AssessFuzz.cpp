// Tokenizes and assesses any line. The gate runs on the main thread, so
// besides crashes and sanitizer reports, a line under 4 KB that takes longer
// than 50 ms is a failure (KORVEX_FUZZ_SLOW_MS sets another limit, for slower
// machines or builds).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "KorvexSafety/SecurityValidator.hpp"
#include "KorvexSafety/Tokenizer.hpp"

namespace {

double slowLimitMs() {
  static const double limit = [] {
    const char* set = std::getenv("KORVEX_FUZZ_SLOW_MS");
    return set != nullptr ? std::atof(set) : 50.0;
  }();
  return limit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const korvex::SecurityValidator validator;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto start = std::chrono::steady_clock::now();
  korvex::Tokenizer::tokenize(line);
  korvex::Tokenizer::tokenize(line, korvex::Tokenizer::Dialect::fish);
  const auto r = validator.assess(line);
  const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (r.tier < korvex::RiskAssessment::Tier::safe || r.tier > korvex::RiskAssessment::Tier::irreversible) std::abort();
  if (size < 4096 && elapsed > slowLimitMs()) {
    std::fprintf(stderr, "slow line: %zu bytes took %.1f ms\n", size, elapsed);
    std::abort();
  }
  return 0;
}
