/*
 * Replaces node references held in a loaded graph's titles and properties by the titles of the
 * nodes they name. Discovery copies the affected entries into pending lists, which are resolved
 * while the graph is still unchanged, measured against the load budget and only then written back.
 * A constraint audit on each side of the write lets the load be refused for a finding that the
 * rewrite brought in. When discovery turns up no references, the work ends there, without an
 * audit. Node and edge scans run on several threads where the storage offers slots to read in
 * place.
 */
#include "graph/io/load_finishing.hpp"

#include <algorithm>
#include <set>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/constraint_audit.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/container.hpp"
#include "graph/io/normalization_findings.hpp"
#include "graph/io/parallel_sections.hpp"
#include "graph/io/value_byte_estimate.hpp"
#include "graph/storage/node_ref_titles.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/column_store/node_refs.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/slot_ranges.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using storage::InternedKey;
using storage::column_store::contains_node_refs;

using Entries = std::vector<std::pair<InternedKey, Value>>;

// The part of one node that has to change, held as copies. `properties` lists only the entries
// that contain a reference, and `title` is set only when the title contains one.
struct PendingNodeRewrite {
  std::string node_type;
  Entries properties;
  std::optional<Value> title;
  storage::NodeIndex node = 0;
};

// Per node type, the rows of its column store whose cells or overflow records hold a reference, found by one
// pass over each store's columns (the stores side by side); none for a type without a store, so each of its
// nodes must be read on its own. Read-only once built, so ranges of nodes can share it.
class RowCache {
 public:
  explicit RowCache(const storage::GraphBackend& backend) {
    std::vector<std::pair<InternedKey, std::shared_ptr<storage::column_store::ColumnStore>>> stores;
    for (const auto& [type, store] : storage::storage_column_stores(backend)) {
      if (store) stores.emplace_back(type, store);
    }
    std::vector<std::set<std::uint32_t>> rows(stores.size());
    // Each task writes only its own element of `rows`, so no lock is needed; the map is filled
    // afterwards on one thread.
    for_each_section_parallel(stores.size(), section_threads(), [&](std::size_t i) {
      rows[i] = stores[i].second->scan_overflow_rows([](const Value& v) { return contains_node_refs(v); });
    });
    for (std::size_t i = 0; i < stores.size(); ++i) rows_.emplace(stores[i].first, std::move(rows[i]));
  }

  // Null and an empty set mean different things: null says the type was not scanned and its nodes
  // must be read, an empty set says the scan found no row with a reference.
  const std::set<std::uint32_t>* rows_of(InternedKey type) const {
    const auto at = rows_.find(type);
    return at == rows_.end() ? nullptr : &at->second;
  }

 private:
  hashing::FlatHashMap<InternedKey, std::set<std::uint32_t>> rows_;
};

bool holds_refs(const std::optional<Value>& value) { return value && contains_node_refs(*value); }

// Runs `visit(index, found)` for every slot below `bound` in ranges on several threads and joins what the
// ranges found in slot order.
template <class Found, class Visit>
std::vector<Found> scan_slot_ranges(std::size_t bound, Visit visit) {
  return parallel::join_ranges(
      parallel::gather_ranges_parallel<std::vector<Found>>(bound, section_threads(), std::move(visit)));
}

// Whether a node is passed over without being read: column-backed, its row outside its type's row set and
// no reference in the title its own record keeps. Every other node is read in full.
[[gnu::always_inline]] inline bool passed_over(const storage::NodeRecord& record, const std::set<std::uint32_t>* rows) {
  // With a row set of {3, 9} and a null title, a node on row 7 is passed over and one on row 9 is
  // read. A missing row or a missing set proves nothing, so the node is read as well.
  const storage::ColumnRow* row = record.column_row();
  return row != nullptr && rows != nullptr && !rows->contains(row->row) &&
         (record.title().is_null() || !contains_node_refs(record.title()));
}

void discover_node(const DirGraph& graph, const storage::NodeRecord& record, storage::NodeIndex node,
                   std::vector<PendingNodeRewrite>& pending) {
  // The title goes through the backend and is dropped again unless it holds a reference, so that
  // write-back leaves ordinary titles alone.
  std::optional<Value> title = storage::storage_node_title(graph_backend(graph), node);
  if (!holds_refs(title)) title.reset();
  const auto type_name = graph_interner(graph).try_resolve(record.node_type);
  // A node whose type has no name in the interner is left as it is, since a pending rewrite is
  // recorded under the type's name.
  if (!type_name) return;
  Entries properties;
  if (auto view = storage::storage_node_view(graph_backend(graph), node)) {
    properties = collect_node_ref_entries(storage::node_properties_entries(*view));
  }
  if (!title && properties.empty()) return;
  pending.push_back(PendingNodeRewrite{std::string(*type_name), std::move(properties), std::move(title), node});
}

// What one range of node slots found, and the row set of the type it met last: a loaded graph's nodes come
// in long runs of one type, so a range looks a type up about once per run instead of once per node.
struct NodeRange {
  std::vector<PendingNodeRewrite> pending;
  std::optional<InternedKey> type;
  const std::set<std::uint32_t>* rows = nullptr;

  const std::set<std::uint32_t>* rows_of(const RowCache& cache, InternedKey node_type) {
    // An empty optional differs from every key, so the first node always causes a lookup. A null
    // answer is remembered as well, so a run of 1,000 nodes of a type without a store costs one
    // lookup, not 1,000.
    if (type != node_type) {
      type = node_type;
      rows = cache.rows_of(node_type);
    }
    return rows;
  }
};

void discover_edge(const storage::EdgeRecord& record, storage::EdgeIndex edge, std::vector<PendingEdgeRewrite>& pending) {
  Entries properties = collect_node_ref_entries(record.properties);
  if (!properties.empty()) pending.push_back(PendingEdgeRewrite{std::move(properties), edge});
}

// Slots read in place are scanned by ranges side by side; a fork overlay is walked in order.
std::vector<PendingNodeRewrite> discover_nodes(const DirGraph& graph) {
  // Built before any node is visited and unchanged afterwards, which lets the ranges below hold
  // pointers into it.
  const RowCache cache(graph_backend(graph));
  if (const auto slots = storage::SlotRanges::of(graph_backend(graph))) {
    // Each range fills its own `NodeRange`, so the visitor appends without a lock. The per-range
    // lists are then moved out and joined into one.
    auto ranges = slots->gather_nodes<NodeRange>(
        section_threads(), [&](storage::NodeIndex node, const storage::NodeRecord& record, NodeRange& range) {
          if (!passed_over(record, range.rows_of(cache, record.node_type))) discover_node(graph, record, node, range.pending);
        });
    std::vector<std::vector<PendingNodeRewrite>> found;
    found.reserve(ranges.size());
    for (NodeRange& range : ranges) found.push_back(std::move(range.pending));
    return parallel::join_ranges(std::move(found));
  }
  // Reached when the backend offers no slot ranges. The same test decides which nodes are read,
  // but the row set is looked up for every node, as there is no range to remember it.
  std::vector<PendingNodeRewrite> pending;
  storage::NodeIndices nodes = storage::storage_node_indices(graph_backend(graph));
  while (auto node = nodes.next()) {
    const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), *node);
    if (record == nullptr || passed_over(*record, cache.rows_of(record->node_type))) continue;
    discover_node(graph, *record, *node, pending);
  }
  return pending;
}

std::vector<PendingEdgeRewrite> discover_edges(const DirGraph& graph) {
  // An in-memory graph is scanned by slot on several threads; other backends are walked one edge
  // at a time through their references.
  if (const storage::MemoryGraph* memory = graph_backend(graph).memory_graph()) return discover_edge_rewrites(memory->graph);
  std::vector<PendingEdgeRewrite> pending;
  storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(graph));
  while (auto edge = edges.next()) discover_edge(*edge->record, edge->index, pending);
  return pending;
}

