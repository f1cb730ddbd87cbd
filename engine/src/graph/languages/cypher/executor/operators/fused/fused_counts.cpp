/*
 * Answers count clauses of a query plan from totals the graph keeps, walking data where a total is
 * not enough: the edges for self-loops, the matching nodes for an anchored count. Each run_fused
 * overload hands its step to run_count, which picks the guarded or the plain operator. The plain
 * one, execute_fused_count, tests the clause against each count kind in turn. Ungrouped counts
 * pass through single_count into a one-row result, while the two grouped kinds build a row per
 * non-empty type. The functions read the graph through the executor and keep no state between
 * calls; failures travel back as Outcome errors.
 */
#include "graph/languages/cypher/executor/operators/fused/fused_counts.hpp"

#include "text/join.hpp"

#include "datatypes/value_text.hpp"

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_count_guarded.hpp"

#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"

#include <limits>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;
using executor::Status;
using executor::check_scan_within_budget;

namespace {

// Turns a finished count into the one-row result. The budget is charged with the count itself,
// whatever work it took to obtain, and label names the operator in that check. The count is
// unsigned while Cypher integers are signed 64-bit, so anything above 9223372036854775807 fails
// here instead of wrapping to a negative number in the cast below.
Outcome<ResultSet> single_count(const executor::CypherExecutor& ex, std::uint64_t n, std::string_view label,
                                const std::string& alias) {
  if (auto ok = check_scan_within_budget(ex.budget, n, label); !ok) return executor::fail(std::move(ok.error()));
  if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return executor::fail("count exceeds Cypher integer range");
  return single_value_result(alias, Value::int64(static_cast<std::int64_t>(n)));
}

std::uint64_t type_node_count(const dir_graph::DirGraph& graph, std::string_view type) {
  return storage::type_node_count(graph_type_indices(graph), type);
}

// Gives 0 both when the graph offers no per-type counts and when the type is not among them, so a
// pattern over an unknown type counts nothing rather than failing.
std::uint64_t edge_type_count(const dir_graph::DirGraph& graph, const std::string& type) {
  const auto counts = dir_graph::edge_type_counts(graph);
  if (!counts) return 0;
  const auto it = counts->find(type);
  return it == counts->end() ? 0 : it->second;
}

// An undirected pattern meets every relationship from both ends, except a self-loop, which it meets once.
Outcome<std::uint64_t> self_loops_of_type(const executor::CypherExecutor& ex, const std::string& type) {
  // The name is interned once, before the walk, so each edge costs a key comparison and not a
  // string comparison.
  const auto key = storage::InternedKey::from_name(type);
  auto edges = storage::storage_edge_references(graph_backend(*ex.graph));
  std::uint64_t loops = 0;
  // The step advances for every edge, matching or not, so the deadline is still checked on a long
  // walk that finds no loop.
  for (std::uint64_t step = 0;; ++step) {
    if (auto ok = executor::check_deadline_periodic(ex, step); !ok) return executor::fail(std::move(ok.error()));
    const auto edge = edges.next();
    if (!edge) break;
    if (edge->connection_type == key && edge->source == edge->target) ++loops;
  }
  return loops;
}

// Sums the edges that leave or enter each node whose id equals the anchor value. Several nodes may
// match, and each adds its own edges; with no match the total stays 0.
Outcome<std::uint64_t> anchored_edges(const executor::CypherExecutor& ex, const fused::CountAnchoredEdges& c) {
  // The anchors are found the way the MATCH finds an unlabelled {id: value} node: every type's id index when
  // all are loaded, else a walk, with the same value equality.
  NodePattern anchor;
  // The property map is optional and has to be created before an entry can be put in it.
  anchor.properties.emplace();
  anchor.properties->emplace("id", PropertyMatcher{matcher::Equals{c.anchor_val}});
  // The matcher is given a row without bindings, since no earlier clause has bound a variable.
  const executor::ResultRow empty;
  pattern::PatternMatcher m = pattern::matcher_for_row(ex, empty, "fused anchored edge count");
  // The count opens the statement, and the anchors it finds are node numbers.
  m.release = ex.record_release;
  auto anchors = pattern::find_matching_nodes(m, anchor, {});
  if (!anchors) return executor::fail(std::move(anchors.error()));
  const auto direction =
      c.anchor_direction == AnchorDirection::Outgoing ? storage::Direction::Outgoing : storage::Direction::Incoming;
  std::uint64_t total = 0;
  for (const NodeIndex node : *anchors) {
    // Adds one node's edges to the total. Without a type the filter admits edges of every type. An
    // empty result from the storage count is reported as a query timeout.
    const auto count_with = [&](std::optional<storage::InternedKey> type) -> Status {
      storage::IncidentEdgeFilter filter;
      filter.connection_type = type;
      auto n =
          storage::storage_count_incident_edges(graph_backend(*ex.graph), node, direction, filter, ex.deadline.deadline);
      if (!n) return executor::fail(std::string(executor::kQueryTimedOutText));
      total += *n;
      return {};
    };
    // A missing type list and an empty one differ: the first counts all edges once, the second
    // runs the loop below zero times and adds nothing.
    if (!c.edge_types) {
      if (auto ok = count_with(std::nullopt); !ok) return executor::fail(std::move(ok.error()));
      continue;
    }
    // Each entry adds its own count, so the types must be distinct. A node with 3 edges of one
    // listed type and 2 of another adds 5.
    for (const std::string& type : *c.edge_types)
      if (auto ok = count_with(storage::InternedKey::from_name(type)); !ok) return executor::fail(std::move(ok.error()));
  }
  return total;
}

}  // namespace

