#include "graph/languages/cypher/executor/operators/fused/keyed_top_groups.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <memory>

#include "datatypes/value_hash.hpp"
#include "graph/languages/cypher/executor/operators/fused/kept_key_hashes.hpp"
#include "graph/languages/cypher/executor/operators/fused/node_property_reader.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;

namespace {

void add_saturating(std::uint64_t& into, std::uint64_t n) {
  if (__builtin_add_overflow(into, n, &into)) into = UINT64_MAX;
}

// The order of the answer: more (or fewer) matches first, equal counts by position.
struct BetterNode {
  bool descending = true;
  bool operator()(const CountedNode& a, const CountedNode& b) const {
    if (a.count != b.count) return descending ? a.count > b.count : a.count < b.count;
    return a.position < b.position;
  }
};

}  // namespace

// Each piece keeps the best `limit` of its own nodes in a heap whose top is its worst kept node. Every node of
// the answer is among the best `limit` of its piece, so ranking the pieces' kept nodes together is exact.
executor::Outcome<std::vector<CountedNode>> best_counted_nodes(const executor::CypherExecutor& ex,
                                                               const CountedRuns& runs, std::uint64_t limit,
                                                               bool descending) {
  const std::size_t positions = runs.positions();
  if (limit == 0 || positions == 0) return std::vector<CountedNode>{};
  const BetterNode better{descending};
  const std::size_t pieces = position_pieces(ex, positions);
  const auto kept_most = static_cast<std::size_t>(std::min<std::uint64_t>(limit, positions));
  std::vector<std::vector<CountedNode>> kept(pieces);
  for (std::vector<CountedNode>& heap : kept) heap.reserve(std::min(kept_most, positions / pieces + 1));
  auto ran = run_position_pieces(ex, positions, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    std::vector<CountedNode>& heap = kept[piece];
    runs.visit(begin, end, [&](std::size_t position, NodeIndex node, std::uint64_t count) {
      const CountedNode candidate{position, node, count};
      if (heap.size() < kept_most) {
        heap.push_back(candidate);
        std::push_heap(heap.begin(), heap.end(), better);
      } else if (better(candidate, heap.front())) {
        std::pop_heap(heap.begin(), heap.end(), better);
        heap.back() = candidate;
        std::push_heap(heap.begin(), heap.end(), better);
      }
    });
  });
  if (!ran) return executor::fail(std::move(ran.error()));
  std::vector<CountedNode> best = std::move(kept.front());
  for (std::size_t piece = 1; piece < pieces; ++piece) best.insert(best.end(), kept[piece].begin(), kept[piece].end());
  const std::size_t answer = std::min(kept_most, best.size());
  std::partial_sort(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(answer), best.end(), better);
  best.resize(answer);
  return best;
}

namespace {

// The group index is keyed by the groups' own keys, so that a key read is moved into its group and never
// copied into the index as well.
struct KeyHash {
  std::size_t operator()(const Value* key) const { return datatypes::value_hash_fx(*key); }
};
struct KeyEquals {
  bool operator()(const Value* a, const Value* b) const { return a->eq(*b); }
};

// The k-th largest of the values above zero, or the smallest of them when fewer are above zero; 0 when none is.
// A heap of the k largest seen so far, smallest on top, needs no copy of the values.
std::uint64_t kth_largest_nonzero(std::span<const std::uint64_t> values, std::uint64_t k) {
  if (k == 0) return 0;
  std::vector<std::uint64_t> largest;
  largest.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(k, values.size())));
  for (const std::uint64_t v : values) {
    if (v == 0) continue;
    if (largest.size() < k) {
      largest.push_back(v);
      std::push_heap(largest.begin(), largest.end(), std::greater<>());
    } else if (v > largest.front()) {
      std::pop_heap(largest.begin(), largest.end(), std::greater<>());
      largest.back() = v;
      std::push_heap(largest.begin(), largest.end(), std::greater<>());
    }
  }
  return largest.empty() ? 0 : largest.front();
}

std::uint32_t slot_of(std::uint64_t hash, int shift) {
  return static_cast<std::uint32_t>((hash * 0x9E3779B97F4A7C15ULL) >> shift);
}

// Slots of key hashes: slot s bounds the count of every group whose key hashes into it. At most 65,536
// slots, so that a node's slot fits 16 bits; keys that share a slot only make its bound looser, never wrong.
constexpr std::size_t kMostSlots = 65'536;

// Counted nodes whose slots are found before their counts are added (see bound_slots).
constexpr std::size_t kSlotsPerBatch = 256;

