/*
 * Runs CREATE by changing the input rows in place: each row passes through every pattern in clause
 * order before the next row starts, so a name bound by one pattern is reused by the later ones in
 * that row. Within a pattern, one pass settles the nodes and a second joins neighbours with
 * relationships, both reading names through a variable list prepared once per clause. The first
 * failure returns at once, and nothing here undoes what earlier rows or elements already wrote.
 */
#include "graph/languages/cypher/executor/operators/write/create_clause.hpp"

#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"

#include <string>
#include <vector>

#include "graph/languages/cypher/executor/operators/write/node_creation.hpp"
#include "graph/languages/cypher/executor/operators/write/relationship_creation.hpp"
#include "graph/languages/cypher/executor/operators/write/title_style_cache.hpp"
#include "graph/languages/cypher/executor/operators/write/write_variables.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using executor::expression::LearntName;

// A name counts as taken whichever of the four kinds of binding holds it. A variable bound to a
// null value is taken too, so node_of_element refuses it rather than creating a node under that
// name.
bool is_bound(const ResultRow& row, const LearntName& name) {
  return name.node(row) || name.edge(row) || name.path(row) || name.value(row);
}

Outcome<NodeIndex> node_of_element(const WriteClauseContext& ctx, const CreateNodePattern& element,
                                   const std::optional<LearntName>& variable, ResultRow& row) {
  if (variable && is_bound(row, *variable)) {
    // A reused node must be written bare: with `a` bound, `(a)` passes while `(a:X)` or `(a {k:
    // 1})` is refused, before the binding is even resolved.
    if (element.label || !element.extra_labels.empty() || !element.properties.empty() || element.property_map)
      return executor::fail(executor::CypherErrorClass::Semantic,
                            "Can't create node '" + *element.variable +
                                "' with labels or properties here. The variable is already declared in this context");
    auto bound = resolve_clause_node(ctx, row, *variable, "CREATE");
    if (!bound) return executor::fail(std::move(bound.error()));
    // Two layers: the outer result carries a lookup error, the inner optional is empty when the
    // variable holds null.
    if (!*bound) return executor::fail("CREATE cannot use '" + *element.variable + "': it holds null");
    return **bound;
  }
  auto created = create_node(ctx, element, row);
  if (!created) return executor::fail(std::move(created.error()));
  // The row held nothing under the name (creating reads the row, never binds into it): appended unsearched.
  if (variable) row.node_bindings.append_absent(variable->name(), executor::NodeBinding{*created});
  return *created;
}

}  // namespace

PatternVariables pattern_variables(const CreatePattern& pattern) {
  PatternVariables variables;
  variables.reserve(pattern.elements.size());
  for (const CreateElement& element : pattern.elements) {
    // The lambda returns a reference on purpose: LearntName borrows the name, and a copy made here
    // would die at the end of the iteration.
    const std::optional<std::string>& variable = std::visit([](const auto& e) -> const std::optional<std::string>& {
      return e.variable;
    }, element.v);
    // Unnamed elements get an empty entry, so that index e means the same element in both lists.
    variables.push_back(variable ? std::optional<LearntName>(std::in_place, *variable) : std::nullopt);
  }
  return variables;
}

Status create_pattern_in_row(const WriteClauseContext& ctx, const CreatePattern& pattern,
                             const PatternVariables& variables, ResultRow& row) {
  // Nodes first, so that a relationship's property expressions see both of its ends bound.
  std::vector<NodeIndex> nodes;
  // Nodes and relationships alternate, so 5 elements hold 5 / 2 + 1 = 3 nodes.
  nodes.reserve(pattern.elements.size() / 2 + 1);
  for (std::size_t e = 0; e < pattern.elements.size(); ++e) {
    if (const auto* node = std::get_if<CreateNodePattern>(&pattern.elements[e].v)) {
      auto index = node_of_element(ctx, *node, variables[e], row);
      if (!index) return executor::fail(std::move(index.error()));
      nodes.push_back(*index);
    }
  }
  // Position in `nodes` of the node before the next relationship. For `(a)-[r]->(b)<-[s]-(c)`, r
  // has left 0 and runs from a to b; s has left 1 and, not being outgoing, runs from c to b.
  std::size_t left = 0;
  for (std::size_t e = 0; e < pattern.elements.size(); ++e) {
    const auto* edge = std::get_if<CreateEdgePattern>(&pattern.elements[e].v);
    if (edge == nullptr) continue;
    // Keeps nodes[left + 1] within range when a relationship has no node after it.
    if (left + 1 >= nodes.size()) return executor::fail("internal error: CREATE pattern ends with a relationship");
    const std::optional<LearntName>& variable = variables[e];
    // Unlike a node, a relationship is never reused. Each one is bound as soon as it is created,
    // so a name repeated within the pattern is caught here as well.
    if (variable && is_bound(row, *variable))
      return executor::fail("Can't create relationship '" + *edge->variable +
                            "': the variable is already declared in this context");
    const bool outgoing = edge->direction == CreateDirection::Outgoing;
    const NodeIndex source = outgoing ? nodes[left] : nodes[left + 1];
    const NodeIndex target = outgoing ? nodes[left + 1] : nodes[left];
    auto created = create_relationship(ctx, *edge, source, target, row);
    if (!created) return executor::fail(std::move(created.error()));
    // Unbound, as tested above.
    if (variable)
      row.edge_bindings.append_absent(
          variable->name(), executor::EdgeBinding{executor::expression::relationship_incarnation_of(ctx.identity, *created),
                                                  source, target, *created});
    ++left;
  }
  return {};
}

Outcome<ResultSet> execute_create(const WriteClauseContext& ctx, const CreateClause& clause, ResultSet input) {
  TitleStyleCache title_styles;
  // The context arrives const, so a copy carries the pointer to the cache, which lives only as
  // long as this call.
  WriteClauseContext clause_ctx = ctx;
  clause_ctx.title_styles = &title_styles;
  std::vector<PatternVariables> variables;
  variables.reserve(clause.patterns.size());
  for (const CreatePattern& pattern : clause.patterns) variables.push_back(pattern_variables(pattern));
  for (ResultRow& row : input.rows) {
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    for (std::size_t p = 0; p < clause.patterns.size(); ++p) {
      if (auto ok = create_pattern_in_row(clause_ctx, clause.patterns[p], variables[p], row); !ok)
        return executor::fail(std::move(ok.error()));
    }
  }
  return input;
}

}  // namespace tessel::graph::languages::cypher::write
