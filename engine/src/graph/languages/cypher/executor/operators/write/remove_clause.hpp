#pragma once

#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// REMOVE over every row: node and relationship properties, and secondary labels of nodes. Removing what an
// entity does not hold changes and counts nothing; a variable that holds null skips its item.
namespace tessel::graph::languages::cypher::write {

inline constexpr std::string_view kImmutableIdRemoveText = "Cannot REMOVE node id \u2014 it is immutable";

Outcome<ResultSet> execute_remove(const WriteClauseContext& ctx, const RemoveClause& clause, ResultSet input);

}  // namespace tessel::graph::languages::cypher::write
