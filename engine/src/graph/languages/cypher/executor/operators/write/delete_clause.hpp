#pragma once

#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// DELETE and DETACH DELETE. The nodes and relationships every row names are collected first and removed
// together when the clause has seen all rows, relationships first: so `MATCH (n)-[r]-() DELETE n, r`
// removes a node with several relationships, whichever row names which. Without DETACH a node that keeps a
// relationship outside the collected set refuses the whole clause, and nothing is deleted.
namespace tessel::graph::languages::cypher::write {

Outcome<ResultSet> execute_delete(const WriteClauseContext& ctx, const DeleteClause& clause, ResultSet input);

}  // namespace tessel::graph::languages::cypher::write
