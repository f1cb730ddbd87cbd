/*
 * Finds self loops, empty properties, shared ids or titles and repeated relationships by walking
 * the graph directly. The node rules share one start step, which checks parameters and the yielded
 * column and then fetches the type's nodes; the relationship rule checks its own arguments and
 * walks the whole relationship list instead. Both ways, a bad call fails before any scan begins.
 * The scans carry one running step counter through all their loops for the periodic deadline test,
 * and a failed test drops the rows gathered so far.
 */
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "hashing/flat_hash.hpp"

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/procedures/rule_support.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

// The rules that check a plain structural property of the graph and need no ontology.
namespace tessel::graph::languages::cypher::procedures::rules {

namespace {

using datatypes::Value;
using storage::InternedKey;

// A node's id or title as the duplicate rules count it: a String as it is, another kind in its debug form
// (so that the integer 1 and the string "1" stay apart), nothing for Null or a missing node.
std::optional<std::string> key_text(const storage::GraphBackend& backend, std::uint32_t node, bool title) {
  const auto view = storage::storage_node_view(backend, node);
  if (!view) return std::nullopt;
  const storage::PropertyRead read = title ? storage::node_view_title(*view) : storage::node_view_id(*view);
  const Value* value = read.get();
  // Nodes without a usable key give nullopt rather than an empty string, so the duplicate count
  // can leave them out; an actual empty string is still a key.
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is(datatypes::ValueKind::String)) return value->as_string();
  return datatypes::value_debug(*value);
}

// What a node rule needs once its arguments have passed: `node_column` is the output name its rows
// are bound under, and the order of `nodes` becomes the order of the rows.
struct NodeRule {
  std::string node_column;
  std::vector<std::uint32_t> nodes;
};

// Parameters in their order, then the `node` column, then the type's nodes.
executor::Outcome<NodeRule> start_node_rule(const executor::CypherExecutor& ex, const RuleSignature& signature,
                                            const ProcedureArgs& args, const std::vector<YieldItem>& items,
                                            std::string* second_param) {
  auto type = required_string(args, signature, "type");
  if (!type) return executor::fail(std::move(type.error()));
  // A null `second_param` means the rule takes only `type`. Otherwise the signature must have at
  // least two parameters, and the name is taken from position 1: `edge` for self_loop, `property`
  // for null_property. Reordering those parameter tables would change which argument is read here.
  if (second_param != nullptr) {
    auto second = required_string(args, signature, signature.params[1].name);
    if (!second) return executor::fail(std::move(second.error()));
    *second_param = std::move(*second);
  }
  auto column = required_column(items, signature.name, "node");
  if (!column) return executor::fail(std::move(column.error()));
  auto nodes = type_nodes(*ex.graph, *type);
  if (!nodes) return executor::fail(std::move(nodes.error()));
  return NodeRule{std::move(*column), std::move(*nodes)};
}

// Reports nodes of the type that have an outgoing relationship of the given type back to
// themselves. Looking at outgoing relationships is enough, because a loop has the same node as
// source and target.
ProcedureRows self_loop(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                        const std::vector<YieldItem>& items) {
  std::string edge;
  auto rule = start_node_rule(ex, signature, args, items, &edge);
  if (!rule) return executor::fail(std::move(rule.error()));
  const InternedKey edge_key = InternedKey::from_name(edge);
  const storage::GraphBackend& backend = graph_backend(*ex.graph);
  std::vector<executor::ResultRow> rows;
  std::uint64_t step = 0;
  for (const std::uint32_t node : rule->nodes) {
    storage::NodeEdges edges = storage::storage_node_edges(backend, node, storage::Direction::Outgoing);
    while (const auto out = edges.next()) {
      // The step counts relationships, not nodes, so a single node with very many of them still
      // reaches the deadline test.
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      if (out->connection_type == edge_key && out->target == node) {
        rows.emplace_back().bind_node(rule->node_column, node);
        // Stopping at the first loop keeps it to one row per node: a node with three matching
        // loops is reported once.
        break;
      }
    }
  }
  return rows;
}

// Reports nodes of the type whose property is absent, Null or an empty string. Values such as 0,
// false or a string of blanks count as present.
ProcedureRows null_property(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                            const std::vector<YieldItem>& items) {
  std::string property;
  auto rule = start_node_rule(ex, signature, args, items, &property);
  if (!rule) return executor::fail(std::move(rule.error()));
  const InternedKey key = InternedKey::from_name(property);
  const storage::GraphBackend& backend = graph_backend(*ex.graph);
  std::vector<executor::ResultRow> rows;
  std::uint64_t step = 0;
  for (const std::uint32_t node : rule->nodes) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    const auto view = storage::storage_node_view(backend, node);
    // A node with no view is skipped, not reported as lacking the property.
    if (!view) continue;
    const storage::PropertyRead read = storage::node_properties_read(*view, key);
    const Value* value = read.get();
    const bool missing = value == nullptr || value->is_null() ||
                         (value->is(datatypes::ValueKind::String) && value->as_string().empty());
    if (missing) rows.emplace_back().bind_node(rule->node_column, node);
  }
  return rows;
}

