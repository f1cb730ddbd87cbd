#pragma once

#include "hashing/flat_hash.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/algorithms/procedure_timeout.hpp"
#include "graph/storage/deadline.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::parallel {
class QueryPool;
}

// What every whole-graph algorithm receives and returns: the part of the graph to run on, the statement's
// deadline and cancel flag, the scored rows, and the error text that stands in place of a result.
namespace tessel::graph::algorithms {

// An algorithm answers with its whole result or with an error text, never with part of a result.
template <typename T>
using AlgorithmResult = std::expected<T, std::string>;

inline std::unexpected<std::string> procedure_timeout_error() {
  return std::unexpected(std::string(kProcedureTimeoutText));
}

// The statement's limits as the algorithms test them. The cancel flag is written by another thread and read
// here without a lock; it is borrowed for the length of the call.
struct RunLimits {
  storage::Deadline deadline;
  const std::atomic<std::uint8_t>* cancel = nullptr;

  // The deadline first (passed when the clock reads strictly later), then the cancel flag.
  bool reached() const noexcept;
};

using NodeSet = hashing::FlatHashSet<storage::NodeIndex>;
using TypeKeys = std::vector<storage::InternedKey>;

// The work count (nodes for PageRank and betweenness, sources for closeness) from which those algorithms
// spread over the worker pool; below it they run on the calling thread.
inline constexpr std::size_t kParallelWorkCount = 4096;

// The input of the centrality and community algorithms. An absent node set means every live node; an absent
// type list every connection type.
struct AlgorithmScope {
  std::optional<NodeSet> scope_nodes;
  std::optional<std::vector<std::string>> connection_types;
  RunLimits limits;
  // The statement's pool for the parallel passes; none starts threads for each pass.
  parallel::QueryPool* pool = nullptr;
  // The work count from which the parallel passes are used; only tests move it, to compare both modes.
  std::size_t parallel_from = kParallelWorkCount;
};

struct ScoredNode {
  double score = 0.0;
  storage::NodeIndex node = storage::kNoIndex;
};

// Each name's interned key, in order; none stays none.
std::optional<TypeKeys> intern_type_names(const std::optional<std::vector<std::string>>& names);

// Sorts by descending score. Equal scores keep their order; a NaN score compares equal to every score.
void sort_by_descending_score(std::vector<ScoredNode>& scores);

}  // namespace tessel::graph::algorithms
