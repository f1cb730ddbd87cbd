#include "graph/languages/cypher/executor/operators/fused/fused_node_scan_top_k.hpp"

#include "graph/languages/cypher/executor/operators/fused/fused_aggregate.hpp"

#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"

#include <algorithm>

#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/expression/scan_eval.hpp"
#include "graph/languages/cypher/executor/expression/scan_timestamp_cells.hpp"
#include "graph/languages/cypher/executor/ordering/top_k.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/executor/operators/fused/node_scan_source.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

// The reservation of the heap is capped so that a huge LIMIT allocates only as rows arrive.
constexpr std::uint64_t kHeapReservation = 1024;

// The first sort key of the worst kept node while the heap is full, when it is a timestamp: a node whose
// stored timestamp lies strictly beyond it cannot enter.
struct TimestampBound {
  std::int64_t micros = 0;
  bool ascending = true;
};

std::optional<TimestampBound> heap_bound(const executor::ordering::TopKHeap& heap) {
  if (heap.k == 0 || heap.entries.size() < heap.k || heap.specs.empty()) return std::nullopt;
  const auto& worst = heap.entries.front().keys;
  if (worst.empty()) return std::nullopt;
  const auto micros = executor::whole_micros_of(worst.front());
  if (!micros) return std::nullopt;
  return TimestampBound{*micros, heap.specs.front().ascending};
}

// The sort keys compiled once against the scanned node's stored cells; a key that reads anything else falls
// back to the general evaluator inside its compiled tree.
class SortKeyPrograms {
 public:
  SortKeyPrograms(const executor::CypherExecutor& ex, const std::string& variable,
                  const std::vector<FusedSortKey>& keys)
      : ex_(ex) {
    // The compiled trees point into the folded expressions: those are all made before the first is compiled.
    folded_.reserve(keys.size());
    for (const FusedSortKey& key : keys) folded_.push_back(executor::expression::fold_constants(ex, *key.expression));
    executor::ScanCompiler compiler = executor::make_scan_compiler(ex, variable);
    for (const Expression& key : folded_) programs_.push_back(executor::compile_scan_expr(compiler, key));
    reads_cells_ = !compiler.property_names.empty();
    slots_ = executor::make_scan_slot_table(std::move(compiler));
    values_.resize(keys.size());
  }

  // The node's key values, none when the bound proves it cannot enter the heap, or the first evaluation
  // failure. A key with a value in `known` (the row's value of the RETURN item the key is) takes it, moved
  // out, instead of being evaluated again.
  Outcome<std::optional<std::span<const Value>>> evaluate(NodeIndex node, const ResultRow& row,
                                                          const std::optional<TimestampBound>& bound,
                                                          std::span<Value* const> known) {
    const executor::ScanNodeHandle handle =
        reads_cells_ ? executor::scan_node_handle(slots_, *ex_.graph, node) : executor::ScanNodeHandle{};
    if (bound && beyond(*bound, handle)) return std::optional<std::span<const Value>>();
    for (std::size_t i = 0; i < programs_.size(); ++i) {
      if (known[i] != nullptr) {
        values_[i] = std::move(*known[i]);
        continue;
      }
      auto value = executor::eval_scan_expr(programs_[i], ex_, slots_, handle, row);
      if (!value) return executor::fail(std::move(value.error()));
      values_[i] = std::move(*value);
    }
    return std::optional<std::span<const Value>>(std::span<const Value>(values_));
  }

 private:
  // Whether the first key is a property stored in a timestamp column whose cell for this node lies strictly
  // beyond the bound: such a node sorts after the worst kept one and is left before its keys are computed.
  bool beyond(const TimestampBound& bound, const executor::ScanNodeHandle& handle) const {
    if (programs_.empty()) return false;
    const auto* slot = std::get_if<executor::scan::Slot>(&programs_.front().v);
    if (slot == nullptr || slot->index >= slots_.slots.size()) return false;
    const auto cell = executor::stored_timestamp_micros(slots_.slots[slot->index], handle);
    if (!cell) return false;
    return bound.ascending ? *cell > bound.micros : *cell < bound.micros;
  }

  const executor::CypherExecutor& ex_;
  std::vector<Expression> folded_;
  std::vector<executor::ScanExpr> programs_;
  executor::ScanSlotTable slots_;
  bool reads_cells_ = false;
  std::vector<Value> values_;
};

// Whether evaluating the expression can fail on some row. Reading the scanned node, one of its properties or
// a literal cannot; anything else is taken to be able to.
bool may_fail(const Expression& expression) {
  return expression.as<expr::PropertyAccess>() == nullptr && expression.as<expr::Variable>() == nullptr &&
         expression.as<expr::Literal>() == nullptr;
}

}  // namespace

