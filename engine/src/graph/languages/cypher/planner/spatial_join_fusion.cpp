/*
 * Turns two single-node patterns tied by a containment condition into one spatial join step,
 * editing the plan's step list in place. At each step the form with both patterns in one MATCH is
 * tried first, then the form with two MATCH steps. Both check the patterns, the condition, the
 * roles of the nodes and the labels' spatial configuration before they change anything, so a
 * refusal leaves the plan as it was. Conditions other than the containment test travel in the
 * join's remainder.
 */
#include "graph/languages/cypher/planner/spatial_join_fusion.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/languages/cypher/planner/fusion_shapes.hpp"
#include "graph/languages/cypher/planner/inline_conditions.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

struct LabelledNode {
  std::string variable;
  std::string label;
  // The node's inline conditions (among them those the WHERE push-down moved there), which the join tests
  // in its remainder.
  std::vector<Predicate> conditions;
};

// The containment call taken apart: `container` is the first argument, `probe` the second, or the
// variable inside centroid(). `remainder` is the other side of the AND, and empty when the call
// was the whole condition.
struct ContainsMatch {
  std::string container;
  std::string probe;
  SpatialProbeKind kind = SpatialProbeKind::Location;
  std::optional<Predicate> remainder;
};

// One named, labelled node and nothing else. Its inline conditions and those moved into it (`hints`, the
// pattern's) go to the remainder; one made from the row stops the fusion, since the remainder is tested once
// both nodes are bound.
std::optional<LabelledNode> spatial_node_pattern(const Pattern& pattern, PatternHints hints,
                                                 const dir_graph::DirGraph& graph) {
  if (pattern.elements.size() != 1) return std::nullopt;
  const NodePattern* node = node_at(pattern, 0);
  // The join names each node by variable and finds it by label, so a pattern lacking either cannot
  // take part.
  if (node == nullptr || !node->variable || !node->node_type) return std::nullopt;
  // The join has room for one label per node.
  if (node_pattern_uses_secondary_labels(graph, *node)) return std::nullopt;
  auto conditions = inline_conditions_as_predicates(*node, hints.conditions_of(0));
  if (!conditions) return std::nullopt;
  return LabelledNode{*node->variable, *node->node_type, std::move(*conditions)};
}

const std::string* plain_variable(const Expression& e) {
  const auto* v = e.as<expr::Variable>();
  return v != nullptr ? &v->name : nullptr;
}

// contains(x, y) or contains(x, centroid(y)) written as a bare condition, which the parser gives as
// `contains(...) <> false`.
std::optional<ContainsMatch> bare_contains(const Predicate& predicate) {
  const auto* cmp = predicate.as<pred::Comparison>();
  if (cmp == nullptr || cmp->op != ComparisonOp::NotEquals) return std::nullopt;
  const auto* literal = cmp->right->as<expr::Literal>();
  // The kind is checked before the value is read as a boolean. `contains(a, b) <> false` passes,
  // while `<> true` or a comparison with another operator is left to the ordinary filter.
  if (literal == nullptr || !literal->value.is(datatypes::ValueKind::Boolean) || literal->value.as_boolean())
    return std::nullopt;
  const auto* call = cmp->left->as<expr::FunctionCall>();
  if (call == nullptr || call->name != "contains" || call->distinct || call->args.size() != 2) return std::nullopt;
  // Both arguments must lead to plain variables, since the join works on whole nodes; a property
  // or another call as the container gives no match.
  const std::string* container = plain_variable(call->args[0]);
  if (container == nullptr) return std::nullopt;
  ContainsMatch out;
  out.container = *container;
  if (const std::string* probe = plain_variable(call->args[1])) {
    out.probe = *probe;
  } else if (const auto* inner = call->args[1].as<expr::FunctionCall>();
             inner != nullptr && inner->name == "centroid" && !inner->distinct && inner->args.size() == 1 &&
             plain_variable(inner->args[0]) != nullptr) {
    out.probe = *plain_variable(inner->args[0]);
    out.kind = SpatialProbeKind::Centroid;
  } else {
    return std::nullopt;
  }
  // A node tested against itself is no pair. This also means that two patterns sharing one
  // variable never get roles in fuse_one_match, which has no check of its own for that.
  if (out.container == out.probe) return std::nullopt;
  return out;
}

