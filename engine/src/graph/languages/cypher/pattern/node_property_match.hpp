#pragma once

#include <string_view>

#include "graph/languages/cypher/pattern/column_filter.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// The test of one node property against one pattern condition that every node scan falls back to when its
// column filter cannot decide. It reads the node through its storage view, so it holds for every storage
// mode; plain text equality and the text predicates compare bytes in place, and only the remaining
// conditions read the property as a value.
namespace tessel::graph::languages::cypher::pattern {

// `general_only` sends every condition to the value read (a type whose spatial names read other stored
// properties, or a name that another name's key shadows).
bool node_property_matches(const dir_graph::DirGraph& graph,
                           const storage::NodeProperties& view, std::string_view type_name,
                           const ResolvedPatternProperty& property, bool general_only);

}  // namespace tessel::graph::languages::cypher::pattern
