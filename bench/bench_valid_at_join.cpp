// The valid-at join (UNWIND of instants, MATCH of one label, WHERE valid_at) against the same statements run
// clause by clause, interleaved iteration by iteration, on a graph of Contract nodes whose half-open validity
// intervals (open ends included) are spread over 2000 to 2025. The graph takes the road users take: loaded
// through the node batch road, declared, saved as a portable file and opened again; every statement runs
// through the engine's query entry. Reported per statement: the p50 of each form in microseconds and the
// ratio plain / fused. The rows of both forms are compared every iteration. VANTREL_BENCH_SCALE (default 1.0)
// scales the 200,000 contracts, for quick runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/civil_date.hpp"
#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/valid_time_declaration_writes.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/mutation/node_batch.hpp"
#include "support/code_graph_generator.hpp"
#include "support/interleaved_forms.hpp"
#include "support/saved_graph.hpp"
#include "support/statement_timing.hpp"

namespace {

using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
using tessel::graph::features::temporal::TemporalConfig;
using tessel::graph::features::temporal::ValidityConvention;
namespace engine = tessel::graph::engine;

constexpr std::size_t kFullContracts = 200'000;

// A fixed sequence, so every run builds the same graph.
std::uint64_t next_draw(std::uint64_t& state) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return state >> 33;
}

Value day_in_range(std::uint64_t& state) {
  const auto year = static_cast<std::int32_t>(2000 + next_draw(state) % 26);
  const auto month = static_cast<std::uint32_t>(1 + next_draw(state) % 12);
  return Value::date(*tessel::datatypes::date_from_ymd(year, month, 1));
}

const engine::Graph& saved_graph() {
  static const engine::Graph opened = [] {
    const auto contracts =
        std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(kFullContracts) * vantrel::bench::bench_scale()));
    engine::Graph graph = std::make_shared<DirGraph>(DirGraph::new_empty());
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t state = 42;
    std::vector<std::vector<Value>> rows;
    rows.reserve(contracts);
    for (std::size_t i = 0; i < contracts; ++i) {
      Value from = next_draw(state) % 10 == 0 ? Value::null() : day_in_range(state);
      Value to = next_draw(state) % 5 == 0 ? Value::null() : day_in_range(state);
      rows.push_back({Value::string("c" + std::to_string(i)), Value::string("k" + std::to_string(i % 4)), std::move(from),
                      std::move(to)});
    }
    auto frame = tessel::datatypes::DataFrame::from_rows({"id", "kind", "vf", "vt"}, std::move(rows));
    if (!frame) {
      std::fprintf(stderr, "frame: %s\n", frame.error().c_str());
      std::exit(1);
    }
    auto added = tessel::graph::mutation::add_nodes_batch(*graph, std::move(*frame), "Contract", "id", "id", std::nullopt);
    if (!added) {
      std::fprintf(stderr, "load: %s\n", added.error().c_str());
      std::exit(1);
    }
    tessel::graph::dir_graph::insert_valid_time_declaration(
        *graph, {tessel::graph::features::temporal::DeclarationKind::Node, "Contract", std::nullopt},
        TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt}, std::nullopt);
    engine::Graph opened_graph = vantrel::bench::save_and_open(std::move(graph), "bench_valid_at_join");
    std::fprintf(stderr, "graph of %zu contracts built, saved and opened in %.1f s\n", contracts,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return opened_graph;
  }();
  return opened;
}

engine::Engine& bench_engine() {
  static engine::Engine eng;
  return eng;
}

struct Statement {
  const char* name;
  std::string text;
  int iterations;
};

// Twelve instants, one a year, as a timeline query asks them.
const std::string kYears =
    "UNWIND [date('2003-06-01'), date('2005-06-01'), date('2007-06-01'), date('2009-06-01'), date('2011-06-01'), "
    "date('2013-06-01'), date('2015-06-01'), date('2017-06-01'), date('2019-06-01'), date('2021-06-01'), "
    "date('2023-06-01'), date('2025-06-01')] AS d ";

const std::vector<Statement>& statements() {
  static const std::vector<Statement> all = {
      {"CountsPerInstant", kYears + "MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n", 5},
      {"CountsPerInstantOfAKind", kYears + "MATCH (c:Contract {kind: 'k1'}) WHERE valid_at(c, d) RETURN d, count(c) AS n", 5},
      {"JoinedRowsPerInstant", kYears + "MATCH (c:Contract) WHERE valid_at(c, d) AND c.kind = 'k2' RETURN d, count(c.kind) AS n", 3},
  };
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  return vantrel::bench::run_statement_benchmarks(
      argc, argv, statements(), [](benchmark::State& state, const Statement& s) {
        vantrel::bench::time_fused_against_plain(state, bench_engine(), *saved_graph(), s.text);
      });
}
