// Recovery scan of a write-ahead log: `wal_read_file` over a log of about 100 MB of commits (each frame a commit
// of eight node upserts), as a sidecar check or a writer's open reads it: header, every frame's checksum and
// payload decode, no replay. Bytes per second are of the log file; the time per iteration is the time per
// 100 MB log. A second case scans the same log with its middle frame damaged, which adds the count of later
// frames and the tail scan.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graph/io/wal/wal_file.hpp"
#include "graph/io/wal/wal_test_log.hpp"

namespace {

using namespace tessel::graph::io::wal;

constexpr std::uint64_t kLogBytes = 100ull << 20;

struct BenchLog {
  std::filesystem::path dir, clean, damaged;
  std::uint64_t size = 0;

  BenchLog() {
    dir = std::filesystem::temp_directory_path() / ("tessel_bench_wal_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::uint8_t> bytes = testing::wal_header();
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) names.push_back("module.function_" + std::to_string(i));
    std::uint64_t middle = 0;
    for (std::uint64_t lsn = 1; bytes.size() < kLogBytes; ++lsn) {
      if (middle == 0 && bytes.size() >= kLogBytes / 2) middle = bytes.size();
      const auto frame = testing::wal_frame(testing::node_commit(lsn, names));
      bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    size = bytes.size();
    clean = dir / "clean.tsl-wal";
    damaged = dir / "damaged.tsl-wal";
    write(clean, bytes);
    bytes[middle + 12] ^= 0x01;
    write(damaged, bytes);
  }
  ~BenchLog() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  static void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

const BenchLog& bench_log() {
  static const BenchLog log;
  return log;
}

void scan(benchmark::State& state, const std::filesystem::path& path) {
  std::uint64_t frames = 0;
  for (auto _ : state) {
    std::ostringstream diagnostics;
    auto summary = wal_read_file(path, diagnostics);
    if (!summary) {
      state.SkipWithError(summary.error().c_str());
      return;
    }
    frames = summary->intact_frames;
    benchmark::DoNotOptimize(frames);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench_log().size));
  state.counters["intact_frames"] = static_cast<double>(frames);
}

void BM_WalRecoveryScanClean(benchmark::State& state) { scan(state, bench_log().clean); }
void BM_WalRecoveryScanMiddleDamage(benchmark::State& state) { scan(state, bench_log().damaged); }

BENCHMARK(BM_WalRecoveryScanClean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalRecoveryScanMiddleDamage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
