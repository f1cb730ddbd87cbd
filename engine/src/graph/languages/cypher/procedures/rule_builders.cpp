#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/procedures/rule_support.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/backend_reads.hpp"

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
  std::optional<InternedKey> key;
  if (*link) key = InternedKey::from_name(**link);
  const storage::GraphBackend& backend = ex.graph->store.backend;
  Rows rows;
  std::uint64_t step = 0;
  for (const std::uint32_t node : *nodes) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    bool linked = dir != "in" && node_has_edge_of_type(backend, node, Direction::Outgoing, key);
    if (!linked && dir != "out") linked = node_has_edge_of_type(backend, node, Direction::Incoming, key);
    if (!linked) rows.emplace_back().bind_node(*column, node);
  }
  return rows;
}

ProcedureRows cycle_2step(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                          const std::vector<YieldItem>& items) {
  auto started = start<2, 2>(signature, args, {"type", "edge"}, items, {"node_a", "node_b"});
  if (!started) return executor::fail(std::move(started.error()));
  const auto& [params, columns] = *started;
  auto nodes = type_nodes(*ex.graph, params[0]);
  if (!nodes) return executor::fail(std::move(nodes.error()));
  const absl::flat_hash_set<std::uint32_t> members(nodes->begin(), nodes->end());
  const InternedKey key = InternedKey::from_name(params[1]);
  const storage::GraphBackend& backend = ex.graph->store.backend;
  Rows rows;
  std::uint64_t step = 0;
  for (const std::uint32_t a : *nodes) {
    storage::NodeEdges edges = storage::storage_node_edges(backend, a, Direction::Outgoing);
    while (const auto edge = edges.next()) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      const std::uint32_t b = edge->target;
      if (edge->connection_type != key || a >= b || !members.contains(b)) continue;
      if (!has_outgoing_to(backend, b, key, a)) continue;
      executor::ResultRow& row = rows.emplace_back();
      row.bind_node(columns[0], a);
      row.bind_node(columns[1], b);
    }
  }
  return rows;
}

ProcedureRows inverse_violation(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                                const std::vector<YieldItem>& items) {
  auto started = start<2, 2>(signature, args, {"rel_a", "rel_b"}, items, {"a", "b"});
  if (!started) return executor::fail(std::move(started.error()));
  const auto& [params, columns] = *started;
  const InternedKey forward = InternedKey::from_name(params[0]);
  const InternedKey back = InternedKey::from_name(params[1]);
  const storage::GraphBackend& backend = ex.graph->store.backend;
  Rows rows;
  std::uint64_t step = 0;
  storage::NodeIndices nodes = storage::storage_node_indices(backend);
  while (const auto a = nodes.next()) {
    storage::NodeEdges edges = storage::storage_node_edges(backend, *a, Direction::Outgoing);
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    while (const auto edge = edges.next()) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      if (edge->connection_type != forward || has_outgoing_to(backend, edge->target, back, *a)) continue;
      executor::ResultRow& row = rows.emplace_back();
      row.bind_node(columns[0], *a);
      row.bind_node(columns[1], edge->target);
    }
  }
  return rows;
}

// "["A", "B"]": the names sorted by bytes, quoted.
std::string sorted_names(const absl::flat_hash_set<std::string>& names) {
  std::vector<std::string> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  std::string out;
  for (const std::string& name : sorted) out += (out.empty() ? "\"" : ", \"") + name + "\"";
  return "[" + out + "]";
}

// Refuses a missing-edge rule whose type sits only at the other end of the edge type, as recorded.
std::optional<std::string> direction_mismatch(const dir_graph::DirGraph& graph, std::string_view proc,
                                              const std::string& type, const std::string& edge, bool source_side) {
  const auto& metadata = graph.store.connection_type_metadata;
  if (metadata == nullptr) return std::nullopt;
  const auto found = metadata->find(edge);
  if (found == metadata->end()) return std::nullopt;
  const auto& [sources, targets] = std::pair(found->second.source_types, found->second.target_types);
  const auto& own = source_side ? sources : targets;
  const auto& other = source_side ? targets : sources;
  if (own.contains(type) || sources.empty() || targets.empty()) return std::nullopt;
  const std::string opening = "DirectionMismatch in CALL " + std::string(proc) + ": '" + edge + "' flows " +
                              sorted_names(sources) + " \u2192 " + sorted_names(targets) + " \u2014 '" + type + "' ";
  if (other.contains(type))
    return opening + (source_side ? "is on the target side. Use missing_inbound_edge"
                                  : "is on the source side. Use missing_required_edge") +
           " with the same parameters instead.";
  return opening + "isn't a " + (source_side ? "source" : "target") + " type for this edge. Set type to one of " +
         sorted_names(own) + ", or pick a different edge.";
}

