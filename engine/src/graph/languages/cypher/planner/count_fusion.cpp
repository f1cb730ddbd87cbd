/*
 * Replaces a leading MATCH and RETURN that only count with one fused step. Both passes get the
 * shared shape from count_statement and then read through pointers taken from the first two steps,
 * so replace_prefix, which erases those steps, has to come last. The anchored pass decides from
 * the pattern alone, while the other also asks the graph what it has recorded, through node_count
 * for a pattern of one element and edge_count for three. A refusal returns before anything is
 * replaced and leaves the plan as written.
 */
#include "graph/languages/cypher/planner/count_fusion.hpp"

#include <algorithm>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/planner/fusion_shapes.hpp"
#include "graph/schema/connection_type_info.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {


// The shape both passes start from: MATCH of one pattern, then a plain RETURN.
const ReturnClause* count_statement(const std::vector<PlanStep>& clauses, const Pattern** pattern) {
  if (clauses.size() < 2) return nullptr;
  const auto* match = clauses[0].as<MatchClause>();
  const auto* ret = clauses[1].as<ReturnClause>();
  // The fused steps are given column names but no DISTINCT or HAVING, so a RETURN with either is
  // refused. `*pattern` is written only on success.
  if (!match || !ret || !match_is_fusable(*match, clauses[0].match_hints) || ret->distinct || ret->having) return nullptr;
  *pattern = &match->patterns.front();
  return ret;
}

// Needs at least two steps, which count_statement has checked. MATCH, RETURN, ORDER BY becomes the
// fused step followed by ORDER BY; pointers into the old steps must not be used afterwards.
void replace_prefix(std::vector<PlanStep>& clauses, PlanStep fused) {
  clauses.erase(clauses.begin(), clauses.begin() + 2);
  clauses.insert(clauses.begin(), std::move(fused));
}

// Keeps the first occurrence of each name in the order written: A, B, A gives A, B. The set holds
// views into `names`, which outlives it.
std::vector<std::string> without_repeats(const std::vector<std::string>& names) {
  hashing::FlatHashSet<std::string_view> seen;
  std::vector<std::string> out;
  for (const std::string& name : names)
    if (seen.insert(name).second) out.push_back(name);
  return out;
}

// An end node agrees with what the graph recorded for the relationship type when it is unconstrained, or when
// its only constraint is a label and the type was only ever seen with that one label at this end.
bool end_agrees(const NodePattern& node, const hashing::FlatHashSet<std::string>* recorded) {
  if (node_is_unconstrained(node)) return true;
  if (!node.node_type || !node.extra_labels.empty() || node.alt_labels || !node.label_params.empty() ||
      (node.properties && !node.properties->empty()) || recorded == nullptr)
    return false;
  // The size test comes first because begin() of an empty set must not be read. With Person and
  // Company both recorded, a Person end is refused, since the type's total would include the
  // Company relationships.
  return recorded->size() == 1 && *recorded->begin() == *node.node_type;
}

bool is_type_of(const Expression& e, const std::optional<std::string>& edge) {
  const auto* call = e.as<expr::FunctionCall>();
  if (call == nullptr || call->name != "type" || call->distinct || call->args.size() != 1 || !edge) return false;
  const auto* v = call->args[0].as<expr::Variable>();
  return v != nullptr && v->name == *edge;
}

// Recognises a grouping key that amounts to the node's type, either a label-like property or
// labels(n). `*as_list` may be written even when the result is false, so it counts only after a
// true result.
bool is_label_key(const dir_graph::DirGraph& graph, const Expression& e, const std::optional<std::string>& node,
                  bool* as_list) {
  if (!node) return false;
  if (const auto* p = e.as<expr::PropertyAccess>()) {
    *as_list = false;
    // These names stand for the type only while no node type has a label-like property of its own,
    // which would otherwise be the value to group by.
    return p->variable == *node && (p->property == "type" || p->property == "node_type" || p->property == "label") &&
           !graph_any_type_has_label_like_property(graph);
  }
  const auto* call = e.as<expr::FunctionCall>();
  if (call == nullptr || call->name != "labels" || call->distinct || call->args.size() != 1) return false;
  const auto* v = call->args[0].as<expr::Variable>();
  *as_list = true;
  // With secondary labels in the graph, labels(n) could list more than the node's type, and groups
  // by type would no longer match it.
  return v != nullptr && v->name == *node && !graph_has_secondary_labels(graph);
}

