/*
 * Sets one type table of a graph while keeping the rest, although the write it goes through takes
 * all five at once. Each public function names its table by a member pointer; the shared helper
 * copies the graph's current tables, swaps in the new value and installs the whole set. Because
 * each call starts from what the graph holds at that moment, successive calls for different tables
 * add up.
 */
#include "support/type_tables.hpp"

#include <utility>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_tables.hpp"
#include "graph/dir_graph/store_writes.hpp"

namespace tessel::testing {

using graph::dir_graph::DirGraph;
using graph::dir_graph::StoreTypeTables;

namespace {

// Returns by value, so the result stays usable after the graph's own table is replaced; null
// becomes a value-initialised table.
template <typename Table>
Table held_or_empty(const Table* table) {
  return table == nullptr ? Table{} : *table;
}

// The tables the graph holds now, each copied (a missing one empty).
StoreTypeTables current_type_tables(const DirGraph& graph) {
  // A table added to StoreTypeTables needs a line here too, or every install would hand it over in
  // its default state.
  StoreTypeTables tables;
  tables.node_type_metadata = held_or_empty(graph::dir_graph::graph_node_type_metadata(graph));
  tables.connection_type_metadata = held_or_empty(graph::dir_graph::graph_connection_type_metadata(graph));
  tables.id_field_aliases = held_or_empty(graph::dir_graph::graph_id_field_aliases(graph));
  tables.title_field_aliases = held_or_empty(graph::dir_graph::graph_title_field_aliases(graph));
  tables.parent_types = held_or_empty(graph::dir_graph::graph_parent_types(graph));
  return tables;
}

// Installs the graph's tables with one of them replaced by `value`.
template <typename Table>
void install_with(DirGraph& graph, Table StoreTypeTables::*table, Table value) {
  // Copied before the write, so nothing passed to the install refers to storage it replaces.
  StoreTypeTables tables = current_type_tables(graph);
  // The old content of this one table is dropped, not merged: entries missing from `value` are
  // gone.
  tables.*table = std::move(value);
  graph::dir_graph::graph_install_type_tables(graph, std::move(tables));
}

}  // namespace

void install_node_type_metadata(DirGraph& graph, graph::dir_graph::NodeTypeMetadata metadata) {
  install_with(graph, &StoreTypeTables::node_type_metadata, std::move(metadata));
}

void install_connection_type_metadata(DirGraph& graph, graph::dir_graph::ConnectionTypeMetadata metadata) {
  install_with(graph, &StoreTypeTables::connection_type_metadata, std::move(metadata));
}

void install_id_field_aliases(DirGraph& graph, graph::dir_graph::TypeNameMapping aliases) {
  install_with(graph, &StoreTypeTables::id_field_aliases, std::move(aliases));
}

void install_title_field_aliases(DirGraph& graph, graph::dir_graph::TypeNameMapping aliases) {
  install_with(graph, &StoreTypeTables::title_field_aliases, std::move(aliases));
}

void install_parent_types(DirGraph& graph, graph::dir_graph::TypeNameMapping parents) {
  install_with(graph, &StoreTypeTables::parent_types, std::move(parents));
}

}  // namespace tessel::testing
