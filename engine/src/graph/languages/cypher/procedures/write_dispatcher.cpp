#include "graph/languages/cypher/procedures/write_dispatcher.hpp"

#include <array>
#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/procedures/cdc_procedures.hpp"
#include "graph/languages/cypher/procedures/embedding_procedure_args.hpp"
#include "graph/languages/cypher/procedures/embedding_procedures.hpp"
#include "graph/languages/cypher/procedures/ontology_procedures.hpp"
#include "graph/languages/cypher/procedures/table_procedures.hpp"
#include "graph/languages/cypher/procedures/text_index_procedures.hpp"

namespace tessel::graph::languages::cypher::procedures {

namespace {

// Write families whose subsystems this build lacks: their procedures are catalogued and routed here, and
// answer that they are not available.
constexpr std::array<std::string_view, 2> kUnbuiltFamilyPrefixes{"db.relationship_text_index.", "db.temporal."};

bool is_unbuilt_family(std::string_view name) {
  for (const std::string_view prefix : kUnbuiltFamilyPrefixes)
    if (name.starts_with(prefix)) return true;
  return false;
}

constexpr std::string_view kUndeclare = "db.temporal.undeclare";
constexpr std::array<std::string_view, 3> kTargetKeys{"node", "relationship", "source_type"};

// The declaration target of `node`, or of `relationship` with an optional `source_type`.
executor::Outcome<features::temporal::DeclarationTarget> declaration_target(const ProcedureArgs& args,
                                                                            std::string_view procedure) {
  const std::string prefix = embedding_args::call_prefix(procedure);
  auto node = embedding_args::optional_string_arg(args, "node", procedure);
  if (!node) return executor::fail(std::move(node.error()));
  auto relationship = embedding_args::optional_string_arg(args, "relationship", procedure);
  if (!relationship) return executor::fail(std::move(relationship.error()));
  auto source_type = embedding_args::optional_string_arg(args, "source_type", procedure);
  if (!source_type) return executor::fail(std::move(source_type.error()));
  if (*node && *relationship) return executor::fail(prefix + "give either 'node' or 'relationship', not both");
  if (*node && *source_type)
    return executor::fail(prefix + "'source_type' applies to a relationship target, not a node label");
  if (*node) return features::temporal::DeclarationTarget{features::temporal::DeclarationKind::Node, **node, std::nullopt};
  if (!*relationship)
    return executor::fail(prefix +
                          "name the target kind: {node: 'Label'} or {relationship: 'TYPE'[, source_type: 'Label']}");
  return features::temporal::DeclarationTarget{features::temporal::DeclarationKind::Relationship, **relationship,
                                               std::move(*source_type)};
}

// Removes one declaration. The statement's commit moves the graph's generation on, so every mask, index and
// count the graph's temporal caches derived from the old declarations is dropped by the next reader.
ProcedureRows undeclare(dir_graph::DirGraph& graph, const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  if (auto ok = check_procedure_parameters(kUndeclare, args, kTargetKeys); !ok) return executor::fail(std::move(ok.error()));
  auto target = declaration_target(args, kUndeclare);
  if (!target) return executor::fail(std::move(target.error()));
  const bool removed = features::temporal::temporal_registry_remove(graph.catalog.valid_time_registry, *target);
  std::vector<executor::ResultRow> rows(1);
  bind_yielded(rows[0], items, "undeclared", datatypes::Value::boolean(removed));
  return rows;
}

}  // namespace

ProcedureRows call_admin_procedure(dir_graph::DirGraph& graph, std::string_view name, const ProcedureArgs& args,
                                   const std::vector<YieldItem>& items, const WriteProcedureContext& context) {
  if (name.starts_with("table.")) return call_table_procedure(graph, name, args, items, context);
  if (name == "db.cdc.enable" || name == "db.cdc.disable") return call_cdc_switch_procedure(graph, name, args, items);
  if (is_embedding_procedure(name))
    return call_embedding_write_procedure(graph, name, args, items, context.identity_tracker, context.embedder);
  if (name == kUndeclare) return undeclare(graph, args, items);
  if (is_ontology_write_procedure(name))
    return call_ontology_write_procedure(graph, name, args, items, context.warnings);
  if (is_node_text_index_procedure(name)) return call_node_text_index_write_procedure(graph, name, args, items);
  if (is_unbuilt_family(name)) {
    const ProcedureNames* entry = lookup_procedure(name);
    return executor::fail("Procedure '" + std::string(entry != nullptr ? entry->name : name) +
                          "' is not available in this engine build");
  }
  return executor::fail("internal: '" + std::string(name) + "' is not a mutating CDC procedure but was routed as one");
}

}  // namespace tessel::graph::languages::cypher::procedures
