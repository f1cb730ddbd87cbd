#include <algorithm>
#include <chrono>

#include "datatypes/civil_date.hpp"
#include "graph/dir_graph/node_insertion.hpp"

#include "graph/dir_graph/audit_stamps.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/store_tables.hpp"
#include "graph/dir_graph/catalog.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/write_session.hpp"
#include "graph/dir_graph/node_run_insertion.hpp"
#include "graph/dir_graph/property_type_record.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/capture_node_events.hpp"
#include "graph/storage/change_record_list.hpp"
#include "graph/storage/column_store/column_layout.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/memory_graph.hpp"
#include "error/internal_fault.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::PropMap;
using datatypes::Value;
using storage::column_store::ColumnStore;

// The short key lists of single inserts sort fastest by straight insertion.
void sort_keys(std::vector<InternedKey>& keys) {
  if (keys.size() <= 20) {
    for (std::size_t i = 1; i < keys.size(); ++i) {
      const InternedKey key = keys[i];
      std::size_t j = i;
      for (; j > 0 && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
      keys[j] = key;
    }
    return;
  }
  std::sort(keys.begin(), keys.end());
}

storage::column_store::DeclaredKinds declared_kinds_of(const NodeTypeMetadata& metadata, std::string_view type) {
  storage::column_store::DeclaredKinds kinds;
  if (const auto it = metadata.find(type); it != metadata.end()) kinds.insert(it->second.begin(), it->second.end());
  return kinds;
}

}  // namespace

