#include "graph/languages/cypher/semantic/bound_statement.hpp"

#include <variant>

#include "graph/languages/cypher/semantic/scope_validation.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

void add_property_keys(const std::optional<PropertyMatchers>& properties, SchemaNames& names) {
  if (!properties) return;
  for (const auto& [key, matcher] : *properties) names.property_keys.insert(key);
}

void add_pattern_names(const Pattern& pattern, SchemaNames& names) {
  for (const PatternElement& element : pattern.elements) {
    if (const auto* node = std::get_if<NodePattern>(&element.v)) {
      if (node->node_type) names.labels.insert(*node->node_type);
      names.labels.insert(node->extra_labels.begin(), node->extra_labels.end());
      if (node->alt_labels) names.labels.insert(node->alt_labels->begin(), node->alt_labels->end());
      add_property_keys(node->properties, names);
    } else {
      const EdgePattern& edge = std::get<EdgePattern>(element.v);
      if (edge.connection_type) names.relationship_types.insert(*edge.connection_type);
      if (edge.connection_types)
        names.relationship_types.insert(edge.connection_types->begin(), edge.connection_types->end());
      add_property_keys(edge.properties, names);
    }
  }
}

// The read patterns of MATCH and OPTIONAL MATCH, in the statement and in its UNION parts, CALL { } bodies and
// FOREACH bodies.
void collect_schema_names(const std::vector<Clause>& clauses, SchemaNames& names) {
  for (const Clause& clause : clauses) {
    const MatchClause* match = clause.as<MatchClause>();
    if (const auto* optional = clause.as<OptionalMatchClause>()) match = &optional->match;
    if (match != nullptr) {
      for (const Pattern& pattern : match->patterns) add_pattern_names(pattern, names);
    } else if (const auto* arm = clause.as<UnionClause>()) {
      collect_schema_names(arm->query->clauses, names);
    } else if (const auto* call = clause.as<CallSubqueryClause>()) {
      collect_schema_names(call->body->clauses, names);
    } else if (const auto* foreach = clause.as<ForeachClause>()) {
      collect_schema_names(foreach->body, names);
    }
  }
}

}  // namespace

BoundStatement bind_statement(const CypherQuery& query) {
  BoundStatement bound;
  if (auto checked = bind_scopes(query, bound.scopes); !checked) bound.scope_error = std::move(checked.error());
  bound.parameter_names = query.parameter_names;
  collect_schema_names(query.clauses, bound.schema_names);
  return bound;
}

}  // namespace tessel::graph::languages::cypher::semantic
