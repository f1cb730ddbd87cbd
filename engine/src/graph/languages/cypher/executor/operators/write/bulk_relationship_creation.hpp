#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/operators/write/write_context.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The relationship half of an ingest, `... MATCH (a {id: ..}), (b {id: ..}) CREATE (a)-[:R {..}]->(b)`, once
// the MATCH was answered from the id indexes: every row holds both ends, found in the indexes by this
// statement, so no end needs the liveness test a bound node gets in a general CREATE (a statement of this
// shape deletes nothing). Each row's relationship is written by the one relationship writer of CREATE, in row
// order, so its checks, its values and the first failure are those of the general road.
namespace tessel::graph::languages::cypher::write {

struct BulkRelationshipShape {
  std::string source;
  std::string target;
  const CreateEdgePattern* edge = nullptr;
};

// The shape when `clauses` is exactly one CREATE of one unnamed relationship between two of `matched` (the
// MATCH's node names), each written bare (no label, no property map); none otherwise.
std::optional<BulkRelationshipShape> bulk_relationship_shape(std::span<const PlanStep> clauses,
                                                             const std::vector<std::string>& matched);

// Creates one relationship per row of `rows`, in row order, with the deadline checked between rows; the first
// refusal ends the batch (the statement is then rolled back whole).
Status create_relationships_in_bulk(const WriteClauseContext& ctx, const BulkRelationshipShape& shape,
                                    const ResultSet& rows);

// Whether the relationship takes nothing from its row (no property), so that its two ends are all it needs.
bool written_from_ends_alone(const BulkRelationshipShape& shape);

// The matched nodes of each row, in the order the MATCH names them, and where the relationship's source and
// target stand among them.
struct MatchedEnds {
  std::span<const std::array<NodeIndex, 2>> rows;
  std::size_t source_at = 0;
  std::size_t target_at = 1;
};

// As `create_relationships_in_bulk`, for a relationship written from its ends alone, from the rows' ends.
Status create_relationships_between(const WriteClauseContext& ctx, const BulkRelationshipShape& shape,
                                    const MatchedEnds& ends);

}  // namespace tessel::graph::languages::cypher::write
