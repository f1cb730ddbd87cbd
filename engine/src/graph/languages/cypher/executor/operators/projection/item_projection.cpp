#include "graph/languages/cypher/executor/operators/projection/item_projection.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <atomic>

#include <absl/container/inlined_vector.h>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/aggregation/materialized.hpp"
#include "graph/languages/cypher/executor/aggregation/distinct_rows.hpp"
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/executor/operators/projection/window_projection.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/executor/row_region.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/output_columns.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::executor::projection {
namespace {

// `*` replaced, at its place, by one item per name of the first row: projected values, then node, edge and
// path bindings, internal names (two leading underscores) and explicit columns left out.
std::vector<ReturnItem> expand_star(const std::vector<ReturnItem>& written, const ResultRow& first) {
  // Names are tested by hash: a row may carry a hundred thousand projected columns.
  std::vector<std::string> scope;
  hashing::FlatHashSet<std::string_view> in_scope;
  const auto offer = [&](std::string_view name) {
    if (!name.starts_with("__") && in_scope.insert(name).second) scope.emplace_back(name);
  };
  for (const auto& entry : first.projected.entries()) offer(entry.first);
  for (const auto& entry : first.node_bindings.entries()) offer(entry.first);
  for (const auto& entry : first.edge_bindings.entries()) offer(entry.first);
  for (const auto& entry : first.path_bindings.entries()) offer(entry.first);
  // Explicit names are unique (the parser refuses repeated columns) and the star's names exclude them, so
  // every column is either one explicit item or one variable of the scope.
  hashing::FlatHashMap<std::string, const ReturnItem*> explicit_items;
  for (const ReturnItem& item : written)
    if (!is_star_item(item)) explicit_items.try_emplace(return_item_column_name(item), &item);
  std::vector<ReturnItem> out;
  for (const std::string& column : projection_column_names(written, scope)) {
    const auto item = explicit_items.find(column);
    out.push_back(item != explicit_items.end() ? *item->second
                                                     : ReturnItem{Expression{expr::Variable{column}}, column, std::nullopt});
  }
  return out;
}

Status apply_having(const CypherExecutor& ex, const ProjectionParts& clause, ResultSet& out) {
  if (!clause.having) return {};
  expression::alias_values_under_expression_text(out.rows, clause.items);
  auto kept = expression::execute_where(ex, *clause.having, std::move(out.rows));
  if (!kept) return fail(std::move(kept.error()));
  out.rows = std::move(*kept);
  return {};
}

constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

template <typename T>
std::size_t slot_of(const NameList<T>& list, std::string_view name) {
  const auto& entries = list.entries();
  for (std::size_t at = 0; at < entries.size(); ++at)
    if (entries[at].first == name) return at;
  return kNoSlot;
}

ProjectionContext::ItemRead item_read_of(const ProjectionContext& ctx, std::size_t i) {
  return ctx.item_reads.empty() ? ProjectionContext::ItemRead{} : ctx.item_reads[i];
}

// A property item over a live node binding, read by the key bound before the first row and bound under its
// column; false when the row holds the variable otherwise (a value, a relationship, a deleted node, nothing),
// which the evaluator answers. The value goes straight into the projected list: a read moved through a
// wrapper or two costs more than the name lookup it saves.
bool bind_node_property(const ProjectionContext& ctx, std::size_t i, const ResultRow& row, NameList<Value>& projected) {
  const ProjectionContext::ItemRead read = item_read_of(ctx, i);
  if (!read.by_key) return false;
  const semantic::BoundItem& item = ctx.bound.items[i];
  const NodeBinding* binding = row.node_bindings.find_at(read.node_slot, item.variable);
  if (binding == nullptr || !expression::node_binding_current(ctx.ex->identity_tracker, *binding)) return false;
  const dir_graph::DirGraph& graph = *ctx.ex->graph;
  const auto view = storage::storage_node_view(graph_backend(graph), binding->node);
  if (!view) {
    projected.bind(ctx.columns[i], Value::null());
  } else if (!read.reads_as_stored) {
    projected.bind(ctx.columns[i], dir_graph::node_property_by_name(graph, *view, item.property));
  } else {
    // A borrowed cell is copied once; a cell the store decoded for this read is moved.
    auto value = dir_graph::node_property_read(graph, *view, item.property, item.key, true).into_owned();
    projected.bind(ctx.columns[i], value ? std::move(*value) : Value::null());
  }
  return true;
}

// Binds the items once for the whole row set. The rows reaching a projection share one layout, so the first
// row tells where each name sits; a row laid out otherwise is read by name.
void bind_items(ProjectionContext& ctx, const ResultRow* first) {
  ctx.bound = semantic::bind_projection(*ctx.items);
  ctx.item_reads.resize(ctx.items->size());
  for (std::size_t i = 0; i < ctx.items->size(); ++i) {
    const semantic::BoundItem& item = ctx.bound.items[i];
    ProjectionContext::ItemRead& read = ctx.item_reads[i];
    const auto* variable = (*ctx.items)[i].expression.as<expr::Variable>();
    const std::string* name = item.form == semantic::BoundItemForm::Property ? &item.variable
                              : variable != nullptr                          ? &variable->name
                                                                             : nullptr;
    if (name != nullptr && first != nullptr) {
      read.node_slot = slot_of(first->node_bindings, *name);
      read.value_slot = slot_of(first->projected, *name);
    }
    // Folding leaves a property read as written; an item it changed is evaluated as folded.
    if (ctx.ex->graph != nullptr && item.form == semantic::BoundItemForm::Property &&
        ctx.folded[i].as<expr::PropertyAccess>() != nullptr) {
      read.by_key = true;
      read.reads_as_stored = dir_graph::name_reads_as_stored(*ctx.ex->graph, item.property);
    }
  }
  absl::InlinedVector<const Expression*, 8> evaluated;
  for (std::size_t i = 0; i < ctx.items->size(); ++i)
    if (!ctx.item_reads[i].by_key) evaluated.push_back(&ctx.folded[i]);
  ctx.expression_reads = expression::BoundReads(*ctx.ex, semantic::bind_expressions(evaluated));
  if (first != nullptr && !ctx.carried_names->empty()) {
    ctx.carried_slots.reserve(ctx.carried_names->size());
    for (const std::string& name : *ctx.carried_names) ctx.carried_slots.push_back(slot_of(first->projected, name));
  }
}

}  // namespace

bool is_window_item(const ReturnItem& item) { return item.expression.as<expr::WindowFunction>() != nullptr; }

Status project_return_row(const ProjectionContext& ctx, ResultRow& row) {
  const expression::BoundReadScope scope(&ctx.expression_reads);
  NameList<Value> projected;
  projected.reserve(ctx.items->size() + ctx.carried_names->size());
  for (std::size_t i = 0; i < ctx.folded.size(); ++i) {
    if (!ctx.binding_stands.empty() && ctx.binding_stands[i]) {
      const std::string& variable = (*ctx.items)[i].expression.as<expr::Variable>()->name;
      const ProjectionContext::ItemRead read = item_read_of(ctx, i);
      if (row.projected.find_at(read.value_slot, variable) == nullptr &&
          row.node_bindings.find_at(read.node_slot, variable) != nullptr)
        continue;
    }
    if (bind_node_property(ctx, i, row, projected)) continue;
    auto v = expression::evaluate_expression(*ctx.ex, ctx.folded[i], row);
    if (!v) return fail(std::move(v.error()));
    projected.bind(ctx.columns[i], std::move(*v));
  }
  for (std::size_t k = 0; k < ctx.carried_names->size(); ++k) {
    const std::string& name = (*ctx.carried_names)[k];
    if (projected.find(name) != nullptr) continue;
    const std::size_t slot = ctx.carried_slots.empty() ? kNoSlot : ctx.carried_slots[k];
    if (const Value* old = row.projected.find_at(slot, name)) projected.bind(name, *old);
  }
  row.projected = std::move(projected);
  return {};
}

Outcome<ResultSet> execute_projection(const CypherExecutor& ex, const ProjectionParts& written,
                                      std::optional<std::uint64_t> group_limit, ResultSet input,
                                      const std::vector<std::string>& carried_names, std::string_view label,
                                      bool node_bindings_stand) {
  const bool has_star = std::any_of(written.items.begin(), written.items.end(), is_star_item);
  // The items of a `*` are named by the first row; the projection runs over those, read in place otherwise.
  const std::vector<ReturnItem> expanded =
      has_star && !input.rows.empty() ? expand_star(written.items, input.rows.front()) : std::vector<ReturnItem>();
  const ProjectionParts clause =
      has_star && !input.rows.empty() ? ProjectionParts(expanded, written.distinct, written.having) : written;

  if (std::any_of(clause.items.begin(), clause.items.end(), is_window_item)) {
    auto out = execute_window_projection(ex, clause, std::move(input));
    if (!out) return out;
    if (auto ok = apply_having(ex, clause, *out); !ok) return fail(std::move(ok.error()));
    return out;
  }

  const bool aggregating = std::any_of(clause.items.begin(), clause.items.end(),
                                       [](const ReturnItem& item) { return contains_aggregate(item.expression); });
  if (aggregating) {
    auto out = aggregation::aggregate_rows_materialized(ex, clause, group_limit, std::move(input));
    if (!out) return out;
    if (auto ok = apply_having(ex, clause, *out); !ok) return fail(std::move(ok.error()));
    return out;
  }

  ResultSet out;
  out.rows = std::move(input.rows);
  for (const ReturnItem& item : clause.items) out.columns.push_back(return_item_column_name(item));
  ProjectionContext ctx;
  ctx.items = &clause.items;
  ctx.carried_names = &carried_names;
  ctx.ex = &ex;
  ctx.columns = out.columns;
  ctx.folded.reserve(clause.items.size());
  for (const ReturnItem& item : clause.items) ctx.folded.push_back(expression::fold_constants(ex, item.expression));
  if (node_bindings_stand)
    for (const ReturnItem& item : clause.items) ctx.binding_stands.push_back(item.expression.as<expr::Variable>() != nullptr);
  bind_items(ctx, out.rows.empty() ? nullptr : &out.rows.front());
  const bool shared_out = out.rows.size() >= kParallelProjectionRows;
  // Projection may widen every row many times over (a column per item, lists built per row), so the projected
  // rows are held against the byte bound as they are made rather than after the whole set exists.
  std::atomic<std::uint64_t> projected_bytes{0};
  const auto project = [&](std::size_t i) -> Status {
    // Rows are projected into owned values one after another: on this thread alone, each row is a
    // release point.
    if (!shared_out && ex.record_release != nullptr) ex.record_release->at_release_point();
    if (auto ok = project_return_row(ctx, out.rows[i]); !ok) return ok;
    const std::uint64_t bytes = estimated_row_bytes(out.rows[i]);
    return check_materialised_bytes(ex.budget, projected_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes,
                                    label);
  };
  if (auto ok = run_row_region(ex, out.rows.size(), shared_out, project); !ok) return fail(std::move(ok.error()));
  if (clause.distinct) aggregation::drop_duplicate_rows(out.rows, out.columns);
  if (auto ok = apply_having(ex, clause, out); !ok) return fail(std::move(ok.error()));
  return out;
}


}  // namespace tessel::graph::languages::cypher::executor::projection