Outcome<ResultSet> execute_fused_node_scan_top_k(const executor::CypherExecutor& ex, const fused::NodeScanTopK& clause,
                                                 std::span<const PlacedCondition> moved,
                                                 const WhereTest* prepared_filter) {
  const NodePattern* node = scanned_node_pattern(*clause.match);
  if (node == nullptr) return executor::fail("FusedNodeScanTopK: expected node pattern");
  // The planner fuses only a named node: the sort keys and RETURN items read it.
  if (!node->variable) return executor::fail("internal error: FusedNodeScanTopK over an unnamed node");
  const std::string& variable = *node->variable;
  auto candidates = fused_scan_candidates(ex, *node, moved, "fused node-scan top-k");
  if (!candidates) return executor::fail(std::move(candidates.error()));
  const executor::expression::StepWhere predicate =
      clause.where_predicate ? executor::expression::StepWhere(**clause.where_predicate, prepared_filter)
                             : executor::expression::StepWhere();
  // The heap keeps each row's keys and items as owned values: every pull is a release point.
  NodeScanSource source(ex, *node, predicate, std::move(*candidates), ex.record_release);

  std::vector<executor::ordering::SortKeySpec> specs;
  for (const FusedSortKey& key : clause.sort_keys)
    specs.push_back({key.ascending, key.nulls == NullsOrder::Last});
  SortKeyPrograms programs(ex, variable, clause.sort_keys);
  const std::vector<ReturnItem>& items = clause.projection->items;
  std::vector<Expression> folded;
  folded.reserve(items.size());
  std::vector<std::size_t> fallible_items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    folded.push_back(executor::expression::fold_constants(ex, items[i].expression));
    if (may_fail(folded.back())) fallible_items.push_back(i);
  }

  // The replaced RETURN projects every row before ORDER BY ranks them, so an item that fails on a row the heap
  // drops fails the statement all the same: such items are evaluated for every row, in item order, before the
  // row's keys. A key failure answers only once every row's items have passed, as projection comes first.
  // A key that is such an item (ORDER BY the column of a COUNT subquery) takes the item's value for the row
  // rather than evaluating the same expression twice.
  // Two keys may name one item: the first takes its value, a later one evaluates it again.
  std::vector<Value> item_values(items.size());
  std::vector<Value*> known(clause.sort_keys.size(), nullptr);
  for (std::size_t k = 0; k < clause.sort_keys.size(); ++k) {
    const auto& item = clause.sort_keys[k].return_item;
    if (!item || std::find(fallible_items.begin(), fallible_items.end(), *item) == fallible_items.end()) continue;
    if (std::find(known.begin(), known.end(), &item_values[*item]) == known.end()) known[k] = &item_values[*item];
  }
  // The items are bound once for the scan and for the kept nodes' projection.
  std::vector<const Expression*> item_expressions;
  item_expressions.reserve(folded.size());
  for (const Expression& item : folded) item_expressions.push_back(&item);
  const auto bound_items = executor::expression::bind_for_rows(ex, item_expressions, 2);
  const executor::expression::BoundReadScope item_scope(&bound_items);
  executor::ordering::TopKHeap heap(specs, clause.limit);
  heap.entries.reserve(static_cast<std::size_t>(std::min(clause.limit, kHeapReservation)));
  std::optional<TimestampBound> bound;
  std::optional<std::string> key_failure;
  for (;;) {
    auto row = source.next();
    if (!row) return executor::fail(std::move(row.error()));
    if (*row == nullptr) break;
    for (const std::size_t i : fallible_items) {
      auto value = executor::expression::evaluate_expression(ex, folded[i], **row);
      if (!value) return executor::fail(std::move(value.error()));
      item_values[i] = std::move(*value);
    }
    if (key_failure) continue;
    auto keys = programs.evaluate(source.node(), **row, bound, known);
    if (!keys) {
      key_failure = std::move(keys.error());
      continue;
    }
    if (!*keys) continue;
    executor::ordering::top_k_heap_insert(heap, **keys, source.ordinal(), source.node());
    bound = heap_bound(heap);
  }
  if (key_failure) return executor::fail(std::move(*key_failure));
  const std::vector<executor::ordering::TopKEntry> kept =
      executor::ordering::top_k_sorted_output(std::move(heap.entries), specs);

  // Each RETURN item takes the value of the first sort key that names it, or is evaluated for the kept node.
  std::vector<std::string> columns;
  std::vector<std::optional<std::size_t>> from_key(items.size());
  for (const ReturnItem& item : items) columns.push_back(return_item_column_name(item));
  for (std::size_t k = 0; k < clause.sort_keys.size(); ++k) {
    const auto& item = clause.sort_keys[k].return_item;
    if (item && *item < items.size() && !from_key[*item]) from_key[*item] = k;
  }
  ResultSet out;
  out.columns = columns;
  out.rows.reserve(kept.size());
  ResultRow working;
  for (const executor::ordering::TopKEntry& entry : kept) {
    working.bind_node(variable, static_cast<NodeIndex>(entry.payload));
    ResultRow projected;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (from_key[i]) {
        projected.bind_value(columns[i], entry.keys[*from_key[i]]);
        continue;
      }
      auto value = executor::expression::evaluate_expression(ex, folded[i], working);
      if (!value) return executor::fail(std::move(value.error()));
      projected.bind_value(columns[i], std::move(*value));
    }
    out.rows.push_back(std::move(projected));
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::statement

namespace tessel::graph::languages::cypher::fused {

std::optional<std::uint64_t> estimate_rows(const NodeScanTopK& step, const dir_graph::DirGraph&) { return step.limit; }

void run_fused(const NodeScanTopK& step, FusedStepRun& run) {
  if (statement::refused_by_aggregate_budget(run, "fused node-scan top-k")) return;
  run.output =
      statement::execute_fused_node_scan_top_k(run.ex, step, pattern_hints_of(run.step.match_hints, 0).conditions_of(0),
                                               run.step.prepared_where(WhereSlot::Filter));
}

}  // namespace tessel::graph::languages::cypher::fused
