#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/ordering/sort_keys.hpp"

// ORDER BY ... LIMIT k without sorting the input: rows stream through a bounded max-heap that keeps the k
// rows which sort first; only those are sorted at the end. The result equals the first k rows of a stable
// full sort by `compare_sort_keys`, ties broken by arrival.
namespace tessel::graph::languages::cypher::executor::ordering {

struct TopKEntry {
  std::vector<datatypes::Value> keys;
  std::uint64_t seq = 0;
  // The first key as a signed number (smaller sorts earlier in either direction); NaN when it has none.
  double score = 0.0;
  std::uint64_t payload = 0;
};

struct TopKHeap {
  std::vector<TopKEntry> entries;  // index 0 holds the kept row that sorts last
  std::vector<SortKeySpec> specs;
  std::uint64_t k = 0;
  double score_sign = 0.0;

  TopKHeap(std::vector<SortKeySpec> specs, std::uint64_t k);
};

// Offers one row; `seq` grows with every call.
void top_k_heap_insert(TopKHeap& heap, std::span<const datatypes::Value> keys, std::uint64_t seq,
                       std::uint64_t payload);

// The kept rows best first.
std::vector<TopKEntry> top_k_sorted_output(std::vector<TopKEntry> entries, std::span<const SortKeySpec> specs);

}  // namespace tessel::graph::languages::cypher::executor::ordering
