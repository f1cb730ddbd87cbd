#include "graph/languages/cypher/executor/stream/aggregate.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "graph/languages/cypher/executor/aggregation/group_key.hpp"
#include "graph/languages/cypher/executor/aggregation/raw_group_key.hpp"
#include "graph/languages/cypher/executor/aggregation/distinct_rows.hpp"
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/expression/node_cell_program.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/executor/ordering/top_k.hpp"
#include "graph/languages/cypher/plan/arithmetic_over_aggregates.hpp"

namespace tessel::graph::languages::cypher::executor::stream {

using aggregation::AggregateKind;
using aggregation::GroupKey;
using aggregation::GroupKeyPart;
using expression::evaluate_expression;


namespace {

constexpr std::string_view kMismatchText = "internal error: a streaming aggregation does not match its step";

Outcome<StreamingAggregateRun> run_over_items(const StreamingAggregate& shape, const std::vector<ReturnItem>& items) {
  StreamingAggregateRun run;
  run.items = items;
  run.key_items = shape.key_items;
  for (const std::size_t at : shape.key_items)
    if (at >= items.size()) return fail(std::string(kMismatchText));
  // The calls of each computed item, in the order its nested aggregates were listed.
  std::map<std::size_t, ArithmeticOverAggregates> computed;
  std::map<std::size_t, std::size_t> calls_taken;
  for (const std::size_t at : shape.computed_items) {
    auto over = at < items.size() ? arithmetic_over_aggregates(items[at].expression) : std::nullopt;
    if (!over) return fail(std::string(kMismatchText));
    run.computed_items.push_back(ComputedItem{at, over->over_values});
    computed.emplace(at, std::move(*over));
  }
  for (const StreamedAggregate& aggregate : shape.aggregates) {
    const expr::FunctionCall* call = nullptr;
    std::optional<std::string> nested_variable;
    if (aggregate.nested) {
      const auto found = computed.find(aggregate.item);
      const std::size_t k = calls_taken[aggregate.item]++;
      if (found == computed.end() || k >= found->second.calls.size()) return fail(std::string(kMismatchText));
      call = found->second.calls[k];
      nested_variable = nested_aggregate_variable(k);
    } else if (aggregate.item < items.size()) {
      call = items[aggregate.item].expression.as<expr::FunctionCall>();
    }
    if (call == nullptr || call->args.size() != 1) return fail(std::string(kMismatchText));
    AggregateSpec spec;
    spec.kind = aggregate.kind;
    spec.distinct = aggregate.distinct;
    spec.entity_variable = aggregate.entity_variable;
    spec.nested_variable = std::move(nested_variable);
    if (aggregate.kind != AggregateKind::CountStar) spec.argument = call->args[0];
    run.aggregate_items.push_back(aggregate.item);
    run.aggregates.push_back(std::move(spec));
  }
  return run;
}

// A WITH ends the scope of every variable it does not project: the keys' variables that the groups' rows kept
// for the ORDER BY after the WITH are dropped from them, so that nothing after it (a `RETURN *`) sees them.
void leave_the_with_scope(const StreamingAggregateRun& plan, const std::set<std::string>& key_variables,
                          ResultSet& result) {
  if (!plan.is_with) return;
  std::vector<std::string> dropped;
  for (const std::string& name : key_variables)
    if (std::find(result.columns.begin(), result.columns.end(), name) == result.columns.end()) dropped.push_back(name);
  if (dropped.empty()) return;
  for (ResultRow& row : result.rows) {
    for (const std::string& name : dropped) {
      row.node_bindings.remove_swapping_last(name);
      row.edge_bindings.remove_swapping_last(name);
      row.path_bindings.remove_swapping_last(name);
    }
  }
}

bool is_computed_item(const StreamingAggregateRun& plan, std::size_t position) {
  return std::any_of(plan.computed_items.begin(), plan.computed_items.end(),
                     [&](const ComputedItem& computed) { return computed.item == position; });
}

}  // namespace

Outcome<StreamingAggregateRun> streaming_aggregate_run(const StreamingAggregate& shape, std::span<const PlanStep> from) {
  if (from.empty()) return fail(std::string(kMismatchText));
  Outcome<StreamingAggregateRun> run = fail(std::string(kMismatchText));
  const KeptProjection projection = from[0].kept_projection();
  if (projection && from[0].keeps<ReturnClause>()) {
    run = streaming_aggregate_run(shape, *projection, from[0].group_limit);
    if (!run) return run;
  } else if (projection) {
    run = run_over_items(shape, projection->items);
    if (!run) return run;
    run->distinct = projection->distinct;
    run->group_limit_hint = from[0].group_limit;
    run->is_with = true;
    if (projection->having != nullptr) {
      run->where_clause = *projection->having;
      run->prepared_where = from[0].prepared_where(WhereSlot::Clause);
    }
  } else {
    return run;
  }
  if (shape.cut_by_order) {
    const KeptOrder order = from.size() > 1 ? from[1].kept_order() : KeptOrder();
    if (!order) return fail(std::string(kMismatchText));
    run->order_items = order->items;
    run->limit = shape.limit;
  }
  return run;
}

Outcome<StreamingAggregateRun> streaming_aggregate_run(const StreamingAggregate& shape, const ProjectionParts& clause,
                                                      std::optional<std::uint64_t> group_limit) {
  auto run = run_over_items(shape, clause.items);
  if (!run) return run;
  run->distinct = clause.distinct;
  run->group_limit_hint = group_limit;
  if (clause.having != nullptr) run->having = *clause.having;
  return run;
}

Status bind_aggregate_items(const CypherExecutor& ex, const StreamingAggregateRun& plan,
                            const std::vector<std::string>& columns, const ResultRow& group_scope, ResultRow& row,
                            const std::function<EvalResult(std::size_t)>& value_of) {
  // The values of the nested aggregates, by aggregate; each computed item reads its own under its names.
  std::vector<Value> nested(plan.computed_items.empty() ? 0 : plan.aggregates.size());
  for (std::size_t a = 0; a < plan.aggregates.size(); ++a) {
    auto v = value_of(a);
    if (!v) return fail(std::move(v.error()));
    if (plan.aggregates[a].nested_variable) {
      nested[a] = std::move(*v);
    } else {
      row.bind_value(columns[plan.aggregate_items[a]], std::move(*v));
    }
  }
  for (const ComputedItem& computed : plan.computed_items) {
    ResultRow scope = group_scope;
    for (std::size_t a = 0; a < plan.aggregates.size(); ++a)
      if (plan.aggregate_items[a] == computed.item && plan.aggregates[a].nested_variable)
        scope.bind_value(*plan.aggregates[a].nested_variable, nested[a]);
    auto v = evaluate_expression(ex, computed.over_values, scope);
    if (!v) return fail(std::move(v.error()));
    row.bind_value(columns[computed.item], std::move(*v));
  }
  return {};
}

Status keep_passing_groups(const CypherExecutor& ex, const StreamingAggregateRun& plan, std::vector<ResultRow>& rows) {
  const std::optional<Predicate>& filter = plan.having ? plan.having : plan.where_clause;
  if (!filter) return {};
  if (plan.having) expression::alias_values_under_expression_text(rows, plan.items);
  // HAVING has no prepared test.
  auto kept = expression::execute_where(
      ex, expression::StepWhere(*filter, plan.having ? nullptr : plan.prepared_where), std::move(rows));
  if (!kept) return fail(std::move(kept.error()));
  rows = std::move(*kept);
  return {};
}

namespace {

// Every aggregate is a plain count: a group then needs one counter per aggregate, not a full accumulator.
bool counts_only(const std::vector<AggregateSpec>& aggregates) {
  return std::all_of(aggregates.begin(), aggregates.end(), [](const AggregateSpec& spec) {
    return !spec.distinct && (spec.kind == AggregateKind::CountStar || spec.kind == AggregateKind::Count);
  });
}

// The groups in order of first appearance, stored column-wise so that a million groups cost a few flat arrays
// rather than a million small allocations.
struct GroupTable {
  std::size_t key_count = 0;
  std::size_t aggregate_count = 0;
  bool lean = false;  // counters instead of accumulators
  std::vector<Value> keys;
  std::vector<std::uint64_t> counts;
  std::vector<aggregation::AggregateAccumulator> accumulators;
  // The variables the keys name, as the group's first row bound them: node numbers (group * names + i) with
  // a flag each, and whole bindings only for a group whose first row bound one of them otherwise (a node
  // binding stamped by a deletion counts as otherwise: the stamp goes with it).
  std::vector<std::string> names;
  std::vector<expression::LearntName> reads;  // of `names`, one each
  std::vector<NodeIndex> nodes;
  std::vector<std::uint8_t> node_bound;
  hashing::FlatHashMap<std::size_t, ResultRow> other_bindings;
  // The groups whose one key, a node itself, is not built yet, with their node: a node's value is a whole
  // property map, built only for the groups whose rows are made.
  hashing::FlatHashMap<std::size_t, NodeIndex> unbuilt_keys;
  std::size_t size = 0;

