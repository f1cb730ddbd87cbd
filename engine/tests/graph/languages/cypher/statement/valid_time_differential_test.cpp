#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../../features/temporal/valid_time_test_support.hpp"
#include "code_graph_fixture.hpp"
#include "seeded_graph_suite.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/valid_time_endpoints.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_count_guarded.hpp"
#include "graph/languages/cypher/pattern/disk_validity_mask.hpp"
#include "graph/languages/cypher/planner/pass_driver.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"

// A statement run as of an instant must give exactly the rows of the same statement run without the context
// and with the validity of every node and relationship it binds written out by hand in WHERE. Random graphs
// (fixed seeds) declare half-open bounds on Function nodes and CALLS relationships and closed bounds on File
// nodes, with open ends, empty and inverted intervals, self-loops and parallel relationships; DEFINES and
// IMPORTS are undeclared. Files are rectangles and functions points on a small grid. The statements reach node
// scans, hops, undirected and variable-length walks, the fused counts, the fused aggregates, the containment join
// and the valid-at join, each run with everything on, with the endpoint index off and with each fusion off.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;
using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using features::temporal::testing::date;

struct ValidTimeGraphShape {
  std::uint64_t seed = 0;
  std::size_t functions = 0;
  std::size_t calls = 0;
};

// A bound drawn around the instants the tests ask for (2019 to 2021), absent one time in three.
Value bound(Draw& draw) {
  if (draw.one_in(3)) return Value::null();
  return date(2018 + static_cast<std::int32_t>(draw.below(5)), 1 + static_cast<std::uint32_t>(draw.below(12)), 1);
}

// A rectangle on a 0..10 grid, none one time in five.
Value random_rectangle(Draw& draw) {
  if (draw.one_in(5)) return Value::null();
  const auto at = [](std::uint64_t x, std::uint64_t y) { return std::to_string(x) + " " + std::to_string(y); };
  const std::uint64_t x = draw.below(6), y = draw.below(6), w = 2 + draw.below(4), h = 2 + draw.below(4);
  return Value::string("POLYGON((" + at(x, y) + "," + at(x + w, y) + "," + at(x + w, y + h) + "," + at(x, y + h) + "," +
                       at(x, y) + "))");
}

// Half units over the grid, so that points fall inside, on edges and outside; none one time in eight.
Value random_coordinate(Draw& draw) {
  if (draw.one_in(8)) return Value::null();
  return Value::float64(static_cast<double>(draw.below(23)) / 2.0);
}

DirGraph random_valid_time_graph(const ValidTimeGraphShape& shape) {
  Draw draw(shape.seed);
  // The shapes and points come from their own draws, so the rest of the graph does not depend on them.
  Draw places(shape.seed + 1000);
  DirGraph graph = DirGraph::new_empty();
  std::vector<std::vector<Value>> functions;
  for (std::size_t i = 0; i < shape.functions; ++i)
    functions.push_back({Value::string("fn:" + std::to_string(i)), Value::string("name" + std::to_string(draw.below(3))),
                         bound(draw), bound(draw), random_coordinate(places), random_coordinate(places)});
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name", "vf", "vt", "lat", "lon"}, std::move(functions)),
                                         "Function", "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  std::vector<std::vector<Value>> files;
  for (std::size_t i = 0; i < 4; ++i)
    files.push_back({Value::string("file:" + std::to_string(i)), Value::string("f" + std::to_string(i)), bound(draw),
                     bound(draw), random_rectangle(places)});
  auto added_files =
      mutation::add_nodes_batch(graph, frame_of({"id", "name", "opened", "closed", "wkt"}, std::move(files)),
                                               "File", "id", "name", std::nullopt);
  if (!added_files) throw std::runtime_error(added_files.error());
  const auto fn = [&](std::size_t i) { return node_of(graph, "Function", "fn:" + std::to_string(i)); };
  const auto file = [&](std::size_t i) { return node_of(graph, "File", "file:" + std::to_string(i)); };
  for (std::size_t c = 0; c < shape.calls; ++c) {
    const std::size_t from = draw.below(shape.functions);
    const std::size_t to = draw.one_in(8) ? from : draw.below(shape.functions);
    add_edge(graph, fn(from), fn(to), "CALLS", {{"since", bound(draw)}, {"until", bound(draw)}});
  }
  for (std::size_t i = 0; i < shape.functions; ++i)
    if (!draw.one_in(4)) add_edge(graph, file(draw.below(4)), fn(i), "DEFINES");
  // From their own draws, so the rest of the graph does not depend on them.
  Draw imports(shape.seed + 2000);
  for (std::size_t i = 0; i < 4; ++i) add_edge(graph, file(i), file(imports.below(4)), "IMPORTS");
  declare_spatial_labels(graph, {"File"}, {"Function"});
  auto& registry = graph.catalog.valid_time_registry;
  registry.nodes["Function"] = TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};
  registry.nodes["File"] = TemporalConfig{"opened", "closed", ValidityConvention::Closed, std::nullopt, std::nullopt};
  registry.relationships["CALLS"] = {
      TemporalConfig{"since", "until", ValidityConvention::HalfOpen, std::nullopt, std::nullopt}};
  return graph;
}

