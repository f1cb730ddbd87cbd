/*
 * Runs a graph algorithm on a copy of the graph holding what is valid at one instant, then turns
 * its answers back into nodes of the statement's graph. The routing test decides whether a call
 * needs this. If so, the slice is fetched or built, a child executor is pointed at it, and the
 * caller's function runs there once. The yielded node numbers are then translated through the
 * slice's node map.
 */
#include "graph/languages/cypher/executor/operators/procedure/valid_slice_call.hpp"

#include "graph/languages/cypher/pattern/row_filter.hpp"
#include "graph/languages/cypher/pattern/valid_slice_build.hpp"
#include "graph/languages/cypher/procedures/algorithm_procedures.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

namespace tessel::graph::languages::cypher::statement {

namespace temporal = features::temporal;
using executor::Outcome;

namespace {

// The statement's slice: the one its first algorithm call kept, else one built now and kept.
Outcome<std::shared_ptr<const temporal::ValidSlice>> statement_slice(const executor::CypherExecutor& ex,
                                                                     std::string_view name) {
  // Reusing the kept slice spares later algorithm calls in the same statement the cost of a build.
  if (auto kept = ex.valid_time->slice()) return kept;
  const pattern::RowFilter* filter = ex.valid_time->filter();
  const auto instant = ex.valid_time->instant();
  // A slice describes a single instant, so a filter over a range, or a statement with no instant,
  // is refused before anything is built.
  if ((filter != nullptr && filter->range) || !instant) return executor::fail(std::string(kRangeSliceText));
  auto built = pattern::valid_time_slice_build(*ex.graph, *instant, temporal::SliceCaps::from_environment());
  if (!built) return executor::fail("CALL " + std::string(name) + "() under FOR VALID_TIME AS OF: " + built.error());
  return ex.valid_time->offer_slice(std::move(*built));
}

}  // namespace

bool routes_to_valid_slice(const executor::CypherExecutor& ex, std::string_view lookup) {
  return ex.graph != nullptr && ex.valid_time->filter() != nullptr && procedures::is_algorithm_procedure(lookup);
}

Outcome<executor::ResultSet> run_on_valid_slice(const executor::CypherExecutor& ex, std::string_view name,
                                                const std::vector<YieldItem>& items, const SliceProcedureRun& run) {
  auto slice = statement_slice(ex, name);
  if (!slice) return executor::fail(std::move(slice.error()));
  // `held` refers into the slice that the local `slice` keeps alive, so both the run and the
  // mapping below must finish before this function returns.
  const temporal::ValidSlice& held = **slice;
  // The statement's parameters, deadline, budget and pool; the slice's graph, read unfiltered at the same
  // instant, with caches of its own since its node numbers are not the statement's.
  executor::CypherExecutor child = ex;
  child.graph = held.graph.get();
  child.identity_tracker = nullptr;
  // The copied executor shares the statement's valid-time object by pointer. A new one is needed
  // so that installing the instant for the child leaves the statement's own state alone.
  child.valid_time = std::make_shared<executor::StatementValidTime>();
  if (const auto instant = ex.valid_time->instant()) child.valid_time->install_instant(*instant);
  child.node_geometry_cache = std::make_shared<executor::NodeGeometryCache>();
  child.validity_cache = std::make_shared<executor::ValidityResolutionCache>();
  child.retrieval_cache = executor::make_retrieval_cache();
  auto result = run(child);
  if (!result) return result;
  for (executor::ResultRow& row : result->rows) {
    for (const YieldItem& item : items) {
      const std::string& output = procedures::output_name(item);
      // Only nodes have a map back to the statement's graph, so a relationship or path under a
      // yielded name cannot be translated and fails the call.
      if (row.edge(output) != nullptr || row.path(output) != nullptr)
        return executor::fail("procedure " + std::string(name) +
                              " yielded a relationship on the valid slice, which has its own relationship ids");
      executor::NodeBinding* node = row.node_bindings.find(output);
      // A yielded plain value, such as a score, has no node binding and stays as it is.
      if (node == nullptr) continue;
      // The slice's node number is the index into the map. With a node_map of {4, 9, 17}, slice
      // node 1 becomes node 9, while slice node 3 is out of range and fails.
      if (node->node >= held.node_map.size())
        return executor::fail("procedure " + std::string(name) + " yielded a node the valid slice does not hold");
      *node = executor::NodeBinding{held.node_map[node->node]};
    }
  }
  return result;
}

}  // namespace tessel::graph::languages::cypher::statement
