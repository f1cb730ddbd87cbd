#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// RETURN, ORDER BY one retrieval score, LIMIT: replaced by a top-k clause of that score. The score is a
// vector_score or text_bm25 call, written as the ORDER BY key or as the RETURN item the key names. A WHERE
// right before the RETURN whose last conjunct asks for a non-null vector score hands that test to the
// fused clause.
namespace tessel::graph::languages::cypher::planner {

void fuse_vector_score_order_limit(Plan& query, const PassContext& context);
void fuse_text_bm25_order_limit(Plan& query, const PassContext& context);

// `score_item_index` when the ORDER BY key is the scoring call itself rather than a RETURN item.
inline constexpr std::uint64_t kNoScoreItem = UINT64_MAX;

struct ScoredOrderLimit {
  Expression score_call;
  std::uint64_t score_item_index = kNoScoreItem;
  std::uint64_t limit = 0;
  bool descending = false;
  NullsOrder nulls = NullsOrder::Last;
};

// Clauses j, j+1, j+2 as RETURN, ORDER BY of one key scored by the function `name`, and a literal LIMIT.
std::optional<ScoredOrderLimit> match_scored_order_limit(const std::vector<PlanStep>& clauses, std::size_t j,
                                                         std::string_view name);

// The outcome of taking `<score> IS NOT NULL` out of a WHERE predicate: not found, the whole predicate, or
// the predicate that remains.
struct ScoreTestNotFound {};
struct ScoreTestWasWhole {};
using StrippedScoreTest = std::variant<ScoreTestNotFound, ScoreTestWasWhole, Predicate>;

// Only the rightmost conjunct of a chain of ANDs, as parsed, is looked at; it must test the same
// vector_score call (same arguments, no DISTINCT) as `score_call`.
StrippedScoreTest strip_score_not_null(const Predicate& predicate, const Expression& score_call);

}  // namespace tessel::graph::languages::cypher::planner
