/*
 * Builds the two texts of each fused step: `label` returns a short line that may carry a hop
 * count, a limit, a type or a filter mark, and `render` appends the step's name and its recorded
 * fields to the caller's string. Small helpers work out the parts of a label that no field holds
 * directly, such as hops counted from a pattern or the scoring method read from a call's
 * arguments. The count steps share one template whose branches are chosen by kind at compile time
 * and instantiated here. Nothing is cached or changed: each call reads the step's fields afresh.
 */
#include "graph/languages/cypher/plan/fused_steps.hpp"

#include <string>

#include "datatypes/value_text.hpp"
#include "graph/languages/cypher/plan/fused_step_rendering.hpp"
#include "text/join.hpp"

// What a fused step says of itself: its line in EXPLAIN and in the texts that name it, and its structural
// one-line form. Both follow from the step's record alone, so they are defined with the plan; what the step's
// operator does is defined with the operators.
namespace tessel::graph::languages::cypher::fused {

namespace {

// A chain alternates nodes and relationships, so its hop count is the number of relationship elements.
std::size_t chain_hops(const Pattern& pattern) {
  // For `(a)-[]->(b)-[]->(c)` the five elements add 0, 1, 0, 1, 0, giving 2. A pattern of one node
  // gives 0.
  std::size_t n = 0;
  for (const PatternElement& element : pattern.elements) n += element.is_node() ? 0 : 1;
  return n;
}

// The label of a step that tells whether it filters its scan.
std::string with_filter(std::string label, bool filtered) {
  // The suffix goes after everything the caller put in the label, so a limit or other detail stays
  // next to the step's name.
  if (filtered) label += " +filter";
  return label;
}

// The options map follows the node, the property, the query and, optionally, the metric.
const Expression* vector_options_argument(const expr::FunctionCall& call) {
  // With five arguments the fifth is taken as the options whatever kind of expression it is; the
  // caller decides what can be read from it.
  if (call.args.size() > 4) return &call.args[4];
  // A fourth argument may be either the metric or the options, and only a map literal marks it as
  // options. Any other expression in that place, a parameter for instance, counts as no options,
  // so the method comes out as "auto".
  if (call.args.size() == 4 && call.args[3].as<expr::MapLiteral>()) return &call.args[3];
  return nullptr;
}

// Whether exact scoring was asked for, as far as the statement's text settles it before any row is read.
std::string planned_vector_method(const Expression& score_call) {
  // Three answers are possible: "exact" when a literal true asks for it, "auto" when the text does
  // not ask, and "dynamic" when the answer hangs on something the text alone does not settle.
  const auto* call = score_call.as<expr::FunctionCall>();
  if (call == nullptr) return "auto";
  const Expression* options = vector_options_argument(*call);
  if (options == nullptr) return "auto";
  const auto* map = options->as<expr::MapLiteral>();
  // Options are given but not written out as a map, so whether they hold `exact` cannot be read
  // here.
  if (map == nullptr) return "dynamic";
  // The first entry named `exact` decides and ends the search; the key must match in exactly this
  // case. `{exact: true}` gives "exact", `{exact: false}` gives "auto", and `{exact: $p}` gives
  // "dynamic" because its value is no literal.
  for (const auto& [key, value] : map->entries) {
    if (key != "exact") continue;
    const auto* literal = value.as<expr::Literal>();
    // The kind is tested before `as_boolean` reads the value, so a literal of another kind, such
    // as 1, ends here as "dynamic".
    if (literal == nullptr || !literal->value.is(datatypes::ValueKind::Boolean)) return "dynamic";
    return literal->value.as_boolean() ? "exact" : "auto";
  }
  // The map is written out and has no `exact` entry, an empty map included.
  return "auto";
}

}  // namespace

std::string OptionalMatchAggregate::label() const { return "FusedOptionalMatchAggregate"; }
void OptionalMatchAggregate::render(std::string& out) const {
  render_detail::Rec(out, "FusedOptionalMatchAggregate")
      .f("match", match)
      .f("projection", projection)
      .f("ends_scope", ends_scope);
}

std::string VectorScoreTopK::label() const { return "FusedVectorScoreTopK"; }
// Reads the method from the score call on top of the plain label, giving for example
// `FusedVectorScoreTopK [requested=exact]`. `label` itself stays the bare name.
std::string VectorScoreTopK::explain_operation() const {
  return label() + " [requested=" + planned_vector_method(*score_call) + "]";
}
void VectorScoreTopK::render(std::string& out) const {
  render_detail::Rec(out, "FusedVectorScoreTopK")
      .f("projection", projection)
      .f("score_item_index", score_item_index)
      .f("score_call", score_call)
      .f("descending", descending)
      .f("limit", limit)
      .f("non_null_only", non_null_only);
}

std::string TextBm25TopK::label() const { return "FusedTextBm25TopK"; }
void TextBm25TopK::render(std::string& out) const {
  render_detail::Rec(out, "FusedTextBm25TopK")
      .f("projection", projection)
      .f("score_item_index", score_item_index)
      .f("score_call", score_call)
      .f("sort_keys", sort_keys)
      .f("limit", limit);
}

std::string MatchReturnAggregate::label() const { return "FusedMatchReturnAggregate"; }
// `counted_end` is left out of this form although `operator==` compares it, so two steps with the
// same text may still compare unequal.
void MatchReturnAggregate::render(std::string& out) const {
  render_detail::Rec(out, "FusedMatchReturnAggregate")
      .f("match", match)
      .f("projection", projection)
      .f("top_k", top_k)
      .f("candidate_emit", candidate_emit)
      .f("distinct_count", distinct_count);
}

std::string MatchWithAggregate::label() const { return "FusedMatchWithAggregate"; }
// `top_k` is an AggregateTopK here, not the AggregateOrder of MatchReturnAggregate, so it carries
// no item index. `counted_end` is left out here too.
void MatchWithAggregate::render(std::string& out) const {
  render_detail::Rec(out, "FusedMatchWithAggregate")
      .f("match", match)
      .f("projection", projection)
      .f("top_k", top_k)
      .f("distinct_count", distinct_count);
}

std::string OrderByTopK::label() const { return "FusedOrderByTopK"; }
void OrderByTopK::render(std::string& out) const {
  render_detail::Rec(out, "FusedOrderByTopK").f("projection", projection).f("sort_keys", sort_keys).f("limit", limit);
}

// The fields come from a base class that depends on a template parameter, so they must be reached
// through `this->`. The compile-time branches matter as well: each kind has only its own fields,
// and a runtime test would not compile.
template <CountKind Kind, typename Fields>
std::string CountStep<Kind, Fields>::label() const {
  if constexpr (Kind == CountKind::All) {
    return "FusedCountAll";
  } else if constexpr (Kind == CountKind::AllEdges) {
    return "FusedCountAllEdges";
  } else if constexpr (Kind == CountKind::ByType) {
    return "FusedCountByType";
  } else if constexpr (Kind == CountKind::EdgesByType) {
    return "FusedCountEdgesByType";
  } else if constexpr (Kind == CountKind::TypedNode) {
    return "FusedCountTypedNode :" + this->node_type;
  } else if constexpr (Kind == CountKind::LabelUnion) {
    // Labels `A` and `B` give `FusedCountLabelUnion :A|B`, in the order the step stores them.
    return "FusedCountLabelUnion :" + text::join(this->labels, "|");
  } else if constexpr (Kind == CountKind::TypedEdge) {
    return "FusedCountTypedEdge :" + this->edge_type + (this->undirected ? " undirected" : "");
  } else {
    // Makes the last branch stand for anchored edges alone: a new kind without a branch of its own
    // fails to compile instead of taking this text.
    static_assert(Kind == CountKind::AnchoredEdges);
    const std::string arrow = this->anchor_direction == AnchorDirection::Outgoing ? "→" : "←";
    // No type list means the count is not narrowed by type, shown as `*`. With an anchor whose
    // text is 7, outgoing, and types `A` and `B`, the line reads `FusedCountAnchoredEdges (anchor
    // id 7 → :A|B)`.
    const std::string types = this->edge_types ? text::join(*this->edge_types, "|") : "*";
    return "FusedCountAnchoredEdges (anchor id " + datatypes::value_to_text(this->anchor_val) + " " + arrow + " :" +
           types + ")";
  }
}

template <CountKind Kind, typename Fields>
void CountStep<Kind, Fields>::render(std::string& out) const {
  // Branches by kind as `label` does, so a new kind needs a branch in both.
  if constexpr (Kind == CountKind::All) {
    render_detail::Rec(out, "FusedCountAll").f("alias", this->alias);
  } else if constexpr (Kind == CountKind::AllEdges) {
    render_detail::Rec(out, "FusedCountAllEdges").f("alias", this->alias);
  } else if constexpr (Kind == CountKind::ByType) {
    render_detail::Rec(out, "FusedCountByType")
        .f("type_alias", this->type_alias)
        .f("count_alias", this->count_alias)
        .f("type_as_list", this->type_as_list);
  } else if constexpr (Kind == CountKind::EdgesByType) {
    render_detail::Rec(out, "FusedCountEdgesByType").f("type_alias", this->type_alias).f("count_alias", this->count_alias);
  } else if constexpr (Kind == CountKind::TypedNode) {
    render_detail::Rec(out, "FusedCountTypedNode").f("node_type", this->node_type).f("alias", this->alias);
  } else if constexpr (Kind == CountKind::LabelUnion) {
    render_detail::Rec(out, "FusedCountLabelUnion").f("labels", this->labels).f("alias", this->alias);
  } else if constexpr (Kind == CountKind::TypedEdge) {
    render_detail::Rec(out, "FusedCountTypedEdge")
        .f("edge_type", this->edge_type)
        .f("alias", this->alias)
        .f("undirected", this->undirected);
  } else {
    static_assert(Kind == CountKind::AnchoredEdges);
    render_detail::Rec(out, "FusedCountAnchoredEdges")
        .f("anchor_val", this->anchor_val)
        .f("anchor_direction", this->anchor_direction)
        .f("edge_types", this->edge_types)
        .f("alias", this->alias);
  }
}

// The member definitions are visible only in this file, so other files link against these
// instantiations. A kind added to the header needs its line here, or uses of its `label` and
// `render` fail to link.
template struct CountStep<CountKind::All, CountAllFields>;
template struct CountStep<CountKind::AllEdges, CountAllEdgesFields>;
template struct CountStep<CountKind::ByType, CountByTypeFields>;
template struct CountStep<CountKind::EdgesByType, CountEdgesByTypeFields>;
template struct CountStep<CountKind::TypedNode, CountTypedNodeFields>;
template struct CountStep<CountKind::LabelUnion, CountLabelUnionFields>;
template struct CountStep<CountKind::TypedEdge, CountTypedEdgeFields>;
template struct CountStep<CountKind::AnchoredEdges, CountAnchoredEdgesFields>;

std::string ChainPathCount::label() const {
  return "FusedChainPathCount (k=" + std::to_string(chain_hops(*pattern)) + ")";
}
void ChainPathCount::render(std::string& out) const {
  render_detail::Rec(out, "FusedChainPathCount")
      .f("pattern", pattern)
      .f("overlapping_types", overlapping_types)
      .f("alias", alias);
}

std::string ChainDistinctCount::label() const {
  // The brackets around the conditional keep it apart from the concatenation, which binds tighter.
  // Two hops with a group key give `(k=2, grouped)`.
  return "FusedChainDistinctCount (k=" + std::to_string(chain_hops(*pattern)) + (group ? ", grouped" : "") + ")";
}
void ChainDistinctCount::render(std::string& out) const {
  render_detail::Rec(out, "FusedChainDistinctCount")
      .f("pattern", pattern)
      .f("target", target)
      .f("alias", alias)
      .f("group", group);
}

std::string ChainGroupedPathCount::label() const {
  return "FusedChainGroupedPathCount (k=" + std::to_string(chain_hops(*pattern)) + ")";
}
void ChainGroupedPathCount::render(std::string& out) const {
  render_detail::Rec(out, "FusedChainGroupedPathCount").f("pattern", pattern).f("alias", alias).f("group", group);
}

std::string NodeScanAggregate::label() const { return with_filter("FusedNodeScanAggregate", where_predicate.has_value()); }
void NodeScanAggregate::render(std::string& out) const {
  render_detail::Rec(out, "FusedNodeScanAggregate")
      .f("match", match)
      .f("where_predicate", where_predicate)
      .f("projection", projection);
}

std::string NodeScanTopK::label() const {
  // Here k is the number of rows kept, not a hop count as in the chain labels: a limit of 10 with
  // a condition gives `FusedNodeScanTopK (k=10) +filter`.
  return with_filter("FusedNodeScanTopK (k=" + std::to_string(limit) + ")", where_predicate.has_value());
}
void NodeScanTopK::render(std::string& out) const {
  render_detail::Rec(out, "FusedNodeScanTopK")
      .f("match", match)
      .f("where_predicate", where_predicate)
      .f("projection", projection)
      .f("sort_keys", sort_keys)
      .f("limit", limit);
}

std::string SpatialJoin::label() const { return "SpatialJoin :" + container_type + " ⊇ :" + probe_type; }
void SpatialJoin::render(std::string& out) const {
  render_detail::Rec(out, "SpatialJoin")
      .f("container_var", container_var)
      .f("probe_var", probe_var)
      .f("container_type", container_type)
      .f("probe_type", probe_type)
      .f("probe_kind", probe_kind)
      .f("remainder", remainder);
}

std::string ValidAtJoinClause::label() const {
  // The suffix depends on whether a count alias is present, not on its text.
  return "FusedValidAtJoin :" + join.label + (join.count_alias ? " (counted)" : "");
}
void ValidAtJoinClause::render(std::string& out) const { render_detail::tuple(out, "FusedValidAtJoin", join); }

std::string VarLengthPathCount::label() const {
  // The size is tested before the middle element is read, and `get_if` yields null when that
  // element is no relationship. Either way the label falls back to the bare name, as it does for a
  // relationship without a length range.
  const auto* edge = pattern->elements.size() == 3 ? std::get_if<EdgePattern>(&pattern->elements[1].v) : nullptr;
  if (edge == nullptr || !edge->var_length) return "FusedVarLengthPathCount";
  // A range stored as 1 and 3 is shown as `(*1..3)`.
  return "FusedVarLengthPathCount (*" + std::to_string(edge->var_length->first) + ".." +
         std::to_string(edge->var_length->second) + ")";
}

void VarLengthPathCount::render(std::string& out) const {
  render_detail::Rec(out, "FusedVarLengthPathCount").f("pattern", pattern).f("alias", alias);
}

}  // namespace tessel::graph::languages::cypher::fused
