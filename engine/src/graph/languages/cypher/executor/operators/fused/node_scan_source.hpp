#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/scan_eval.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/match_hints.hpp"
#include "graph/languages/cypher/plan/step_match.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::NodeIndex;

// The nodes that the node pattern matches (label, inline properties, and `moved`, the conditions the planner
// moved into it), in the order the fused scans visit them; `label` names the operator when the scan passes the
// statement's ceilings.
executor::Outcome<std::vector<NodeIndex>> fused_scan_candidates(const executor::CypherExecutor& ex,
                                                                const NodePattern& node,
                                                                std::span<const PlacedCondition> moved,
                                                                std::string_view label);

// The node pattern a fused scan visits: the first element of the MATCH's first pattern, when it is a node.
const NodePattern* scanned_node_pattern(const MatchParts& match);

// Whether a live node of the graph has the type; nodes of backends that keep no records in memory are read
// through their stored type name.
class NodeTypeTest {
 public:
  NodeTypeTest(const dir_graph::DirGraph& graph, std::string_view type);
  bool operator()(NodeIndex node) const;

 private:
  const dir_graph::DirGraph& graph_;
  std::string_view type_;
  storage::InternedKey key_;
};

// Hands out the candidates that pass the WHERE, each bound in the same row under the pattern's variable.
class NodeScanSource {
 public:
  // With `release`, each call of `next` is one of its release points: a caller that pulls on the
  // statement's own thread keeps nothing of the row handed out before but owned values.
  NodeScanSource(const executor::CypherExecutor& ex, const NodePattern& node, executor::expression::StepWhere where,
                 std::vector<NodeIndex> candidates, const executor::RecordRelease* release = nullptr);

  // The next passing node's row, the end (null) or the first failure.
  executor::Outcome<const executor::ResultRow*> next();

  // The position in the candidate list of the node last handed out (candidates that failed count too).
  std::size_t ordinal() const { return position_ - 1; }
  NodeIndex node() const { return candidates_[position_ - 1]; }

 private:
  const executor::CypherExecutor& ex_;
  const std::optional<std::string>& variable_;
  executor::expression::StepWhere where_;
  const executor::RecordRelease* release_;
  std::vector<NodeIndex> candidates_;
  std::size_t position_ = 0;
  executor::ResultRow row_;
  // The WHERE tested on the node's stored cells, when any part of it reads them.
  std::optional<executor::ScanPredicate> compiled_;
  executor::ScanSlotTable slots_;
};

}  // namespace tessel::graph::languages::cypher::statement
