#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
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

// The edge slots of a graph read from a file, until its first edge write: each slot's four links packed into
// the fewest bits that hold them, and one byte naming the record, where a writable slot takes 32 bytes. A link
// is held as its index plus one in a field as wide as the largest index it can take plus one needs (0 is
// kNoIndex): both ends in fields wide enough for the node slots the graph had when its edges began (an edge
// joins two of them, and no node slot is added while the edges are filled), both chain links in fields wide
// enough for the slots reserved. At a million functions (1.35 M node slots, 6.3 M edge slots) a slot is 11
// bytes of links, where four plain indices took 16. Loaded edges mostly hold records alike (no property, or
// the few a code graph gives every edge of a type), so most records are a few shared ones, up to 255; any
// other edge keeps its own record beside the links, found by its index through a bit per slot and a count
// per 64 slots (16 bytes and a little more per own record). Filled once by a bulk fill and never changed
// after: graphs copied from one another share it, and the first edge write of each builds that graph's own
// slots from it.
class CompactEdges {
 public:
  // The record byte of an edge whose record is its own.
  static constexpr std::uint8_t kOwnRecord = 255;
  // An own record as a fill hands it over: the slot it belongs to, and the record.
  struct OwnRecord {
    EdgeIndex edge = kNoIndex;
    EdgeRecord record;
  };

