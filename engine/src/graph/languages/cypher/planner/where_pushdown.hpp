#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"

// WHERE conditions moved into the node patterns they test: `MATCH (n:F) WHERE n.name = 'x'` becomes
// `MATCH (n:F {name: 'x'})`, so the node scan can use an index and never materialises the rows the WHERE
// would drop. Only equalities of a pattern variable's property with a literal or a parameter move; the rest
// of the WHERE stays as the residual.
namespace tessel::graph::languages::cypher::planner {

struct PushedEquality {
  std::string variable;
  std::string property;
  PropertyMatcher matcher;
};

struct WhereClassification {
  std::vector<PushedEquality> equalities;
  std::optional<Predicate> residual;
};

// Splits the AND-conjuncts of the predicate into pushable equalities on the given variables and the rest.
// A (variable, property) pair is claimed once; a second condition on it stays in the residual.
WhereClassification classify_where_for_pushdown(const Predicate& predicate, const std::vector<std::string>& variables);

// Applies the pass to every MATCH followed by a WHERE and to every OPTIONAL MATCH with its own WHERE.
void push_where_into_match(std::vector<PlanStep>& clauses);

}  // namespace tessel::graph::languages::cypher::planner
