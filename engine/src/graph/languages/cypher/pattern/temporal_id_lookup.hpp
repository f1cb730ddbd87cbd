#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/pattern/row_filter.hpp"

// Under valid time one record may be stored as several nodes of its type that share an id (its versions);
// the id index answers one of them. When the statement's filter hides that one, the newest version the
// filter admits stands for the record.
namespace tessel::graph::languages::cypher::pattern {

// The node to use for `found`, the node the type's id index gave for an id whose lookup keys are `keys`:
// `found` itself when the filter admits it, else the newest other version the filter admits, else none.
// The other versions come from the type's duplicate-id table, built on first need and kept in the temporal
// caches; when the table does not fit under their cap the type's nodes are scanned from the last added.
std::optional<NodeIndex> temporal_lookup_by_id(const RowFilter& filter, const dir_graph::DirGraph& graph,
                                               std::string_view type, const std::vector<datatypes::Value>& keys,
                                               NodeIndex found, dir_graph::DuplicateIdCollector* duplicate_ids);

}  // namespace tessel::graph::languages::cypher::pattern
