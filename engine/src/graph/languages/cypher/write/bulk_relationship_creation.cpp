/*
 * Recognises a CREATE that only links two matched nodes, and runs it as a plain loop over the
 * matched rows. The shape is read once from the plan steps and says which variable is the source,
 * which the target, and where the edge pattern lies. The loop then looks both variables up in each
 * row and creates one relationship per row. The edge pattern is held by pointer into the clauses,
 * so these must outlive the loop.
 */
#include "graph/languages/cypher/write/bulk_relationship_creation.hpp"

#include <algorithm>

#include "graph/languages/cypher/write/relationship_creation.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

// A node of the CREATE that names a matched node and adds nothing to it.
const std::string* bare_matched_node(const CreateElement& element, const std::vector<std::string>& matched) {
  const auto* node = std::get_if<CreateNodePattern>(&element.v);
  if (node == nullptr || !node->variable || node->label || !node->extra_labels.empty() || !node->properties.empty() ||
      !node->label_params.empty() || node->property_map)
    return nullptr;
  // A variable that was not matched stands for a node the CREATE has to make, so it does not
  // count.
  if (std::find(matched.begin(), matched.end(), *node->variable) == matched.end()) return nullptr;
  return &*node->variable;
}

}  // namespace

std::optional<BulkRelationshipShape> bulk_relationship_shape(std::span<const PlanStep> clauses,
                                                             const std::vector<std::string>& matched) {
  if (clauses.size() != 1) return std::nullopt;
  const auto* create = clauses.front().as<CreateClause>();
  // Three elements are node, edge, node; a chain of two relationships has five and gives no shape.
  if (create == nullptr || create->patterns.size() != 1 || create->patterns.front().elements.size() != 3)
    return std::nullopt;
  const auto& elements = create->patterns.front().elements;
  const std::string* left = bare_matched_node(elements[0], matched);
  const std::string* right = bare_matched_node(elements[2], matched);
  const auto* edge = std::get_if<CreateEdgePattern>(&elements[1].v);
  // A named relationship is turned down because the loop below drops what it creates and binds
  // nothing into the row.
  if (left == nullptr || right == nullptr || edge == nullptr || edge->variable || edge->type_param) return std::nullopt;
  const bool outgoing = edge->direction == CreateDirection::Outgoing;
  // For (a)<-[:R]-(b) left is a and right is b, so the shape gets b as source and a as target.
  return BulkRelationshipShape{outgoing ? *left : *right, outgoing ? *right : *left, edge};
}

Status create_relationships_in_bulk(const WriteClauseContext& ctx, const BulkRelationshipShape& shape,
                                    const ResultSet& rows) {
  for (const ResultRow& row : rows.rows) {
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    const std::optional<NodeIndex> source = row.node(shape.source);
    const std::optional<NodeIndex> target = row.node(shape.target);
    if (!source || !target) return executor::fail("internal error: a matched row lacks an end of its relationship");
    // The first failure ends the loop, and relationships made for earlier rows are not undone
    // here.
    auto created = create_relationship(ctx, *shape.edge, *source, *target, row);
    if (!created) return executor::fail(std::move(created.error()));
  }
  return {};
}

}  // namespace tessel::graph::languages::cypher::write
