/*
 * Keeps the id, property, range, composite and unique-key indexes of one node type in step with a
 * batch of node writes. A plan is made first, old values are recorded in it before each existing
 * node changes, and after the write the plan is applied together with the list of new nodes.
 * Applying it either moves single index entries or rebuilds the type's indexes, whichever is
 * judged cheaper. A statement that journals its changes keeps to single entries, and unique keys
 * are brought up to date on every path.
 */
#include "graph/mutation/batch_index_upkeep.hpp"

#include <algorithm>

#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/index_upkeep.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/change_record_list.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::NodeIndex;

bool has_composite_index_on(const DirGraph& graph, std::string_view node_type) {
  const dir_graph::CompositeIndexTable& composites = dir_graph::graph_composite_indices(graph);
  return std::any_of(composites.begin(), composites.end(),
                     [&](const auto& entry) { return entry.first.node_type == node_type; });
}

// With a single layer the map's size is the answer at once; with more layers the merged entries
// are walked and counted, which costs time in proportion to the index.
std::uint64_t distinct_values(const dir_graph::LayeredIndex& index) {
  if (index.layer_count() == 1) return index.layers()[0]->size();
  std::uint64_t count = 0;
  index.for_each_entry([&](const auto&, const auto&) { ++count; });
  return count;
}

std::uint64_t distinct_values(const dir_graph::RangeIndex& index) {
  if (index.layer_count() == 1) return index.layers()[0]->size();
  std::uint64_t count = 0;
  index.for_each_in_range(dir_graph::RangeBound::unbounded(), dir_graph::RangeBound::unbounded(),
                          [&](const auto&, const auto&) { ++count; });
  return count;
}

// Whether moving the changed entries one by one would cost more than rebuilding the type's indexes: the
// changes times the largest average bucket against sixteen passes over the type per index.
bool changes_outweigh_rebuild(const DirGraph& graph, std::string_view node_type, std::uint64_t changes,
                              std::uint64_t nodes) {
  std::uint64_t widest = 1;
  std::uint64_t indexes = 0;
  const auto weigh = [&](const auto& map) {
    for (const auto& [key, index] : map) {
      if (key.node_type != node_type) continue;
      ++indexes;
      // The inner maximum avoids dividing by zero for an empty index, which then counts as one
      // bucket holding all the nodes. Starting the widest at 1 keeps each change from weighing
      // nothing when the division rounds down to 0.
      widest = std::max(widest, nodes / std::max<std::uint64_t>(1, distinct_values(index)));
    }
  };
  weigh(dir_graph::graph_property_indices(graph));
  weigh(dir_graph::graph_range_indices(graph));
  if (!dir_graph::graph_composite_indices(graph).empty()) {
    for (const auto& [key, index] : dir_graph::graph_composite_indices(graph)) {
      if (key.node_type == node_type) ++indexes;
    }
    widest = nodes;
  }
  if (indexes == 0) return false;
  std::uint64_t work = 0;
  std::uint64_t budget = 0;
  // The work is tested first: a product too large for 64 bits is taken as beyond the budget. If
  // only the budget overflows, the work did fit and must be smaller.
  if (__builtin_mul_overflow(changes, widest, &work)) return true;
  if (__builtin_mul_overflow(std::uint64_t{16} * nodes, indexes, &budget)) return false;
  // For example, 1,000 nodes and one property index with 10 distinct values give a bucket of 100
  // and a budget of 16,000. Then 160 changes weigh exactly 16,000 and are moved one by one, while
  // 161 weigh 16,100 and call for a rebuild.
  return work > budget;
}

// Adds the new nodes to a loaded id index, or falls back to dropping the type's index and asking
// for it again. The ids are all gathered before the index is touched, so a node that cannot be
// used leaves no half-extended index behind.
void extend_id_index(DirGraph& graph, std::string_view node_type, const std::vector<NodeIndex>& new_nodes,
                     dir_graph::DuplicateIdCollector* duplicate_ids) {
  if (new_nodes.empty()) return;
  const InternedKey type_key = InternedKey::from_name(node_type);
  if (dir_graph::IdIndex* index = graph_id_indices_for_write(graph).loaded_for_write(node_type)) {
    std::vector<std::pair<Value, NodeIndex>> ids;
    ids.reserve(new_nodes.size());
    bool usable = true;
    for (const NodeIndex node : new_nodes) {
      const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), node);
      auto id = storage::storage_node_id(graph_backend(graph), node);
      if (record == nullptr || record->node_type != type_key || !id) {
        usable = false;
        break;
      }
      ids.emplace_back(std::move(*id), node);
    }
    if (usable) {
      std::uint64_t already = 0;
      for (auto& [id, node] : ids) {
        // The first node met with an id keeps it, as a fresh build of the index would decide.
        if (!index->try_emplace(std::move(id), node)) ++already;
      }
      // The last argument is the number of ids that were really added: 10 new nodes of which 3 met
      // a taken id give 10 and 7.
      dir_graph::warn_duplicate_ids(duplicate_ids, node_type, new_nodes.size(), new_nodes.size() - already);
      return;
    }
  }
  graph_id_indices_for_write(graph).invalidate_type(node_type);
  dir_graph::ensure_graph_id_index(graph, node_type, duplicate_ids);
}

