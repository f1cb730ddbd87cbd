/*
 * Keeps the equality, range and composite indexes of a graph in step with single node writes, and
 * takes those changes back when a write is undone. A write path finds the affected indexes by node
 * type and alias-resolved property name, appends a change record when the storage keeps a list of
 * them, and only then edits the node list under the value. That order matters because the record
 * holds what the edit destroys: the node's position, or the fact that the value had no entry yet.
 * Undo reads one record at a time, newest first, and also restores unique indexes, type lists and
 * secondary labels. The write paths read current values from the stored node, so the store has to
 * be changed before they run.
 */
#include "graph/dir_graph/index_upkeep.hpp"

#include <algorithm>

#include "graph/algorithms/text_index/text_index.hpp"
#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;

// Looks up without inserting, so asking for an index that was never built leaves the map as it
// was. Null means there is no such index, and callers treat that as nothing to maintain.
template <typename Map, typename Key>
auto* find_index(Map& map, const Key& key) {
  auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

// Zero-based place of the node's first occurrence, for a removal record: node 9 in [4, 7, 9] gives
// 2. A null list and an absent node both give none, so no record is written for a removal that
// would change nothing.
std::optional<std::uint64_t> first_position(const NodeList* nodes, NodeIndex node) {
  if (nodes == nullptr) return std::nullopt;
  auto at = std::find(nodes->begin(), nodes->end(), node);
  if (at == nodes->end()) return std::nullopt;
  return static_cast<std::uint64_t>(at - nodes->begin());
}

// Drops every occurrence of the node from the key's own list; an emptied list takes its entry with it.
template <typename Index, typename Key>
void remove_node_from_entry(Index& index, const Key& key, NodeIndex node) {
  NodeList* nodes = index.existing_nodes_mut(key);
  if (nodes == nullptr) return;
  // A node that is not listed leaves the entry alone. A list that is already empty passes this
  // test on purpose, so that its entry is dropped below.
  if (!nodes->empty() && std::find(nodes->begin(), nodes->end(), node) == nodes->end()) return;
  std::erase(*nodes, node);
  if (nodes->empty()) index.remove_key(key);
}

// The node's values for the composite key's properties (Null for a missing one); none when all are Null.
std::optional<ValueList> composite_values_of(DirGraph& graph, const CompositeIndexKey& key, NodeIndex node) {
  ValueList values;
  values.reserve(key.properties.size());
  bool any = false;
  for (const std::string& property : key.properties) {
    // Values are pushed in the order of the key's property list, since that order makes up the
    // lookup key. A missing property still takes its place as Null, which keeps the list as long
    // as the key.
    values.push_back(node_property_by_key(graph, intern_property_key(graph, key.node_type, property), node)
                         .value_or(Value()));
    any = any || !values.back().is_null();
  }
  // With two properties, (Null, 5) is indexed while (Null, Null) is not, so a node with none of
  // the properties has no entry at all.
  if (!any) return std::nullopt;
  return values;
}

void add_to_composite(DirGraph& graph, const CompositeIndexKey& key, NodeIndex node) {
  auto values = composite_values_of(graph, key, node);
  if (!values) return;
  // Recording comes before the append: the record notes whether the value list had an entry, and
  // after the append it always would.
  record_composite_index_entry(graph, key, *values, node);
  if (auto* index = find_index(DirGraphBuilder::indexes(graph).composite_indices, key))
    index->nodes_mut(*values).push_back(node);
}

// The equality and the range index of a property are independent; either may be missing, and then
// both its record and its append are skipped. The append does not look for duplicates, so the node
// must not be listed under this value already.
void add_to_property_indexes(DirGraph& graph, const PropertyIndexKey& key, const Value& value, NodeIndex node) {
  record_equality_index_entry(graph, key, value, node);
  if (auto* index = find_index(DirGraphBuilder::indexes(graph).property_indices, key))
    index->nodes_mut(value).push_back(node);
  record_range_index_entry(graph, key, value, node);
  if (auto* index = find_index(DirGraphBuilder::indexes(graph).range_indices, key))
    index->nodes_mut(value).push_back(node);
}

// The removal record of one layered index, when the node is in the value's live list.
template <typename Index, typename Key>
void record_removal(DirGraph& graph, const Index* index, const Key& key, NodeIndex node, IndexEntryRef entry) {
  if (index == nullptr) return;
  storage::ChangeRecordList* list = storage::storage_change_records_mut(graph_backend_for_write(graph));
  if (list == nullptr) return;
  // The position is read from the live list, so this has to run before the node is taken out. From
  // [4, 7, 9], removing 7 records position 1, and undo puts it back between 4 and 9.
  if (auto position = first_position(index->get(key), node)) {
    storage::push_removal_change_record(*list, std::move(entry), node, *position);
  }
}

// Journals a node appended to the entry of `key` in `index`, when the storage keeps a list and the index
// exists.
template <typename Index, typename Key, typename MakeEntry>
void record_addition(DirGraph& graph, const Index* index, const Key& key, NodeIndex node, MakeEntry&& entry) {
  // The entry arrives as a callable so that the value and names are copied only when a record is
  // really written.
  if (index == nullptr) return;
  if (storage::ChangeRecordList* list = storage::storage_change_records_mut(graph_backend_for_write(graph))) {
    storage::push_write_change_record(*list, entry(), node, index->get(key) == nullptr);
  }
}

// The node's list of one entry of any index named by a change record, and the index for entry removal.
template <typename Fn>
void with_entry(DirGraph& graph, const IndexEntryRef& entry, Fn&& fn) {
  // Calls the function with the index and the value or value list, whose types differ by index
  // kind, so it must be generic. It is not called when the index no longer exists, nor for unique,
  // type or label entries, which the undo functions handle before coming here.
  if (const auto* e = std::get_if<EqualityEntryRef>(&entry)) {
    if (auto* index =
            find_index(DirGraphBuilder::indexes(graph).property_indices, PropertyIndexKey{e->node_type, e->property}))
      fn(*index, e->value);
  } else if (const auto* e = std::get_if<RangeEntryRef>(&entry)) {
    if (auto* index =
            find_index(DirGraphBuilder::indexes(graph).range_indices, PropertyIndexKey{e->node_type, e->property}))
      fn(*index, e->value);
  } else if (const auto* e = std::get_if<CompositeEntryRef>(&entry)) {
    if (auto* index = find_index(DirGraphBuilder::indexes(graph).composite_indices,
                                 CompositeIndexKey{e->node_type, e->properties})) {
      fn(*index, e->values);
    }
  }
}

void undo_label_added(DirGraph& graph, InternedKey label, NodeIndex node) {
  GraphStore& store = DirGraphBuilder::store(graph);
  const auto it = store.secondary_labels.find(label);
  if (it == store.secondary_labels.end()) return;
  NodeList& members = it->second;
  // The binary search relies on the member list being in ascending order.
  const auto at = std::lower_bound(members.begin(), members.end(), node);
  if (at != members.end() && *at == node) members.erase(at);
  // A label without members loses its entry, and the flag below is recomputed from what remains,
  // so it turns false with the last label.
  if (members.empty()) store.secondary_labels.erase(it);
  store.has_secondary_labels = !store.secondary_labels.empty();
}

// Records are undone newest first, so a node whose append is undone is the last of its type's list again
// (a node is listed once under its type): it comes off the end, and undoing a CREATE of a million nodes is
// linear rather than a scan of the list per node. Any other position is searched for.
void undo_type_list_append(storage::disk::TypeIndices& type_indices, const std::string& node_type, NodeIndex node) {
  if (!storage::disk::type_indices_contains(type_indices, node_type)) return;
  storage::disk::TypeIndexLevel& nodes = storage::disk::type_indices_entry_mut(type_indices, node_type);
  // For [2, 5, 8] and node 8 this is a single pop; for node 5 the whole list is scanned.
  if (!nodes.empty() && nodes.back() == node) {
    nodes.pop_back();
  } else {
    std::erase(nodes, node);
  }
}

// Unique indexes are keyed by node type and property list like composite ones, but each value list
// maps to one node instead of a list.
UniqueValueIndex* unique_index_of(DirGraph& graph, const UniqueEntryRef& entry) {
  return find_index(DirGraphBuilder::indexes(graph).unique_indices,
                    CompositeIndexKey{entry.node_type, entry.properties});
}

void undo_added(DirGraph& graph, const IndexEntryAdded& added) {
  if (const auto* unique = std::get_if<UniqueEntryRef>(added.entry.get())) {
    if (UniqueValueIndex* index = unique_index_of(graph, *unique)) {
      const auto owned = index->find(unique->values);
      // The value is released only if it still belongs to the node of the record; an entry held by
      // another node stays.
      if (owned != index->end() && owned->second == added.node) index->erase(owned);
    }
    return;
  }
  if (const auto* type = std::get_if<TypeIndexEntryRef>(added.entry.get())) {
    undo_type_list_append(graph_type_indices_for_write(graph), type->node_type, added.node);
    // The type had no list before this append, so the list goes as a whole rather than staying
    // behind empty.
    if (added.value_was_absent) storage::disk::type_indices_take(graph_type_indices_for_write(graph), type->node_type);
    return;
  }
  if (const auto* label = std::get_if<SecondaryLabelEntryRef>(added.entry.get())) {
    undo_label_added(graph, label->label, added.node);
    return;
  }
  with_entry(graph, *added.entry, [&](auto& index, const auto& key) {
    if (NodeList* nodes = index.existing_nodes_mut(key)) {
      // The append went to the end, so the last occurrence is the one to take back: undoing node 3
      // in [3, 8, 3] leaves [3, 8]. A reverse iterator's base points one element further on, hence
      // the step before converting it for erase.
      auto last = std::find(nodes->rbegin(), nodes->rend(), added.node);
      if (last != nodes->rend()) nodes->erase(std::next(last).base());
    }
    // Restores the state in which the value had no entry, rather than an entry with an empty list.
    if (added.value_was_absent) index.remove_key(key);
  });
}

// A removal is journalled before it is made, and a removal refused memory leaves its record without the
// change: the node is then still at its recorded position, where no removal made leaves it (a removal takes
// every place of the node in the list, and the later records are undone first).
void undo_removed(DirGraph& graph, const IndexEntryRemoved& removed) {
  const auto insert_at = [&](auto& nodes) {
    // A position beyond the end is clamped, so node 7 recorded at 5 is appended to a list of two
    // instead of being inserted out of range.
    const auto at = std::min<std::uint64_t>(removed.position, nodes.size());
    if (at < nodes.size() && nodes[at] == removed.node) return;
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(at), removed.node);
  };
  if (const auto* unique = std::get_if<UniqueEntryRef>(removed.entry.get())) {
    // Gives the value back to the recorded node, replacing whichever node holds it now.
    if (UniqueValueIndex* index = unique_index_of(graph, *unique)) index->insert_or_assign(unique->values, removed.node);
    return;
  }
  if (const auto* type = std::get_if<TypeIndexEntryRef>(removed.entry.get())) {
    insert_at(storage::disk::type_indices_entry_mut(graph_type_indices_for_write(graph), type->node_type));
    return;
  }
  if (const auto* label = std::get_if<SecondaryLabelEntryRef>(removed.entry.get())) {
    GraphStore& store = DirGraphBuilder::store(graph);
    // The subscript creates the label's list again if removing its last member had dropped it; the
    // flag is set for the same reason.
    insert_at(store.secondary_labels[label->label]);
    store.has_secondary_labels = true;
    return;
  }
  // Uses the accessor that also serves values without an entry, because taking out the last node
  // removed the entry along with it.
  with_entry(graph, *removed.entry, [&](auto& index, const auto& key) { insert_at(index.nodes_mut(key)); });
}

}  // namespace