// Collects which properties the rewrite touches, as pairs of type and property. It uses the keys
// of the pending entries and not their values, so resolving the values does not affect the result.
NormalizedProperties touched_pairs(const DirGraph& graph, std::span<const PendingNodeRewrite> nodes,
                                   std::span<const PendingEdgeRewrite> edges) {
  NormalizedProperties touched;
  for (const PendingNodeRewrite& rewrite : nodes) {
    for (const auto& [key, value] : rewrite.properties) {
      if (auto name = graph_interner(graph).try_resolve(key))
        touched.node_pairs.emplace(rewrite.node_type, std::string(*name));
    }
    if (!rewrite.title) continue;
    // A rewritten title is recorded as `title` and, where the type has an alias for its title
    // field, under the alias too. Type `Function` with the alias `name` gives both (`Function`,
    // `title`) and (`Function`, `name`).
    touched.node_pairs.emplace(rewrite.node_type, "title");
    if (graph_title_field_aliases(graph)) {
      const auto alias = graph_title_field_aliases(graph)->find(rewrite.node_type);
      if (alias != graph_title_field_aliases(graph)->end())
        touched.node_pairs.emplace(rewrite.node_type, alias->second);
    }
  }
  for (const PendingEdgeRewrite& rewrite : edges) {
    // A pending edge keeps only its index and entries, so the connection type is fetched from the
    // graph here.
    const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), rewrite.edge);
    if (record == nullptr) continue;
    for (const auto& [key, value] : rewrite.properties) touched.relationship_pairs.emplace(record->connection_type, key);
  }
  return touched;
}

// Replaces every reference by the title of the node it names, read from the graph as it was loaded.
void resolve_pending(const DirGraph& graph, std::vector<PendingNodeRewrite>& nodes, std::vector<PendingEdgeRewrite>& edges) {
  languages::cypher::statement::NodeRefContext context(graph_backend(graph));
  const auto resolve = [&](Value& value) {
    // A value for which the resolver returns nothing stays as it was.
    if (auto resolved = languages::cypher::statement::resolve_node_refs(context, value)) value = std::move(*resolved);
  };
  // Results go into the pending copies and not into the graph, so no lookup can meet a title that
  // another rewrite has already replaced, and the order of the rewrites does not matter.
  for (PendingNodeRewrite& rewrite : nodes) {
    if (rewrite.title) resolve(*rewrite.title);
    for (auto& entry : rewrite.properties) resolve(entry.second);
  }
  for (PendingEdgeRewrite& rewrite : edges) {
    for (auto& entry : rewrite.properties) resolve(entry.second);
  }
}

// Adds 40 and the estimated size of the value for each entry. The sums saturate, so a huge
// estimate stays at the maximum instead of wrapping to a small number that would pass the budget.
std::uint64_t entries_state(std::uint64_t total, const Entries& entries) {
  for (const auto& [key, value] : entries) total = saturating_add(total, saturating_add(40, estimate_value_bytes(value)));
  return total;
}

// What the pending rewrites hold in memory, measured on the resolved values.
std::uint64_t discovered_state(std::span<const PendingNodeRewrite> nodes, std::span<const PendingEdgeRewrite> edges) {
  // A node whose title is estimated at 20 bytes, with one property estimated at 30, counts 88 + 20
  // + 40 + 30 = 178. An edge with that same property counts 32 + 40 + 30 = 102.
  std::uint64_t state = 0;
  for (const PendingNodeRewrite& rewrite : nodes) {
    state = saturating_add(state, 88);
    if (rewrite.title) state = saturating_add(state, estimate_value_bytes(*rewrite.title));
    state = entries_state(state, rewrite.properties);
  }
  for (const PendingEdgeRewrite& rewrite : edges) state = entries_state(saturating_add(state, 32), rewrite.properties);
  return state;
}

// `total` already includes `state`; the message gives both so that the share added by the
// normalization can be seen.
IoError over_budget(std::uint64_t total, std::uint64_t state, std::uint64_t ceiling) {
  return IoError{IoErrorKind::OutOfMemory,
                 "loading this .tsl is estimated to peak at " + format_byte_size(total) + " after discovering " +
                     format_byte_size(state) +
                     " of legacy endpoint-reference normalization state, over the " + format_byte_size(ceiling) +
                     " ceiling supplied by LoadOptions::max_load_bytes / TESSEL_MAX_LOAD_MB. The metadata-only "
                     "estimate passed before decompression; this additional term can be measured only after decoding "
                     "the affected values. The private load workspace was not published. Raise the ceiling or repair "
                     "the legacy references with a compatible build",
                 nullptr};
}