// The written nodes take their tuples in the uniqueness indexes; changed nodes leave their old ones first.
void register_unique_keys(DirGraph& graph, std::string_view node_type, const std::vector<NodeIndex>& new_nodes,
                          const BatchIndexPlan& plan) {
  if (!plan.unique_keyed) return;
  const auto refresh = [&](NodeIndex node) {
    // A node without entries is not registered, so a changed node that no longer has a key simply
    // stays out after its old tuple is removed.
    auto entries = schema::node_unique_key_entries(graph, node_type, node);
    if (entries) schema::unique_indexes_register_node(graph, *entries, node);
  };
  for (const auto& [node, before] : plan.unique_before) {
    schema::unique_indexes_unregister_node(graph, before, node);
    refresh(node);
  }
  // New nodes come after the changed ones, so a tuple that a changed node gave up is already free
  // when a new node takes it.
  for (const NodeIndex node : new_nodes) refresh(node);
}

bool type_has_unique_keys(const DirGraph& graph, std::string_view node_type) {
  const dir_graph::UniqueIndexTable& uniques = dir_graph::graph_unique_indices(graph);
  return std::any_of(uniques.begin(), uniques.end(),
                     [&](const auto& entry) { return entry.first.node_type == node_type; });
}

// New nodes of a class join the managed labels that materialising the ontology gave its nodes: the class's
// ancestors that are managed, in label-name order.
void add_managed_labels(DirGraph& graph, std::string_view node_type, const std::vector<NodeIndex>& new_nodes) {
  if (new_nodes.empty() || dir_graph::graph_managed_labels(graph).empty() || dir_graph::managed_labels_suspended(graph))
    return;
  std::vector<std::string> labels;
  for (const InternedKey ancestor : dir_graph::ontology_gate_entry(graph, InternedKey::from_name(node_type))) {
    // An ancestor whose key has no name in the interner is passed over, as is one that is not a
    // managed label.
    const auto name = graph_interner(graph).try_resolve(ancestor);
    if (name && dir_graph::graph_managed_labels(graph).contains(std::string(*name))) labels.emplace_back(*name);
  }
  std::sort(labels.begin(), labels.end());
  for (const std::string& label : labels) dir_graph::add_label_to_nodes(graph, new_nodes, graph_intern(graph, label));
}

}  // namespace

// A type without an entry in the type index counts as 0 nodes.
std::uint64_t node_count_of_type(const DirGraph& graph, std::string_view node_type) {
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), node_type);
  return view ? storage::disk::type_indices_view_len(*view) : 0;
}

// Must run before the node is written, since it reads the current values as the old ones. Only the
// first call for a node records anything, so a node that several rows change keeps the values from
// before the batch. Unique keys and property values have separate sets because either may be
// needed without the other.
void BatchIndexPlan::record_before(const DirGraph& graph, DirGraph& interning, std::string_view node_type,
                                   NodeIndex node) {
  if (unique_keyed && unique_recorded.insert(node).second) {
    auto entries = schema::node_unique_key_entries(graph, node_type, node);
    // A node with no key entries is still listed, with an empty list, so that it is visited later
    // and registered if the write completes its key.
    unique_before.emplace_back(node, entries ? std::move(*entries) : std::vector<schema::UniqueKeyEntry>{});
  }
  if (!incremental || !recorded_set.insert(node).second) return;
  RecordedNode entry{node, {}};
  entry.old_values.reserve(property_names.size());
  for (const std::string& name : property_names) {
    entry.old_values.emplace_back(
        name, dir_graph::node_property_by_key(graph, dir_graph::intern_property_key(interning, node_type, name), node));
  }
  recorded.push_back(std::move(entry));
}

