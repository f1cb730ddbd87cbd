#pragma once

#include <absl/container/flat_hash_set.h>

#include <cstdint>
#include <utility>

#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage::disk {

// What changed in a disk graph since its persisted property indexes were written: since the graph was opened,
// or since the save that last wrote or shared them. The graph's writes mark what they touch; an index of
// (node type, property) is fresh while neither that pair, nor its node type as a whole (a node added, removed
// or retitled), nor the graph as a whole (a change not tied to one type) was marked. A stale index is not
// used until a save has written it again from the nodes.
class IndexFreshnessTracker {
 public:
  void mark_all() {
    all_ = true;
    ++changes_;
  }
  void mark_type(std::uint64_t node_type) {
    types_.insert(node_type);
    ++changes_;
  }
  // The id and the title are read by indexes of other names too ("name" falls back to the title), so a
  // change of either counts for the whole type.
  void mark_property(std::uint64_t node_type, std::uint64_t property) {
    if (property == InternedKey::from_name("title").value || property == InternedKey::from_name("id").value) {
      mark_type(node_type);
      return;
    }
    properties_.insert({node_type, property});
    ++changes_;
  }

  bool typed_index_is_fresh(std::uint64_t node_type, std::uint64_t property) const {
    if (changes_ == 0) return true;
    return !all_ && !types_.contains(node_type) && !properties_.contains({node_type, property});
  }
  // Nothing marked since the last reset.
  bool untouched() const { return changes_ == 0; }
  // The indexes were written again: everything is fresh.
  void reset() {
    changes_ = 0;
    all_ = false;
    types_.clear();
    properties_.clear();
  }

 private:
  std::uint64_t changes_ = 0;
  bool all_ = false;
  absl::flat_hash_set<std::uint64_t> types_;
  absl::flat_hash_set<std::pair<std::uint64_t, std::uint64_t>> properties_;
};

}  // namespace tessel::graph::storage::disk
