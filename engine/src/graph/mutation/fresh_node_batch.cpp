/*
 * Loads a whole typed table as the nodes of a type the graph has no trace of, by moving the
 * table's columns into a new column store in place of writing cell by cell. add_fresh_nodes first
 * has graph_refusal and table_refusal rule out what this road does not handle, then checks the
 * names for collisions, and only then changes the graph. From there the order matters: recorded
 * dtypes and schema shape the store, the store takes the columns, nodes are added in row order,
 * and the id index is filled from the stored id column. Row number ties these together: row i of
 * the store belongs to the i-th node returned.
 */
#include "graph/mutation/fresh_node_batch.hpp"

#include <algorithm>
#include <map>

#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/column_spill.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/property_type_record.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/mutation/batch_index_upkeep.hpp"
#include "graph/mutation/batch_property_types.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/capture_node_events.hpp"
#include "graph/storage/column_store/column_kind.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/column_store/type_schema.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/tables/property_shape.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::FrameColumnKind;
using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::NodeIndex;
using storage::column_store::ColumnKind;
using storage::column_store::ColumnStore;
using storage::column_store::TypedColumn;

// Puts the function and the type in front of a reason, as in "add_fresh_nodes: node type 'File':
// the table has no rows".
std::unexpected<std::string> refuse(std::string_view node_type, std::string_view why) {
  return std::unexpected("add_fresh_nodes: node type '" + std::string(node_type) + "': " + std::string(why));
}

// Why the graph or the type has something the batch road would reconcile the table with; none when the
// fresh road writes what that road would.
std::optional<std::string_view> graph_refusal(const DirGraph& graph, std::string_view node_type) {
  // Having no nodes is not enough to be fresh: a type can have none and still own a store, a
  // schema or recorded dtypes, so each is asked for separately below. The reasons are string
  // literals, so the returned views stay valid.
  if (node_count_of_type(graph, node_type) != 0) return "the type already holds nodes";
  const InternedKey type_key = InternedKey::from_name(node_type);
  if (storage::storage_column_store(graph_backend(graph), type_key) != nullptr) {
    return "the type already has a column store";
  }
  if (graph_type_schemas(graph)->contains(node_type)) return "the type already has a type schema";
  if (graph_node_type_metadata(graph)->contains(node_type)) return "the type already has recorded property types";
  // Indexes are kept in several places, and a hit in one of them is enough to refuse.
  if (dir_graph::type_has_any_index(graph, node_type) ||
      !dir_graph::graph_indexed_properties_of_type(graph, node_type).empty() ||
      std::ranges::any_of(dir_graph::graph_unique_indices(graph),
                          [&](const auto& entry) { return entry.first.node_type == node_type; })) {
    return "the type has an index";
  }
  // From here on the questions concern the whole graph, not this type: an ontology or schema
  // refuses the load even if it says nothing about `node_type`.
  if (dir_graph::graph_ontology(graph) || dir_graph::ontology_deferred_checks(graph)) return "the graph has an ontology";
  if (graph_catalogue(graph).schema_definition() || !graph_catalogue(graph).property_shapes().empty() ||
      !graph_catalogue(graph).ddl_property_type_constraints().empty()) {
    return "the graph has a schema";
  }
  if (storage::storage_journals_changes(graph_backend(graph))) return "the graph keeps a change journal";
  if (storage::capture_is_on(graph_backend(graph))) return "the graph captures changes";
  return std::nullopt;
}

// The column kind a store creates for a dtype the batch road records.
ColumnKind stored_kind(FrameColumnKind dtype) {
  // Goes through the dtype's name, the same name column_dtypes records for a column that has
  // values, so table and store choose the kind by one rule.
  return storage::column_store::column_kind_for_create(frame_kind_dtype_name(dtype));
}

