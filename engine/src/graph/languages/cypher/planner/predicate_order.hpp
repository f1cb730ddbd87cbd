#pragma once

#include <cstdint>

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// The executor stops an AND at its first false operand and an OR at its first true one, so the cheaper
// operand goes first and the expensive one runs less often. Costs are static weights of the forms; no
// statistics are read. Only evaluation order changes.
namespace tessel::graph::languages::cypher::planner {

// An IN over a list that is the same for every row costs what its membership set does.
std::uint64_t predicate_cost(const Predicate& predicate, const param::QueryParams& params);
std::uint64_t expression_cost(const Expression& expression);

// Puts the cheaper operand of every AND and OR of the tree first (equal costs keep the written order).
void reorder_predicate(Predicate& predicate, const param::QueryParams& params);

// The pass: the WHERE of every MATCH and OPTIONAL MATCH and every standalone WHERE clause.
void reorder_predicates_by_cost(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
