/*
 * Turns buffered batch rows into stored nodes, in flushes that write all pending new nodes first
 * and then apply the pending updates in the order they were pushed. A caller stages and commits
 * new rows, pushes updates, and calls `finish` once at the end. Creation totals come from the
 * growth of one list of new nodes, which accumulates over every flush of the batch. Only new rows
 * count towards a full chunk, so updates wait for a flush that new rows trigger or for `finish`.
 */
#include "graph/mutation/node_row_writer.hpp"

#include <algorithm>
#include <chrono>

#include "graph/dir_graph/column_spill.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/node_run_insertion.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/capture_node_events.hpp"
#include "graph/storage/change_record_list.hpp"
#include "graph/storage/column_store/column_layout.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::NodeIndex;
using storage::column_store::ColumnStore;

// With 2,500 new rows the 1,000th and 2,000th commits each flush, and `finish` writes the
// remaining 500 as a third flush.
constexpr std::uint64_t kChunkRows = 1000;

// The lower bound belongs to the next class: 99 rows are small, 100 and 999 medium, 1,000 large.
SizeClass size_class_of(std::uint64_t rows) noexcept {
  if (rows < 100) return SizeClass::Small;
  if (rows < 1000) return SizeClass::Medium;
  return SizeClass::Large;
}

}  // namespace

NodeRowWriter::NodeRowWriter(std::uint64_t rows)
    : chunk_(std::min(rows, kChunkRows)), size_class_(size_class_of(rows)) {
  new_rows_.reserve(chunk_);
  updates_.reserve(chunk_);
}

// Only the property list is emptied. The type, id and title of a reused slot still hold an earlier
// row's values until the caller assigns them. Staging again without a commit hands out the same
// slot.
NewNodeRow& NodeRowWriter::stage_new() {
  if (pending_new_ == new_rows_.size()) new_rows_.emplace_back();
  NewNodeRow& row = new_rows_[pending_new_];
  row.properties.clear();
  return row;
}

void NodeRowWriter::commit_new(DirGraph& graph) {
  ++pending_new_;
  // Small and medium batches never flush here, whatever the count reaches; their rows stay
  // buffered until `finish`.
  if (size_class_ == SizeClass::Large && pending_new_ >= chunk_) flush(graph);
}

void NodeRowWriter::push_update(NodeUpdateRow row) { updates_.push_back(std::move(row)); }

NodeWriteSummary NodeRowWriter::finish(DirGraph& graph) {
  // A large batch whose last commit filled a chunk may have nothing left, and then no empty flush
  // is counted. The other classes flush even with nothing pending, so their flush count is 1.
  if (size_class_ != SizeClass::Large || pending_new_ > 0 || !updates_.empty()) flush(graph);
  // The batch may have grown the stores past the graph's column memory budget.
  dir_graph::maybe_spill_column_stores(graph);
  // The totals are moved out, so the writer is spent after this call.
  return std::move(summary_);
}

void NodeRowWriter::flush(DirGraph& graph) {
  const auto start = std::chrono::steady_clock::now();
  // `new_nodes` also holds the nodes of earlier flushes, so this flush's share is a difference:
  // 1,000 before and 1,500 after adds 500 to `created`.
  const std::uint64_t created_before = summary_.new_nodes.size();
  write_new_rows(graph);
  const InternedKey provisional = graph_intern(graph, "_provisional");
  std::uint64_t updated = 0;
  for (const NodeUpdateRow& row : updates_) {
    // Skipped rows and rows whose node has vanished are passed over before the counter, so
    // `updated` counts only rows that were applied.
    if (row.mode == ConflictHandling::Skip) continue;
    if (!storage::storage_node_record(graph_backend(graph), row.node)) continue;  // gone since the batch planned it
    apply_update(graph, row, provisional);
    ++updated;
  }
  updates_.clear();
  summary_.created += summary_.new_nodes.size() - created_before;
  summary_.updated += updated;
  summary_.flush_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ++summary_.flush_count;
  // Counted in slots, not bytes, and overwritten by each flush, so the summary reports the
  // capacity at the last one.
  summary_.buffer_capacity = new_rows_.capacity() + updates_.capacity();
}