// The containment condition alone, or one side of a top-level AND (the other side is the remainder).
std::optional<ContainsMatch> find_contains_predicate(const Predicate& predicate) {
  if (auto whole = bare_contains(predicate)) return whole;
  // Only one level of AND is opened. `p AND contains(a, b)` leaves `p` as the remainder, but in
  // `(contains(a, b) AND p) AND q` neither side is the bare call, so nothing is found. With a
  // containment call on both sides the left one drives the join and the right one becomes the
  // remainder.
  const auto* both = predicate.as<pred::And>();
  if (both == nullptr) return std::nullopt;
  if (auto left = bare_contains(*both->left)) {
    left->remainder = *both->right;
    return left;
  }
  if (auto right = bare_contains(*both->right)) {
    right->remainder = *both->left;
    return right;
  }
  return std::nullopt;
}

bool spatial_labels_ready(const dir_graph::DirGraph& graph, const std::string& container, const std::string& probe,
                          SpatialProbeKind kind) {
  const auto& configs = dir_graph::graph_catalogue(graph).spatial_configs();
  const auto c = configs.find(container);
  const auto p = configs.find(probe);
  // The container's label needs a geometry in either case. The probe's label needs a geometry for
  // a centroid and a location otherwise; a label without a spatial configuration refuses the
  // fusion.
  if (c == configs.end() || p == configs.end() || !c->second.geometry) return false;
  return kind == SpatialProbeKind::Centroid ? p->second.geometry.has_value() : p->second.location.has_value();
}

bool match_qualifies(const PlanStep& step) {
  const KeptMatch match = step.kept_required_match();
  // The fused step replaces the MATCH and join_of carries over none of these: a path assignment, a
  // WHERE held by the MATCH itself or any hint besides element conditions would be lost.
  return match && match->path_assignments.empty() && match->where == nullptr &&
         step.match_hints.only_element_conditions();
}

// The roles the call gives the two nodes, when its variables are exactly theirs.
std::optional<std::pair<LabelledNode, LabelledNode>> roles(const ContainsMatch& found, const LabelledNode& a,
                                                           const LabelledNode& b) {
  // The container comes first in the pair, whatever the order of the patterns: `MATCH (a:A), (b:B)
  // WHERE contains(b, a)` gives {b, a}.
  if (found.container == a.variable && found.probe == b.variable) return std::pair{a, b};
  if (found.container == b.variable && found.probe == a.variable) return std::pair{b, a};
  return std::nullopt;
}

// The nodes' inline conditions come first in the remainder: they are what the WHERE said before the push-down.
fused::SpatialJoin join_of(const std::pair<LabelledNode, LabelledNode>& r, SpatialProbeKind kind,
                           std::optional<Predicate> remainder) {
  std::vector<Predicate> conditions = r.first.conditions;
  conditions.insert(conditions.end(), r.second.conditions.begin(), r.second.conditions.end());
  remainder = conjunction(std::move(conditions), std::move(remainder));
  fused::SpatialJoin join{r.first.variable, r.second.variable, r.first.label, r.second.label, kind, std::nullopt};
  // With no inline conditions and nothing left of the WHERE, the join keeps an empty remainder.
  if (remainder) join.remainder = Owned<Predicate>(std::move(*remainder));
  return join;
}

