#include "graph/languages/cypher/planner/aggregate_fusion.hpp"

#include <algorithm>
#include <set>

#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/planner/fusion_shapes.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

struct PatternEnds {
  const std::optional<std::string>* a = nullptr;  // first node's variable
  const std::optional<std::string>* r = nullptr;  // first relationship's variable
  const std::optional<std::string>* b = nullptr;  // last node's variable
};

// One pattern of three elements (node, plain relationship, node) or, where allowed, five (a two-hop chain whose
// second hop and far nodes carry no inline properties), with distinct variables and at least one named end.
std::optional<PatternEnds> short_pattern_ends(const dir_graph::DirGraph& graph, const Pattern& pattern,
                                              bool allow_five) {
  const std::size_t n = pattern.elements.size();
  if (n != 3 && !(n == 5 && allow_five)) return std::nullopt;
  std::set<std::string> names;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 2 == 0) {
      const NodePattern* node = node_at(pattern, i);
      if (node == nullptr || node_pattern_uses_secondary_labels(graph, *node)) return std::nullopt;
      if (i > 0 && n == 5 && node->properties && !node->properties->empty()) return std::nullopt;
      if (node->variable && !names.insert(*node->variable).second) return std::nullopt;
    } else {
      const EdgePattern* edge = edge_at(pattern, i);
      if (edge == nullptr || !edge_is_plain(*edge) || !edge->type_params.empty()) return std::nullopt;
      if (edge->variable && !names.insert(*edge->variable).second) return std::nullopt;
    }
  }
  PatternEnds ends{&node_at(pattern, 0)->variable, &edge_at(pattern, 1)->variable, &node_at(pattern, n - 1)->variable};
  if (!*ends.a && !*ends.b) return std::nullopt;
  return ends;
}

// The counts a fused group may ask for: count(*), count(o) (the far end, DISTINCT allowed) and count(r) (the
// relationship). All of them must count the same thing, since the operator hands every aggregate column one
// number: a DISTINCT count next to a plain one declines.
std::optional<bool> counted_items_distinct(const std::vector<ReturnItem>& items, const std::vector<std::size_t>& aggregates,
                                           const std::optional<std::string>& far, const std::optional<std::string>& edge) {
  std::optional<bool> distinct;
  for (const std::size_t at : aggregates) {
    const auto* call = items[at].expression.as<expr::FunctionCall>();
    if (call == nullptr || call->name != "count" || call->args.size() != 1) return std::nullopt;
    bool this_distinct = false;
    if (call->args[0].as<expr::Star>() != nullptr) {
      if (call->distinct) return std::nullopt;
    } else {
      const auto* v = call->args[0].as<expr::Variable>();
      if (v == nullptr) return std::nullopt;
      if (far && v->name == *far) {
        this_distinct = call->distinct;
      } else if (edge && v->name == *edge && !call->distinct) {
      } else {
        return std::nullopt;
      }
    }
    if (distinct && *distinct != this_distinct) return std::nullopt;
    distinct = this_distinct;
  }
  return distinct;
}

bool node_has_id_anchor(const NodePattern& node) {
  if (node.node_type || !node.properties) return false;
  const auto it = node.properties->find("id");
  if (it == node.properties->end()) return false;
  return std::holds_alternative<matcher::Equals>(it->second.v) ||
         std::holds_alternative<matcher::EqualsParam>(it->second.v);
}

// An unlabelled node anchored by id that the grouping does not name: the ordinary matcher starts from the id
// index there, which beats counting from every group node.
bool id_anchor_outside_group_keys(const Pattern& pattern, const std::vector<ReturnItem>& items) {
  std::set<std::string> keyed;
  for (const ReturnItem& item : items) {
    if (contains_aggregate(item.expression)) continue;
    if (const std::string* v = item_variable(item.expression)) keyed.insert(*v);
  }
  for (const PatternElement& element : pattern.elements) {
    const auto* node = std::get_if<NodePattern>(&element.v);
    if (node == nullptr || !node_has_id_anchor(*node)) continue;
    if (!node->variable || !keyed.contains(*node->variable)) return true;
  }
  return false;
}

