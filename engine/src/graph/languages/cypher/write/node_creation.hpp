#pragma once

#include "graph/languages/cypher/write/write_context.hpp"

// One node of a CREATE (or of a MERGE that found nothing) for one row: its properties evaluated against the
// row, its id and title settled, inserted with every derived structure kept current (type index, id index,
// property and uniqueness indexes, secondary labels), then held against the graph's constraints. A refusal
// after the insertion is undone with the rest of the statement, so the caller sees either a node that
// passed every check or the refusal's message.
namespace tessel::graph::languages::cypher::write {

inline constexpr std::string_view kAutomaticIdsExhaustedText =
    "CREATE cannot give the node an automatic id: every automatic id up to 4294967295 is taken. Give the node "
    "an explicit id property.";

Outcome<NodeIndex> create_node(const WriteClauseContext& ctx, const CreateNodePattern& element, const ResultRow& row);

}  // namespace tessel::graph::languages::cypher::write
