#include "graph/languages/cypher/executor/operators/write/bulk_node_creation.hpp"

#include <algorithm>
#include <numeric>

#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_upkeep.hpp"
#include "graph/dir_graph/node_run_insertion.hpp"
#include "graph/dir_graph/ontology_change_checks.hpp"
#include "graph/dir_graph/write_check.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/operators/write/created_node_identity.hpp"
#include "graph/languages/cypher/executor/operators/write/node_creation_checks.hpp"
#include "graph/languages/cypher/executor/operators/write/stored_values.hpp"
#include "graph/languages/cypher/executor/operators/write/title_style_cache.hpp"
#include "graph/languages/cypher/executor/operators/write/write_allowance.hpp"
#include "graph/schema/schema_definition.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::Value;

// Whether a node of `type` created now needs nothing but its insert and index upkeep: every check the
// general CREATE makes of a created node passes without reading it.
bool runs_unchecked(const WriteClauseContext& ctx, const std::string& type) {
  const dir_graph::DirGraph& graph = ctx.graph;
  return !dir_graph::graph_schema_locked(graph) && graph_catalogue(graph).ddl_property_type_constraints().empty() &&
         graph_catalogue(graph).valid_time_registry().nodes.empty() &&
         !schema::node_schema_auto_timestamp(graph_catalogue(graph).schema_definition(), type) &&
         !schema::node_type_has_watched_properties(graph, type) &&
         !dir_graph::check_node_type_write_scope(ctx.write_scope, type) && !check_not_abstract_class(graph, type);
}

}  // namespace

std::optional<BulkNodeShape> bulk_node_shape(std::span<const PlanStep> clauses) {
  if (clauses.size() != 1) return std::nullopt;
  const auto* create = clauses.front().as<CreateClause>();
  if (create == nullptr || create->patterns.size() != 1 || create->patterns.front().elements.size() != 1)
    return std::nullopt;
  const auto* node = std::get_if<CreateNodePattern>(&create->patterns.front().elements.front().v);
  if (node == nullptr || node->variable || !node->label || !node->extra_labels.empty() || !node->label_params.empty())
    return std::nullopt;
  BulkNodeShape shape;
  shape.node = node;
  std::vector<std::size_t> order(node->properties.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return node->properties[a].first < node->properties[b].first; });
  for (std::size_t i = 1; i < order.size(); ++i)
    if (node->properties[order[i - 1]].first == node->properties[order[i]].first) return std::nullopt;
  for (const std::size_t at : order) {
    if (node->properties[at].first == "id") continue;
    shape.names.push_back(node->properties[at].first);
    shape.expression_of.push_back(at);
  }
  return shape;
}

