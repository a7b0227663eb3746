/*
 * Times grapheme counting, cutting and NFC normalization from korvex::text on about 1 MB of UTF-8.
 * The two texts are built once, at first use, and shared; each benchmark fetches its text before
 * the timing loop, so building it is not measured. The ASCII text gives counting a baseline beside
 * the mixed one.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "Platform/Text.hpp"

namespace {

// 1 MB of mixed text: ASCII prose, accented Latin, CJK, emoji ZWJ sequences,
// combining marks and CRLF line ends.
const std::string& mixedText() {
  static const std::string text = [] {
    const std::string piece =
        "ls -la /usr/local/bin && echo done\r\n"
        "Caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 e\xCC\x81\n"
        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB "
        "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\n";
    // Whole pieces are appended, so the text runs slightly past 1,000,000 bytes and never ends
    // inside a UTF-8 sequence.
    std::string s;
    while (s.size() < 1'000'000) s += piece;
    return s;
  }();
  return text;
}

const std::string& asciiText() {
  static const std::string text = [] {
    // At 55 bytes a line, 18,182 lines make 1,000,010 bytes.
    std::string s;
    while (s.size() < 1'000'000) s += "total 48 drwxr-xr-x  5 user user 4096 Dec 18 19:20 src\n";
    return s;
  }();
  return text;
}

void BM_GraphemeCountMixed(benchmark::State& state) {
  const auto& t = mixedText();
  for (auto _ : state) benchmark::DoNotOptimize(korvex::text::graphemeCount(t));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_GraphemeCountMixed);

void BM_GraphemeCountAscii(benchmark::State& state) {
  const auto& t = asciiText();
  for (auto _ : state) benchmark::DoNotOptimize(korvex::text::graphemeCount(t));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_GraphemeCountAscii);

// Reports no byte rate, as only the first 4,000 graphemes are asked for.
void BM_GraphemePrefixMixed(benchmark::State& state) {
  const auto& t = mixedText();
  for (auto _ : state) benchmark::DoNotOptimize(korvex::text::graphemePrefix(t, 4000));
}
BENCHMARK(BM_GraphemePrefixMixed);

void BM_GraphemeSuffixMixed(benchmark::State& state) {
  const auto& t = mixedText();
  for (auto _ : state) benchmark::DoNotOptimize(korvex::text::graphemeSuffix(t, 4000));
  // The rate counts the whole text, not just the 4,000 graphemes asked for.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_GraphemeSuffixMixed);

// Each piece holds an e followed by U+0301, which NFC composes into one code point.
void BM_NfcMixed(benchmark::State& state) {
  const auto& t = mixedText();
  for (auto _ : state) benchmark::DoNotOptimize(korvex::text::nfc(t));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_NfcMixed);

}  // namespace
