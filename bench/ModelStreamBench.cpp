// Reading a streamed model answer: 10 MB of recorded event stream cut into
// network-sized reads, through the line reader and each vendor's line
// parser, as a chat stream reads it.
#include <benchmark/benchmark.h>

#include <string>

#include "LLM/Clients/AnthropicClient.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Clients/OpenAIClient.hpp"
#include "Platform/Http.hpp"

namespace {

constexpr std::size_t streamBytes = 10'000'000;
constexpr std::size_t readSize = std::size_t{16} * 1024;

std::string anthropicStream() {
  std::string out =
      "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_01\",\"type\":\"message\","
      "\"role\":\"assistant\",\"content\":[],\"model\":\"claude-sonnet-4-5\",\"usage\":{\"input_tokens\":25}}}\n\n";
  for (int i = 0; out.size() < streamBytes; ++i) {
    out += "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":"
           "\"text_delta\",\"text\":\"find . -name '*.log' -mtime +7 \\u00e9 \"}}\r\n\r\n";
    if (i % 50 == 0) out += "event: ping\ndata: {\"type\": \"ping\"}\n\n";
  }
  return out + "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
}

std::string openAIStream() {
  std::string out;
  while (out.size() < streamBytes)
    out += "data: {\"id\":\"chatcmpl-1\",\"object\":\"chat.completion.chunk\",\"created\":1700000000,\"model\":"
           "\"gpt-4o-mini\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"find . -name '*.log' \"},"
           "\"finish_reason\":null}]}\n\n";
  return out + "data: [DONE]\n\n";
}

std::string ollamaStream() {
  std::string out;
  while (out.size() < streamBytes)
    out += "{\"model\":\"llama3.2\",\"created_at\":\"2025-01-01T00:00:00.000000Z\",\"message\":{\"role\":"
           "\"assistant\",\"content\":\"find . -name '*.log' \"},\"done\":false}\n";
  return out + "{\"model\":\"llama3.2\",\"message\":{\"role\":\"assistant\",\"content\":\"\"},\"done\":true}\n";
}

template <class Parse>
void readStream(benchmark::State& state, const std::string& stream, Parse parse) {
  std::size_t text = 0;
  for (auto _ : state) {
    korvex::http::LineReader reader(1 << 20);
    text = 0;
    auto onLine = [&](std::string_view line) {
      auto event = parse(line);
      text += event.text.size();
      return !event.end;
    };
    for (std::size_t at = 0; at < stream.size(); at += readSize)
      if (!reader.feed(std::string_view(stream).substr(at, readSize), onLine)) break;
    reader.finish(onLine);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.counters["answer_bytes"] = static_cast<double>(text);
}

void BM_AnthropicEventStream(benchmark::State& state) {
  static const std::string stream = anthropicStream();
  readStream(state, stream, korvex::AnthropicClient::readStreamLine);
}
BENCHMARK(BM_AnthropicEventStream)->Unit(benchmark::kMillisecond);

void BM_OpenAIEventStream(benchmark::State& state) {
  static const std::string stream = openAIStream();
  readStream(state, stream, korvex::OpenAIClient::readStreamLine);
}
BENCHMARK(BM_OpenAIEventStream)->Unit(benchmark::kMillisecond);

void BM_OllamaNDJSON(benchmark::State& state) {
  static const std::string stream = ollamaStream();
  readStream(state, stream, korvex::OllamaClient::readChatLine);
}
BENCHMARK(BM_OllamaNDJSON)->Unit(benchmark::kMillisecond);

void BM_LineReaderAlone(benchmark::State& state) {
  static const std::string stream = anthropicStream();
  readStream(state, stream, [](std::string_view) { return korvex::ModelHttp::LineEvent{}; });
}
BENCHMARK(BM_LineReaderAlone)->Unit(benchmark::kMillisecond);

}  // namespace
