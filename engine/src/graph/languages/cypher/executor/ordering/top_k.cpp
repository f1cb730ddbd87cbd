/*
 * Keeps the first k rows of an ordering without sorting all of them. The heap's root is the kept
 * entry that sorts last, so one comparison with it decides whether a new row gets in. With k = 2
 * ascending and keys 5, 3, 4, the root is 5 when 4 arrives; 4 replaces it, and the final sort
 * yields 3, 4.
 */
#include "graph/languages/cypher/executor/ordering/top_k.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessel::graph::languages::cypher::executor::ordering {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

constexpr std::size_t kInsertionSortLimit = 20;

// Maps a numeric first key to a double where smaller means earlier. Descending keys 5 and 9 become
// -5 and -9, so 9 comes first. NaN marks keys that need the full comparison, such as nulls and
// strings.
double score_of(std::span<const Value> keys, double sign) {
  if (keys.empty()) return std::numeric_limits<double>::quiet_NaN();
  const Value& first = keys.front();
  switch (first.kind()) {
    case ValueKind::Int64: return static_cast<double>(first.as_int64()) * sign;
    case ValueKind::UniqueId: return static_cast<double>(first.as_unique_id()) * sign;
    case ValueKind::Float64: return first.as_float64() * sign;
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

// Equal scores don't prove equal keys: the integers 2^53 and 2^53 + 1 convert to the same double.
// They are therefore left to the full comparison.
bool scores_decide(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a != b; }

// Whether entry `a` sorts after entry `b`.
bool sorts_after(const TopKEntry& a, const TopKEntry& b, std::span<const SortKeySpec> specs) {
  if (scores_decide(a.score, b.score)) return a.score > b.score;
  const auto c = compare_sort_keys(a.keys, b.keys, specs);
  if (c != 0) return c > 0;
  // The sequence number breaks ties, so of two rows with equal keys the one with the lower number
  // is kept and comes first.
  return a.seq > b.seq;
}

void sift_up(std::vector<TopKEntry>& h, std::size_t i, std::span<const SortKeySpec> specs) {
  while (i > 0) {
    const std::size_t parent = (i - 1) / 2;
    if (!sorts_after(h[i], h[parent], specs)) return;
    std::swap(h[i], h[parent]);
    i = parent;
  }
}

void sift_down(std::vector<TopKEntry>& h, std::size_t i, std::span<const SortKeySpec> specs) {
  for (;;) {
    std::size_t largest = i;
    const std::size_t left = 2 * i + 1;
    const std::size_t right = left + 1;
    if (left < h.size() && sorts_after(h[left], h[largest], specs)) largest = left;
    if (right < h.size() && sorts_after(h[right], h[largest], specs)) largest = right;
    if (largest == i) return;
    std::swap(h[i], h[largest]);
    i = largest;
  }
}

}  // namespace

TopKHeap::TopKHeap(std::vector<SortKeySpec> s, std::uint64_t limit)
    : specs(std::move(s)),
      k(limit),
      score_sign(specs.empty() ? std::numeric_limits<double>::quiet_NaN() : (specs.front().ascending ? 1.0 : -1.0)) {
  // The reservation is capped, so a very large limit does not claim memory before rows arrive.
  entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(k, 1024)));
}

void top_k_heap_insert(TopKHeap& heap, std::span<const Value> keys, std::uint64_t seq, std::uint64_t payload) {
  // With a limit of zero the heap stays empty, and front() below would have no element to return.
  if (heap.k == 0) return;
  const double score = score_of(keys, heap.score_sign);
  if (heap.entries.size() < heap.k) {
    heap.entries.push_back(TopKEntry{std::vector<Value>(keys.begin(), keys.end()), seq, score, payload});
    sift_up(heap.entries, heap.entries.size() - 1, heap.specs);
    return;
  }
  TopKEntry& root = heap.entries.front();
  if (scores_decide(score, root.score)) {
    if (score > root.score) return;
  } else {
    const auto c = compare_sort_keys(keys, root.keys, heap.specs);
    // On equal keys the newcomer gets in only with a lower sequence number than the root's.
    if (!(c < 0 || (c == 0 && seq < root.seq))) return;
  }
  // The root's key storage is reused for the newcomer.
  root.keys.assign(keys.begin(), keys.end());
  root.seq = seq;
  root.score = score;
  root.payload = payload;
  // The replacement sorts before the old root, so it can only need to move down.
  sift_down(heap.entries, 0, heap.specs);
}

// Heap order is not sorted order, so the kept entries are sorted here, by the same keys and
// tie-break that sorts_after uses.
std::vector<TopKEntry> top_k_sorted_output(std::vector<TopKEntry> entries, std::span<const SortKeySpec> specs) {
  const auto before = [&](const TopKEntry& a, const TopKEntry& b) {
    const auto c = compare_sort_keys(a.keys, b.keys, specs);
    if (c != 0) return c < 0;
    return a.seq < b.seq;
  };
  if (entries.size() <= kInsertionSortLimit) {
    for (std::size_t i = 1; i < entries.size(); ++i)
      for (std::size_t j = i; j > 0 && before(entries[j], entries[j - 1]); --j) std::swap(entries[j], entries[j - 1]);
  } else {
    std::stable_sort(entries.begin(), entries.end(), before);
  }
  return entries;
}

}  // namespace tessel::graph::languages::cypher::executor::ordering
