#include "graph/languages/cypher/planner/node_scan_fusion.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/plan/arithmetic_over_aggregates.hpp"
#include "graph/languages/cypher/planner/fusion_shapes.hpp"
#include "graph/languages/cypher/planner/where_pushdown.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

constexpr std::array<std::string_view, 7> kFoldedAggregates{"count", "sum", "avg", "mean", "average", "min", "max"};

bool is_id_access(const Expression& e) {
  const auto* p = e.as<expr::PropertyAccess>();
  return p != nullptr && p->property == "id";
}

// A filter on `id` is answered by the id index far faster than by a scan of the label, so such statements are
// left to the matcher.
bool filters_on_id(const Predicate& predicate) {
  if (const auto* both = predicate.as<pred::And>()) return filters_on_id(*both->left) || filters_on_id(*both->right);
  if (const auto* c = predicate.as<pred::Comparison>())
    return c->op == ComparisonOp::Equals && (is_id_access(*c->left) || is_id_access(*c->right));
  if (const auto* in = predicate.as<pred::In>()) return is_id_access(*in->expr);
  if (const auto* in = predicate.as<pred::InExpression>()) return is_id_access(*in->expr);
  return false;
}

bool is_folded_aggregate(const Expression& e) {
  const auto* call = e.as<expr::FunctionCall>();
  if (call == nullptr) return false;
  if (std::find(kFoldedAggregates.begin(), kFoldedAggregates.end(), call->name) == kFoldedAggregates.end())
    return false;
  if (!call->distinct) return true;
  return call->name == "count" && !call->args.empty() && call->args.front().as<expr::Star>() == nullptr;
}

// A folded aggregate, or arithmetic over folded aggregates (`count(*) + 1`).
bool folds(const Expression& e) {
  if (is_folded_aggregate(e)) return true;
  const auto over = arithmetic_over_aggregates(e);
  return over && std::all_of(over->calls.begin(), over->calls.end(), [](const expr::FunctionCall* call) {
           return is_folded_aggregate(Expression{*call});
         });
}

bool items_fold(const std::vector<ReturnItem>& items) {
  bool any_aggregate = false;
  for (const ReturnItem& item : items) {
    if (item.expression.as<expr::Star>() != nullptr) return false;
    if (!contains_aggregate(item.expression)) continue;
    if (!folds(item.expression)) return false;
    any_aggregate = true;
  }
  return any_aggregate;
}

// An expression matcher is evaluated per row; an `id` condition is the id index's to answer.
bool node_declines_scan(const NodePattern& node) {
  if (!node.properties) return false;
  for (const auto& [key, matcher] : *node.properties)
    if (key == "id" || std::holds_alternative<matcher::EqualsExpr>(matcher.v)) return true;
  return false;
}

// The scanned node of a single-node MATCH the scan fusions take, with the WHERE that follows the MATCH or was
// moved into it (never both), unless the node's pattern already holds all of it, and the position of the clause
// after them.
struct ScannedNode {
  std::optional<MatchParts> match;
  // The conditions the planner moved into the node, which the fused step takes with it.
  const std::vector<PlacedCondition>* moved = nullptr;
  const NodePattern* node = nullptr;
  std::optional<Predicate> where;
  std::size_t next_at = 0;
};

std::optional<ScannedNode> scanned_node(const std::vector<PlanStep>& clauses, const param::QueryParams& params) {
  if (clauses.size() < 2) return std::nullopt;
  const KeptMatch match = clauses[0].kept_required_match();
  if (!match || match->patterns.size() != 1 || match->patterns.front().elements.size() != 1 ||
      !match->path_assignments.empty() || !clauses[0].match_hints.only_element_conditions())
    return std::nullopt;
  const NodePattern* node = node_at(match->patterns.front(), 0);
  if (node == nullptr || node_declines_scan(*node)) return std::nullopt;
  ScannedNode scanned{*match, &clauses[0].match_hints.element_conditions, node, std::nullopt, 1};
  if (const Predicate* after = clauses[1].kept_where_condition()) {
    if (match->where != nullptr) return std::nullopt;
    scanned.where = *after;
    scanned.next_at = 2;
  } else if (match->where != nullptr) {
    scanned.where = *match->where;
  }
  if (scanned.where && filters_on_id(*scanned.where)) return std::nullopt;
  // The scan tests the pattern's conditions on every candidate: a WHERE that only repeats them is not tested
  // a second time.
  if (scanned.where && where_repeats_patterns(*scanned.where, match->patterns, *scanned.moved, params)) scanned.where.reset();
  return scanned;
}

