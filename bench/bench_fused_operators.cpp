// Each statement the planner fuses, run with the fusions and, interleaved iteration by iteration, planned
// clause by clause, on the code graph of bench_cypher_read (support/code_graph_generator), so that the noise of
// a shared machine falls on both forms alike. The graph takes the road users take: generated, saved as a
// portable file, then opened the way `vantrel query` opens it; every statement runs through the engine's query
// entry with the plan cache warm. Reported per statement: the p50 of each form in microseconds, the ratio
// plain / fused, and the first fused run on the opened graph (which builds what the operator keeps per
// graph, such as the per-type count table). The agent queries of bench_cypher_read run the same way.
// VANTREL_BENCH_SCALE (default 1.0) scales every count, for quick runs; VANTREL_BENCH_FUSED_ONLY=1 times the
// fused form alone (the clause-by-clause form of a whole-label aggregate takes seconds per run).
// Text indexes are not saved with a graph: the node text index over the functions' qualified names, which the
// BM25 top-k statements rank by, is built on the opened graph, as a session builds it after a load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend_adds.hpp"
#include "support/code_graph_generator.hpp"
#include "support/saved_graph.hpp"
#include "support/statement_timing.hpp"

namespace {

using vantrel::bench::median;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace engine = tessel::graph::engine;

struct SavedGraph {
  engine::Graph graph;
  std::size_t functions = 0;
};

// A third relationship type, so that chains of three hops of different types exist: file i % files DEFINES
// function i. Nodes are numbered in load order, functions first, then files.
void add_defines(DirGraph& graph, const vantrel::bench::CodeGraphShape& shape) {
  tessel::graph::storage::EdgeRecord defines;
  defines.connection_type = graph_intern(graph, "DEFINES");
  const auto file_base = static_cast<std::uint32_t>(shape.functions);
  for (std::size_t f = 0; f < shape.functions; ++f)
    tessel::graph::storage::storage_add_edge(graph_backend_for_write(graph),
                                             file_base + static_cast<std::uint32_t>(f % shape.files),
                                             static_cast<std::uint32_t>(f), defines);
}

// Generated, saved and opened again once per run; the file is removed once it has been read.
const SavedGraph& saved_graph() {
  static const SavedGraph opened = [] {
    const vantrel::bench::CodeGraphShape shape = vantrel::bench::scaled_code_graph_shape();
    engine::Graph graph = std::make_shared<DirGraph>(DirGraph::new_empty());
    const auto start = std::chrono::steady_clock::now();
    vantrel::bench::generate_code_graph(*graph, shape);
    add_defines(*graph, shape);
    engine::Graph opened_graph = vantrel::bench::save_and_open(std::move(graph), "bench_fused_operators");
    const auto indexed = tessel::graph::languages::cypher::write::execute_mut(
        *opened_graph, "CALL db.node_text_index.build({type: 'Function', text_column: 'qualified_name'})",
        tessel::graph::languages::cypher::statement::ExecuteOptions{});
    if (!indexed) {
      std::fprintf(stderr, "text index build failed: %s\n", indexed.error().message().c_str());
      std::exit(1);
    }
    std::fprintf(stderr, "graph of %zu functions built, saved and opened in %.1f s\n", shape.functions,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return SavedGraph{std::move(opened_graph), shape.functions};
  }();
  return opened;
}

// One engine for the whole run, as one command-line process or one Python module has.
engine::Engine& bench_engine() {
  static engine::Engine eng;
  return eng;
}

bool fused_only() {
  const char* set = std::getenv("VANTREL_BENCH_FUSED_ONLY");
  return set != nullptr && std::string_view(set) == "1";
}

using ParamsFor = std::function<tessel::param::QueryParams(std::size_t)>;

tessel::param::QueryParams no_params(std::size_t) { return {}; }

// Function ids spread over ranks: popular and ordinary callees alike.
tessel::param::QueryParams function_id(std::size_t i) {
  return {{"id", Value::string("f" + std::to_string((i * 7919) % saved_graph().functions))}};
}

// Two package words of the qualified names, rotating over the packages.
tessel::param::QueryParams package_query(std::size_t i) {
  return {{"q", Value::string("pkg" + std::to_string((i * 37) % 1000) + " pkg" + std::to_string((i * 11) % 1000))}};
}

struct Timed {
  double micros = 0;
  std::size_t rows = 0;
};

std::optional<std::string> run_once(const std::string& text, const tessel::param::QueryParams& params,
                                    bool fusions_off, Timed& into, bool parallel = false) {
  engine::QueryOptions options;
  options.params = &params;
  options.fusions_off = fusions_off;
  options.parallel = parallel;
  const auto start = std::chrono::steady_clock::now();
  const auto result = bench_engine().query(*saved_graph().graph, text, options);
  into.micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  if (!result) return result.error().message();
  into.rows = result->rows.size();
  return std::nullopt;
}

void run_both_forms(benchmark::State& state, const std::string& text, const ParamsFor& params_for, bool parallel) {
  saved_graph();
  vantrel::bench::print_explain(bench_engine(), *saved_graph().graph, text, params_for(0));
  Timed first;
  if (auto failed = run_once(text, params_for(0), false, first, parallel)) {
    state.SkipWithError(failed->c_str());
    return;
  }
  // A clause-by-clause plan that the statement's ceilings refuse on this graph (its rows would pass the memory
  // ceiling) is reported as refused, and the fused form is timed alone.
  Timed warm;
  const bool plain_skipped = fused_only();
  const std::optional<std::string> plain_refused =
      plain_skipped ? std::nullopt : run_once(text, params_for(0), true, warm);
  if (plain_refused) std::fprintf(stderr, "clause-by-clause plan refused: %s\n", plain_refused->c_str());
  const bool plain_timed = !plain_skipped && !plain_refused;
  std::vector<double> fused;
  std::vector<double> plain;
  std::size_t iteration = 0;
  for (auto _ : state) {
    const tessel::param::QueryParams params = params_for(++iteration);
    Timed with;
    Timed without;
    // The form that runs second meets the caches the first one warmed for the same parameters: the two forms
    // take turns at going first.
    const bool plain_first = iteration % 2 == 0;
    for (auto [fusions_off, into] : {std::pair{plain_first, plain_first ? &without : &with},
                                     std::pair{!plain_first, plain_first ? &with : &without}}) {
      if (fusions_off && !plain_timed) continue;
      if (auto failed = run_once(text, params, fusions_off, *into, parallel && !fusions_off)) {
        state.SkipWithError(failed->c_str());
        return;
      }
    }
    if (plain_timed && with.rows != without.rows) {
      state.SkipWithError("the fused and the clause-by-clause plans gave different row counts");
      return;
    }
    fused.push_back(with.micros);
    if (plain_timed) plain.push_back(without.micros);
  }
  state.counters["first_fused_us"] = first.micros;
  state.counters["fused_p50_us"] = median(fused);
  if (plain_refused) state.counters["plain_refused"] = 1;
  if (!plain_timed) return;
  state.counters["plain_p50_us"] = median(plain);
  state.counters["plain_over_fused"] = median(plain) / median(fused);
}

struct Statement {
  const char* name;
  std::string text;
  ParamsFor params;
  int iterations;
  // The fused form may use the query pool (the clause-by-clause form runs on one thread).
  bool parallel = false;
};

constexpr const char* kScanByProperty =
    "MATCH (f:Function) WHERE f.lines > 100 RETURN f.lines AS k, count(*) AS n, sum(f.lines) AS s, max(f.name) AS m";

const std::vector<Statement>& statements() {
  static const std::vector<Statement> all = {
      // First, so that its first run is the first on the opened graph.
      {"TopFunctionsByInDegree",
       "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.qualified_name, count(c) AS callers ORDER BY callers DESC LIMIT 20",
       no_params, 10},
      {"TwoHopChainCountAnchored", "MATCH (f:Function {id: $id})<-[:CALLS]-()<-[:CALLS]-(c) RETURN count(*) AS n",
       function_id, 200},
      {"TwoHopCallersPerClassTopK",
       "MATCH (k:Class)-[:HAS_METHOD]->(m)<-[:CALLS]-(c) RETURN k.name, count(*) AS n ORDER BY n DESC LIMIT 10",
       no_params, 5},
      {"CallersOfOneFunction", "MATCH (c)-[:CALLS]->({id: $id}) RETURN count(c) AS n", function_id, 200},
      {"CountFunctions", "MATCH (f:Function) RETURN count(f) AS n", no_params, 50},
      {"CountCalls", "MATCH (a)-[r:CALLS]->(b) RETURN count(r) AS n", no_params, 50},
      {"CountByLabel", "MATCH (n) RETURN labels(n) AS l, count(*) AS n", no_params, 10},
      {"CountByRelationshipType", "MATCH ()-[r]->() RETURN type(r) AS t, count(*) AS n", no_params, 10},
      {"WithAggregateTopK",
       "MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS n RETURN f.name, n ORDER BY n DESC LIMIT 20", no_params,
       10},
      {"NodeScanAggregate", "MATCH (f:Function) WHERE f.lines > 250 RETURN f.lines % 10 AS k, count(*) AS n, "
                            "sum(f.lines) AS s, max(f.name) AS m",
       no_params, 10},
      // Grouped by a property, on one thread and then in chunks on the query pool.
      {"NodeScanAggregateByProperty", kScanByProperty, no_params, 10},
      {"NodeScanAggregateByPropertyParallel", kScanByProperty, no_params, 10, true},
      {"NodeScanTopK", "MATCH (f:Function) WHERE f.lines > 100 RETURN f.qualified_name AS name, f.lines AS lines "
                       "ORDER BY lines DESC, name LIMIT 20",
       no_params, 10},
      // ORDER BY ... LIMIT over every function's row, by a key the node scan does not take: a bounded heap over
      // the projected rows against a sort of all of them. Run at VANTREL_BENCH_SCALE 0.1 and 0.4 for 100k and
      // 400k functions.
      {"OrderByTopK", "MATCH (f:Function) RETURN f.qualified_name AS name, f.lines AS lines "
                      "ORDER BY f.lines % 97 DESC, name LIMIT 20",
       no_params, 10},
      {"OrderByTopKOverRelationships",
       "MATCH (f:Function)<-[:DEFINES]-(file) RETURN f.qualified_name AS name, file.name AS file "
       "ORDER BY f.lines DESC, name SKIP 10 LIMIT 20",
       no_params, 10},
      {"TwoHopChainCountPerFunctionTopK",
       "MATCH (f:Function)<-[:CALLS]-()<-[:CALLS]-(c) RETURN f, count(*) AS n ORDER BY n DESC LIMIT 10", no_params, 5},
      // Chains of three hops of three types: calls into the methods of each class, by calling file.
      {"ChainPathCount",
       "MATCH (k:Class)-[:HAS_METHOD]->(m)<-[:CALLS]-(c)<-[:DEFINES]-(file) RETURN count(*) AS n", no_params, 5},
      {"ChainPathCountPerFile",
       "MATCH (k:Class)-[:HAS_METHOD]->(m)<-[:CALLS]-(c)<-[:DEFINES]-(file) RETURN file.name AS file, count(*) AS n",
       no_params, 5},
      {"OptionalMatchCallerCounts",
       "MATCH (f:Function) WHERE f.lines = $lines OPTIONAL MATCH (f)<-[:CALLS]-(c) "
       "RETURN f.qualified_name AS name, count(c) AS callers, count(*) AS rows",
       [](std::size_t i) {
         return tessel::param::QueryParams{{"lines", Value::int64(static_cast<std::int64_t>(i % 500))}};
       },
       20},
      // BM25 top-k over every function, a package word matching one function in a thousand: the label's
      // nodes ranked from the text index, against scoring every row. Then the same over the rows of a MATCH
      // whose filter every function passes, which the index ranks once the rows are made.
      {"TextBm25TopK",
       "MATCH (f:Function) RETURN f.qualified_name AS name, text_bm25(f, 'qualified_name', $q) AS s "
       "ORDER BY s DESC LIMIT 20",
       package_query, 20},
      {"TextBm25TopKOverMatchedRows",
       "MATCH (f:Function) WHERE f.lines >= 0 RETURN f.qualified_name AS name, "
       "text_bm25(f, 'qualified_name', $q) AS s ORDER BY s DESC LIMIT 20",
       package_query, 20},
      // The agent queries of bench_cypher_read.
      {"AgentCallersById", "MATCH (f:Function {id: $id})<-[:CALLS]-(c) RETURN c.qualified_name", function_id, 200},
      {"AgentTwoHopCallersDistinct",
       "MATCH (f:Function {id: $id})<-[:CALLS]-()<-[:CALLS]-(c) RETURN DISTINCT c.qualified_name LIMIT 100",
       function_id, 200},
      {"AgentLabelScanWithPredicateLimit", "MATCH (f:Function) WHERE f.lines = $lines RETURN f.qualified_name LIMIT 50",
       [](std::size_t i) {
         return tessel::param::QueryParams{{"lines", Value::int64(static_cast<std::int64_t>(i % 500))}};
       },
       100},
  };
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  return vantrel::bench::run_statement_benchmarks(argc, argv, statements(), [](benchmark::State& state, const Statement& s) {
    run_both_forms(state, s.text, s.params, s.parallel);
  });
}