// MATCH (a:A), (b:B) WHERE contains(a, b) ...
bool fuse_one_match(std::vector<PlanStep>& clauses, std::size_t i, const dir_graph::DirGraph& graph) {
  const KeptMatch match = clauses[i].kept_required_match();
  if (!match || !match_qualifies(clauses[i]) || match->patterns.size() != 2 || i + 1 >= clauses.size())
    return false;
  // The WHERE must directly follow the MATCH, because the containment condition is looked for
  // there alone.
  if (!clauses[i + 1].keeps<WhereClause>()) return false;
  const Predicate& where = *clauses[i + 1].kept_condition();
  const auto a = spatial_node_pattern(match->patterns[0], pattern_hints_of(clauses[i].match_hints, 0), graph);
  const auto b = spatial_node_pattern(match->patterns[1], pattern_hints_of(clauses[i].match_hints, 1), graph);
  if (!a || !b) return false;
  auto found = find_contains_predicate(where);
  if (!found) return false;
  const auto r = roles(*found, *a, *b);
  if (!r || !spatial_labels_ready(graph, r->first.label, r->second.label, found->kind)) return false;
  // Built in full before the erase and the overwrite, which destroy the steps that the match and
  // the WHERE refer to.
  fused::SpatialJoin join = join_of(*r, found->kind, std::move(found->remainder));
  clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(i + 1));
  clauses[i] = PlanStep(std::move(join));
  return true;
}

// MATCH (a:A) [WHERE p] MATCH (b:B) WHERE contains(a, centroid(b)) ...
bool fuse_two_matches(std::vector<PlanStep>& clauses, std::size_t i, const dir_graph::DirGraph& graph) {
  const KeptMatch first = clauses[i].kept_required_match();
  if (!first || !match_qualifies(clauses[i]) || first->patterns.size() != 1) return false;
  std::size_t second_at = i + 1;
  const Predicate* middle = nullptr;
  // A WHERE between the two MATCH steps is optional; passing over it moves second_at on by one.
  if (second_at < clauses.size() && clauses[second_at].keeps<WhereClause>())
    middle = clauses[second_at++].kept_condition();
  // Covers both the second MATCH and the WHERE that has to follow it.
  if (second_at + 1 >= clauses.size()) return false;
  const KeptMatch second = clauses[second_at].kept_required_match();
  if (!second || !match_qualifies(clauses[second_at]) || second->patterns.size() != 1) return false;
  if (!clauses[second_at + 1].keeps<WhereClause>()) return false;
  const Predicate& final_where = *clauses[second_at + 1].kept_condition();
  const auto a = spatial_node_pattern(first->patterns[0], pattern_hints_of(clauses[i].match_hints, 0), graph);
  const auto b = spatial_node_pattern(second->patterns[0], pattern_hints_of(clauses[second_at].match_hints, 0), graph);
  // A repeated variable would mean the node already bound by the first MATCH, not a second one to
  // join with.
  if (!a || !b || a->variable == b->variable) return false;
  auto found = find_contains_predicate(final_where);
  // This form takes the centroid test only; a plain contains(a, b) across two MATCH steps stays
  // unfused.
  if (!found || found->kind != SpatialProbeKind::Centroid) return false;
  const auto r = roles(*found, *a, *b);
  if (!r || !spatial_labels_ready(graph, r->first.label, r->second.label, SpatialProbeKind::Centroid)) return false;
  std::optional<Predicate> remainder = std::move(found->remainder);
  if (middle != nullptr) {
    // The middle WHERE goes ahead of what is left of the final one: `WHERE p` and then `WHERE
    // contains(a, centroid(b)) AND q` give `p AND q`. It is copied, since `middle` points into a
    // step about to be erased.
    remainder = remainder ? Predicate{pred::And{Owned<Predicate>(*middle), Owned<Predicate>(std::move(*remainder))}}
                          : *middle;
  }
  fused::SpatialJoin join = join_of(*r, SpatialProbeKind::Centroid, std::move(remainder));
  // Removes everything after step i up to and including the final WHERE. For i = 0 with a middle
  // WHERE, second_at is 2 and steps 1 to 3 go; without one, second_at is 1 and steps 1 and 2 go.
  clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(i + 1),
                clauses.begin() + static_cast<std::ptrdiff_t>(second_at + 2));
  clauses[i] = PlanStep(std::move(join));
  return true;
}

}  // namespace

void fuse_spatial_join(Plan& query, const PassContext& context) {
  std::vector<PlanStep>& clauses = query.steps;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    // A refusal by the first form changes nothing, so i still names the same step for the second.
    if (!fuse_one_match(clauses, i, context.graph)) fuse_two_matches(clauses, i, context.graph);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