  // Edges whose ends all lie below `node_slots`.
  explicit CompactEdges(std::size_t node_slots = 0);

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }

  // A slot's links, as it was set and linked. Slots beyond the size read as whatever was set there.
  CompactEdgeLinks links(std::size_t i) const noexcept { return {ends(i), {next(i, 0), next(i, 1)}}; }
  bool live(std::size_t i) const noexcept { return i < size_ && end(i, 0) != kNoIndex; }
  // The source and the target of a slot, from one read: both lie in its first 8 bytes.
  std::array<NodeIndex, 2> ends(std::size_t i) const noexcept {
    const std::uint64_t word = load_word(i * stride_);
    return {held_index(word & node_mask_), held_index((word >> node_bits_) & node_mask_)};
  }
  // The source (0) or the target (1) of a slot.
  NodeIndex end(std::size_t i, std::size_t side) const noexcept {
    return held_index((load_word(i * stride_) >> (side * node_bits_)) & node_mask_);
  }
  // The next edge of the slot's outgoing (0) or incoming (1) chain; for a vacant slot, next[0] is the next
  // vacant slot. A walk along a chain reads it through `chain` (compact_edges_chain.hpp).
  EdgeIndex next(std::size_t i, std::size_t direction) const noexcept {
    const std::size_t which = kNextOut + direction;
    return held_index((load_word(i * stride_ + byte_[which]) >> shift_[which]) & edge_mask_);
  }

  // The reader of the chains of the outgoing (0) or incoming (1) direction, a step per edge.
  class Chain;
  Chain chain(std::size_t direction) const noexcept;

  // Whether a live slot's record is its own rather than shared.
  bool holds_own_record(EdgeIndex edge) const noexcept { return kinds_[edge] == kOwnRecord; }
  // The record of a live slot.
  const EdgeRecord* record(EdgeIndex edge) const noexcept {
    const std::uint8_t kind = kinds_[edge];
    if (kind != kOwnRecord) [[likely]] return &shared_[kind];
    return own_record(edge);
  }

  // Filling, for StableGraphBulkFill only.
  // Room for `count` slots in all; the slots beyond the size are raw until set. Answers the raw bytes of
  // slots [from, count), for a caller that has their pages faulted in ahead of the fill.
  std::span<std::byte> reserve(std::size_t count, std::size_t from);
  void reserve(std::size_t count) { reserve(count, count); }
  // The ends and the record byte of a slot whose chain links are still unset (as all are until linked):
  // only the slot's own bytes are written, so distinct slots may be set from different threads at once. Ends
  // must lie below the node slots given at construction; kNoIndex for a vacant slot.
  void set(std::size_t i, NodeIndex source, NodeIndex target, std::uint8_t kind) noexcept {
    // The room comes zeroed and the word holds nothing above the ends, so an unlinked slot is zero above its
    // ends: its chain links read as kNoIndex, and its first 8 bytes are its ends alone (which the linking
    // counts on). A slot takes 8 bytes at least, so the word is the slot's own.
    const std::uint64_t word = std::uint64_t{source + 1u} | std::uint64_t{target + 1u} << node_bits_;
    std::memcpy(links_.get() + i * stride_, &word, sizeof word);
    kinds_[i] = kind;
  }
  // The writer of the chain links, once every slot is set (compact_edges_linking.hpp).
  class Linking;
  Linking linking() noexcept;
  void push(NodeIndex source, NodeIndex target, std::uint8_t kind) {
    if (size_ == capacity_) reserve(std::max<std::size_t>(64, capacity_ * 2));
    set(size_++, source, target, kind);
  }
  // Every slot below `count` has been set.
  void adopt(std::size_t count) noexcept { size_ = std::max(size_, count); }
  void truncate(std::size_t count) noexcept { size_ = std::min(size_, count); }
  std::vector<EdgeRecord>& shared_records() noexcept { return shared_; }
  // Once every slot is set and the size is final: the slots whose byte names their own record are counted,
  // and answers how many they are, for `append_own_record` to be called once for each of them in slot order.
  std::size_t count_own_records();
  // The record of the next slot counted by `count_own_records`; false (taking nothing) for any other slot.
  bool append_own_record(EdgeIndex edge, EdgeRecord&& record) {
    if (edge >= size_ || kinds_[edge] != kOwnRecord || own_rank(edge) != own_.size()) return false;
    own_.push_back(std::move(record));
    return true;
  }

 private:
  // The fields of a slot, in the order they lie in its bits.
  static constexpr std::size_t kSource = 0;
  static constexpr std::size_t kTarget = 1;
  static constexpr std::size_t kNextOut = 2;
  static constexpr std::size_t kNextIn = 3;
  // A field is read as the 8 bytes from its first byte on: the links hold this many bytes past the last
  // slot.
  static constexpr std::size_t kTailBytes = 8;

  // Where each field lies for ends of `node_bits` and chain links of `edge_bits` (each at most 32, so that a
  // field and its shift fit the 8 bytes read).
  void lay_out(unsigned node_bits, unsigned edge_bits) noexcept;
  std::uint64_t load_word(std::size_t at) const noexcept {
    std::uint64_t word;
    std::memcpy(&word, links_.get() + at, sizeof word);
    return word;
  }
  // Indices are held plus one: 0 wraps round to kNoIndex.
  static std::uint32_t held_index(std::uint64_t held) noexcept { return static_cast<std::uint32_t>(held) - 1u; }
  const EdgeRecord* own_record(EdgeIndex edge) const noexcept { return &own_[own_rank(edge)]; }
  std::size_t own_rank(EdgeIndex edge) const noexcept {
    const std::size_t word = edge / 64;
    const std::uint64_t before = own_bits_[word] & ((std::uint64_t{1} << (edge % 64)) - 1);
    return own_rank_[word] + static_cast<std::size_t>(std::popcount(before));
  }

  struct RawBytesFree {
    void operator()(std::byte* bytes) const noexcept { std::free(bytes); }
  };
  using RawBytes = std::unique_ptr<std::byte[], RawBytesFree>;
  RawBytes links_;
  std::unique_ptr<std::uint8_t[]> kinds_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  unsigned node_bits_ = 0;
  unsigned edge_bits_ = 0;
  // Bytes a slot takes, and for each field the byte of the slot its 8 bytes are read from and its first bit
  // within them: the first 8 bytes for a field that lies in them whole, else the byte it starts in.
  std::size_t stride_ = 0;
  std::array<std::uint8_t, 4> byte_{};
  std::array<std::uint8_t, 4> shift_{};
  std::uint64_t node_mask_ = 0;
  std::uint64_t edge_mask_ = 0;
  // How a slot's chain links (the bits above its ends) lie in its first 8 bytes and in its last 8, as
  // factors that shift them left (a multiplication takes no shift-count register): into place in the first
  // 8 (zero where the ends fill them), and to the top of a word, which then shifts right by the bits the
  // slot leaves unused above them.
  std::uint64_t links_in_first_scale_ = 0;
  std::uint64_t links_to_top_scale_ = 0;
  unsigned unused_bits_ = 0;
  std::vector<EdgeRecord> shared_;
  // The own records in slot order; a bit per slot tells which slots hold one, and each word of bits the
  // number of own records before it.
  std::vector<EdgeRecord> own_;
  std::vector<std::uint64_t> own_bits_;
  std::vector<std::uint32_t> own_rank_;
};

}  // namespace tessel::graph::storage
