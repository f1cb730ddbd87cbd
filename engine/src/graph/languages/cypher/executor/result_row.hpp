#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher::executor {

using NodeIndex = std::uint32_t;
using EdgeIndex = std::uint32_t;

// The identity a relationship had when the statement bound it; bindings and relationship values carry the
// same record, so a value made from a binding keeps the binding's identity.
using RelationshipIncarnation = datatypes::RelIncarnation;

struct EdgeBinding {
  std::optional<RelationshipIncarnation> incarnation;
  NodeIndex source = 0;
  NodeIndex target = 0;
  EdgeIndex edge = 0;
  bool operator==(const EdgeBinding&) const = default;
};

struct PathStep {
  NodeIndex node = 0;
  std::optional<EdgeIndex> edge;
  std::optional<RelationshipIncarnation> incarnation;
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

// A small list of (name, payload) pairs searched linearly: rows carry a handful of names, for which a scan
// of adjacent strings beats hashing.
template <typename T>
class NameList {
 public:
  using Entry = std::pair<std::string, T>;

  const T* find(std::string_view name) const noexcept {
    for (const Entry& e : entries_)
      if (e.first == name) return &e.second;
    return nullptr;
  }
  T* find(std::string_view name) noexcept {
    for (Entry& e : entries_)
      if (e.first == name) return &e.second;
    return nullptr;
  }
  // Replaces the payload of an existing name in place, else appends at the end.
  void bind(std::string_view name, T value) {
    if (T* existing = find(name)) {
      *existing = std::move(value);
      return;
    }
    entries_.emplace_back(std::string(name), std::move(value));
  }
  void reserve(std::size_t n) { entries_.reserve(n); }
  void clear() noexcept { entries_.clear(); }
  bool empty() const noexcept { return entries_.empty(); }
  std::size_t size() const noexcept { return entries_.size(); }
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  std::vector<Entry>& entries() noexcept { return entries_; }
  bool operator==(const NameList&) const = default;

 private:
  std::vector<Entry> entries_;
};

// One row of intermediate results: the graph elements bound by patterns and the values projected by
// RETURN, WITH, UNWIND and the like. Copied whole when a row is copied.
struct ResultRow {
  NameList<NodeIndex> node_bindings;
  NameList<EdgeBinding> edge_bindings;
  NameList<PathBinding> path_bindings;
  NameList<Value> projected;

  std::optional<NodeIndex> node(std::string_view name) const {
    const NodeIndex* n = node_bindings.find(name);
    return n ? std::optional<NodeIndex>(*n) : std::nullopt;
  }
  const EdgeBinding* edge(std::string_view name) const { return edge_bindings.find(name); }
  const PathBinding* path(std::string_view name) const { return path_bindings.find(name); }
  bool has_path(std::string_view name) const { return path_bindings.find(name) != nullptr; }
  const Value* value(std::string_view name) const { return projected.find(name); }

  void bind_value(std::string_view name, Value v) { projected.bind(name, std::move(v)); }
  void bind_node(std::string_view name, NodeIndex n) { node_bindings.bind(name, n); }
  void bind_edge(std::string_view name, EdgeBinding e) { edge_bindings.bind(name, std::move(e)); }
  void bind_path(std::string_view name, PathBinding p) { path_bindings.bind(name, std::move(p)); }

  bool operator==(const ResultRow&) const = default;
};

// The rows handed from clause to clause. `deferred_items` is set when a RETURN left its projection to the
// final conversion of rows into the result table.
struct ResultSet {
  std::vector<ResultRow> rows;
  std::vector<std::string> columns;
  std::optional<std::vector<ReturnItem>> deferred_items;
};

}  // namespace tessel::graph::languages::cypher::executor
