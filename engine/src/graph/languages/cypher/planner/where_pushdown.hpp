#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "param/query_params.hpp"

// WHERE conditions moved into the node patterns they test: `MATCH (n:F) WHERE n.name = 'x'` becomes
// `MATCH (n:F {name: 'x'})`, and `WHERE n.size > 3` a condition of the MATCH step's hints on the element
// (`MatchHints::element_conditions`), so the node scan can answer them from an equality or range index and
// never materialises the rows the WHERE would drop. What moves: equalities of a pattern variable's property with a
// literal or a parameter, its comparisons (<, <=, >, >=) with a literal, one lower and one upper bound per
// property, IN with a list of literals, and STARTS WITH / ENDS WITH / CONTAINS with a non-empty literal text
// (which also stays in the WHERE). The rest of the WHERE stays as the residual.
namespace tessel::graph::languages::cypher::planner {

// One condition for the first node element bound to `variable`: an equality for the element's own map, any
// other condition for the step's hints.
struct PushedCondition {
  enum class Kind { equality, in_list, range_bound, string_match };
  Kind kind = Kind::equality;
  std::string variable;
  std::string property;
  std::variant<PropertyMatcher, ElementCondition> condition;
};

struct WhereClassification {
  // In the order the conditions are written into the patterns: equalities, IN lists, range bounds, string
  // matches, each in the order the WHERE holds them.
  std::vector<PushedCondition> pushed;
  std::optional<Predicate> residual;
};

// Splits the AND-conjuncts of the predicate into pushable conditions on the given variables and the rest.
// A (variable, property) pair is claimed once, or by one lower and one upper bound; a further condition on
// it stays in the residual, and so does any condition on a key the patterns already constrain.
WhereClassification classify_where_for_pushdown(const Predicate& predicate, const std::vector<Pattern>& patterns,
                                                const param::QueryParams& params);

// True when the predicate is nothing but conditions the pass moves and the patterns, with the step's moved
// conditions (`moved`), hold each of them exactly as the pass would write it: a WHERE the pass left as written
// because nothing of it was left over. An operator that tests the pattern's conditions need not test such a
// WHERE again.
bool where_repeats_patterns(const Predicate& predicate, const std::vector<Pattern>& patterns,
                            const std::vector<PlacedCondition>& moved, const param::QueryParams& params);

// Applies the pass to every MATCH followed by a WHERE and to every OPTIONAL MATCH with its own WHERE.
void push_where_into_match(std::vector<PlanStep>& clauses, const param::QueryParams& params);

}  // namespace tessel::graph::languages::cypher::planner