// A DISTINCT count from every node of the graph costs a set per node: fused only when the group node is
// narrowed by a label or inline properties.
bool group_node_is_constrained(const Pattern& pattern, const std::string& group) {
  const NodePattern* first = node_at(pattern, 0);
  const NodePattern* last = node_at(pattern, pattern.elements.size() - 1);
  const NodePattern* node = first->variable == group ? first : last;
  return node->node_type || (node->properties && !node->properties->empty());
}

struct GroupShape {
  bool distinct_count = false;
};

// The grouping and counting items of a RETURN or WITH over the pattern, when a fused operator can produce
// them. `property_keys` admits v.prop keys (the RETURN form over three elements).
std::optional<GroupShape> group_shape(const dir_graph::DirGraph& graph, const Pattern& pattern,
                                      const std::vector<ReturnItem>& items, bool allow_five, bool property_keys) {
  // Asked of nearly every statement planned, most of which aggregate nothing.
  if (std::none_of(items.begin(), items.end(),
                   [](const ReturnItem& item) { return contains_aggregate(item.expression); }))
    return std::nullopt;
  const auto ends = short_pattern_ends(graph, pattern, allow_five);
  if (!ends) return std::nullopt;
  std::vector<std::size_t> aggregates;
  std::optional<std::string> group;
  bool variable_key = false;
  bool property_key = false;
  std::set<std::string> columns;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Two items under one column name leave the unfused projection to decide which wins.
    if (!columns.insert(return_item_column_name(items[i])).second) return std::nullopt;
    if (contains_aggregate(items[i].expression)) {
      aggregates.push_back(i);
      continue;
    }
    const std::string* v = item_variable(items[i].expression);
    if (v == nullptr || (group && *group != *v)) return std::nullopt;
    group = *v;
    if (items[i].expression.as<expr::Variable>()) variable_key = true;
    else property_key = true;
  }
  if (!group || aggregates.empty()) return std::nullopt;
  if (property_key && (!property_keys || variable_key)) return std::nullopt;
  const std::optional<std::string>* far = nullptr;
  if (*ends->a && **ends->a == *group) far = ends->b;
  else if (*ends->b && **ends->b == *group) far = ends->a;
  else return std::nullopt;
  const auto distinct = counted_items_distinct(items, aggregates, *far, *ends->r);
  if (!distinct) return std::nullopt;
  if (*distinct && property_key) return std::nullopt;
  if (id_anchor_outside_group_keys(pattern, items)) return std::nullopt;
  if (*distinct && !group_node_is_constrained(pattern, *group)) return std::nullopt;
  return GroupShape{*distinct};
}

// The RETURN item an ORDER BY key names among the aggregates: by alias for a plain variable, else (and also)
// by the key's Cypher text.
std::optional<std::uint64_t> ordered_aggregate_item(const StepProjection& ret, const Expression& key) {
  const auto* var = key.as<expr::Variable>();
  const std::string text = column_text(key);
  for (std::size_t i = 0; i < ret.items.size(); ++i) {
    const ReturnItem& item = ret.items[i];
    if (!contains_aggregate(item.expression)) continue;
    if (var && item.alias && *item.alias == var->name) return i;
    if (column_text(item.expression) == text) return i;
  }
  return std::nullopt;
}

void fuse_return_order_limit(std::vector<PlanStep>& clauses) {
  for (std::size_t i = 0; i + 2 < clauses.size(); ++i) {
    auto* fused = clauses[i].as<fused::MatchReturnAggregate>();
    const KeptOrder order = clauses[i + 1].kept_order();
    const Expression* limit = clauses[i + 2].kept_limit();
    if (fused == nullptr || !order || limit == nullptr || order->items.empty() || fused->projection->condition)
      continue;
    const auto item = ordered_aggregate_item(*fused->projection, *order->items.front().expression);
    const auto n = positive_literal_limit(*limit);
    if (!item || !n) continue;
    const AggregateOrder cut{*item, !order->items.front().ascending, *n};
    if (order->items.size() == 1) {
      fused->top_k = cut;
      clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    clauses.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    } else {
      fused->candidate_emit = cut;
    }
  }
}

}  // namespace

