#pragma once

#include "hashing/flat_hash.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "graph/features/temporal/valid_interval.hpp"
#include "graph/features/temporal/validity_mask.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// What a statement run as of a valid-time instant may see: nodes valid under every declared label they
// carry, and relationships valid with both their ends. Every traversal puts each relationship it crosses and
// each node it reaches to the statement's filter through `admits_hop`. The filter is built once per
// statement and shared read-only by the threads of its parallel scans; the one thing that changes is the
// set-once slot of the statement's first malformed-interval diagnostic.
namespace tessel::graph::languages::cypher::pattern {

// The properties that bound an element's validity, and how.
struct ValidityBounds {
  std::string from;
  std::string to;
  storage::InternedKey from_key;
  storage::InternedKey to_key;
  features::temporal::ValidityConvention convention = features::temporal::ValidityConvention::Closed;
  // Whether each name reads as the stored property of that name (no alias or virtual name stands for it),
  // so that a node's bound is read by key; worked out when the filter is built.
  bool from_stored = false;
  bool to_stored = false;
};

struct NodeGuard {
  storage::InternedKey label;
  ValidityBounds bounds;
};

// One declaration of a relationship type: for relationships from nodes of `source_type`, or from any node
// when none is named. Only a declaration the statement's valid-time context targets hides anything.
struct EdgeGuardEntry {
  std::optional<storage::InternedKey> source_type;
  ValidityBounds bounds;
  bool targeted = false;
  // The filter's relationship bitmap answers for this declaration, so its rows are not tested one by one.
  bool masked = false;
};

struct EdgeGuardGroup {
  storage::InternedKey type;
  std::vector<EdgeGuardEntry> entries;
};

using features::temporal::SlotBitmap;

// A value computed at most once for the statement and then shared: the first value offered stays, later
// offers get the stored one back. Readers see no value or the complete one.
template <class T>
class WriteOnceCell {
 public:
  std::shared_ptr<const T> get() const {
    const std::lock_guard lock(mutex_);
    return value_;
  }
  std::shared_ptr<const T> offer(std::shared_ptr<const T> value) {
    const std::lock_guard lock(mutex_);
    if (!value_) value_ = std::move(value);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const T> value_;
};

// Admitted nodes per label key: (as node type, as secondary label).
using AdmittedLabelCounts = hashing::FlatHashMap<storage::InternedKey, std::pair<std::uint64_t, std::uint64_t>>;
// Admitted relationships per type key: (relationships, self-loops among them).
using AdmittedEdgeTypeCounts = hashing::FlatHashMap<storage::InternedKey, std::pair<std::uint64_t, std::uint64_t>>;

// The counts the fused count clauses of one statement share when the filter holds admitted slots and no
// guards: each is computed by the first clause that needs it.
struct AdmittedCounts {
  WriteOnceCell<std::uint64_t> node_slots;
  WriteOnceCell<AdmittedLabelCounts> labels;
  WriteOnceCell<AdmittedEdgeTypeCounts> edge_types;
};

inline constexpr std::string_view kRowFilterLabel = "FOR VALID_TIME AS OF";

class RowFilter {
 public:
  RowFilter() = default;
  RowFilter(const RowFilter&) = delete;
  RowFilter& operator=(const RowFilter&) = delete;
  ~RowFilter() { delete diagnostic_.load(std::memory_order_acquire); }

  // Declarations tested row by row.
  std::vector<NodeGuard> node_guards;
  std::vector<EdgeGuardGroup> edge_guard_groups;
  // Declarations the bitmaps answer for instead, kept so that counts can read their endpoint indexes.
  std::vector<NodeGuard> masked_node_guards;
  // The bitmaps hide only rows of the masked declarations; a node of an undeclared label is never hidden.
  bool mask_from_declarations = false;
  std::shared_ptr<const SlotBitmap> admitted_nodes;
  std::shared_ptr<const SlotBitmap> admitted_relationships;
  // The graph's cached mask the bitmaps above come from, when its declarations built them.
  std::shared_ptr<const features::temporal::ValidityMask> declared_mask;
  features::temporal::ValidInstant instant;
  // Whether the statement's valid-time context is a range rather than one instant.
  bool range = false;
  // Filled by the statement's count clauses while the filter is shared read-only otherwise.
  mutable AdmittedCounts admitted_counts;

  // The first offer is kept; later offers are dropped without waiting on anyone.
  void offer_diagnostic(std::string text) const;
  // The kept diagnostic, or null.
  const std::string* diagnostic() const { return diagnostic_.load(std::memory_order_acquire); }

 private:
  mutable std::atomic<const std::string*> diagnostic_{nullptr};
};

// Whether the node passes every node guard of a label it carries. A node whose stored bound is no instant
// is not admitted, and the first such one of the statement leaves its diagnostic in the filter.
bool guard_admits_node(const RowFilter& filter, const dir_graph::DirGraph& graph, NodeIndex node);

// The valid-time test of one relationship of type `type` crossed from `source`. A relationship whose stored
// bound is no instant is hidden, and the first such one of the statement leaves its diagnostic in the filter.
bool guard_admits_edge(const RowFilter& filter, const dir_graph::DirGraph& graph, EdgeIndex edge,
                       storage::InternedKey type, NodeIndex source);

// The whole test of one hop: the relationship's slot, its guard, the peer's slot and guards, then the
// source's slot and guards; the first refusal decides.
bool admits_hop(const RowFilter& filter, const dir_graph::DirGraph& graph, EdgeIndex edge, storage::InternedKey type,
                NodeIndex source, NodeIndex peer);

}  // namespace tessel::graph::languages::cypher::pattern
