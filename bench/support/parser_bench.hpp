#pragma once

// What the language-parser benchmarks share: spreading files over worker threads, the rate counters, the
// interleaved raw-against-full timing and the reporter that prints each extraction's time over the raw parse's.

#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "parsers/grammar.hpp"
#include "parsers/records/parse_result.hpp"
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

// A bare tree-sitter parser of one grammar, owned by one worker.
template <ingest::Grammar kGrammar>
struct RawParser {
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser{ts_parser_new(), ts_parser_delete};
  RawParser() { ts_parser_set_language(parser.get(), ingest::grammar_language(kGrammar)); }
};

struct NoState {};

inline std::size_t record_count(const ingest::ParseResult& r) {
  return r.files.size() + r.functions.size() + r.classes.size() + r.enums.size() + r.interfaces.size() +
         r.type_relations.size() + r.fields.size() + r.constants.size();
}

inline void set_rates(benchmark::State& state, const SourceTree& tree) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["files/s"] =
      benchmark::Counter(iterations * static_cast<double>(tree.paths.size()), benchmark::Counter::kIsRate);
  state.counters["MB/s"] =
      benchmark::Counter(iterations * static_cast<double>(tree.total_bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["files"] = static_cast<double>(tree.paths.size());
}

// The raw parse and the full extraction (`extract(i)`, returning a ParseResult) of each file timed back to back
// on the same thread, summed over the tree: a ratio that load from other processes skews far less than two
// separate runs do. Sets the counter "full/raw".
template <ingest::Grammar kGrammar, typename Extract>
void interleaved_ratio(benchmark::State& state, const SourceTree& tree, unsigned threads, Extract extract) {
  using Clock = std::chrono::steady_clock;
  std::atomic<std::int64_t> raw_ns{0};
  std::atomic<std::int64_t> full_ns{0};
  for (auto _ : state) {
    for_every_file<RawParser<kGrammar>>(tree.paths.size(), threads, [&](std::size_t i, RawParser<kGrammar>& p) {
      const std::string& text = tree.contents[i];
      const auto raw = [&] {
        const auto start = Clock::now();
        ts_tree_delete(
            ts_parser_parse_string(p.parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())));
        raw_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
      };
      std::size_t records = 0;
      const auto full = [&] {
        const auto start = Clock::now();
        records = record_count(extract(i));
        full_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
      };
      // The second parse of a text finds it in the cache: alternate which one goes first.
      if (i % 2 == 0) {
        raw();
        full();
      } else {
        full();
        raw();
      }
      return records;
    });
  }
  state.counters["full/raw"] = static_cast<double>(full_ns) / static_cast<double>(std::max<std::int64_t>(raw_ns, 1));
  set_rates(state, tree);
}

// After the table: per width, each named benchmark's median time over the raw parse's median (1.0 would be
// free extraction).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string raw, std::vector<std::string> extractions)
      : raw_(std::move(raw)), extractions_(std::move(extractions)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") times_[run.run_name.function_name][run.run_name.args] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [args, raw] : times_[raw_]) {
      for (const std::string& name : extractions_) {
        const auto found = times_[name].find(args);
        if (found == times_[name].end() || raw <= 0) continue;
        std::cout << name << " / " << raw_ << " (" << args << "): " << found->second / raw << "\n";
      }
    }
  }

 private:
  std::string raw_;
  std::vector<std::string> extractions_;
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace vantrel::bench
