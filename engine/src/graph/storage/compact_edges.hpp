#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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
// byte naming the record) where a writable slot takes 32. Loaded edges mostly hold records alike (no
// property, or the few a code graph gives every edge of a type), so most records are a few shared ones, up
// to 255; any other edge keeps its own record beside the links, found by its index through a bit per slot
// and a count per 64 slots (16 bytes and a little more per own record). Filled once by a bulk fill and
// never changed after: graphs copied from one another share it, and the first edge write of each builds
// that graph's own slots from it.
class CompactEdges {
 public:
  // The record byte of an edge whose record is its own.
  static constexpr std::uint8_t kOwnRecord = 255;
  // An own record as a fill hands it over: the slot it belongs to, and the record.
  struct OwnRecord {
    EdgeIndex edge = kNoIndex;
    EdgeRecord record;
  };

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  CompactEdgeLinks& operator[](std::size_t i) noexcept { return links_[i]; }
  const CompactEdgeLinks& operator[](std::size_t i) const noexcept { return links_[i]; }

  // Whether a live slot's record is its own rather than shared.
  bool holds_own_record(EdgeIndex edge) const noexcept { return kinds_[edge] == kOwnRecord; }
  // The record of a live slot.
  const EdgeRecord* record(EdgeIndex edge) const noexcept {
    const std::uint8_t kind = kinds_[edge];
    if (kind != kOwnRecord) [[likely]] return &shared_[kind];
    return &own_[own_rank(edge)];
  }

  // Filling, for StableGraphBulkFill only.
  // Room for `count` slots in all; the slots beyond the size are raw until set.
  void reserve(std::size_t count) {
    if (count <= capacity_) return;
    // Raw storage: the links' member initialisers would otherwise write every slot of a fresh array, on the
    // reserving thread and before the decode's threads set them anyway (a serial pass over pages that must
    // first be faulted in). The links are an aggregate, so the storage holds them once they are set.
    RawLinks links(static_cast<CompactEdgeLinks*>(::operator new[](count * sizeof(CompactEdgeLinks))));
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
  // Once every slot is set and the size is final: the slots whose byte names their own record are counted,
  // and answers how many they are, for `append_own_record` to be called once for each of them in slot order.
  std::size_t count_own_records() {
    own_bits_.assign((size_ + 63) / 64, 0);
    own_rank_.assign(own_bits_.size(), 0);
    std::uint32_t below = 0;
    for (std::size_t word = 0; word < own_bits_.size(); ++word) {
      own_rank_[word] = below;
      std::uint64_t bits = 0;
      const std::size_t end = std::min(size_, word * 64 + 64);
      for (std::size_t e = word * 64; e < end; ++e) bits |= std::uint64_t{kinds_[e] == kOwnRecord} << (e % 64);
      own_bits_[word] = bits;
      below += static_cast<std::uint32_t>(std::popcount(bits));
    }
    own_.clear();
    own_.reserve(below);
    return below;
  }
  // The record of the next slot counted by `count_own_records`; false (taking nothing) for any other slot.
  bool append_own_record(EdgeIndex edge, EdgeRecord&& record) {
    if (edge >= size_ || kinds_[edge] != kOwnRecord || own_rank(edge) != own_.size()) return false;
    own_.push_back(std::move(record));
    return true;
  }

 private:
  std::size_t own_rank(EdgeIndex edge) const noexcept {
    const std::size_t word = edge / 64;
    const std::uint64_t before = own_bits_[word] & ((std::uint64_t{1} << (edge % 64)) - 1);
    return own_rank_[word] + static_cast<std::size_t>(std::popcount(before));
  }

  struct RawLinksFree {
    void operator()(CompactEdgeLinks* links) const noexcept { ::operator delete[](links); }
  };
  using RawLinks = std::unique_ptr<CompactEdgeLinks[], RawLinksFree>;
  RawLinks links_;
  std::unique_ptr<std::uint8_t[]> kinds_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::vector<EdgeRecord> shared_;
  // The own records in slot order; a bit per slot tells which slots hold one, and each word of bits the
  // number of own records before it.
  std::vector<EdgeRecord> own_;
  std::vector<std::uint64_t> own_bits_;
  std::vector<std::uint32_t> own_rank_;
};

}  // namespace tessel::graph::storage
