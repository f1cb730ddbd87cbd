#include "graph/languages/cypher/executor/stream/aggregate.hpp"

#include <set>
#include <string>

#include "graph/languages/cypher/executor/aggregation/group_key.hpp"
#include "graph/languages/cypher/executor/aggregation/materialized.hpp"
#include "graph/languages/cypher/executor/distinct_rows.hpp"
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/expression_text.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/executor/ordering/top_k.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher::executor::stream {

using aggregation::AggregateKind;
using aggregation::GroupKey;
using aggregation::GroupKeyPart;
using expression::evaluate_expression;

namespace {

struct StreamGroup {
  std::vector<Value> keys;
  std::vector<aggregation::AggregateAccumulator> accumulators;
  ResultRow bindings;
};

}  // namespace

std::optional<StreamingAggregatePlan> plan_streaming_aggregate(std::span<const Clause> clauses) {
  if (clauses.empty()) return std::nullopt;
  StreamingAggregatePlan plan;
  if (const auto* r = clauses[0].as<ReturnClause>()) {
    if (r->having) return std::nullopt;
    plan.items = r->items;
    plan.distinct = r->distinct;
    plan.group_limit_hint = r->group_limit_hint;
  } else if (const auto* w = clauses[0].as<WithClause>()) {
    plan.items = w->items;
    plan.distinct = w->distinct;
    plan.group_limit_hint = w->group_limit_hint;
    plan.is_with = true;
    if (w->where_clause) plan.where_clause = w->where_clause->predicate;
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const Expression& e = plan.items[i].expression;
    if (!contains_aggregate(e)) {
      if (!e.as<expr::Variable>() && !e.as<expr::PropertyAccess>()) return std::nullopt;
      plan.key_items.push_back(i);
      continue;
    }
    const auto* call = e.as<expr::FunctionCall>();
    if (call == nullptr || call->args.size() != 1) return std::nullopt;
    const auto kind = aggregation::plain_aggregate_kind(*call);
    if (!kind) return std::nullopt;
    AggregateSpec spec;
    spec.kind = *kind;
    spec.distinct = call->distinct;
    if (*kind != AggregateKind::CountStar) {
      spec.argument = call->args[0];
      if (const auto* v = call->args[0].as<expr::Variable>()) spec.entity_variable = v->name;
    }
    plan.aggregate_items.push_back(i);
    plan.aggregates.push_back(std::move(spec));
  }
  if (plan.aggregate_items.empty()) return std::nullopt;
  if (clauses.size() >= 3) {
    const auto* order = clauses[1].as<OrderByClause>();
    const auto* limit = clauses[2].as<LimitClause>();
    const auto* literal = limit ? limit->count.as<expr::Literal>() : nullptr;
    if (order && literal && literal->value.is(ValueKind::Int64) && literal->value.as_int64() >= 0) {
      plan.order_items = order->items;
      plan.limit = static_cast<std::uint64_t>(literal->value.as_int64());
    }
  }
  return plan;
}

Outcome<StreamingAggregateOutput> execute_streaming_aggregate(const CypherExecutor& ex, StreamingAggregatePlan plan,
                                                              const RowSource& input) {
  std::vector<Expression> keys;
  std::vector<const expr::PropertyAccess*> property_keys;
  bool any_property_key = false;
  std::set<std::string> key_variables;
  for (const std::size_t position : plan.key_items) {
    keys.push_back(expression::fold_constants(ex, plan.items[position].expression));
    expression::collect_variables(plan.items[position].expression, key_variables);
  }
  for (const Expression& key : keys) {
    property_keys.push_back(key.as<expr::PropertyAccess>());
    any_property_key = any_property_key || property_keys.back() != nullptr;
  }
  for (AggregateSpec& spec : plan.aggregates)
    if (spec.argument) spec.argument = expression::fold_constants(ex, *spec.argument);
  if (plan.order_items) {
    for (OrderItem& item : *plan.order_items) item.expression = expression::fold_constants(ex, *item.expression);
  }

  aggregation::GroupIndex raw_index;
  aggregation::GroupIndex value_index;
  absl::flat_hash_map<std::pair<NodeIndex, std::size_t>, Value> node_keys;
  std::vector<StreamGroup> groups;
  // One key buffer serves every row; only a row that opens a group pays for a copy of its key.
  GroupKey raw;
  raw.reserve(keys.size());

  for (std::uint64_t r = 0;; ++r) {
    if (auto ok = check_deadline_periodic(ex, r); !ok) return fail(std::move(ok.error()));
    auto pulled = input();
    if (!pulled) return fail(std::move(pulled.error()));
    if (!pulled->has_value()) break;
    const ResultRow& row = **pulled;

    raw.clear();
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (property_keys[k] != nullptr) {
        if (const auto node = row.node(property_keys[k]->variable)) {
          raw.push_back(GroupKeyPart{*node});
          continue;
        }
      }
      auto v = evaluate_expression(ex, keys[k], row);
      if (!v) return fail(std::move(v.error()));
      raw.push_back(GroupKeyPart{std::move(*v)});
    }

    std::size_t group = 0;
    if (const auto it = raw_index.find(raw); it != raw_index.end()) {
      group = it->second;
    } else {
      if (plan.group_limit_hint && !any_property_key && groups.size() >= *plan.group_limit_hint) continue;
      GroupKey resolved;
      resolved.reserve(raw.size());
      for (std::size_t k = 0; k < raw.size(); ++k) {
        if (raw[k].v.index() != 0) {
          resolved.push_back(raw[k]);
          continue;
        }
        const NodeIndex node = std::get<0>(raw[k].v);
        auto [slot, inserted] = node_keys.try_emplace(std::pair{node, k});
        if (inserted) slot->second = aggregation::evaluate_expression_for_node(ex, keys[k], node);
        resolved.push_back(GroupKeyPart{slot->second});
      }
      if (const auto it = value_index.find(resolved); it != value_index.end()) {
        group = it->second;
      } else {
        group = groups.size();
        StreamGroup g;
        for (const GroupKeyPart& part : resolved) g.keys.push_back(std::get<1>(part.v));
        g.accumulators.resize(plan.aggregates.size());
        for (std::size_t a = 0; a < plan.aggregates.size(); ++a)
          if (plan.aggregates[a].distinct) g.accumulators[a].distinct_values.emplace();
        copy_row_bindings(key_variables, row, g.bindings);
        groups.push_back(std::move(g));
        value_index.emplace(std::move(resolved), group);
      }
      raw_index.emplace(raw, group);
    }

    StreamGroup& g = groups[group];
    for (std::size_t a = 0; a < plan.aggregates.size(); ++a) {
      const AggregateSpec& spec = plan.aggregates[a];
      aggregation::AggregateAccumulator& acc = g.accumulators[a];
      if (spec.kind == AggregateKind::CountStar) {
        aggregation::accumulator_update(acc, std::nullopt, AggregateKind::CountStar);
        continue;
      }
      const std::string* entity = spec.entity_variable ? &*spec.entity_variable : nullptr;
      if (!spec.distinct) {
        if (spec.kind == AggregateKind::Count && entity != nullptr && row.value(*entity) == nullptr &&
            (row.node(*entity) || row.edge(*entity) || row.path(*entity))) {
          ++acc.count;
          continue;
        }
        auto v = evaluate_expression(ex, *spec.argument, row);
        if (!v) return fail(std::move(v.error()));
        aggregation::accumulator_update(acc, std::move(*v), spec.kind);
        continue;
      }
      if (entity != nullptr) {
        if (const auto node = row.node(*entity)) {
          if (!acc.node_set) acc.node_set.emplace();
          acc.node_set->insert(*node);
          continue;
        }
      }
      auto v = evaluate_expression(ex, *spec.argument, row);
      if (!v) return fail(std::move(v.error()));
      aggregation::accumulator_add_distinct(acc, std::move(*v));
    }
  }

  StreamingAggregateOutput output;
  ResultSet& result = output.result;
  for (const ReturnItem& item : plan.items) result.columns.push_back(expression::return_item_column_name(item));
  const auto finished_row = [&](ResultRow row, const std::vector<Value>& key_values,
                                const std::vector<aggregation::AggregateAccumulator>& accumulators) -> Outcome<ResultRow> {
    for (std::size_t k = 0; k < plan.key_items.size(); ++k) row.bind_value(result.columns[plan.key_items[k]], key_values[k]);
    for (std::size_t a = 0; a < plan.aggregates.size(); ++a) {
      auto v = aggregation::accumulator_finish_distinct(accumulators[a], plan.aggregates[a].distinct, plan.aggregates[a].kind);
      if (!v) return fail(std::move(v.error()));
      row.bind_value(result.columns[plan.aggregate_items[a]], std::move(*v));
    }
    return row;
  };
  if (groups.empty() && plan.key_items.empty()) {
    auto row = finished_row(ResultRow{}, {}, std::vector<aggregation::AggregateAccumulator>(plan.aggregates.size()));
    if (!row) return fail(std::move(row.error()));
    result.rows.push_back(std::move(*row));
  } else {
    result.rows.reserve(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (auto ok = check_deadline_periodic(ex, g); !ok) return fail(std::move(ok.error()));
      auto row = finished_row(std::move(groups[g].bindings), groups[g].keys, groups[g].accumulators);
      if (!row) return fail(std::move(row.error()));
      result.rows.push_back(std::move(*row));
    }
  }
  if (plan.distinct) drop_duplicate_rows(result.rows, result.columns);

  // WITH ... WHERE filters before ORDER BY ... LIMIT selects, as the same statement does clause by clause;
  // selecting first would return fewer than LIMIT rows whenever a selected row fails the WHERE.
  if (plan.is_with && plan.where_clause) {
    auto kept = expression::execute_where(ex, *plan.where_clause, std::move(result.rows));
    if (!kept) return fail(std::move(kept.error()));
    result.rows = std::move(*kept);
  }

  if (plan.order_items) {
    ordering::TopKHeap heap(ordering::sort_key_specs(*plan.order_items), plan.limit);
    std::vector<Value> sort_keys(plan.order_items->size());
    for (std::size_t r = 0; r < result.rows.size(); ++r) {
      for (std::size_t i = 0; i < plan.order_items->size(); ++i) {
        auto v = evaluate_expression(ex, *(*plan.order_items)[i].expression, result.rows[r]);
        sort_keys[i] = v ? std::move(*v) : Value::null();
      }
      ordering::top_k_heap_insert(heap, sort_keys, r, r);
    }
    std::vector<ResultRow> kept;
    kept.reserve(heap.entries.size());
    for (const ordering::TopKEntry& entry : ordering::top_k_sorted_output(std::move(heap.entries), heap.specs))
      kept.push_back(std::move(result.rows[entry.payload]));
    result.rows = std::move(kept);
    output.clauses_done = plan.consumed_clauses;
  }
  return output;
}

}  // namespace tessel::graph::languages::cypher::executor::stream
