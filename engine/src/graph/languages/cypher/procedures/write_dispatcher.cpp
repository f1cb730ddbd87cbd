/*
 * Routes a write procedure to the family that implements it, by testing its name against prefixes,
 * exact names and the families' own predicates in turn. The first test that matches decides, and
 * the family's rows or error are returned unchanged. Removing a temporal declaration is handled
 * here directly, and a name that no test claims ends in an internal error. Families receive just
 * the parts of the write context that they take, except the table family, which gets all of it.
 */
#include "graph/languages/cypher/procedures/write_dispatcher.hpp"

#include <array>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/procedures/cdc_procedures.hpp"
#include "graph/languages/cypher/procedures/embedding_procedure_args.hpp"
#include "graph/languages/cypher/procedures/embedding_procedures.hpp"
#include "graph/languages/cypher/procedures/ontology_procedures.hpp"
#include "graph/languages/cypher/procedures/table_procedures.hpp"
#include "graph/languages/cypher/procedures/temporal_declare.hpp"
#include "graph/languages/cypher/procedures/text_index_procedures.hpp"
#include "graph/languages/cypher/procedures/timeseries_procedures.hpp"
#include "graph/mutation/valid_time_declare.hpp"

namespace tessel::graph::languages::cypher::procedures {

namespace {

constexpr std::string_view kUndeclare = "db.temporal.undeclare";
// The argument names `undeclare` accepts; the parameter check is given this list before the target
// is read.
constexpr std::array<std::string_view, 3> kTargetKeys{"node", "relationship", "source_type"};

// Removes one declaration. The statement's commit moves the graph's generation on, so every mask, index and
// count the graph's temporal caches derived from the old declarations is dropped by the next reader; what
// was read from the list of declarations itself goes at once.
ProcedureRows undeclare(dir_graph::DirGraph& graph, const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  if (auto ok = check_procedure_parameters(kUndeclare, args, kTargetKeys); !ok) return executor::fail(std::move(ok.error()));
  auto target = temporal_declaration_target(args, kUndeclare);
  if (!target) return executor::fail(std::move(target.error()));
  // Both argument checks have returned by now, so a bad argument leaves the declarations
  // untouched.
  const bool removed = mutation::temporal_declaration_remove(graph, *target);
  // The result is always one row, and the boolean tells whether a declaration was removed, so
  // `false` is an ordinary result and not a failure.
  std::vector<executor::ResultRow> rows(1);
  bind_yielded(rows[0], items, "undeclared", datatypes::Value::boolean(removed));
  return rows;
}

}  // namespace

// The comparisons are case-sensitive, so a name that was not lowered first would match nothing and
// reach the error at the end.
ProcedureRows call_admin_procedure(dir_graph::DirGraph& graph, std::string_view name, const ProcedureArgs& args,
                                   const std::vector<YieldItem>& items, const WriteProcedureContext& context) {
  // The prefix alone decides here, so even a `table.` name that the family does not know goes to
  // it.
  if (name.starts_with("table.")) return call_table_procedure(graph, name, args, items, context);
  if (name == "db.cdc.enable" || name == "db.cdc.disable") return call_cdc_switch_procedure(graph, name, args, items);
  if (is_embedding_procedure(name))
    return call_embedding_write_procedure(graph, name, args, items, context.identity_tracker, context.embedder,
                                          context.deadline);
  if (name == kUndeclare) return undeclare(graph, args, items);
  if (name == "db.temporal.declare") return call_temporal_declare(graph, args, items, context.warnings);
  if (is_ontology_write_procedure(name))
    return call_ontology_write_procedure(graph, name, args, items, context.warnings);
  if (is_timeseries_procedure(name)) return call_timeseries_procedure(graph, name, args, items);
  if (is_node_text_index_procedure(name)) return call_node_text_index_write_procedure(graph, name, args, items);
  if (is_relationship_text_index_procedure(name))
    return call_relationship_text_index_write_procedure(graph, name, args, items);
  return executor::fail("internal: '" + std::string(name) + "' is not a mutating CDC procedure but was routed as one");
}

}  // namespace tessel::graph::languages::cypher::procedures
