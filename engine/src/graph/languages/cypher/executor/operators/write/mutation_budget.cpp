/*
 * Adds the statement's six mutation counters into one figure and holds it against the work budget,
 * for example 2 nodes created and 3 properties set make 5 units.
 */
#include "graph/languages/cypher/executor/operators/write/mutation_budget.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace tessel::graph::languages::cypher::write {

executor::Status check_mutation_work(const executor::WorkBudget& budget, const statement::MutationStats& stats) {
  const std::array<std::uint64_t, 6> counters{stats.nodes_created,   stats.relationships_created,
                                              stats.properties_set,  stats.nodes_deleted,
                                              stats.relationships_deleted, stats.properties_removed};
  std::uint64_t work = 0;
  for (const std::uint64_t counter : counters)
    if (__builtin_add_overflow(work, counter, &work)) return executor::fail(std::string(kMutationWorkOverflowText));
  // Reached after the sum, so an overflow is an error even when no limit is set.
  if (!budget.max_work_units) return {};
  return executor::check_row_budget(budget, work, 0, "work units", "mutation clauses");
}

}  // namespace tessel::graph::languages::cypher::write