namespace {

// Writes `count` nodes as one run, the properties of node `i` evaluated by `evaluate(i, at)` for each
// position `at` of the pattern's properties, in the pattern's order as the general CREATE evaluates them, so
// that the first failure is the same. `evaluated_as_stored`: every value `evaluate` gives is a text, a
// number, a boolean or null, which a stored value keeps as it is.
template <typename Evaluate>
Status write_node_run(const WriteClauseContext& ctx, const BulkNodeShape& shape, std::size_t count,
                      std::uint64_t rows_ahead, bool evaluated_as_stored, Evaluate&& evaluate) {
  const std::string& type = *shape.node->label;
  dir_graph::DirGraph& graph = ctx.graph;
  const PropertyList& properties = shape.node->properties;
  const auto id_at = std::find_if(properties.begin(), properties.end(), [](const auto& p) { return p.first == "id"; });
  const auto position_of = [&](std::string_view name) -> std::optional<std::size_t> {
    const auto found = std::find(shape.names.begin(), shape.names.end(), name);
    if (found == shape.names.end()) return std::nullopt;
    return static_cast<std::size_t>(found - shape.names.begin());
  };
  const std::optional<std::size_t> title_at = position_of("title");
  const std::optional<std::size_t> name_at = position_of("name");

  std::vector<storage::PropertyKey> keys;
  keys.reserve(shape.names.size());
  for (const std::string& name : shape.names) keys.push_back(graph_intern(graph, name).value);
  dir_graph::NodeRunWriter writer(graph, type, shape.names);
  writer.expect_rows(count + rows_ahead);
  TitleStyleCache title_styles;
  // The row is laid out once (every name's key, in the names' order) and each record's values are put in
  // place: the value of the pattern's property `at` goes to `*target_of[at]`, the id to `written_id_value`.
  dir_graph::NodeRowProperties row_values;
  row_values.reserve(shape.names.size());
  for (const storage::PropertyKey key : keys) row_values.emplace_back(key, Value::null());
  Value written_id_value;
  std::vector<Value*> target_of(properties.size(), &written_id_value);
  for (std::size_t column = 0; column < shape.names.size(); ++column)
    target_of[shape.expression_of[column]] = &row_values[column].second;
  for (std::size_t i = 0; i < count; ++i) {
    // The clock is read at the run's first record and at every 256th after it: a record costs a microsecond
    // or two, so a deadline is met within a fraction of a millisecond.
    if ((i & 0xFF) == 0) {
      if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    }
    for (std::size_t at = 0; at < properties.size(); ++at) {
      // A value `evaluate` holds (rather than makes) is swapped into the row: what the row held before goes
      // back to `evaluate`'s owner, so that its memory is freed where it was taken.
      auto&& value = evaluate(i, at);
      if (!value) return executor::fail(std::move(value.error()));
      // The id is kept as evaluated: it names the node, it refers to none.
      const bool kept = evaluated_as_stored || properties[at].first == "id";
      if (kept) {
        std::swap(*target_of[at], *value);
      } else {
        *target_of[at] = stored_property_value(ctx, std::move(*value));
      }
    }
    const Value* written_id = id_at == properties.end() ? nullptr : &written_id_value;
    auto id = created_node_id(graph, written_id);
    if (!id) return executor::fail(std::move(id.error()));
    const Value title = created_node_title(graph, type, title_at ? &row_values[*title_at].second : nullptr,
                                           name_at ? &row_values[*name_at].second : nullptr, *id, &title_styles);
    if (auto ok = ctx.allowance.charge_node(*id, title, row_values); !ok) return executor::fail(std::move(ok.error()));
    const NodeIndex node = writer.add(*id, title, row_values);
    graph_add_to_type_index(graph, type, node);
    graph_index_node_id(graph, type, *id, node, ctx.ex.duplicate_ids);
    index_new_node(graph, type, node);
    dir_graph::queue_node_for_ontology_gate(graph, ctx.ontology_gate, node);
    ++ctx.stats.nodes_created;
  }
  return Status{};
}

}  // namespace

std::optional<Status> create_nodes_in_bulk(const WriteClauseContext& ctx, const BulkNodeShape& shape,
                                           const ResultSet& rows) {
  if (!runs_unchecked(ctx, *shape.node->label)) return std::nullopt;
  const PropertyList& properties = shape.node->properties;
  return write_node_run(ctx, shape, rows.rows.size(), 0, false, [&](std::size_t i, std::size_t at) {
    return executor::expression::evaluate_expression(ctx.ex, properties[at].second, rows.rows[i]);
  });
}

std::optional<Status> create_nodes_from_records(const WriteClauseContext& ctx, const BulkNodeShape& shape,
                                                std::size_t count, std::span<executor::EvalResult> values,
                                                std::uint64_t records_ahead) {
  if (!runs_unchecked(ctx, *shape.node->label)) return std::nullopt;
  const std::size_t per_record = shape.node->properties.size();
  // A field is a text or null, and each conversion of one a text, a number, a boolean or null.
  return write_node_run(ctx, shape, count, records_ahead, true,
                        [&](std::size_t i, std::size_t at) -> executor::EvalResult& { return values[i * per_record + at]; });
}

}  // namespace tessel::graph::languages::cypher::write
