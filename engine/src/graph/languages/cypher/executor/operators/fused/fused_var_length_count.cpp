#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_counts.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/pattern/hop_expansion.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/storage/backend_reads.hpp"

// The count of a variable-length relationship's paths, walked depth first from every start node: the walk
// holds the one path it is on and, for each node of it, the relationships still to try there, so what it holds
// grows with the path's length and the degrees along it, never with the number of paths. It counts exactly the
// paths the expansion of the MATCH would have listed (no relationship twice, the far node passing its element),
// tests the deadline and charges the relationships it reads as work as it goes, and holds what it keeps against
// the statement's byte bound.
namespace tessel::graph::languages::cypher::statement {

using executor::EdgeIndex;
using executor::NodeIndex;
using executor::Outcome;
using executor::Status;
using pattern::PathHop;
using storage::Direction;

namespace {

constexpr std::string_view kVarLengthCountRangeText = "path count exceeds Cypher integer range";
constexpr std::string_view kVarLengthWalkLabel = "fused variable-length path count";
// The walk reads the clock every this many steps.
constexpr std::uint64_t kVarLengthStepsBetweenChecks = 512;

// One node of the path being walked: the relationships from it that the path has not used, and the next to try.
struct PathBranch {
  std::vector<PathHop> steps;
  std::size_t next = 0;
};

class VarLengthPathCounter {
 public:
  VarLengthPathCounter(const pattern::PatternMatcher& m, const pattern::HopSpec& spec)
      : m_(m), spec_(spec), held_(m), pushed_(pattern::single_hop_type(spec)),
        hops_possible_(pattern::hop_types_exist(m, spec)) {
    const auto [min_hops, max_hops] = *spec.edge->var_length;
    min_hops_ = min_hops;
    max_hops_ = max_hops;
  }

  std::uint64_t total() const { return total_; }

  // Adds the paths from `start` to the total.
  Status count_from(NodeIndex start) {
    if (m_.release != nullptr) m_.release->at_release_point();
    if (min_hops_ == 0 && pattern::hop_target_accepts(m_, spec_, start))
      if (auto ok = add_path(); !ok) return ok;
    // No relationship of the element's types exists: only a path of no hops ends anywhere.
    if (max_hops_ == 0 || !hops_possible_) return {};
    path_.clear();
    std::size_t depth = 0;
    if (auto ok = open_branch(depth++, start); !ok) return ok;
    while (depth > 0) {
      // The walk holds node and relationship numbers only between its reads of the adjacency, so the records
      // those reads placed may be let go before the next.
      if (m_.release != nullptr) m_.release->at_release_point();
      if ((++steps_ % kVarLengthStepsBetweenChecks) == 0)
        if (auto ok = pattern::check_matcher_deadline(m_); !ok) return ok;
      PathBranch& branch = branches_[depth - 1];
      if (branch.next == branch.steps.size()) {
        --depth;
        if (!path_.empty()) path_.pop_back();
        continue;
      }
      const PathHop step = branch.steps[branch.next++];
      // The path to `step.node` has `depth` relationships.
      if (depth >= min_hops_ && pattern::hop_target_accepts(m_, spec_, step.node))
        if (auto ok = add_path(); !ok) return ok;
      if (depth >= max_hops_) continue;
      path_.push_back(step.edge);
      if (auto ok = open_branch(depth++, step.node); !ok) return ok;
    }
    return {};
  }

 private:
  bool on_path(EdgeIndex edge) const {
    for (const EdgeIndex used : path_)
      if (used == edge) return true;
    return false;
  }

  // A self-loop walked without direction is met from both of its ends: it is one relationship. Only a loop
  // can be met twice from one node, so only a loop is looked for among the relationships gathered so far.
  static bool gathered_loop(EdgeIndex edge, const std::vector<PathHop>& gathered) {
    for (const PathHop& hop : gathered)
      if (hop.edge == edge) return true;
    return false;
  }

