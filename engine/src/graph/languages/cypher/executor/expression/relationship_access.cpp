/*
 * Settles which relationship is meant before answering for its endpoints, type or map form. A
 * value that carries its own type name answers from itself; a binding or a reference goes through
 * live_relationship, which checks the stamp against the statement's tracker and then reads the
 * graph by index. The map form builds on the type lookup. Nothing found at one step is handed up
 * as nothing, so a failed evaluation and a missing relationship look the same to the caller.
 */
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/relationship_access.hpp"

#include <utility>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

using datatypes::PropMap;
using datatypes::RelValue;
using datatypes::Value;

namespace {

bool is_reference(const RelValue& rel) { return rel.rel_type.empty(); }

// A reference made by another statement, or made before this statement began tracking, carries no stamp of
// the tracker's: it names no relationship this statement can vouch for.
bool reference_resolvable(const CypherExecutor& ex, const RelValue& rel) {
  return ex.identity_tracker == nullptr || rel.incarnation.has_value();
}

// A complete value brings endpoint indices of its own, so the node is looked up before a NodeRef
// is made from one; an index without a node view gives nothing.
std::optional<Value> node_ref_if_present(const CypherExecutor& ex, NodeIndex node) {
  if (!storage::storage_node_view(graph_backend(*ex.graph), node)) return std::nullopt;
  return Value::node_ref(node);
}

std::optional<Value> endpoint_of(const std::optional<LiveRelationship>& live, bool start) {
  if (!live) return std::nullopt;
  return Value::node_ref(start ? live->source : live->target);
}

}  // namespace

std::optional<LiveRelationship> live_relationship(const CypherExecutor& ex,
                                                  const std::optional<RelationshipIncarnation>& incarnation,
                                                  EdgeIndex edge) {
  // The stamp is checked before the slot is read: after a delete and a create the slot can hold a
  // different relationship, whose record would otherwise be returned for the old binding.
  if (ex.graph == nullptr || !edge_binding_incarnation_current(ex.identity_tracker, incarnation, edge))
    return std::nullopt;
  const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(*ex.graph), edge);
  if (record == nullptr) return std::nullopt;
  const auto ends = storage::storage_edge_endpoints(graph_backend(*ex.graph), edge);
  if (!ends) return std::nullopt;
  return LiveRelationship{ends->first, ends->second, record};
}

std::optional<Value> relationship_endpoint(const CypherExecutor& ex, std::span<const Expression> arguments,
                                           const ResultRow& row, bool start) {
  if (arguments.empty()) return std::nullopt;
  const Expression& argument = arguments.front();
  if (const auto* variable = argument.as<expr::Variable>()) {
    // A variable bound as a relationship is answered here even when the binding is stale, so it
    // never reaches evaluation. A variable without such a binding falls through and may still
    // evaluate to a relationship value.
    if (const EdgeBinding* binding = edge_binding_read(argument, variable->name, row))
      return endpoint_of(live_relationship(ex, binding->incarnation, binding->edge), start);
  }
  auto value = evaluate_expression(ex, argument, row);
  if (!value || !value->is(datatypes::ValueKind::Relationship) || ex.graph == nullptr) return std::nullopt;
  const RelValue& rel = value->as_relationship();
  if (!is_reference(rel)) return node_ref_if_present(ex, start ? rel.start_id : rel.end_id);
  if (!reference_resolvable(ex, rel)) return std::nullopt;
  return endpoint_of(live_relationship(ex, rel.incarnation, rel.id), start);
}

std::optional<std::string_view> bound_edge_type(const CypherExecutor& ex,
                                                const std::optional<RelationshipIncarnation>& incarnation,
                                                EdgeIndex edge) {
  if (ex.graph == nullptr) return std::nullopt;
  if (const auto live = live_relationship(ex, incarnation, edge))
    return graph_interner(*ex.graph).resolve(live->record->connection_type);
  const IdentityTracker* tracker = ex.identity_tracker;
  // The retired types are keyed by slot and generation alone, so the nonce must match first, or
  // another statement's stamp with the same generation would find this statement's entry. Example:
  // a binding stamped 0 whose slot was retired once fails the live check against generation 1, and
  // its type is then found under generation 0.
  if (tracker == nullptr || !incarnation || incarnation->statement_nonce != tracker->statement_nonce() ||
      !tracker->has_retired())
    return std::nullopt;
  const auto type = tracker->retired_type(edge, incarnation->generation);
  if (!type) return std::nullopt;
  return graph_interner(*ex.graph).resolve(*type);
}

std::optional<std::string> relationship_value_type(const CypherExecutor& ex, const RelValue& rel) {
  if (!is_reference(rel)) return rel.rel_type;
  if (!reference_resolvable(ex, rel)) return std::nullopt;
  const auto type = bound_edge_type(ex, rel.incarnation, rel.id);
  // The interner's view is copied into an owned string, so the result stays valid when the graph
  // later interns another name.
  return type ? std::optional<std::string>(*type) : std::nullopt;
}

std::optional<PropMap> relationship_properties(const CypherExecutor& ex, const RelValue& rel) {
  auto type = relationship_value_type(ex, rel);
  // Without a type the whole map is dropped, properties included, instead of returning a map that
  // lacks its type entry.
  if (!type) return std::nullopt;
  PropMap::Entries entries;
  entries.reserve(rel.properties.size() + 1);
  entries.emplace_back("type", Value::string(std::move(*type)));
  for (const auto& [key, value] : rel.properties) entries.emplace_back(key, value);
  return PropMap::from_entries(std::move(entries));
}

}  // namespace tessel::graph::languages::cypher::executor::expression
