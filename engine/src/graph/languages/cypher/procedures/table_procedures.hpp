#pragma once

#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"
#include "graph/languages/cypher/procedures/write_dispatcher.hpp"

// `table.upsert` and `table.delete`: a node property holding a list of maps edited as a table, one keyed row at
// a time, as one read-modify-write under the statement's exclusive hold of the graph.
namespace tessel::graph::languages::cypher::procedures {

ProcedureRows call_table_procedure(dir_graph::DirGraph& graph, std::string_view name, const ProcedureArgs& args,
                                   const std::vector<YieldItem>& items, const WriteProcedureContext& context);

}  // namespace tessel::graph::languages::cypher::procedures