struct SlotBounds {
  std::size_t slots = 0;
  int shift = 0;
  // One row of `slots` sums per piece, each summed by its own piece alone, so that the sums do not depend on
  // how the pieces were shared out; row 0 holds the totals once the rows are added up.
  std::unique_ptr<std::uint64_t[]> sums;
  // The slot of each counted node, by position; slot 0 at the positions of nodes without a count, which the
  // pass picking the nodes of the best slots tells apart by their count.
  std::unique_ptr<std::uint16_t[]> slot_at;

  std::span<const std::uint64_t> totals() const { return {sums.get(), slots}; }
};

// `kept` (when given) answers most nodes' hashes from eight bytes per node; the readers take the rest.
executor::Outcome<SlotBounds> bound_slots(const executor::CypherExecutor& ex, const CountedRuns& runs,
                                          const storage::NodeKeyHashes* kept,
                                          std::vector<NodePropertyReader>& readers) {
  const std::size_t positions = runs.positions();
  const std::size_t pieces = readers.size();
  SlotBounds bounds;
  bounds.slots = std::bit_ceil(std::clamp<std::size_t>(positions / 16, 1024, kMostSlots));
  bounds.shift = 64 - std::countr_zero(bounds.slots);
  // Neither array is cleared here: each piece clears its own row and writes every position of its range.
  bounds.sums = std::make_unique_for_overwrite<std::uint64_t[]>(pieces * bounds.slots);
  bounds.slot_at = std::make_unique_for_overwrite<std::uint16_t[]>(positions);
  std::vector<char> row_cleared(pieces, 0);
  auto ran = run_position_pieces(ex, positions, pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    std::uint64_t* row = bounds.sums.get() + piece * bounds.slots;
    if (row_cleared[piece] == 0) {
      std::fill_n(row, bounds.slots, 0);
      row_cleared[piece] = 1;
    }
    NodePropertyReader& reader = readers[piece];
    // A batch of nodes is hashed before its counts are added: with no call between the adds, the adds to slots
    // far apart in the row wait for their cache lines together rather than one after another.
    std::array<std::uint32_t, kSlotsPerBatch> batch_slots;
    std::array<std::uint64_t, kSlotsPerBatch> batch_counts;
    std::size_t batched = 0;
    const auto add_batch = [&] {
      for (std::size_t i = 0; i < batched; ++i) add_saturating(row[batch_slots[i]], batch_counts[i]);
      batched = 0;
    };
    std::uint16_t* const slot_at = bounds.slot_at.get();
    std::size_t written = begin;
    runs.visit(begin, end, [&](std::size_t position, NodeIndex node, std::uint64_t count) {
      if (position > written) std::fill(slot_at + written, slot_at + position, std::uint16_t{0});
      written = position + 1;
      std::uint64_t hash = kept != nullptr ? kept->at(node) : storage::column_store::kNotTextHash;
      if (hash == storage::column_store::kNotTextHash) hash = reader.hash(node);
      const std::uint32_t slot = slot_of(hash, bounds.shift);
      slot_at[position] = static_cast<std::uint16_t>(slot);
      batch_slots[batched] = slot;
      batch_counts[batched] = count;
      if (++batched == kSlotsPerBatch) add_batch();
    });
    std::fill(slot_at + written, slot_at + end, std::uint16_t{0});
    add_batch();
  });
  if (!ran) return executor::fail(std::move(ran.error()));
  // A piece with no position left its row as it was allocated.
  for (std::size_t piece = 0; piece < pieces; ++piece)
    if (row_cleared[piece] == 0) std::fill_n(bounds.sums.get() + piece * bounds.slots, bounds.slots, 0);
  // The rows are added up slot range by slot range, in pieces again.
  if (pieces > 1) {
    auto added = run_position_pieces(ex, bounds.slots, pieces, [&](std::size_t, std::size_t begin, std::size_t end) {
      std::uint64_t* total = bounds.sums.get();
      for (std::size_t piece = 1; piece < pieces; ++piece) {
        const std::uint64_t* row = bounds.sums.get() + piece * bounds.slots;
        for (std::size_t s = begin; s < end; ++s) add_saturating(total[s], row[s]);
      }
    });
    if (!added) return executor::fail(std::move(added.error()));
  }
  return bounds;
}

