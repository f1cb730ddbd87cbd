/*
 * Replaces a RETURN, ORDER BY, LIMIT run that ranks by one score call with a single top-k step,
 * editing the plan's step list in place. Both passes walk the list by index, let
 * match_scored_order_limit read the three steps without changing them, and refuse plans with a
 * union. Once a run qualifies, take_return_order_limit removes it and the fused step goes in at
 * the same index. Whatever the fused step needs from the ORDER BY or LIMIT has to be read before
 * that removal.
 */
#include "graph/languages/cypher/planner/retrieval_fusion.hpp"

#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/planner/fused_sort_keys.hpp"
#include "graph/languages/cypher/planner/fusion_shapes.hpp"
#include "graph/languages/cypher/planner/kept_clause.hpp"
#include "graph/languages/cypher/planner/order_by_top_k_fusion.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

const expr::FunctionCall* call_named(const Expression& e, std::string_view name) {
  const auto* call = e.as<expr::FunctionCall>();
  return call != nullptr && call->name == name ? call : nullptr;
}

// The RETURN item an ORDER BY key names and whose expression is the scoring call: a variable naming its
// alias, or an unaliased item of the same expression (which, being a call, the key then is as well).
std::optional<std::uint64_t> scored_item(const Expression& key, const std::vector<ReturnItem>& items,
                                         std::string_view name) {
  // Null when the key is not a plain variable, so an aliased item cannot match then. For `RETURN
  // n, vector_score(...) AS s ORDER BY s`, item 0 is no scoring call and item 1 has the alias `s`,
  // so the result is 1.
  const auto* variable = key.as<expr::Variable>();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ReturnItem& item = items[i];
    if (call_named(item.expression, name) == nullptr) continue;
    if (item.alias ? (variable != nullptr && *item.alias == variable->name) : item.expression == key) return i;
  }
  return std::nullopt;
}

// Removes clauses j to j+2 (RETURN, ORDER BY, LIMIT) and gives back what the RETURN projects.
StepProjection take_return_order_limit(std::vector<PlanStep>& clauses, std::size_t j) {
  // Read before the erase, which destroys the step the projection comes from.
  StepProjection ret = step_projection_of(*clauses[j].kept_return());
  const auto at = clauses.begin() + static_cast<std::ptrdiff_t>(j);
  clauses.erase(at, at + 3);
  return ret;
}

bool ranks_at(const std::vector<PlanStep>& clauses, std::size_t j) {
  const KeptProjection ret = clauses[j].kept_return();
  return ret && return_ranks_plainly(*ret);
}

}  // namespace

std::optional<ScoredOrderLimit> match_scored_order_limit(const std::vector<PlanStep>& clauses, std::size_t j,
                                                         std::string_view name) {
  // All three steps must exist before any is read; a run cut short by the end of the plan is no
  // match.
  if (j + 2 >= clauses.size()) return std::nullopt;
  const KeptProjection ret = clauses[j].kept_return();
  const KeptOrder order = clauses[j + 1].kept_order();
  const Expression* limit = clauses[j + 2].kept_limit();
  // DISTINCT drops duplicate rows before LIMIT counts them, so the k best input rows might give
  // fewer than k results. A second sort key is refused too, as the result describes one key only.
  if (!ret || !order || limit == nullptr || ret->distinct || order->items.size() != 1)
    return std::nullopt;
  // An aggregate makes one row out of many, so a score would no longer rank the incoming rows one
  // by one.
  for (const ReturnItem& item : ret->items)
    if (contains_aggregate(item.expression)) return std::nullopt;
  const OrderItem& key = order->items.front();
  ScoredOrderLimit out;
  // With the call itself as the key, score_item_index stays kNoScoreItem, even if the RETURN
  // projects the same call.
  if (call_named(*key.expression, name) != nullptr) {
    out.score_call = *key.expression;
  } else {
    const auto at = scored_item(*key.expression, ret->items, name);
    if (!at) return std::nullopt;
    out.score_call = ret->items[*at].expression;
    out.score_item_index = *at;
  }
  const auto k = positive_literal_limit(*limit);
  if (!k) return std::nullopt;
  out.limit = *k;
  out.descending = !key.ascending;
  out.nulls = effective_nulls(key);
  return out;
}

