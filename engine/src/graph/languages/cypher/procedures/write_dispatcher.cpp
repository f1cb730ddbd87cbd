#include "graph/languages/cypher/procedures/write_dispatcher.hpp"

#include <array>
#include <string>

#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/procedures/cdc_procedures.hpp"
#include "graph/languages/cypher/procedures/embedding_procedures.hpp"
#include "graph/languages/cypher/procedures/table_procedures.hpp"
#include "graph/languages/cypher/procedures/text_index_procedures.hpp"

namespace tessel::graph::languages::cypher::procedures {

namespace {

// Write families whose subsystems this build lacks: their procedures are catalogued and routed here, and
// answer that they are not available.
constexpr std::array<std::string_view, 3> kUnbuiltFamilyPrefixes{"db.relationship_text_index.", "db.temporal.",
                                                                  "db.ontology."};

bool is_unbuilt_family(std::string_view name) {
  for (const std::string_view prefix : kUnbuiltFamilyPrefixes)
    if (name.starts_with(prefix)) return true;
  return false;
}

}  // namespace

ProcedureRows call_admin_procedure(dir_graph::DirGraph& graph, std::string_view name, const ProcedureArgs& args,
                                   const std::vector<YieldItem>& items, const WriteProcedureContext& context) {
  if (name.starts_with("table.")) return call_table_procedure(graph, name, args, items, context);
  if (name == "db.cdc.enable" || name == "db.cdc.disable") return call_cdc_switch_procedure(graph, name, args, items);
  if (is_embedding_procedure(name))
    return call_embedding_write_procedure(graph, name, args, items, context.identity_tracker, context.embedder);
  if (is_node_text_index_procedure(name)) return call_node_text_index_write_procedure(graph, name, args, items);
  if (is_unbuilt_family(name)) {
    const ProcedureNames* entry = lookup_procedure(name);
    return executor::fail("Procedure '" + std::string(entry != nullptr ? entry->name : name) +
                          "' is not available in this engine build");
  }
  return executor::fail("internal: '" + std::string(name) + "' is not a mutating CDC procedure but was routed as one");
}

}  // namespace tessel::graph::languages::cypher::procedures
