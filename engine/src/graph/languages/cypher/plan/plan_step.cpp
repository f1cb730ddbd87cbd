#include "graph/languages/cypher/parser/render_support.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The structural rendering of the fused steps, each in the form Name(payload) or Name { fields }. The helper
// records' `put` overloads sit in the records' own namespace, where the shared list and option renderers find
// them by argument lookup.
namespace tessel::graph::languages::cypher {

void put(std::string& out, const FusedSortKey& k);
void put(std::string& out, const ChainGroupKey& k);
void put(std::string& out, const AggregateTopK& k);
void put(std::string& out, const AggregateOrder& x);
void put(std::string& out, const ValidAtJoin& j);

void put(std::string& out, AnchorDirection d) { out += d == AnchorDirection::Outgoing ? "Outgoing" : "Incoming"; }
void put(std::string& out, SpatialProbeKind k) { out += k == SpatialProbeKind::Location ? "Location" : "Centroid"; }

void put(std::string& out, const AggregateOrder& x) {
  out += '(' + std::to_string(x.item) + ", ";
  render_detail::put(out, x.descending);
  out += ", " + std::to_string(x.limit) + ')';
}

void put_fused(std::string& out, const fused::OptionalMatchAggregate& x) {
  render_detail::Rec(out, "FusedOptionalMatchAggregate").f("match_clause", x.match_clause).f("with_clause", x.with_clause);
}
void put_fused(std::string& out, const fused::VectorScoreTopK& x) {
  render_detail::Rec(out, "FusedVectorScoreTopK")
      .f("return_clause", x.return_clause)
      .f("score_item_index", x.score_item_index)
      .f("score_call", x.score_call)
      .f("descending", x.descending)
      .f("limit", x.limit)
      .f("non_null_only", x.non_null_only);
}
void put_fused(std::string& out, const fused::TextBm25TopK& x) {
  render_detail::Rec(out, "FusedTextBm25TopK")
      .f("return_clause", x.return_clause)
      .f("score_item_index", x.score_item_index)
      .f("score_call", x.score_call)
      .f("sort_keys", x.sort_keys)
      .f("limit", x.limit);
}
void put_fused(std::string& out, const fused::MatchReturnAggregate& x) {
  render_detail::Rec(out, "FusedMatchReturnAggregate")
      .f("match_clause", x.match_clause)
      .f("return_clause", x.return_clause)
      .f("top_k", x.top_k)
      .f("candidate_emit", x.candidate_emit)
      .f("distinct_count", x.distinct_count);
}
void put_fused(std::string& out, const fused::MatchWithAggregate& x) {
  render_detail::Rec(out, "FusedMatchWithAggregate")
      .f("match_clause", x.match_clause)
      .f("with_clause", x.with_clause)
      .f("secondary_match", x.secondary_match)
      .f("top_k", x.top_k)
      .f("distinct_count", x.distinct_count);
}
void put_fused(std::string& out, const fused::OrderByTopK& x) {
  render_detail::Rec(out, "FusedOrderByTopK").f("return_clause", x.return_clause).f("sort_keys", x.sort_keys).f("limit", x.limit);
}
void put_fused(std::string& out, const fused::CountAll& x) { render_detail::Rec(out, "FusedCountAll").f("alias", x.alias); }
void put_fused(std::string& out, const fused::CountAllEdges& x) { render_detail::Rec(out, "FusedCountAllEdges").f("alias", x.alias); }
void put_fused(std::string& out, const fused::CountByType& x) {
  render_detail::Rec(out, "FusedCountByType")
      .f("type_alias", x.type_alias)
      .f("count_alias", x.count_alias)
      .f("type_as_list", x.type_as_list);
}
void put_fused(std::string& out, const fused::CountEdgesByType& x) {
  render_detail::Rec(out, "FusedCountEdgesByType").f("type_alias", x.type_alias).f("count_alias", x.count_alias);
}
void put_fused(std::string& out, const fused::CountTypedNode& x) {
  render_detail::Rec(out, "FusedCountTypedNode").f("node_type", x.node_type).f("alias", x.alias);
}
void put_fused(std::string& out, const fused::CountLabelUnion& x) {
  render_detail::Rec(out, "FusedCountLabelUnion").f("labels", x.labels).f("alias", x.alias);
}
void put_fused(std::string& out, const fused::CountTypedEdge& x) {
  render_detail::Rec(out, "FusedCountTypedEdge").f("edge_type", x.edge_type).f("alias", x.alias).f("undirected", x.undirected);
}
void put_fused(std::string& out, const fused::CountAnchoredEdges& x) {
  render_detail::Rec(out, "FusedCountAnchoredEdges")
      .f("anchor_val", x.anchor_val)
      .f("anchor_direction", x.anchor_direction)
      .f("edge_types", x.edge_types)
      .f("alias", x.alias);
}
void put_fused(std::string& out, const fused::ChainPathCount& x) {
  render_detail::Rec(out, "FusedChainPathCount")
      .f("pattern", x.pattern)
      .f("overlapping_types", x.overlapping_types)
      .f("alias", x.alias);
}
void put_fused(std::string& out, const fused::ChainDistinctCount& x) {
  render_detail::Rec(out, "FusedChainDistinctCount")
      .f("pattern", x.pattern)
      .f("target", x.target)
      .f("alias", x.alias)
      .f("group", x.group);
}
void put_fused(std::string& out, const fused::ChainGroupedPathCount& x) {
  render_detail::Rec(out, "FusedChainGroupedPathCount").f("pattern", x.pattern).f("alias", x.alias).f("group", x.group);
}
void put_fused(std::string& out, const fused::NodeScanAggregate& x) {
  render_detail::Rec(out, "FusedNodeScanAggregate")
      .f("match_clause", x.match_clause)
      .f("where_predicate", x.where_predicate)
      .f("return_clause", x.return_clause);
}
void put_fused(std::string& out, const fused::NodeScanTopK& x) {
  render_detail::Rec(out, "FusedNodeScanTopK")
      .f("match_clause", x.match_clause)
      .f("where_predicate", x.where_predicate)
      .f("return_clause", x.return_clause)
      .f("sort_keys", x.sort_keys)
      .f("limit", x.limit);
}
void put_fused(std::string& out, const fused::SpatialJoin& x) {
  render_detail::Rec(out, "SpatialJoin")
      .f("container_var", x.container_var)
      .f("probe_var", x.probe_var)
      .f("container_type", x.container_type)
      .f("probe_type", x.probe_type)
      .f("probe_kind", x.probe_kind)
      .f("remainder", x.remainder);
}
void put_fused(std::string& out, const fused::ValidAtJoinClause& x) { render_detail::tuple(out, "FusedValidAtJoin", x.join); }


void put(std::string& out, const FusedSortKey& k) {
  render_detail::Rec(out, "FusedSortKey")
      .f("expression", k.expression)
      .f("ascending", k.ascending)
      .f("nulls", k.nulls)
      .f("return_item", k.return_item);
}

void put(std::string& out, const AggregateTopK& k) {
  render_detail::Rec(out, "AggregateTopK").f("limit", k.limit).f("descending", k.descending);
}

void put(std::string& out, const ChainGroupKey& k) {
  render_detail::Rec(out, "ChainGroupKey")
      .f("position", k.position)
      .f("key", k.key)
      .f("key_alias", k.key_alias)
      .f("key_first", k.key_first);
}

void put(std::string& out, const ValidAtJoin& j) {
  render_detail::Rec(out, "ValidAtJoin")
      .f("match_clause", j.match_clause)
      .f("where_clause", j.where_clause)
      .f("var", j.var)
      .f("label", j.label)
      .f("instant", j.instant)
      .f("named_bounds", j.named_bounds)
      .f("residual", j.residual)
      .f("count_alias", j.count_alias);
}

Plan plan_of_statement(CypherQuery query) {
  Plan plan;
  static_cast<StatementHeader&>(plan) = std::move(static_cast<StatementHeader&>(query));
  plan.steps.reserve(query.clauses.size());
  for (Clause& clause : query.clauses) plan.steps.emplace_back(std::move(clause));
  return plan;
}

std::vector<PlanStep> steps_of_clauses(const std::vector<Clause>& clauses) {
  return {clauses.begin(), clauses.end()};
}

const UnionClause* next_set_operation(const UnionClause& arm) {
  for (const Clause& clause : arm.query->clauses)
    if (const auto* next = clause.as<UnionClause>()) return next;
  return nullptr;
}

UnionClause* next_set_operation(UnionClause& arm) {
  for (Clause& clause : arm.query->clauses)
    if (auto* next = clause.as<UnionClause>()) return next;
  return nullptr;
}

std::vector<Clause> arm_own_clauses(const UnionClause& arm) {
  std::vector<Clause> own;
  for (const Clause& clause : arm.query->clauses) {
    if (clause.as<UnionClause>()) break;
    own.push_back(clause);
  }
  return own;
}

std::vector<Clause> syntax_clauses(const std::vector<PlanStep>& steps) {
  std::vector<Clause> clauses;
  for (const PlanStep& step : steps)
    if (const Clause* clause = step.clause()) clauses.push_back(*clause);
  return clauses;
}

bool Plan::operator==(const Plan& other) const {
  return steps == other.steps && arms_planned == other.arms_planned && StatementHeader::operator==(other);
}

std::string render_step(const PlanStep& step) {
  if (const Clause* clause = step.clause()) return render_clause(*clause);
  std::string out;
  std::visit(
      [&](const auto& x) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, Clause>) put_fused(out, x);
      },
      step.v);
  return out;
}

std::string render_steps(const std::vector<PlanStep>& steps) {
  std::string out = "[";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) out += ", ";
    out += render_step(steps[i]);
  }
  out += ']';
  return out;
}

}  // namespace tessel::graph::languages::cypher
