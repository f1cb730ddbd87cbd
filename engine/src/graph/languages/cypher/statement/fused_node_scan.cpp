#include "graph/languages/cypher/statement/fused_node_scan.hpp"

#include <span>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/projection/return_clause.hpp"
#include "graph/languages/cypher/executor/expression/scan_eval.hpp"
#include "graph/languages/cypher/executor/stream/aggregate.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

// Hands out the candidates that pass the WHERE, each bound in the same row under the pattern's variable.
class NodeScanSource {
 public:
  NodeScanSource(const executor::CypherExecutor& ex, const NodePattern& node, const Predicate* predicate,
                 std::vector<NodeIndex> candidates)
      : ex_(ex), variable_(node.variable), predicate_(predicate), candidates_(std::move(candidates)) {
    if (predicate_ == nullptr || !variable_) return;
    executor::ScanCompiler compiler = executor::make_scan_compiler(ex, *variable_);
    executor::ScanPredicate compiled = executor::compile_scan_predicate(compiler, *predicate_);
    if (compiler.property_names.empty()) return;
    compiled_ = std::move(compiled);
    slots_ = executor::make_scan_slot_table(std::move(compiler));
  }

  // The next passing node's row, the end (null) or the first failure.
  Outcome<const ResultRow*> next() {
    while (position_ < candidates_.size()) {
      if (auto ok = executor::check_deadline_periodic(ex_, position_); !ok) return executor::fail(std::move(ok.error()));
      const NodeIndex node = candidates_[position_++];
      if (variable_) row_.bind_node(*variable_, node);
      if (predicate_ == nullptr) return &row_;
      auto truth = compiled_ ? executor::eval_scan_predicate(
                                   *compiled_, ex_, slots_, executor::scan_node_handle(slots_, *ex_.graph, node), row_)
                             : executor::expression::evaluate_predicate(ex_, *predicate_, row_);
      if (!truth) return executor::fail(std::move(truth.error()));
      if (*truth == true) return &row_;
    }
    return static_cast<const ResultRow*>(nullptr);
  }

 private:
  const executor::CypherExecutor& ex_;
  const std::optional<std::string>& variable_;
  const Predicate* predicate_;
  std::vector<NodeIndex> candidates_;
  std::size_t position_ = 0;
  ResultRow row_;
  // The WHERE tested on the node's stored cells, when any part of it reads them.
  std::optional<executor::ScanPredicate> compiled_;
  executor::ScanSlotTable slots_;
};

}  // namespace

Outcome<ResultSet> execute_fused_node_scan_aggregate(const executor::CypherExecutor& ex,
                                                     const fused::NodeScanAggregate& clause) {
  const Pattern& pattern = clause.match_clause->patterns.front();
  const NodePattern* node =
      pattern.elements.empty() ? nullptr : std::get_if<NodePattern>(&pattern.elements.front().v);
  if (node == nullptr) return executor::fail("FusedNodeScanAggregate: expected node pattern");
  const ResultRow empty;
  const pattern::PatternMatcher matcher = pattern::matcher_for_row(ex, empty, "fused node-scan aggregate");
  auto candidates = pattern::find_matching_nodes(matcher, *node);
  if (!candidates) return executor::fail(std::move(candidates.error()));
  const Predicate* predicate = clause.where_predicate ? &**clause.where_predicate : nullptr;
  NodeScanSource source(ex, *node, predicate, std::move(*candidates));

  const Clause return_clause(*clause.return_clause);
  if (auto plan = executor::stream::plan_streaming_aggregate(std::span<const Clause>(&return_clause, 1))) {
    const executor::stream::RowSource pull = [&source]() { return source.next(); };
    auto output = executor::stream::execute_streaming_aggregate(ex, std::move(*plan), pull);
    if (!output) return executor::fail(std::move(output.error()));
    return std::move(output->result);
  }
  // A RETURN the streaming aggregation does not take (HAVING, DISTINCT) is projected over the passing rows.
  ResultSet passing;
  for (;;) {
    auto row = source.next();
    if (!row) return executor::fail(std::move(row.error()));
    if (*row == nullptr) break;
    passing.rows.push_back(**row);
  }
  return executor::projection::execute_return(ex, *clause.return_clause, std::move(passing), {});
}

}  // namespace tessel::graph::languages::cypher::statement