// Every member of a shared id or title is reported, in node order; groups are not kept together.
ProcedureRows duplicate_key(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                            const std::vector<YieldItem>& items, bool title) {
  // Two passes are needed, because the first member of a group can't be known as a duplicate until
  // a later one is met. For keys a, b, a the first pass counts a=2 and b=1, and the second reports
  // positions 0 and 2. Only nodes of the given type are compared with one another.
  auto rule = start_node_rule(ex, signature, args, items, nullptr);
  if (!rule) return executor::fail(std::move(rule.error()));
  const storage::GraphBackend& backend = graph_backend(*ex.graph);
  // Runs parallel to `rule->nodes`: one entry is pushed per node, even an empty one, so that index
  // i means the same node in both passes.
  std::vector<std::optional<std::string>> keys;
  keys.reserve(rule->nodes.size());
  hashing::FlatHashMap<std::string, std::uint32_t> counts;
  std::uint64_t step = 0;
  for (const std::uint32_t node : rule->nodes) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    keys.push_back(key_text(backend, node, title));
    // Empty keys are not counted, so two nodes without a title are not duplicates of each other.
    if (keys.back()) ++counts[*keys.back()];
  }
  std::vector<executor::ResultRow> rows;
  for (std::size_t i = 0; i < rule->nodes.size(); ++i) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    if (keys[i] && counts[*keys[i]] >= 2) rows.emplace_back().bind_node(rule->node_column, rule->nodes[i]);
  }
  return rows;
}

// Packs the source into the upper 32 bits and the target into the lower, so no two different pairs
// share a packed value and direction matters: (1, 2) becomes 4294967298 and (2, 1) becomes
// 8589934593. Widening to 64 bits must come before the shift, since shifting a 32-bit value by 32
// is undefined.
struct PairHash {
  std::size_t operator()(const std::pair<std::uint32_t, std::uint32_t>& pair) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{pair.first} << 32) | pair.second);
  }
};

// Pairs come in the order the source and target were first met walking the relationships, so that a call
// answers the same rows on the same graph.
ProcedureRows parallel_edges(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                             const std::vector<YieldItem>& items) {
  auto edge = required_string(args, signature, "edge");
  if (!edge) return executor::fail(std::move(edge.error()));
  std::array<std::string, 3> columns;
  // The order fixes the meaning of `columns`: index 0 is the source, 1 the target and 2 the count.
  // It also decides which missing column is named in the error.
  constexpr std::array<std::string_view, 3> kColumns{"a", "b", "count"};
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    auto column = required_column(items, signature.name, kColumns[i]);
    if (!column) return executor::fail(std::move(column.error()));
    columns[i] = std::move(*column);
  }
  const InternedKey edge_key = InternedKey::from_name(*edge);
  hashing::FlatHashMap<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t, PairHash> counts;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> first_met;
  storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(*ex.graph));
  std::uint64_t step = 0;
  while (const auto ref = edges.next()) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    if (ref->connection_type != edge_key) continue;
    const std::pair<std::uint32_t, std::uint32_t> pair{ref->source, ref->target};
    // A pair is added at the moment its count reaches 2, so a repeated pair enters once and a
    // single relationship never does. With 1→2, 3→4, 3→4, 1→2 the pair (3, 4) comes first, because
    // its second relationship is met earlier.
    if (++counts[pair] == 2) first_met.push_back(pair);
  }
  std::vector<executor::ResultRow> rows;
  for (const auto& pair : first_met) {
    executor::ResultRow& row = rows.emplace_back();
    row.bind_node(columns[0], pair.first);
    row.bind_node(columns[1], pair.second);
    // Read after the walk has ended, so this is the full total: three relationships between the
    // same source and target give one row with count 3.
    row.bind_value(columns[2], Value::int64(counts[pair]));
  }
  return rows;
}

}  // namespace

// These names must match the branches of run_structural_rule, whose last line takes whatever is
// left.
bool is_structural_rule(std::string_view name) {
  return name == "self_loop" || name == "null_property" || name == "duplicate_title" || name == "duplicate_id" ||
         name == "parallel_edges";
}

// Expects a signature whose name passed is_structural_rule. There is no error branch: a name added
// there without a branch here would run as parallel_edges.
ProcedureRows run_structural_rule(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                                  const std::vector<YieldItem>& items) {
  if (signature.name == "self_loop") return self_loop(ex, signature, args, items);
  if (signature.name == "null_property") return null_property(ex, signature, args, items);
  if (signature.name == "duplicate_title") return duplicate_key(ex, signature, args, items, true);
  if (signature.name == "duplicate_id") return duplicate_key(ex, signature, args, items, false);
  return parallel_edges(ex, signature, args, items);
}

}  // namespace tessel::graph::languages::cypher::procedures::rules
