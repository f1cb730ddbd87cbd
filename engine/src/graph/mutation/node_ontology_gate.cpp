#include "graph/mutation/node_ontology_gate.hpp"

#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/mutation/node_batch_validation.hpp"
#include "graph/ontology/declared_type_match.hpp"
#include "graph/ontology/ontology_findings.hpp"
#include "graph/schema/constraint_violation.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using ontology::Enforcement;

struct ClassCheck {
  bool required = false;  // "required_properties"; else "property_types"
  const ontology::ClassDecl* decl = nullptr;
  std::vector<std::string> properties;
  Enforcement severity = Enforcement::Advisory;
};

std::vector<ClassCheck> class_checks(const ontology::OntologyStore& store, std::string_view node_type) {
  std::vector<std::string> classes{std::string(node_type)};
  for (std::string& ancestor : ontology::ontology_class_ancestors(store.classes, node_type)) {
    classes.push_back(std::move(ancestor));
  }
  std::vector<ClassCheck> checks;
  for (const std::string& name : classes) {
    const auto decl = store.classes.find(name);
    if (decl == store.classes.end()) continue;
    for (const bool required : {true, false}) {
      const std::string_view check = required ? "required_properties" : "property_types";
      const Enforcement severity =
          ontology::effective_severity(decl->second.enforcement_overrides, decl->second.enforcement, check);
      auto properties = ontology::ontology_check_properties(decl->second, check);
      if (severity == Enforcement::Advisory || properties.empty()) continue;
      checks.push_back({required, &decl->second, std::move(properties), severity});
    }
  }
  return checks;
}

ontology::OntologyViolation node_finding(std::string rule, std::string_view node_type, Enforcement severity,
                                         std::optional<std::string> property, std::string detail) {
  ontology::OntologyViolation finding =
      ontology::ontology_violation_line(std::move(rule), std::string(node_type), severity, std::move(detail));
  finding.entity = ontology::EntityKind::Node;
  finding.property = std::move(property);
  return finding;
}

}  // namespace

std::expected<std::vector<RecordedDiagnostic>, std::string> node_batch_ontology_gate(
    DirGraph& graph, std::string_view node_type, const datatypes::DataFrame& frame, const BatchColumns& columns,
    ConflictHandling mode) {
  if (!graph.ontology_state.ontology_node_gate_on || !graph.ontology_state.ontology)
    return std::vector<RecordedDiagnostic>{};
  const ontology::OntologyStore& store = *graph.ontology_state.ontology;
  const bool closed = store.closed_labels && store.enforcement != Enforcement::Advisory;
  const std::vector<ClassCheck> checks = class_checks(store, node_type);
  if (!closed && checks.empty()) return std::vector<RecordedDiagnostic>{};

  graph.ensure_id_index(node_type);
  const bool has_provisional_column = frame.column_kind("_provisional").has_value();
  const bool title_is_id = columns.title_name == columns.id_name;
  const bool declared_class = store.classes.contains(node_type);

  ontology::OntologyFindings findings;
  for (std::size_t row = 0; row < frame.row_count() && !findings.violation; ++row) {
    const std::optional<Value> id = columns.usable_id(frame, row);
    if (!id) continue;
    const auto existing = id_index_lookup_no_build(graph, node_type, *id);
    if (mode == ConflictHandling::Skip && existing) continue;
    if (closed && !declared_class) {
      findings.record(store.enforcement,
                      node_finding("closed_labels", node_type, store.enforcement, std::nullopt,
                                   "node type '" + std::string(node_type) + "' is not a declared class"),
                      1);
      if (findings.violation) break;
    }
    if (has_provisional_column) {
      const auto marker = frame.get(row, "_provisional");
      if (marker && marker->is(datatypes::ValueKind::Boolean) && marker->as_boolean()) continue;
    }
    const auto row_value = [&](const std::string& property) -> std::optional<Value> {
      const std::string_view name = dir_graph::resolve_field_alias(graph, node_type, property);
      std::optional<Value> value;
      if (name == "id" || name == columns.id_name) {
        value = id;
      } else if (!title_is_id && (name == "title" || name == columns.title_name)) {
        value = columns.title_of(frame, row);
      } else {
        value = frame.get(row, property);
      }
      if (value && value->is_null()) value.reset();
      return value;
    };
    const auto stored = [&](const std::string& property) -> std::optional<Value> {
      auto held = schema::read_checked_property(graph, node_type, property, *existing);
      if (!held || !*held || (*held)->is_null()) return std::nullopt;
      return std::move(**held);
    };
    for (const ClassCheck& check : checks) {
      for (const std::string& property : check.properties) {
        std::optional<Value> value;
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
        if (check.required) {
          if (value) continue;
          findings.record(check.severity,
                          node_finding("required_property", node_type, check.severity, property,
                                       "node type '" + std::string(node_type) + "' requires property '" + property + "'"),
                          1);
        } else {
          const std::string& declared = check.decl->property_types.at(property);
          if (!value || ontology::value_matches_declared_type(value->kind(), declared)) continue;
          findings.record(check.severity,
                          node_finding("property_type", node_type, check.severity, property,
                                       "node type '" + std::string(node_type) + "': property '" + property +
                                           "' must be of type '" + declared + "'"),
                          1);
        }
        if (findings.violation) break;
      }
      if (findings.violation) break;
    }
  }
  if (findings.violation) {
    return std::unexpected(
        schema::record_violation(graph.session.constraint_violations, std::move(*findings.violation)));
  }
  return ontology_warnings_to_diagnostics(ontology::ontology_violation_message(findings));
}

}  // namespace tessel::graph::mutation
