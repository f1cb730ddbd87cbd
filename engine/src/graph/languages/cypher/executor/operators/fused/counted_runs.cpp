/*
 * Builds the position index over group-node runs and drives passes across those positions. Both
 * factories finish with index_runs, which the position lookups depend on. A pass can take its
 * piece count from position_pieces and hand it to run_position_pieces, which cuts the range and
 * calls the body block by block.
 */
#include "graph/languages/cypher/executor/operators/fused/counted_runs.hpp"

#include "graph/parallel/chunked_region.hpp"
#include "graph/parallel/region_state.hpp"

namespace tessel::graph::languages::cypher::statement {

CountedRuns CountedRuns::from_table(std::vector<std::span<const NodeIndex>> runs, std::vector<NodeIndex> owned,
                                    std::shared_ptr<const storage::PeerCountArray> table) {
  CountedRuns out;
  // Moving a vector keeps its buffer, so runs viewing `owned` stay valid.
  out.runs_ = std::move(runs);
  out.owned_ = std::move(owned);
  out.table_ = std::move(table);
  out.index_runs();
  return out;
}

// Compacts both vectors in place, keeping them aligned: nodes {7, 8, 9} with counts {2, 0, 5}
// become {7, 9} and {2, 5}. Writing at `kept` is harmless because it never passes `i`.
CountedRuns CountedRuns::from_counts(std::vector<NodeIndex> nodes, std::vector<std::uint64_t> counts) {
  CountedRuns out;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (counts[i] == 0) continue;
    nodes[kept] = nodes[i];
    counts[kept] = counts[i];
    ++kept;
  }
  nodes.resize(kept);
  counts.resize(kept);
  out.owned_ = std::move(nodes);
  out.counts_ = std::move(counts);
  // The run must view the member, after the move and the resize, since a later change of size
  // could leave the span stale.
  out.runs_.emplace_back(out.owned_);
  out.index_runs();
  return out;
}

// Runs of 3, 0 and 2 nodes give starts 0, 3, 3, 5. Position 3 then resolves to the third run, the
// last one starting there, so the empty run is skipped.
void CountedRuns::index_runs() {
  run_starts_.assign(1, 0);
  run_starts_.reserve(runs_.size() + 1);
  for (const std::span<const NodeIndex> run : runs_) run_starts_.push_back(run_starts_.back() + run.size());
}

NodeIndex CountedRuns::node_at(std::size_t position) const {
  const std::size_t run = run_holding(position);
  return runs_[run][position - run_starts_[run]];
}

namespace {

// Positions a piece handles between two tests of the stop flag, the deadline and the cancel flag.
constexpr std::size_t kPositionsPerBlock = 16'384;

}  // namespace

std::size_t position_pieces(const executor::CypherExecutor& ex, std::size_t positions) {
  // Rounds down: 40,000 positions allow 2 pieces, and anything below 32,768 stays in one.
  const std::size_t by_length = positions / kPositionsPerBlock;
  if (by_length <= 1) return 1;
  return std::min(by_length, parallel::region_width(ex.query_pool));
}

executor::Status run_position_pieces(const executor::CypherExecutor& ex, std::size_t positions, std::size_t pieces,
                                     const std::function<void(std::size_t, std::size_t, std::size_t)>& body) {
  if (positions == 0) return {};
  // Capping at the number of positions leaves no piece empty.
  pieces = std::clamp<std::size_t>(pieces, 1, positions);
  const auto piece_range = [&](std::size_t piece) {
    // Neighbouring pieces share a bound, so nothing is skipped or visited twice: 10 positions in 3
    // pieces give [0, 3), [3, 6) and [6, 10).
    return std::pair{positions * piece / pieces, positions * (piece + 1) / pieces};
  };
  if (pieces == 1) {
    for (std::size_t begin = 0; begin < positions; begin += kPositionsPerBlock) {
      if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return ok;
      body(0, begin, std::min(positions, begin + kPositionsPerBlock));
    }
    return {};
  }
  parallel::RegionState state;
  state.deadline = ex.deadline.deadline;
  state.cancel_flag = ex.deadline.cancel_flag.get();
  parallel::run_region_items(ex.query_pool, pieces, [&](std::size_t piece) {
    const auto [first, last] = piece_range(piece);
    for (std::size_t begin = first; begin < last; begin += kPositionsPerBlock) {
      if (parallel::region_item_guard(state, true, executor::kQueryTimedOutText)) return false;
      // Pieces may run at the same time, so a body that gathers results needs separate state per
      // piece number or its own locking.
      body(piece, begin, std::min(last, begin + kPositionsPerBlock));
    }
    return true;
  });
  // Blocks finished before the stop have already reached the body, so on failure the caller holds
  // partial results.
  if (state.stop.load(std::memory_order_acquire)) return executor::fail(parallel::region_take_error(state));
  return {};
}

}  // namespace tessel::graph::languages::cypher::statement
