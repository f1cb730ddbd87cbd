/*
 * Gathers what a parsed statement's names refer to into one BoundStatement, filling it field by
 * field from the same clauses. The schema names come from a recursion through the nested bodies,
 * down to the nodes and relationships of each read pattern, where a label or type that a parameter
 * fills is passed over. A scope fault does not end the work: it is stored in the result and the
 * remaining fields are still filled.
 */
#include "graph/languages/cypher/semantic/bound_statement.hpp"

#include <algorithm>
#include <variant>

#include "graph/languages/cypher/parser/query_inspection.hpp"
#include "graph/languages/cypher/semantic/scope_validation.hpp"
#include "graph/languages/cypher/semantic/unbounded_hops.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

// The matcher is ignored, so a key counts whether its value is a literal or a parameter. The set
// absorbs repeats.
void add_property_keys(const std::optional<PropertyMatchers>& properties, SchemaNames& names) {
  if (!properties) return;
  for (const auto& [key, matcher] : *properties) names.property_keys.insert(key);
}

bool is_parameter_slot(const std::vector<ParamLabel>& params, std::size_t slot) {
  return std::any_of(params.begin(), params.end(), [&](const ParamLabel& p) { return p.slot == slot; });
}

// A label or type written as a parameter (`:$label`) holds a placeholder until planning reads the parameter,
// so it names nothing of the schema here. Slots count the alternatives, or the first label then the others.
void add_names(const std::vector<std::string>& written, std::size_t first_slot, const std::vector<ParamLabel>& params,
               std::set<std::string>& into) {
  // With a first label A, `extra_labels` {B, C} and a parameter in slot 2, `first_slot` is 1: B
  // sits at slot 1 and is added, C at slot 2 is skipped.
  for (std::size_t k = 0; k < written.size(); ++k)
    if (!is_parameter_slot(params, first_slot + k)) into.insert(written[k]);
}

void add_pattern_names(const Pattern& pattern, SchemaNames& names) {
  for (const PatternElement& element : pattern.elements) {
    if (const auto* node = std::get_if<NodePattern>(&element.v)) {
      if (node->alt_labels) {
        // `alt_labels` includes the first alternative, so its slots start at 0 and `node_type`
        // need not be read as well.
        add_names(*node->alt_labels, 0, node->label_params, names.labels);
      } else {
        if (node->node_type && !is_parameter_slot(node->label_params, 0)) names.labels.insert(*node->node_type);
        add_names(node->extra_labels, 1, node->label_params, names.labels);
      }
      add_property_keys(node->properties, names);
    } else {
      const EdgePattern& edge = std::get<EdgePattern>(element.v);
      if (edge.connection_types) add_names(*edge.connection_types, 0, edge.type_params, names.relationship_types);
      else if (edge.connection_type && !is_parameter_slot(edge.type_params, 0))
        names.relationship_types.insert(*edge.connection_type);
      add_property_keys(edge.properties, names);
    }
  }
}

// The read patterns of MATCH and OPTIONAL MATCH, in the statement and in its UNION parts, CALL { } bodies and
// FOREACH bodies.
void collect_schema_names(const std::vector<Clause>& clauses, SchemaNames& names) {
  for (const Clause& clause : clauses) {
    const MatchClause* match = clause.as<MatchClause>();
    // An OPTIONAL MATCH wraps a plain MatchClause, so both kinds share the branch below.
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
  // The error is moved into the result instead of returned, so the steps below also run for a
  // statement whose scopes are faulty.
  if (auto checked = bind_scopes(query, bound.scopes); !checked) bound.scope_error = std::move(checked.error());
  bound.parameter_names = query.parameter_names;
  collect_schema_names(query.clauses, bound.schema_names);
  bound.unbounded_var_length = statement_has_unbounded_var_length(query);
  bound.effects = statement_effects(query);
  // The CallClause test comes first, so is_write_procedure_clause is asked only about CALL
  // clauses.
  bound.calls_write_procedure = std::any_of(query.clauses.begin(), query.clauses.end(), [](const Clause& clause) {
    return clause.as<CallClause>() != nullptr && is_write_procedure_clause(clause);
  });
  return bound;
}

}  // namespace tessel::graph::languages::cypher::semantic
