// The manual's Markdown subset over a 1 MiB page of mixed blocks.
#include <benchmark/benchmark.h>

#include <string>

#include "UI/Reference/ManualMarkdownParser.hpp"

namespace {

void BM_ManualParse1MiB(benchmark::State& state) {
  std::string page;
  while (page.size() < (1u << 20))
    page += "## Section\n\nSome text with **bold** and a [link](https://example.com)\ncontinued here.\n\n"
            "- item one\n  more of it\n- item two\n\n1. first\n2. second\n\n```bash\nls -la\n```\n<!-- note -->\n";
  for (auto _ : state) benchmark::DoNotOptimize(korvex::ManualMarkdownParser::parse(page));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

}  // namespace

BENCHMARK(BM_ManualParse1MiB)->Unit(benchmark::kMillisecond);