// The validity of one variable written out: half-open for Function and CALLS, closed for File.
std::string function_valid_at(const std::string& v, const std::string& at) {
  return "(" + v + ".vf IS NULL OR " + v + ".vf <= " + at + ") AND (" + v + ".vt IS NULL OR " + at + " < " + v +
         ".vt)";
}
std::string file_valid_at(const std::string& v, const std::string& at) {
  return "(" + v + ".opened IS NULL OR " + v + ".opened <= " + at + ") AND (" + v + ".closed IS NULL OR " + at +
         " <= " + v + ".closed)";
}
std::string function_valid(const std::string& v) { return function_valid_at(v, "$t"); }
std::string file_valid(const std::string& v) { return file_valid_at(v, "$t"); }
std::string node_valid(const std::string& v) {
  return "(NOT " + v + ":Function OR (" + function_valid(v) + ")) AND (NOT " + v + ":File OR (" + file_valid(v) + "))";
}
std::string calls_valid(const std::string& r) {
  return "(" + r + ".since IS NULL OR " + r + ".since <= $t) AND (" + r + ".until IS NULL OR $t < " + r + ".until)";
}
std::string any_valid(const std::string& r) { return "(type(" + r + ") <> 'CALLS' OR (" + calls_valid(r) + "))"; }

struct DifferentialCase {
  std::string label;
  std::string as_of;     // run under FOR VALID_TIME AS OF $t
  std::string by_hand;   // run under FOR VALID_TIME ALL
  bool ordered = false;
};

void PrintTo(const DifferentialCase& c, std::ostream* out) { *out << c.as_of; }

const std::vector<ValidTimeGraphShape> kValidTimeShapes = {
    {11, 8, 20}, {12, 15, 45}, {13, 25, 30}, {14, 6, 40}, {15, 30, 90}};
// Before every bound, on bounds (first days of months), between them, and after every bound.
const std::vector<Value> kInstants = {date(2017, 6, 15), date(2018, 1, 1),  date(2018, 7, 14), date(2019, 3, 1),
                                      date(2019, 12, 31), date(2020, 1, 1), date(2020, 6, 1),  date(2021, 2, 28),
                                      date(2021, 7, 1),  date(2022, 12, 1), date(2023, 1, 1)};

// The endpoint indexes answer the whole-type counts when the cap lets them be built, and the row-by-row
// guards when it does not; the graph's caches are emptied at each switch so that neither reuses the other.
struct EndpointIndexMode {
  const char* name;
  const char* cap;  // null: the default cap
};
const std::vector<EndpointIndexMode> kIndexModes = {{"endpoint index", nullptr}, {"no endpoint index", "0"}};

class IndexModeScope {
 public:
  IndexModeScope(const EndpointIndexMode& mode, const DirGraph& graph) : graph_(graph) {
    if (mode.cap == nullptr) {
      ::unsetenv(kCapVariable);
    } else {
      ::setenv(kCapVariable, mode.cap, 1);
    }
    graph_.caches.temporal.clear();
  }
  ~IndexModeScope() {
    ::unsetenv(kCapVariable);
    graph_.caches.temporal.clear();
  }
  IndexModeScope(const IndexModeScope&) = delete;
  IndexModeScope& operator=(const IndexModeScope&) = delete;

 private:
  static constexpr const char* kCapVariable = "TESSEL_TEMPORAL_INDEX_MAX_BYTES";
  const DirGraph& graph_;
};

// One way of running a statement: everything on, the endpoint index (and the masks and tables built within its
// budget) off, every fusion off, or one fusion pass off.
struct RunMode {
  std::string name;
  EndpointIndexMode index;
  bool fusions_off = false;
  std::set<std::string> skipped;
};

std::vector<std::string> fusion_pass_names() {
  std::vector<std::string> names;
  for (const std::string_view name : planner::optimizer_pass_names())
    if (planner::is_fusion_pass(name)) names.emplace_back(name);
  return names;
}

const std::vector<RunMode>& run_modes() {
  static const std::vector<RunMode> modes = [] {
    std::vector<RunMode> all = {{"every pass", kIndexModes[0], false, {}},
                                {"no endpoint index", kIndexModes[1], false, {}},
                                {"no fusion", kIndexModes[0], true, {}}};
    for (const std::string& name : fusion_pass_names()) all.push_back({name + " off", kIndexModes[0], false, {name}});
    return all;
  }();
  return modes;
}

// The parameters of one instant: $t the instant, $a and $b a range from it to the instant three places on (past
// the end of the list it wraps, so the last ranges end before they start), $instants every instant.
param::QueryParams instant_params(std::size_t i) {
  return {{"t", kInstants[i]},
          {"a", kInstants[i]},
          {"b", kInstants[(i + 3) % kInstants.size()]},
          {"instants", Value::list(kInstants)}};
}

// Runs `prefix + c.as_of` on every graph at every instant in every mode, against `c.by_hand` run once per graph
// and instant under FOR VALID_TIME ALL, clause by clause, on the graph in memory. `run_on` holds the graphs the
// first runs on: the same graphs, or their copies in disk mode.
void expect_rows_of_the_written_validity(const std::vector<DirGraph>& graphs, const std::vector<const DirGraph*>& run_on,
                                         const std::vector<RunMode>& modes, const DifferentialCase& c,
                                         const std::string& prefix) {
  for (std::size_t g = 0; g < graphs.size(); ++g) {
    std::vector<std::vector<std::string>> wanted;
    for (std::size_t i = 0; i < kInstants.size(); ++i) {
      const param::QueryParams params = instant_params(i);
      ExecuteOptions options;
      options.params = &params;
      options.fusions_off = true;
      // The written-out validity reads every version, or the graph's default would filter it first.
      wanted.push_back(rows_of(graphs[g], "FOR VALID_TIME ALL " + c.by_hand, c.ordered, options));
      ASSERT_FALSE(!wanted.back().empty() && wanted.back().front().starts_with("<error")) << wanted.back().front();
    }
    for (const RunMode& mode : modes) {
      const IndexModeScope scope(mode.index, *run_on[g]);
      for (std::size_t i = 0; i < kInstants.size(); ++i) {
        SCOPED_TRACE("graph seed " + std::to_string(kValidTimeShapes[g].seed) + " at " +
                     datatypes::value_debug(kInstants[i]) + " with " + mode.name);
        const param::QueryParams params = instant_params(i);
        ExecuteOptions options;
        options.params = &params;
        options.fusions_off = mode.fusions_off;
        options.skip_passes = mode.skipped;
        EXPECT_EQ(rows_of(*run_on[g], prefix + c.as_of, c.ordered, options), wanted[i]);
      }
    }
  }
}

std::vector<const DirGraph*> in_memory(const std::vector<DirGraph>& graphs) {
  std::vector<const DirGraph*> out;
  for (const DirGraph& graph : graphs) out.push_back(&graph);
  return out;
}

std::vector<const DirGraph*> on_disk(const std::vector<tessel::testing::DiskModeGraph>& graphs) {
  std::vector<const DirGraph*> out;
  for (const auto& disk : graphs) {
    if (!pattern::is_disk_mode(*disk.graph)) throw std::runtime_error("the copy is not in disk mode");
    out.push_back(disk.graph.get());
  }
  return out;
}

class ValidTimeDifferential : public SeededGraphSuite<DifferentialCase, kValidTimeShapes, random_valid_time_graph> {};

TEST_P(ValidTimeDifferential, AsOfGivesTheRowsOfTheHandWrittenPredicates) {
  expect_rows_of_the_written_validity(*graphs_, in_memory(*graphs_), run_modes(), GetParam(), "FOR VALID_TIME AS OF $t ");
}

// In disk mode no endpoint index is kept: the statements read the per-instant disk mask or the guards.
TEST_P(ValidTimeDifferential, OnDiskAsOfGivesTheRowsOfTheHandWrittenPredicates) {
  const std::vector<RunMode> modes = {run_modes()[0], run_modes()[2]};
  expect_rows_of_the_written_validity(*graphs_, on_disk(disk_graphs()), modes, GetParam(), "FOR VALID_TIME AS OF $t ");
}

// The validity functions in WHERE, in a statement with no prefix (the graph's default gives way to them), give
// the rows of their bounds written out: valid_at(x, t) as above; valid_during(x, a, b) true of an interval that
// is not empty, begins no later than b and ends after a (at or after a when closed). UNWIND over instants takes the valid-at join where its shape allows.
class ValidityFunctionDifferential
    : public SeededGraphSuite<DifferentialCase, kValidTimeShapes, random_valid_time_graph> {};

TEST_P(ValidityFunctionDifferential, TheFunctionsGiveTheRowsOfTheWrittenBounds) {
  expect_rows_of_the_written_validity(*graphs_, in_memory(*graphs_), run_modes(), GetParam(), "");
}

TEST_P(ValidityFunctionDifferential, OnDiskTheFunctionsGiveTheRowsOfTheWrittenBounds) {
  const std::vector<RunMode> modes = {run_modes()[0], run_modes()[2]};
  expect_rows_of_the_written_validity(*graphs_, on_disk(disk_graphs()), modes, GetParam(), "");
}

// The filter must hide something on these graphs, or the comparison above would hold without it.
TEST(ValidTimeDifferentialGraphs, TheContextHidesNodesAndRelationships) {
  const DirGraph graph = random_valid_time_graph(kValidTimeShapes[1]);
  const param::QueryParams params{{"t", kInstants[1]}};
  ExecuteOptions options;
  options.params = &params;
  for (const std::string text : {"MATCH (n) RETURN n.id", "MATCH (a)-[r:CALLS]->(b) RETURN id(r)",
                                 "MATCH (d:File), (f:Function) WHERE contains(d, f) RETURN d.id, f.id"}) {
    const auto all = rows_of(graph, "FOR VALID_TIME ALL " + std::string(text), false, options);
    const auto seen = rows_of(graph, "FOR VALID_TIME AS OF $t " + std::string(text), false, options);
    EXPECT_LT(seen.size(), all.size()) << text;
    EXPECT_FALSE(seen.empty()) << text;
  }
}

// A whole-type count under the context is answered by the declaration's endpoint index when the cap allows
// one, and the index is kept for the next statement; under a cap of 0 the index is declined and the same
// count comes from the guards.
TEST(ValidTimeDifferentialGraphs, TypeCountsReadTheEndpointIndex) {
  const DirGraph graph = random_valid_time_graph(kValidTimeShapes[2]);
  const std::string text = "FOR VALID_TIME AS OF date('2020-01-01') MATCH (n:Function) RETURN count(*) AS c";
  std::vector<std::string> counts;
  for (const EndpointIndexMode& mode : kIndexModes) {
    const IndexModeScope scope(mode, graph);
    counts.push_back(rows_of(graph, text, false, ExecuteOptions{}).at(0));
    const auto lookup = graph.caches.temporal.find_endpoint_index(
        graph.session.generation, {features::temporal::DeclarationKind::Node, "Function", std::nullopt},
        graph.catalog.valid_time_registry.nodes.at("Function"));
    ASSERT_TRUE(lookup) << mode.name;
    EXPECT_EQ(lookup->index != nullptr, mode.cap == nullptr) << mode.name;
    EXPECT_EQ(lookup->rows_seen, kValidTimeShapes[2].functions);
  }
  EXPECT_EQ(counts[0], counts[1]);
}

// Under the default cap the statements above read the declarations through the graph's cached mask, one per
// set of declarations reached and counts, rather than through row-by-row guards; under a cap of 0 no mask is
// built. Both statements below reach every node label and CALLS, so they share one mask.
TEST(ValidTimeDifferentialGraphs, StatementsReadTheDeclarationsThroughACachedMask) {
  const DirGraph graph = random_valid_time_graph(kValidTimeShapes[1]);
  for (const EndpointIndexMode& mode : kIndexModes) {
    const IndexModeScope scope(mode, graph);
    const param::QueryParams params{{"t", kInstants[3]}};
    ExecuteOptions options;
    options.params = &params;
    const auto first = rows_of(graph, "FOR VALID_TIME AS OF $t MATCH (a)-[r:CALLS]->(b) RETURN id(r)", false, options);
    const auto again =
        rows_of(graph, "FOR VALID_TIME AS OF $t MATCH (n) OPTIONAL MATCH (n)-[:CALLS]->() RETURN n.id", false, options);
    EXPECT_FALSE(first.empty() || again.empty()) << mode.name;
    EXPECT_EQ(graph.caches.temporal.mask_count(), mode.cap == nullptr ? 1u : 0u) << mode.name;
  }
}

// The endpoint index reads a node's bounds straight from its type's date or timestamp columns; that road must
// file every row as the by-name read files it, which the reference index here is built from.
struct ColumnBoundCase {
  const char* name;
  ValidityConvention convention;
  bool timestamps;
};
void PrintTo(const ColumnBoundCase& c, std::ostream* os) { *os << c.name; }

class ColumnBounds : public ::testing::TestWithParam<ColumnBoundCase> {};

TEST_P(ColumnBounds, FileEveryRowAsTheByNameRead) {
  using features::temporal::testing::at;
  const ColumnBoundCase& c = GetParam();
  Draw draw(c.timestamps ? 21 : 22);
  const auto bound = [&]() {
    if (draw.one_in(4)) return Value::null();
    const auto year = 2019 + static_cast<std::int32_t>(draw.below(2));
    const auto month = 1 + static_cast<std::uint32_t>(draw.below(3));
    const auto day_of_month = 1 + static_cast<std::uint32_t>(draw.below(3));
    if (!c.timestamps) return date(year, month, day_of_month);
    return Value::timestamp(at(year, month, day_of_month, static_cast<std::uint32_t>(draw.below(2)) * 12, 0));
  };
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < 300; ++i) {
    Value from = bound();
    rows.push_back({Value::string("fn:" + std::to_string(i)), Value::string("f"), std::move(from), bound()});
  }
  DirGraph graph = DirGraph::new_empty();
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name", "vf", "vt"}, std::move(rows)), "Function",
                                         "id", "name", std::nullopt);
  ASSERT_TRUE(added) << added.error();
  const TemporalConfig config{"vf", "vt", c.convention, std::nullopt, std::nullopt};
  graph.catalog.valid_time_registry.nodes["Function"] = config;
  // The bounds sit in columns of the kind the direct read takes.
  const auto store = storage::storage_column_store(graph.store.backend, storage::InternedKey::from_name("Function"));
  ASSERT_TRUE(store);
  for (const char* name : {"vf", "vt"}) {
    const auto slot = store->schema->slot_of(storage::InternedKey::from_name(name).value);
    ASSERT_TRUE(slot) << name;
    EXPECT_EQ(store->columns.at(*slot)->kind(), c.timestamps ? storage::column_store::ColumnKind::timestamp
                                                              : storage::column_store::ColumnKind::date)
        << name;
  }
  features::temporal::EndpointIndexBuilder reference(c.convention, features::temporal::kTemporalIndexMaxBytesDefault);
  for (const NodeIndex node : graph.nodes_with_label("Function")) {
    const auto view = storage::storage_node_view(graph.store.backend, node);
    ASSERT_TRUE(view);
    reference.add_row(node, dir_graph::node_property_by_name(graph, *view, "vf"),
                      dir_graph::node_property_by_name(graph, *view, "vt"));
  }
  const auto want = std::move(reference).finish();
  const auto got = dir_graph::temporal_endpoint_index_get(
      graph, {features::temporal::DeclarationKind::Node, "Function", std::nullopt}, config);
  ASSERT_TRUE(want.index && got.index);
  EXPECT_EQ(got.rows_seen, want.rows_seen);
  EXPECT_EQ(got.empty_rows, want.empty_rows);
  EXPECT_GT(want.empty_rows, 0u);
  EXPECT_EQ(got.index->starts, want.index->starts);
  EXPECT_EQ(got.index->start_ids, want.index->start_ids);
  EXPECT_EQ(got.index->ends, want.index->ends);
  EXPECT_EQ(got.index->end_ids, want.index->end_ids);
  EXPECT_EQ(got.index->empty_ids, want.index->empty_ids);
}

