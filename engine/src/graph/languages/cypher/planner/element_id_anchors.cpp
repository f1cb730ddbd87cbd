/*
 * Reads node indexes out of elementId equalities and leaves them as anchors on the MATCH step. For
 * each MATCH the pass hands its own condition and that of the step right after it to
 * collect_element_id_anchors, which splits the ANDs and tries each equality both ways round. The
 * constant is resolved by element_id_value from a literal or from the parameters in the pass
 * context, so the anchors hold for those parameter values.
 */
#include "graph/languages/cypher/planner/element_id_anchors.hpp"

#include <algorithm>
#include <limits>

#include "graph/languages/cypher/ascii_words.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

std::optional<std::uint64_t> digits_value(std::string_view text) {
  // One sign is dropped: "+7" gives 7, while "+", "++7" and "-7" give none.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as unsigned arithmetic would wrap silently. With
    // 1844674407370955161 read so far, a next digit 5 just fits the 64-bit maximum and a 6 is
    // refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::pair<std::string, NodeIndex>> match_element_id_equality(
    const Expression& call_side, const Expression& value_side, const std::vector<std::string>& node_variables,
    const param::QueryParams& params) {
  const auto* call = call_side.as<expr::FunctionCall>();
  if (call == nullptr || call->name.size() != 9 || !ascii_iequals(call->name, "elementid") || call->args.empty())
    return std::nullopt;
  // The argument must be a bare variable that the MATCH binds as a node; a relationship's id would
  // be no node index.
  const auto* variable = call->args.front().as<expr::Variable>();
  if (variable == nullptr ||
      std::find(node_variables.begin(), node_variables.end(), variable->name) == node_variables.end())
    return std::nullopt;
  const auto id = element_id_value(value_side, params);
  // Node indexes are 32 bits wide: a larger id names no node, and the WHERE answers that by itself.
  if (!id || *id > std::numeric_limits<NodeIndex>::max()) return std::nullopt;
  return std::make_pair(variable->name, static_cast<NodeIndex>(*id));
}

// Collects each named node once, in written order, and passes over relationships and anonymous
// nodes.
void node_variables_of(const MatchParts& match, std::vector<std::string>& names) {
  for (const Pattern& pattern : match.patterns)
    for (const PatternElement& element : pattern.elements)
      if (const auto* node = std::get_if<NodePattern>(&element.v))
        if (node->variable && std::find(names.begin(), names.end(), *node->variable) == names.end())
          names.push_back(*node->variable);
}

void anchor_match(const MatchParts& match, const Predicate* following_where, const param::QueryParams& params,
                  MatchHints& hints) {
  // A MATCH without a WHERE of its own or after it (most) has no test that could anchor it.
  if (match.where == nullptr && following_where == nullptr) return;
  std::vector<std::string> variables;
  node_variables_of(match, variables);
  if (variables.empty()) return;
  std::vector<std::pair<std::string, NodeIndex>> anchors;
  // The MATCH's own WHERE goes first, so its anchor wins for a variable both conditions name. With
  // ids 3 and 5 the anchor is 3, and the other condition still rejects the row.
  if (match.where != nullptr) collect_element_id_anchors(*match.where, variables, params, anchors);
  if (following_where != nullptr) collect_element_id_anchors(*following_where, variables, params, anchors);
  // Replaces the whole list of anchors, and leaves it untouched when nothing was found.
  if (!anchors.empty()) hints.node_anchors = std::move(anchors);
}

}  // namespace

std::optional<std::uint64_t> element_id_value(const Expression& expression, const param::QueryParams& params) {
  const Value* value = nullptr;
  if (const auto* literal = expression.as<expr::Literal>()) value = &literal->value;
  if (const auto* parameter = expression.as<expr::Parameter>()) {
    const auto found = params.find(parameter->name);
    // A parameter that was not supplied gives no anchor rather than an error.
    if (found == params.end()) return std::nullopt;
    value = &found->second;
  }
  if (value == nullptr) return std::nullopt;
  if (value->is(datatypes::ValueKind::Int64)) {
    const std::int64_t number = value->as_int64();
    return number < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(number));
  }
  if (value->is(datatypes::ValueKind::String)) return digits_value(value->as_string());
  return std::nullopt;
}

void collect_element_id_anchors(const Predicate& predicate, const std::vector<std::string>& node_variables,
                                const param::QueryParams& params,
                                std::vector<std::pair<std::string, NodeIndex>>& anchors) {
  const Predicate* current = &predicate;
  // The left side recurses and the right side loops, so anchors are met in written order. An
  // equality under OR or NOT is not descended into, because a matching row need not satisfy it.
  while (const auto* conjunction = current->as<pred::And>()) {
    collect_element_id_anchors(*conjunction->left, node_variables, params, anchors);
    current = &*conjunction->right;
  }
  const auto* comparison = current->as<pred::Comparison>();
  if (comparison == nullptr || comparison->op != ComparisonOp::Equals) return;
  auto anchor = match_element_id_equality(*comparison->left, *comparison->right, node_variables, params);
  // Covers the constant written first, as in 12 = elementId(n).
  if (!anchor) anchor = match_element_id_equality(*comparison->right, *comparison->left, node_variables, params);
  if (!anchor) return;
  const bool known = std::any_of(anchors.begin(), anchors.end(),
                                 [&](const auto& existing) { return existing.first == anchor->first; });
  if (!known) anchors.push_back(std::move(*anchor));
}

void anchor_element_id(Plan& query, const PassContext& context) {
  auto& clauses = query.steps;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    const KeptMatch match = clauses[i].kept_match();
    if (!match) continue;
    // Null for the last step or when the next one keeps no WHERE condition.
    const Predicate* following =
        i + 1 < clauses.size() ? clauses[i + 1].kept_where_condition() : nullptr;
    anchor_match(*match, following, context.params, clauses[i].match_hints);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
