#include "graph/languages/cypher/pattern/property_conditions.hpp"

#include <type_traits>
#include <variant>

#include "datatypes/cypher_compare.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::pattern {

using datatypes::Value;

Outcome<std::optional<Value>> condition_value(const PatternMatcher& m, const PropertyMatcher& condition) {
  static const executor::ResultRow kEmptyRow;
  const executor::ResultRow& row = m.row != nullptr ? *m.row : kEmptyRow;
  return std::visit(
      [&](const auto& c) -> Outcome<std::optional<Value>> {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, matcher::Equals>) {
          return std::optional<Value>(c.value);
        } else if constexpr (std::is_same_v<T, matcher::EqualsParam>) {
          if (m.ex->params == nullptr) return std::optional<Value>();
          const auto it = m.ex->params->find(c.name);
          if (it == m.ex->params->end()) return std::optional<Value>();
          return std::optional<Value>(it->second);
        } else if constexpr (std::is_same_v<T, matcher::EqualsVar>) {
          auto v = executor::expression::evaluate_expression(*m.ex, Expression{expr::Variable{c.name}}, row);
          if (!v) return executor::fail(std::move(v.error()));
          return std::optional<Value>(std::move(*v));
        } else if constexpr (std::is_same_v<T, matcher::EqualsNodeProp>) {
          auto v = executor::expression::evaluate_expression(*m.ex, Expression{expr::PropertyAccess{c.var, c.prop}},
                                                             row);
          if (!v) return executor::fail(std::move(v.error()));
          return std::optional<Value>(std::move(*v));
        } else if constexpr (std::is_same_v<T, matcher::EqualsExpr>) {
          auto v = executor::expression::evaluate_expression(*m.ex, *c.expr, row);
          if (!v) return executor::fail(std::move(v.error()));
          return std::optional<Value>(std::move(*v));
        } else {
          // Membership, range, text and null-or conditions are made by planner passes this read path does
          // not run; meeting one means a statement reached the matcher in a form it cannot answer.
          return executor::fail("property condition of this form is not supported by the read path");
        }
      },
      condition.v);
}

bool stored_value_matches(const std::optional<Value>& stored, const Value& wanted) {
  // A property the element lacks reads as Null, and Null equals nothing.
  if (!stored || stored->is_null()) return false;
  return datatypes::value_equals(*stored, wanted);
}

Outcome<ResolvedProperties> resolve_properties(const PatternMatcher& m, const PropertyMatchers& properties) {
  ResolvedProperties out;
  out.wanted.reserve(properties.size());
  for (const auto& [name, condition] : properties) {
    auto wanted = condition_value(m, condition);
    if (!wanted) return executor::fail(std::move(wanted.error()));
    if (!*wanted) {
      out.never = true;
      return out;
    }
    out.wanted.emplace_back(name, std::move(**wanted));
  }
  return out;
}

bool node_matches_resolved(const dir_graph::DirGraph& graph, NodeIndex node, const ResolvedProperties& properties) {
  if (properties.never) return false;
  if (properties.wanted.empty()) return true;
  const auto view = storage::storage_node_view(graph.backend, node);
  if (!view) return false;
  properties.keys.resize(properties.wanted.size());
  for (std::size_t i = 0; i < properties.wanted.size(); ++i) {
    const auto& [name, wanted] = properties.wanted[i];
    ResolvedProperties::ResolvedKey& key = properties.keys[i];
    if (key.node_type != view->record->node_type) {
      const std::string_view canonical =
          dir_graph::resolve_field_alias(graph, graph.interner.resolve(view->record->node_type), name);
      key.alias = canonical.data() == name.data() ? std::string_view() : canonical;
      key.key = storage::InternedKey::from_name(canonical);
      key.node_type = view->record->node_type;
    }
    const std::string_view canonical = key.alias.empty() ? std::string_view(name) : key.alias;
    Value stored = dir_graph::node_property_by_hash(graph, *view, canonical, key.key);
    if (!stored_value_matches(std::optional<Value>(std::move(stored)), wanted)) return false;
  }
  return true;
}

Outcome<bool> node_matches_properties(const PatternMatcher& m, NodeIndex node, const PropertyMatchers& properties) {
  auto resolved = resolve_properties(m, properties);
  if (!resolved) return executor::fail(std::move(resolved.error()));
  return node_matches_resolved(m.graph(), node, *resolved);
}

Outcome<bool> edge_matches_properties(const PatternMatcher& m, EdgeIndex edge, const PropertyMatchers& properties) {
  for (const auto& [name, condition] : properties) {
    auto wanted = condition_value(m, condition);
    if (!wanted) return executor::fail(std::move(wanted.error()));
    if (!*wanted) return false;
    const auto stored =
        storage::storage_edge_property(m.graph().backend, edge, storage::InternedKey::from_name(name));
    if (!stored_value_matches(stored, **wanted)) return false;
  }
  return true;
}

}  // namespace tessel::graph::languages::cypher::pattern