void NodeRowWriter::write_new_rows(DirGraph& graph) {
  if (pending_new_ == 0) return;
  // The span stops at the pending count because slots beyond it may hold rows already written by
  // an earlier flush.
  const std::span<NewNodeRow> rows(new_rows_.data(), pending_new_);
  summary_.new_nodes.reserve(summary_.new_nodes.size() + rows.size());

  // Each type's store is made writable and journalled once per flush, before its first row.
  std::vector<std::string_view> types;
  for (const NewNodeRow& row : rows) {
    if (std::find(types.begin(), types.end(), row.node_type) != types.end()) continue;
    types.push_back(row.node_type);
    dir_graph::open_store_for_rows(graph, row.node_type, InternedKey::from_name(row.node_type));
    graph_intern(graph, row.node_type);
  }

  std::string_view current_type;
  InternedKey type_key;
  ColumnStore* store = nullptr;
  for (NewNodeRow& row : rows) {
    // Consecutive rows of one type share the store pointer; it is looked up again only when the
    // type changes, so rows grouped by type cost one lookup per group.
    if (store == nullptr || row.node_type != current_type) {
      current_type = row.node_type;
      type_key = InternedKey::from_name(current_type);
      store = &dir_graph::ensure_column_store_for_push(graph, current_type);
    }
    store->push_id(row.id);
    store->push_title(row.title);
    // The row number returned here is the link between the two halves of a node: the record points
    // to it, and the store is then told which node owns it.
    const std::uint32_t row_number = store->push_row(row.properties);

    storage::NodeRecord record;
    record.node_type = type_key;
    record.properties = storage::ColumnRow{row_number};
    const NodeIndex node = storage::storage_add_node(graph_backend_for_write(graph), std::move(record));
    store->note_row_node(row_number, node);
    // The record carries no id (the row does), so the capture log is told the new node's identity.
    storage::capture_node_identity(graph_backend_for_write(graph), row.id, type_key, node, true);
    dir_graph::note_ontology_added_node(graph, node);

    // Asked before the push below, which would make the type present and hide that this node
    // opened its list.
    const bool type_was_new = !storage::disk::type_indices_contains(graph_type_indices(graph), current_type);
    // Journalled before the push, as every addition to an index is.
    if (auto* list = storage::storage_change_records_mut(graph_backend_for_write(graph))) {
      storage::push_write_change_record(*list, storage::TypeIndexEntryRef{std::string(current_type)}, node,
                                        type_was_new);
    }
    storage::disk::type_indices_push(graph_type_indices_for_write(graph), current_type, node);
    summary_.new_nodes.push_back(node);
  }
  // Only the count is reset; the slots and their property lists stay allocated for the next chunk.
  pending_new_ = 0;
}

void NodeRowWriter::apply_update(DirGraph& graph, const NodeUpdateRow& row, InternedKey provisional) {
  storage::GraphBackend& backend = graph_backend_for_write(graph);
  const auto set = [&](storage::column_store::PropertyKey key, const Value& value) {
    storage::storage_set_node_property(backend, row.node, InternedKey{key}, value);
  };
  const auto view = storage::storage_node_view(backend, row.node);
  const bool column_backed = view && view->record->column_row() != nullptr;

  switch (row.mode) {
    case ConflictHandling::Update:
    case ConflictHandling::Sum: {
      // Node rows never add up: "sum" means "update" for a node's own properties.
      if (row.title) storage::storage_set_node_title(backend, row.node, *row.title);
      for (const auto& [key, value] : row.properties) set(key, value);
      // Read after the row's own values are written, so a marker set by the row itself is cleared
      // too. A node that holds no marker is not given a Null one.
      const auto marker = storage::storage_node_property(backend, row.node, provisional);
      if (marker && !marker->is_null()) set(provisional.value, Value::null());
      return;
    }
    case ConflictHandling::Replace: {
      if (row.title) storage::storage_set_node_title(backend, row.node, *row.title);
      // Keys are gathered first and removed after the loop, so the entries are not changed while
      // being walked. A node with a=1, b=2 and a row with b=3, c=4 loses a and ends with b=3, c=4.
      std::vector<InternedKey> dropped;
      if (view) {
        for (const auto& [key, value] : storage::node_properties_entries(*view)) {
          const bool kept = std::any_of(row.properties.begin(), row.properties.end(),
                                        [&](const auto& pair) { return pair.first == key.value; });
          if (!kept) dropped.push_back(key);
        }
      }
      for (const InternedKey key : dropped) storage::storage_remove_node_property(backend, row.node, key);
      for (const auto& [key, value] : row.properties) set(key, value);
      return;
    }
    case ConflictHandling::Preserve: {
      if (row.title) {
        const auto title = storage::storage_node_title(backend, row.node);
        if (!title || title->is_null()) storage::storage_set_node_title(backend, row.node, *row.title);
      }
      for (const auto& [key, value] : row.properties) {
        // A Null cell of a column store holds nothing; a Null kept in a node's own map is a value it holds.
        const auto held = storage::storage_node_property(backend, row.node, InternedKey{key});
        // For a column-backed node holding a=1 and a Null b, a row with a=5, b=6 leaves a at 1 and
        // sets b to 6. In a node with its own map, b would stay Null.
        if (!held || (column_backed && held->is_null())) set(key, value);
      }
      return;
    }
    case ConflictHandling::Skip:
      return;
  }
}

}  // namespace tessel::graph::mutation