  // The relationships of the element from `node` that the path has not used, as the branch at `depth`.
  Status open_branch(std::size_t depth, NodeIndex node) {
    if (branches_.size() <= depth) {
      branches_.emplace_back();
      if (auto ok = hold(sizeof(PathBranch)); !ok) return ok;
    }
    PathBranch& branch = branches_[depth];
    branch.steps.clear();
    branch.next = 0;
    const std::size_t capacity = branch.steps.capacity();
    for (const Direction direction : spec_.directions) {
      {
        auto edges = storage::storage_node_edges_of_type(graph_backend(m_.graph()), node, direction, pushed_);
        while (const auto edge = edges->next()) {
          if (auto ok = charge_work(); !ok) return ok;
          if (!pattern::hop_edge_accepts(m_, spec_, edge->connection_type, edge->index)) continue;
          if (!pattern::statement_admits_hop(*m_.ex, *edge)) continue;
          const NodeIndex peer = edge->peer(direction);
          if (on_path(edge->index) || (peer == node && gathered_loop(edge->index, branch.steps))) continue;
          branch.steps.push_back(PathHop{edge->index, peer});
        }
      }
      // The list read is gone: what it placed may be let go before the other direction's.
      if (m_.release != nullptr) m_.release->at_release_point();
    }
    if (branch.steps.capacity() > capacity)
      return hold((branch.steps.capacity() - capacity) * sizeof(PathHop));
    return {};
  }

  Status hold(std::uint64_t bytes) { return held_.charge(m_, bytes); }

  Status add_path() {
    if (total_ == static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return executor::fail(std::string(kVarLengthCountRangeText));
    ++total_;
    return {};
  }

  // Every relationship read is work, charged as it is read and held against the statement's budget or,
  // without one, the safety ceiling, as the chain counts hold theirs: the paths of a dense graph outnumber any
  // deadline, and a count past the ceiling ends at once with advice instead of running until the deadline. One
  // at a time, the walk stops at the first relationship past the bound, in whatever order a storage keeps them.
  Status charge_work() { return executor::charge_work_units(m_.ex->budget, 1, kVarLengthWalkLabel); }

  const pattern::PatternMatcher& m_;
  const pattern::HopSpec& spec_;
  pattern::HeldBytes held_;
  const std::optional<storage::InternedKey> pushed_;
  const bool hops_possible_;
  std::uint64_t min_hops_ = 0;
  std::uint64_t max_hops_ = 0;
  std::vector<EdgeIndex> path_;
  std::vector<PathBranch> branches_;
  std::uint64_t steps_ = 0;
  std::uint64_t total_ = 0;
};

Outcome<executor::ResultSet> execute_var_length_path_count(const executor::CypherExecutor& ex,
                                                           const fused::VarLengthPathCount& clause) {
  const auto& elements = clause.pattern->elements;
  const auto* start = elements.size() == 3 ? std::get_if<NodePattern>(&elements[0].v) : nullptr;
  const auto* edge = elements.size() == 3 ? std::get_if<EdgePattern>(&elements[1].v) : nullptr;
  const auto* end = elements.size() == 3 ? std::get_if<NodePattern>(&elements[2].v) : nullptr;
  if (start == nullptr || edge == nullptr || end == nullptr || !edge->var_length)
    return executor::fail("internal error: FusedVarLengthPathCount holds a pattern that is not one variable-length "
                          "relationship between two nodes");
  const executor::ResultRow empty;
  pattern::PatternMatcher m = pattern::matcher_for_row(ex, empty, kVarLengthWalkLabel);
  // The clause opens the statement: nothing above the walk holds a record.
  m.release = ex.record_release;
  auto starts = pattern::find_matching_nodes(m, *start, {});
  if (!starts) return executor::fail(std::move(starts.error()));
  auto spec = pattern::make_hop_spec(m, *edge, pattern::HopEnds{*start, *end}, nullptr, {});
  if (!spec) return executor::fail(std::move(spec.error()));
  VarLengthPathCounter counter(m, *spec);
  for (const NodeIndex node : *starts)
    if (auto ok = counter.count_from(node); !ok) return executor::fail(std::move(ok.error()));
  return single_value_result(clause.alias, datatypes::Value::int64(static_cast<std::int64_t>(counter.total())));
}

}  // namespace

}  // namespace tessel::graph::languages::cypher::statement

namespace tessel::graph::languages::cypher::fused {

std::optional<std::uint64_t> estimate_rows(const VarLengthPathCount&, const dir_graph::DirGraph&) { return 1; }

void run_fused(const VarLengthPathCount& step, FusedStepRun& run) {
  run.output = statement::execute_var_length_path_count(run.ex, step);
}

}  // namespace tessel::graph::languages::cypher::fused
