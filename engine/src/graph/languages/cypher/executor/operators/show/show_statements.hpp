#pragma once

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/schema_records.hpp"

// The read-only SHOW statements. Index and constraint changes never come here: the write pipeline runs them.
namespace tessel::graph::languages::cypher::statement {

executor::Outcome<executor::ResultSet> execute_schema_statement(const dir_graph::DirGraph& graph,
                                                                const SchemaCommand& command);

}  // namespace tessel::graph::languages::cypher::statement
