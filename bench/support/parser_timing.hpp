#pragma once

// What the parser benchmarks share: spreading the files of a tree over worker threads, counting the records of
// a result, the rate counters, the interleaved raw-against-full timing and the report of median ratios.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "parsers/grammar.hpp"
#include "parsers/mod/parse_result.hpp"
#include "support/source_tree.hpp"

namespace vantrel::bench {

// Runs `work(file index, per-thread state)` for every file, spread over `threads` workers pulling indexes
// from one counter; returns the sum of what the calls return.
template <typename State, typename Work>
std::size_t for_every_file(std::size_t files, unsigned threads, Work work) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> total{0};
  auto worker = [&] {
    State state;
    std::size_t local = 0;
    for (std::size_t i = next++; i < files; i = next++) local += work(i, state);
    total += local;
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  return total;
}

// Records of every kind a language parser fills.
std::size_t record_count(const ingest::ParseResult& result);

// files/s, MB/s and the file count of the tree.
void set_rates(benchmark::State& state, const SourceTree& tree);

// The raw parse with `grammar` and `full(i)` (the full parse of file i, returning its record count) of each file
// timed back to back on the same thread, summed over the tree, on the benchmark's thread count; sets the
// counter "full/raw". Load from other processes skews this ratio far less than two separate runs do.
void time_interleaved(benchmark::State& state, const SourceTree& tree, ingest::Grammar grammar,
                      const std::function<std::size_t(std::size_t)>& full);

// After the table: per width, the median time of each named benchmark over the raw parse's median.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string raw, std::vector<std::string> full) : raw_(std::move(raw)), full_(std::move(full)) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  std::string raw_;
  std::vector<std::string> full_;
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace vantrel::bench
