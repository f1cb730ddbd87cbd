#pragma once

#include <string_view>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/mutation_stats.hpp"

// The statement's mutation work: nodes and relationships created and deleted, properties set and removed,
// summed over the whole statement (every LOAD CSV batch included). It is held against the statement's
// max_work_units after every write clause; without a budget it has no ceiling of its own.
namespace tessel::graph::languages::cypher::write {

inline constexpr std::string_view kMutationWorkOverflowText = "Mutation work counter overflow";

executor::Status check_mutation_work(const executor::WorkBudget& budget, const statement::MutationStats& stats);

}  // namespace tessel::graph::languages::cypher::write
