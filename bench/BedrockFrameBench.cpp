// Reading one Bedrock answer frame of 16 MB (just under the frame cap) as the
// network hands it over: 1 KB at a time against 16 KB at a time. Decoding is
// linear in the bytes received, so the two cost about the same per byte.
#include <benchmark/benchmark.h>

#include <string>

#include "LLM/Bedrock/BedrockEventStream.hpp"

namespace {

const std::string& bigFrame() {
  static const std::string frame = [] {
    std::string text(16'000'000, 'x');  // NOLINT(bugprone-string-constructor): a 16 MB frame on purpose
    return korvex::BedrockEventStream::encodeFrame(
        {{":message-type", "event"}, {":event-type", "contentBlockDelta"}, {":content-type", "application/json"}},
        R"({"contentBlockIndex":0,"delta":{"text":")" + text + R"("}})");
  }();
  return frame;
}

void BM_BedrockOneBigFrame(benchmark::State& state) {
  const std::string& frame = bigFrame();
  const auto read = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    korvex::BedrockEventStream::FrameBuffer buffer;
    std::size_t events = 0;
    for (std::size_t at = 0; at < frame.size(); at += read)
      events += buffer.feed(std::string_view(frame).substr(at, read)).size();
    if (events != 1 || !buffer.empty()) state.SkipWithError("the frame did not decode");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_BedrockOneBigFrame)->Arg(1024)->Arg(std::int64_t{16} * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
