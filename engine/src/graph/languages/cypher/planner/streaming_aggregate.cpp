#include "graph/languages/cypher/planner/streaming_aggregate.hpp"

#include <memory>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

using datatypes::ValueKind;

// Which grouping keys a streaming aggregation takes.
enum class Keys : bool { VariablesAndProperties, AnyExpression };

std::optional<StreamingAggregate> of_items(const std::vector<ReturnItem>& items, Keys keys) {
  StreamingAggregate shape;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Expression& e = items[i].expression;
    if (!contains_aggregate(e)) {
      if (keys == Keys::VariablesAndProperties && !e.as<expr::Variable>() && !e.as<expr::PropertyAccess>())
        return std::nullopt;
      shape.key_items.push_back(i);
      continue;
    }
    const auto* call = e.as<expr::FunctionCall>();
    if (call == nullptr || call->args.size() != 1) return std::nullopt;
    const auto kind = plain_aggregate_kind(*call);
    if (!kind) return std::nullopt;
    StreamedAggregate aggregate;
    aggregate.item = i;
    aggregate.kind = *kind;
    aggregate.distinct = call->distinct;
    if (*kind != AggregateKind::CountStar)
      if (const auto* v = call->args[0].as<expr::Variable>()) aggregate.entity_variable = v->name;
    shape.aggregates.push_back(std::move(aggregate));
  }
  if (shape.aggregates.empty()) return std::nullopt;
  return shape;
}

}  // namespace

std::optional<StreamingAggregate> streaming_aggregate_of(std::span<const PlanStep> from) {
  if (from.empty()) return std::nullopt;
  std::optional<StreamingAggregate> shape;
  if (const auto* r = from[0].as<ReturnClause>()) {
    shape = streaming_aggregate_of(*r);
  } else if (const auto* w = from[0].as<WithClause>()) {
    shape = of_items(w->items, Keys::VariablesAndProperties);
  }
  if (!shape || from.size() < 3) return shape;
  const auto* order = from[1].as<OrderByClause>();
  const auto* limit = from[2].as<LimitClause>();
  const auto* literal = limit ? limit->count.as<expr::Literal>() : nullptr;
  if (order && literal && literal->value.is(ValueKind::Int64) && literal->value.as_int64() >= 0) {
    shape->cut_by_order = true;
    shape->limit = static_cast<std::uint64_t>(literal->value.as_int64());
  }
  return shape;
}

std::optional<StreamingAggregate> streaming_aggregate_of(const ReturnClause& clause) {
  if (clause.having) return std::nullopt;
  return of_items(clause.items, Keys::VariablesAndProperties);
}

std::optional<StreamingAggregate> scan_streaming_aggregate_of(const ReturnClause& clause) {
  if (clause.having) return std::nullopt;
  return of_items(clause.items, Keys::AnyExpression);
}

void decide_streaming_aggregates(std::vector<PlanStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::optional<StreamingAggregate> shape;
    if (const auto* scan = steps[i].as<fused::NodeScanAggregate>())
      shape = scan_streaming_aggregate_of(*scan->return_clause);
    else
      shape = streaming_aggregate_of(std::span<const PlanStep>(steps).subspan(i));
    steps[i].streaming_aggregate = shape ? std::make_shared<const StreamingAggregate>(std::move(*shape)) : nullptr;
  }
}

}  // namespace tessel::graph::languages::cypher::planner
