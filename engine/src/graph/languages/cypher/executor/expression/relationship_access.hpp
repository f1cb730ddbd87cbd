#pragma once

#include <optional>
#include <span>
#include <string>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/storage/edge_record.hpp"

// Questions about one relationship (its endpoints, its type, its map form) answered so that a statement that
// changes the graph never mistakes a relationship it deleted for the one that later took its slot. Each
// answers a value or nothing; callers show nothing as Null. None of them fails.
//
// A relationship value is complete when it carries its type name, and a reference to a binding when the
// type name is empty: the reference names the relationship index (`id`) and the binding's stamp.
namespace tessel::graph::languages::cypher::executor::expression {

// A relationship still in the graph under the binding's stamp: its endpoints and its record.
struct LiveRelationship {
  NodeIndex source = 0;
  NodeIndex target = 0;
  const storage::EdgeRecord* record = nullptr;
};

// The relationship a binding denotes, when its stamp is current and the graph still holds it.
std::optional<LiveRelationship> live_relationship(const CypherExecutor& ex,
                                                  const std::optional<RelationshipIncarnation>& incarnation,
                                                  EdgeIndex edge);

// The start (`start`) or end node of the relationship the first argument denotes, as a NodeRef: a bare
// variable bound to a relationship in the row is read through its binding; anything else is evaluated, and
// its failure or a value that is not a relationship gives nothing, as does a missing argument or node.
std::optional<datatypes::Value> relationship_endpoint(const CypherExecutor& ex, std::span<const Expression> arguments,
                                                      const ResultRow& row, bool start);

// The type name of a bound relationship as the graph's interner holds it, valid until the graph interns another
// name; a relationship this statement retired keeps the type it had.
std::optional<std::string_view> bound_edge_type(const CypherExecutor& ex,
                                                const std::optional<RelationshipIncarnation>& incarnation,
                                                EdgeIndex edge);
inline std::optional<std::string_view> bound_edge_type(const CypherExecutor& ex, const EdgeBinding& binding) {
  return bound_edge_type(ex, binding.incarnation, binding.edge);
}

// The type name of a relationship value: a complete value's own, a reference's through its binding.
std::optional<std::string> relationship_value_type(const CypherExecutor& ex, const datatypes::RelValue& rel);

// The map form of a relationship value: "type" with its type name, then its properties, which win over the
// type name under the same key.
std::optional<datatypes::PropMap> relationship_properties(const CypherExecutor& ex, const datatypes::RelValue& rel);

}  // namespace tessel::graph::languages::cypher::executor::expression
