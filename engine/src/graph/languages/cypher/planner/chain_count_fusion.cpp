#include "graph/languages/cypher/planner/chain_count_fusion.hpp"

#include "hashing/flat_hash.hpp"

#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/planner/fusion_shapes.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

constexpr std::size_t kMinimumHops = 3;

// A matcher that reads another variable or an expression cannot be tested from the node alone.
bool reads_elsewhere(const std::optional<PropertyMatchers>& properties) {
  if (!properties) return false;
  for (const auto& [key, matcher] : *properties) {
    if (std::holds_alternative<matcher::EqualsVar>(matcher.v) ||
        std::holds_alternative<matcher::EqualsNodeProp>(matcher.v) ||
        std::holds_alternative<matcher::EqualsExpr>(matcher.v))
      return true;
  }
  return false;
}

// Node, relationship, node, ... with at least `minimum_hops` fixed-length hops, every element testable on its
// own, and no variable named twice.
bool chain_is_countable(const Pattern& pattern, std::size_t minimum_hops) {
  const auto& elements = pattern.elements;
  if (elements.size() % 2 == 0 || (elements.size() - 1) / 2 < minimum_hops) return false;
  hashing::FlatHashSet<std::string_view> names;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::optional<std::string>* variable = nullptr;
    if (i % 2 == 0) {
      const NodePattern* node = node_at(pattern, i);
      if (node == nullptr || !node->label_params.empty() || reads_elsewhere(node->properties)) return false;
      variable = &node->variable;
    } else {
      const EdgePattern* edge = edge_at(pattern, i);
      if (edge == nullptr || edge->var_length || !edge->type_params.empty() || reads_elsewhere(edge->properties))
        return false;
      variable = &edge->variable;
    }
    if (*variable && !names.insert(**variable).second) return false;
  }
  return true;
}

// Every hop typed and no type name twice among all hops, so that no relationship can serve two hops.
bool hops_are_disjoint(const Pattern& pattern) {
  hashing::FlatHashSet<std::string_view> types;
  for (std::size_t i = 1; i < pattern.elements.size(); i += 2) {
    const EdgePattern* edge = edge_at(pattern, i);
    if (edge->connection_types) {
      if (edge->connection_types->empty()) return false;
      for (const std::string& type : *edge->connection_types)
        if (!types.insert(type).second) return false;
    } else if (edge->connection_type) {
      if (!types.insert(*edge->connection_type).second) return false;
    } else {
      return false;
    }
  }
  return true;
}

// count(*) or the count of a variable the pattern names (never null on a matched row).
bool counts_paths(const Expression& e, const Pattern& pattern) {
  if (is_count_of(e, std::nullopt)) return true;
  const expr::FunctionCall* call = plain_count(e);
  if (call == nullptr) return false;
  const auto* v = call->args.front().as<expr::Variable>();
  if (v == nullptr) return false;
  for (std::size_t i = 0; i < pattern.elements.size(); ++i) {
    const std::optional<std::string>& name =
        i % 2 == 0 ? node_at(pattern, i)->variable : edge_at(pattern, i)->variable;
    if (name == v->name) return true;
  }
  return false;
}

// count(DISTINCT v) where v is the chain's last node.
bool counts_distinct_last(const Expression& e, const Pattern& pattern) {
  const auto* call = e.as<expr::FunctionCall>();
  if (call == nullptr || call->name != "count" || !call->distinct || call->args.size() != 1) return false;
  const auto* v = call->args.front().as<expr::Variable>();
  const std::optional<std::string>& last = node_at(pattern, pattern.elements.size() - 1)->variable;
  return v != nullptr && last && v->name == *last;
}

// The chain's last node variable itself, or one of its properties: the grouping the walk's last frontier gives.
bool keys_on_last_node(const Expression& e, const Pattern& pattern) {
  const std::optional<std::string>& last = node_at(pattern, pattern.elements.size() - 1)->variable;
  if (!last) return false;
  if (const auto* v = e.as<expr::Variable>()) return v->name == *last;
  if (const auto* p = e.as<expr::PropertyAccess>()) return p->variable == *last;
  return false;
}

