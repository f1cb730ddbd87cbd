/*
 * Each test looks only at the shape of a parsed element or expression and answers with a bool, an
 * optional or a pointer, null meaning that the shape does not match. Returned pointers point into
 * the argument, so they are valid only while that pattern or expression lives unchanged. Only the
 * secondary label test also consults the graph.
 */
#include "graph/languages/cypher/planner/fusion_shapes.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::languages::cypher::planner {

const NodePattern* node_at(const Pattern& pattern, std::size_t position) {
  // A position past the end and an element of the other kind both give null, so callers can probe
  // neighbours without checking the pattern's length.
  if (position >= pattern.elements.size()) return nullptr;
  return std::get_if<NodePattern>(&pattern.elements[position].v);
}

const EdgePattern* edge_at(const Pattern& pattern, std::size_t position) {
  if (position >= pattern.elements.size()) return nullptr;
  return std::get_if<EdgePattern>(&pattern.elements[position].v);
}

const expr::FunctionCall* plain_count(const Expression& e) {
  const auto* call = e.as<expr::FunctionCall>();
  if (call == nullptr || call->name != "count" || call->distinct || call->args.size() != 1) return nullptr;
  return call;
}

bool is_count_of(const Expression& e, const std::optional<std::string>& variable) {
  const auto* call = plain_count(e);
  if (call == nullptr) return false;
  if (call->args[0].as<expr::Star>() != nullptr) return true;
  const auto* v = call->args[0].as<expr::Variable>();
  // With no `variable` given, only `count(*)` passes; `count(n)` is refused.
  return v != nullptr && variable && v->name == *variable;
}

namespace {
// An absent map and an empty one (`()` and `({})`) count the same.
bool no_properties(const std::optional<PropertyMatchers>& properties) { return !properties || properties->empty(); }
}  // namespace

bool edge_is_plain(const EdgePattern& edge) { return !edge.var_length && no_properties(edge.properties); }

bool node_is_unconstrained(const NodePattern& node) {
  return !node.node_type && node.extra_labels.empty() && !node.alt_labels && no_properties(node.properties) &&
         node.label_params.empty();
}

bool node_is_bare_named(const NodePattern& node) { return node.variable && node_is_unconstrained(node); }

const Value* id_anchor_value(const NodePattern& node) {
  if (node.variable || node.node_type || !node.extra_labels.empty() || node.alt_labels || !node.label_params.empty() ||
      !node.properties || node.properties->size() != 1)
    return nullptr;
  const auto& [key, matcher] = *node.properties->begin();
  if (key != "id") return nullptr;
  // `{id: 5}` yields the 5; `{id: $p}` is held by another matcher and yields null.
  const auto* equals = std::get_if<matcher::Equals>(&matcher.v);
  return equals != nullptr ? &equals->value : nullptr;
}

bool node_pattern_uses_secondary_labels(const dir_graph::DirGraph& graph, const NodePattern& node) {
  // Decided from the pattern alone, before the graph is asked.
  if (!node.extra_labels.empty() || node.alt_labels || !node.label_params.empty()) return true;
  // A node without a label cannot name a secondary one, so the lookup below dereferences
  // `node_type` only when it is set.
  if (!graph_has_secondary_labels(graph) || !node.node_type) return false;
  return graph_secondary_labels(graph).contains(storage::InternedKey::from_name(*node.node_type));
}

bool match_is_fusable(KeptMatch match, const MatchHints& hints) {
  return match->patterns.size() == 1 && match->path_assignments.empty() && match->where == nullptr && hints.empty();
}

const std::string* item_variable(const Expression& e) {
  if (const auto* v = e.as<expr::Variable>()) return &v->name;
  if (const auto* p = e.as<expr::PropertyAccess>()) return &p->variable;
  return nullptr;
}

std::optional<std::uint64_t> positive_literal_limit(const Expression& count) {
  const auto* literal = count.as<expr::Literal>();
  // Zero and negative values are refused before the cast, which would turn -1 into a huge unsigned
  // limit.
  if (literal == nullptr || !literal->value.is(datatypes::ValueKind::Int64) || literal->value.as_int64() <= 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(literal->value.as_int64());
}

}  // namespace tessel::graph::languages::cypher::planner
