#include "graph/languages/cypher/executor/expression/path_comprehensions.hpp"

#include "graph/languages/cypher/executor/expression/bound_node_value.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

enum class PathPart : std::uint8_t { Nodes, Relationships };

// The real path the comprehension's list reads, and which of its parts.
std::optional<std::pair<const PathBinding*, PathPart>> path_source(const expr::ListComprehension& c,
                                                                    const ResultRow& row) {
  const auto* call = c.list_expr->as<expr::FunctionCall>();
  if (call == nullptr || call->args.size() != 1 || call->distinct) return std::nullopt;
  PathPart part = PathPart::Nodes;
  if (call->name == "relationships" || call->name == "rels") part = PathPart::Relationships;
  else if (call->name != "nodes") return std::nullopt;
  const auto* variable = call->args.front().as<expr::Variable>();
  if (variable == nullptr || row.value(variable->name) != nullptr) return std::nullopt;
  const PathBinding* path = row.path(variable->name);
  // A variable-length relationship list is a list value, not a path.
  if (path == nullptr || path->is_relationship_list) return std::nullopt;
  return std::make_pair(path, part);
}

// The relationship of one step while it is still the one the path crossed; Null otherwise.
Value step_relationship(const CypherExecutor& ex, NodeIndex from, const PathStep& step) {
  EdgeBinding binding;
  binding.edge = *step.edge;
  binding.incarnation = step.incarnation;
  binding.source = from;
  binding.target = step.node;
  if (ex.graph == nullptr || !edge_binding_incarnation_current(ex.identity_tracker, binding)) return Value::null();
  auto rel = relationship_value(*ex.graph, binding);
  if (!rel) return Value::null();
  rel->incarnation = step.incarnation;
  return Value::relationship(std::move(*rel));
}

}  // namespace

std::optional<EvalResult> path_comprehension(const CypherExecutor& ex, const expr::ListComprehension& c,
                                             const ResultRow& row) {
  const auto source = path_source(c, row);
  if (!source) return std::nullopt;
  const auto& [path, part] = *source;
  ResultRow scope = row;
  // The comprehension's variable hides a node or value of the same name for its filter and mapping.
  scope.projected.remove_swapping_last(c.variable);
  scope.node_bindings.remove_swapping_last(c.variable);
  Value::List out;
  std::uint64_t bytes = 0;
  DeadlineSteps steps(ex.deadline);
  NodeIndex previous = path->start;
  for (const PathStep& step : path->steps) {
    if (auto ok = steps.step(); !ok) return fail(std::move(ok.error()));
    Value element;
    if (part == PathPart::Nodes) {
      // Stamped as the path is: a node the statement deleted reads as that node, not its slot's newcomer.
      scope.bind_node(c.variable, step.node_binding());
    } else {
      const NodeIndex from = previous;
      previous = step.node;
      if (!step.edge) continue;
      element = step_relationship(ex, from, step);
      scope.bind_value(c.variable, element);
    }
    if (c.filter) {
      auto keep = evaluate_predicate(ex, **c.filter, scope);
      if (!keep) return fail(std::move(keep.error()));
      if (*keep != true) continue;
    }
    if (c.map_expr) {
      auto mapped = evaluate_expression(ex, **c.map_expr, scope);
      if (!mapped) return mapped;
      element = std::move(*mapped);
    } else if (part == PathPart::Nodes) {
      const NodeBinding node = step.node_binding();
      if (!node_binding_current(ex.identity_tracker, node)) element = bound_node_value(ex, node);
      else if (ex.graph != nullptr) element = node_value_by_index(*ex.graph, node.node).value_or(Value::null());
    }
    bytes += estimated_value_bytes(element);
    if (auto ok = check_materialised_bytes(ex.budget, bytes, "list comprehension"); !ok)
      return fail(std::move(ok.error()));
    out.push_back(std::move(element));
  }
  return EvalResult(Value::list(std::move(out)));
}

}  // namespace tessel::graph::languages::cypher::executor::expression