// RETURN key, count(*) (either order) grouped on the chain's last node: one row per key with its path count.
void fuse_grouped_by_last_node(std::vector<PlanStep>& clauses, const Pattern& pattern, const ProjectionParts& ret) {
  for (std::size_t count_at = 0; count_at < 2; ++count_at) {
    const ReturnItem& key_item = ret.items[1 - count_at];
    const ReturnItem& count_item = ret.items[count_at];
    if (!counts_paths(count_item.expression, pattern) || !keys_on_last_node(key_item.expression, pattern)) continue;
    ChainGroupKey group{pattern.elements.size() - 1, key_item.expression, return_item_column_name(key_item),
                               count_at == 1};
    fused::ChainGroupedPathCount fused_clause{pattern, return_item_column_name(count_item), std::move(group)};
    clauses.clear();
    clauses.emplace_back(std::move(fused_clause));
    return;
  }
}

// Node, variable-length relationship, node, each testable on its own, no variable named twice, and the path
// variable, if any, naming this pattern as it matches (no shortest path).
bool var_length_is_countable(const MatchParts& match) {
  if (match.patterns.size() != 1 || match.where != nullptr || match.path_assignments.size() > 1) return false;
  if (!match.path_assignments.empty()) {
    const PathAssignment& path = match.path_assignments.front();
    if (path.pattern_index != 0 || path.is_shortest_path || path.all_shortest) return false;
  }
  const Pattern& pattern = match.patterns.front();
  if (pattern.elements.size() != 3) return false;
  const NodePattern* start = node_at(pattern, 0);
  const EdgePattern* edge = edge_at(pattern, 1);
  const NodePattern* end = node_at(pattern, 2);
  if (start == nullptr || edge == nullptr || end == nullptr || !edge->var_length || !edge->type_params.empty() ||
      !start->label_params.empty() || !end->label_params.empty() || reads_elsewhere(start->properties) ||
      reads_elsewhere(edge->properties) || reads_elsewhere(end->properties))
    return false;
  hashing::FlatHashSet<std::string_view> names;
  for (const std::optional<std::string>* name : {&start->variable, &edge->variable, &end->variable})
    if (*name && !names.insert(**name).second) return false;
  return match.path_assignments.empty() || !names.contains(match.path_assignments.front().variable);
}

// count(*), or the count of the path or of a variable of its pattern: none is null on a matched row.
bool counts_var_length_paths(const Expression& e, const MatchParts& match) {
  for (const PathAssignment& path : match.path_assignments)
    if (is_count_of(e, path.variable)) return true;
  return counts_paths(e, match.patterns.front());
}

// MATCH (a)-[*m..n]->(b) RETURN count(*), with the path named or not: the relationship-unique paths counted as
// the walk finds them.
bool fuse_var_length_path_count(std::vector<PlanStep>& clauses, const MatchParts& match, const ProjectionParts& ret) {
  if (!clauses[0].match_hints.empty() || !var_length_is_countable(match) || ret.distinct || ret.having ||
      ret.items.size() != 1 || !counts_var_length_paths(ret.items.front().expression, match))
    return false;
  fused::VarLengthPathCount fused_clause{match.patterns.front(), return_item_column_name(ret.items.front())};
  clauses.clear();
  clauses.emplace_back(std::move(fused_clause));
  return true;
}

}  // namespace

void fuse_chain_path_count(Plan& query, const PassContext&) {
  std::vector<PlanStep>& clauses = query.steps;
  if (clauses.size() != 2) return;
  const KeptMatch match = clauses[0].kept_required_match();
  const KeptProjection ret = clauses[1].kept_return();
  if (!match || !ret || fuse_var_length_path_count(clauses, *match, *ret)) return;
  if (!match_is_fusable(match, clauses[0].match_hints) || ret->distinct || ret->having || ret->items.empty() ||
      ret->items.size() > 2)
    return;
  const Pattern& pattern = match->patterns.front();
  if (!chain_is_countable(pattern, kMinimumHops) || !hops_are_disjoint(pattern)) return;
  if (ret->items.size() == 2) {
    fuse_grouped_by_last_node(clauses, pattern, *ret);
    return;
  }
  const Expression& counted = ret->items.front().expression;
  const std::string alias = return_item_column_name(ret->items.front());
  if (counts_paths(counted, pattern)) {
    fused::ChainPathCount fused_clause{pattern, false, alias};
    clauses.clear();
    clauses.emplace_back(std::move(fused_clause));
  } else if (counts_distinct_last(counted, pattern)) {
    fused::ChainDistinctCount fused_clause{pattern, pattern.elements.size() - 1, alias, std::nullopt};
    clauses.clear();
    clauses.emplace_back(std::move(fused_clause));
  }
}

}  // namespace tessel::graph::languages::cypher::planner