// Does nothing when the index does not exist or the storage keeps no change list. Call it before
// appending the node, or the value will no longer look absent.
void record_equality_index_entry(DirGraph& graph, const PropertyIndexKey& key, const Value& value, NodeIndex node) {
  record_addition(graph, find_index(DirGraphBuilder::indexes(graph).property_indices, key), value, node, [&] {
    return IndexEntryRef(EqualityEntryRef{value, key.node_type, key.property});
  });
}

void record_range_index_entry(DirGraph& graph, const PropertyIndexKey& key, const Value& value, NodeIndex node) {
  record_addition(graph, find_index(DirGraphBuilder::indexes(graph).range_indices, key), value, node, [&] {
    return IndexEntryRef(RangeEntryRef{value, key.node_type, key.property});
  });
}

void record_composite_index_entry(DirGraph& graph, const CompositeIndexKey& key, const ValueList& values,
                                  NodeIndex node) {
  record_addition(graph, find_index(DirGraphBuilder::indexes(graph).composite_indices, key), values, node, [&] {
    return IndexEntryRef(CompositeEntryRef{key.node_type, key.properties, values});
  });
}

// Records of any other kind are ignored. Call it in reverse order of recording, since each
// recorded position describes the list as it stood just before that change.
void undo_index_entry_change(DirGraph& graph, const ChangeRecord& record) {
  if (const auto* added = std::get_if<IndexEntryAdded>(&record)) {
    undo_added(graph, *added);
  } else if (const auto* removed = std::get_if<IndexEntryRemoved>(&record)) {
    undo_removed(graph, *removed);
  }
}

