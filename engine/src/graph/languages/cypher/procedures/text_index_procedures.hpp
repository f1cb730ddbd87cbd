#pragma once

#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

namespace tessel::graph::languages::cypher::executor {
struct CypherExecutor;
}

// The node text-index procedures (db.node_text_index.build, refresh, drop on the write path; list on the read
// path): BM25 indexes over one string property of one node type, scored by text_bm25().
namespace tessel::graph::languages::cypher::procedures {

bool is_node_text_index_procedure(std::string_view name);
bool is_node_text_index_read_procedure(std::string_view name);

ProcedureRows call_node_text_index_write_procedure(dir_graph::DirGraph& graph, std::string_view name,
                                                   const ProcedureArgs& args, const std::vector<YieldItem>& items);
ProcedureRows call_node_text_index_read_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                                  const ProcedureArgs& args, const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures
