#pragma once

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage::disk {

// What the writes of a disk graph touched, for its persisted property indexes. Every mark counts one
// change; an index written when the count stood at `since` is fresh while nothing it reads was marked after
// that: not its (node type, property) pair, not its node type as a whole (a node added, removed or retitled,
// the type's column store taken for writing), not the graph as a whole (a change not tied to one type). A
// stale index is not used until a save has written it again from the nodes.
class IndexFreshnessTracker {
 public:
  void mark_all() { all_ = ++changes_; }
  void mark_type(std::uint64_t node_type) { types_[node_type] = ++changes_; }
  // The id and the title are read by indexes of other names too ("name" falls back to the title), so a
  // change of either counts for the whole type.
  void mark_property(std::uint64_t node_type, std::uint64_t property) {
    if (property == InternedKey::from_name("title").value || property == InternedKey::from_name("id").value) {
      mark_type(node_type);
      return;
    }
    properties_[{node_type, property}] = ++changes_;
  }

  // The count of marks so far: what an index written now is fresh against.
  std::uint64_t changes() const { return changes_; }
  bool typed_index_is_fresh(std::uint64_t node_type, std::uint64_t property, std::uint64_t since) const {
    if (changes_ == since) return true;
    // A count this tracker never reached belongs to another graph's.
    if (since > changes_) return false;
    if (all_ > since) return false;
    if (const auto type = types_.find(node_type); type != types_.end() && type->second > since) return false;
    const auto pair = properties_.find({node_type, property});
    return pair == properties_.end() || pair->second <= since;
  }

  // A global index reads its property on nodes of every type, and falls back to the title where a node has
  // none: any mark of a whole type (a node added, removed or retitled) counts against it, as does a mark of
  // its property on any type.
  bool global_index_is_fresh(std::uint64_t property, std::uint64_t since) const {
    if (changes_ == since) return true;
    if (since > changes_ || all_ > since) return false;
    if (std::any_of(types_.begin(), types_.end(), [&](const auto& type) { return type.second > since; })) return false;
    return std::none_of(properties_.begin(), properties_.end(),
                        [&](const auto& pair) { return pair.first.second == property && pair.second > since; });
  }

 private:
  std::uint64_t changes_ = 0;
  std::uint64_t all_ = 0;
  hashing::FlatHashMap<std::uint64_t, std::uint64_t> types_;
  hashing::FlatHashMap<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> properties_;
};

}  // namespace tessel::graph::storage::disk
