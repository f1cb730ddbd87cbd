/*
 * Each iteration runs the same statement twice through run_form, fused and then plain, and
 * compares the two row lists before it keeps either time. The medians are taken over the
 * iterations once the loop has ended, so a failed or differing run leaves no counters behind.
 */
#include "support/interleaved_forms.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "datatypes/value_text.hpp"
#include "support/statement_timing.hpp"

namespace vantrel::bench {

namespace {

struct TimedRun {
  double micros = 0;
  std::vector<std::string> rows;
};

// Returns the failure's text, or nullopt on success. On failure `into` has its time set but its
// rows untouched.
std::optional<std::string> run_form(tessel::graph::engine::Engine& engine, const tessel::graph::dir_graph::DirGraph& graph,
                                    const std::string& text, bool fusions_off, TimedRun& into) {
  static const tessel::param::QueryParams kNoParams;
  tessel::graph::engine::QueryOptions options;
  options.params = &kNoParams;
  options.fusions_off = fusions_off;
  const auto start = std::chrono::steady_clock::now();
  const auto result = engine.query(graph, text, options);
  // The clock stops before the rows are turned into text, so rendering and sorting stay out of the
  // measured time.
  into.micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  if (!result) return result.error().message();
  into.rows.clear();
  for (const auto& row : result->rows) {
    std::string line;
    for (const tessel::datatypes::Value& cell : row) line += tessel::datatypes::value_debug(cell) + " | ";
    into.rows.push_back(std::move(line));
  }
  // The two plans may emit rows in different orders; sorting leaves duplicates in place, so a row
  // that appears twice in one result and once in the other still counts as a difference.
  std::sort(into.rows.begin(), into.rows.end());
  return std::nullopt;
}

}  // namespace

void time_fused_against_plain(benchmark::State& state, tessel::graph::engine::Engine& engine,
                              const tessel::graph::dir_graph::DirGraph& graph, const std::string& text) {
  print_explain(engine, graph, text, {});
  std::vector<double> fused;
  std::vector<double> plain;
  for (auto _ : state) {
    // Fresh for each iteration, so rows of an earlier pass cannot take part in the comparison.
    TimedRun with;
    TimedRun without;
    for (auto [fusions_off, into] : {std::pair{false, &with}, std::pair{true, &without}}) {
      if (auto failed = run_form(engine, graph, text, fusions_off, *into)) {
        state.SkipWithError(failed->c_str());
        return;
      }
    }
    if (with.rows != without.rows) {
      state.SkipWithError("the fused and the clause-by-clause plans gave different rows");
      return;
    }
    fused.push_back(with.micros);
    plain.push_back(without.micros);
  }
  state.counters["fused_p50_us"] = median(fused);
  state.counters["plain_p50_us"] = median(plain);
  // Above 1 means the fusions pay off: a plain median of 300 us over a fused one of 100 us gives
  // 3.
  state.counters["plain_over_fused"] = median(plain) / median(fused);
}

}  // namespace vantrel::bench