// The old value must be the one the node is indexed under, because only that value's list is
// searched. In each index the record is made first, while the node still has a position.
void remove_from_property_indexes(DirGraph& graph, const PropertyIndexKey& key, const Value& old_value,
                                  NodeIndex node) {
  if (auto* index = find_index(DirGraphBuilder::indexes(graph).property_indices, key)) {
    record_removal(graph, index, old_value, node, EqualityEntryRef{old_value, key.node_type, key.property});
    remove_node_from_entry(*index, old_value, node);
  }
  if (auto* index = find_index(DirGraphBuilder::indexes(graph).range_indices, key)) {
    record_removal(graph, index, old_value, node, RangeEntryRef{old_value, key.node_type, key.property});
    remove_node_from_entry(*index, old_value, node);
  }
}

// Without an old value this is a plain addition. When old and new values are equal, the node is
// still taken out and appended again, so it moves to the end of its list.
void property_indexes_update_value(DirGraph& graph, const PropertyIndexKey& key, const std::optional<Value>& old_value,
                                   const Value& new_value, NodeIndex node) {
  if (old_value) remove_from_property_indexes(graph, key, *old_value, node);
  add_to_property_indexes(graph, key, new_value, node);
}

// Expects a node already stored with its properties and not yet in any of these indexes, as
// appends are made without a duplicate check.
void index_new_node(DirGraph& graph, std::string_view type, NodeIndex node) {
  if (!type_has_any_index(graph, type)) return;
  for (const std::string& name : graph_indexed_properties_of_type(graph, type)) {
    auto value = node_property_by_key(graph, intern_property_key(graph, type, name), node);
    // A property the node lacks gets no entry, unlike a composite key, where a missing part counts
    // as Null.
    if (!value) continue;
    add_to_property_indexes(graph, PropertyIndexKey{std::string(type), name}, *value, node);
  }
  // The matching keys are copied out first, so the map is not being walked while the additions
  // look up and change its indexes.
  for (const CompositeIndexKey& key : [&] {
         std::vector<CompositeIndexKey> keys;
         for (const auto& [k, index] : DirGraphBuilder::indexes(graph).composite_indices) {
           if (k.node_type == type) keys.push_back(k);
         }
         return keys;
       }()) {
    add_to_composite(graph, key, node);
  }
}

// Called after the new value is stored. A title write can call this function once more for "name";
// that call resolves to "name", not "title", so it goes no deeper.
void reindex_node_property(DirGraph& graph, std::string_view type, NodeIndex node, std::string_view property,
                           const std::optional<Value>& old_value, const Value& new_value) {
  // Comes before the early return because the check below counts only equality, range and
  // composite indexes, so a type with just a text index would otherwise miss the write.
  algorithms::text_index::note_node_property_write(DirGraphBuilder::embeddings(graph).text_indexes.get(), type,
                                                   resolve_field_alias(graph, type, property));
  if (!type_has_any_index(graph, type)) return;
  // Indexes what a read of the node gives now; the passed value is used only when the node has
  // nothing under the property.
  const Value current =
      node_property_by_key(graph, intern_property_key(graph, type, property), node).value_or(new_value);
  const std::string_view canonical = resolve_field_alias(graph, type, property);
  // The same property may be indexed under several names. If "code" is the type's id alias, a
  // write to either name updates the indexes called "code" and "id".
  for (const std::string& name : indexed_names_for_property(graph, type, canonical)) {
    property_indexes_update_value(graph, PropertyIndexKey{std::string(type), name}, old_value, current, node);
  }
  update_node_in_composite_indexes(graph, type, node, property);
  // A node that stores no `name` reads its title as its name, and the `name` index keys it so: a title write
  // moves that entry too (unless `name` is the type's alias of the title, which the loop above reached).
  if (canonical == "title" && resolve_field_alias(graph, type, "name") == "name" &&
      !storage::storage_node_property(*DirGraphBuilder::store(graph).backend, node,
                                      intern_property_key(graph, type, "name").key))
    reindex_node_property(graph, type, node, "name", old_value, new_value);
}

