#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/semantic/match_slots.hpp"
#include "graph/languages/cypher/plan/match_hints.hpp"

// The context every call of the pattern matcher, the hop expansions and the node scans reads: the
// statement's graph, parameters, deadline and cancel flag, the nodes the caller has already fixed and the
// row that row-dependent property conditions ($var, other.prop, expressions) are evaluated against.
namespace tessel::graph::languages::cypher::pattern {

using executor::EdgeIndex;
using executor::NodeIndex;
using executor::Outcome;
using executor::Status;

// Stands among the bound nodes for a binding whose node the statement deleted. No node ever holds this index,
// so a pattern through such a binding matches nothing, also when a later node took the deleted node's slot.
inline constexpr NodeIndex kDeletedBoundNode = std::numeric_limits<NodeIndex>::max();

struct PatternMatcher {
  const executor::CypherExecutor* ex = nullptr;
  // Nodes already fixed for variables of the pattern (row bindings); the first entry of a name wins.
  std::vector<std::pair<std::string, NodeIndex>> bound_nodes;
  // The row the pattern runs against; property conditions that name row variables read it.
  const executor::ResultRow* row = nullptr;
  // The operation named when a growing list of partial matches passes the work budget, or the safety
  // ceiling of 10,000,000 when the statement has no budget.
  std::string ceiling_label = "MATCH";
  // The statement's parallel permission: long node scans may run on the query pool.
  bool parallel_scans = false;
  // The estimated bytes the matcher's expansion holds outside the list being checked: the partial matches
  // of the hop under way and, on the query pool, those of every other start. Copies of a matcher share it,
  // so every list a pattern holds at one time counts against one byte bound together.
  std::shared_ptr<std::atomic<std::uint64_t>> held_bytes = std::make_shared<std::atomic<std::uint64_t>>(0);
  // Set by an operator that drives the matcher on the statement's own thread and holds nothing that refers
  // into a record while it runs: the expansion then releases the records it read between its partial matches
  // (see executor::RecordRelease). None elsewhere, and on the query pool.
  const executor::RecordRelease* release = nullptr;
  // What the planner found of the one pattern this matcher walks (`MatchHints`, by the pattern's place in its
  // clause): the relationship elements whose far node needs no label test, and those whose matches need no
  // path info. Empty for a pattern no MATCH step holds.
  PatternHints pattern_hints;
  // The slot of each element of that pattern (`MatchNames::slots`), set by an operator that keeps the
  // pattern's MatchNames for as long as it drives the matcher, so no hop works a slot out again; empty
  // elsewhere, where each hop finds its slots from the pattern (match_slot).
  std::span<const MatchSlot> element_slots;

  const dir_graph::DirGraph& graph() const { return *ex->graph; }
  std::optional<NodeIndex> bound_node(std::string_view name) const {
    for (const auto& [n, node] : bound_nodes)
      if (n == name) return node;
    return std::nullopt;
  }
};

// A matcher over the statement's executor for one incoming row: the row's node bindings are the bound nodes
// (a deleted node's binding as `kDeletedBoundNode`), and the safety ceiling applies when the statement has no
// work budget.
PatternMatcher matcher_for_row(const executor::CypherExecutor& ex, const executor::ResultRow& row,
                               std::string_view ceiling_label);
// The same matcher aimed at no row yet: an operator that walks one pattern for many rows keeps one matcher
// and aims it at each row in turn, reusing its bound-node list. Its held bytes stay shared; no expansion holds
// any between two rows.
PatternMatcher statement_matcher(const executor::CypherExecutor& ex, std::string_view ceiling_label);
// Aims the matcher at an incoming row, as `matcher_for_row` makes it.
void aim_matcher_at_row(PatternMatcher& m, const executor::ResultRow& row);

// The matcher's short deadline and cancel texts: callers above the matcher classify a failed statement by
// the deadline's state, so the short text never reaches a user as a silent loss of rows.
inline constexpr std::string_view kMatcherTimedOut = "Query timed out";
Status check_matcher_deadline(const PatternMatcher& m);
// The same test with the caller's own timeout text.
Status check_matcher_deadline(const PatternMatcher& m, std::string_view timeout_text);

// Holds a count of partial matches (or queued paths) against the statement's work budget, or against the
// safety ceiling without one, so that a hostile pattern fails before it exhausts memory.
Status check_expansion_size(const PatternMatcher& m, std::uint64_t count);

// Holds the estimated bytes of the same lists, with what the matcher already holds elsewhere, against the
// statement's bound on materialised bytes: a count alone lets long paths and wide partial matches exhaust
// memory below the ceiling.
Status check_expansion_bytes(const PatternMatcher& m, std::uint64_t bytes);

// Adds bytes to the matcher's held bytes and checks the total; the charge stays until the charge's owner
// ends, whether the expansion succeeds or fails.
class HeldBytes {
 public:
  explicit HeldBytes(const PatternMatcher& m) : held_(m.held_bytes) {}
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes() { held_->fetch_sub(charged_, std::memory_order_relaxed); }

  Status charge(const PatternMatcher& m, std::uint64_t bytes);
  // Gives back bytes this owner charged earlier.
  void release(std::uint64_t bytes);

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> held_;
  std::uint64_t charged_ = 0;
};

}  // namespace tessel::graph::languages::cypher::pattern