// The alias serves as both the column name and the key the value is bound under; the two must stay
// equal for the column to find its value.
ResultSet single_value_result(const std::string& alias, Value value) {
  ResultSet out;
  out.columns = {alias};
  ResultRow row;
  row.bind_value(alias, std::move(value));
  out.rows.push_back(std::move(row));
  return out;
}

// The ungrouped kinds return a row even when the count is 0, as a count over no matches does. The
// grouped kinds may return columns with no rows.
Outcome<ResultSet> execute_fused_count(const executor::CypherExecutor& ex, const PlanStep& clause) {
  const dir_graph::DirGraph& graph = *ex.graph;
  if (const auto* c = clause.as<fused::CountAll>())
    return single_count(ex, storage::storage_node_count(graph_backend(graph)), "fused node count", c->alias);
  if (const auto* c = clause.as<fused::CountAllEdges>())
    return single_count(ex, storage::storage_edge_count(graph_backend(graph)), "fused all-edge count", c->alias);
  if (const auto* c = clause.as<fused::CountTypedNode>())
    return single_count(ex, type_node_count(graph, c->node_type), "fused typed node count", c->alias);
  if (const auto* c = clause.as<fused::CountLabelUnion>()) {
    std::uint64_t n = 0;
    // Adding index sizes gives the number of distinct nodes only while the labels are distinct and
    // no node is indexed under two of them.
    for (const std::string& label : c->labels) n += type_node_count(graph, label);
    return single_count(ex, n, "fused label-union count", c->alias);
  }
  if (const auto* c = clause.as<fused::CountTypedEdge>()) {
    std::uint64_t n = edge_type_count(graph, c->edge_type);
    if (c->undirected) {
      // This walks the edges of the whole graph, not just those of the type, and can therefore end
      // in a deadline error. A directed count skips it.
      auto loops = self_loops_of_type(ex, c->edge_type);
      if (!loops) return executor::fail(std::move(loops.error()));
      // With 5 edges, 2 of them loops, the pattern matches 2 * 5 - 2 = 8 times: twice for each of
      // the 3 others and once per loop. The subtraction is unsigned, so the type's count must
      // include the loops found.
      n = 2 * n - *loops;
    }
    return single_count(ex, n, "fused typed edge count", c->alias);
  }
  if (const auto* c = clause.as<fused::CountAnchoredEdges>()) {
    auto n = anchored_edges(ex, *c);
    if (!n) return executor::fail(std::move(n.error()));
    return single_count(ex, *n, "fused anchored edge count", c->alias);
  }
  ResultSet out;
  if (const auto* c = clause.as<fused::CountByType>()) {
    // The budget is checked against all nodes being grouped, not against the few rows that come
    // out.
    if (auto ok = check_scan_within_budget(ex.budget, storage::storage_node_count(graph_backend(graph)), "fused count by node type"); !ok)
      return executor::fail(std::move(ok.error()));
    out.columns = {c->type_alias, c->count_alias};
    for (const std::string_view type : storage::known_type_names(graph_type_indices(graph))) {
      const std::uint64_t n = type_node_count(graph, type);
      // A type whose nodes are all gone matches no node, so it makes no group.
      if (n == 0) continue;
      Value name = Value::string(std::string(type));
      ResultRow row;
      // The type is bound either as a plain string or as a one-element list, as the clause asks.
      row.bind_value(c->type_alias, c->type_as_list ? Value::list({std::move(name)}) : std::move(name));
      row.bind_value(c->count_alias, Value::int64(static_cast<std::int64_t>(n)));
      out.rows.push_back(std::move(row));
    }
    return out;
  }
  if (const auto* c = clause.as<fused::CountEdgesByType>()) {
    if (auto ok = check_scan_within_budget(ex.budget, storage::storage_edge_count(graph_backend(graph)), "fused count by edge type"); !ok)
      return executor::fail(std::move(ok.error()));
    out.columns = {c->type_alias, c->count_alias};
    // Without per-type counts the result keeps its two columns and has no rows.
    if (const auto counts = dir_graph::edge_type_counts(graph)) {
      for (const auto& [type, n] : *counts) {
        // A type may still be listed with a count of 0; no relationship matches it, so it forms no
        // group.
        if (n == 0) continue;
        ResultRow row;
        row.bind_value(c->type_alias, Value::string(type));
        row.bind_value(c->count_alias, Value::int64(static_cast<std::int64_t>(n)));
        out.rows.push_back(std::move(row));
      }
    }
    return out;
  }
  return executor::fail("internal error: a clause that is no fused count reached the fused count operator");
}

}  // namespace tessel::graph::languages::cypher::statement

