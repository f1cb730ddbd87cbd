#include "graph/languages/cypher/statement/keyed_top_groups.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <bit>

#include "datatypes/value_hash.hpp"
#include "graph/languages/cypher/statement/node_property_reader.hpp"
#include "graph/parallel/chunked_region.hpp"
#include "graph/parallel/region_state.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;

namespace {

struct ValueEquals {
  bool operator()(const Value& a, const Value& b) const { return a.eq(b); }
};

// The k-th largest of the values above zero, or the smallest of them when fewer are above zero; 0 when none is.
std::uint64_t kth_largest_nonzero(std::span<const std::uint64_t> values, std::uint64_t k) {
  std::vector<std::uint64_t> above;
  for (const std::uint64_t v : values)
    if (v > 0) above.push_back(v);
  if (above.empty()) return 0;
  const auto nth = above.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(k, above.size()) - 1);
  std::nth_element(above.begin(), nth, above.end(), std::greater<>());
  return *nth;
}

// Nodes hashed per piece of work; more nodes than one piece are hashed on the query pool.
constexpr std::size_t kHashChunk = 16'384;

std::uint32_t slot_of(std::uint64_t hash, int shift) {
  return static_cast<std::uint32_t>((hash * 0x9E3779B97F4A7C15ULL) >> shift);
}

// The bound slot of every node's key. Each chunk has its own reader and writes only its own nodes' slots, so
// the result does not depend on how the chunks were shared out.
executor::Status hash_into_slots(const executor::CypherExecutor& ex, std::string_view property,
                                 std::span<const NodeIndex> nodes, int shift, std::span<std::uint32_t> slots) {
  // The texts are hashed once per column and kept with the store, so the next query reads the hashes.
  if (!nodes.empty()) {
    NodePropertyReader keeper(*ex.graph, property);
    if (auto kept = keeper.keep_text_hashes(ex, nodes.front()); !kept) return kept;
  }
  const std::size_t chunks = (nodes.size() + kHashChunk - 1) / kHashChunk;
  const auto hash_chunk = [&](std::size_t chunk) {
    NodePropertyReader reader(*ex.graph, property);
    const std::size_t end = std::min(nodes.size(), (chunk + 1) * kHashChunk);
    for (std::size_t i = chunk * kHashChunk; i < end; ++i) slots[i] = slot_of(reader.hash(nodes[i]), shift);
  };
  if (chunks <= 1) {
    if (auto ok = executor::check_deadline_periodic(ex, 0); !ok) return ok;
    hash_chunk(0);
    return {};
  }
  parallel::RegionState state;
  state.deadline = ex.deadline.deadline;
  state.cancel_flag = ex.deadline.cancel_flag.get();
  parallel::run_region_items(ex.query_pool, chunks, [&](std::size_t chunk) {
    if (parallel::region_item_guard(state, true, executor::kQueryTimedOutText)) return false;
    hash_chunk(chunk);
    return true;
  });
  if (state.stop.load(std::memory_order_acquire)) return executor::fail(parallel::region_take_error(state));
  return {};
}

}  // namespace

// Nodes are first summed by the hash of their key value: a hash's sum bounds the count of every group whose
// key has that hash. Only the hashes whose bound reaches the k-th largest bound can hold a group of the
// answer; their nodes are grouped exactly in a second pass. Should hash collisions leave fewer than k exact
// groups at or above the bound, the bound is lowered to the next one and the pass repeats, so the answer is
// always exact: the k best groups by count, ties in order of their first node, as full grouping and a stable
// sort give them.
executor::Outcome<KeyedGroups> best_groups_by_key(const executor::CypherExecutor& ex, std::string_view property,
                                                  std::span<const NodeIndex> nodes,
                                                  std::span<const std::uint64_t> counts, std::uint64_t limit) {
  if (limit == 0 || nodes.empty()) return KeyedGroups{};
  // Key hashes fall into a table small enough to stay in cache; nodes whose keys share a slot only make the
  // slot's bound looser, never wrong.
  const std::size_t slot_count = std::bit_ceil(std::max<std::size_t>(1024, nodes.size() / 16));
  const int shift = 64 - std::countr_zero(slot_count);
  std::vector<std::uint32_t> slots(nodes.size());
  if (auto ok = hash_into_slots(ex, property, nodes, shift, slots); !ok) return executor::fail(std::move(ok.error()));
  std::vector<std::uint64_t> bounds(slot_count, 0);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    std::uint64_t& bound = bounds[slots[i]];
    if (__builtin_add_overflow(bound, counts[i], &bound)) bound = UINT64_MAX;
  }
  // Start at the bound of the k-th best slot.
  std::uint64_t floor = kth_largest_nonzero(bounds, limit);
  NodePropertyReader reader(*ex.graph, property);
  for (;;) {
    KeyedGroups groups;
    absl::flat_hash_map<Value, std::size_t, datatypes::ValueHashFx, ValueEquals> index;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (bounds[slots[i]] < floor) continue;
      Value key = reader.read(nodes[i]);
      const auto [slot, inserted] = index.try_emplace(key, groups.counts.size());
      if (inserted) {
        groups.representatives.push_back(nodes[i]);
        groups.counts.push_back(counts[i]);
        groups.keys.push_back(std::move(key));
      } else if (__builtin_add_overflow(groups.counts[slot->second], counts[i], &groups.counts[slot->second])) {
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
