#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// A WITH that only names simple expressions (`WITH n, n.name AS name`) before the statement's final RETURN is
// a scope boundary that hides the MATCH from the projection, ordering and row cap after it. The two passes
// here remove it by writing its expressions into the later clauses, so that the top-k and push-down passes
// see the MATCH and the RETURN side by side. Every test declines rather than risk another answer.
namespace tessel::graph::languages::cypher::planner {

// Output name -> the expression the WITH computes under it.
using WithAliasMap = hashing::FlatHashMap<std::string, Expression>;

// The map of the WITH at `position`, or none when it may not be folded: an item that is not a simple
// expression over names bound before, an unaliased item that is not a bare variable, an alias that shadows an
// earlier name, no aliasing item at all, or a later clause reading an earlier name the WITH hides.
// `subqueries_foldable` is false on memory-mapped storage, where a COUNT subquery stays behind its WITH.
std::optional<WithAliasMap> build_with_alias_map(const std::vector<PlanStep>& clauses, std::size_t position,
                                                 bool subqueries_foldable);

// The expression with every mapped name replaced, or none when a name is read in a way the replacement
// cannot keep (a property of an alias of a non-variable, a form the walk does not enter).
std::optional<Expression> substitute_expression(const Expression& e, const WithAliasMap& map);

// RETURN, ORDER BY, SKIP and LIMIT clauses rewritten through the map; none when any of them cannot be.
std::optional<std::vector<PlanStep>> substitute_with_aliases(const std::vector<PlanStep>& clauses, const WithAliasMap& map);

// MATCH ... WITH n.x AS x RETURN x [ORDER BY / SKIP / LIMIT] -> MATCH ... RETURN n.x AS x [...].
void fold_aliasing_with(Plan& query, const PassContext& context);

// MATCH ... WITH ... ORDER BY ... LIMIT k RETURN items -> MATCH ... RETURN items ORDER BY ... LIMIT k.
void hoist_terminal_return_over_with_top_k(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
