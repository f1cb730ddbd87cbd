#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/mutation/node_columns.hpp"

namespace tessel::graph::mutation {

// Every node of a type in one table: `columns` in the order a DataFrame of the same table would hold them,
// the id and title taken from the columns named `id_field` and `title_field` (one column may serve as both).
struct FreshNodeTable {
  std::vector<NodeColumn> columns;
  std::string id_field;
  std::string title_field;
};

// Writes the first nodes of a type from whole columns: the columns become the type's column store as they
// are, one node per row. The graph ends as `add_nodes` with the same table as a DataFrame (default conflict
// handling, the title column named) leaves it: the same nodes in the same order, the same property types,
// aliases, type schema, interned names and id index, and the same warning for an id repeated in the table
// (every row still becomes a node; the id index keeps the first). Answers the node of every row, in row
// order.
//
// The road is only for what has nothing to reconcile. It refuses, writing nothing, a type that holds a node
// or has a column store, a type schema, recorded property types or an index of its own; a graph with an
// ontology, a schema, property shapes or type constraints, a change journal or a capture log; a table
// without rows, with a repeated column name, columns of unequal length, cells not of the kind their dtype
// names, an id column that is not text or has a null cell, or a title column that is not text. Repeated ids
// warn into `duplicate_ids`, or onto standard error when none is given.
std::expected<std::vector<dir_graph::NodeIndex>, std::string> add_fresh_nodes(
    dir_graph::DirGraph& graph, std::string_view node_type, FreshNodeTable table,
    dir_graph::DuplicateIdCollector* duplicate_ids = nullptr);

}  // namespace tessel::graph::mutation