std::optional<PlanStep> node_count(const dir_graph::DirGraph& graph, const NodePattern& node, const ReturnClause& ret) {
  if ((node.properties && !node.properties->empty()) || !node.extra_labels.empty() || !node.label_params.empty())
    return std::nullopt;
  const auto& items = ret.items;
  // Only a node without any label can be grouped by type here; a labelled one with two items fails
  // the single-item test below.
  if (!node.node_type && !node.alt_labels && items.size() == 2) {
    // The count and its key may come in either order: for RETURN n.type, count(n) the second round
    // matches, with count_at 1 and the key at 0.
    for (std::size_t count_at = 0; count_at < 2; ++count_at) {
      const ReturnItem& count = items[count_at];
      const ReturnItem& key = items[1 - count_at];
      bool as_list = false;
      if (is_count_of(count.expression, node.variable) && is_label_key(graph, key.expression, node.variable, &as_list))
        return PlanStep(fused::CountByType{return_item_column_name(key), return_item_column_name(count), as_list});
    }
    return std::nullopt;
  }
  if (items.size() != 1 || !is_count_of(items[0].expression, node.variable)) return std::nullopt;
  const std::string alias = return_item_column_name(items[0]);
  if (node.alt_labels) {
    std::vector<std::string> labels = without_repeats(*node.alt_labels);
    if (labels.empty()) return std::nullopt;
    // A label in use as a secondary one may sit on nodes of another type, which a count by type
    // would miss. One such label refuses the whole union.
    if (graph_has_secondary_labels(graph)) {
      for (const std::string& label : labels)
        if (graph_secondary_labels(graph).contains(storage::InternedKey::from_name(label))) return std::nullopt;
    }
    // A label also given as the plain label is already among the alternatives the parser wrote.
    return PlanStep(fused::CountLabelUnion{std::move(labels), alias});
  }
  if (node.node_type) {
    if (graph_has_secondary_labels(graph) &&
        graph_secondary_labels(graph).contains(storage::InternedKey::from_name(*node.node_type)))
      return std::nullopt;
    return PlanStep(fused::CountTypedNode{*node.node_type, alias});
  }
  return PlanStep(fused::CountAll{alias});
}

std::optional<PlanStep> edge_count(const dir_graph::DirGraph& graph, const Pattern& pattern, const ReturnClause& ret) {
  const NodePattern* first = node_at(pattern, 0);
  const EdgePattern* edge = edge_at(pattern, 1);
  const NodePattern* last = node_at(pattern, 2);
  if (!first || !edge || !last || !edge_is_plain(*edge) || edge->connection_types || !edge->type_params.empty())
    return std::nullopt;
  // Only a typed relationship may be undirected, as the untyped steps built below carry no
  // direction.
  if (!edge->connection_type && edge->direction == EdgeDirection::Both) return std::nullopt;
  // A name given twice ties two places of the pattern together (a self-loop), which no count of the graph's
  // relationships answers. Compared in place: nearly every statement planned has such a pattern and no count.
  const auto same = [](const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Both names must be present: two empty optionals compare equal, and two unnamed places would
    // then look tied together.
    return a && b && *a == *b;
  };
  if (same(first->variable, edge->variable) || same(first->variable, last->variable) ||
      same(edge->variable, last->variable))
    return std::nullopt;
  const auto& items = ret.items;
  if (edge->connection_type) {
    if (items.size() != 1) return std::nullopt;
    const Expression& e = items[0].expression;
    // Each match binds both nodes and the relationship, so counting whichever of the three gives
    // the same number.
    if (!is_count_of(e, first->variable) && !is_count_of(e, edge->variable) && !is_count_of(e, last->variable))
      return std::nullopt;
    // A label at an end is acceptable only if the recorded end types show that it filters nothing
    // out; without such a record the count is refused.
    if (!node_is_unconstrained(*first) || !node_is_unconstrained(*last)) {
      if (!graph_connection_type_metadata(graph)) return std::nullopt;
      const auto it = graph_connection_type_metadata(graph)->find(*edge->connection_type);
      if (it == graph_connection_type_metadata(graph)->end()) return std::nullopt;
      const auto& sources = it->second.source_types;
      const auto& targets = it->second.target_types;
      bool agrees = false;
      switch (edge->direction) {
        case EdgeDirection::Outgoing: agrees = end_agrees(*first, &sources) && end_agrees(*last, &targets); break;
        // The written first node is the target here: in (a:Person)<-[:KNOWS]-(b), Person is
        // checked against the recorded targets.
        case EdgeDirection::Incoming: agrees = end_agrees(*first, &targets) && end_agrees(*last, &sources); break;
        // Either node may be at either end, so both must agree with both sets. With sources
        // {Person} and targets {Company}, (a:Person)-[:WORKS_AT]-(b) is refused, because Person is
        // not the recorded target.
        case EdgeDirection::Both:
          agrees = end_agrees(*first, &sources) && end_agrees(*last, &targets) && end_agrees(*first, &targets) &&
                   end_agrees(*last, &sources);
          break;
      }
      if (!agrees) return std::nullopt;
    }
    return PlanStep(fused::CountTypedEdge{*edge->connection_type, return_item_column_name(items[0]),
                                        edge->direction == EdgeDirection::Both});
  }
  // Without a relationship type there is no record to check a label against, so both ends must be
  // free.
  if (!node_is_unconstrained(*first) || !node_is_unconstrained(*last)) return std::nullopt;
  if (items.size() == 1 && is_count_of(items[0].expression, edge->variable))
    return PlanStep(fused::CountAllEdges{return_item_column_name(items[0])});
  if (items.size() != 2) return std::nullopt;
  for (std::size_t count_at = 0; count_at < 2; ++count_at) {
    const ReturnItem& count = items[count_at];
    const ReturnItem& key = items[1 - count_at];
    if (is_count_of(count.expression, edge->variable) && is_type_of(key.expression, edge->variable))
      return PlanStep(fused::CountEdgesByType{return_item_column_name(key), return_item_column_name(count)});
  }
  return std::nullopt;
}

}  // namespace

