#pragma once

#include "graph/languages/cypher/write/write_context.hpp"

// One relationship of a CREATE (or of a MERGE that found nothing) between two live nodes, its properties
// evaluated against the row and held against the relationship constraints of its type before it is added.
namespace tessel::graph::languages::cypher::write {

Outcome<EdgeIndex> create_relationship(const WriteClauseContext& ctx, const CreateEdgePattern& element,
                                       NodeIndex source, NodeIndex target, const ResultRow& row);

}  // namespace tessel::graph::languages::cypher::write
