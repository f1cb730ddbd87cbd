// The declared-type match and the ontology property rules of the connection batch gate. The gate runs on
// 10,000 EdgePerRow rows from Employee nodes (Employee is_a Person): once with a "property_types" rule and no
// exemptions (the baseline), once with the rule exempting Robot, so every edge walks its source's ancestry and
// is still judged, and once exempting Person, so every edge is excused.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string_view>

#include "graph/dir_graph/connection_batch_gate.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/ontology/declared_type_match.hpp"
#include "graph/storage/backend_adds.hpp"
#include "support/allocation_counter.hpp"

namespace {

using tessel::datatypes::Value;
using tessel::datatypes::ValueKind;
using tessel::graph::ontology::value_matches_declared_type;
using namespace tessel::graph::dir_graph;
namespace ontology = tessel::graph::ontology;
namespace storage = tessel::graph::storage;

// Besides sizing the batch, this count divides the gate's allocation figure and multiplies its
// items processed, so both are reported per row.
constexpr std::uint32_t kRows = 10'000;

// Divides the counted allocations by iterations times `per_iteration`. The default of 1 gives
// allocations per loop pass; a pass that handles many rows gives its row count instead. With
// 20,000 allocations over 2 passes of 10,000 rows, "allocs/op" is 1.
void report_allocations(benchmark::State& state, const vantrel::bench::AllocationCounter& counter,
                        std::uint64_t per_iteration = 1) {
  state.counters["allocs/op"] = benchmark::Counter(static_cast<double>(counter.allocations()) /
                                                   static_cast<double>(state.iterations() * per_iteration));
}

void BM_DeclaredTypeMatch(benchmark::State& state) {
  constexpr std::array<std::string_view, 6> names{"int", "Float", "string", "ZonedDateTime", "mixed", "datetime"};
  constexpr std::array<ValueKind, 4> kinds{ValueKind::Int64, ValueKind::String, ValueKind::Timestamp,
                                           ValueKind::Float64};
  // One index steps through both arrays, so the pairs repeat after 12 passes and kind and name
  // positions always share parity. Pass 0 matches Int64 with "int", pass 4 Int64 with "mixed",
  // pass 6 Timestamp with "int".
  std::size_t i = 0;
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value_matches_declared_type(kinds[i % kinds.size()], names[i % names.size()]));
    ++i;
  }
  report_allocations(state, counter);
}
BENCHMARK(BM_DeclaredTypeMatch);

// Makes each cell from its row number, so no column data has to be stored or read. The column
// index is ignored.
class IntColumn : public CellReader {
 public:
  std::optional<Value> cell(std::uint64_t row, std::size_t) const override {
    return Value::int64(static_cast<std::int64_t>(row));
  }
};

// `batch` holds a pointer to `cells` of the same object, so a fixture must stay at one address
// once filled; `make_fixture` therefore hands it out on the heap.
struct Fixture {
  DirGraph graph = DirGraph::new_empty();
  IntColumn cells;
  ConnectionBatch batch;
};

std::unique_ptr<Fixture> make_fixture(const char* exempt_class) {
  auto f = std::make_unique<Fixture>();
  const auto employee_type = graph_intern(f->graph, "Employee");
  std::vector<NodeIndex> nodes;
  for (std::uint32_t i = 0; i < 64; ++i) {
    storage::NodeRecord record;
    record.set_id(Value::int64(i));
    record.node_type = employee_type;
    record.properties = storage::PropertyMap{};
    nodes.push_back(storage::storage_add_node(graph_backend_for_write(f->graph), std::move(record)));
  }
  auto store = std::make_shared<ontology::OntologyStore>();
  ontology::ClassDecl employee;
  employee.is_a = "Person";
  // Robot is not declared here, and Employee's only ancestor is Person, which has no parent.
  store->classes = {{"Person", {}}, {"Employee", employee}};
  ontology::RelationshipDecl decl;
  decl.property_types = {{"since", "int"}};
  decl.enforcement = ontology::Enforcement::Error;
  // A null `exempt_class` leaves the exemptions empty. This must come before the assignment below,
  // which copies `decl` into the store.
  if (exempt_class != nullptr) decl.exempt = {{"property_types", {exempt_class}}};
  store->relationships["KNOWS"] = decl;
  tessel::graph::dir_graph::install_graph_ontology(f->graph, store);

  f->batch.target_type = "Employee";
  f->batch.connection_type = "KNOWS";
  f->batch.cells = &f->cells;
  // The cells are integers, so judging "since" against "int" finds no mismatch.
  f->batch.property_columns = {{"since", 0}};
  f->batch.edge_write_mode = EdgeWriteMode::EdgePerRow;
  for (std::uint32_t row = 0; row < kRows; ++row) {
    // The endpoints form a ring over the 64 nodes: row 63 joins node 63 to node 0, and row 64
    // repeats the pair of row 0.
    f->batch.resolved_rows.push_back({row, nodes[row % nodes.size()], nodes[(row + 1) % nodes.size()]});
  }
  return f;
}

void run_gate(benchmark::State& state, const char* exempt_class) {
  const auto f = make_fixture(exempt_class);
  // Created after the fixture, so building the nodes, ontology and rows is not counted.
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) {
    auto result = check_connection_batch(f->graph, f->batch);
    if (!result) state.SkipWithError("the batch was refused");
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
  report_allocations(state, counter, kRows);
}

void BM_BatchGateNoExemptionBaseline(benchmark::State& state) { run_gate(state, nullptr); }
// The time above the baseline is the price of an exemption that excuses no row.
void BM_BatchGateExemptionNotApplying(benchmark::State& state) { run_gate(state, "Robot"); }
void BM_BatchGateExemptAncestor(benchmark::State& state) { run_gate(state, "Person"); }
BENCHMARK(BM_BatchGateNoExemptionBaseline);
BENCHMARK(BM_BatchGateExemptionNotApplying);
BENCHMARK(BM_BatchGateExemptAncestor);

}  // namespace

BENCHMARK_MAIN();
