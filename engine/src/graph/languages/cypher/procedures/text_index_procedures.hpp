#pragma once

#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

namespace tessel::graph::languages::cypher::executor {
struct CypherExecutor;
}

// The text-index procedures of nodes (db.node_text_index.*) and relationships (db.relationship_text_index.*):
// build, refresh and drop on the write path, list on the read path. Each manages BM25 indexes over one string
// property of one node or relationship type, scored by text_bm25().
namespace tessel::graph::languages::cypher::procedures {

bool is_node_text_index_procedure(std::string_view name);
bool is_node_text_index_read_procedure(std::string_view name);

ProcedureRows call_node_text_index_write_procedure(dir_graph::DirGraph& graph, std::string_view name,
                                                   const ProcedureArgs& args, const std::vector<YieldItem>& items);
ProcedureRows call_node_text_index_read_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                                  const ProcedureArgs& args, const std::vector<YieldItem>& items);

bool is_relationship_text_index_procedure(std::string_view name);
bool is_relationship_text_index_read_procedure(std::string_view name);

ProcedureRows call_relationship_text_index_write_procedure(dir_graph::DirGraph& graph, std::string_view name,
                                                           const ProcedureArgs& args,
                                                           const std::vector<YieldItem>& items);
ProcedureRows call_relationship_text_index_read_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                                          const ProcedureArgs& args,
                                                          const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures
