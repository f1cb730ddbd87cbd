#include "graph/languages/cypher/planner/node_scan_fusion.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/planner/fusion_shapes.hpp"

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
  if (const auto* in = predicate.as<pred::InLiteralSet>()) return is_id_access(*in->expr);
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

bool items_fold(const std::vector<ReturnItem>& items) {
  bool any_aggregate = false;
  for (const ReturnItem& item : items) {
    if (item.expression.as<expr::Star>() != nullptr) return false;
    if (!contains_aggregate(item.expression)) continue;
    if (!is_folded_aggregate(item.expression)) return false;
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

}  // namespace

void fuse_node_scan_aggregate(CypherQuery& query, const PassContext&) {
  std::vector<Clause>& clauses = query.clauses;
  if (clauses.size() < 2) return;
  const auto* match = clauses[0].as<MatchClause>();
  if (match == nullptr || match->patterns.size() != 1 || match->patterns.front().elements.size() != 1 ||
      !match->path_assignments.empty() || match->limit_hint || match->distinct_node_hint || !match->node_anchors.empty())
    return;
  const NodePattern* node = node_at(match->patterns.front(), 0);
  if (node == nullptr || node_declines_scan(*node)) return;
  // The WHERE either follows the MATCH or was moved into it by an earlier pass, never both.
  std::size_t return_at = 1;
  std::optional<Predicate> where;
  if (const auto* after = clauses[1].as<WhereClause>()) {
    if (match->where_clause) return;
    where = after->predicate;
    return_at = 2;
  } else if (match->where_clause) {
    where = match->where_clause->predicate;
  }
  if (return_at >= clauses.size()) return;
  const auto* ret = clauses[return_at].as<ReturnClause>();
  if (ret == nullptr || !items_fold(ret->items)) return;
  if (where && filters_on_id(*where)) return;

  MatchClause scanned = *match;
  scanned.where_clause.reset();
  fused::NodeScanAggregate fused_clause{std::move(scanned), std::nullopt, *ret};
  if (where) fused_clause.where_predicate = Owned<Predicate>(std::move(*where));
  clauses.erase(clauses.begin(), clauses.begin() + static_cast<std::ptrdiff_t>(return_at + 1));
  clauses.insert(clauses.begin(), Clause(std::move(fused_clause)));
}

}  // namespace tessel::graph::languages::cypher::planner
