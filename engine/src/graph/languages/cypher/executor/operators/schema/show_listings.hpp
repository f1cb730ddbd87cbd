#pragma once

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"

// SHOW INDEXES and SHOW CONSTRAINTS: one row per listed index or constraint, every column always present, in
// the listing's order. Later clauses of the statement read the rows like any others.
namespace tessel::graph::languages::cypher::executor::schema_ddl {

ResultSet show_indexes(const dir_graph::DirGraph& graph);
ResultSet show_constraints(const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl
