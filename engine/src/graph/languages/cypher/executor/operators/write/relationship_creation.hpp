#pragma once

#include "graph/languages/cypher/executor/operators/write/write_context.hpp"
#include "graph/storage/edge_record.hpp"

// One relationship of a CREATE (or of a MERGE that found nothing) between two live nodes, its properties
// evaluated against the row and held against the relationship constraints of its type before it is added.
namespace tessel::graph::languages::cypher::write {

Outcome<EdgeIndex> create_relationship(const WriteClauseContext& ctx, const CreateEdgePattern& element,
                                       NodeIndex source, NodeIndex target, const ResultRow& row);

// Whether every check `create_relationship` makes passes untested for a relationship of `type` without
// properties: no write scope, no locked schema, no audit stamps, no required property, no valid-time
// declaration. Such a relationship goes straight to `add_checked_relationship`.
bool relationship_writes_unchecked(const WriteClauseContext& ctx, const std::string& type);

// The end of every relationship a CREATE makes, once its checks passed: charged against the write ceiling,
// added, its endpoint types recorded, queued for the ontology gate and counted. The caller then drops the
// graph's edge caches (`invalidate_edge_caches`), once for all the relationships it added.
Outcome<EdgeIndex> add_checked_relationship(const WriteClauseContext& ctx, const std::string& type, NodeIndex source,
                                            NodeIndex target, storage::EdgeRecord record);

}  // namespace tessel::graph::languages::cypher::write
