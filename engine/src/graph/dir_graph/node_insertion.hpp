#pragma once

#include <string_view>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::storage::column_store {
class ColumnStore;
}

namespace tessel::graph::dir_graph {

// One node written at a time, as a CREATE clause, a loader's single rows and the tests make it. Each call is
// one node (or one store made writable), never a row of a read, so both stay out of line; a unit that needs
// nothing else of the graph includes this header and knows the graph as `dir_graph_fwd.hpp` declares it. A
// run of nodes of one type is written through `node_run_insertion.hpp`.

// Inserts one node: its id, title and properties become a new row of its type's column store, and the
// storage's record carries only the type and the row. Keeps the dtypes and the type schema current, stamps
// the audit properties when the type's schema asks for them, and lists the node for transaction-end
// ontology checks. Leaves the type index and the id index to the caller.
NodeIndex graph_add_node(DirGraph& graph, datatypes::Value id, datatypes::Value title, std::string_view type,
                         datatypes::PropMap properties);

// The type's column store made writable, created when the type has none yet (a mapped store gains an
// in-memory continuation for the new rows).
storage::column_store::ColumnStore& ensure_column_store_for_push(DirGraph& graph, std::string_view type);

}  // namespace tessel::graph::dir_graph