std::vector<std::pair<std::string, Value>> graph_audit_stamp_properties(const DirGraph& graph) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  constexpr std::int64_t kNanosPerDay = 86'400'000'000'000;
  const std::int64_t days = nanos / kNanosPerDay;  // the clock is past the epoch on every machine we run on
  const std::int64_t within_day = nanos % kNanosPerDay;
  const datatypes::LocalDateTime stamp{*datatypes::date_from_days(days),
                                       static_cast<std::uint32_t>(within_day / 1'000'000'000),
                                       static_cast<std::uint32_t>(within_day % 1'000'000'000)};
  return graph_audit_stamp_properties_at(graph, stamp);
}

std::vector<std::pair<std::string, Value>> graph_audit_stamp_properties_at(const DirGraph& graph,
                                                                           datatypes::LocalDateTime now) {
  const WriteSession& session = DirGraphBuilder::session(graph);
  std::vector<std::pair<std::string, Value>> stamp;
  stamp.reserve(3);
  stamp.emplace_back("updated_at", Value::timestamp(now));
  if (session.git_sha) stamp.emplace_back("git_sha", Value::string(*session.git_sha));
  if (session.modified_by) stamp.emplace_back("modified_by", Value::string(*session.modified_by));
  return stamp;
}

ColumnStore& ensure_column_store_for_push(DirGraph& graph, std::string_view type) {
  GraphStore& store = DirGraphBuilder::store(graph);
  const StoreTables& tables = DirGraphBuilder::store_tables(graph);
  const InternedKey key = InternedKey::from_name(type);
  if (storage::storage_column_store_mut(*store.backend, key) == nullptr)
    storage::storage_register_column_store(*store.backend, key, nullptr);
  auto& slot = *storage::storage_column_store_mut(*store.backend, key);
  const auto schema_and_kinds = [&] {
    const auto found = tables.type_schemas->find(type);
    auto schema =
        found != tables.type_schemas->end() ? found->second : std::make_shared<storage::column_store::TypeSchema>();
    return std::pair{std::move(schema), declared_kinds_of(*tables.node_type_metadata, type)};
  };
  if (!slot) {
    auto [schema, kinds] = schema_and_kinds();
    slot = std::make_shared<ColumnStore>(ColumnStore::create(std::move(schema), kinds, store.interner));
  } else if (slot->mapped_base && !slot->next) {
    // Rows of a mapped store live in a file: new rows go into an in-memory continuation instead.
    auto [schema, kinds] = schema_and_kinds();
    storage::column_store::make_unique_segment(slot).init_pending(std::move(schema), kinds, store.interner);
  }
  return storage::column_store::make_unique_segment(slot);
}

NodeIndex graph_add_node(DirGraph& graph, Value id, Value title, std::string_view type, PropMap properties) {
  if (schema::node_schema_auto_timestamp(DirGraphBuilder::catalog(graph).schema_definition, type)) {
    for (auto& [name, value] : graph_audit_stamp_properties(graph))
      properties.insert(std::move(name), std::move(value));
  }
  record_node_property_types(graph, type, properties);
  storage::StringInterner& interner = DirGraphBuilder::store(graph).interner;

  std::vector<std::pair<storage::column_store::PropertyKey, Value>> row;
  row.reserve(std::max<std::size_t>(4, properties.size()));
  std::vector<InternedKey> keys;
  keys.reserve(properties.size());
  for (const auto& [name, value] : properties) {
    const InternedKey key = interner.intern(name);
    row.emplace_back(key.value, value);
    keys.push_back(key);
  }
  sort_keys(keys);
  extend_graph_type_schema(graph, type, keys);

  const InternedKey type_key = InternedKey::from_name(type);
  ColumnStore& target = open_store_for_rows(graph, type, type_key);
  interner.intern(type);
  return push_column_row_node(graph, target, type_key, id, title, row);
}

ColumnStore& open_store_for_rows(DirGraph& graph, std::string_view type, InternedKey type_key) {
  storage::GraphBackend& backend = graph_backend_for_write(graph);
  const auto* existing = storage::storage_column_store_mut(backend, type_key);
  const bool store_created = existing == nullptr || *existing == nullptr;
  // A store about to be created is journalled before it is: created first, a refused record would leave it
  // through the rollback (undoing a creation that did not happen removes nothing).
  if (auto* list = storage::storage_change_records_mut(backend); list != nullptr && store_created) {
    storage::push_row_pushed_change_record(*list, type_key, nullptr);
  }
  ColumnStore& target = ensure_column_store_for_push(graph, type);
  if (auto* list = storage::storage_change_records_mut(backend); list != nullptr && !store_created) {
    // The record keeps the row count and the column layout, never the columns: a handle on them would make
    // every push after it copy the columns it writes.
    storage::push_row_pushed_change_record(*list, type_key, &target);
  }
  return target;
}

NodeIndex push_column_row_node(DirGraph& graph, ColumnStore& store, InternedKey type_key, const Value& id,
                               const Value& title, const NodeRowProperties& properties) {
  store.push_id(id);
  store.push_title(title);
  const std::uint32_t row_number = store.push_row(properties);
  storage::NodeRecord record;
  record.node_type = type_key;
  record.properties = storage::ColumnRow{row_number};
  storage::GraphBackend& backend = graph_backend_for_write(graph);
  const NodeIndex node = storage::storage_add_node(backend, std::move(record));
  store.note_row_node(row_number, node);
  // The record holds no id of its own (it lives in the row), so the container logs the new node's identity.
  storage::capture_node_identity(backend, id, type_key, node, true);
  note_ontology_added_node(graph, node);
  return node;
}

NodeRunWriter::NodeRunWriter(DirGraph& graph, std::string type, std::vector<std::string> names)
    : graph_(graph),
      type_(std::move(type)),
      names_(std::move(names)),
      type_key_(InternedKey::from_name(type_)),
      last_kinds_(names_.size()) {}

// Each row's kinds are recorded before its push, as `add_node` does (a store is made with the kinds recorded
// by then). A kind is recorded when a column's value changes kind from the row before: recording the same
// kind again changes nothing.
void NodeRunWriter::record_kinds(const NodeRowProperties& properties) {
  for (std::size_t column = 0; column < names_.size(); ++column) {
    const Value& value = properties[column].second;
    if (last_kinds_[column] == value.kind()) continue;
    last_kinds_[column] = value.kind();
    record_node_property_kind(graph_, type_, names_[column], value);
  }
}

void NodeRunWriter::open_store() {
  std::vector<InternedKey> keys;
  keys.reserve(names_.size());
  for (const std::string& name : names_) keys.push_back(graph_intern(graph_, name));
  sort_keys(keys);
  extend_graph_type_schema(graph_, type_, keys);
  // One record for the run: undoing it cuts the store back to its rows (and columns) before the first push.
  store_ = &open_store_for_rows(graph_, type_, type_key_);
  if (expected_rows_ > 0) {
    constexpr std::uint64_t kMostRowsAhead = std::uint64_t{1} << 26;
    store_->reserve_rows(static_cast<std::uint32_t>(std::min(expected_rows_, kMostRowsAhead)));
  }
  graph_intern(graph_, type_);
}

NodeIndex NodeRunWriter::add(const Value& id, const Value& title, const NodeRowProperties& properties) {
  record_kinds(properties);
  if (store_ == nullptr) open_store();
  return push_column_row_node(graph_, *store_, type_key_, id, title, properties);
}

}  // namespace tessel::graph::dir_graph
