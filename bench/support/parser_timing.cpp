/*
 * time_interleaved measures raw and full parsing within one benchmark, while RatioReporter
 * compares separate benchmarks after they have all run. The first spreads files through
 * for_every_file and adds up nanoseconds from every worker. The second gathers medians as runs are
 * reported and prints the ratios at the end.
 */
#include "support/parser_timing.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

namespace vantrel::bench {

// A plain sum of list sizes: one file, three functions and two classes give 6. A list not named
// here does not count.
std::size_t record_count(const ingest::ParseResult& r) {
  return r.files.size() + r.functions.size() + r.classes.size() + r.enums.size() + r.interfaces.size() +
         r.type_relations.size() + r.fields.size() + r.constants.size();
}

// Call it after the timing loop, when the iteration count is final. The library divides the two
// rate counters by the measured time: 10 iterations over 200 files in 4 seconds show 500 files/s.
// A megabyte is 1e6 bytes.
void set_rates(benchmark::State& state, const SourceTree& tree) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["files/s"] =
      benchmark::Counter(iterations * static_cast<double>(tree.paths.size()), benchmark::Counter::kIsRate);
  state.counters["MB/s"] =
      benchmark::Counter(iterations * static_cast<double>(tree.total_bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["files"] = static_cast<double>(tree.paths.size());
}

// The benchmark must be registered with an argument, since range(0) is the thread count. `full` is
// called from several threads at once, each with a different file index.
void time_interleaved(benchmark::State& state, const SourceTree& tree, ingest::Grammar grammar,
                      const std::function<std::size_t(std::size_t)>& full) {
  using Clock = std::chrono::steady_clock;
  struct RawParser {
    std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser{ts_parser_new(), ts_parser_delete};
  };
  const auto threads = static_cast<unsigned>(state.range(0));
  std::atomic<std::int64_t> raw_ns{0};
  std::atomic<std::int64_t> full_ns{0};
  for (auto _ : state) {
    for_every_file<RawParser>(tree.paths.size(), threads, [&](std::size_t i, RawParser& p) {
      // for_every_file default-constructs the state, so the parser cannot be given its grammar
      // there; each worker sets it on its first file.
      if (ts_parser_language(p.parser.get()) == nullptr) {
        ts_parser_set_language(p.parser.get(), ingest::grammar_language(grammar));
      }
      const std::string& text = tree.contents[i];
      const auto raw = [&] {
        const auto start = Clock::now();
        // Freeing the tree is part of the raw time.
        ts_tree_delete(ts_parser_parse_string(p.parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())));
        raw_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
      };
      std::size_t records = 0;
      const auto timed_full = [&] {
        const auto start = Clock::now();
        records = full(i);
        full_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
      };
      // The second parse of a text finds it in the cache: alternate which one goes first.
      if (i % 2 == 0) {
        raw();
        timed_full();
      } else {
        timed_full();
        raw();
      }
      return records;
    });
  }
  // Both sums are time spent across all workers, not elapsed time: 900 ms full over 300 ms raw
  // gives 3. The floor of 1 avoids dividing by zero on an empty tree.
  state.counters["full/raw"] = static_cast<double>(full_ns) / static_cast<double>(std::max<std::int64_t>(raw_ns, 1));
  set_rates(state, tree);
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // Median entries exist only when a benchmark is repeated; without repetitions nothing is
    // stored and no ratio is printed. Name and arguments are kept apart so that Finalize can pair
    // runs of the same width.
    if (run.aggregate_name == "median") times_[run.run_name.function_name][run.run_name.args] = run.GetAdjustedRealTime();
  }
  ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  for (const auto& [args, raw] : times_[raw_]) {
    // Looking up a missing name inserts an empty entry in the outer map, which does not disturb
    // the loop over the raw times because std::map keeps references valid on insertion.
    for (const std::string& name : full_) {
      const auto found = times_[name].find(args);
      if (found == times_[name].end() || raw <= 0) continue;
      // A median of 500 over a raw 200 prints 2.5; both benchmarks must report in the same time
      // unit.
      std::cout << name << " / " << raw_ << " (" << args << "): " << found->second / raw << "\n";
    }
  }
}

}  // namespace vantrel::bench