// Returns the first reason the table cannot be taken as it stands, or none. add_fresh_nodes relies
// on these checks later without repeating them: equal column lengths, unique names, matching
// kinds, and an id text in each row.
std::optional<std::string> table_refusal(const FreshNodeTable& table) {
  // The first column sets the row count the others must match. A table without columns counts as
  // having no rows and is refused here, which makes the later front() valid.
  const std::uint64_t rows = table.columns.empty() ? 0 : table.columns.front().cells.row_count();
  if (rows == 0) return "the table has no rows";
  // Row numbers are 32-bit in the store. 4294967295 rows still pass and one more is refused, so
  // the narrowing cast in add_fresh_nodes loses nothing.
  if (rows > std::uint64_t{0xFFFFFFFF}) return "the table has more rows than a column store holds";
  std::vector<std::string_view> names;
  for (const NodeColumn& column : table.columns) {
    // Two columns of one name would be given the same slot of the store, and the later would
    // replace the earlier.
    if (std::find(names.begin(), names.end(), column.name) != names.end()) {
      return "column '" + column.name + "' appears twice";
    }
    names.push_back(column.name);
    if (column.cells.row_count() != rows) return "column '" + column.name + "' has another number of rows";
    // The cells are not converted on the way in, so a column of another kind would sit in a slot
    // whose recorded dtype says something else.
    if (column.cells.kind() != stored_kind(column.dtype)) {
      return "column '" + column.name + "' holds cells of another kind than its dtype";
    }
  }
  const auto find = [&](std::string_view name) -> const NodeColumn* {
    const auto found = std::find_if(table.columns.begin(), table.columns.end(),
                                    [&](const NodeColumn& column) { return column.name == name; });
    return found == table.columns.end() ? nullptr : &*found;
  };
  const NodeColumn* id = find(table.id_field);
  if (id == nullptr) return "id column '" + table.id_field + "' is missing";
  if (id->cells.kind() != ColumnKind::string) return "id column '" + table.id_field + "' is not text";
  // id_values_of reads a text from each row without asking whether there is one. Titles get no
  // such test, so a null title is accepted.
  for (std::uint64_t row = 0; row < rows; ++row) {
    if (!id->cells.has_value(row)) return "id column '" + table.id_field + "' has a null cell";
  }
  const NodeColumn* title = find(table.title_field);
  if (title == nullptr) return "title column '" + table.title_field + "' is missing";
  if (title->cells.kind() != ColumnKind::string) return "title column '" + table.title_field + "' is not text";
  return std::nullopt;
}

// The dtypes the batch road records for the table's columns: an empty text column says "Unknown".
std::map<std::string, std::string, std::less<>> column_dtypes(const FreshNodeTable& table) {
  std::map<std::string, std::string, std::less<>> dtypes;
  for (const NodeColumn& column : table.columns) {
    std::string dtype(frame_kind_dtype_name(column.dtype));
    // Only text columns without a single value are renamed; an empty column of another dtype keeps
    // its own dtype name.
    if (column.dtype == FrameColumnKind::String && !column.cells.has_any_value()) dtype = "Unknown";
    dtypes.insert_or_assign(column.name, std::move(dtype));
  }
  return dtypes;
}

// The id index's keys of a text id column, one per row. Each is a text of its own, so they are made side by
// side: the index itself takes them one at a time.
std::vector<Value> id_values_of(const TypedColumn& ids, std::uint32_t rows) {
  constexpr std::uint32_t kRange = 8192;
  std::vector<Value> values(rows);
  // Rounds up so that a partial range is counted: 20000 rows give 3 ranges, the last one running
  // from 16384 to 19999.
  const std::uint32_t ranges = (rows + kRange - 1) / kRange;
  parallel::for_each_index_parallel(ranges, parallel::available_parallelism(), [&](std::size_t range) {
    const std::uint32_t end = std::min<std::uint32_t>(rows, static_cast<std::uint32_t>((range + 1) * kRange));
    for (std::uint32_t row = static_cast<std::uint32_t>(range * kRange); row < end; ++row) {
      // The vector has its full size before the threads start and each range writes only its own
      // positions, so no lock is needed and the values stay in row order.
      values[row] = Value::string(std::string(ids.get_str(row).text()));
    }
  });
  return values;
}

}  // namespace

