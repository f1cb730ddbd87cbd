#pragma once

#include <optional>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "param/query_params.hpp"

// An IN whose list is the same for every row: `x IN [...]` whose members are literals, supplied parameters,
// negated number literals (the tokenizer writes -1 as a negation of 1) or lists of such, and `x IN $list`
// with a supplied list parameter. The planner's push-downs and its membership sets read such a test through
// this one reading; any other IN keeps the evaluation as written, and its errors where the rows report them.
namespace tessel::graph::languages::cypher::planner {

struct FixedMembership {
  const Expression* needle = nullptr;  // borrowed from the predicate
  std::vector<datatypes::Value> members;
};

// The tested expression and the members of `p` when it is such an IN; none for any other predicate.
std::optional<FixedMembership> fixed_membership(const Predicate& p, const param::QueryParams& params);

}  // namespace tessel::graph::languages::cypher::planner
