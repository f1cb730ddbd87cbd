/*
 * Checks a graph against structural rules, answering the offending nodes or relationships as rows,
 * and computes two projections: a breadth-first outline from a root node and a nearest-node search
 * around a point. run_rule_builder and run_projection_rule pick the function by the signature's
 * name, and is_projection_rule tells a caller which of the two applies. The functions read their
 * parameters before they walk the graph, so a missing argument fails without a scan. Rows are
 * gathered locally and handed back only at the end, so an error on the way, a passed deadline
 * included, drops those found so far.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/executor/scalar_functions/spatial_geometry.hpp"
#include "graph/languages/cypher/executor/scalar_functions/spatial_measures.hpp"
#include "graph/languages/cypher/procedures/rule_support.hpp"
#include "graph/mutation/node_batch_validation.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/type_scan.hpp"
#include "graph/storage/node_view.hpp"
#include "hashing/flat_hash.hpp"

// The rules whose parameters name node and relationship types: links a node lacks, pairs and chains of
// relationships without their counterpart, counts out of bounds, and ends of the wrong type.
namespace tessel::graph::languages::cypher::procedures::rules {

namespace {

using datatypes::Value;
using storage::Direction;
using storage::InternedKey;

using Rows = std::vector<executor::ResultRow>;

// Whether an outgoing edge of the type runs from the node to the target.
bool has_outgoing_to(const storage::GraphBackend& backend, std::uint32_t node, InternedKey type, std::uint32_t target) {
  // Walks the node's outgoing edges until one fits, so a call costs up to the node's out-degree.
  // The rules that call this inside an edge loop put their cheaper tests first for that reason.
  storage::NodeEdges edges = storage::storage_node_edges(backend, node, Direction::Outgoing);
  while (const auto edge = edges.next())
    if (edge->connection_type == type && edge->target == target) return true;
  return false;
}

// Reads the parameters in order, then the output names of the columns in order.
template <std::size_t P, std::size_t C>
executor::Outcome<std::pair<std::array<std::string, P>, std::array<std::string, C>>> start(
    const RuleSignature& signature, const ProcedureArgs& args, const std::array<std::string_view, P>& params,
    const std::vector<YieldItem>& items, const std::array<std::string_view, C>& columns) {
  // The first failure ends the reading, so a missing parameter is reported before a missing
  // column, and among several the earliest in the given order is named. The arrays keep that
  // order, which is why callers address params[0] or columns[1] by position.
  std::pair<std::array<std::string, P>, std::array<std::string, C>> out;
  for (std::size_t i = 0; i < P; ++i) {
    auto value = required_string(args, signature, params[i]);
    if (!value) return executor::fail(std::move(value.error()));
    out.first[i] = std::move(*value);
  }
  for (std::size_t i = 0; i < C; ++i) {
    auto name = required_column(items, signature.name, columns[i]);
    if (!name) return executor::fail(std::move(name.error()));
    out.second[i] = std::move(*name);
  }
  return out;
}

// Answers the nodes of a type that have no edge in the asked direction, optionally counting only
// edges of link_type. All arguments are checked before the nodes are listed.
ProcedureRows orphan_node(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                          const std::vector<YieldItem>& items) {
  auto type = required_string(args, signature, "type");
  if (!type) return executor::fail(std::move(type.error()));
  auto link = optional_string(args, signature, "link_type");
  if (!link) return executor::fail(std::move(link.error()));
  auto direction = optional_string(args, signature, "direction");
  if (!direction) return executor::fail(std::move(direction.error()));
  const std::string dir = direction->value_or("both");
  if (dir != "in" && dir != "out" && dir != "both")
    return executor::fail("CALL orphan_node: invalid direction '" + dir + "'. Use 'in', 'out', or 'both'.");
  auto column = required_column(items, signature.name, "node");
  if (!column) return executor::fail(std::move(column.error()));
  auto nodes = type_nodes(*ex.graph, *type);
  if (!nodes) return executor::fail(std::move(nodes.error()));
  // Stays empty when no link_type is given, so that the edge test is asked about no particular
  // type.
  std::optional<InternedKey> key;
  if (*link) key = InternedKey::from_name(**link);
  const storage::GraphBackend& backend = graph_backend(*ex.graph);
  Rows rows;
  std::uint64_t step = 0;
  for (const std::uint32_t node : *nodes) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    // The outgoing side is tested unless the direction is "in", and the incoming side only if
    // nothing was found yet and the direction is not "out". With "in" the first test is skipped,
    // linked starts false and the incoming edges alone decide; with "both" one edge on either side
    // is enough to keep the node out of the answer.
    bool linked = dir != "in" && node_has_edge_of_type(backend, node, Direction::Outgoing, key);
    if (!linked && dir != "out") linked = node_has_edge_of_type(backend, node, Direction::Incoming, key);
    if (!linked) rows.emplace_back().bind_node(*column, node);
  }
  return rows;
}

// Finds pairs of nodes of one type joined by the same edge type in both directions. It walks the
// outgoing edges of the type's nodes and looks for the way back from the target.
ProcedureRows cycle_2step(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                          const std::vector<YieldItem>& items) {
  auto started = start<2, 2>(signature, args, {"type", "edge"}, items, {"node_a", "node_b"});
  if (!started) return executor::fail(std::move(started.error()));
  const auto& [params, columns] = *started;
  auto nodes = type_nodes(*ex.graph, params[0]);
  if (!nodes) return executor::fail(std::move(nodes.error()));
  // The edge type alone does not fix the type of the target, so membership is tested for the other
  // end too. The set makes that test cheap inside the edge loop.
  const hashing::FlatHashSet<std::uint32_t> members(nodes->begin(), nodes->end());
  const InternedKey key = InternedKey::from_name(params[1]);
  const storage::GraphBackend& backend = graph_backend(*ex.graph);
  Rows rows;
  std::uint64_t step = 0;
  for (const std::uint32_t a : *nodes) {
    storage::NodeEdges edges = storage::storage_node_edges(backend, a, Direction::Outgoing);
    while (const auto edge = edges.next()) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      const std::uint32_t b = edge->target;
      // Requiring a < b reports a pair from one side only and drops self-loops. With edges 3→7 and
      // 7→3, the walk from 3 keeps the pair, and the walk from 7 skips it because 7 >= 3. Parallel
      // edges are not merged: two edges 3→7 give two rows.
      if (edge->connection_type != key || a >= b || !members.contains(b)) continue;
      if (!has_outgoing_to(backend, b, key, a)) continue;
      executor::ResultRow& row = rows.emplace_back();
      row.bind_node(columns[0], a);
      row.bind_node(columns[1], b);
    }
  }
  return rows;
}

// Answers the ends of each rel_a edge whose target has no rel_b edge back to the source. The check
// runs one way: a rel_b edge without a rel_a counterpart is found by a call with the two names
// swapped.
ProcedureRows inverse_violation(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                                const std::vector<YieldItem>& items) {
  auto started = start<2, 2>(signature, args, {"rel_a", "rel_b"}, items, {"a", "b"});
  if (!started) return executor::fail(std::move(started.error()));
  const auto& [params, columns] = *started;
  const InternedKey forward = InternedKey::from_name(params[0]);
  const InternedKey back = InternedKey::from_name(params[1]);
  const storage::GraphBackend& backend = graph_backend(*ex.graph);
  Rows rows;
  std::uint64_t step = 0;
  storage::NodeIndices nodes = storage::storage_node_indices(backend);
  while (const auto a = nodes.next()) {
    storage::NodeEdges edges = storage::storage_node_edges(backend, *a, Direction::Outgoing);
    // Nodes advance the step count as well as edges, so a long run of nodes without outgoing edges
    // still reaches the deadline check.
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    while (const auto edge = edges.next()) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      // If both parameters name the same type, a self-loop serves as its own counterpart and is
      // not reported.
      if (edge->connection_type != forward || has_outgoing_to(backend, edge->target, back, *a)) continue;
      executor::ResultRow& row = rows.emplace_back();
      row.bind_node(columns[0], *a);
      row.bind_node(columns[1], edge->target);
    }
  }
  return rows;
}

// "["A", "B"]": the names sorted by bytes, quoted.
std::string sorted_names(const hashing::FlatHashSet<std::string>& names) {
  std::vector<std::string> sorted(names.begin(), names.end());
  // A hash set has no order to rely on; sorting keeps the message the same from run to run.
  std::sort(sorted.begin(), sorted.end());
  std::string out;
  for (const std::string& name : sorted) out += (out.empty() ? "\"" : ", \"") + name + "\"";
  return "[" + out + "]";
}

// Refuses a missing-edge rule whose type sits only at the other end of the edge type, as recorded.
std::optional<std::string> direction_mismatch(const dir_graph::DirGraph& graph, std::string_view proc,
                                              const std::string& type, const std::string& edge, bool source_side) {
  // Returns the refusal text, or nothing when the call may go on. Without metadata, or without an
  // entry for the edge type, there is nothing to judge by and the rule runs.
  const auto& metadata = graph_connection_type_metadata(graph);
  if (metadata == nullptr) return std::nullopt;
  const auto found = metadata->find(edge);
  if (found == metadata->end()) return std::nullopt;
  // The pair holds copies of both sets, and binding it to a reference keeps it alive to the end of
  // the function, so own and other below remain valid.
  const auto& [sources, targets] = std::pair(found->second.source_types, found->second.target_types);
  const auto& own = source_side ? sources : targets;
  const auto& other = source_side ? targets : sources;
  // A type recorded on the asked side passes, even if it is on the other side as well. An empty
  // source or target set counts as incomplete information and also lets the call through.
  if (own.contains(type) || sources.empty() || targets.empty()) return std::nullopt;
  const std::string opening = "DirectionMismatch in CALL " + std::string(proc) + ": '" + edge + "' flows " +
                              sorted_names(sources) + " \u2192 " + sorted_names(targets) + " \u2014 '" + type + "' ";
  // For a type found only at the opposite end, the message names the sibling rule that looks from
  // that end. A type found at neither end gets the list of types that would fit.
  if (other.contains(type))
    return opening + (source_side ? "is on the target side. Use missing_inbound_edge"
                                  : "is on the source side. Use missing_required_edge") +
           " with the same parameters instead.";
  return opening + "isn't a " + (source_side ? "source" : "target") + " type for this edge. Set type to one of " +
         sorted_names(own) + ", or pick a different edge.";
}

// Serves both missing-edge rules: Outgoing looks at nodes as sources, Incoming as targets. A node
// is answered when it has no edge of the type in that direction.
ProcedureRows missing_edge(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                           const std::vector<YieldItem>& items, Direction direction) {
  auto started = start<2, 1>(signature, args, {"type", "edge"}, items, {"node"});
  if (!started) return executor::fail(std::move(started.error()));
  const auto& [params, columns] = *started;
  // Comes before the scan because a type on the wrong side would otherwise have nearly all of its
  // nodes reported as missing an edge they are not meant to have.
  if (auto mismatch = direction_mismatch(*ex.graph, signature.name, params[0], params[1], direction == Direction::Outgoing))
    return executor::fail(std::move(*mismatch));
  auto nodes = type_nodes(*ex.graph, params[0]);
  if (!nodes) return executor::fail(std::move(nodes.error()));
  const InternedKey key = InternedKey::from_name(params[1]);
  Rows rows;
  std::uint64_t step = 0;
  for (const std::uint32_t node : *nodes) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    if (!node_has_edge_of_type(graph_backend(*ex.graph), node, direction, key))
      rows.emplace_back().bind_node(columns[0], node);
  }
  return rows;
}

// Answers the nodes of a type whose number of outgoing edges of one type lies outside the bounds,
// together with that number. Parallel edges count separately.
ProcedureRows cardinality_violation(const executor::CypherExecutor& ex, const RuleSignature& signature,
                                    const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  auto type = required_string(args, signature, "type");
  if (!type) return executor::fail(std::move(type.error()));
  auto edge = required_string(args, signature, "edge");
  if (!edge) return executor::fail(std::move(edge.error()));
  // Negative bounds are raised to 0 before the cast, since -1 cast to unsigned would become the
  // largest possible count. A missing min means 0, while a missing max leaves the upper side open.
  const std::uint64_t min = static_cast<std::uint64_t>(std::max<std::int64_t>(integer_param(args, "min").value_or(0), 0));
  std::optional<std::uint64_t> max;
  if (const auto bound = integer_param(args, "max")) max = static_cast<std::uint64_t>(std::max<std::int64_t>(*bound, 0));
  auto node_column = required_column(items, signature.name, "node");
  if (!node_column) return executor::fail(std::move(node_column.error()));
  auto count_column = required_column(items, signature.name, "count");
  if (!count_column) return executor::fail(std::move(count_column.error()));
  auto nodes = type_nodes(*ex.graph, *type);
  if (!nodes) return executor::fail(std::move(nodes.error()));
  const InternedKey key = InternedKey::from_name(*edge);
  Rows rows;
  std::uint64_t step = 0;
  for (const std::uint32_t node : *nodes) {
    std::uint64_t count = 0;
    storage::NodeEdges edges = storage::storage_node_edges(graph_backend(*ex.graph), node, Direction::Outgoing);
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    while (const auto out = edges.next()) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      if (out->connection_type == key) ++count;
    }
    // Both bounds are inclusive. With min 1 and max 3, counts 1 to 3 are skipped, and 0 and 4 give
    // rows. With neither bound given no node can fail, and with min above max, such as 5 and 2, no
    // count can pass, so all nodes of the type are answered.
    if (count >= min && (!max || count <= *max)) continue;
    executor::ResultRow& row = rows.emplace_back();
    row.bind_node(*node_column, node);
    row.bind_value(*count_column, Value::int64(static_cast<std::int64_t>(count)));
  }
  return rows;
}

// Relationships of the type whose source (domain) or target (range) node has another type than expected.
ProcedureRows end_type_violation(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                                 const std::vector<YieldItem>& items, bool source_end) {
  // The second parameter's name depends on the end under test, so a missing one is reported under
  // the name that this rule uses.
  auto started = start<2, 2>(signature, args, {"edge", source_end ? "expected_source" : "expected_target"}, items,
                             {"source", "target"});
  if (!started) return executor::fail(std::move(started.error()));
  const auto& [params, columns] = *started;
  const InternedKey key = InternedKey::from_name(params[0]);
  const storage::GraphBackend& backend = graph_backend(*ex.graph);
  const storage::NodeRecordLookup record_of(backend);
  Rows rows;
  std::uint64_t step = 0;
  storage::EdgeReferences edges = storage::storage_edge_references(backend);
  while (const auto edge = edges.next()) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    // The edge type is tested first, so the node record is looked up only for edges that matter.
    if (edge->connection_type != key) continue;
    const storage::NodeRecord* end = record_of(source_end ? edge->source : edge->target);
    // An edge whose end has no node record is passed over, as there is no type to compare.
    if (end == nullptr) continue;
    auto name = graph_interner(*ex.graph).try_resolve(end->node_type);
    if (!name)
      return executor::fail("internal error: a node type key is missing from the graph's string interner");
    // The types are compared as text, and the expected name is not checked for existence. A
    // misspelt type therefore reports every edge of the relationship type whose end has a record,
    // instead of failing.
    if (*name == params[1]) continue;
    executor::ResultRow& row = rows.emplace_back();
    row.bind_node(columns[0], edge->source);
    row.bind_node(columns[1], edge->target);
  }
  return rows;
}

// Answers triples a, b, c where a→b and b→c exist but a→c does not. For each node it first
// collects the direct targets, then follows their outgoing edges and reports the ends that are not
// among those targets.
ProcedureRows transitivity_violation(const executor::CypherExecutor& ex, const RuleSignature& signature,
                                     const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  auto started = start<1, 3>(signature, args, {"rel"}, items, {"a", "b", "c"});
  if (!started) return executor::fail(std::move(started.error()));
  const auto& [params, columns] = *started;
  const InternedKey key = InternedKey::from_name(params[0]);
  const storage::GraphBackend& backend = graph_backend(*ex.graph);
  Rows rows;
  std::uint64_t step = 0;
  // Both containers are declared outside the loop so that their storage can be reused, which is
  // why they must be cleared for every node. Leftover entries would make targets of an earlier
  // node look directly reached.
  std::vector<std::uint32_t> targets;
  hashing::FlatHashSet<std::uint32_t> reached;
  storage::NodeIndices nodes = storage::storage_node_indices(backend);
  while (const auto a = nodes.next()) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    targets.clear();
    reached.clear();
    storage::NodeEdges out = storage::storage_node_edges(backend, *a, Direction::Outgoing);
    // A target is listed only when it is new to the set, so parallel edges a→b do not repeat the
    // walk from b. The set has to be complete before the second step starts, because a→c may come
    // later in the edge order than a→b.
    while (const auto edge = out.next())
      if (edge->connection_type == key && reached.insert(edge->target).second) targets.push_back(edge->target);
    for (const std::uint32_t b : targets) {
      storage::NodeEdges next = storage::storage_node_edges(backend, b, Direction::Outgoing);
      while (const auto edge = next.next()) {
        if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
        const std::uint32_t c = edge->target;
        // Returning to a, as in 1→2→1, is not asked to have a closing self-loop, and a self-loop
        // on b adds no third node. With 1→2 and 2→3 the row is 1, 2, 3; an edge 1→3 puts 3 in the
        // set and removes the row. Parallel edges b→c give a row each.
        if (edge->connection_type != key || c == *a || c == b || reached.contains(c)) continue;
        executor::ResultRow& row = rows.emplace_back();
        row.bind_node(columns[0], *a);
        row.bind_node(columns[1], b);
        row.bind_node(columns[2], c);
      }
    }
  }
  return rows;
}

}  // namespace

// Maps the signature's name to its function. The last rule is the fallback and is not compared by
// name, so a name added to the rules without a line here would run transitivity_violation. The
// paired rules share one function and differ in the direction or the end passed to it.
ProcedureRows run_rule_builder(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                               const std::vector<YieldItem>& items) {
  const std::string_view name = signature.name;
  if (name == "orphan_node") return orphan_node(ex, signature, args, items);
  if (name == "cycle_2step") return cycle_2step(ex, signature, args, items);
  if (name == "inverse_violation") return inverse_violation(ex, signature, args, items);
  if (name == "missing_required_edge") return missing_edge(ex, signature, args, items, Direction::Outgoing);
  if (name == "missing_inbound_edge") return missing_edge(ex, signature, args, items, Direction::Incoming);
  if (name == "cardinality_violation") return cardinality_violation(ex, signature, args, items);
  if (name == "type_domain_violation") return end_type_violation(ex, signature, args, items, true);
  if (name == "type_range_violation") return end_type_violation(ex, signature, args, items, false);
  return transitivity_violation(ex, signature, args, items);
}

// ---- the projections: outline and kg_knn ----

namespace {

using datatypes::Value;
using datatypes::ValueKind;

// ---- outline ----

struct NodeFacts {
  // Null when the node has no id to read; id_kind then names the kind of that null value.
  Value id;
  std::string id_kind;
  std::string type;
};

// The facts of a node the tree shows; `role` ("node" or "parent") names it when it can no longer be read.
executor::Outcome<NodeFacts> outline_node_descriptor(const dir_graph::DirGraph& graph, std::uint32_t node,
                                                     std::string_view role) {
  // A missing type key, a missing view and a type key without a name all give this one error, so
  // the caller does not learn which read failed.
  const auto gone = [&] { return executor::fail("CALL outline: " + std::string(role) + " disappeared during traversal"); };
  const auto type_key = dir_graph::node_type_key(graph_backend(graph), node);
  const auto view = storage::storage_node_view(graph_backend(graph), node);
  if (!type_key || !view) return gone();
  const auto type = graph_interner(graph).try_resolve(*type_key);
  if (!type) return gone();
  const storage::PropertyRead read = storage::node_view_id(*view);
  // The id is copied out of the read, so the facts do not depend on the storage view after this
  // function returns.
  const Value id = read.get() != nullptr ? *read.get() : Value::null();
  return NodeFacts{id, std::string(datatypes::value_kind_name(id.kind())), std::string(*type)};
}

// Accepts an integer root for a node whose id is stored as a UniqueId, besides plain equality.
bool id_matches(const Value& id, const Value& root) {
  if (id == root) return true;
  if (!root.is(ValueKind::Int64) || !id.is(ValueKind::UniqueId)) return false;
  const std::int64_t n = root.as_int64();
  // The range is tested before the narrowing cast. Without it 4294967296 would be cut to 0 and
  // match the node with id 0, and -1 would match 4294967295.
  return n >= 0 && n <= std::numeric_limits<std::uint32_t>::max() && id.as_unique_id() == static_cast<std::uint32_t>(n);
}

// Up to two nodes with the root's id among the candidate types.
executor::Outcome<std::vector<std::uint32_t>> root_matches(const executor::CypherExecutor& ex, const Value& root,
                                                           const std::optional<std::string>& root_type) {
  // Tries the id index of each candidate type first and scans the type's nodes only when the index
  // gives no usable answer. Without root_type the candidates are all known types, so one id used
  // in two types yields two matches.
  const dir_graph::DirGraph& graph = *ex.graph;
  std::vector<std::string> types;
  if (root_type) {
    types.push_back(*root_type);
  } else {
    for (const std::string_view name : storage::known_type_names(graph_type_indices(graph)))
      types.emplace_back(name);
  }
  std::vector<std::uint32_t> matches;
  std::uint64_t step = 0;
  for (const std::string& type : types) {
    auto nodes = storage::scan_type(graph_type_indices(graph), type);
    // A type that the graph does not know contributes nothing; the caller then reports that no
    // node has the id.
    if (!nodes) continue;
    if (const auto indexed = mutation::id_index_lookup_no_build(graph, type, root)) {
      const auto key = dir_graph::node_type_key(graph_backend(graph), *indexed);
      // An index hit counts only if the node still resolves to the type being searched. Otherwise
      // the entry is ignored and the scan below decides.
      if (key && graph_interner(graph).try_resolve(*key) == std::optional<std::string_view>(type)) {
        matches.push_back(*indexed);
        // Two matches already prove the root ambiguous, so the search stops here instead of going
        // through the remaining types.
        if (matches.size() > 1) return matches;
        continue;
      }
    }
    while (const auto node = nodes->next()) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      const auto node_view = storage::storage_node_view(graph_backend(graph), *node);
      if (!node_view) continue;
      const storage::PropertyRead read = storage::node_view_id(*node_view);
      if (read.get() == nullptr || !id_matches(*read.get(), root)) continue;
      matches.push_back(*node);
      if (matches.size() > 1) return matches;
    }
  }
  return matches;
}

// Walks the relationships of one type breadth first from the root and answers one row per node
// reached. The queue yields nodes in order of depth, so a node appears once, at its smallest
// depth, under the parent that reached it first.
ProcedureRows outline_rows(const executor::CypherExecutor& ex, const RuleSignature& signature,
                           const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  auto edge = required_string(args, signature, "edge");
  if (!edge) return executor::fail(std::move(edge.error()));
  const Value* root = argument(args, "root");
  if (root == nullptr) return executor::fail("CALL outline: missing required parameter 'root'");
  auto root_type = optional_string(args, signature, "root_type");
  if (!root_type) return executor::fail(std::move(root_type.error()));
  // Empty means no depth limit; the walk then ends when no unvisited node is left.
  std::optional<std::uint64_t> max_depth;
  if (const Value* depth = argument(args, "max_depth")) {
    if (!depth->is(ValueKind::Int64))
      return executor::fail("CALL outline: 'max_depth' must be an integer, got " +
                            std::string(datatypes::value_kind_name(depth->kind())));
    if (depth->as_int64() < 0) return executor::fail("CALL outline: 'max_depth' must be non-negative");
    max_depth = static_cast<std::uint64_t>(depth->as_int64());
  }
  const storage::InternedKey edge_key = storage::InternedKey::from_name(*edge);

  auto matches = root_matches(ex, *root, *root_type);
  if (!matches) return executor::fail(std::move(matches.error()));
  const std::string shown_root = datatypes::value_to_text(*root);
  if (matches->empty())
    return executor::fail("CALL outline: no node with id " + shown_root +
                          (*root_type ? " and root_type '" + **root_type + "'" : std::string()));
  if (matches->size() > 1) {
    if (*root_type)
      return executor::fail("CALL outline: root " + shown_root + " with root_type '" + **root_type + "' is ambiguous");
    return executor::fail("CALL outline: root " + shown_root + " is ambiguous; pass root_type to select one node");
  }

  // Every column is optional here: one that was not yielded has no output name, and its value is
  // skipped below.
  const auto column = [&](std::string_view name) { return executor::yield_output_name(items, name); };
  const auto node_col = column("node"), depth_col = column("depth"), parent_id_col = column("parent_id"),
             node_type_col = column("node_type"), node_id_type_col = column("node_id_type"),
             parent_type_col = column("parent_type"), parent_id_type_col = column("parent_id_type"),
             node_token_col = column("node_token"), parent_token_col = column("parent_token");
  // Ids and types are read from storage only if a yielded column needs them. A call for node,
  // depth and the tokens alone does no descriptor reads.
  const bool wants_node_facts = node_type_col || node_id_type_col;
  const bool wants_parent_facts = parent_id_col || parent_type_col || parent_id_type_col;

  struct Entry {
    std::uint64_t depth;
    std::uint32_t node;
    std::optional<std::uint32_t> parent;
  };
  const dir_graph::DirGraph& graph = *ex.graph;
  // The root is marked as visited from the start, so a cycle leading back to it does not list it a
  // second time.
  hashing::FlatHashSet<std::uint32_t> visited{matches->front()};
  std::deque<Entry> queue{Entry{0, matches->front(), std::nullopt}};
  std::vector<executor::ResultRow> rows;
  std::uint64_t step = 0;
  while (!queue.empty()) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    const Entry entry = queue.front();
    queue.pop_front();
    executor::ResultRow row;
    std::optional<NodeFacts> own, parent;
    if (wants_node_facts) {
      auto facts = outline_node_descriptor(graph, entry.node, "node");
      if (!facts) return executor::fail(std::move(facts.error()));
      own = std::move(*facts);
    }
    // The root is the one entry without a parent; its parent columns become null instead of
    // causing an error.
    if (wants_parent_facts && entry.parent) {
      auto facts = outline_node_descriptor(graph, *entry.parent, "parent");
      if (!facts) return executor::fail(std::move(facts.error()));
      parent = std::move(*facts);
    }
    const auto parent_text = [&](auto field) { return parent ? Value::string(field(*parent)) : Value::null(); };
    if (node_col) row.bind_node(*node_col, entry.node);
    if (depth_col) row.bind_value(*depth_col, Value::int64(static_cast<std::int64_t>(entry.depth)));
    if (parent_id_col) row.bind_value(*parent_id_col, parent ? parent->id : Value::null());
    // own is dereferenced without a test because wants_node_facts is true whenever this column or
    // the next one is yielded. A new column that uses own must be added to that condition.
    if (node_type_col) row.bind_value(*node_type_col, Value::string(own->type));
    if (node_id_type_col) row.bind_value(*node_id_type_col, Value::string(own->id_kind));
    if (parent_type_col) row.bind_value(*parent_type_col, parent_text([](const NodeFacts& f) { return f.type; }));
    if (parent_id_type_col)
      row.bind_value(*parent_id_type_col, parent_text([](const NodeFacts& f) { return f.id_kind; }));
    if (node_token_col) row.bind_value(*node_token_col, Value::int64(entry.node));
    if (parent_token_col)
      row.bind_value(*parent_token_col, entry.parent ? Value::int64(*entry.parent) : Value::null());
    rows.push_back(std::move(row));
    // The row is stored before this test, so nodes at the limit are shown but not expanded. A
    // max_depth of 0 answers the root alone, and 1 adds its direct children.
    if (max_depth && entry.depth >= *max_depth) continue;
    auto edges = storage::storage_outgoing_edges(graph_backend(graph), entry.node);
    while (const auto edge = edges.next()) {
      // The type test has to come before the insert. Otherwise a target seen first through another
      // relationship type would be marked as visited and then be left out when the wanted
      // relationship reaches it. Marking at queueing time also keeps a node with two parents from
      // being queued twice.
      if (edge->connection_type != edge_key || !visited.insert(edge->target).second) continue;
      queue.push_back(Entry{entry.depth + 1, edge->target, entry.node});
    }
  }
  return rows;
}

// ---- kg_knn ----

executor::Outcome<double> number_param(const ProcedureArgs& args, const RuleSignature& signature,
                                       std::string_view name) {
  // Integers are accepted and widened, so a latitude of 60 works like 60.0. Other kinds are
  // refused with the value shown, and a missing parameter gets the signature's hint.
  const Value* value = argument(args, name);
  if (value == nullptr)
    return executor::fail("CALL " + std::string(signature.name) + ": missing required parameter '" + std::string(name) +
                          "'." + rule_parameter_hint(signature));
  if (value->is(ValueKind::Int64)) return static_cast<double>(value->as_int64());
  if (value->is(ValueKind::Float64)) return value->as_float64();
  return executor::fail("CALL " + std::string(signature.name) + ": parameter '" + std::string(name) +
                        "' must be numeric, got " + datatypes::value_debug(*value));
}

// Turns a stored property into a coordinate. A missing property or a kind other than these three
// gives nothing, so numbers stored as text do not place a node.
std::optional<double> located_coordinate(const std::optional<Value>& value) {
  if (!value) return std::nullopt;
  if (value->is(ValueKind::Float64)) return value->as_float64();
  if (value->is(ValueKind::Int64)) return static_cast<double>(value->as_int64());
  if (value->is(ValueKind::UniqueId)) return static_cast<double>(value->as_unique_id());
  return std::nullopt;
}

// The geodesic distance in metres from (lat, lon) to the node as its type's spatial declaration places it;
// +infinity when it places the node nowhere usable.
double node_distance(const dir_graph::DirGraph& graph, const dir_graph::SpatialConfig* config, std::uint32_t node,
                     double lat, double lon) {
  constexpr double kNowhere = std::numeric_limits<double>::infinity();
  if (config == nullptr) return kNowhere;
  const storage::GraphBackend& backend = graph_backend(graph);
  // The declared pair of properties is tried first, latitude then longitude. If either is unusable
  // or the distance is not finite, control falls through to the geometry.
  if (config->location) {
    const auto node_lat = located_coordinate(storage::storage_node_property(
        backend, node, storage::InternedKey::from_name(config->location->first)));
    const auto node_lon = located_coordinate(storage::storage_node_property(
        backend, node, storage::InternedKey::from_name(config->location->second)));
    if (node_lat && node_lon) {
      const double d = executor::scalar_functions::geodesic_distance(lat, lon, *node_lat, *node_lon);
      if (std::isfinite(d)) return d;
    }
  }
  if (config->geometry) {
    const auto text = storage::storage_node_property(backend, node, storage::InternedKey::from_name(*config->geometry));
    if (!text || !text->is(ValueKind::String)) return kNowhere;
    const auto shape = executor::scalar_functions::parse_wkt(text->as_string());
    if (!shape) return kNowhere;
    // A shape is measured to its centroid, so the distance to a large area is not the distance to
    // its nearest edge.
    const auto centre = executor::scalar_functions::geometry_centroid(*shape);
    if (!centre) return kNowhere;
    // This result is not tested for being finite here; kg_knn_rows does so before it uses the
    // value.
    return executor::scalar_functions::geodesic_distance(lat, lon, centre->lat, centre->lon);
  }
  return kNowhere;
}

// Measures the distance from the given point to all nodes of the target type and answers the k
// nearest, closest first. Nodes that cannot be placed are left out, so fewer than k rows may come
// back.
ProcedureRows kg_knn_rows(const executor::CypherExecutor& ex, const RuleSignature& signature,
                          const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  auto lat = number_param(args, signature, "lat");
  if (!lat) return executor::fail(std::move(lat.error()));
  auto lon = number_param(args, signature, "lon");
  if (!lon) return executor::fail(std::move(lon.error()));
  auto target_type = required_string(args, signature, "target_type");
  if (!target_type) return executor::fail(std::move(target_type.error()));
  // Defaults to 10, and anything below 1 is raised to 1, so k = 0 or k = -5 still answers one row.
  // This also keeps the unsigned cast in the final loop valid.
  const std::int64_t k = std::max<std::int64_t>(1, integer_param(args, "k").value_or(10));
  auto node_col = required_column(items, signature.name, "node");
  if (!node_col) return executor::fail(std::move(node_col.error()));
  auto distance_col = required_column(items, signature.name, "distance_m");
  if (!distance_col) return executor::fail(std::move(distance_col.error()));
  auto nodes = type_nodes(*ex.graph, *target_type);
  if (!nodes) return executor::fail(std::move(nodes.error()));

  const auto& configs = graph_catalogue(*ex.graph).spatial_configs();
  const auto found = configs.find(*target_type);
  // Without a spatial declaration for the type, all distances come out infinite and the answer is
  // empty rather than an error.
  const dir_graph::SpatialConfig* config = found == configs.end() ? nullptr : &found->second;
  // Nearest first; among equal distances the larger node index first.
  using Candidate = std::pair<double, std::uint32_t>;
  const auto later = [](const Candidate& a, const Candidate& b) {
    // A priority queue puts the greatest element on top, so the farther candidate has to compare
    // as the lesser one. From (5.0, node 3), (5.0, node 9) and (2.0, node 4) the order of removal
    // is 4, 9, 3.
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  };
  std::priority_queue<Candidate, std::vector<Candidate>, decltype(later)> heap(later);
  std::uint64_t step = 0;
  for (const std::uint32_t node : *nodes) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    const double d = node_distance(*ex.graph, config, node, *lat, *lon);
    // Keeps infinite distances out of the answer and NaN out of the comparison, which needs a
    // consistent order. The heap holds all located nodes, as k limits only how many are taken from
    // it.
    if (std::isfinite(d)) heap.emplace(d, node);
  }
  std::vector<executor::ResultRow> rows;
  while (!heap.empty() && rows.size() < static_cast<std::uint64_t>(k)) {
    executor::ResultRow row;
    row.bind_node(*node_col, heap.top().second);
    row.bind_value(*distance_col, Value::float64(heap.top().first));
    rows.push_back(std::move(row));
    heap.pop();
  }
  return rows;
}

}  // namespace

// These names must match the choices in run_projection_rule; a rule not listed here has to be one
// that run_rule_builder handles.
bool is_projection_rule(std::string_view name) { return name == "outline" || name == "kg_knn"; }

// Expects a name that is_projection_rule accepts, since anything other than "outline" is run as
// kg_knn.
ProcedureRows run_projection_rule(const executor::CypherExecutor& ex, const RuleSignature& signature,
                                  const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  if (signature.name == "outline") return outline_rows(ex, signature, args, items);
  return kg_knn_rows(ex, signature, args, items);
}

}  // namespace tessel::graph::languages::cypher::procedures::rules
