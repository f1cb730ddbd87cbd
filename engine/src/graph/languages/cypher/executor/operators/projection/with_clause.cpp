#include "graph/languages/cypher/executor/operators/projection/with_clause.hpp"

#include <algorithm>

#include "graph/languages/cypher/executor/aggregation/distinct_rows.hpp"
#include "graph/languages/cypher/executor/aggregation/materialized.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/operators/projection/item_projection.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher::executor::projection {
namespace {

struct SavedBindings {
  std::vector<std::pair<std::string, NodeBinding>> nodes;
  std::vector<std::pair<std::string, EdgeBinding>> edges;
  std::vector<std::pair<std::string, PathBinding>> paths;
};

}  // namespace

Outcome<ResultSet> execute_with(const CypherExecutor& ex, const ProjectionParts& clause,
                                std::optional<std::uint64_t> group_limit, ResultSet input,
                                const std::vector<std::string>& carried_names, bool node_bindings_stand,
                                const std::vector<std::string>& distinct_filter_names,
                                const WhereTest* prepared_where) {
  // The WITH's items are projected in place; its WHERE is tested below, on the rows with their bindings.
  bool drops_duplicates = clause.distinct;

  // A WHERE after WITH DISTINCT may read an item through the expression it was taken from
  // (WITH DISTINCT a.x AS x WHERE a.x = 1). Each row is filtered with the bindings it came from, and the
  // duplicates are dropped after: an item's expression and its column hold one value on every row, so the rows
  // kept are those of filtering the distinct rows, and no binding of one row is read on another's behalf.
  const bool filter_before_distinct = clause.distinct && !distinct_filter_names.empty();
  if (filter_before_distinct) drops_duplicates = false;
  const std::vector<std::string>& restored = filter_before_distinct ? distinct_filter_names : carried_names;

  std::vector<SavedBindings> saved;
  if (!restored.empty()) {
    saved.reserve(input.rows.size());
    std::vector<expression::LearntName> names(restored.begin(), restored.end());
    for (const ResultRow& row : input.rows) {
      SavedBindings s;
      for (const expression::LearntName& name : names) {
        if (const NodeBinding* node = name.node(row)) s.nodes.emplace_back(name.name(), *node);
        if (const EdgeBinding* edge = name.edge(row)) s.edges.emplace_back(name.name(), *edge);
        if (const PathBinding* path = name.path(row)) s.paths.emplace_back(name.name(), *path);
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
  auto out = execute_projection(ex, ProjectionParts(clause.items, drops_duplicates, nullptr), group_limit, std::move(input), restored, "With", bindings_stand);
  if (!out) return out;

  if (!has_star) {
    // (output name, source variable)
    std::vector<std::pair<std::string_view, expression::LearntName>> pairs;
    for (const ReturnItem& item : clause.items) {
      if (const auto* v = item.expression.as<expr::Variable>())
        pairs.emplace_back(item.alias ? std::string_view(*item.alias) : std::string_view(v->name),
                           expression::LearntName(v->name));
    }
    // An aggregating WITH ends the scope of the values its groups kept for their keys' variables: a later
    // clause sees only what the WITH projects (its bindings are rebuilt below the same way).
    std::vector<std::string> ended_values;
    if (std::any_of(clause.items.begin(), clause.items.end(),
                    [](const ReturnItem& item) { return contains_aggregate(item.expression); }))
      for (const std::string& name : aggregation::group_key_variables(clause.items))
        if (std::find(out->columns.begin(), out->columns.end(), name) == out->columns.end())
          ended_values.push_back(name);
    for (ResultRow& row : out->rows) {
      for (const std::string& name : ended_values) row.projected.remove_swapping_last(name);
      NameList<NodeBinding> nodes;
      NameList<EdgeBinding> edges;
      NameList<PathBinding> paths;
      for (const auto& [output, source] : pairs) {
        if (const NodeBinding* node = source.node(row)) nodes.bind(output, *node);
        if (const EdgeBinding* edge = source.edge(row)) edges.bind(output, *edge);
        if (const PathBinding* path = source.path(row)) paths.bind(output, *path);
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

  if (clause.having != nullptr) {
    auto kept = expression::execute_where(ex, expression::StepWhere(*clause.having, prepared_where),
                                          std::move(out->rows));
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