ProcedureRows missing_edge(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                           const std::vector<YieldItem>& items, Direction direction) {
  auto started = start<2, 1>(signature, args, {"type", "edge"}, items, {"node"});
  if (!started) return executor::fail(std::move(started.error()));
  const auto& [params, columns] = *started;
  if (auto mismatch = direction_mismatch(*ex.graph, signature.name, params[0], params[1], direction == Direction::Outgoing))
    return executor::fail(std::move(*mismatch));
  auto nodes = type_nodes(*ex.graph, params[0]);
  if (!nodes) return executor::fail(std::move(nodes.error()));
  const InternedKey key = InternedKey::from_name(params[1]);
  Rows rows;
  std::uint64_t step = 0;
  for (const std::uint32_t node : *nodes) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    if (!node_has_edge_of_type(ex.graph->store.backend, node, direction, key))
      rows.emplace_back().bind_node(columns[0], node);
  }
  return rows;
}

ProcedureRows cardinality_violation(const executor::CypherExecutor& ex, const RuleSignature& signature,
                                    const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  auto type = required_string(args, signature, "type");
  if (!type) return executor::fail(std::move(type.error()));
  auto edge = required_string(args, signature, "edge");
  if (!edge) return executor::fail(std::move(edge.error()));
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
    storage::NodeEdges edges = storage::storage_node_edges(ex.graph->store.backend, node, Direction::Outgoing);
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    while (const auto out = edges.next()) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      if (out->connection_type == key) ++count;
    }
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
  auto started = start<2, 2>(signature, args, {"edge", source_end ? "expected_source" : "expected_target"}, items,
                             {"source", "target"});
  if (!started) return executor::fail(std::move(started.error()));
  const auto& [params, columns] = *started;
  const InternedKey key = InternedKey::from_name(params[0]);
  const storage::GraphBackend& backend = ex.graph->store.backend;
  const storage::NodeRecordLookup record_of(backend);
  Rows rows;
  std::uint64_t step = 0;
  storage::EdgeReferences edges = storage::storage_edge_references(backend);
  while (const auto edge = edges.next()) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    if (edge->connection_type != key) continue;
    const storage::NodeRecord* end = record_of(source_end ? edge->source : edge->target);
    if (end == nullptr) continue;
    auto name = ex.graph->store.interner.try_resolve(end->node_type);
    if (!name)
      return executor::fail("internal error: a node type key is missing from the graph's string interner");
    if (*name == params[1]) continue;
    executor::ResultRow& row = rows.emplace_back();
    row.bind_node(columns[0], edge->source);
    row.bind_node(columns[1], edge->target);
  }
  return rows;
}

ProcedureRows transitivity_violation(const executor::CypherExecutor& ex, const RuleSignature& signature,
                                     const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  auto started = start<1, 3>(signature, args, {"rel"}, items, {"a", "b", "c"});
  if (!started) return executor::fail(std::move(started.error()));
  const auto& [params, columns] = *started;
  const InternedKey key = InternedKey::from_name(params[0]);
  const storage::GraphBackend& backend = ex.graph->store.backend;
  Rows rows;
  std::uint64_t step = 0;
  std::vector<std::uint32_t> targets;
  absl::flat_hash_set<std::uint32_t> reached;
  storage::NodeIndices nodes = storage::storage_node_indices(backend);
  while (const auto a = nodes.next()) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    targets.clear();
    reached.clear();
    storage::NodeEdges out = storage::storage_node_edges(backend, *a, Direction::Outgoing);
    while (const auto edge = out.next())
      if (edge->connection_type == key && reached.insert(edge->target).second) targets.push_back(edge->target);
    for (const std::uint32_t b : targets) {
      storage::NodeEdges next = storage::storage_node_edges(backend, b, Direction::Outgoing);
      while (const auto edge = next.next()) {
        if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
        const std::uint32_t c = edge->target;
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

}  // namespace tessel::graph::languages::cypher::procedures::rules