void fuse_anchored_edge_count(Plan& query, const PassContext&) {
  const Pattern* pattern = nullptr;
  const ReturnClause* ret = count_statement(query.steps, &pattern);
  if (ret == nullptr || pattern->elements.size() != 3 || ret->items.size() != 1) return;
  const NodePattern* first = node_at(*pattern, 0);
  const EdgePattern* edge = edge_at(*pattern, 1);
  const NodePattern* last = node_at(*pattern, 2);
  if (!first || !edge || !last || !edge_is_plain(*edge) || edge->direction == EdgeDirection::Both ||
      !edge->type_params.empty())
    return;
  const Value* anchor = nullptr;
  const NodePattern* counted = nullptr;
  AnchorDirection direction = AnchorDirection::Outgoing;
  const bool outgoing = edge->direction == EdgeDirection::Outgoing;
  // The direction is seen from the anchored node, not from the pattern's start. In (n)-[:R]->(m
  // {id: 5}) with count(n), the anchor m is last, so its Incoming relationships are counted; in (a
  // {id: 5})-[:R]->(b) with count(b) they are a's Outgoing ones.
  if (node_is_bare_named(*first) && (anchor = id_anchor_value(*last)) != nullptr) {
    counted = first;
    direction = outgoing ? AnchorDirection::Incoming : AnchorDirection::Outgoing;
  } else if ((anchor = id_anchor_value(*first)) != nullptr && node_is_bare_named(*last)) {
    counted = last;
    direction = outgoing ? AnchorDirection::Outgoing : AnchorDirection::Incoming;
  } else {
    return;
  }
  if (!is_count_of(ret->items[0].expression, counted->variable)) return;
  // Left empty when the pattern names no type, which means relationships of every type. A list of
  // alternatives takes precedence over the single type and loses its repeats.
  std::optional<std::vector<std::string>> types;
  if (edge->connection_types && !edge->connection_types->empty()) types = without_repeats(*edge->connection_types);
  else if (edge->connection_type) types = std::vector<std::string>{*edge->connection_type};
  fused::CountAnchoredEdges fused{*anchor, direction, std::move(types), return_item_column_name(ret->items[0])};
  replace_prefix(query.steps, PlanStep(std::move(fused)));
}

void fuse_count_short_circuits(Plan& query, const PassContext& context) {
  const Pattern* pattern = nullptr;
  const ReturnClause* ret = count_statement(query.steps, &pattern);
  if (ret == nullptr) return;
  std::optional<PlanStep> fused;
  if (pattern->elements.size() == 1) {
    if (const NodePattern* node = node_at(*pattern, 0)) fused = node_count(context.graph, *node, *ret);
  } else if (pattern->elements.size() == 3) {
    fused = edge_count(context.graph, *pattern, *ret);
  }
  // Patterns of other lengths leave `fused` empty, and the plan stays unchanged.
  if (fused) replace_prefix(query.steps, std::move(*fused));
}

}  // namespace tessel::graph::languages::cypher::planner