// Called once the store no longer holds the property: the composite step rereads the node and
// would otherwise index the old value again. The text index is told first, as for a write.
void remove_node_property_from_indexes(DirGraph& graph, std::string_view type, NodeIndex node,
                                       std::string_view property, const Value& old_value) {
  algorithms::text_index::note_node_property_write(DirGraphBuilder::embeddings(graph).text_indexes.get(), type,
                                                   resolve_field_alias(graph, type, property));
  if (!type_has_any_index(graph, type)) return;
  const std::string_view canonical = resolve_field_alias(graph, type, property);
  for (const std::string& name : indexed_names_for_property(graph, type, canonical)) {
    remove_from_property_indexes(graph, PropertyIndexKey{std::string(type), name}, old_value, node);
  }
  update_node_in_composite_indexes(graph, type, node, property);
}

// Needs no old value: it finds the node by scanning every entry of each composite index that
// involves the property, so the cost grows with the size of the index. If a node changes from (1,
// 2) to (1, 3), it leaves the first list and joins the second.
void update_node_in_composite_indexes(DirGraph& graph, std::string_view type, NodeIndex node,
                                      std::string_view property) {
  const std::string_view canonical = resolve_field_alias(graph, type, property);
  std::vector<CompositeIndexKey> keys;
  for (const auto& [key, index] : DirGraphBuilder::indexes(graph).composite_indices) {
    if (key.node_type != type) continue;
    const bool involved = std::any_of(key.properties.begin(), key.properties.end(), [&](const std::string& name) {
      // Both sides are resolved, so an index declared with an alias matches a write made under the
      // canonical name, and the reverse.
      return resolve_field_alias(graph, type, name) == canonical;
    });
    if (involved) keys.push_back(key);
  }
  for (const CompositeIndexKey& key : keys) {
    // The key was just copied from this map and the loop drops no index, so the lookup has a
    // match.
    CompositeIndex& index = DirGraphBuilder::indexes(graph).composite_indices.find(key)->second;
    std::vector<ValueList> old_lists;
    index.for_each_entry([&](const ValueList& values, const NodeList& nodes) {
      // Value lists are only collected here; removing during the walk would change the entries
      // being visited.
      if (std::find(nodes.begin(), nodes.end(), node) != nodes.end()) old_lists.push_back(values);
    });
    for (const ValueList& values : old_lists) {
      record_removal(graph, &index, values, node, CompositeEntryRef{key.node_type, key.properties, values});
    }
    for (const ValueList& values : old_lists) remove_node_from_entry(index, values, node);
    // Comes last, so the scan above cannot pick up the new entry. A node whose values are now all
    // Null is simply left out of the index.
    add_to_composite(graph, key, node);
  }
}

}  // namespace tessel::graph::dir_graph
