#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "graph/storage/edge_record.hpp"
#include "graph/storage/indices.hpp"

namespace tessel::graph::storage {

// One edge slot of a loaded graph that no write has touched: its ends and the next edge of each of its two
// chains, as an edge slot holds them, without the record.
struct CompactEdgeLinks {
  std::array<NodeIndex, 2> endpoints{kNoIndex, kNoIndex};
  std::array<EdgeIndex, 2> next{kNoIndex, kNoIndex};

  bool live() const noexcept { return endpoints[0] != kNoIndex; }
};
static_assert(sizeof(CompactEdgeLinks) == 16, "compact links are both ends and both chain links");

// The edge slots of a graph read from a file, until its first edge write: 17 bytes a slot (the links and one
// byte naming the record) where a writable slot takes 32. Loaded edges mostly hold no property, so their
// records are a few shared ones, one per connection type; an edge with properties (or of a type beyond the
// shared ones) keeps its own record beside the links, found by its index. Filled once by a bulk fill and
// never changed after: graphs copied from one another share it, and the first edge write of each builds
// that graph's own slots from it.
class CompactEdges {
 public:
  // The record byte of an edge whose record is its own.
  static constexpr std::uint8_t kOwnRecord = 255;

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  CompactEdgeLinks& operator[](std::size_t i) noexcept { return links_[i]; }
  const CompactEdgeLinks& operator[](std::size_t i) const noexcept { return links_[i]; }

  // The record of a live slot.
  const EdgeRecord* record(EdgeIndex edge) const noexcept {
    const std::uint8_t kind = kinds_[edge];
    if (kind != kOwnRecord) [[likely]] return &shared_[kind];
    const auto at = std::lower_bound(own_.begin(), own_.end(), edge,
                                     [](const auto& entry, EdgeIndex index) { return entry.first < index; });
    return at != own_.end() && at->first == edge ? &at->second : nullptr;
  }

  // Filling, for StableGraphBulkFill only.
  // Room for `count` slots in all; the slots beyond the size are raw until set.
  void reserve(std::size_t count) {
    if (count <= capacity_) return;
    auto links = std::make_unique_for_overwrite<CompactEdgeLinks[]>(count);
    auto kinds = std::make_unique_for_overwrite<std::uint8_t[]>(count);
    std::copy_n(links_.get(), size_, links.get());
    std::copy_n(kinds_.get(), size_, kinds.get());
    links_ = std::move(links);
    kinds_ = std::move(kinds);
    capacity_ = count;
  }
  void set(std::size_t i, CompactEdgeLinks links, std::uint8_t kind) noexcept {
    links_[i] = links;
    kinds_[i] = kind;
  }
  void push(CompactEdgeLinks links, std::uint8_t kind) {
    if (size_ == capacity_) reserve(std::max<std::size_t>(64, capacity_ * 2));
    set(size_++, links, kind);
  }
  // Every slot below `count` has been set.
  void adopt(std::size_t count) noexcept { size_ = std::max(size_, count); }
  void truncate(std::size_t count) noexcept { size_ = std::min(size_, count); }
  std::vector<EdgeRecord>& shared_records() noexcept { return shared_; }
  std::vector<std::pair<EdgeIndex, EdgeRecord>>& own_records() noexcept { return own_; }
  const std::vector<std::pair<EdgeIndex, EdgeRecord>>& own_records() const noexcept { return own_; }
  // Own records sorted by index, once every slot is set.
  void sort_own_records() {
    std::sort(own_.begin(), own_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }

 private:
  std::unique_ptr<CompactEdgeLinks[]> links_;
  std::unique_ptr<std::uint8_t[]> kinds_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::vector<EdgeRecord> shared_;
  std::vector<std::pair<EdgeIndex, EdgeRecord>> own_;
};

}  // namespace tessel::graph::storage
