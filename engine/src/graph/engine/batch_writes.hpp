#pragma once

#include "graph/mutation/batch_entry.hpp"
#include "graph/mutation/fresh_node_batch.hpp"
#include "graph/mutation/graph_extension.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/mutation/node_columns.hpp"

// The writes a build makes of whole tables: node and connection batches, the first nodes of a type from whole
// columns, and one graph merged into another. The caller holds the graph exclusively for each call.
namespace tessel::graph::engine {

using mutation::add_connections;
using mutation::add_connections_between;
using mutation::add_fresh_nodes;
using mutation::add_nodes;
using mutation::extend_guarded;
using mutation::FixedColumnBuilder;
using mutation::FreshNodeTable;
using mutation::kMaxNodeTypePropertyKeys;
using mutation::kUnknownNode;
using mutation::NodeColumn;
using mutation::TextColumnBuilder;

}  // namespace tessel::graph::engine
