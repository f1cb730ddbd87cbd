#include "graph/languages/cypher/planner/streaming_aggregate.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/plan/arithmetic_over_aggregates.hpp"
#include "graph/languages/cypher/planner/variables.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

using datatypes::ValueKind;

// Which items a streaming aggregation takes: over rows of any shape, keys that are variables or properties and
// items that are plain aggregates; over the rows of a node scan, which bind the scanned node alone, keys of any
// expression and items computing over aggregates by arithmetic as well.
enum class Items : bool { Plain, OverScan };

StreamedAggregate streamed(const expr::FunctionCall& call, std::size_t item, AggregateKind kind, bool nested) {
  StreamedAggregate aggregate;
  aggregate.item = item;
  aggregate.kind = kind;
  aggregate.distinct = call.distinct;
  aggregate.nested = nested;
  if (kind != AggregateKind::CountStar)
    if (const auto* v = call.args[0].as<expr::Variable>()) aggregate.entity_variable = v->name;
  return aggregate;
}

// The variables the keys read: what the row of each group binds, as its first row bound them.
std::set<std::string> key_variables(const std::vector<ReturnItem>& items, const StreamingAggregate& shape) {
  std::set<std::string> names;
  for (const std::size_t at : shape.key_items) collect_variables(items[at].expression, names);
  return names;
}

// An item computing over aggregates gives what the materialised aggregation gives when its operands without
// an aggregate read only what a group's row binds: the keys' variables, or (without keys, where the one group
// may have no row) nothing but literals.
bool computes_from_the_group(const ArithmeticOverAggregates& computed, const std::set<std::string>& bound,
                             bool grouped) {
  if (!grouped) return computed.literal_operands;
  std::set<std::string> read;
  collect_variables(computed.over_values, read);
  for (std::size_t k = 0; k < computed.calls.size(); ++k) read.erase(nested_aggregate_variable(k));
  return std::includes(bound.begin(), bound.end(), read.begin(), read.end());
}

std::optional<StreamingAggregate> of_items(const std::vector<ReturnItem>& items, Items taken) {
  StreamingAggregate shape;
  std::vector<std::pair<std::size_t, ArithmeticOverAggregates>> computed;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Expression& e = items[i].expression;
    if (!contains_aggregate(e)) {
      if (taken == Items::Plain && !e.as<expr::Variable>() && !e.as<expr::PropertyAccess>()) return std::nullopt;
      shape.key_items.push_back(i);
      continue;
    }
    if (taken == Items::OverScan) {
      if (auto over = arithmetic_over_aggregates(e)) {
        for (const expr::FunctionCall* call : over->calls)
          shape.aggregates.push_back(streamed(*call, i, *plain_aggregate_kind(*call), true));
        shape.computed_items.push_back(i);
        computed.emplace_back(i, std::move(*over));
        continue;
      }
    }
    const auto* call = e.as<expr::FunctionCall>();
    if (call == nullptr || call->args.size() != 1) return std::nullopt;
    const auto kind = plain_aggregate_kind(*call);
    if (!kind) return std::nullopt;
    shape.aggregates.push_back(streamed(*call, i, *kind, false));
  }
  if (shape.aggregates.empty()) return std::nullopt;
  const std::set<std::string> bound = key_variables(items, shape);
  for (const auto& [item, over] : computed)
    if (!computes_from_the_group(over, bound, !shape.key_items.empty())) return std::nullopt;
  return shape;
}

// A HAVING, or a WHERE after a WITH, that the streaming aggregation applies to its rows as the projection
// does: one reading the output columns alone, with no aggregate of its own.
bool filter_reads_columns(const Predicate& filter, const std::vector<ReturnItem>& items) {
  if (contains_aggregate(predicate_expr(filter))) return false;
  std::set<std::string> read;
  collect_predicate_variables(filter, read);
  std::set<std::string> columns;
  for (const ReturnItem& item : items) columns.insert(return_item_column_name(item));
  return std::includes(columns.begin(), columns.end(), read.begin(), read.end());
}

// Whether the steps before `at` are a MATCH of one node, alone or with a WHERE after it: the rows the
// aggregation at `at` then streams bind that node alone, as a node scan's do.
bool follows_a_node_scan(std::span<const PlanStep> steps, std::size_t at) {
  if (at == 0 || at > 2) return false;
  const KeptMatch match = steps[0].kept_required_match();
  if (!match || match->patterns.size() != 1 || match->patterns.front().elements.size() != 1 ||
      !match->path_assignments.empty())
    return false;
  return at == 1 || steps[1].keeps<WhereClause>();
}

std::optional<StreamingAggregate> of_projection(std::span<const PlanStep> from, Items taken) {
  if (const KeptProjection r = from[0].kept_return()) {
    if (taken == Items::OverScan) return scan_streaming_aggregate_of(*r);
    if (r->having != nullptr) return std::nullopt;
    return of_items(r->items, taken);
  }
  if (const KeptProjection w = from[0].kept_with()) {
    if (taken == Items::OverScan && w->having != nullptr && !filter_reads_columns(*w->having, w->items))
      return std::nullopt;
    return of_items(w->items, taken);
  }
  return std::nullopt;
}

std::optional<StreamingAggregate> streaming_aggregate_of(std::span<const PlanStep> from, Items taken) {
  if (from.empty()) return std::nullopt;
  std::optional<StreamingAggregate> shape = of_projection(from, taken);
  if (!shape || from.size() < 3) return shape;
  const KeptOrder order = from[1].kept_order();
  const Expression* limit = from[2].kept_limit();
  const auto* literal = limit ? limit->as<expr::Literal>() : nullptr;
  if (order && literal && literal->value.is(ValueKind::Int64) && literal->value.as_int64() >= 0) {
    shape->cut_by_order = true;
    shape->limit = static_cast<std::uint64_t>(literal->value.as_int64());
  }
  return shape;
}

}  // namespace

std::optional<StreamingAggregate> streaming_aggregate_of(std::span<const PlanStep> from) {
  return streaming_aggregate_of(from, Items::Plain);
}

std::optional<StreamingAggregate> scan_streaming_aggregate_of(const ProjectionParts& clause) {
  if (clause.having && !filter_reads_columns(*clause.having, clause.items)) return std::nullopt;
  return of_items(clause.items, Items::OverScan);
}

void decide_streaming_aggregates(std::vector<PlanStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::optional<StreamingAggregate> shape;
    if (const auto* scan = steps[i].as<fused::NodeScanAggregate>())
      shape = scan_streaming_aggregate_of(*scan->projection);
    else
      shape = streaming_aggregate_of(std::span<const PlanStep>(steps).subspan(i),
                                     follows_a_node_scan(steps, i) ? Items::OverScan : Items::Plain);
    steps[i].streaming_aggregate = shape ? std::make_shared<const StreamingAggregate>(std::move(*shape)) : nullptr;
  }
}

}  // namespace tessel::graph::languages::cypher::planner