// The counted nodes whose slot is bounded at or above `floor`, in position order. Only the slots of the
// positions are streamed; nodes and counts are read where a slot passes.
executor::Outcome<std::vector<CountedNode>> nodes_at_or_above(const executor::CypherExecutor& ex,
                                                              const CountedRuns& runs, const SlotBounds& bounds,
                                                              std::uint64_t floor, std::size_t pieces) {
  // The passing slots as bits: 8 KiB at most, so that the test of each position stays in the first-level cache.
  const std::span<const std::uint64_t> totals = bounds.totals();
  std::vector<std::uint64_t> passing((bounds.slots + 63) / 64, 0);
  for (std::size_t slot = 0; slot < bounds.slots; ++slot)
    if (totals[slot] >= floor) passing[slot / 64] |= std::uint64_t{1} << (slot % 64);
  const std::uint16_t* const slot_at = bounds.slot_at.get();
  std::vector<std::vector<CountedNode>> found(pieces);
  auto ran = run_position_pieces(ex, runs.positions(), pieces, [&](std::size_t piece, std::size_t begin,
                                                                   std::size_t end) {
    runs.visit_selected(
        begin, end,
        [&](std::size_t position) {
          const std::uint16_t slot = slot_at[position];
          return ((passing[slot / 64] >> (slot % 64)) & 1) != 0;
        },
        [&](std::size_t position, NodeIndex node, std::uint64_t count) {
          found[piece].push_back({position, node, count});
        });
  });
  if (!ran) return executor::fail(std::move(ran.error()));
  std::vector<CountedNode> out = std::move(found.front());
  for (std::size_t piece = 1; piece < found.size(); ++piece) out.insert(out.end(), found[piece].begin(), found[piece].end());
  return out;
}

}  // namespace

// Nodes are first summed by the hash of their key value: a slot's sum bounds the count of every group whose
// key hashes into it. Only the slots whose bound reaches the k-th largest bound can hold a group of the
// answer; their nodes are grouped exactly in a second pass. Should hash collisions leave fewer than k exact
// groups at or above the bound, the bound is lowered to the next one and the pass repeats, so the answer is
// always exact: the k best groups by count, ties in order of their first node, as full grouping and a stable
// sort give them.
executor::Outcome<KeyedGroups> best_groups_by_key(const executor::CypherExecutor& ex, std::string_view property,
                                                  const CountedRuns& runs, std::uint64_t limit) {
  const std::size_t positions = runs.positions();
  if (limit == 0 || positions == 0) return KeyedGroups{};
  // The texts are hashed once per column and kept with the store, and the hashes are laid out by node once
  // per graph, so this and later queries read eight bytes per node.
  {
    NodePropertyReader keeper(*ex.graph, property);
    if (auto kept = keeper.keep_text_hashes(ex, runs.node_at(0)); !kept) return executor::fail(std::move(kept.error()));
  }
  auto kept = kept_key_hashes(ex, property, runs.node_at(0));
  if (!kept) return executor::fail(std::move(kept.error()));
  // One reader per piece: a reader keeps the node type it last resolved and serves one thread.
  std::vector<NodePropertyReader> readers;
  const std::size_t pieces = position_pieces(ex, positions);
  readers.reserve(pieces);
  for (std::size_t piece = 0; piece < pieces; ++piece) readers.emplace_back(*ex.graph, property);
  auto bounds = bound_slots(ex, runs, kept->get(), readers);
  if (!bounds) return executor::fail(std::move(bounds.error()));
  // Start at the bound of the k-th best slot.
  std::uint64_t floor = kth_largest_nonzero(bounds->totals(), limit);
  NodePropertyReader& reader = readers.front();
  for (;;) {
    auto candidates = nodes_at_or_above(ex, runs, *bounds, floor, pieces);
    if (!candidates) return executor::fail(std::move(candidates.error()));
    KeyedGroups groups;
    // At most one group per candidate: with room for all of them, the keys never move, and the index may
    // point at them.
    groups.keys.reserve(candidates->size());
    hashing::FlatHashMap<const Value*, std::size_t, KeyHash, KeyEquals> index;
    for (const CountedNode& counted : *candidates) {
      // The key is read into the place of a new group and taken back when its group already exists.
      const Value& key = groups.keys.emplace_back(reader.read(counted.node));
      const auto [slot, inserted] = index.try_emplace(&key, groups.counts.size());
      if (inserted) {
        groups.representatives.push_back(counted.node);
        groups.counts.push_back(counted.count);
        continue;
      }
      groups.keys.pop_back();
      if (__builtin_add_overflow(groups.counts[slot->second], counted.count, &groups.counts[slot->second])) {
        return executor::fail("count overflow while merging property groups");
      }
    }
    // Every group outside the slots read counts less than `floor`: enough exact groups at or above it settle
    // the answer.
    const auto settled = static_cast<std::uint64_t>(
        std::count_if(groups.counts.begin(), groups.counts.end(), [&](std::uint64_t n) { return n >= floor; }));
    // At least k slots are bounded at or above the first floor and each holds a group, so fewer than k
    // groups means the floor was the smallest bound and every group is here.
    if (settled >= limit || groups.counts.size() < limit) return groups;
    // The k-th best exact count read so far is a lower bound of the answer's k-th count (and below `floor`):
    // once every slot bounded at or above it is read, each group that can reach the answer is known exactly,
    // so the next pass is the last.
    floor = kth_largest_nonzero(groups.counts, limit);
  }
}

}  // namespace tessel::graph::languages::cypher::statement
