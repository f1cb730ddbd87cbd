#include "graph/languages/cypher/executor/projection/return_clause.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <atomic>

#include "graph/languages/cypher/executor/aggregation/materialized.hpp"
#include "graph/languages/cypher/executor/aggregation/distinct_rows.hpp"
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/executor/projection/window_projection.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/executor/row_region.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/output_columns.hpp"

namespace tessel::graph::languages::cypher::executor::projection {
namespace {

bool is_bare_star(const ReturnItem& item) { return item.expression.as<expr::Star>() && !item.alias; }

// `*` replaced, at its place, by one item per name of the first row: projected values, then node, edge and
// path bindings, internal names (two leading underscores) and explicit columns left out.
ReturnClause expand_star(const ReturnClause& clause, const ResultRow& first) {
  // Names are tested by hash: a row may carry a hundred thousand projected columns.
  std::vector<std::string> scope;
  hashing::FlatHashSet<std::string_view> in_scope;
  const auto offer = [&](const std::string& name) {
    if (!name.starts_with("__") && in_scope.insert(name).second) scope.push_back(name);
  };
  for (const auto& entry : first.projected.entries()) offer(entry.first);
  for (const auto& entry : first.node_bindings.entries()) offer(entry.first);
  for (const auto& entry : first.edge_bindings.entries()) offer(entry.first);
  for (const auto& entry : first.path_bindings.entries()) offer(entry.first);
  // Explicit names are unique (the parser refuses repeated columns) and the star's names exclude them, so
  // every column is either one explicit item or one variable of the scope.
  hashing::FlatHashMap<std::string, const ReturnItem*> explicit_items;
  for (const ReturnItem& item : clause.items)
    if (!is_bare_star(item)) explicit_items.try_emplace(return_item_column_name(item), &item);
  ReturnClause out = clause;
  out.items.clear();
  for (const std::string& column : projection_column_names(clause.items, scope)) {
    const auto item = explicit_items.find(column);
    out.items.push_back(item != explicit_items.end() ? *item->second
                                                     : ReturnItem{Expression{expr::Variable{column}}, column, std::nullopt});
  }
  return out;
}

bool is_window_item(const ReturnItem& item) { return item.expression.as<expr::WindowFunction>() != nullptr; }


Status apply_having(const CypherExecutor& ex, const ReturnClause& clause, ResultSet& out) {
  if (!clause.having) return {};
  expression::alias_values_under_expression_text(out.rows, clause.items);
  auto kept = expression::execute_where(ex, *clause.having, std::move(out.rows));
  if (!kept) return fail(std::move(kept.error()));
  out.rows = std::move(*kept);
  return {};
}

struct SavedBindings {
  std::vector<std::pair<std::string, NodeBinding>> nodes;
  std::vector<std::pair<std::string, EdgeBinding>> edges;
  std::vector<std::pair<std::string, PathBinding>> paths;
};

}  // namespace

Status project_return_row(const ProjectionContext& ctx, ResultRow& row) {
  NameList<Value> projected;
  projected.reserve(ctx.items->size() + ctx.carried_names->size());
  for (std::size_t i = 0; i < ctx.folded.size(); ++i) {
    if (!ctx.binding_stands.empty() && ctx.binding_stands[i]) {
      const std::string& variable = (*ctx.items)[i].expression.as<expr::Variable>()->name;
      if (row.value(variable) == nullptr && row.node_binding(variable) != nullptr) continue;
    }
    auto v = expression::evaluate_expression(*ctx.ex, ctx.folded[i], row);
    if (!v) return fail(std::move(v.error()));
    projected.bind(ctx.columns[i], std::move(*v));
  }
  for (const std::string& name : *ctx.carried_names) {
    if (projected.find(name) != nullptr) continue;
    if (const Value* old = row.value(name)) projected.bind(name, *old);
  }
  row.projected = std::move(projected);
  return {};
}

namespace {

// `node_bindings_stand`: a bare variable item bound to a node keeps only its binding (see execute_with).
Outcome<ResultSet> execute_projection(const CypherExecutor& ex, const ReturnClause& written, ResultSet input,
                                      const std::vector<std::string>& carried_names, std::string_view label,
                                      bool node_bindings_stand) {
  const bool has_star = std::any_of(written.items.begin(), written.items.end(), is_bare_star);
  const ReturnClause clause = has_star && !input.rows.empty() ? expand_star(written, input.rows.front()) : written;

  if (std::any_of(clause.items.begin(), clause.items.end(), is_window_item)) {
    auto out = execute_window_projection(ex, clause, std::move(input));
    if (!out) return out;
    if (auto ok = apply_having(ex, clause, *out); !ok) return fail(std::move(ok.error()));
    return out;
  }

  const bool aggregating = std::any_of(clause.items.begin(), clause.items.end(),
                                       [](const ReturnItem& item) { return contains_aggregate(item.expression); });
  if (aggregating) {
    auto out = aggregation::aggregate_rows_materialized(ex, clause, std::move(input));
    if (!out) return out;
    if (auto ok = apply_having(ex, clause, *out); !ok) return fail(std::move(ok.error()));
    return out;
  }

  ResultSet out;
  out.rows = std::move(input.rows);
  for (const ReturnItem& item : clause.items) out.columns.push_back(return_item_column_name(item));
  const bool eager = !clause.lazy_eligible || clause.distinct || clause.having.has_value();
  if (!eager) {
    out.deferred_items = clause.items;
    return out;
  }
  ProjectionContext ctx;
  ctx.items = &clause.items;
  ctx.carried_names = &carried_names;
  ctx.ex = &ex;
  ctx.columns = out.columns;
  ctx.folded.reserve(clause.items.size());
  for (const ReturnItem& item : clause.items) ctx.folded.push_back(expression::fold_constants(ex, item.expression));
  if (node_bindings_stand)
    for (const ReturnItem& item : clause.items) ctx.binding_stands.push_back(item.expression.as<expr::Variable>() != nullptr);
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

}  // namespace

Outcome<ResultSet> execute_return(const CypherExecutor& ex, const ReturnClause& clause, ResultSet input,
                                  const std::vector<std::string>& carried_names, std::string_view label) {
  return execute_projection(ex, clause, std::move(input), carried_names, label, false);
}

Outcome<ResultSet> execute_with(const CypherExecutor& ex, const WithClause& clause, ResultSet input,
                                const std::vector<std::string>& carried_names, bool node_bindings_stand,
                                const std::vector<std::string>& distinct_filter_names) {
  ReturnClause as_return;
  as_return.items = clause.items;
  as_return.distinct = clause.distinct;
  as_return.group_limit_hint = clause.group_limit_hint;
  as_return.lazy_eligible = false;

  // A WHERE after WITH DISTINCT may read an item through the expression it was taken from
  // (WITH DISTINCT a.x AS x WHERE a.x = 1). Each row is filtered with the bindings it came from, and the
  // duplicates are dropped after: an item's expression and its column hold one value on every row, so the rows
  // kept are those of filtering the distinct rows, and no binding of one row is read on another's behalf.
  const bool filter_before_distinct = clause.distinct && !distinct_filter_names.empty();
  if (filter_before_distinct) as_return.distinct = false;
  const std::vector<std::string>& restored = filter_before_distinct ? distinct_filter_names : carried_names;

  std::vector<SavedBindings> saved;
  if (!restored.empty()) {
    saved.reserve(input.rows.size());
    for (const ResultRow& row : input.rows) {
      SavedBindings s;
      for (const std::string& name : restored) {
        if (const NodeBinding* node = row.node_binding(name)) s.nodes.emplace_back(name, *node);
        if (const EdgeBinding* edge = row.edge(name)) s.edges.emplace_back(name, *edge);
        if (const PathBinding* path = row.path(name)) s.paths.emplace_back(name, *path);
      }
      saved.push_back(std::move(s));
    }
  }

  const bool has_star =
      std::any_of(clause.items.begin(), clause.items.end(), [](const ReturnItem& i) { return i.expression.as<expr::Star>(); });
  // A node passed on by name may stay a binding alone, without a value made of its whole record: below, every
  // bare variable item's binding is rebound under the item's name, and whatever reads the name later makes the
  // same value from the binding. Only where nothing in the statement writes (no identity tracker) does a value
  // made later equal one made now; DISTINCT compares the values, so it takes them.
  const bool bindings_stand = node_bindings_stand && ex.identity_tracker == nullptr && !has_star && !clause.distinct;
  auto out = execute_projection(ex, as_return, std::move(input), restored, "With", bindings_stand);
  if (!out) return out;

  if (!has_star) {
    std::vector<std::pair<std::string, std::string>> pairs;  // (output name, source variable)
    for (const ReturnItem& item : clause.items) {
      if (const auto* v = item.expression.as<expr::Variable>()) pairs.emplace_back(item.alias.value_or(v->name), v->name);
    }
    for (ResultRow& row : out->rows) {
      NameList<NodeBinding> nodes;
      NameList<EdgeBinding> edges;
      NameList<PathBinding> paths;
      for (const auto& [output, source] : pairs) {
        if (const NodeBinding* node = row.node_binding(source)) nodes.bind(output, *node);
        if (const EdgeBinding* edge = row.edge(source)) edges.bind(output, *edge);
        if (const PathBinding* path = row.path(source)) paths.bind(output, *path);
      }
      row.node_bindings = std::move(nodes);
      row.edge_bindings = std::move(edges);
      row.path_bindings = std::move(paths);
    }
  }

  for (std::size_t i = 0; i < saved.size() && i < out->rows.size(); ++i) {
    ResultRow& row = out->rows[i];
    for (auto& [name, node] : saved[i].nodes)
      if (!row.node(name)) row.bind_node(name, node);
    for (auto& [name, edge] : saved[i].edges)
      if (!row.edge(name)) row.bind_edge(name, std::move(edge));
    for (auto& [name, path] : saved[i].paths)
      if (!row.path(name)) row.bind_path(name, std::move(path));
  }

  if (clause.where_clause) {
    auto kept = expression::execute_where(ex, clause.where_clause->predicate, std::move(out->rows));
    if (!kept) return fail(std::move(kept.error()));
    out->rows = std::move(*kept);
  }
  if (filter_before_distinct) {
    for (ResultRow& row : out->rows) {
      for (const std::string& name : distinct_filter_names) {
        row.node_bindings.remove_swapping_last(name);
        row.edge_bindings.remove_swapping_last(name);
        row.path_bindings.remove_swapping_last(name);
        row.projected.remove_swapping_last(name);
      }
    }
    aggregation::drop_duplicate_rows(out->rows, out->columns);
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::executor::projection