namespace tessel::graph::languages::cypher::fused {

namespace {

// Every count has a guarded form: under a valid-time row filter it counts only what the filter admits.
void run_count(FusedStepRun& run) {
  // Stored totals know nothing of a row filter, so they answer only when the filter is null. Both
  // operators receive the whole plan step and find the clause kind in it themselves.
  if (const pattern::RowFilter* filter = run.ex.valid_time->filter())
    run.output = statement::execute_fused_count_guarded(run.ex, *filter, run.step);
  else
    run.output = statement::execute_fused_count(run.ex, run.step);
}

}  // namespace

// An ungrouped count yields one row whatever the graph holds.
std::optional<std::uint64_t> estimate_rows(const CountAll&, const dir_graph::DirGraph&) { return 1; }
// The clause argument only selects the overload; the run carries the step that is executed. The
// same holds for the other run_fused overloads here.
void run_fused(const CountAll&, FusedStepRun& run) { run_count(run); }

std::optional<std::uint64_t> estimate_rows(const CountAllEdges&, const dir_graph::DirGraph&) { return 1; }
void run_fused(const CountAllEdges&, FusedStepRun& run) { run_count(run); }

// An upper bound for the plain operator: known types with no nodes are included here but give no
// row when the step runs.
std::optional<std::uint64_t> estimate_rows(const CountByType&, const dir_graph::DirGraph& graph) {
  return storage::known_type_names(graph_type_indices(graph)).size();
}
void run_fused(const CountByType&, FusedStepRun& run) { run_count(run); }

void run_fused(const CountEdgesByType&, FusedStepRun& run) { run_count(run); }

std::optional<std::uint64_t> estimate_rows(const CountTypedNode& step, const dir_graph::DirGraph& graph) {
  return label_node_count(graph, step.node_type) > 0 ? 1 : 0;
}
void run_fused(const CountTypedNode&, FusedStepRun& run) { run_count(run); }

std::optional<std::uint64_t> estimate_rows(const CountLabelUnion&, const dir_graph::DirGraph&) { return 1; }
void run_fused(const CountLabelUnion&, FusedStepRun& run) { run_count(run); }

std::optional<std::uint64_t> estimate_rows(const CountTypedEdge&, const dir_graph::DirGraph&) { return 1; }
void run_fused(const CountTypedEdge&, FusedStepRun& run) { run_count(run); }

// However many anchors and types are involved, their counts are summed into a single row.
std::optional<std::uint64_t> estimate_rows(const CountAnchoredEdges&, const dir_graph::DirGraph&) { return 1; }
void run_fused(const CountAnchoredEdges&, FusedStepRun& run) { run_count(run); }

}  // namespace tessel::graph::languages::cypher::fused
