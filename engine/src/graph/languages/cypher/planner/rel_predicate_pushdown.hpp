#pragma once

#include <optional>
#include <string>
#include <utility>

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"
#include "param/query_params.hpp"

// WHERE conditions on one relationship variable moved into that relationship element's filter, which the
// MATCH step's hints hold: `MATCH (a)-[r:KNOWS]->(b) WHERE r.since > 2020` tests `since` on each relationship
// while the hop expands, instead of making a row for every relationship and dropping it afterwards. A condition
// moves only when the filter answers it exactly as the WHERE would (three-valued, on the same property reads);
// the rest stays.
namespace tessel::graph::languages::cypher::planner {

// The relationship variable a condition may test and the node variable its end tests may name, by the rule of
// the relationship's filter anchor (rel_filter_peer.hpp): for a new filter the node after the relationship, or
// the node before it when the one after has no variable.
struct RelCandidate {
  std::string edge;
  std::optional<std::string> peer;
};

// `r.p op value`, `type(r) = 'T'`, `coalesce(r.p, d) op value` or `endNode(r) = peer`; none for any other form.
std::optional<RelEdgePredicate> rel_comparison_filter(const Expression& left, ComparisonOp op, const Expression& right,
                                                      const RelCandidate& candidate, const param::QueryParams& params);
// `r.p STARTS WITH s` (or CONTAINS, ENDS WITH) for a non-empty text `s` known when planning; none otherwise.
std::optional<RelEdgePredicate> rel_string_filter(const Expression& left, const Expression& right, EdgePropertyOp op,
                                                  const RelCandidate& candidate, const param::QueryParams& params);
// The whole predicate as a filter, or none when any part of it is not about the candidate alone.
std::optional<RelEdgePredicate> classify_rel_predicate(const Predicate& predicate, const RelCandidate& candidate,
                                                       const param::QueryParams& params);
// The conjunction, `a`'s terms first; True and False fold away.
RelEdgePredicate and_rel_filters(RelEdgePredicate a, RelEdgePredicate b);

// The AND-conjuncts the candidate's filter takes, and what stays (the trivially true `true = true` when
// nothing does).
std::pair<RelEdgePredicate, Predicate> split_rel_predicate(const Predicate& predicate, const RelCandidate& candidate,
                                                           const param::QueryParams& params);

bool is_trivially_true(const Predicate& predicate);


// The pass: every MATCH followed by a WHERE clause; a WHERE left trivially true is removed.
void extract_pushable_rel_predicates(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
