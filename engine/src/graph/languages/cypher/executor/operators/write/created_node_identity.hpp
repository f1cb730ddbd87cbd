#pragma once

#include <string_view>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/operators/write/title_style_cache.hpp"
#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// The id and title a created node gets: the id written, or the next automatic id when none (or Null) is;
// the title written, else the name, else one derived from the id in the style of the type's nodes. Shared by
// the CREATE of one node and the CREATE of a batch of rows, which must settle them alike.
namespace tessel::graph::languages::cypher::write {

inline constexpr std::string_view kAutomaticIdsExhaustedText =
    "CREATE cannot give the node an automatic id: every automatic id up to 4294967295 is taken. Give the node "
    "an explicit id property.";

// The node's id: `written` when it is a value (an explicit small numeric id keeps later automatic ids above
// it), else an automatic id drawn from the graph; a spent counter refuses rather than repeat an id.
Outcome<datatypes::Value> created_node_id(dir_graph::DirGraph& graph, const datatypes::Value* written);

// The node's title from its written `title` and `name` (either may be absent): a non-null title, else a
// non-null name, else Null when either was written; with neither, the id when the type's first node carries
// its id as title, else "<type>_<id>". `cache` keeps each type's style once it has a node.
datatypes::Value created_node_title(const dir_graph::DirGraph& graph, std::string_view type,
                                    const datatypes::Value* title, const datatypes::Value* name,
                                    const datatypes::Value& id, TitleStyleCache* cache);

}  // namespace tessel::graph::languages::cypher::write
