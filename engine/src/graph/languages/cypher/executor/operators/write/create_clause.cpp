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

bool is_bound(const ResultRow& row, const std::string& name) {
  return row.node(name) || row.edge(name) || row.path(name) || row.value(name);
}

Outcome<NodeIndex> node_of_element(const WriteClauseContext& ctx, const CreateNodePattern& element, ResultRow& row) {
  if (element.variable && is_bound(row, *element.variable)) {
    if (element.label || !element.extra_labels.empty() || !element.properties.empty() || element.property_map)
      return executor::fail(executor::CypherErrorClass::Semantic,
                            "Can't create node '" + *element.variable +
                                "' with labels or properties here. The variable is already declared in this context");
    auto bound = resolve_clause_node(ctx, row, *element.variable, "CREATE");
    if (!bound) return executor::fail(std::move(bound.error()));
    if (!*bound) return executor::fail("CREATE cannot use '" + *element.variable + "': it holds null");
    return **bound;
  }
  auto created = create_node(ctx, element, row);
  if (!created) return executor::fail(std::move(created.error()));
  if (element.variable) row.bind_node(*element.variable, *created);
  return *created;
}

}  // namespace

Status create_pattern_in_row(const WriteClauseContext& ctx, const CreatePattern& pattern, ResultRow& row) {
  // Nodes first, so that a relationship's property expressions see both of its ends bound.
  std::vector<NodeIndex> nodes;
  nodes.reserve(pattern.elements.size() / 2 + 1);
  for (const CreateElement& element : pattern.elements) {
    if (const auto* node = std::get_if<CreateNodePattern>(&element.v)) {
      auto index = node_of_element(ctx, *node, row);
      if (!index) return executor::fail(std::move(index.error()));
      nodes.push_back(*index);
    }
  }
  std::size_t left = 0;
  for (const CreateElement& element : pattern.elements) {
    const auto* edge = std::get_if<CreateEdgePattern>(&element.v);
    if (edge == nullptr) continue;
    if (left + 1 >= nodes.size()) return executor::fail("internal error: CREATE pattern ends with a relationship");
    if (edge->variable && is_bound(row, *edge->variable))
      return executor::fail("Can't create relationship '" + *edge->variable +
                            "': the variable is already declared in this context");
    const bool outgoing = edge->direction == CreateDirection::Outgoing;
    const NodeIndex source = outgoing ? nodes[left] : nodes[left + 1];
    const NodeIndex target = outgoing ? nodes[left + 1] : nodes[left];
    auto created = create_relationship(ctx, *edge, source, target, row);
    if (!created) return executor::fail(std::move(created.error()));
    if (edge->variable)
      row.bind_edge(*edge->variable,
                    executor::EdgeBinding{executor::expression::relationship_incarnation_of(ctx.identity, *created),
                                          source, target, *created});
    ++left;
  }
  return {};
}

Outcome<ResultSet> execute_create(const WriteClauseContext& ctx, const CreateClause& clause, ResultSet input) {
  TitleStyleCache title_styles;
  WriteClauseContext clause_ctx = ctx;
  clause_ctx.title_styles = &title_styles;
  for (ResultRow& row : input.rows) {
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    for (const CreatePattern& pattern : clause.patterns) {
      if (auto ok = create_pattern_in_row(clause_ctx, pattern, row); !ok) return executor::fail(std::move(ok.error()));
    }
  }
  return input;
}

}  // namespace tessel::graph::languages::cypher::write
