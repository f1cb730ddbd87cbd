/*
 * Finds a MATCH directly followed by a RETURN that depends on one node variable and not on how
 * often its rows repeat. hint_of derives the variable from the RETURN items, names_node confirms
 * that the pattern binds it as a node, and the pass then stores the hint on the MATCH step.
 */
#include "graph/languages/cypher/planner/distinct_node_hint.hpp"

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

// The variable a bare variable or a property access reads.
const std::string* read_variable(const Expression& expression) {
  if (const auto* variable = expression.as<expr::Variable>()) return &variable->name;
  if (const auto* access = expression.as<expr::PropertyAccess>()) return &access->variable;
  return nullptr;
}

// Repeated values never move a minimum or maximum, so these two need no DISTINCT, while count and
// collect do.
bool is_distinct_insensitive_call(const expr::FunctionCall& call) {
  const std::string name = ascii_lowered(call.name);
  if (name == "min" || name == "max") return true;
  return call.distinct && (name == "count" || name == "collect");
}

// The one variable every item reads, with whether the items are aggregates; none when the RETURN does not
// ignore repeated rows of that variable.
std::optional<DistinctNodeHint> hint_of(const ProjectionParts& ret) {
  if (ret.items.empty() || ret.having) return std::nullopt;
  std::optional<std::string> variable;
  for (const ReturnItem& item : ret.items) {
    const Expression* read = &item.expression;
    if (ret.distinct) {
      // DISTINCT applies after aggregation: a count(n) here would already have counted the
      // repeated rows.
      if (contains_aggregate(item.expression)) return std::nullopt;
    } else {
      const auto* call = item.expression.as<expr::FunctionCall>();
      if (call == nullptr || !is_distinct_insensitive_call(*call) || call->args.size() != 1) return std::nullopt;
      read = &call->args.front();
    }
    const std::string* name = read_variable(*read);
    // RETURN DISTINCT n.a, n.b agrees on n; RETURN DISTINCT n.a, m.b stops at the second item.
    if (name == nullptr || (variable && *variable != *name)) return std::nullopt;
    variable = *name;
  }
  return DistinctNodeHint{*variable, !ret.distinct};
}

// A relationship variable gives false here, since only node elements are compared.
bool names_node(const Pattern& pattern, const std::string& variable) {
  for (const PatternElement& element : pattern.elements)
    if (const auto* node = std::get_if<NodePattern>(&element.v))
      if (node->variable == variable) return true;
  return false;
}

}  // namespace

void push_distinct_into_match(Plan& query, const PassContext&) {
  auto& clauses = query.steps;
  // Writing j + 1 < size keeps an empty plan from wrapping around, as size - 1 would.
  for (std::size_t j = 0; j + 1 < clauses.size(); ++j) {
    const KeptMatch match = clauses[j].kept_required_match();
    const KeptProjection ret = clauses[j + 1].kept_return();
    if (!match || !ret || match->patterns.size() != 1) continue;
    auto hint = hint_of(*ret);
    if (hint && names_node(match->patterns.front(), hint->var)) clauses[j].match_hints.distinct_node = std::move(*hint);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
