/*
 * Answers the read-only schema procedures by turning graph metadata, counts and listings into
 * result rows. The dispatcher at the end compares the name with each known procedure and hands
 * over to a row builder, here or in a sibling module. The builders here bind columns through the
 * YIELD items, while the procedures that list plain names hand a string list to a shared helper.
 * Nothing is kept between calls, so each call reads the graph afresh.
 */
#include "graph/languages/cypher/procedures/schema_procedures.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/valid_time_endpoints.hpp"
#include "graph/languages/cypher/executor/operators/schema/show_listings.hpp"
#include "graph/languages/cypher/procedures/property_statistics.hpp"
#include "graph/languages/cypher/procedures/schema_overview.hpp"
#include "graph/languages/cypher/procedures/schema_visualization.hpp"
#include "graph/languages/cypher/procedures/type_names.hpp"
#include "graph/languages/cypher/procedures/typed_schema_procedures.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::procedures {

using datatypes::Value;
using executor::ResultRow;

namespace {

// Takes the visible type names by value and sorts that copy, so the labels come out in name order
// whatever order the graph gives.
std::vector<std::string> sorted_labels(const dir_graph::DirGraph& graph) {
  std::vector<std::string> names = visible_node_type_names(graph);
  std::sort(names.begin(), names.end());
  return names;
}

// Collects the property names recorded for node types and for connection types into one ordered
// set. A name recorded under several types, or on both a node type and a connection type,
// therefore appears once. The names come from metadata, not from a scan of stored values, and a
// missing metadata table contributes nothing.
std::vector<std::string> property_keys(const dir_graph::DirGraph& graph) {
  std::set<std::string, std::less<>> keys;
  if (graph_node_type_metadata(graph))
    for (const auto& [type, properties] : *graph_node_type_metadata(graph))
      for (const auto& [name, dtype] : properties) keys.insert(name);
  if (graph_connection_type_metadata(graph))
    for (const auto& [type, info] : *graph_connection_type_metadata(graph))
      for (const auto& [name, dtype] : info.property_types) keys.insert(name);
  return {keys.begin(), keys.end()};
}

// One row per node type of the overview, which includes the graph's own record types, so this can
// list types that db.labels, built from the visible names, leaves out. A type without recorded
// properties still gets a row, with an empty list.
std::vector<ResultRow> schema_rows(const dir_graph::DirGraph& graph, const std::vector<YieldItem>& items) {
  std::vector<ResultRow> rows;
  for (const NodeTypeSummary& summary : schema_overview(graph)) {
    Value::List properties;
    // The summary's map is ordered by name already.
    for (const auto& [name, dtype] : summary.properties) properties.push_back(Value::string(name));
    // The reference is valid until the next emplace_back, which may reallocate the vector, so the
    // row is bound completely within its own iteration.
    ResultRow& row = rows.emplace_back();
    bind_yielded(row, items, "nodeType", Value::string(summary.name));
    bind_yielded(row, items, "properties", Value::list(std::move(properties)));
  }
  return rows;
}

// Yields exactly one row, also for an empty graph. The label count covers the visible type names,
// the same set db.labels lists.
std::vector<ResultRow> graph_stats_rows(const dir_graph::DirGraph& graph, const std::vector<YieldItem>& items) {
  // Query integers are signed 64-bit, so the unsigned sizes are converted here in one place.
  const auto count = [](std::size_t n) { return Value::int64(static_cast<std::int64_t>(n)); };
  std::vector<ResultRow> rows(1);
  bind_yielded(rows[0], items, "node_count", count(storage::storage_node_count(graph_backend(graph))));
  bind_yielded(rows[0], items, "edge_count", count(storage::storage_edge_count(graph_backend(graph))));
  bind_yielded(rows[0], items, "label_count", count(visible_node_type_names(graph).size()));
  bind_yielded(rows[0], items, "relationship_type_count", count(relationship_type_names(graph).size()));
  return rows;
}

// The rows SHOW INDEXES or SHOW CONSTRAINTS lists, each column bound under the items that yield it.
std::vector<ResultRow> listing_rows(const executor::ResultSet& listing, const std::vector<YieldItem>& items) {
  // One output row per listed row, in the listing's order. A column for which a listed row has no
  // value is skipped and not bound, so that row carries no entry for it.
  std::vector<ResultRow> rows;
  rows.reserve(listing.rows.size());
  for (const ResultRow& listed : listing.rows) {
    ResultRow& row = rows.emplace_back();
    for (const std::string& column : listing.columns)
      if (const Value* value = listed.value(column)) bind_yielded(row, items, column, *value);
  }
  return rows;
}

// The graph's valid-time declarations in listing order, each with its empty and unreadable rows counted now.
ProcedureRows temporal_declaration_listing(const dir_graph::DirGraph& graph, const ProcedureArgs& args,
                                           const std::vector<YieldItem>& items) {
  // Checked against an empty parameter list before any declaration is read, because this procedure
  // takes no arguments.
  if (auto ok = check_procedure_parameters("db.temporal.declarations", args, {}); !ok)
    return executor::fail(std::move(ok.error()));
  // An optional text that is not set becomes a null cell, which keeps it apart from an empty
  // string.
  const auto text_or_null = [](const std::optional<std::string>& text) {
    return text ? Value::string(*text) : Value::null();
  };
  const auto count = [](std::uint64_t n) { return Value::int64(static_cast<std::int64_t>(n)); };
  std::vector<ResultRow> rows;
  // The counts of empty and unreadable rows come with each listed row, next to the persisted
  // declaration and not inside it, so they are read from the listing entry and not from the
  // declaration.
  for (const dir_graph::DeclarationRow& listed : dir_graph::temporal_declarations_rows(graph)) {
    const features::temporal::PersistedDeclaration& d = listed.declaration;
    ResultRow& row = rows.emplace_back();
    bind_yielded(row, items, "kind",
                 Value::string(d.kind == features::temporal::DeclarationKind::Node ? "node" : "relationship"));
    bind_yielded(row, items, "name", Value::string(d.name));
    bind_yielded(row, items, "source_type", text_or_null(d.source_type));
    bind_yielded(row, items, "from", Value::string(d.from));
    bind_yielded(row, items, "to", Value::string(d.to));
    bind_yielded(row, items, "convention",
                 Value::string(std::string(features::temporal::validity_convention_name(d.convention))));
    // The setting is reported by its presence alone: when it is set, the cell holds the same word
    // that db.temporal.declare accepts for it. A further setting value would need its own case
    // here.
    bind_yielded(row, items, "empty_when", d.empty_when ? Value::string("to_before_from") : Value::null());
    // Null means that no count was recorded with the declaration, while 0 is a recorded count of
    // zero.
    bind_yielded(row, items, "abutting_rows", d.abutting_rows ? count(*d.abutting_rows) : Value::null());
    bind_yielded(row, items, "ambiguous", Value::boolean(listed.ambiguous));
    bind_yielded(row, items, "empty_rows", count(listed.empty_rows));
    bind_yielded(row, items, "unreadable_rows", count(listed.unreadable_rows));
  }
  return rows;
}

}  // namespace

