/*
 * Gathers the nodes a fused scan visits and streams those that pass a WHERE. The candidate list is
 * built whole before streaming starts; the source then walks it by position and rebinds one shared
 * row per node, so a caller must be done with a row before it pulls the next. The condition runs
 * either compiled, against slots, or through the general evaluator, and the constructor settles
 * which for the whole scan.
 */
#include "graph/languages/cypher/executor/operators/fused/node_scan_source.hpp"

#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultRow;

Outcome<std::vector<NodeIndex>> fused_scan_candidates(const executor::CypherExecutor& ex, const NodePattern& node,
                                                      std::span<const PlacedCondition> moved, std::string_view label) {
  const ResultRow empty;
  pattern::PatternMatcher matcher = pattern::matcher_for_row(ex, empty, label);
  // A fused scan opens the statement: the candidates it gathers are node numbers, and nothing above it
  // holds a record.
  matcher.release = ex.record_release;
  return pattern::find_matching_nodes(matcher, node, moved);
}

NodeTypeTest::NodeTypeTest(const dir_graph::DirGraph& graph, std::string_view type)
    : graph_(graph), type_(type), key_(storage::InternedKey::from_name(type)) {}

// A null record is not yet an answer: the fallback asks the backend for the stored type name and
// compares text, where the first path compares interned keys. A node that neither lookup finds has
// no type, so the test is false.
bool NodeTypeTest::operator()(NodeIndex node) const {
  if (const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph_), node))
    return record->node_type == key_;
  const auto found = storage::node_type_and_id(graph_backend(graph_), node, graph_interner(graph_));
  return found && found->first == type_;
}

const NodePattern* scanned_node_pattern(const MatchParts& match) {
  if (match.patterns.empty() || match.patterns.front().elements.empty()) return nullptr;
  return std::get_if<NodePattern>(&match.patterns.front().elements.front().v);
}

NodeScanSource::NodeScanSource(const executor::CypherExecutor& ex, const NodePattern& node, executor::expression::StepWhere where,
                               std::vector<NodeIndex> candidates, const executor::RecordRelease* release)
    : ex_(ex), variable_(node.variable), where_(where), release_(release), candidates_(std::move(candidates)) {
  if (!where_ || !variable_) return;
  executor::ScanCompiler compiler = executor::make_scan_compiler(ex, *variable_);
  executor::ScanPredicate compiled = executor::compile_scan_condition(compiler, where_);
  // A condition in which the compiler met no property leaves `compiled_` empty, and `next` then
  // evaluates it in the general way. `slots_` is filled only together with `compiled_`, from the
  // compiler once it has seen the whole condition.
  if (compiler.property_names.empty()) return;
  compiled_ = std::move(compiled);
  slots_ = executor::make_scan_slot_table(std::move(compiler));
}

Outcome<const ResultRow*> NodeScanSource::next() {
  // The row handed out before holds the node's number alone, and each test below reads its records afresh.
  if (release_ != nullptr) release_->at_release_point();
  while (position_ < candidates_.size()) {
    if (auto ok = executor::check_deadline_periodic(ex_, position_); !ok) return executor::fail(std::move(ok.error()));
    // The position moves on before the node is tested, which is why `ordinal` and `node` subtract
    // one. After `candidates_[2]` is handed out, `position_` is 3 and `ordinal` gives 2; both are
    // meaningful only after `next` has returned a row.
    const NodeIndex node = candidates_[position_++];
    if (variable_) row_.bind_node(*variable_, node);
    if (!where_) return &row_;
    auto truth = compiled_ ? executor::eval_scan_predicate(*compiled_, ex_, slots_,
                                                           executor::scan_node_handle(slots_, *ex_.graph, node), row_)
                           : executor::expression::evaluate_where(ex_, where_, row_);
    if (!truth) return executor::fail(std::move(truth.error()));
    if (*truth == true) return &row_;
  }
  return static_cast<const ResultRow*>(nullptr);
}

}  // namespace tessel::graph::languages::cypher::statement
