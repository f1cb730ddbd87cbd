/*
 * Checks the rows of a node batch against the graph's ontology and returns the warnings, or
 * refuses the batch at the first violation. A plan made once for the node type says what to check.
 * Each row is then judged on the values its node would hold after the write, drawn from the row
 * and the stored node as the conflict mode directs. The refusal is also recorded in the graph's
 * last violation slot.
 */
#include "graph/mutation/node_ontology_gate.hpp"

#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/mutation/node_batch_validation.hpp"
#include "graph/ontology/declared_type_match.hpp"
#include "graph/ontology/node_gate_plan.hpp"
#include "graph/ontology/ontology_findings.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/schema/constraint_violation.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
}  // namespace

std::expected<std::vector<RecordedDiagnostic>, std::string> node_batch_ontology_gate(
    DirGraph& graph, std::string_view node_type, const datatypes::DataFrame& frame, const BatchColumns& columns,
    ConflictHandling mode, dir_graph::DuplicateIdCollector* duplicate_ids) {
  if (!dir_graph::ontology_node_gate_on(graph) || !dir_graph::graph_ontology(graph))
    return std::vector<RecordedDiagnostic>{};
  const ontology::OntologyStore& store = *dir_graph::graph_ontology(graph);
  const ontology::NodeGatePlan plan = ontology::ontology_node_gate_plan(store, node_type);
  if (plan.judges_nothing()) return std::vector<RecordedDiagnostic>{};

  // The lookups below never build the index, so it must be loaded here, or existing nodes would
  // pass for new ones. It comes after the early returns, which spares batches with nothing to
  // judge the load.
  dir_graph::ensure_graph_id_index(graph, node_type, duplicate_ids);
  const bool has_provisional_column = frame.column_kind("_provisional").has_value();
  const bool title_is_id = columns.title_name == columns.id_name;

  ontology::OntologyFindings findings;
  for (std::size_t row = 0; row < frame.row_count() && !findings.violation; ++row) {
    const std::optional<Value> id = columns.usable_id(frame, row);
    if (!id) continue;
    const auto existing = id_index_lookup_no_build(graph, node_type, *id);
    // Skip leaves an existing node as it is, so the row has nothing to be judged on.
    if (mode == ConflictHandling::Skip && existing) continue;
    // Runs ahead of the provisional test, so a provisional marker does not exempt a row from the
    // closed label check, only from the property checks.
    ontology::ontology_closed_labels_violation(plan.closed_labels, node_type, findings);
    if (findings.violation) break;
    if (has_provisional_column) {
      const auto marker = frame.get(row, "_provisional");
      if (marker && marker->is(datatypes::ValueKind::Boolean) && marker->as_boolean()) continue;
    }
    const auto row_value = [&](const std::string& property) -> std::optional<Value> {
      const std::string_view name = dir_graph::resolve_field_alias(graph, node_type, property);
      std::optional<Value> value;
      if (name == "id" || name == columns.id_name) {
        // The id and title are read through the batch's column choice, since their columns may
        // bear other names. When the id column doubles as the title, `title` is looked up as an
        // ordinary column instead.
        value = id;
      } else if (!title_is_id && (name == "title" || name == columns.title_name)) {
        value = columns.title_of(frame, row);
      } else {
        value = frame.get(row, property);
      }
      if (value && value->is_null()) value.reset();
      return value;
    };
    // Reads through `existing` without testing it, so it may be called only when the row matches a
    // node; the first branch below sees to that.
    const auto stored = [&](const std::string& property) -> std::optional<Value> {
      auto held = schema::read_checked_property(graph, node_type, property, *existing);
      if (!held || !*held || (*held)->is_null()) return std::nullopt;
      return std::move(**held);
    };
    for (const ontology::NodeGateCheck& check : plan.checks) {
      for (const std::string& property : check.properties) {
        std::optional<Value> value;
        // Example: the node holds age 30 and the row says 40. Replace and Update judge 40,
        // Preserve judges 30. If the row's age is Null, Replace finds no value while the other two
        // judge 30.
        if (!existing || mode == ConflictHandling::Replace) {
          value = row_value(property);
        } else if (mode == ConflictHandling::Preserve) {
          value = stored(property);
          if (!value) value = row_value(property);
        } else {
          value = row_value(property);
          if (!value) value = stored(property);
        }
        if (!value && (property == "type" || property == "node_type")) value = Value::string(std::string(node_type));
        // A required check fails on absence alone. A type check lets an absent value pass and
        // compares only the kind of a present one.
        const bool fails =
            check.required ? !value
                           : value && !ontology::value_matches_declared_type(
                                          value->kind(), check.declaration.property_types.at(property));
        // A finding that sets `violation` ends all three loops; the others pile up over the rows
        // and become the warnings returned at the end.
        if (fails) findings.record(check.severity, ontology::ontology_node_violation(check, node_type, property), 1);
        if (findings.violation) break;
      }
      if (findings.violation) break;
    }
  }
  if (findings.violation) {
    return std::unexpected(
        schema::record_violation(dir_graph::graph_last_violation_slot(graph), std::move(*findings.violation)));
  }
  return ontology_warnings_to_diagnostics(ontology::ontology_violation_message(findings));
}

}  // namespace tessel::graph::mutation
