#include <benchmark/benchmark.h>

#include <string>

#include "Security/SecretRedactor.hpp"
#include "support/HostileSecretText.hpp"

namespace {

// 1 MB of what a build and a deploy print: compiler lines, ls, git log with
// commit hashes, a few exported keys and connection strings.
const std::string& terminalOutput(bool withSecrets) {
  static const std::string clean = [] {
    const std::string piece = "[ 42%] Building CXX object src/CMakeFiles/korvex.dir/Terminal/Grid.cpp.o\n"
                              "drwxr-xr-x  5 ana ana 4096 Dec 18 19:20 src\n"
                              "-rw-r--r--  1 ana ana 1873 Dec 18 19:20 README.md\n"
                              "commit 3cf3725a9d1e4c0b7f2e8a6d5c4b3a29180f7e6d\n"
                              "Author: Ana <ana@example.org>\n"
                              "    Fix the cursor after a wide character at the right margin\n"
                              "npm WARN deprecated inflight@1.0.6: This module is not supported\n"
                              "  \u2714 renders the prompt (12 ms)\n";
    std::string s;
    while (s.size() < 1'000'000) s += piece;
    return s;
  }();
  static const std::string secret = [] {
    const std::string piece = "export OPENAI_API_KEY=sk-abcdefghijklmnopqrstuvwxyz012345\n"
                              "curl -H 'Authorization: Bearer abcdefghijklmnopqrstuvwxyz' https://api.example.com\n"
                              "DATABASE_URL=postgres://app:hunter2@db.internal:5432/app\n"
                              "aws configure set aws_access_key_id AKIAIOSFODNN7EXAMPLE\n";
    std::string s;
    while (s.size() < 1'000'000) s += clean.substr(s.size() % 4000, 4000) + piece;
    return s;
  }();
  return withSecrets ? secret : clean;
}

void BM_SecretRedactorNoSecrets(benchmark::State& state) {
  const auto& text = terminalOutput(false);
  for (auto _ : state) benchmark::DoNotOptimize(korvex::SecretRedactor::redact(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SecretRedactorNoSecrets)->Unit(benchmark::kMillisecond);

void BM_SecretRedactorWithSecrets(benchmark::State& state) {
  const auto& text = terminalOutput(true);
  for (auto _ : state) benchmark::DoNotOptimize(korvex::SecretRedactor::redact(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SecretRedactorWithSecrets)->Unit(benchmark::kMillisecond);

// The same result by 14 plain passes over the whole text: the baseline.
void BM_SecretRedactorPlainPasses(benchmark::State& state) {
  const auto& text = terminalOutput(true);
  for (auto _ : state) benchmark::DoNotOptimize(korvex::SecretRedactor::redactWithoutShortcuts(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SecretRedactorPlainPasses)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Each hostile shape at 16 KiB, 64 KiB, 256 KiB and 1 MiB: linear time
// shows as a constant rate across the sizes.
void BM_SecretRedactorHostile(benchmark::State& state, std::size_t shapeIndex) {
  const auto& shape = korvex::testing::hostileSecretShapes()[shapeIndex];
  const std::string text = korvex::testing::hostileText(shape, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(korvex::SecretRedactor::redact(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

[[maybe_unused]] const bool registered = [] {
  const auto& shapes = korvex::testing::hostileSecretShapes();
  for (std::size_t i = 0; i < shapes.size(); ++i)
    benchmark::RegisterBenchmark((std::string("BM_SecretRedactorHostile/") + shapes[i].name).c_str(),
                                 BM_SecretRedactorHostile, i)
        ->RangeMultiplier(4)
        ->Range(16 << 10, 1 << 20)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
