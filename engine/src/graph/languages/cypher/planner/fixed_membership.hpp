#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "param/query_params.hpp"

// An IN whose list is the same for every row: `x IN [...]` whose members are literals, supplied parameters,
// negated number literals (the tokenizer writes -1 as a negation of 1) or lists of such, and `x IN $list`
// with a supplied list parameter. The planner's push-downs, its predicate order and its membership sets read
// such a test through this one reading; any other IN keeps the evaluation as written, and its errors where the
// rows report them.
namespace tessel::graph::languages::cypher::planner {

// The tested expression of an IN, over a written list or over an expression; none for any other predicate.
const Expression* membership_needle(const Predicate& p);

// How many members `p` has when it is such an IN; none otherwise. Copies no member.
std::optional<std::size_t> fixed_member_count(const Predicate& p, const param::QueryParams& params);

struct FixedMembership {
  const Expression* needle = nullptr;  // borrowed from the predicate
  std::vector<datatypes::Value> members;
};

// The tested expression and the members of `p` when it is such an IN; none for any other predicate.
std::optional<FixedMembership> fixed_membership(const Predicate& p, const param::QueryParams& params);

}  // namespace tessel::graph::languages::cypher::planner
