#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/storage/peer_count_table.hpp"

// The group nodes of a fused MATCH aggregate with their match counts. When a per-node count table answers
// the counts, the runs are the group element's candidate lists as the graph keeps them and a count is one
// table load at the moment it is read: nothing is copied per node and nothing is allocated per call beyond
// the run list. Otherwise the nodes with at least one match are listed once, with their counts.
namespace tessel::graph::languages::cypher::statement {

using executor::NodeIndex;

class CountedRuns {
 public:
  // Counts read from `table`; `owned` backs the runs when they are not the graph's own lists.
  static CountedRuns from_table(std::vector<std::span<const NodeIndex>> runs, std::vector<NodeIndex> owned,
                                std::shared_ptr<const storage::PeerCountArray> table);
  // Counts given per node; nodes whose count is 0 are dropped here.
  static CountedRuns from_counts(std::vector<NodeIndex> nodes, std::vector<std::uint64_t> counts);

  // Positions number the runs' nodes in order across the runs, from 0. A node without a match keeps its
  // position, so positions order the groups as the unfused grouping meets them.
  std::size_t positions() const noexcept { return run_starts_.back(); }

  // Calls visit(position, node, count) for each node at positions [begin, end) whose count is above 0, in
  // position order.
  template <typename Visit>
  void visit(std::size_t begin, std::size_t end, Visit&& visit) const {
    // The selector is inlined to nothing: this walk costs what a walk of its own would.
    visit_selected(begin, end, [](std::size_t) { return true; }, std::forward<Visit>(visit));
  }

  // Calls visit(position, node, count) for each position in [begin, end) that selected(position) accepts and
  // whose count is above 0, in position order. The node and its count are read at accepted positions only,
  // so a pass that picks a few positions by what it keeps per position reads little else.
  template <typename Selected, typename Visit>
  void visit_selected(std::size_t begin, std::size_t end, Selected&& selected, Visit&& visit) const {
    end = std::min(end, positions());
    if (begin >= end) return;
    for (std::size_t at = begin, run = run_holding(begin); at < end; ++run) {
      const std::span<const NodeIndex> nodes = runs_[run];
      const std::size_t start = run_starts_[run];
      const std::size_t stop = std::min(end, start + nodes.size());
      if (table_ != nullptr) {
        for (; at < stop; ++at) {
          if (!selected(at)) continue;
          const NodeIndex node = nodes[at - start];
          const std::uint64_t n = table_->count(node);
          if (n != 0) visit(at, node, n);
        }
      } else {
        // Given counts are all above 0 (from_counts drops the others).
        for (; at < stop; ++at) {
          if (selected(at)) visit(at, nodes[at - start], counts_[at]);
        }
      }
    }
  }

  // The node at a position; `position` must be below positions().
  NodeIndex node_at(std::size_t position) const;

 private:
  CountedRuns() = default;
  void index_runs();
  // The run holding `position`: the last whose start is at or before it.
  std::size_t run_holding(std::size_t position) const {
    return static_cast<std::size_t>(std::upper_bound(run_starts_.begin(), run_starts_.end(), position) -
                                    run_starts_.begin()) - 1;
  }

  std::vector<std::span<const NodeIndex>> runs_;
  // run_starts_[r] is the position of run r's first node; the last entry is the number of positions.
  std::vector<std::size_t> run_starts_{0};
  std::vector<NodeIndex> owned_;
  std::shared_ptr<const storage::PeerCountArray> table_;
  // Without a table: one run over `owned_`, every count above 0.
  std::vector<std::uint64_t> counts_;
};

// Runs body(piece, begin, end) over the positions [0, positions) cut into `pieces` ranges of nearly equal
// length, each piece on one worker of the query pool (on the calling thread when there is one piece). A piece
// is handed over in blocks of consecutive positions, in order, with the stop flag, the deadline and the cancel
// flag tested before each block; the first failure stops every piece and is the answer.
executor::Status run_position_pieces(const executor::CypherExecutor& ex, std::size_t positions, std::size_t pieces,
                                     const std::function<void(std::size_t, std::size_t, std::size_t)>& body);

// How many pieces a pass over `positions` positions is cut into: one per pool worker, none shorter than the
// block a piece tests its deadline after, at least one.
std::size_t position_pieces(const executor::CypherExecutor& ex, std::size_t positions);

}  // namespace tessel::graph::languages::cypher::statement