// Decides before the write whether old values will be recorded. Without a journal that takes an
// index on the type and a batch under a quarter of its nodes: with 1,000 nodes, 249 rows scale to
// 996 and qualify, while 250 reach 1,000 and do not. A row count too large to scale does not
// qualify either.
BatchIndexPlan plan_batch_index_upkeep(const DirGraph& graph, std::string_view node_type, std::uint64_t rows) {
  BatchIndexPlan plan;
  plan.property_names = dir_graph::graph_indexed_properties_of_type(graph, node_type);
  for (const auto& [key, index] : dir_graph::graph_composite_indices(graph)) {
    if (key.node_type == node_type) plan.property_names.insert(plan.property_names.end(), key.properties.begin(), key.properties.end());
  }
  std::sort(plan.property_names.begin(), plan.property_names.end());
  // Removing repeats works only on neighbours, hence the sort above. A property that has its own
  // index and also belongs to a composite one is then recorded once.
  plan.property_names.erase(std::unique(plan.property_names.begin(), plan.property_names.end()),
                            plan.property_names.end());
  plan.has_index = !plan.property_names.empty() || has_composite_index_on(graph, node_type);
  std::uint64_t scaled = 0;
  const bool fits = !__builtin_mul_overflow(rows, std::uint64_t{4}, &scaled);
  // A journalled statement keeps its index changes entry by entry (see `apply_batch_index_upkeep`), so it
  // needs the old values of every node it changes.
  const bool journalled = storage::storage_journals_changes(graph_backend(graph));
  plan.incremental = plan.has_index && (journalled || (fits && scaled < node_count_of_type(graph, node_type)));
  plan.unique_keyed = type_has_unique_keys(graph, node_type);
  return plan;
}

void apply_batch_index_upkeep(DirGraph& graph, std::string_view node_type, const NodeWriteSummary& written,
                              BatchIndexPlan plan, dir_graph::DuplicateIdCollector* duplicate_ids) {
  // The id index and managed labels are handled before any choice about the other indexes, so the
  // early returns below cannot skip them.
  extend_id_index(graph, node_type, written.new_nodes, duplicate_ids);
  add_managed_labels(graph, node_type, written.new_nodes);

  // A journalled statement must be able to take every index entry back, so it never rebuilds.
  const bool journalled = storage::storage_journals_changes(graph_backend(graph));
  const auto rebuild = [&] {
    dir_graph::build_type_indexes(graph, node_type);
  };

  if (!plan.has_index && !dir_graph::type_has_any_index(graph, node_type)) {
    register_unique_keys(graph, node_type, written.new_nodes, plan);
    return;
  }
  // Without recorded old values, the entries that updated nodes left behind cannot be found one by
  // one, so the indexes are rebuilt.
  if (written.updated > 0 && !plan.incremental && !journalled) {
    rebuild();
    register_unique_keys(graph, node_type, written.new_nodes, plan);
    return;
  }

  struct Change {
    std::string name;
    std::optional<Value> old_value;
    std::optional<Value> new_value;
    NodeIndex node = 0;
  };
  std::vector<Change> changes;
  for (const RecordedNode& entry : plan.recorded) {
    for (const auto& [name, old_value] : entry.old_values) {
      auto current = dir_graph::node_property_by_key(graph, dir_graph::intern_property_key(graph, node_type, name),
                                                     entry.node);
      // Equal values, including absent before and after, need no index work. Each change kept
      // therefore has an old value, a new value or both.
      if (current == old_value) continue;
      changes.push_back({name, old_value, std::move(current), entry.node});
    }
  }
  const std::uint64_t nodes = node_count_of_type(graph, node_type);
  if (!journalled && !changes.empty() && changes_outweigh_rebuild(graph, node_type, changes.size(), nodes)) {
    rebuild();
    register_unique_keys(graph, node_type, written.new_nodes, plan);
    return;
  }
  // Composite indexes have a limit of their own, a fifth of the type: with 1,000 nodes, 200 new
  // and recorded ones together still go one by one, and 201 cause a rebuild.
  if (!journalled && has_composite_index_on(graph, node_type) &&
      5 * (written.new_nodes.size() + plan.recorded.size()) > nodes) {
    rebuild();
    register_unique_keys(graph, node_type, written.new_nodes, plan);
    return;
  }

  for (const NodeIndex node : written.new_nodes) index_new_node(graph, node_type, node);
  for (const Change& change : changes) {
    // A property that now has a value is reindexed, with the old value, if there was one, passed
    // along; one that the write removed only loses its old entry.
    if (change.new_value) {
      reindex_node_property(graph, node_type, change.node, change.name, change.old_value, *change.new_value);
    } else if (change.old_value) {
      remove_node_property_from_indexes(graph, node_type, change.node, change.name, *change.old_value);
    }
  }
  register_unique_keys(graph, node_type, written.new_nodes, plan);
}

}  // namespace tessel::graph::mutation
