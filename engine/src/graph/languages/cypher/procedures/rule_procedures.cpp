/*
 * Routes a rule procedure call to the code that runs it and stamps a label on the rows of some
 * rules. The name is tested in a fixed order: the parameterless form, the ontology listings, then
 * the signature table, whose entries go on to the structural, projection or builder runner. Only
 * rows from the builder are labelled here, and the label comes from the call's arguments, so it is
 * the same on all rows of one call.
 */
#include "graph/languages/cypher/procedures/rule_procedures.hpp"

#include <string>

#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/procedures/ontology_audit.hpp"
#include "graph/languages/cypher/procedures/ontology_rule_checks.hpp"
#include "graph/languages/cypher/procedures/rule_support.hpp"

namespace tessel::graph::languages::cypher::procedures {

namespace {

// The rules whose rows carry a `rule` column naming what was checked.
bool carries_rule_label(std::string_view name) {
  return name == "type_domain_violation" || name == "type_range_violation" || name == "missing_required_edge" ||
         name == "cardinality_violation" || name == "inverse_violation" || name == "transitivity_violation";
}

// The first of `edge`, `rel`, `rel_a`, `type` that holds a string; empty when none does.
std::string rule_label(const ProcedureArgs& args) {
  // Order decides when several keys are given: missing_required_edge called with {type: 'Person',
  // edge: 'KNOWS'} is labelled KNOWS, because `edge` is tried before `type`. A key holding another
  // kind is passed over and the next one is tried.
  for (const std::string_view key : {"edge", "rel", "rel_a", "type"}) {
    const datatypes::Value* value = argument(args, key);
    if (value != nullptr && value->is(datatypes::ValueKind::String)) return value->as_string();
  }
  return "";
}

// The ontology listings, which take no per-type parameters and so have no rule signature.
bool is_ontology_listing(std::string_view name) {
  return name == "node_property_violation" || name == "edge_property_violation" || name == "ontology_audit";
}

}  // namespace

bool is_rule_procedure_served(std::string_view lower_name) {
  return rules::rule_signature(lower_name) != nullptr || is_ontology_listing(lower_name);
}

ProcedureRows run_rule_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                 const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  // Tested before the signature lookup, since a call accepted here goes straight to its own runner
  // and never meets the signature's required parameters.
  if (rules::runs_parameterless_form(ex, name, args)) return rules::run_parameterless_rule(ex, name, items);
  if (name == "node_property_violation") return rules::node_property_violation_rows(ex, args, items);
  if (name == "edge_property_violation") return rules::edge_property_violation_rows(ex, args, items);
  if (name == "ontology_audit") return rules::ontology_audit_rows(ex, args, items);
  // The three listings have no entry in the signature table, so they must be dispatched above or
  // they would end in the internal error below.
  const rules::RuleSignature* signature = rules::rule_signature(name);
  if (signature == nullptr)
    return executor::fail("internal error: entered unreachable code: non-rule procedure routed to rule dispatcher: " +
                          std::string(name));
  if (rules::is_structural_rule(name)) return rules::run_structural_rule(ex, *signature, args, items);
  if (rules::is_projection_rule(name)) return rules::run_projection_rule(ex, *signature, args, items);
  ProcedureRows rows = rules::run_rule_builder(ex, *signature, args, items);
  if (!rows || !carries_rule_label(name)) return rows;
  // The label is bound only when the statement yields `rule`; otherwise the rows go back
  // unchanged. A failed result has already returned, so `*rows` can be dereferenced here.
  if (const auto column = executor::yield_output_name(items, "rule")) {
    const datatypes::Value label = datatypes::Value::string(rule_label(args));
    for (executor::ResultRow& row : *rows) row.bind_value(*column, label);
  }
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures
