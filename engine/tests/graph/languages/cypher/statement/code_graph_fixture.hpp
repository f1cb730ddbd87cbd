#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/spatial_declaration.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/mapped_mode_graph.hpp"

#include "graph/dir_graph/store_reads.hpp"
#include "support/seeded_draw.hpp"
#include "support/shared_graphs.hpp"
#include "../cypher_test_support.hpp"
#include "datatypes/data_frame.hpp"
#include "datatypes/value_text.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/scalar_functions/library.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/statement/clause_pipeline.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/executor/operators/result/result_table.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/node_view.hpp"

// A small code graph built through the node batch road and the storage's own edge insertion:
//   Function: main, helper, util, lonely, recur, ping, pong, left, right   (property name, lines)
//   Class: Widget, Gadget          File: a.py, b.py
//   CALLS: main->helper (line 10), main->util (line 11), helper->util (line 20), recur->recur,
//          ping->pong, pong->ping, left->right
//   IMPORTS: a.py->b.py      DEFINES: a.py->main, a.py->helper, b.py->util
//   HAS_METHOD: Widget->helper, Widget->util, Gadget->ping
namespace tessel::graph::languages::cypher::statement::testing {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::NodeIndex;

// The parameters of a statement that takes none.
inline const param::QueryParams kNoParams;

// The planner passes that replace clauses by fused operators; a plan without them runs clause by clause.
inline const std::set<std::string> kFusionPasses{"fuse_anchored_edge_count", "fuse_count_short_circuits",
                                                 "fuse_match_return_aggregate", "fuse_match_with_aggregate",
                                                 "fuse_match_with_aggregate_top_k", "fuse_node_scan_aggregate",
                                                 "fuse_chain_path_count", "fuse_spatial_join",
                                                 "fuse_node_scan_top_k", "fuse_optional_match_aggregate",
                                                 "fuse_vector_score_order_limit", "fuse_text_bm25_order_limit",
                                                 "fuse_order_by_top_k",
                                                 "fuse_unwind_valid_at"};

using Draw = tessel::testing::SeededDraw;

inline datatypes::DataFrame frame_of(std::vector<std::string> names, std::vector<std::vector<Value>> rows) {
  auto built = datatypes::DataFrame::from_rows(std::move(names), std::move(rows));
  if (!built) throw std::runtime_error(built.error());
  return std::move(*built);
}

// The node of the type whose id is `id`, found through the type's node list.
inline NodeIndex node_of(const DirGraph& graph, std::string_view type, std::string_view id) {
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (view) {
    for (const std::uint32_t node : storage::disk::type_indices_view_to_vec(*view)) {
      if (storage::storage_node_id(graph_backend(graph), node) == Value::string(std::string(id))) return node;
    }
  }
  throw std::runtime_error("no node " + std::string(id));
}

inline void add_edge(DirGraph& graph, NodeIndex source, NodeIndex target, std::string_view type,
                     std::vector<std::pair<std::string, Value>> properties = {}) {
  storage::EdgeRecord record;
  record.connection_type = graph_intern(graph, type);
  for (auto& [name, value] : properties)
    record.properties.emplace_back(graph_intern(graph, name), std::move(value));
  storage::storage_add_edge(graph_backend_for_write(graph), source, target, std::move(record));
}

// Adds the code graph's nodes and relationships to `graph`, which the caller made empty.
inline void fill_code_graph(DirGraph& graph) {
  const auto fn = [](const char* name, std::int64_t lines) {
    return std::vector<Value>{Value::string(std::string("fn:") + name), Value::string(name), Value::int64(lines)};
  };
  auto functions = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "name", "lines"}, {fn("main", 30), fn("helper", 12), fn("util", 5), fn("lonely", 1),
                                         fn("recur", 8), fn("ping", 3), fn("pong", 3), fn("left", 2), fn("right", 2)}),
      "Function", "id", "name", std::nullopt);
  if (!functions) throw std::runtime_error(functions.error());
  auto classes = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "name"}, {{Value::string("cls:Widget"), Value::string("Widget")},
                                {Value::string("cls:Gadget"), Value::string("Gadget")}}),
      "Class", "id", "name", std::nullopt);
  if (!classes) throw std::runtime_error(classes.error());
  auto files = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "name"}, {{Value::string("file:a.py"), Value::string("a.py")},
                                {Value::string("file:b.py"), Value::string("b.py")}}),
      "File", "id", "name", std::nullopt);
  if (!files) throw std::runtime_error(files.error());
  const auto f = [&](const char* name) { return node_of(graph, "Function", std::string("fn:") + name); };
  add_edge(graph, f("main"), f("helper"), "CALLS", {{"line", Value::int64(10)}});
  add_edge(graph, f("main"), f("util"), "CALLS", {{"line", Value::int64(11)}});
  add_edge(graph, f("helper"), f("util"), "CALLS", {{"line", Value::int64(20)}});
  add_edge(graph, f("recur"), f("recur"), "CALLS");
  add_edge(graph, f("ping"), f("pong"), "CALLS");
  add_edge(graph, f("pong"), f("ping"), "CALLS");
  add_edge(graph, f("left"), f("right"), "CALLS");
  const NodeIndex a = node_of(graph, "File", "file:a.py");
  const NodeIndex b = node_of(graph, "File", "file:b.py");
  add_edge(graph, a, b, "IMPORTS");
  add_edge(graph, a, f("main"), "DEFINES");
  add_edge(graph, a, f("helper"), "DEFINES");
  add_edge(graph, b, f("util"), "DEFINES");
  const NodeIndex widget = node_of(graph, "Class", "cls:Widget");
  add_edge(graph, widget, f("helper"), "HAS_METHOD");
  add_edge(graph, widget, f("util"), "HAS_METHOD");
  add_edge(graph, node_of(graph, "Class", "cls:Gadget"), f("ping"), "HAS_METHOD");
}

// Records the endpoint types of the code graph's relationships, as a batch load records them.
inline void record_code_graph_endpoints(DirGraph& graph) {
  dir_graph::record_graph_connection_endpoint_types(graph, "CALLS", "Function", "Function", {});
  dir_graph::record_graph_connection_endpoint_types(graph, "IMPORTS", "File", "File", {});
  dir_graph::record_graph_connection_endpoint_types(graph, "DEFINES", "File", "Function", {});
  dir_graph::record_graph_connection_endpoint_types(graph, "HAS_METHOD", "Class", "Function", {});
}

// The code graph, held through the shared handle (`build_code_graph()` in `code_graph_by_value.hpp` is the same
// graph by value).
inline dir_graph::SharedGraph shared_code_graph() {
  dir_graph::SharedGraph graph = tessel::testing::new_empty_graph();
  fill_code_graph(*graph);
  return graph;
}

// The same with the endpoint types of its relationships recorded.
inline dir_graph::SharedGraph shared_code_graph_with_endpoints() {
  dir_graph::SharedGraph graph = shared_code_graph();
  record_code_graph_endpoints(*graph);
  return graph;
}

// Declares the shape of each `shaped` label in its WKT property "wkt" and the location of each `located` label in
// its properties "lat" and "lon".
inline void declare_spatial_labels(DirGraph& graph, std::initializer_list<std::string_view> shaped,
                                   std::initializer_list<std::string_view> located) {
  dir_graph::SpatialConfig shape;
  shape.geometry = "wkt";
  for (const std::string_view label : shaped) dir_graph::merge_spatial_config(graph, std::string(label), shape);
  dir_graph::SpatialConfig location;
  location.location = std::pair<std::string, std::string>{"lat", "lon"};
  for (const std::string_view label : located) dir_graph::merge_spatial_config(graph, std::string(label), location);
}

// One line per row, the cells as "Kind(payload)" joined by " | ".
inline std::vector<std::string> shown_rows(const CypherResult& result) {
  std::vector<std::string> out;
  for (const auto& row : result.rows) {
    std::string line;
    for (const Value& cell : row) {
      if (!line.empty()) line += " | ";
      line += datatypes::value_debug(cell);
    }
    out.push_back(std::move(line));
  }
  return out;
}

// The shown rows of a statement, sorted unless `ordered` (a statement without ORDER BY has no row order); a
// statement that fails gives one line with its error.
inline std::vector<std::string> rows_of(const DirGraph& graph, std::string_view text, bool ordered,
                                        const ExecuteOptions& options = {}) {
  const auto result = execute_read(graph, text, options);
  if (!result) return {"<error: " + result.error().message() + ">"};
  std::vector<std::string> rows = shown_rows(*result);
  if (!ordered) std::sort(rows.begin(), rows.end());
  return rows;
}

// The same order for the expected rows.
inline std::vector<std::string> in_order(std::vector<std::string> rows, bool ordered) {
  if (!ordered) std::sort(rows.begin(), rows.end());
  return rows;
}

// The message of a statement that must fail, or a note that it ran.
inline std::string failure_message(const DirGraph& graph, std::string_view text, const ExecuteOptions& options = {}) {
  const auto result = execute_read(graph, text, options);
  return result ? "<ran: " + std::to_string(result->rows.size()) + " rows>" : result.error().message();
}

// One shown row from its cells.
inline std::string cells(std::initializer_list<std::string> values) {
  std::string out;
  for (const std::string& value : values) out += (out.empty() ? "" : " | ") + value;
  return out;
}

// What a plan gave when its clauses ran through the pipeline: the columns and shown rows, or the error text.
struct PlanRun {
  std::vector<std::string> columns;
  std::vector<std::string> rows;
  std::string error;
};

// The executor of a read statement on the graph, with the engine's functions.
inline executor::CypherExecutor read_executor(const DirGraph& graph, const param::QueryParams& params) {
  executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.params = &params;
  ex.functions = &executor::scalar_functions::engine_scalar_functions();
  return ex;
}

inline PlanRun run_plan_rows(const DirGraph& graph, const Plan& plan, const param::QueryParams& params,
                             std::optional<std::uint64_t> budget = std::nullopt) {
  executor::CypherExecutor ex = read_executor(graph, params);
  ex.budget.max_work_units = budget;
  auto rows = run_clause_pipeline(ex, plan.steps, executor::ResultSet{});
  if (!rows) return {{}, {}, rows.error()};
  const CypherResult table = rows_to_table(ex, std::move(*rows));
  return {table.columns, shown_rows(table), ""};
}

// The statement as the planner leaves it, with the fusion passes or without them and without the passes named in
// `skipped`; a planning failure throws.
inline Plan plan_of(const DirGraph& graph, std::string_view text, bool fusions_off,
                    const std::set<std::string>& skipped = {}, const param::QueryParams& params = kNoParams) {
  planner::StatementOptions options;
  options.params = &params;
  options.fusions_off = fusions_off;
  options.skip_passes = skipped;
  auto plan = planner::plan_statement(graph, text, options, false, std::nullopt);
  if (!plan) throw std::runtime_error(std::string(text) + ": " + plan.error().message());
  return *plan->plan;
}

enum class Fusions : bool { On, Off };

inline Plan planned(const DirGraph& graph, std::string_view text, Fusions fusions) {
  return plan_of(graph, text, fusions == Fusions::Off);
}

// Whether a fusion pass replaced a step, here or in the planned steps of a set-operation arm or CALL { } body.
inline bool has_fused_step(const std::vector<PlanStep>& steps) {
  for (const PlanStep& step : steps) {
    if (render_step(step).rfind("Fused", 0) == 0) return true;
    if (step.planned_bodies != nullptr)
      for (const PlannedBody& body : step.planned_bodies->bodies)
        if (has_fused_step(body.steps)) return true;
  }
  return false;
}

// Whether a fusion pass replaced a clause of the plan, or of an arm or body it holds.
inline bool has_fused_clause(const Plan& plan) { return has_fused_step(plan.steps); }

// A fused run against the clause-by-clause run of the same statement: both succeed with the same columns and
// the same rows, compared in order when the statement fixes it and as multisets otherwise.
inline void expect_same_rows(PlanRun want, PlanRun got, bool ordered) {
  ASSERT_EQ(want.error, "");
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.columns, want.columns);
  if (!ordered) {
    std::sort(want.rows.begin(), want.rows.end());
    std::sort(got.rows.begin(), got.rows.end());
  }
  EXPECT_EQ(got.rows, want.rows);
}

// The debug renderings of cells, as the expected rows of the statement tables spell them.
inline std::string S(std::string_view text) { return "String(\"" + std::string(text) + "\")"; }
inline std::string I(std::int64_t v) { return "Int64(" + std::to_string(v) + ")"; }
inline std::string B(bool v) { return v ? "Boolean(true)" : "Boolean(false)"; }
inline std::string F(std::string_view shown) { return "Float64(" + std::string(shown) + ")"; }
inline std::string L(std::vector<std::string> items) {
  std::string out = "List([";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + items[i];
  return out + "])";
}
inline const std::string kNull = "Null";

// The expected cell of a statement that fails in execution with the message.
inline std::string execution_error(std::string_view message) {
  return "error: Cypher execution error: " + std::string(message);
}

// A table of statements run against one code graph, built once for the whole suite; `disk_graph()` is the
// same graph in disk mode, written on first use, and `reopened_disk_graph()` that graph saved and opened again;
// `mapped_graph()` is the graph saved and opened again in mapped mode.
template <typename Case>
class SharedCodeGraphTest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { graph_ = shared_code_graph(); }
  static void TearDownTestSuite() {
    disk_.reset();
    reopened_.reset();
    mapped_.reset();
    graph_.reset();
  }
  static const DirGraph& mapped_graph() {
    if (!mapped_) mapped_ = std::make_unique<tessel::testing::MappedModeGraph>(tessel::testing::mapped_mode_graph(*graph_));
    return *mapped_->graph;
  }
  static const DirGraph& disk_graph() {
    if (!disk_) disk_ = std::make_unique<tessel::testing::DiskModeGraph>(tessel::testing::disk_mode_graph(*graph_));
    return *disk_->graph;
  }
  // The disk-mode graph saved, dropped and opened again from its root.
  static const DirGraph& reopened_disk_graph() {
    if (!reopened_) {
      reopened_ = std::make_unique<tessel::testing::DiskModeGraph>(tessel::testing::reopened_disk_mode_graph(*graph_));
    }
    return *reopened_->graph;
  }
  inline static dir_graph::SharedGraph graph_;
  inline static std::unique_ptr<tessel::testing::DiskModeGraph> disk_;
  inline static std::unique_ptr<tessel::testing::DiskModeGraph> reopened_;
  inline static std::unique_ptr<tessel::testing::MappedModeGraph> mapped_;
};

}  // namespace tessel::graph::languages::cypher::statement::testing