StrippedScoreTest strip_score_not_null(const Predicate& predicate, const Expression& score_call) {
  const auto* score = call_named(score_call, "vector_score");
  if (score == nullptr || score->distinct) return ScoreTestNotFound{};
  if (const auto* both = predicate.as<pred::And>()) {
    // Recursion follows the right side only. `a AND (b AND test)` comes back as `a AND b`, and `(a
    // AND b) AND test` as its left side `a AND b`; a test further left is not found.
    StrippedScoreTest right = strip_score_not_null(*both->right, score_call);
    if (std::holds_alternative<ScoreTestNotFound>(right)) return right;
    if (std::holds_alternative<ScoreTestWasWhole>(right)) return Predicate(*both->left);
    return Predicate(pred::And{*both->left, std::move(std::get<Predicate>(right))});
  }
  const auto* test = predicate.as<pred::IsNotNull>();
  if (test == nullptr) return ScoreTestNotFound{};
  const auto* tested = call_named(*test->operand, "vector_score");
  // A null test on a score with other arguments says nothing about this score, so it has to stay
  // in the WHERE.
  if (tested == nullptr || tested->distinct || tested->args != score->args) return ScoreTestNotFound{};
  return ScoreTestWasWhole{};
}

void fuse_vector_score_order_limit(Plan& query, const PassContext&) {
  std::vector<PlanStep>& clauses = query.steps;
  if (statement_has_union(clauses)) return;
  // The size is read again on each turn because a fusion shrinks the list; j then rests on the
  // fused step and the scan goes on after it.
  for (std::size_t j = 0; j + 2 < clauses.size(); ++j) {
    const auto scored = match_scored_order_limit(clauses, j, "vector_score");
    // Retrieval ranks best first, nulls ahead as a descending ORDER BY places them.
    if (!scored || !scored->descending || scored->nulls != NullsOrder::First || !ranks_at(clauses, j)) continue;
    // Tells the fused step that it has taken over the null test. Without such a test the fusion
    // still happens and this stays false.
    bool non_null_only = false;
    if (j > 0) {
      if (std::as_const(clauses[j - 1]).keeps<WhereClause>()) {
        StrippedScoreTest stripped = strip_score_not_null(*std::as_const(clauses[j - 1]).kept_condition(), scored->score_call);
        if (auto* rest = std::get_if<Predicate>(&stripped)) {
          // The fused step answers the score test; the WHERE as written keeps it.
          clauses[j - 1].plan_condition(std::move(*rest));
          non_null_only = true;
        } else if (std::holds_alternative<ScoreTestWasWhole>(stripped)) {
          clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(j - 1));
          // Erasing the WHERE moves the RETURN down one place: with the WHERE at 1 and the RETURN
          // at 2, the RETURN is now at 1. The check for j > 0 keeps this from wrapping.
          --j;
          non_null_only = true;
        }
      }
    }
    StepProjection ret = take_return_order_limit(clauses, j);
    clauses.insert(clauses.begin() + static_cast<std::ptrdiff_t>(j),
                   PlanStep(fused::VectorScoreTopK{std::move(ret), scored->score_item_index, scored->score_call,
                                                 scored->descending, scored->limit, non_null_only}));
  }
}

void fuse_text_bm25_order_limit(Plan& query, const PassContext&) {
  std::vector<PlanStep>& clauses = query.steps;
  if (statement_has_union(clauses)) return;
  // Unlike the vector pass, this one accepts either direction and null placement, since the fused
  // step carries the sort keys, and it leaves a preceding WHERE alone.
  for (std::size_t j = 0; j + 2 < clauses.size(); ++j) {
    const auto scored = match_scored_order_limit(clauses, j, "text_bm25");
    if (!scored || !ranks_at(clauses, j)) continue;
    // Built while the ORDER BY and RETURN are still in the list; when no keys come back, the three
    // steps stay as they were.
    auto keys = build_fused_sort_keys(clauses[j + 1].kept_order()->items, clauses[j].kept_return()->items);
    if (!keys) continue;
    StepProjection ret = take_return_order_limit(clauses, j);
    clauses.insert(clauses.begin() + static_cast<std::ptrdiff_t>(j),
                   PlanStep(fused::TextBm25TopK{std::move(ret), scored->score_item_index, scored->score_call,
                                              std::move(*keys), scored->limit}));
  }
}

}  // namespace tessel::graph::languages::cypher::planner
