#pragma once

#include "graph/languages/cypher/executor/operators/write/created_node_identity.hpp"
#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// One node of a CREATE (or of a MERGE that found nothing) for one row: its properties evaluated against the
// row, its id and title settled, inserted with every derived structure kept current (type index, id index,
// property and uniqueness indexes, secondary labels), then held against the graph's constraints. A refusal
// after the insertion is undone with the rest of the statement, so the caller sees either a node that
// passed every check or the refusal's message.
namespace tessel::graph::languages::cypher::write {

Outcome<NodeIndex> create_node(const WriteClauseContext& ctx, const CreateNodePattern& element, const ResultRow& row);

}  // namespace tessel::graph::languages::cypher::write