void fuse_match_return_aggregate(Plan& query, const PassContext& context) {
  auto& clauses = query.steps;
  if (clauses.size() >= 2) {
    const KeptMatch match = clauses[0].kept_required_match();
    const KeptProjection ret = clauses[1].kept_return();
    if (match && ret && match_is_fusable(match, clauses[0].match_hints) && !ret->distinct && ret->having == nullptr) {
      const Pattern& pattern = match->patterns.front();
      std::optional<GroupShape> shape;
      if (ret->items.size() == 1 && is_count_of(ret->items.front().expression, std::nullopt)) {
        if (short_pattern_ends(context.graph, pattern, !context.guarded) &&
            !id_anchor_outside_group_keys(pattern, ret->items))
          shape = GroupShape{false};
      } else {
        shape = group_shape(context.graph, pattern, ret->items, !context.guarded, true);
      }
      if (shape) {
        fused::MatchReturnAggregate fused{step_match_of(*match), step_projection_of(*ret), std::nullopt, std::nullopt,
                                          shape->distinct_count, std::nullopt};
        clauses.erase(clauses.begin(), clauses.begin() + 2);
        clauses.insert(clauses.begin(), PlanStep(std::move(fused)));
      }
    }
  }
  fuse_return_order_limit(clauses);
}

void fuse_match_with_aggregate(Plan& query, const PassContext& context) {
  auto& clauses = query.steps;
  if (clauses.size() < 2) return;
  const KeptMatch match = clauses[0].kept_required_match();
  const KeptProjection with = clauses[1].kept_with();
  if (!match || !with || !match_is_fusable(match, clauses[0].match_hints) || with->distinct || with->items.empty()) return;
  for (const ReturnItem& item : with->items) {
    if (!contains_aggregate(item.expression) && item.expression.as<expr::Variable>() == nullptr) return;
  }
  const Pattern& pattern = match->patterns.front();
  const NodePattern* last = node_at(pattern, 2);
  if (pattern.elements.size() != 3 || last == nullptr || (last->properties && !last->properties->empty())) return;
  const auto shape = group_shape(context.graph, pattern, with->items, false, false);
  if (!shape) return;
  fused::MatchWithAggregate fused{step_match_of(*match), step_projection_of(*with), std::nullopt, shape->distinct_count,
                                 std::nullopt};
  clauses.erase(clauses.begin(), clauses.begin() + 2);
  clauses.insert(clauses.begin(), PlanStep(std::move(fused)));
}

void fuse_match_with_aggregate_top_k(Plan& query, const PassContext&) {
  auto& clauses = query.steps;
  for (std::size_t i = 0; i + 3 < clauses.size(); ++i) {
    auto* fused = clauses[i].as<fused::MatchWithAggregate>();
    const KeptProjection ret = clauses[i + 1].kept_return();
    const KeptOrder order = clauses[i + 2].kept_order();
    const Expression* limit = clauses[i + 3].kept_limit();
    // A WITH ... WHERE filters the groups after they are counted: trimming before it would leave fewer rows
    // than the LIMIT asks for whenever a kept group fails the WHERE.
    if (!fused || fused->top_k || !ret || !order || !limit || fused->projection->condition || ret->distinct ||
        ret->having != nullptr || order->items.size() != 1)
      continue;
    std::optional<std::string> count_name;
    std::set<std::string> outputs;
    std::set<std::string> grouping;
    bool one_aggregate = true;
    for (const ReturnItem& item : fused->projection->items) {
      const std::string name = return_item_column_name(item);
      outputs.insert(name);
      if (contains_aggregate(item.expression)) {
        one_aggregate = one_aggregate && !count_name;
        count_name = name;
      } else if (const std::string* v = item_variable(item.expression)) {
        grouping.insert(*v);
      }
    }
    if (!one_aggregate || !count_name) continue;
    bool returnable = true;
    for (const ReturnItem& item : ret->items) {
      if (const auto* v = item.expression.as<expr::Variable>()) returnable = returnable && outputs.contains(v->name);
      else if (const auto* p = item.expression.as<expr::PropertyAccess>()) returnable = returnable && grouping.contains(p->variable);
      else returnable = false;
    }
    const auto* key = order->items.front().expression->as<expr::Variable>();
    const auto n = positive_literal_limit(*limit);
    if (!returnable || key == nullptr || key->name != *count_name || !n) continue;
    fused->top_k = AggregateTopK{*n, !order->items.front().ascending};
  }
}

}  // namespace tessel::graph::languages::cypher::planner
