/*
 * Looks through the plan for a projection step, an ordering step, an optional literal SKIP and a
 * literal LIMIT that is the last step, and puts one fused::OrderByTopK in their place. Each test
 * that fails leaves the steps as they are and moves on to the next start. The plan is touched only
 * after the sort keys have been built, so a refusal never leaves it half rewritten.
 */
#include "graph/languages/cypher/planner/order_by_top_k_fusion.hpp"

#include <algorithm>

#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/planner/fused_sort_keys.hpp"
#include "graph/languages/cypher/planner/fusion_shapes.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

// A SKIP written as an integer literal of 0 or more.
std::optional<std::uint64_t> literal_skip(const Expression& count) {
  const auto* literal = count.as<expr::Literal>();
  if (literal == nullptr || !literal->value.is(datatypes::ValueKind::Int64) || literal->value.as_int64() < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(literal->value.as_int64());
}

}  // namespace

bool return_ranks_plainly(const ProjectionParts& ret) {
  if (ret.distinct || ret.having != nullptr) return false;
  return std::none_of(ret.items.begin(), ret.items.end(), [](const ReturnItem& item) {
    return item.expression.as<expr::Star>() != nullptr || item.expression.as<expr::WindowFunction>() != nullptr ||
           contains_aggregate(item.expression);
  });
}

bool statement_has_union(const std::vector<PlanStep>& clauses) {
  return std::any_of(clauses.begin(), clauses.end(), [](const PlanStep& c) { return c.as<UnionClause>() != nullptr; });
}

void fuse_order_by_top_k(Plan& query, const PassContext&) {
  std::vector<PlanStep>& clauses = query.steps;
  if (statement_has_union(clauses)) return;
  for (std::size_t j = 0; j + 2 < clauses.size(); ++j) {
    const KeptProjection ret = clauses[j].kept_return();
    const KeptOrder order = clauses[j + 1].kept_order();
    if (!ret || !order) continue;
    // With SKIP 5 and LIMIT 10, skip becomes 5 and limit_at moves from j + 2 to j + 3; the heap
    // then keeps 15 rows, and the SKIP put back behind it drops the first 5.
    std::size_t limit_at = j + 2;
    std::uint64_t skip = 0;
    if (const Expression* s = clauses[limit_at].kept_skip()) {
      const auto count = literal_skip(*s);
      if (!count) continue;
      skip = *count;
      ++limit_at;
    }
    // RETURN ends a statement: a LIMIT followed by anything is not the shape replaced here.
    if (limit_at + 1 != clauses.size()) continue;
    // The test above also keeps this index in range: for three steps ending in SKIP, limit_at is 3
    // and so is the size, and the loop has already moved on.
    const Expression* limit = clauses[limit_at].kept_limit();
    if (limit == nullptr || !return_ranks_plainly(*ret)) continue;
    const auto k = positive_literal_limit(*limit);
    if (!k) continue;
    auto keys = build_fused_sort_keys(order->items, ret->items);
    if (!keys) continue;
    // Both are below 2^63, so the heap bound cannot overflow.
    fused::OrderByTopK fused_clause{step_projection_of(*ret), std::move(*keys), *k + skip};
    std::optional<PlanStep> kept_skip;
    // Copied before the erase, which destroys the step at j + 2. SKIP 0 drops nothing and is not
    // put back.
    if (skip > 0) kept_skip = clauses[j + 2];
    clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(j), clauses.end());
    clauses.emplace_back(std::move(fused_clause));
    if (kept_skip) clauses.push_back(std::move(*kept_skip));
    return;
  }
}

}  // namespace tessel::graph::languages::cypher::planner