// The name must already be lower case, since the comparisons are exact, and the executor's graph
// pointer must be set, since it is dereferenced at once. Arguments are passed on to the
// declaration listing and the property statistics; the other branches do not look at them.
ProcedureRows call_schema_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                    const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  const dir_graph::DirGraph& graph = *ex.graph;
  if (name == "db.labels") return string_column_rows(sorted_labels(graph), items);
  if (name == "db.relationshiptypes") return string_column_rows(relationship_type_names(graph), items);
  if (name == "db.propertykeys") return string_column_rows(property_keys(graph), items);
  if (name == "db.schema") return schema_rows(graph, items);
  if (name == "db.schema.visualization") return schema_visualization_rows(graph, items);
  if (name == "db.graph_stats") return graph_stats_rows(graph, items);
  if (name == "db.temporal.declarations") return temporal_declaration_listing(graph, args, items);
  // Reuses the listings behind SHOW INDEXES and SHOW CONSTRAINTS, so the procedure and the
  // statement report the same entries.
  if (name == "db.indexes") return listing_rows(executor::schema_ddl::show_indexes(graph), items);
  if (name == "db.constraints") return listing_rows(executor::schema_ddl::show_constraints(graph), items);
  // Both names share one function, which receives the name to tell them apart.
  if (name == "db.property_stats" || name == "db.property_uniqueness")
    return property_statistics_rows(ex, name, args, items);
  // The four typed-schema procedures differ in two choices: the form selects nodes or
  // relationships, and the column set is plain under the db names and extended under the apoc
  // names.
  if (name == "db.schema.nodetypeproperties")
    return typed_schema_rows(graph, TypedSchemaForm::Node, TypedSchemaColumns::Plain, items);
  if (name == "db.schema.reltypeproperties")
    return typed_schema_rows(graph, TypedSchemaForm::Relationship, TypedSchemaColumns::Plain, items);
  if (name == "apoc.meta.nodetypeproperties")
    return typed_schema_rows(graph, TypedSchemaForm::Node, TypedSchemaColumns::Extended, items);
  if (name == "apoc.meta.reltypeproperties")
    return typed_schema_rows(graph, TypedSchemaForm::Relationship, TypedSchemaColumns::Extended, items);
  // Reached when a name is routed here without a branch above. It returns an error to the caller,
  // so a new schema procedure needs both its route and its branch.
  return executor::fail("internal error: entered unreachable code: non-schema procedure routed to schema dispatcher: " +
                        std::string(name));
}

}  // namespace tessel::graph::languages::cypher::procedures
