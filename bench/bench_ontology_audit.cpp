// The ontology audit on the generated code graph (support/code_graph_generator: 1,000,000 Function, 100,000 File
// and 150,000 Class nodes, 4,000,000 CALLS and 600,000 HAS_METHOD relationships at scale 1), saved and opened
// again as `vantrel query` opens it, with the code graph's ontology declared at warn:
//   - CALL ontology_audit() and its two partitions, through the engine as a statement;
//   - the audit a declaration passes (the scorecard by property plus every relationship rule over the data);
//   - a write of N new functions with their CALLS relationship on a graph without an ontology (the baseline),
//     under an ontology with only write-time checks (closed labels, class contracts, domain and range: the
//     statement gate alone), and under the full ontology (the statement gate and the after-write rules): the
//     gates' cost per written row.
// Reported: time per run, the growth of glibc's in-use heap over the run (what the audit keeps; its working
// memory shows in the process's peak resident set), and rows per second for the writes.
// VANTREL_BENCH_SCALE (default 1.0) scales every count, for quick runs.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/engine/engine.hpp"
#include "graph/languages/cypher/procedures/ontology_declaration_audit.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/code_graph_generator.hpp"
#include "support/saved_graph.hpp"

namespace {

using tessel::graph::dir_graph::DirGraph;
namespace cypher = tessel::graph::languages::cypher;

std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// What the generator makes, as an ontology: the contracts every generated node keeps and the ends of both
// relationship types, with a required CALLS that the functions nobody's code calls out of break.
constexpr const char* kDeclare =
    "CALL db.ontology.declare({enforcement: 'warn', classes: {"
    " Function: {required_properties: ['name', 'qualified_name', 'file_path'],"
    "            property_types: {lines: 'integer', complexity: 'integer'}},"
    " File: {required_properties: ['name']}, Class: {required_properties: ['name', 'qualified_name']}},"
    " relationships: {"
    " CALLS: {domain: 'Function', range: 'Function', required: true},"
    " HAS_METHOD: {domain: 'Class', range: 'Function', cardinality: {max: 50}}}}) YIELD declared RETURN declared";

void run_or_die(DirGraph& graph, const char* text) {
  const auto result = cypher::write::execute_mut(graph, text, cypher::statement::ExecuteOptions{});
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message().c_str());
    std::abort();
  }
}

tessel::graph::engine::Graph& code_graph() {
  static tessel::graph::engine::Graph graph = [] {
    tessel::graph::engine::Graph built = std::make_shared<DirGraph>(DirGraph::new_empty());
    vantrel::bench::generate_code_graph(*built, vantrel::bench::scaled_code_graph_shape());
    tessel::graph::engine::Graph opened = vantrel::bench::save_and_open(std::move(built), "bench_ontology_audit");
    run_or_die(*opened, kDeclare);
    return opened;
  }();
  return graph;
}

template <typename Run>
void measure(benchmark::State& state, Run run) {
  double held = 0;
  std::size_t runs = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    run();
    held += static_cast<double>(heap_in_use()) - static_cast<double>(before);
    ++runs;
  }
  state.counters["heap_growth_MB"] = runs == 0 ? 0.0 : held / static_cast<double>(runs) / 1e6;
}

void audit_statement(benchmark::State& state, const char* text) {
  tessel::graph::engine::Engine engine;
  const DirGraph& graph = *code_graph();
  measure(state, [&] {
    const auto result = engine.query(graph, text, {});
    if (!result) state.SkipWithError(result.error().message().c_str());
    benchmark::DoNotOptimize(result);
  });
}

void BM_OntologyAudit(benchmark::State& state) {
  audit_statement(state, "CALL ontology_audit() YIELD rule, violations RETURN rule, violations");
}

void BM_OntologyAuditByDomainClass(benchmark::State& state) {
  audit_statement(state, "CALL ontology_audit({by: 'domain_class'}) YIELD rule, violations RETURN rule, violations");
}

void BM_OntologyAuditByProperty(benchmark::State& state) {
  audit_statement(state, "CALL ontology_audit({by: 'property'}) YIELD rule, violations RETURN rule, violations");
}

void BM_DeclarationAudit(benchmark::State& state) {
  const DirGraph& graph = *code_graph();
  measure(state, [&] {
    const auto result = cypher::procedures::check_ontology_against_data(graph);
    if (!std::holds_alternative<cypher::procedures::AuditAccepted>(result)) state.SkipWithError("not accepted");
    benchmark::DoNotOptimize(result);
  });
}

// N functions, each calling the previous one: every new node and relationship meets the after-write rules.
constexpr const char* kWrite =
    "UNWIND range(1, 10000) AS i CREATE (f:Function {id: 'new' + i, name: 'n' + i, qualified_name: 'new.n' + i, "
    "file_path: 'new.py', lines: 1, complexity: 1}) WITH f, i MATCH (g:Function {id: 'f' + i}) CREATE (f)-[:CALLS]->(g)";

// The same contracts with nothing judged after the write: every check is the statement gate's.
constexpr const char* kDeclareGateOnly =
    "CALL db.ontology.declare({enforcement: 'warn', closed_labels: true, classes: {"
    " Function: {required_properties: ['name', 'qualified_name', 'file_path'],"
    "            property_types: {lines: 'integer', complexity: 'integer'}},"
    " File: {required_properties: ['name']}, Class: {required_properties: ['name', 'qualified_name']}},"
    " relationships: {CALLS: {domain: 'Function', range: 'Function'}}}) YIELD declared RETURN declared";

enum class Declared { Nothing, GateOnly, Everything };

void write_rows(benchmark::State& state, Declared declared) {
  const DirGraph& opened = *code_graph();
  for (auto _ : state) {
    state.PauseTiming();
    DirGraph graph(opened);
    if (declared != Declared::Everything) run_or_die(graph, "CALL db.ontology.clear() YIELD cleared RETURN cleared");
    if (declared == Declared::GateOnly) run_or_die(graph, kDeclareGateOnly);
    state.ResumeTiming();
    run_or_die(graph, kWrite);
  }
  state.counters["rows/s"] = benchmark::Counter(10000.0 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_WriteWithOntology(benchmark::State& state) { write_rows(state, Declared::Everything); }
void BM_WriteWithStatementGate(benchmark::State& state) { write_rows(state, Declared::GateOnly); }
void BM_WriteWithoutOntology(benchmark::State& state) { write_rows(state, Declared::Nothing); }

BENCHMARK(BM_OntologyAudit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OntologyAuditByDomainClass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OntologyAuditByProperty)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeclarationAudit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteWithoutOntology)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteWithStatementGate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteWithOntology)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