INSTANTIATE_TEST_SUITE_P(Columns, ColumnBounds,
                         ::testing::Values(ColumnBoundCase{"closed_dates", ValidityConvention::Closed, false},
                                           ColumnBoundCase{"half_open_dates", ValidityConvention::HalfOpen, false},
                                           ColumnBoundCase{"closed_timestamps", ValidityConvention::Closed, true},
                                           ColumnBoundCase{"half_open_timestamps", ValidityConvention::HalfOpen, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The count statements keep their fused clauses under the context, so the rows above came from the guarded
// counts rather than from a clause-by-clause plan.
TEST(ValidTimeDifferentialGraphs, CountStatementsKeepTheirFusedClauses) {
  const DirGraph graph = random_valid_time_graph(kValidTimeShapes[0]);
  for (const std::string text :
       {"MATCH (n) RETURN count(n) AS c", "MATCH (n:Function) RETURN count(*) AS c",
        "MATCH (n:Function|File) RETURN count(n) AS c", "MATCH (n) RETURN labels(n) AS t, count(*) AS c",
        "MATCH (a)-[r:CALLS]->(b) RETURN count(r) AS c", "MATCH (a)-[r:CALLS]-(b) RETURN count(*) AS c",
        "MATCH (a)-[r]->(b) RETURN count(r) AS c", "MATCH (a)-[r]->(b) RETURN type(r) AS t, count(*) AS c",
        "MATCH (a)-[:CALLS]->({id: 'fn:0'}) RETURN count(a) AS c"}) {
    const Plan plan = plan_of(graph, "FOR VALID_TIME AS OF date('2020-01-01') " + text, false);
    ASSERT_EQ(plan.steps.size(), 1u) << render_steps(plan.steps);
    EXPECT_TRUE(has_guarded_form(plan.steps.front())) << render_steps(plan.steps);
    EXPECT_FALSE(runs_unguarded_fusions(plan)) << text;
  }
  const Plan grouped =
      plan_of(graph, "FOR VALID_TIME AS OF date('2020-01-01') MATCH (a:Function)-[r:CALLS]->(b) RETURN a.name AS n, "
                     "count(*) AS c", false);
  EXPECT_TRUE(runs_unguarded_fusions(grouped)) << render_steps(grouped.steps);
}

// EXPLAIN under the context shows the plan that runs: a fused clause with a guarded form stays, one without is
// planned clause by clause. Without the context every case shows its fused clause, so each row below can fail.
struct ExplainCase {
  std::string text;
  std::string operation;
  bool kept_as_of = false;
};

bool shows_operation(const DirGraph& graph, const std::string& text, const std::string& operation) {
  const auto result = execute_read(graph, "EXPLAIN " + text, ExecuteOptions{});
  if (!result) throw std::runtime_error(result.error().message());
  const auto rows = shown_rows(*result);
  return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.find(S(operation)) != std::string::npos; });
}

TEST(ValidTimeDifferentialGraphs, ExplainShowsThePlanThatRuns) {
  const DirGraph graph = random_valid_time_graph(kValidTimeShapes[0]);
  const std::vector<ExplainCase> cases = {
      {"MATCH (d:File), (f:Function) WHERE contains(d, f) RETURN d.id, f.id", "SpatialJoin :File ⊇ :Function", true},
      {"MATCH (f:Function), (d:File) WHERE contains(d, f) AND f.name <> 'name0' RETURN d.id, f.id",
       "SpatialJoin :File ⊇ :Function", true},
      {"MATCH (d:File), (f:Function) WHERE contains(d, f) AND NOT (f)-[:CALLS]->() RETURN d.id, f.id",
       "SpatialJoin :File ⊇ :Function", true},
      {"MATCH (a:File) MATCH (b:File) WHERE contains(a, centroid(b)) RETURN a.id, b.id", "SpatialJoin :File ⊇ :File",
       true},
      {"MATCH (n:Function) RETURN count(*) AS c", "FusedCountTypedNode :Function", true},
      {"MATCH (a:Function)-[r:CALLS]->(b) RETURN a.name AS n, count(*) AS c", "FusedMatchReturnAggregate", false},
  };
  for (const ExplainCase& c : cases) {
    EXPECT_TRUE(shows_operation(graph, "FOR VALID_TIME ALL " + c.text, c.operation)) << c.text;
    EXPECT_EQ(shows_operation(graph, "FOR VALID_TIME AS OF date('2020-01-01') " + c.text, c.operation), c.kept_as_of)
        << c.text;
  }
}

const std::string kWhereNode = " WHERE " + node_valid("n") + " ";
const std::string kWhereHop = " WHERE " + node_valid("a") + " AND " + node_valid("b") + " AND " + calls_valid("r") + " ";

const std::vector<DifferentialCase> kValidTimeStatements = {
    {"function scan", "MATCH (n:Function) RETURN n.id", "MATCH (n:Function) WHERE " + function_valid("n") + " RETURN n.id"},
    {"all nodes", "MATCH (n) RETURN n.id", "MATCH (n)" + kWhereNode + "RETURN n.id"},
    {"property anchor", "MATCH (n {name: 'name1'}) RETURN n.id", "MATCH (n {name: 'name1'})" + kWhereNode + "RETURN n.id"},
    {"id anchor", "MATCH (n:Function {id: 'fn:2'}) RETURN n.id, n.name",
     "MATCH (n:Function {id: 'fn:2'}) WHERE " + function_valid("n") + " RETURN n.id, n.name"},
    {"untyped id anchor", "MATCH (n {id: 'fn:2'}) RETURN n.id", "MATCH (n {id: 'fn:2'})" + kWhereNode + "RETURN n.id"},
    {"id anchor of a hop", "MATCH (a {id: 'fn:1'})-[r:CALLS]->(b) RETURN b.id",
     "MATCH (a {id: 'fn:1'})-[r:CALLS]->(b)" + kWhereHop + "RETURN b.id"},
    {"one hop", "MATCH (a)-[r:CALLS]->(b) RETURN a.id, b.id, id(r)",
     "MATCH (a)-[r:CALLS]->(b)" + kWhereHop + "RETURN a.id, b.id, id(r)"},
    {"one hop undirected", "MATCH (a)-[r:CALLS]-(b) RETURN a.id, b.id, id(r)",
     "MATCH (a)-[r:CALLS]-(b)" + kWhereHop + "RETURN a.id, b.id, id(r)"},
    {"undeclared relationship", "MATCH (d:File)-[:DEFINES]->(f) RETURN d.id, f.id",
     "MATCH (d:File)-[:DEFINES]->(f) WHERE " + file_valid("d") + " AND " + function_valid("f") + " RETURN d.id, f.id"},
    {"two hops", "MATCH (d:File)-[:DEFINES]->(f)-[r:CALLS]->(g) RETURN d.id, g.id",
     "MATCH (d:File)-[:DEFINES]->(f)-[r:CALLS]->(g) WHERE " + file_valid("d") + " AND " + function_valid("f") + " AND " +
         function_valid("g") + " AND " + calls_valid("r") + " RETURN d.id, g.id"},
    {"variable length", "MATCH (a:Function {id: 'fn:1'})-[:CALLS*1..2]->(b) RETURN b.id",
     "MATCH p = (a:Function {id: 'fn:1'})-[:CALLS*1..2]->(b) WHERE all(x IN nodes(p) WHERE " + node_valid("x") +
         ") AND all(r IN relationships(p) WHERE " + calls_valid("r") + ") RETURN b.id"},
    {"count of nodes", "MATCH (n) RETURN count(n) AS c", "MATCH (n)" + kWhereNode + "RETURN count(n) AS c"},
    {"count of a label", "MATCH (n:Function) RETURN count(*) AS c",
     "MATCH (n:Function) WHERE " + function_valid("n") + " RETURN count(*) AS c"},
    {"count of a label union", "MATCH (n:Function|File) RETURN count(n) AS c",
     "MATCH (n:Function|File)" + kWhereNode + "RETURN count(n) AS c"},
    {"count by label", "MATCH (n) RETURN labels(n) AS t, count(*) AS c",
     "MATCH (n)" + kWhereNode + "RETURN labels(n) AS t, count(*) AS c"},
    {"count of a relationship type", "MATCH (a)-[r:CALLS]->(b) RETURN count(r) AS c",
     "MATCH (a)-[r:CALLS]->(b)" + kWhereHop + "RETURN count(r) AS c"},
    {"undirected count of a relationship type", "MATCH (a)-[r:CALLS]-(b) RETURN count(*) AS c",
     "MATCH (a)-[r:CALLS]-(b)" + kWhereHop + "RETURN count(*) AS c"},
    {"count of all relationships", "MATCH (a)-[r]->(b) RETURN count(r) AS c",
     "MATCH (a)-[r]->(b) WHERE " + node_valid("a") + " AND " + node_valid("b") + " AND " + any_valid("r") +
         " RETURN count(r) AS c"},
    {"count by relationship type", "MATCH (a)-[r]->(b) RETURN type(r) AS t, count(*) AS c",
     "MATCH (a)-[r]->(b) WHERE " + node_valid("a") + " AND " + node_valid("b") + " AND " + any_valid("r") +
         " RETURN type(r) AS t, count(*) AS c"},
    {"anchored count", "MATCH (a)-[:CALLS]->({id: 'fn:0'}) RETURN count(a) AS c",
     "MATCH (a)-[r:CALLS]->(b {id: 'fn:0'})" + kWhereHop + "RETURN count(a) AS c"},
    {"grouped aggregate", "MATCH (a:Function)-[r:CALLS]->(b) RETURN a.name AS n, count(*) AS c",
     "MATCH (a:Function)-[r:CALLS]->(b)" + kWhereHop + "RETURN a.name AS n, count(*) AS c"},
    {"ordered top rows", "MATCH (a:Function)-[r:CALLS]->(b) RETURN a.id AS a, count(b) AS c ORDER BY c DESC, a LIMIT 3",
     "MATCH (a:Function)-[r:CALLS]->(b)" + kWhereHop + "RETURN a.id AS a, count(b) AS c ORDER BY c DESC, a LIMIT 3",
     true},
    {"chain count", "MATCH (e:File)-[:IMPORTS]->(d:File)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN count(*) AS c",
     "MATCH (e:File)-[:IMPORTS]->(d:File)-[:DEFINES]->(f)-[r:CALLS]->(g) WHERE " + file_valid("e") + " AND " +
         file_valid("d") + " AND " + function_valid("f") + " AND " + function_valid("g") + " AND " +
         calls_valid("r") + " RETURN count(*) AS c"},
    {"optional match aggregate", "MATCH (a:Function) OPTIONAL MATCH (a)-[r:CALLS]->(b) RETURN a.id AS a, count(b) AS c",
     "MATCH (a:Function) WHERE " + function_valid("a") + " OPTIONAL MATCH (a)-[r:CALLS]->(b) WHERE " +
         node_valid("b") + " AND " + calls_valid("r") + " RETURN a.id AS a, count(b) AS c"},
    {"aggregate in WITH", "MATCH (a:Function)-[r:CALLS]->(b) WITH a, count(b) AS c WHERE c > 1 RETURN a.id, c",
     "MATCH (a:Function)-[r:CALLS]->(b)" + kWhereHop + "WITH a, count(b) AS c WHERE c > 1 RETURN a.id, c"},
    // Ordered by the count alone, whose ties leave the order open: a limit above the number of groups.
    {"top groups in WITH",
     "MATCH (b:Function)<-[:CALLS]-(a) WITH b, count(a) AS n RETURN b.id AS id, n ORDER BY n DESC LIMIT 100",
     "MATCH (b:Function)<-[r:CALLS]-(a)" + kWhereHop + "WITH b, count(a) AS n RETURN b.id AS id, n ORDER BY n DESC "
     "LIMIT 100"},
    {"grouped node scan", "MATCH (n:Function) RETURN n.name AS name, count(*) AS c",
     "MATCH (n:Function) WHERE " + function_valid("n") + " RETURN n.name AS name, count(*) AS c"},
    {"top rows of a node scan", "MATCH (n:Function) RETURN n.id AS id ORDER BY id DESC LIMIT 3",
     "MATCH (n:Function) WHERE " + function_valid("n") + " RETURN n.id AS id ORDER BY id DESC LIMIT 3", true},
    {"top rows of a hop", "MATCH (a:Function)-[r:CALLS]->(b) RETURN a.id AS a, b.id AS b ORDER BY a, b LIMIT 4",
     "MATCH (a:Function)-[r:CALLS]->(b)" + kWhereHop + "RETURN a.id AS a, b.id AS b ORDER BY a, b LIMIT 4", true},
    {"optional match", "MATCH (a:Function) OPTIONAL MATCH (a)-[r:CALLS]->(b) RETURN a.id, b.id",
     "MATCH (a:Function) WHERE " + function_valid("a") + " OPTIONAL MATCH (a)-[r:CALLS]->(b) WHERE " +
         node_valid("b") + " AND " + calls_valid("r") + " RETURN a.id, b.id"},
    {"row-driven match", "MATCH (a:Function) WITH a MATCH (a)-[r:CALLS]->(b) RETURN a.id, b.id",
     "MATCH (a:Function) WITH a MATCH (a)-[r:CALLS]->(b)" + kWhereHop + "RETURN a.id, b.id"},
    {"count subquery", "MATCH (a:Function) RETURN a.id, COUNT { (a)-[:CALLS]->() } AS c",
     "MATCH (a:Function) WHERE " + function_valid("a") + " RETURN a.id, COUNT { (a)-[r:CALLS]->(b) WHERE " +
         node_valid("b") + " AND " + calls_valid("r") + " } AS c"},
    {"pattern predicate", "MATCH (a:Function) WHERE NOT (a)-[:CALLS]->() RETURN a.id",
     "MATCH (a:Function) WHERE " + function_valid("a") + " AND COUNT { (a)-[r:CALLS]->(b) WHERE " + node_valid("b") +
         " AND " + calls_valid("r") + " } = 0 RETURN a.id"},
    {"valid_at against the written bounds", "MATCH (n:Function) RETURN n.id",
     "MATCH (n:Function) WHERE valid_at(n, $t) RETURN n.id"},
    {"containment join", "MATCH (d:File), (f:Function) WHERE contains(d, f) RETURN d.id, f.id",
     "MATCH (d:File), (f:Function) WHERE contains(d, f) AND " + file_valid("d") + " AND " + function_valid("f") +
         " RETURN d.id, f.id"},
    {"containment join with a remainder",
     "MATCH (d:File), (f:Function) WHERE contains(d, f) AND f.name <> 'name0' RETURN d.id, f.id",
     "MATCH (d:File), (f:Function) WHERE contains(d, f) AND f.name <> 'name0' AND " + file_valid("d") + " AND " +
         function_valid("f") + " RETURN d.id, f.id"},
    {"containment join with a pattern in its remainder",
     "MATCH (d:File), (f:Function) WHERE contains(d, f) AND NOT (f)-[:CALLS]->() RETURN d.id, f.id",
     "MATCH (d:File), (f:Function) WHERE contains(d, f) AND " + file_valid("d") + " AND " + function_valid("f") +
         " AND COUNT { (f)-[r:CALLS]->(b) WHERE " + node_valid("b") + " AND " + calls_valid("r") +
         " } = 0 RETURN d.id, f.id"},
    {"containment join of centroids", "MATCH (a:File) MATCH (b:File) WHERE contains(a, centroid(b)) RETURN a.id, b.id",
     "MATCH (a:File) WHERE " + file_valid("a") + " MATCH (b:File) WHERE contains(a, centroid(b)) AND " +
         file_valid("b") + " RETURN a.id, b.id"},
    {"containment join of bound probes",
     "MATCH (g:Function)-[r:CALLS]->(f:Function) WITH DISTINCT f MATCH (d:File), (f:Function) WHERE contains(d, f) "
     "RETURN d.id, f.id",
     "MATCH (g:Function)-[r:CALLS]->(f:Function) WHERE " + function_valid("g") + " AND " + function_valid("f") +
         " AND " + calls_valid("r") + " WITH DISTINCT f MATCH (d:File), (f:Function) WHERE contains(d, f) AND " +
         file_valid("d") + " RETURN d.id, f.id"},
};

INSTANTIATE_TEST_SUITE_P(Statements, ValidTimeDifferential, ::testing::ValuesIn(kValidTimeStatements),
                         [](const auto& info) { return case_name(info.param.label); });

// valid_during written out: not empty, begun by $b, not ended before $a.
std::string function_during(const std::string& v) {
  return "(" + v + ".vf IS NULL OR " + v + ".vf <= $b) AND (" + v + ".vt IS NULL OR $a < " + v + ".vt) AND (" + v +
         ".vf IS NULL OR " + v + ".vt IS NULL OR " + v + ".vf < " + v + ".vt)";
}
std::string file_during(const std::string& v) {
  return "(" + v + ".opened IS NULL OR " + v + ".opened <= $b) AND (" + v + ".closed IS NULL OR $a <= " + v +
         ".closed) AND (" + v + ".opened IS NULL OR " + v + ".closed IS NULL OR " + v + ".opened <= " + v +
         ".closed)";
}
std::string calls_during(const std::string& r) {
  return "(" + r + ".since IS NULL OR " + r + ".since <= $b) AND (" + r + ".until IS NULL OR $a < " + r +
         ".until) AND (" + r + ".since IS NULL OR " + r + ".until IS NULL OR " + r + ".since < " + r + ".until)";
}
const std::vector<DifferentialCase> kValidityFunctionStatements = {
    {"valid_at of a function", "MATCH (n:Function) WHERE valid_at(n, $t) RETURN n.id",
     "MATCH (n:Function) WHERE " + function_valid("n") + " RETURN n.id"},
    {"valid_at of any node", "MATCH (n) WHERE valid_at(n, $t) RETURN n.id", "MATCH (n)" + kWhereNode + "RETURN n.id"},
    {"valid_at not", "MATCH (n:File) WHERE NOT valid_at(n, $t) RETURN n.id",
     "MATCH (n:File) WHERE NOT (" + file_valid("n") + ") RETURN n.id"},
    {"valid_at of a relationship", "MATCH (a)-[r:CALLS]->(b) WHERE valid_at(r, $t) RETURN a.id, b.id, id(r)",
     "MATCH (a)-[r:CALLS]->(b) WHERE " + calls_valid("r") + " RETURN a.id, b.id, id(r)"},
    {"valid_at across an undeclared relationship",
     "MATCH (d:File)-[r:DEFINES]->(f) WHERE valid_at(d, $t) AND valid_at(f, $t) RETURN d.id, f.id",
     "MATCH (d:File)-[r:DEFINES]->(f) WHERE " + file_valid("d") + " AND " + function_valid("f") + " RETURN d.id, f.id"},
    {"valid_at in a grouped aggregate",
     "MATCH (a:Function)-[r:CALLS]->(b) WHERE valid_at(a, $t) AND valid_at(r, $t) RETURN a.name AS n, count(*) AS c",
     "MATCH (a:Function)-[r:CALLS]->(b) WHERE " + function_valid("a") + " AND " + calls_valid("r") +
         " RETURN a.name AS n, count(*) AS c"},
    {"valid_at in a count subquery",
     "MATCH (a:Function) RETURN a.id, COUNT { (a)-[r:CALLS]->(b) WHERE valid_at(r, $t) AND valid_at(b, $t) } AS c",
     "MATCH (a:Function) RETURN a.id, COUNT { (a)-[r:CALLS]->(b) WHERE " + calls_valid("r") + " AND " +
         function_valid("b") + " } AS c"},
    {"valid_at in ordered top rows",
     "MATCH (a:Function)-[r:CALLS]->(b) WHERE valid_at(b, $t) RETURN a.id AS a, count(b) AS c ORDER BY c DESC, a "
     "LIMIT 3",
     "MATCH (a:Function)-[r:CALLS]->(b) WHERE " + function_valid("b") +
         " RETURN a.id AS a, count(b) AS c ORDER BY c DESC, a LIMIT 3",
     true},
    {"valid_during of a function", "MATCH (n:Function) WHERE valid_during(n, $a, $b) RETURN n.id",
     "MATCH (n:Function) WHERE " + function_during("n") + " RETURN n.id"},
    {"valid_during of a closed file", "MATCH (n:File) WHERE valid_during(n, $a, $b) RETURN n.id",
     "MATCH (n:File) WHERE " + file_during("n") + " RETURN n.id"},
    {"valid_during count of a relationship",
     "MATCH (a)-[r:CALLS]->(b) WHERE valid_during(r, $a, $b) RETURN count(r) AS c",
     "MATCH (a)-[r:CALLS]->(b) WHERE " + calls_during("r") + " RETURN count(r) AS c"},
    {"valid_at or a one-day valid_during",
     "MATCH (n:Function) WHERE valid_at(n, $t) OR valid_during(n, $b, $b) RETURN n.id",
     "MATCH (n:Function) WHERE (" + function_valid("n") + ") OR (" + function_valid_at("n", "$b") + ") RETURN n.id"},
    {"UNWIND count per instant",
     "UNWIND $instants AS t MATCH (n:Function) WHERE valid_at(n, t) RETURN t, count(n) AS c",
     "UNWIND $instants AS t MATCH (n:Function) WHERE " + function_valid_at("n", "t") + " RETURN t, count(n) AS c"},
    {"UNWIND count of a closed label",
     "UNWIND $instants AS t MATCH (n:File) WHERE valid_at(n, t) RETURN t, count(*) AS c",
     "UNWIND $instants AS t MATCH (n:File) WHERE " + file_valid_at("n", "t") + " RETURN t, count(*) AS c"},
    {"UNWIND rows with a residual",
     "UNWIND $instants AS t MATCH (n:Function) WHERE valid_at(n, t) AND n.name <> 'name0' RETURN t, n.id",
     "UNWIND $instants AS t MATCH (n:Function) WHERE " + function_valid_at("n", "t") +
         " AND n.name <> 'name0' RETURN t, n.id"},
    {"UNWIND joined rows then an aggregate",
     "UNWIND $instants AS t MATCH (n:Function) WHERE valid_at(n, t) WITH t, n.name AS name RETURN name, count(t) AS c",
     "UNWIND $instants AS t MATCH (n:Function) WHERE " + function_valid_at("n", "t") +
         " WITH t, n.name AS name RETURN name, count(t) AS c"},
};

INSTANTIATE_TEST_SUITE_P(Statements, ValidityFunctionDifferential, ::testing::ValuesIn(kValidityFunctionStatements),
                         [](const auto& info) { return case_name(info.param.label); });

// Switching a fusion off shows something only where the fusion runs: each fusion pass must rewrite some
// statement of the two tables above on some graph, except those whose shapes need embedding stores or text
// indexes, which these graphs do not hold.
TEST(ValidTimeDifferentialGraphs, EveryFusionRewritesSomeStatementOfTheTables) {
  const std::set<std::string> kNeedOtherStores = {"fuse_vector_score_order_limit", "fuse_text_bm25_order_limit"};
  std::set<std::string> fired;
  const param::QueryParams params = instant_params(3);
  for (std::size_t g = 0; g < kValidTimeShapes.size(); ++g) {
    const DirGraph graph = random_valid_time_graph(kValidTimeShapes[g]);
    const auto note = [&](const std::string& text) {
      planner::StatementOptions options;
      options.params = &params;
      auto plan = planner::plan_statement(graph, "EXPLAIN " + text, options, false, std::nullopt);
      ASSERT_TRUE(plan) << text << ": " << plan.error().message();
      fired.insert(plan->plan->optimizer_tags.begin(), plan->plan->optimizer_tags.end());
    };
    for (const DifferentialCase& c : kValidTimeStatements) note("FOR VALID_TIME AS OF $t " + c.as_of);
    for (const DifferentialCase& c : kValidityFunctionStatements) note(c.as_of);
  }
  for (const std::string& name : fusion_pass_names()) {
    if (kNeedOtherStores.contains(name)) continue;
    EXPECT_TRUE(fired.contains(name)) << name << " rewrote no statement of the tables";
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