// The RETURN items the top-k projects itself: no aggregate, no star and no bare variable (whose rows carry a
// binding rather than a value), each under its own column name. An item that is a function call (a retrieval
// score among them) is left to the general and the retrieval top-k clauses.
bool items_project_plainly(const std::vector<ReturnItem>& items) {
  std::set<std::string> columns;
  for (const ReturnItem& item : items) {
    const Expression& e = item.expression;
    if (e.as<expr::Star>() != nullptr || e.as<expr::Variable>() != nullptr || e.as<expr::FunctionCall>() != nullptr ||
        contains_aggregate(e))
      return false;
    if (!columns.insert(return_item_column_name(item)).second) return false;
  }
  return true;
}

// An ORDER BY key after the RETURN: a RETURN column by name, or a property of the scanned node that no column
// name shadows. The item whose expression it is, when one is, gives the key's value to the output as well.
std::optional<FusedSortKey> sort_key_of(const OrderItem& item, const std::vector<ReturnItem>& items,
                                        const std::string& node) {
  const Expression& key = *item.expression;
  const NullsOrder nulls = item.nulls ? *item.nulls : (item.ascending ? NullsOrder::Last : NullsOrder::First);
  if (const auto* v = key.as<expr::Variable>()) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (return_item_column_name(items[i]) == v->name)
        return FusedSortKey{items[i].expression, item.ascending, nulls, i};
    }
    return std::nullopt;
  }
  const auto* p = key.as<expr::PropertyAccess>();
  if (p == nullptr || p->variable != node) return std::nullopt;
  std::optional<std::uint64_t> reused;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (return_item_column_name(items[i]) == node) return std::nullopt;
    if (!reused && items[i].expression == key) reused = i;
  }
  return FusedSortKey{key, item.ascending, nulls, reused};
}

}  // namespace

void fuse_node_scan_top_k(Plan& query, const PassContext& context) {
  std::vector<PlanStep>& clauses = query.steps;
  const auto scanned = scanned_node(clauses, context.params);
  if (!scanned || !scanned->node->node_type || !scanned->node->variable) return;
  const std::size_t at = scanned->next_at;
  if (at + 3 != clauses.size()) return;
  const KeptProjection ret = clauses[at].kept_return();
  const KeptOrder order = clauses[at + 1].kept_order();
  const Expression* limit = clauses[at + 2].kept_limit();
  if (!ret || !order || limit == nullptr || ret->distinct || ret->having || order->items.empty() ||
      !items_project_plainly(ret->items))
    return;
  const auto k = positive_literal_limit(*limit);
  if (!k) return;
  std::vector<FusedSortKey> keys;
  for (const OrderItem& item : order->items) {
    auto key = sort_key_of(item, ret->items, *scanned->node->variable);
    if (!key) return;
    keys.push_back(std::move(*key));
  }
  // The scanned pattern alone: the step tests the condition it was written with as its own filter.
  StepMatch match{scanned->match->patterns, scanned->match->path_assignments, std::nullopt};
  fused::NodeScanTopK fused_clause{std::move(match), std::nullopt, step_projection_of(*ret), std::move(keys), *k};
  if (scanned->where) fused_clause.where_predicate = Owned<Predicate>(*scanned->where);
  std::vector<PlacedCondition> moved = *scanned->moved;
  clauses.clear();
  clauses.emplace_back(std::move(fused_clause));
  clauses.front().match_hints.element_conditions = std::move(moved);
}

void fuse_node_scan_aggregate(Plan& query, const PassContext& context) {
  std::vector<PlanStep>& clauses = query.steps;
  const auto found = scanned_node(clauses, context.params);
  if (!found) return;
  const std::size_t return_at = found->next_at;
  if (return_at >= clauses.size()) return;
  const KeptProjection ret = clauses[return_at].kept_return();
  if (!ret || !items_fold(ret->items)) return;
  const MatchParts& match = *found->match;
  std::optional<Predicate> where = found->where;

  // The scanned pattern alone: the step tests the condition it was written with as its own filter.
  StepMatch scanned{match.patterns, match.path_assignments, std::nullopt};
  fused::NodeScanAggregate fused_clause{std::move(scanned), std::nullopt, step_projection_of(*ret)};
  if (where) fused_clause.where_predicate = Owned<Predicate>(std::move(*where));
  std::vector<PlacedCondition> moved = *found->moved;
  // The fused step aggregates as the RETURN did, so it keeps the RETURN's cap on the groups.
  const std::optional<std::uint64_t> group_limit = clauses[return_at].group_limit;
  clauses.erase(clauses.begin(), clauses.begin() + static_cast<std::ptrdiff_t>(return_at + 1));
  clauses.insert(clauses.begin(), PlanStep(std::move(fused_clause)));
  clauses.front().group_limit = group_limit;
  clauses.front().match_hints.element_conditions = std::move(moved);
}

}  // namespace tessel::graph::languages::cypher::planner
