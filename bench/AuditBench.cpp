// The audit file: appending a burst of decisions through the store's queue,
// and reading plus verifying a live file at its 1,000,000-byte cap.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "KorvexSafety/Audit/AuditLogStore.hpp"
#include "KorvexSafety/Audit/SecurityLog.hpp"

namespace {

using korvex::AuditLogStore;
using korvex::SecurityLog;
namespace stdfs = std::filesystem;

stdfs::path benchFolder() {
  stdfs::path dir = stdfs::temp_directory_path() / ("korvex-audit-bench-" + korvex::Uuid::random().toString());
  stdfs::create_directories(dir);
  return dir;
}

SecurityLog::Entry decision(int i) {
  return {korvex::Uuid::random(),
          std::chrono::system_clock::now(),
          "git commit -am \"step " + std::to_string(i) + "\" && git push origin main",
          korvex::RiskAssessment::Tier::caution,
          i % 2 == 0,
          SecurityLog::Decision::ran,
          korvex::Uuid::random(),
          std::nullopt};
}

void BM_AppendTenThousandDecisions(benchmark::State& state) {
  const auto dir = benchFolder();
  std::vector<SecurityLog::Entry> entries;
  entries.reserve(10'000);
  for (int i = 0; i < 10'000; ++i) entries.push_back(decision(i));
  for (auto _ : state) {
    state.PauseTiming();
    stdfs::remove(dir / "a.jsonl");
    // A cap high enough that the burst never rotates.
    AuditLogStore store(dir / "a.jsonl", 100'000'000, AuditLogStore::sha256Hash);
    state.ResumeTiming();
    for (const auto& e : entries) store.appendDecision(e);
    store.flush();
  }
  state.SetItemsProcessed(state.iterations() * 10'000);
  stdfs::remove_all(dir);
}
BENCHMARK(BM_AppendTenThousandDecisions)->Unit(benchmark::kMillisecond);

void BM_VerifyOneMegabyteFile(benchmark::State& state) {
  const auto dir = benchFolder();
  const auto path = dir / "a.jsonl";
  {
    AuditLogStore store(path, AuditLogStore::defaultMaxBytes * 10, AuditLogStore::sha256Hash);
    int i = 0;
    while (!stdfs::exists(path) || stdfs::file_size(path) < AuditLogStore::defaultMaxBytes) {
      for (int k = 0; k < 100; ++k) store.appendDecision(decision(i++));
      store.flush();
    }
  }
  AuditLogStore store(path, AuditLogStore::defaultMaxBytes * 10, AuditLogStore::sha256Hash);
  std::size_t lines = 0;
  for (auto _ : state) {
    const auto read = store.readLines();
    const bool ok = AuditLogStore::verify(read, AuditLogStore::sha256Hash);
    benchmark::DoNotOptimize(ok);
    lines = read.size();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stdfs::file_size(path)));
  state.counters["lines"] = static_cast<double>(lines);
  stdfs::remove_all(dir);
}
BENCHMARK(BM_VerifyOneMegabyteFile)->Unit(benchmark::kMillisecond);

// A live file far past the cap (137 MB, as a user's was): opening it costs
// the caller (the main thread at start-up) nothing but queueing the check,
// and the strict check itself runs at the disk's and the hash's pace.
stdfs::path largeFile() {
  static const stdfs::path path = [] {
    const auto dir = benchFolder();
    auto file = dir / "large.jsonl";
    AuditLogStore store(file, 1'000'000'000'000, AuditLogStore::sha256Hash);
    int i = 0;
    while (!stdfs::exists(file) || stdfs::file_size(file) < 137'000'000) {
      for (int k = 0; k < 5000; ++k) store.appendDecision(decision(i++));
      store.flush();
    }
    return file;
  }();
  return path;
}

void BM_OpenA137MegabyteFileOnTheCallersThread(benchmark::State& state) {
  const auto path = largeFile();
  for (auto _ : state) {
    auto store = std::make_unique<AuditLogStore>(path, AuditLogStore::defaultMaxBytes, AuditLogStore::sha256Hash);
    state.PauseTiming();
    store.reset();  // waits for the check
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenA137MegabyteFileOnTheCallersThread)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StrictCheckOfA137MegabyteFile(benchmark::State& state) {
  const auto path = largeFile();
  for (auto _ : state) {
    const auto damage = AuditLogStore::firstDamagedLine(path, AuditLogStore::sha256Hash);
    benchmark::DoNotOptimize(damage);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stdfs::file_size(path)));
  stdfs::remove_all(path.parent_path());
}
BENCHMARK(BM_StrictCheckOfA137MegabyteFile)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