  void keep_bindings(std::size_t group, const ResultRow& row) {
    bool only_nodes = true;
    for (const expression::LearntName& name : reads) {
      const NodeBinding* node = name.node(row);
      nodes.push_back(node != nullptr ? node->node : 0);
      node_bound.push_back(node != nullptr ? 1 : 0);
      only_nodes = only_nodes && (node == nullptr || !node->stamped()) && name.edge(row) == nullptr &&
                   name.path(row) == nullptr;
    }
    if (!only_nodes) {
      ResultRow copy;
      for (const expression::LearntName& name : reads) {
        if (const NodeBinding* node = name.node(row)) copy.bind_node(name.name(), *node);
        if (const EdgeBinding* edge = name.edge(row)) copy.bind_edge(name.name(), *edge);
        if (const PathBinding* path = name.path(row)) copy.bind_path(name.name(), *path);
      }
      other_bindings.emplace(group, std::move(copy));
    }
  }

  ResultRow bindings_of(std::size_t group) {
    if (const auto it = other_bindings.find(group); it != other_bindings.end()) return std::move(it->second);
    ResultRow row;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (node_bound[group * names.size() + i] != 0) row.bind_node(names[i], nodes[group * names.size() + i]);
    return row;
  }
};

}  // namespace

Outcome<StreamingAggregateOutput> execute_streaming_aggregate(const CypherExecutor& ex, StreamingAggregateRun plan,
                                                              const RowSource& input) {
  std::vector<Expression> keys;
  std::vector<aggregation::KeyNode> key_nodes;
  std::set<std::string> key_variables;
  for (const std::size_t position : plan.key_items) {
    keys.push_back(expression::fold_constants(ex, plan.items[position].expression));
    collect_variables(plan.items[position].expression, key_variables);
  }
  for (const Expression& key : keys) key_nodes.push_back(aggregation::key_node_of(key));
  const bool any_key_by_node = std::any_of(key_nodes.begin(), key_nodes.end(),
                                           [](const aggregation::KeyNode& key) { return key.by_node(); });
  for (AggregateSpec& spec : plan.aggregates)
    if (spec.argument) spec.argument = expression::fold_constants(ex, *spec.argument);
  if (plan.order_items) {
    for (OrderItem& item : *plan.order_items) item.expression = expression::fold_constants(ex, *item.expression);
  }
  // The keys and the aggregates' arguments, each compiled once against the stored cells of the node it reads.
  std::vector<expression::NodeCellProgram> key_programs;
  key_programs.reserve(keys.size());
  for (const Expression& key : keys) key_programs.emplace_back(ex, key);
  std::vector<std::optional<expression::NodeCellProgram>> arguments(plan.aggregates.size());
  for (std::size_t a = 0; a < plan.aggregates.size(); ++a)
    if (plan.aggregates[a].argument) arguments[a].emplace(ex, *plan.aggregates[a].argument);

  // Each aggregate's counted variable, read on every row; borrowed from `plan`, which outlives the rows.
  std::vector<std::optional<expression::LearntName>> entities(plan.aggregates.size());
  for (std::size_t a = 0; a < plan.aggregates.size(); ++a)
    if (plan.aggregates[a].entity_variable) entities[a].emplace(*plan.aggregates[a].entity_variable);

  GroupTable table;
  table.key_count = keys.size();
  table.aggregate_count = plan.aggregates.size();
  table.lean = counts_only(plan.aggregates);
  table.names.assign(key_variables.begin(), key_variables.end());
  for (const std::string& name : table.names) table.reads.emplace_back(name);
  // A single key read from one node (its property, or the node itself): rows of the same node find their
  // group through the node number alone, and the key's value is built once per node.
  const bool single_node_key = keys.size() == 1 && key_nodes[0].by_node();
  hashing::FlatHashMap<NodeIndex, std::size_t> node_groups;
  aggregation::GroupIndex raw_index;
  aggregation::GroupIndex value_index;
  hashing::FlatHashMap<std::pair<NodeIndex, std::size_t>, Value> node_keys;
  // One key buffer serves every row; only a row that opens a group pays for a copy of its key.
  GroupKey raw;
  raw.reserve(keys.size());

  // A single key that is the node itself: a group its node opens leaves its key unbuilt and out of the value
  // index, while no group opened by a value that is a node can equal it.
  const bool unbuilt_node_key = single_node_key && key_nodes[0].whole_node;
  bool value_groups_hold_nodes = false;
  const auto key_value = [&](std::size_t group, std::size_t k) -> const Value& {
    if (k == 0 && unbuilt_node_key) {
      if (const auto it = table.unbuilt_keys.find(group); it != table.unbuilt_keys.end()) {
        table.keys[group * table.key_count + k] = key_programs[0].value_for_node(it->second);
        table.unbuilt_keys.erase(it);
      }
    }
    return table.keys[group * table.key_count + k];
  };
  const auto new_group = [&](const ResultRow& row) -> std::size_t {
    const std::size_t group = table.size++;
    if (table.lean) {
      table.counts.resize(table.counts.size() + table.aggregate_count, 0);
    } else {
      table.accumulators.resize(table.accumulators.size() + table.aggregate_count);
      for (std::size_t a = 0; a < plan.aggregates.size(); ++a)
        if (plan.aggregates[a].distinct) table.accumulators[group * table.aggregate_count + a].distinct_values.emplace();
    }
    table.keep_bindings(group, row);
    return group;
  };
  const auto open_group = [&](const ResultRow& row, GroupKey resolved) -> std::size_t {
    if (const auto it = value_index.find(resolved); it != value_index.end()) return it->second;
    if (unbuilt_node_key) {
      // Node values are equal only with equal slots: the group of the value's slot is the one it may join.
      const Value& value = std::get<1>(resolved[0].v);
      if (value.is(datatypes::ValueKind::Node)) {
        if (const auto it = node_groups.find(value.as_node().id);
            it != node_groups.end() && key_value(it->second, 0).eq(value))
          return it->second;
        value_groups_hold_nodes = true;
      }
    }
    const std::size_t group = new_group(row);
    for (const GroupKeyPart& part : resolved) table.keys.push_back(std::get<1>(part.v));
    value_index.emplace(std::move(resolved), group);
    return group;
  };

  for (std::uint64_t r = 0;; ++r) {
    if (auto ok = check_deadline_periodic(ex, r); !ok) return fail(std::move(ok.error()));
    auto pulled = input();
    if (!pulled) return fail(std::move(pulled.error()));
    if (*pulled == nullptr) break;
    const ResultRow& row = **pulled;

    std::size_t group = 0;
    const std::optional<NodeIndex> key_node =
        single_node_key ? aggregation::keying_node(ex, key_nodes[0], row) : std::optional<NodeIndex>();
    if (key_node) {
      if (const auto it = node_groups.find(*key_node); it != node_groups.end()) {
        group = it->second;
      } else if (unbuilt_node_key && !value_groups_hold_nodes) {
        group = new_group(row);
        table.keys.emplace_back();
        table.unbuilt_keys.emplace(group, *key_node);
        node_groups.emplace(*key_node, group);
      } else {
        GroupKey resolved;
        resolved.push_back(GroupKeyPart{key_programs[0].value_for_node(*key_node)});
        group = open_group(row, std::move(resolved));
        node_groups.emplace(*key_node, group);
      }
    } else {
      if (auto ok = aggregation::fill_raw_group_key(ex, key_programs, key_nodes, row, raw); !ok)
        return fail(std::move(ok.error()));
      if (const auto it = raw_index.find(raw); it != raw_index.end()) {
        group = it->second;
      } else {
        // A new key by node may still merge with a group already kept, so only keys by value stop early.
        if (plan.group_limit_hint && !any_key_by_node && table.size >= *plan.group_limit_hint) continue;
        GroupKey resolved;
        resolved.reserve(raw.size());
        for (std::size_t k = 0; k < raw.size(); ++k) {
          if (raw[k].v.index() != 0) {
            resolved.push_back(raw[k]);
            continue;
          }
          const NodeIndex node = std::get<0>(raw[k].v);
          auto [slot, inserted] = node_keys.try_emplace(std::pair{node, k});
          if (inserted) slot->second = key_programs[k].value_for_node(node);
          resolved.push_back(GroupKeyPart{slot->second});
        }
        group = open_group(row, std::move(resolved));
        raw_index.emplace(raw, group);
      }
    }

    for (std::size_t a = 0; a < plan.aggregates.size(); ++a) {
      const AggregateSpec& spec = plan.aggregates[a];
      const std::size_t slot = group * table.aggregate_count + a;
      const std::optional<expression::LearntName>& entity = entities[a];
      const bool bound_entity = entity && binds_counted_entity(*entity, row);
      if (table.lean) {
        if (spec.kind == AggregateKind::CountStar || bound_entity) {
          ++table.counts[slot];
          continue;
        }
        auto v = arguments[a]->evaluate(row);
        if (!v) return fail(std::move(v.error()));
        if (!v->is_null()) ++table.counts[slot];
        continue;
      }
      aggregation::AggregateAccumulator& acc = table.accumulators[slot];
      if (spec.kind == AggregateKind::CountStar) {
        aggregation::accumulator_update(acc, std::nullopt, AggregateKind::CountStar);
        continue;
      }
      if (!spec.distinct) {
        if (spec.kind == AggregateKind::Count && bound_entity) {
          ++acc.count;
          continue;
        }
        auto v = arguments[a]->evaluate(row);
        if (!v) return fail(std::move(v.error()));
        aggregation::accumulator_update(acc, std::move(*v), spec.kind);
        continue;
      }
      if (entity) {
        // A node the statement deleted is kept by its value, which a later node in its slot never equals.
        if (const auto node = expression::live_node_read(ex.identity_tracker, *entity, row)) {
          if (!acc.node_set) acc.node_set.emplace();
          acc.node_set->insert(*node);
          continue;
        }
      }
      auto v = arguments[a]->evaluate(row);
      if (!v) return fail(std::move(v.error()));
      aggregation::accumulator_add_distinct(acc, std::move(*v));
    }
  }

  StreamingAggregateOutput output;
  ResultSet& result = output.result;
  for (const ReturnItem& item : plan.items) result.columns.push_back(return_item_column_name(item));
  const auto aggregate_value = [&](std::size_t group, std::size_t a) -> EvalResult {
    if (table.lean) return Value::int64(static_cast<std::int64_t>(table.counts[group * table.aggregate_count + a]));
    return aggregation::accumulator_finish_distinct(table.accumulators[group * table.aggregate_count + a],
                                                    plan.aggregates[a].distinct, plan.aggregates[a].kind);
  };
  const auto finished_row = [&](std::size_t group) -> Outcome<ResultRow> {
    ResultRow row = table.bindings_of(group);
    const ResultRow scope = plan.computed_items.empty() ? ResultRow{} : row;
    for (std::size_t k = 0; k < plan.key_items.size(); ++k)
      row.bind_value(result.columns[plan.key_items[k]], key_value(group, k));
    auto bound = bind_aggregate_items(ex, plan, result.columns, scope, row,
                                      [&](std::size_t a) { return aggregate_value(group, a); });
    if (!bound) return fail(std::move(bound.error()));
    return row;
  };

  if (table.size == 0 && plan.key_items.empty()) {
    // No rows and no keys: one row of empty aggregates.
    table.size = 1;
    table.counts.assign(table.aggregate_count, 0);
    table.accumulators.resize(table.aggregate_count);
  }

  // ORDER BY on output columns only: the sort keys come straight from the groups, and only the groups that
  // survive the LIMIT are turned into rows.
  std::optional<std::vector<std::pair<bool, std::size_t>>> order_columns;
  if (plan.order_items && !plan.distinct && !plan.where_clause && !plan.having) {
    order_columns.emplace();
    for (const OrderItem& item : *plan.order_items) {
      const auto* var = item.expression->as<expr::Variable>();
      const auto column = var ? std::find(result.columns.begin(), result.columns.end(), var->name) : result.columns.end();
      if (column == result.columns.end() || std::count(result.columns.begin(), result.columns.end(), var->name) != 1 ||
          key_variables.contains(var->name)) {
        order_columns.reset();
        break;
      }
      const auto position = static_cast<std::size_t>(column - result.columns.begin());
      if (is_computed_item(plan, position)) {
        order_columns.reset();
        break;
      }
      const auto key = std::find(plan.key_items.begin(), plan.key_items.end(), position);
      if (key != plan.key_items.end()) {
        if (plan.items[position].expression.as<expr::Variable>() != nullptr) {
          order_columns.reset();
          break;
        }
        order_columns->emplace_back(true, static_cast<std::size_t>(key - plan.key_items.begin()));
      } else {
        const auto aggregate = std::find(plan.aggregate_items.begin(), plan.aggregate_items.end(), position);
        order_columns->emplace_back(false, static_cast<std::size_t>(aggregate - plan.aggregate_items.begin()));
      }
    }
  }
  if (order_columns) {
    ordering::TopKHeap heap(ordering::sort_key_specs(*plan.order_items), plan.limit);
    std::vector<Value> sort_keys(order_columns->size());
    for (std::size_t g = 0; g < table.size; ++g) {
      if (auto ok = check_deadline_periodic(ex, g); !ok) return fail(std::move(ok.error()));
      for (std::size_t i = 0; i < order_columns->size(); ++i) {
        const auto [is_key, index] = (*order_columns)[i];
        if (is_key) {
          sort_keys[i] = key_value(g, index);
          continue;
        }
        auto v = aggregate_value(g, index);
        sort_keys[i] = v ? std::move(*v) : Value::null();
      }
      ordering::top_k_heap_insert(heap, sort_keys, g, g);
    }
    for (const ordering::TopKEntry& entry : ordering::top_k_sorted_output(std::move(heap.entries), heap.specs)) {
      auto row = finished_row(entry.payload);
      if (!row) return fail(std::move(row.error()));
      result.rows.push_back(std::move(*row));
    }
    output.clauses_done = plan.consumed_clauses;
    leave_the_with_scope(plan, key_variables, result);
    return output;
  }

  result.rows.reserve(table.size);
  for (std::size_t g = 0; g < table.size; ++g) {
    if (auto ok = check_deadline_periodic(ex, g); !ok) return fail(std::move(ok.error()));
    auto row = finished_row(g);
    if (!row) return fail(std::move(row.error()));
    result.rows.push_back(std::move(*row));
  }
  if (plan.distinct) aggregation::drop_duplicate_rows(result.rows, result.columns);

  // WITH ... WHERE (and a RETURN's HAVING) filters before ORDER BY ... LIMIT selects, as the same statement does
  // clause by clause; selecting first would return fewer than LIMIT rows whenever a selected row fails it.
  if (auto kept = keep_passing_groups(ex, plan, result.rows); !kept) return fail(std::move(kept.error()));

  if (plan.order_items) {
    ordering::TopKHeap heap(ordering::sort_key_specs(*plan.order_items), plan.limit);
    std::vector<Value> sort_keys(plan.order_items->size());
    std::vector<const Expression*> order_keys;
    order_keys.reserve(plan.order_items->size());
    for (const OrderItem& item : *plan.order_items) order_keys.push_back(&*item.expression);
    const auto bound = expression::bind_for_rows(ex, order_keys, result.rows.size());
    const expression::BoundReadScope scope(&bound);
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
  leave_the_with_scope(plan, key_variables, result);
  return output;
}

}  // namespace tessel::graph::languages::cypher::executor::stream
