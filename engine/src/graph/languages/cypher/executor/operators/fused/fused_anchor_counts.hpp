#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/semantic/match_slots.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/peer_count_table.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_two_hop_counts.hpp"

// How many matches a short pattern has from one node of its first element (the anchor), without building
// them. Four sources, chosen once per statement: the storage's shared per-type count table (one lookup), the
// anchor's own adjacency filtered by type and peer label, the two-hop walk over the anchor's and its
// neighbours' adjacency, or the pattern matcher run with the anchor bound. Under a valid-time row filter only
// the last two, which test what they reach against it.
namespace tessel::graph::languages::cypher::statement {

using executor::NodeIndex;

class AnchorCounter {
 public:
  // `pattern` starts at the anchor, whose variable is `anchor`; `far` names the last node for DISTINCT counts.
  // `hints` hold the relationship filters of its elements. `expected_anchors` (how many anchors will be
  // counted) decides whether a count table pays for itself. The pattern and the hints' lists are borrowed for
  // the counter's life.
  static executor::Outcome<AnchorCounter> open(const executor::CypherExecutor& ex, const Pattern& pattern,
                                               PatternHints hints, std::string anchor,
                                               std::optional<std::string> far, bool distinct,
                                               std::uint64_t expected_anchors);

  // The anchor's match count, or the deadline, cancel or matcher failure. `release`, given only on the
  // statement's own thread while the caller holds node numbers and counts alone, lets the pattern matcher
  // free the records it dropped between the relationships it walks.
  executor::Outcome<std::uint64_t> count(NodeIndex anchor, const executor::RecordRelease* release = nullptr) const;

  // The anchors' counts in anchor order. Counts read from a table are read here; otherwise more than 4,095
  // anchors are counted on the query pool, and a deadline, cancel or matcher failure of any worker stops the
  // others and is the answer.
  executor::Status count_range(std::span<const NodeIndex> anchors, std::span<std::uint64_t> counts) const;

  // Appends each anchor with at least one match to `nodes` and its count to `counts`, in anchor order. Counts
  // read from a table are read and kept in the same pass; otherwise as `count_range`.
  executor::Status append_nonzero(std::span<const NodeIndex> anchors, std::vector<NodeIndex>& nodes,
                                  std::vector<std::uint64_t>& counts) const;

  // The per-node count table the counts are read from; none when they are counted otherwise.
  const std::shared_ptr<const storage::PeerCountArray>& table() const noexcept { return table_; }

 private:
  AnchorCounter() = default;

  const executor::CypherExecutor* ex_ = nullptr;
  const Pattern* pattern_ = nullptr;
  PatternHints hints_;
  std::string anchor_;
  // The far node's variable when the count is of distinct far nodes, and its slot in the pattern's matches
  // (none when the pattern does not name it: no match then holds a far node).
  bool counts_far_ = false;
  std::optional<MatchSlot> far_slot_;
  bool distinct_ = false;
  // Adjacency counting: the direction seen from the anchor and the type and peer-label filter.
  std::optional<storage::Direction> direction_;
  storage::IncidentEdgeFilter filter_;
  std::shared_ptr<const storage::PeerCountArray> table_;
  // Path counts of a directed two-hop chain.
  std::optional<TwoHopWalk> two_hop_;
};

}  // namespace tessel::graph::languages::cypher::statement
