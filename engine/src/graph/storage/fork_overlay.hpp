#pragma once

#include "hashing/flat_hash.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/storage/memory_graph.hpp"

namespace tessel::graph::storage {

// A set of slot indices as 64-bit words; testing beyond the words answers clear.
class SlotBits {
 public:
  bool test(std::uint32_t i) const noexcept { return i / 64 < words_.size() && (words_[i / 64] >> (i % 64) & 1U) != 0; }
  void set(std::uint32_t i) {
    if (i / 64 >= words_.size()) words_.resize(i / 64 + 1, 0);
    words_[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  void reset(std::uint32_t i) noexcept {
    if (i / 64 < words_.size()) words_[i / 64] &= ~(std::uint64_t{1} << (i % 64));
  }
  void clear() noexcept { words_.clear(); }

 private:
  std::vector<std::uint64_t> words_;
};

enum class AllocationKind : std::uint32_t { NodeAdded = 0, NodeRemoved = 1, EdgeAdded = 2, EdgeRemoved = 3 };

// One add or remove the fork performed; the fold-back replays them in order on the base so that the base's
// own slot reuse hands out the same indices.
struct AllocationLogEntry {
  AllocationKind kind = AllocationKind::NodeAdded;
  std::uint32_t index = 0;
  NodeIndex source = 0;  // EdgeAdded only
  NodeIndex target = 0;  // EdgeAdded only
};

struct AddedEdge {
  EdgeRecord record;
  NodeIndex source = 0;
  NodeIndex target = 0;
};

// The writes of one holder over an in-memory graph that other holders still read. The base is never written
// through the fork: every node and edge the fork adds, removes or changes is kept here, and reads merge the
// two. Indices are handed out as the base's own slot reuse would hand them out (predicted from a copy of its
// slot mirror), which is what lets the fork be folded back into the base, or a copy of it, by replaying its
// log. Owned by one backend; shared only read-only while a copy of the container is being made.
struct ForkOverlay {
  // An empty overlay over the base: its column stores (shared until written) and its slot mirror copied.
  explicit ForkOverlay(std::shared_ptr<MemoryGraph> base);

  // ---- single-index reads ----
  bool node_live(NodeIndex node) const noexcept;
  const NodeRecord* node(NodeIndex node) const noexcept;
  const EdgeRecord* edge_weight(EdgeIndex edge) const noexcept;
  std::optional<std::pair<NodeIndex, NodeIndex>> edge_endpoints(EdgeIndex edge) const noexcept;
  // A base edge met in the base's slots or chains, as the fork sees it: null when the fork removed it, the
  // fork's record when it changed it.
  const EdgeRecord* resolve_base_edge(EdgeIndex edge, const EdgeRecord& base_record) const noexcept;

  // One past the highest node index live in the fork.
  std::size_t node_bound() const noexcept;
  // One past the highest edge index that may be live in the fork.
  std::size_t edge_bound() const noexcept;
  std::size_t node_count() const noexcept;
  std::size_t edge_count() const noexcept;
  bool has_edge_changes() const noexcept {
    return !added_edges.empty() || !removed_edges.empty() || !modified_edges.empty();
  }
  bool removed_in_fork(NodeIndex node) const noexcept { return removed_node_count != 0 && removed_nodes.test(node); }
  // What decides when the fork is folded back: overlay records, log entries and changed base edges.
  std::size_t overlay_size() const noexcept {
    return node_overlay.size() + allocation_log.size() + modified_edges.size();
  }
  // A copy for another holder: every field and the same base, without the statement's journal.
  ForkOverlay copy_for_holder() const;

  SlotBits touched_nodes;
  hashing::FlatHashMap<NodeIndex, NodeRecord> node_overlay;
  SlotBits removed_nodes;
  SlotBits touched_edges;
  hashing::FlatHashMap<EdgeIndex, AddedEdge> added_edges;
  hashing::FlatHashMap<NodeIndex, std::vector<EdgeIndex>> added_out;
  hashing::FlatHashMap<NodeIndex, std::vector<EdgeIndex>> added_in;
  hashing::FlatHashSet<EdgeIndex> removed_edges;
  hashing::FlatHashMap<EdgeIndex, EdgeRecord> modified_edges;
  std::uint64_t edge_high_water = 0;
  std::vector<AllocationLogEntry> allocation_log;
  // Nodes added at an index that is not a base node: a run [start, end) plus the ones outside it.
  std::uint32_t appended_run_start = 0;
  std::uint32_t appended_run_end = 0;
  std::set<NodeIndex> appended_set;
  std::uint64_t removed_node_count = 0;
  SlotMirror mirror;
  std::shared_ptr<MemoryGraph> base;
  ColumnStoreMap column_stores;
  std::optional<ChangeRecordList> change_records;
};

// The larger of 4096 and (base nodes + base edges) / divisor: past it a fork is folded back (divisor 64,
// tested after an edge add or removal and a node removal) or copied flat (divisor 16), so that the overlay
// stays a small share of its base and reads do not slow down as a writer keeps writing.
std::size_t fork_fold_threshold(const ForkOverlay& fork, std::size_t divisor = 64) noexcept;

// ---- writes (the fork's own side of the storage operations) ----
NodeIndex forked_add_node(ForkOverlay& fork, NodeRecord record);
void forked_overlay_put_node(ForkOverlay& fork, NodeIndex node, NodeRecord record);
// The fork's own record of a live node (a base record is copied in first); null when the node is not live.
NodeRecord* forked_node_make_mut(ForkOverlay& fork, NodeIndex node);
std::optional<NodeRecord> forked_remove_node(ForkOverlay& fork, NodeIndex node);
EdgeIndex forked_add_edge(ForkOverlay& fork, NodeIndex source, NodeIndex target, EdgeRecord record);
std::optional<EdgeRecord> forked_remove_edge(ForkOverlay& fork, EdgeIndex edge, bool want_record);
EdgeRecord* forked_edge_weight_mut(ForkOverlay& fork, EdgeIndex edge);
void forked_set_node_title(ForkOverlay& fork, NodeIndex node, datatypes::Value title);
void forked_set_node_property(ForkOverlay& fork, NodeIndex node, InternedKey key, datatypes::Value value);
std::optional<datatypes::Value> forked_remove_node_property(ForkOverlay& fork, NodeIndex node, InternedKey key);

// ---- journal hooks (nothing without the fork's change-record list) ----
void push_forked_node_before_image_change_record(ForkOverlay& fork, NodeIndex node);
void push_forked_edge_before_image_change_record(ForkOverlay& fork, EdgeIndex edge);
void forked_push_node_properties_change_records(ForkOverlay& fork, NodeIndex node,
                                                std::span<const std::pair<InternedKey, datatypes::Value>> overrides = {});

}  // namespace tessel::graph::storage
