#include "graph/languages/cypher/executor/operators/write/bulk_relationship_creation.hpp"

#include <algorithm>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/operators/write/relationship_creation.hpp"
#include "graph/storage/backend_adds.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

// A node of the CREATE that names a matched node and adds nothing to it.
const std::string* bare_matched_node(const CreateElement& element, const std::vector<std::string>& matched) {
  const auto* node = std::get_if<CreateNodePattern>(&element.v);
  if (node == nullptr || !node->variable || node->label || !node->extra_labels.empty() || !node->properties.empty() ||
      !node->label_params.empty() || node->property_map)
    return nullptr;
  if (std::find(matched.begin(), matched.end(), *node->variable) == matched.end()) return nullptr;
  return &*node->variable;
}

}  // namespace

std::optional<BulkRelationshipShape> bulk_relationship_shape(std::span<const PlanStep> clauses,
                                                             const std::vector<std::string>& matched) {
  if (clauses.size() != 1) return std::nullopt;
  const auto* create = clauses.front().as<CreateClause>();
  if (create == nullptr || create->patterns.size() != 1 || create->patterns.front().elements.size() != 3)
    return std::nullopt;
  const auto& elements = create->patterns.front().elements;
  const std::string* left = bare_matched_node(elements[0], matched);
  const std::string* right = bare_matched_node(elements[2], matched);
  const auto* edge = std::get_if<CreateEdgePattern>(&elements[1].v);
  if (left == nullptr || right == nullptr || edge == nullptr || edge->variable || edge->type_param) return std::nullopt;
  const bool outgoing = edge->direction == CreateDirection::Outgoing;
  return BulkRelationshipShape{outgoing ? *left : *right, outgoing ? *right : *left, edge};
}

Status create_relationships_in_bulk(const WriteClauseContext& ctx, const BulkRelationshipShape& shape,
                                    const ResultSet& rows) {
  const executor::expression::LearntName source_read(shape.source);
  const executor::expression::LearntName target_read(shape.target);
  for (const ResultRow& row : rows.rows) {
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    const executor::NodeBinding* source = source_read.node(row);
    const executor::NodeBinding* target = target_read.node(row);
    if (source == nullptr || target == nullptr)
      return executor::fail("internal error: a matched row lacks an end of its relationship");
    auto created = create_relationship(ctx, *shape.edge, source->node, target->node, row);
    if (!created) return executor::fail(std::move(created.error()));
  }
  return {};
}

bool written_from_ends_alone(const BulkRelationshipShape& shape) { return shape.edge->properties.empty(); }

Status create_relationships_between(const WriteClauseContext& ctx, const BulkRelationshipShape& shape,
                                    const MatchedEnds& ends) {
  if (!written_from_ends_alone(shape))
    return executor::fail("internal error: a relationship with properties was to be written from its ends alone");
  if (ends.rows.empty()) return {};
  const std::string& type = shape.edge->connection_type;
  // Without checks of the type's own, a relationship is its two ends and its type; `create_relationship`
  // would intern the type first too.
  const bool unchecked = relationship_writes_unchecked(ctx, type);
  const std::optional<storage::InternedKey> key =
      unchecked ? std::optional(graph_intern(ctx.graph, type)) : std::nullopt;
  // The writer reads the row only for the relationship's properties, of which there are none.
  const ResultRow no_row;
  // The ends' slots are scattered over the node slots: asking for those of the edges a few places ahead
  // overlaps their misses.
  constexpr std::size_t kAhead = 8;
  Status status;
  for (std::size_t i = 0; i < ends.rows.size(); ++i) {
    if (i + kAhead < ends.rows.size()) {
      const auto& ahead = ends.rows[i + kAhead];
      storage::storage_prefetch_edge_ends(graph_backend(ctx.graph), ahead[ends.source_at], ahead[ends.target_at]);
    }
    // The clock is read at the first relationship and at every 256th after it, as a run of nodes reads it: a
    // relationship costs well under a microsecond, so a deadline is met within a fraction of a millisecond.
    if ((i & 0xFF) == 0) {
      if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) {
        status = executor::fail(std::move(ok.error()));
        break;
      }
    }
    const NodeIndex source = ends.rows[i][ends.source_at];
    const NodeIndex target = ends.rows[i][ends.target_at];
    Outcome<EdgeIndex> created = [&]() -> Outcome<EdgeIndex> {
      if (!key) return create_relationship(ctx, *shape.edge, source, target, no_row);
      storage::EdgeRecord record;
      record.connection_type = *key;
      return add_checked_relationship(ctx, type, source, target, std::move(record));
    }();
    if (!created) {
      status = executor::fail(std::move(created.error()));
      break;
    }
  }
  if (key) dir_graph::invalidate_edge_caches(ctx.graph);
  return status;
}

}  // namespace tessel::graph::languages::cypher::write
