#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/row_name.hpp"
#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher::executor {

using NodeIndex = std::uint32_t;
using EdgeIndex = std::uint32_t;

// The identity a relationship had when the statement bound it; bindings and relationship values carry the
// same record, so a value made from a binding keeps the binding's identity.
using RelationshipIncarnation = datatypes::RelIncarnation;

// A node as a row holds it. A statement that deletes a node frees its slot for the next node it creates, so
// a binding that lives through a deletion is stamped with the statement's count of node deletions at that
// point: a later occupant of the slot is then told apart from the node the binding was made for. A binding
// made since the last deletion carries no stamp; it names the slot's present node.
struct NodeBinding {
  static constexpr std::uint32_t kUnstamped = UINT32_MAX;
  NodeIndex node = 0;
  std::uint32_t deletions_seen = kUnstamped;
  bool stamped() const noexcept { return deletions_seen != kUnstamped; }
  bool operator==(const NodeBinding&) const = default;
};

struct EdgeBinding {
  std::optional<RelationshipIncarnation> incarnation;
  NodeIndex source = 0;
  NodeIndex target = 0;
  EdgeIndex edge = 0;
  bool operator==(const EdgeBinding&) const = default;
};

// One node of a path and the relationship that led to it (none for the first). The node is stamped like a
// NodeBinding when the path lives through a node deletion; a relationship list leaves its nodes unstamped.
struct PathStep {
  NodeIndex node = 0;
  std::optional<EdgeIndex> edge;
  std::optional<RelationshipIncarnation> incarnation;
  std::uint32_t deletions_seen = NodeBinding::kUnstamped;
  NodeBinding node_binding() const noexcept { return NodeBinding{node, deletions_seen}; }
  bool operator==(const PathStep&) const = default;
};

struct PathBinding {
  std::vector<PathStep> steps;
  NodeIndex start = 0;
  NodeIndex end = 0;
  std::uint64_t hops = 0;
  // The name stands for the relationship list of a variable-length pattern, not for a path.
  bool is_relationship_list = false;
  bool operator==(const PathBinding&) const = default;
};

// The hash index a wide NameList keeps of its names (name -> position). It is made, copied and dropped out of
// line (result_row.cpp): only wide rows have one, and the map's code was compiled again by every unit that
// copied or dropped a row.
using NameIndex = hashing::FlatHashMap<std::string, std::size_t>;
struct NameIndexDrop {
  void operator()(NameIndex* index) const noexcept;
};
using NameIndexPtr = std::unique_ptr<NameIndex, NameIndexDrop>;
NameIndexPtr copy_name_index(const NameIndex& index);

// A list of (name, payload) pairs in binding order. Rows carry a handful of names, for which a scan of
// adjacent strings beats hashing; a wide row (a projection of thousands of columns) also keeps a hash index
// of its names, so that binding or finding each of n names does not cost n comparisons. A name bound by its
// text is the list's own copy; one bound as a RowName is kept as that name is held (borrowed or owned).
template <typename T>
class NameList {
 public:
  using Entry = std::pair<RowName, T>;

  // The names a list holds before it builds its index.
  static constexpr std::size_t kIndexFrom = 32;

  NameList() = default;
  NameList(const NameList& other) : entries_(other.entries_) {
    if (other.index_) index_ = copy_name_index(*other.index_);
  }
  NameList(NameList&&) noexcept = default;
  NameList& operator=(const NameList& other) {
    if (this != &other) *this = NameList(other);
    return *this;
  }
  NameList& operator=(NameList&&) noexcept = default;
  ~NameList() = default;

  const T* find(std::string_view name) const noexcept {
    const std::size_t at = position(name);
    return at == kAbsent ? nullptr : &entries_[at].second;
  }
  T* find(std::string_view name) noexcept {
    const std::size_t at = position(name);
    return at == kAbsent ? nullptr : &entries_[at].second;
  }
  // The payload of a name the caller bound to a slot before the rows were made: read at the slot when the
  // row holds the name there, else found by name, so a row laid out otherwise (a row of another branch, a
  // name bound in a different order) still reads its own payload.
  const T* find_at(std::size_t slot, std::string_view name) const noexcept {
    if (slot < entries_.size() && entries_[slot].first == name) return &entries_[slot].second;
    return find(name);
  }
  T* find_at(std::size_t slot, std::string_view name) noexcept {
    if (slot < entries_.size() && entries_[slot].first == name) return &entries_[slot].second;
    return find(name);
  }
  // The slot the name holds in this list, or none.
  std::optional<std::size_t> slot_of(std::string_view name) const noexcept {
    const std::size_t at = position(name);
    if (at == kAbsent) return std::nullopt;
    return at;
  }
  // Replaces the payload of an existing name in place, else appends at the end.
  void bind(std::string_view name, T value) {
    if (T* existing = find(name)) {
      *existing = std::move(value);
      return;
    }
    append(RowName(name), std::move(value));
  }
  void bind(const RowName& name, T value) {
    if (T* existing = find(name.view())) {
      *existing = std::move(value);
      return;
    }
    append(RowName(name), std::move(value));
  }
  // The two halves of `bind` for a writer that looked the name up once for many rows laid out alike: the
  // payload at a position `slot_of` gave, and a name the list does not hold appended at the end.
  T& payload_at(std::size_t position) noexcept { return entries_[position].second; }
  void append_absent(std::string_view name, T value) { append(RowName(name), std::move(value)); }
  void append_absent(RowName name, T value) { append(std::move(name), std::move(value)); }
  // Removes the name by moving the last entry into its place; false when the name is absent.
  bool remove_swapping_last(std::string_view name) {
    const std::size_t at = position(name);
    if (at == kAbsent) return false;
    if (index_) index_->erase(index_key(entries_[at].first));
    if (at + 1 != entries_.size()) {
      std::swap(entries_[at], entries_.back());
      if (index_) index_->insert_or_assign(entries_[at].first.str(), at);
    }
    entries_.pop_back();
    return true;
  }
  // Visits every payload in place; the names, and so the index, stay as they are.
  template <typename F>
  void for_each_payload(F&& visit) {
    for (Entry& entry : entries_) visit(entry.second);
  }
  void reserve(std::size_t n) { entries_.reserve(n); }
  void clear() noexcept {
    entries_.clear();
    index_.reset();
  }
  bool empty() const noexcept { return entries_.empty(); }
  std::size_t size() const noexcept { return entries_.size(); }
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  // The index is derived from the entries.
  bool operator==(const NameList& other) const { return entries_ == other.entries_; }

 private:
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  // A new name at the end, entered in the index, which is built once the list outgrows kIndexFrom. Compiled
  // once for the four payloads a row holds (result_row.cpp): growing the entries and the index is code that
  // every unit binding a name compiled again.
  void append(RowName name, T value);

  static absl::string_view index_key(std::string_view name) noexcept { return {name.data(), name.size()}; }

  std::size_t position(std::string_view name) const noexcept {
    if (index_) {
      const auto it = index_->find(index_key(name));
      return it == index_->end() ? kAbsent : it->second;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].first == name) return i;
    return kAbsent;
  }

  std::vector<Entry> entries_;
  NameIndexPtr index_;
};

template <typename T>
void NameList<T>::append(RowName name, T value) {
  entries_.emplace_back(std::move(name), std::move(value));
  if (index_) {
    index_->emplace(entries_.back().first.str(), entries_.size() - 1);
  } else if (entries_.size() > kIndexFrom) {
    index_ = NameIndexPtr(new NameIndex());
    index_->reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first.str(), i);
  }
}

extern template void NameList<NodeBinding>::append(RowName, NodeBinding);
extern template void NameList<EdgeBinding>::append(RowName, EdgeBinding);
extern template void NameList<PathBinding>::append(RowName, PathBinding);
extern template void NameList<Value>::append(RowName, Value);

// One row of intermediate results: the graph elements bound by patterns and the values projected by
// RETURN, WITH, UNWIND and the like. Copied whole when a row is copied.
struct ResultRow {
  NameList<NodeBinding> node_bindings;
  NameList<EdgeBinding> edge_bindings;
  NameList<PathBinding> path_bindings;
  NameList<Value> projected;

  // The slot a node binding names; whether it still holds the bound node is the identity tracker's to say.
  std::optional<NodeIndex> node(std::string_view name) const {
    const NodeBinding* n = node_bindings.find(name);
    return n ? std::optional<NodeIndex>(n->node) : std::nullopt;
  }
  const NodeBinding* node_binding(std::string_view name) const { return node_bindings.find(name); }
  const EdgeBinding* edge(std::string_view name) const { return edge_bindings.find(name); }
  const PathBinding* path(std::string_view name) const { return path_bindings.find(name); }
  const Value* value(std::string_view name) const { return projected.find(name); }

  void bind_value(std::string_view name, Value v) { projected.bind(name, std::move(v)); }
  void bind_node(std::string_view name, NodeIndex n) { node_bindings.bind(name, NodeBinding{n}); }
  void bind_node(std::string_view name, NodeBinding n) { node_bindings.bind(name, n); }
  void bind_edge(std::string_view name, EdgeBinding e) { edge_bindings.bind(name, std::move(e)); }
  void bind_path(std::string_view name, PathBinding p) { path_bindings.bind(name, std::move(p)); }

  bool operator==(const ResultRow&) const = default;
};

// The rows handed from clause to clause.
struct ResultSet {
  std::vector<ResultRow> rows;
  std::vector<std::string> columns;
};

}  // namespace tessel::graph::languages::cypher::executor
