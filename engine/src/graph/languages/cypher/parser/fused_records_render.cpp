// The structural rendering of the planner-only fused clauses.
#include "graph/languages/cypher/parser/render_support.hpp"

namespace tessel::graph::languages::cypher {

namespace render_detail {

// A two-way choice: any value other than Outgoing is written as Incoming, so a further direction
// would need its own case here.
void put(std::string& out, AnchorDirection d) { out += d == AnchorDirection::Outgoing ? "Outgoing" : "Incoming"; }
void put(std::string& out, SpatialProbeKind k) { out += k == SpatialProbeKind::Location ? "Location" : "Centroid"; }

// Written as a bare triple with no field names: item 2 and limit 10 give `(2, `, then the rendered
// flag, then `, 10)`. Position alone tells the two numbers apart.
void put(std::string& out, const AggregateOrder& x) {
  out += '(' + std::to_string(x.item) + ", ";
  put(out, x.descending);
  out += ", " + std::to_string(x.limit) + ')';
}

// The label is a literal, not derived from the type, so renaming the struct leaves the text as it
// is. The chained calls run left to right, so moving one changes the order of the fields. The
// overloads below follow the same scheme.
void put_fused(std::string& out, const fused::OptionalMatchAggregate& x) {
  Rec(out, "FusedOptionalMatchAggregate").f("match_clause", x.match_clause).f("with_clause", x.with_clause);
}
void put_fused(std::string& out, const fused::VectorScoreTopK& x) {
  Rec(out, "FusedVectorScoreTopK")
      .f("return_clause", x.return_clause)
      .f("score_item_index", x.score_item_index)
      .f("score_call", x.score_call)
      .f("descending", x.descending)
      .f("limit", x.limit)
      .f("non_null_only", x.non_null_only);
}
// Ordering is given by a list of sort keys here, where the vector form above has a single
// `descending` flag and a `non_null_only` switch.
void put_fused(std::string& out, const fused::TextBm25TopK& x) {
  Rec(out, "FusedTextBm25TopK")
      .f("return_clause", x.return_clause)
      .f("score_item_index", x.score_item_index)
      .f("score_call", x.score_call)
      .f("sort_keys", x.sort_keys)
      .f("limit", x.limit);
}
void put_fused(std::string& out, const fused::MatchReturnAggregate& x) {
  Rec(out, "FusedMatchReturnAggregate")
      .f("match_clause", x.match_clause)
      .f("return_clause", x.return_clause)
      .f("top_k", x.top_k)
      .f("candidate_emit", x.candidate_emit)
      .f("distinct_count", x.distinct_count);
}
// Differs from the MATCH and RETURN form above in holding a WITH clause and a secondary match, and
// in having no `candidate_emit`.
void put_fused(std::string& out, const fused::MatchWithAggregate& x) {
  Rec(out, "FusedMatchWithAggregate")
      .f("match_clause", x.match_clause)
      .f("with_clause", x.with_clause)
      .f("secondary_match", x.secondary_match)
      .f("top_k", x.top_k)
      .f("distinct_count", x.distinct_count);
}
void put_fused(std::string& out, const fused::OrderByTopK& x) {
  Rec(out, "FusedOrderByTopK").f("return_clause", x.return_clause).f("sort_keys", x.sort_keys).f("limit", x.limit);
}
// This record and the next carry nothing but an alias, so the label is all that tells a node count
// from an edge count in the text.
void put_fused(std::string& out, const fused::CountAll& x) { Rec(out, "FusedCountAll").f("alias", x.alias); }
void put_fused(std::string& out, const fused::CountAllEdges& x) { Rec(out, "FusedCountAllEdges").f("alias", x.alias); }
void put_fused(std::string& out, const fused::CountByType& x) {
  Rec(out, "FusedCountByType")
      .f("type_alias", x.type_alias)
      .f("count_alias", x.count_alias)
      .f("type_as_list", x.type_as_list);
}
// Same two aliases as the form above, without `type_as_list`.
void put_fused(std::string& out, const fused::CountEdgesByType& x) {
  Rec(out, "FusedCountEdgesByType").f("type_alias", x.type_alias).f("count_alias", x.count_alias);
}
void put_fused(std::string& out, const fused::CountTypedNode& x) {
  Rec(out, "FusedCountTypedNode").f("node_type", x.node_type).f("alias", x.alias);
}
void put_fused(std::string& out, const fused::CountLabelUnion& x) {
  Rec(out, "FusedCountLabelUnion").f("labels", x.labels).f("alias", x.alias);
}
void put_fused(std::string& out, const fused::CountTypedEdge& x) {
  Rec(out, "FusedCountTypedEdge").f("edge_type", x.edge_type).f("alias", x.alias).f("undirected", x.undirected);
}
void put_fused(std::string& out, const fused::CountAnchoredEdges& x) {
  Rec(out, "FusedCountAnchoredEdges")
      .f("anchor_val", x.anchor_val)
      .f("anchor_direction", x.anchor_direction)
      .f("edge_types", x.edge_types)
      .f("alias", x.alias);
}
void put_fused(std::string& out, const fused::ChainPathCount& x) {
  Rec(out, "FusedChainPathCount")
      .f("pattern", x.pattern)
      .f("overlapping_types", x.overlapping_types)
      .f("alias", x.alias);
}
// Unlike the plain path count, this names the target being counted and a group, and has no
// `overlapping_types`.
void put_fused(std::string& out, const fused::ChainDistinctCount& x) {
  Rec(out, "FusedChainDistinctCount")
      .f("pattern", x.pattern)
      .f("target", x.target)
      .f("alias", x.alias)
      .f("group", x.group);
}
void put_fused(std::string& out, const fused::ChainGroupedPathCount& x) {
  Rec(out, "FusedChainGroupedPathCount").f("pattern", x.pattern).f("alias", x.alias).f("group", x.group);
}
void put_fused(std::string& out, const fused::NodeScanAggregate& x) {
  Rec(out, "FusedNodeScanAggregate")
      .f("match_clause", x.match_clause)
      .f("where_predicate", x.where_predicate)
      .f("return_clause", x.return_clause);
}
// The first three fields match the node scan aggregate above; the sort keys and the limit are what
// it adds.
void put_fused(std::string& out, const fused::NodeScanTopK& x) {
  Rec(out, "FusedNodeScanTopK")
      .f("match_clause", x.match_clause)
      .f("where_predicate", x.where_predicate)
      .f("return_clause", x.return_clause)
      .f("sort_keys", x.sort_keys)
      .f("limit", x.limit);
}
// The label has no `Fused` prefix, unlike the other clauses here, so a search of rendered text for
// that prefix does not find it.
void put_fused(std::string& out, const fused::SpatialJoin& x) {
  Rec(out, "SpatialJoin")
      .f("container_var", x.container_var)
      .f("probe_var", x.probe_var)
      .f("container_type", x.container_type)
      .f("probe_type", x.probe_type)
      .f("probe_kind", x.probe_kind)
      .f("remainder", x.remainder);
}
// Passes its one member, the join record, as a whole instead of naming fields; the fields are
// listed in the ValidAtJoin overload below.
void put_fused(std::string& out, const fused::ValidAtJoinClause& x) { tuple(out, "FusedValidAtJoin", x.join); }


// Direction is stored as `ascending` here but as `descending` in AggregateTopK, so the same true
// value means opposite orders in the two records.
void put(std::string& out, const FusedSortKey& k) {
  Rec(out, "FusedSortKey")
      .f("expression", k.expression)
      .f("ascending", k.ascending)
      .f("nulls", k.nulls)
      .f("return_item", k.return_item);
}

void put(std::string& out, const AggregateTopK& k) {
  Rec(out, "AggregateTopK").f("limit", k.limit).f("descending", k.descending);
}

void put(std::string& out, const ChainGroupKey& k) {
  Rec(out, "ChainGroupKey")
      .f("position", k.position)
      .f("key", k.key)
      .f("key_alias", k.key_alias)
      .f("key_first", k.key_first);
}

void put(std::string& out, const ValidAtJoin& j) {
  Rec(out, "ValidAtJoin")
      .f("match_clause", j.match_clause)
      .f("where_clause", j.where_clause)
      .f("var", j.var)
      .f("label", j.label)
      .f("instant", j.instant)
      .f("named_bounds", j.named_bounds)
      .f("residual", j.residual)
      .f("count_alias", j.count_alias);
}

// Gives false and leaves `out` untouched for a clause the parser itself produces, so the caller
// can render it another way. The test relies on the variant listing all parser alternatives before
// the fused ones: if the count were 20, index 19 would be refused and index 20 rendered.
bool put_fused_clause(std::string& out, const Clause& c) {
  if (c.v.index() < Clause::kParserVariantCount) return false;
  std::visit(
      [&](const auto& x) {
        // std::visit instantiates this body for every alternative, including parser clauses that
        // have no put_fused, and the requires test is what lets those compile. The compiler
        // therefore does not ask for an overload when a fused alternative is added; it has to be
        // written along with the new record.
        if constexpr (requires { put_fused(out, x); }) put_fused(out, x);
      },
      c.v);
  return true;
}

}  // namespace render_detail

}  // namespace tessel::graph::languages::cypher
