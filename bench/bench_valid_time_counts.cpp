// The fused counts under FOR VALID_TIME AS OF against the same statements run clause by clause under the same
// filter, interleaved iteration by iteration, on the code graph of bench_cypher_read with a validity
// declaration on Function nodes and CALLS relationships (support/code_graph_generator; the generated elements
// carry no bounds, so every one is admitted after its guard has read both bounds). The graph takes the road
// users take: generated, declared, saved as a portable file and opened again; every statement runs through
// the engine's query entry. Reported per statement: the p50 of each form in microseconds and the ratio
// plain / fused. VANTREL_BENCH_SCALE (default 1.0) scales every count, for quick runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/valid_time_declaration_writes.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "support/code_graph_generator.hpp"
#include "support/interleaved_forms.hpp"
#include "support/saved_graph.hpp"
#include "support/statement_timing.hpp"

namespace {

using tessel::graph::dir_graph::DirGraph;
using tessel::graph::features::temporal::TemporalConfig;
using tessel::graph::features::temporal::ValidityConvention;
namespace engine = tessel::graph::engine;

const engine::Graph& saved_graph() {
  static const engine::Graph opened = [] {
    const vantrel::bench::CodeGraphShape shape = vantrel::bench::scaled_code_graph_shape();
    engine::Graph graph = std::make_shared<DirGraph>(DirGraph::new_empty());
    const auto start = std::chrono::steady_clock::now();
    vantrel::bench::generate_code_graph(*graph, shape);
    using tessel::graph::features::temporal::DeclarationKind;
    const TemporalConfig declared{"valid_from", "valid_to", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};
    tessel::graph::dir_graph::insert_valid_time_declaration(*graph, {DeclarationKind::Node, "Function", std::nullopt},
                                                            declared, std::nullopt);
    tessel::graph::dir_graph::insert_valid_time_declaration(
        *graph, {DeclarationKind::Relationship, "CALLS", std::nullopt}, declared, std::nullopt);
    engine::Graph opened_graph = vantrel::bench::save_and_open(std::move(graph), "bench_valid_time_counts");
    std::fprintf(stderr, "graph of %zu functions built, saved and opened in %.1f s\n", shape.functions,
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

const std::string kAsOf = "FOR VALID_TIME AS OF date('2024-01-01') ";

const std::vector<Statement>& statements() {
  static const std::vector<Statement> all = {
      {"GuardedCountAllNodes", kAsOf + "MATCH (n) RETURN count(n) AS n", 10},
      {"GuardedCountFunctions", kAsOf + "MATCH (f:Function) RETURN count(f) AS n", 10},
      {"GuardedCountByLabel", kAsOf + "MATCH (n) RETURN labels(n) AS l, count(*) AS n", 10},
      {"GuardedCountCalls", kAsOf + "MATCH (a)-[r:CALLS]->(b) RETURN count(r) AS n", 5},
      {"GuardedCallersOfOneFunction", kAsOf + "MATCH (c)-[:CALLS]->({id: 'f7919'}) RETURN count(c) AS n", 50},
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