std::expected<std::vector<NodeIndex>, std::string> add_fresh_nodes(DirGraph& graph, std::string_view node_type,
                                                                     FreshNodeTable table,
                                                                     dir_graph::DuplicateIdCollector* duplicate_ids) {
  if (const auto why = graph_refusal(graph, node_type)) return refuse(node_type, *why);
  if (const auto why = table_refusal(table)) return refuse(node_type, *why);

  // Names interned as the batch road's preflight interns them, in the same order.
  std::vector<std::string_view> names{node_type, "_provisional", "updated_at", "git_sha", "modified_by"};
  // The views point into the table's column names. The moves further down take only the cells, so
  // the names outlive them.
  for (const NodeColumn& column : table.columns) names.push_back(column.name);
  // All names are tested before the first is interned, so a collision returns with the graph
  // unchanged. The message is passed on as it is, without the prefix refuse adds.
  if (auto collision = storage::intern_key_or_collision_message(graph_interner(graph), names)) {
    return std::unexpected(std::move(*collision));
  }
  // ---- nothing below fails ----
  for (const std::string_view name : names) graph_intern(graph, name);
  if (dir_graph::graph_index_builds_deferred(graph)) dir_graph::leave_deferred_index_state(graph);
  dir_graph::clear_graph_last_violation(graph);
  // Has to come before the nodes: the type holds none yet, so the loop at the end is what enters
  // them, and that loop expects to find the index loaded.
  dir_graph::ensure_graph_id_index(graph, node_type, duplicate_ids);

  // The dtypes must be recorded, and the schema extended, before the store is created, because the
  // store takes its columns and their kinds from them.
  dir_graph::merge_node_type_metadata(graph, node_type, column_dtypes(table));
  graph_record_identity_aliases(graph, node_type, table.id_field, table.title_field, true);
  std::vector<InternedKey> keys;
  for (const NodeColumn& column : table.columns) {
    // The id and the title live in columns of their own in the store, so they get no schema key
    // and no slot.
    if (column.name != table.id_field && column.name != table.title_field) {
      keys.push_back(graph_intern(graph, column.name));
    }
  }
  dir_graph::extend_graph_type_schema(graph, node_type, keys);

  const std::uint32_t rows = static_cast<std::uint32_t>(table.columns.front().cells.row_count());
  ColumnStore& store = dir_graph::ensure_column_store_for_push(graph, node_type);
  graph_intern(graph, node_type);
  for (NodeColumn& column : table.columns) {
    const bool is_id = column.name == table.id_field;
    const bool is_title = column.name == table.title_field;
    // One column may serve as both id and title. The title takes a copy first and the id then
    // takes the original; the other way round, the title would be built from cells already moved
    // away.
    if (is_id && is_title) {
      store.title_column = std::make_shared<TypedColumn>(column.cells);
      store.id_column = std::make_shared<TypedColumn>(std::move(column.cells));
    } else if (is_id) {
      store.id_column = std::make_shared<TypedColumn>(std::move(column.cells));
    } else if (is_title) {
      store.title_column = std::make_shared<TypedColumn>(std::move(column.cells));
    } else {
      // The store was created with one column per schema key, each of the kind its recorded dtype asks for:
      // the same kind as the table's column (checked above), so the table's column takes its slot as is.
      const auto slot = store.schema->slot_of(InternedKey::from_name(column.name).value);
      // By now the graph has been changed, so a missing slot cannot be reported as a refusal and
      // is raised as an internal fault.
      if (!slot || *slot >= store.columns.size()) {
        error::raise_internal_fault("fresh column store lacks a slot for '" + column.name + "'");
      }
      store.columns[*slot] = std::make_shared<TypedColumn>(std::move(column.cells));
    }
  }
  // The columns were put in whole, not row by row, so the store's row count and its per-row flags
  // are set here to match them.
  store.rows = rows;
  store.absent_rows.assign(rows, 0);
  store.dirty = true;

  const InternedKey type_key = InternedKey::from_name(node_type);
  std::vector<NodeIndex> nodes;
  nodes.reserve(rows);
  for (std::uint32_t row = 0; row < rows; ++row) {
    storage::NodeRecord record;
    record.node_type = type_key;
    // The record carries only its type and a row number; the values stay in the columns. Adding
    // nodes in row order makes nodes[2] the node of row 2, which the reverse mapping and the id
    // index below both build on.
    record.properties = storage::ColumnRow{row};
    const NodeIndex node = storage::storage_add_node(graph_backend_for_write(graph), std::move(record));
    storage::disk::type_indices_push(graph_type_indices_for_write(graph), node_type, node);
    nodes.push_back(node);
  }
  // Gives the store the way back from a row to its node, so the list must have one entry per row,
  // in row order.
  store.set_row_nodes(nodes);

  dir_graph::IdIndex* ids = graph_id_indices_for_write(graph).loaded_for_write(node_type);
  if (ids == nullptr) error::raise_internal_fault("fresh node type lost its id index");
  // Read from the store because the table's own id cells were moved into it above.
  std::vector<Value> id_values = id_values_of(*store.id_column, rows);
  std::uint64_t distinct = 0;
  // Growing the index would hash every key again.
  ids->reserve(ids->size() + rows);
  for (std::uint32_t row = 0; row < rows; ++row) {
    // The first node met with an id keeps it, as a fresh build of the index would decide.
    if (ids->try_emplace(std::move(id_values[row]), nodes[row])) ++distinct;
  }
  // Takes the row count along with the distinct count, as the difference is the number of nodes
  // whose id was already taken.
  dir_graph::warn_duplicate_ids(duplicate_ids, node_type, rows, distinct);

  // Ids are texts here: the floor for ids handed out later only rises to its least value.
  graph_raise_automatic_id_floor(graph, 1);
  // Comes after the last read through `store`, whose id column was still needed for the index.
  dir_graph::maybe_spill_column_stores(graph);
  dir_graph::raise_graph_generation(graph);
  return nodes;
}

}  // namespace tessel::graph::mutation