// Moves the values out of the pending lists, so it has to come after everything that reads them,
// the budget measurement above all.
void write_back(DirGraph& graph, std::vector<PendingNodeRewrite>& nodes, std::vector<PendingEdgeRewrite>& edges) {
  for (PendingNodeRewrite& rewrite : nodes) {
    if (rewrite.title) storage::storage_set_node_title(graph_backend_for_write(graph), rewrite.node, std::move(*rewrite.title));
    for (auto& [key, value] : rewrite.properties) {
      storage::storage_set_node_property(graph_backend_for_write(graph), rewrite.node, key, std::move(value));
    }
  }
  for (PendingEdgeRewrite& rewrite : edges) {
    storage::EdgeRecord* record = storage::storage_edge_weight_mut(graph_backend_for_write(graph), rewrite.edge);
    if (record == nullptr) continue;
    // Only entries the relationship still has are replaced; a key it lost stays lost.
    for (auto& [key, value] : rewrite.properties) {
      // Looked up by key, since the pending list holds only some of the edge's entries and
      // positions do not match. The value is replaced in place, which keeps the number and order
      // of the entries.
      const auto held = std::find_if(record->properties.begin(), record->properties.end(),
                                     [&](const auto& entry) { return entry.first == key; });
      if (held != record->properties.end()) held->second = std::move(value);
    }
  }
}

IoError internal_fault(std::string message) { return IoError{IoErrorKind::Other, std::move(message), nullptr}; }

}  // namespace

// Returns copies, so a caller can resolve them without changing the graph they came from.
Entries collect_node_ref_entries(std::span<const std::pair<InternedKey, Value>> entries) {
  Entries out;
  for (const auto& entry : entries) {
    if (contains_node_refs(entry.second)) out.push_back(entry);
  }
  return out;
}

std::vector<PendingEdgeRewrite> discover_edge_rewrites(const storage::StableGraph& slots) {
  return scan_slot_ranges<PendingEdgeRewrite>(slots.edge_slot_count(), [&](std::size_t e, auto& pending) {
    // Slots are visited by index up to the slot count; one without an edge gives null and is
    // skipped.
    if (const storage::EdgeRecord* record = slots.edge(static_cast<storage::EdgeIndex>(e))) {
      discover_edge(*record, static_cast<storage::EdgeIndex>(e), pending);
    }
  });
}

std::expected<NormalizedProperties, IoError> finish_graph_load(DirGraph& graph, const std::optional<LoadBudget>& budget) {
  return finish_graph_load(graph, budget, discover_edges(graph));
}

// `edges` must have been discovered in this same graph, because its indexes are used to find the
// edges again. It is taken by value, as its entries are resolved here and then moved into the
// graph.
std::expected<NormalizedProperties, IoError> finish_graph_load(DirGraph& graph, const std::optional<LoadBudget>& budget,
                                                               std::vector<PendingEdgeRewrite> edges) {
  std::vector<PendingNodeRewrite> nodes = discover_nodes(graph);
  if (nodes.empty() && edges.empty()) return NormalizedProperties{};

  // Taken before the write so that violations the graph was loaded with are not blamed on the
  // normalization.
  auto before = schema::audit_graph_constraints(graph);
  if (!before) return std::unexpected(internal_fault(std::move(before.error())));
  NormalizedProperties touched = touched_pairs(graph, nodes, edges);
  resolve_pending(graph, nodes, edges);

  // Measured after resolving, because a title may be larger than the reference it replaces, and
  // before the write, so a load over budget is refused with the graph unchanged. Reaching the
  // ceiling exactly is allowed: a peak of 900 plus a state of 100 passes a ceiling of 1,000, and a
  // state of 101 does not.
  if (budget) {
    const std::uint64_t state = discovered_state(nodes, edges);
    const std::uint64_t total = saturating_add(budget->estimated_peak, state);
    if (total > budget->ceiling) return std::unexpected(over_budget(total, state, budget->ceiling));
  }

  write_back(graph, nodes, edges);

  auto after = schema::audit_graph_constraints(graph);
  if (!after) return std::unexpected(internal_fault(std::move(after.error())));
  // Only a finding that the first audit did not have refuses the load. The rewritten values are
  // already in the graph at this point and are not rolled back, so a caller that gets this error
  // has to discard the graph.
  if (auto finding = first_new_finding(*before, *after)) {
    return std::unexpected(
        invalid_data("legacy endpoint-reference normalization was refused before publication: " + std::move(*finding)));
  }
  return touched;
}

}  // namespace tessel::graph::io
