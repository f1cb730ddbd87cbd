/*
 * Runs a RETURN by passing its rows and arguments on to the projection it shares with WITH.
 */
#include "graph/languages/cypher/executor/operators/projection/return_clause.hpp"

#include "graph/languages/cypher/executor/operators/projection/item_projection.hpp"

namespace tessel::graph::languages::cypher::executor::projection {

Outcome<ResultSet> execute_return(const CypherExecutor& ex, const ProjectionParts& clause,
                                  std::optional<std::uint64_t> group_limit, ResultSet input,
                                  const std::vector<std::string>& carried_names, std::string_view label) {
  // False, so a bare variable bound to a node is evaluated into a projected value like other
  // items.
  return execute_projection(ex, clause, group_limit, std::move(input), carried_names, label, false);
}

}  // namespace tessel::graph::languages::cypher::executor::projection
