#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "../../../features/temporal/valid_time_test_support.hpp"
#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/valid_time_declarations.hpp"

// The containment join planned as one fused clause must give exactly the rows of the two scans and the
// contains() filter. Random shapes and points on a small integer grid, each from a fixed seed, put many points
// on polygon edges and corners (which contains() leaves out), repeat shapes and points, and leave some bounds
// and coordinates null or unreadable.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;
using tessel::testing::declare_node_valid_time;

std::string rectangle(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  const auto p = [](std::int64_t x, std::int64_t y) { return std::to_string(x) + " " + std::to_string(y); };
  return "POLYGON((" + p(x0, y0) + "," + p(x1, y0) + "," + p(x1, y1) + "," + p(x0, y1) + "," + p(x0, y0) + "))";
}

// A rectangle, a triangle, a rectangle with a hole or two rectangles, on a 0..12 grid; sometimes null or not
// WKT at all.
Value random_shape(Draw& draw) {
  if (draw.one_in(9)) return Value::null();
  if (draw.one_in(15)) return Value::string("POLYGON((oops))");
  const std::int64_t x = draw.below(8), y = draw.below(8), w = 1 + draw.below(5), h = 1 + draw.below(5);
  switch (draw.below(4)) {
    case 0: return Value::string(rectangle(x, y, x + w, y + h));
    case 1:
      return Value::string("POLYGON((" + std::to_string(x) + " " + std::to_string(y) + "," + std::to_string(x + w) + " " +
                           std::to_string(y) + "," + std::to_string(x) + " " + std::to_string(y + h) + "," +
                           std::to_string(x) + " " + std::to_string(y) + "))");
    case 2: {
      if (w < 3 || h < 3) return Value::string(rectangle(x, y, x + w, y + h));
      const std::string outer = rectangle(x, y, x + w, y + h);
      const std::string hole = rectangle(x + 1, y + 1, x + 2, y + 2);
      return Value::string(outer.substr(0, outer.size() - 1) + "," + hole.substr(std::string("POLYGON").size() + 1));
    }
    default: {
      const std::string a = rectangle(x, y, x + w, y + h), b = rectangle(x + w + 1, y, x + w + 2, y + 1);
      return Value::string("MULTIPOLYGON((" + a.substr(7) + "),(" + b.substr(7) + "))");
    }
  }
}

// Whole and half grid coordinates, so that points fall inside, on edges and on corners.
Value coordinate(Draw& draw) {
  if (draw.one_in(12)) return Value::null();
  return Value::float64(static_cast<double>(draw.below(27)) / 2.0);
}

void add_typed_nodes(DirGraph& graph, std::string_view type, std::vector<std::string> columns,
                     std::vector<std::vector<Value>> rows) {
  auto added = mutation::add_nodes_batch(graph, frame_of(std::move(columns), std::move(rows)), std::string(type), "id",
                                         "id", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
}

dir_graph::SharedGraph random_spatial_graph(std::uint64_t seed, std::size_t regions, std::size_t cities) {
  Draw draw(seed);
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  std::vector<std::vector<Value>> region_rows, park_rows, city_rows;
  Value last_shape = Value::null();
  for (std::size_t i = 0; i < regions; ++i) {
    // One region in five repeats the previous shape.
    Value shape = draw.one_in(5) ? last_shape : random_shape(draw);
    last_shape = shape;
    region_rows.push_back({Value::string("r" + std::to_string(i)), shape, Value::int64(draw.below(10))});
    park_rows.push_back({Value::string("p" + std::to_string(i)), random_shape(draw), Value::boolean(draw.one_in(2))});
  }
  for (std::size_t i = 0; i < cities; ++i) {
    // A city in six shares the coordinates of the one before.
    if (i > 0 && draw.one_in(6)) {
      city_rows.push_back({Value::string("c" + std::to_string(i)), city_rows.back()[1], city_rows.back()[2],
                           Value::int64(draw.below(10))});
      continue;
    }
    city_rows.push_back({Value::string("c" + std::to_string(i)), coordinate(draw), coordinate(draw),
                         draw.one_in(8) ? Value::null() : Value::int64(draw.below(10))});
  }
  add_typed_nodes(graph, "Region", {"id", "wkt", "rank"}, std::move(region_rows));
  add_typed_nodes(graph, "Park", {"id", "wkt", "open"}, std::move(park_rows));
  add_typed_nodes(graph, "City", {"id", "lat", "lon", "pop"}, std::move(city_rows));
  declare_spatial_labels(graph, {"Region", "Park"}, {"City"});
  return graph_handle;
}

std::vector<const fused::SpatialJoin*> joins_of(const Plan& plan) {
  std::vector<const fused::SpatialJoin*> out;
  for (const PlanStep& c : plan.steps)
    if (const auto* join = c.as<fused::SpatialJoin>()) out.push_back(join);
  return out;
}

struct JoinCase {
  std::string label;
  std::string text;
};
void PrintTo(const JoinCase& c, std::ostream* out) { *out << c.text; }

struct SpatialGraphShape {
  std::uint64_t seed;
  std::size_t regions;
  std::size_t cities;
};
const std::vector<SpatialGraphShape> kSpatialShapes = {{1, 4, 30}, {2, 12, 80}, {3, 25, 200}, {4, 1, 40}, {5, 40, 300}};

class SpatialJoinDifferential : public ::testing::TestWithParam<JoinCase> {
 protected:
  static void SetUpTestSuite() {
    graphs_ = std::make_unique<std::vector<dir_graph::SharedGraph>>();
    for (const SpatialGraphShape& s : kSpatialShapes) {
      graphs_->push_back(random_spatial_graph(s.seed, s.regions, s.cities));
    }
  }
  static void TearDownTestSuite() {
    disk_graphs_.reset();
    graphs_.reset();
  }
  // The graphs saved as disk roots and opened again, made on first use.
  static const std::vector<tessel::testing::DiskModeGraph>& reopened_disk_graphs() {
    if (!disk_graphs_) {
      disk_graphs_ = std::make_unique<std::vector<tessel::testing::DiskModeGraph>>(
          tessel::testing::reopened_disk_mode_graphs(*graphs_));
    }
    return *disk_graphs_;
  }
  inline static std::unique_ptr<std::vector<dir_graph::SharedGraph>> graphs_;
  inline static std::unique_ptr<std::vector<tessel::testing::DiskModeGraph>> disk_graphs_;
};

TEST_P(SpatialJoinDifferential, FusedJoinGivesTheRowsOfTheNestedLoop) {
  const JoinCase& c = GetParam();
  std::size_t rows_seen = 0;
  for (std::size_t g = 0; g < graphs_->size(); ++g) {
    SCOPED_TRACE("graph seed " + std::to_string(kSpatialShapes[g].seed));
    const DirGraph& graph = *(*graphs_)[g];
    const Plan fused = planned(graph, c.text, Fusions::On);
    const Plan plain = planned(graph, c.text, Fusions::Off);
    // Without the fused clause the comparison would hold trivially.
    ASSERT_FALSE(joins_of(fused).empty()) << render_steps(fused.steps);
    ASSERT_TRUE(joins_of(plain).empty()) << render_steps(plain.steps);
    PlanRun want = run_plan_rows(graph, plain, kNoParams);
    rows_seen += want.rows.size();
    expect_same_rows(std::move(want), run_plan_rows(graph, fused, kNoParams), false);
  }
  // The graphs must hold containing pairs, or the comparison shows nothing.
  EXPECT_GT(rows_seen, 0U);
}

// Clause by clause every region is tested against every city, so the statement meets each node's geometry
// again and again through the node-geometry cache; without the cache each one is read from the graph anew.
TEST_P(SpatialJoinDifferential, NestedLoopGivesTheSameRowsWithoutTheNodeGeometryCache) {
  const JoinCase& c = GetParam();
  ExecuteOptions cached;
  cached.fusions_off = true;
  ExecuteOptions uncached = cached;
  uncached.node_geometry_cache_off = true;
  std::size_t rows_seen = 0;
  for (std::size_t g = 0; g < graphs_->size(); ++g) {
    SCOPED_TRACE("graph seed " + std::to_string(kSpatialShapes[g].seed));
    const std::vector<std::string> want = rows_of(*(*graphs_)[g], c.text, false, uncached);
    ASSERT_FALSE(!want.empty() && want.front().starts_with("<error")) << want.front();
    rows_seen += want.size();
    EXPECT_EQ(rows_of(*(*graphs_)[g], c.text, false, cached), want);
  }
  EXPECT_GT(rows_seen, 0U);
}

// On the same graphs saved as disk roots and opened again, the fused join and the nested loop, each planned on
// the disk graph, give the nested loop's rows in memory.
TEST_P(SpatialJoinDifferential, AReopenedDiskRootGivesTheRowsOfTheGraphInMemory) {
  const JoinCase& c = GetParam();
  std::size_t rows_seen = 0;
  for (std::size_t g = 0; g < graphs_->size(); ++g) {
    SCOPED_TRACE("graph seed " + std::to_string(kSpatialShapes[g].seed));
    const DirGraph& memory = *(*graphs_)[g];
    const DirGraph& disk = *reopened_disk_graphs()[g].graph;
    const PlanRun want = run_plan_rows(memory, planned(memory, c.text, Fusions::Off), kNoParams);
    rows_seen += want.rows.size();
    const Plan fused = planned(disk, c.text, Fusions::On);
    ASSERT_FALSE(joins_of(fused).empty()) << render_steps(fused.steps);
    expect_same_rows(want, run_plan_rows(disk, fused, kNoParams), false);
    expect_same_rows(want, run_plan_rows(disk, planned(disk, c.text, Fusions::Off), kNoParams), false);
  }
  EXPECT_GT(rows_seen, 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SpatialJoinDifferential,
    ::testing::ValuesIn(std::vector<JoinCase>{
        {"location", "MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN r.id, c.id"},
        {"roles from the call", "MATCH (c:City), (r:Region) WHERE contains(r, c) RETURN r.id, c.id"},
        {"remainder right", "MATCH (r:Region), (c:City) WHERE contains(r, c) AND c.pop > 3 RETURN r.id, c.id, c.pop"},
        {"remainder left", "MATCH (r:Region), (c:City) WHERE r.rank < c.pop AND contains(r, c) RETURN r.id, c.id"},
        {"centroid", "MATCH (r:Region), (p:Park) WHERE contains(r, centroid(p)) RETURN r.id, p.id"},
        {"two matches", "MATCH (r:Region) MATCH (p:Park) WHERE contains(r, centroid(p)) RETURN r.id, p.id"},
        {"two matches with middle where",
         "MATCH (r:Region) WHERE r.rank < 6 MATCH (p:Park) WHERE contains(r, centroid(p)) AND p.open RETURN r.id, p.id"},
        {"counted", "MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN r.id, count(c) AS n"},
        {"after unwind", "UNWIND [1, 2] AS k MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN k, r.id, c.id"},
        {"after a match that binds the probe",
         "MATCH (c:City) WHERE c.pop = 2 MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN c.id, r.id"},
        {"two joins", "MATCH (r:Region), (c:City) WHERE contains(r, c) WITH count(*) AS n MATCH (q:Region), (d:City) "
                      "WHERE contains(q, d) AND d.pop > n % 5 RETURN n, q.id, d.id"},
        // Conditions the push-down moved into the node patterns, and one written there, are the join's remainder.
        {"pushed range list and prefix",
         "MATCH (r:Region), (c:City) WHERE contains(r, c) AND c.pop >= 2 AND c.pop < 8 AND r.rank IN [0, 2, 4, 6, 8] "
         "AND c.id STARTS WITH 'c1' RETURN r.id, c.id, c.pop"},
        {"inline map and pushed equality",
         "MATCH (r:Region), (c:City {pop: 3}) WHERE contains(r, c) AND r.rank = 1 RETURN r.id, c.id"},
        {"pushed bound across two matches",
         "MATCH (r:Region) WHERE r.rank >= 4 MATCH (p:Park) WHERE p.open AND contains(r, centroid(p)) RETURN r.id, p.id"},
    }),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return case_name(info.param.label); });

struct FusionCase {
  std::string text;
  bool fused;
  std::string container_var = "";
  std::string probe_type = "";
  SpatialProbeKind kind = SpatialProbeKind::Location;
  bool remainder = false;
};
void PrintTo(const FusionCase& c, std::ostream* out) { *out << c.text; }

class SpatialJoinFusion : public ::testing::TestWithParam<FusionCase> {};

TEST_P(SpatialJoinFusion, FusesOnlyAPlainContainmentJoinBetweenReadyLabels) {
  static const dir_graph::SharedGraph graph_handle = random_spatial_graph(7, 3, 5);
  const DirGraph& graph = *graph_handle;
  const FusionCase& c = GetParam();
  const Plan plan = planned(graph, c.text, Fusions::On);
  const auto joins = joins_of(plan);
  if (!c.fused) {
    EXPECT_TRUE(joins.empty()) << render_steps(plan.steps);
    return;
  }
  ASSERT_EQ(joins.size(), 1U) << render_steps(plan.steps);
  EXPECT_EQ(joins[0]->container_var, c.container_var);
  EXPECT_EQ(joins[0]->probe_type, c.probe_type);
  EXPECT_EQ(joins[0]->probe_kind, c.kind);
  EXPECT_EQ(joins[0]->remainder.has_value(), c.remainder);
  // The WHERE clauses the join took in are gone.
  for (const PlanStep& clause : plan.steps) EXPECT_FALSE(clause.keeps<WhereClause>()) << render_steps(plan.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SpatialJoinFusion,
    ::testing::ValuesIn(std::vector<FusionCase>{
        {"MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN r, c", true, "r", "City"},
        {"MATCH (c:City), (r:Region) WHERE contains(r, c) RETURN r, c", true, "r", "City"},
        {"MATCH (r:Region), (c:City) WHERE contains(r, c) AND c.pop > 1 RETURN r", true, "r", "City",
         SpatialProbeKind::Location, true},
        {"MATCH (r:Region), (c:City) WHERE c.pop > 1 AND contains(r, c) RETURN r", true, "r", "City",
         SpatialProbeKind::Location, true},
        {"MATCH (r:Region), (p:Park) WHERE contains(r, centroid(p)) RETURN r", true, "r", "Park",
         SpatialProbeKind::Centroid},
        {"MATCH (r:Region) MATCH (p:Park) WHERE contains(r, centroid(p)) RETURN r", true, "r", "Park",
         SpatialProbeKind::Centroid},
        {"MATCH (r:Region) WHERE r.rank < 3 MATCH (p:Park) WHERE contains(r, centroid(p)) AND p.open RETURN r", true,
         "r", "Park", SpatialProbeKind::Centroid, true},
        // Conditions the push-down moved into the node patterns go to the remainder, and so does an inline map:
        // the fusion is kept.
        {"MATCH (r:Region) WHERE r.rank = 1 MATCH (p:Park) WHERE contains(r, centroid(p)) AND p.open RETURN r", true,
         "r", "Park", SpatialProbeKind::Centroid, true},
        {"MATCH (r:Region), (c:City) WHERE c.pop > 1 AND (c.pop < 5 AND contains(r, c)) RETURN r", true, "r", "City",
         SpatialProbeKind::Location, true},
        {"MATCH (r:Region {rank: 1}), (c:City) WHERE contains(r, c) RETURN r", true, "r", "City",
         SpatialProbeKind::Location, true},
        {"MATCH (r:Region), (c:City) WHERE contains(r, c) AND c.pop = 3 RETURN r", true, "r", "City",
         SpatialProbeKind::Location, true},
        {"MATCH (r:Region), (c:City) WHERE contains(r, c) AND c.pop IN [1, 2] AND c.id STARTS WITH 'c' RETURN r", true,
         "r", "City", SpatialProbeKind::Location, true},
        // Not fused: a condition made from the row, which the remainder cannot test before both nodes are bound.
        {"MATCH (x:City) WITH x.pop AS k MATCH (r:Region), (c:City {pop: k}) WHERE contains(r, c) RETURN r", false},
        // Not fused: nesting, other comparisons, a property argument, one variable twice.
        {"MATCH (r:Region), (c:City) WHERE c.pop + 0 > 1 AND (c.pop + 0 < 5 AND contains(r, c)) RETURN r", false},
        {"MATCH (r:Region), (c:City) WHERE contains(r, c) = true RETURN r", false},
        {"MATCH (r:Region), (c:City) WHERE NOT contains(r, c) RETURN r", false},
        {"MATCH (r:Region), (c:City) WHERE contains(r.wkt, c) RETURN r", false},
        {"MATCH (r:Region), (c:City) WHERE contains(r, r) RETURN r", false},
        // Not fused: labels without the geometry or location the join needs.
        {"MATCH (r:Region), (c:City) WHERE contains(r, centroid(c)) RETURN r", false},
        {"MATCH (c:City), (r:Region) WHERE contains(c, r) RETURN r", false},
        // Not fused: a location probe across two MATCH clauses.
        {"MATCH (r:Region) MATCH (c:City) WHERE contains(r, c) RETURN r", false},
        // Not fused: shapes the clause cannot carry.
        {"MATCH p = (r:Region), (c:City) WHERE contains(r, c) RETURN r", false},
        {"MATCH (r:Region)-[:IN]->(c:City) WHERE contains(r, c) RETURN r", false},
        {"MATCH (r), (c:City) WHERE contains(r, c) RETURN r", false},
        {"MATCH (r:Region), (c:City), (p:Park) WHERE contains(r, c) RETURN r", false},
        {"OPTIONAL MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN r", false},
    }));

TEST(SpatialJoin, TwoIndependentJoinsAreBothFused) {
  const dir_graph::SharedGraph graph_handle = random_spatial_graph(8, 3, 5);
  const DirGraph& graph = *graph_handle;
  const Plan plan =
      planned(graph,
              "MATCH (r:Region), (c:City) WHERE contains(r, c) WITH r, c MATCH (q:Region), (d:City) "
              "WHERE contains(q, d) RETURN r, c, q, d",
              Fusions::On);
  EXPECT_EQ(joins_of(plan).size(), 2U) << render_steps(plan.steps);
}

// Two overlapping regions around one city, a region with only a location, and a city on a region's edge.
dir_graph::SharedGraph hand_made_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  add_typed_nodes(graph, "Region", {"id", "wkt", "lat", "lon"},
                  {{Value::string("big"), Value::string(rectangle(0, 0, 10, 10)), Value::null(), Value::null()},
                   {Value::string("small"), Value::string(rectangle(2, 2, 6, 6)), Value::null(), Value::null()},
                   {Value::string("dot"), Value::null(), Value::float64(3.0), Value::float64(3.0)}});
  add_typed_nodes(graph, "City", {"id", "lat", "lon"},
                  {{Value::string("inside-both"), Value::float64(3.0), Value::float64(3.0)},
                   {Value::string("on-edge-of-small"), Value::float64(4.0), Value::float64(6.0)},
                   {Value::string("outside"), Value::float64(20.0), Value::float64(20.0)}});
  declare_spatial_labels(graph, {"Region"}, {"City"});
  return graph_handle;
}

TEST(SpatialJoin, OverlappingContainersEachGiveARowAndEdgesAreLeftOut) {
  const dir_graph::SharedGraph graph_handle = hand_made_graph();
  const DirGraph& graph = *graph_handle;
  const Plan plan = planned(graph, "MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN r.id, c.id", Fusions::On);
  ASSERT_EQ(joins_of(plan).size(), 1U);
  PlanRun run = run_plan_rows(graph, plan, kNoParams);
  ASSERT_EQ(run.error, "");
  std::sort(run.rows.begin(), run.rows.end());
  EXPECT_EQ(run.rows, (std::vector<std::string>{cells({S("big"), S("inside-both")}),
                                               cells({S("big"), S("on-edge-of-small")}),
                                               cells({S("small"), S("inside-both")})}));
}

TEST(SpatialJoin, AnEmptyContainerLabelGivesNoRows) {
  const dir_graph::SharedGraph graph_handle = hand_made_graph();
  DirGraph& graph = *graph_handle;
  declare_spatial_labels(graph, {"Province"}, {});
  fused::SpatialJoin join{"r", "c", "Province", "City", SpatialProbeKind::Location, std::nullopt};
  Plan plan;
  plan.steps.emplace_back(std::move(join));
  const PlanRun run = run_plan_rows(graph, plan, kNoParams);
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(run.rows.empty());
}

TEST(SpatialJoin, TheRowBudgetNamesTheJoin) {
  const dir_graph::SharedGraph graph_handle = random_spatial_graph(3, 25, 200);
  const DirGraph& graph = *graph_handle;
  const Plan plan = planned(graph, "MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN r.id", Fusions::On);
  ASSERT_EQ(joins_of(plan).size(), 1U);
  const PlanRun run = run_plan_rows(graph, plan, kNoParams, 3);
  EXPECT_NE(run.error.find("spatial join"), std::string::npos) << run.error;
}

// A containment join under a valid-time instant sees only the elements valid then: a city valid only in 2018 is
// not inside anything as of 2020, though the same statement without the instant finds it.
TEST(SpatialJoin, AStatementAsOfAnInstantSeesOnlyTheValidProbes) {
  using features::temporal::testing::date;
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  add_typed_nodes(graph, "Region", {"id", "wkt"}, {{Value::string("big"), Value::string(rectangle(0, 0, 10, 10))}});
  add_typed_nodes(graph, "City", {"id", "lat", "lon", "vf", "vt"},
                  {{Value::string("gone"), Value::float64(1.0), Value::float64(1.0), date(2018, 1, 1), date(2019, 1, 1)},
                   {Value::string("here"), Value::float64(2.0), Value::float64(2.0), date(2020, 1, 1), Value::null()}});
  declare_spatial_labels(graph, {"Region"}, {"City"});
  declare_node_valid_time(
      graph, "City",
      features::temporal::TemporalConfig{"vf", "vt", features::temporal::ValidityConvention::HalfOpen, std::nullopt,
                                         std::nullopt});
  const std::string join = "MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN r.id, c.id";
  ASSERT_EQ(joins_of(planned(graph, join, Fusions::On)).size(), 1U);
  EXPECT_EQ(rows_of(graph, "FOR VALID_TIME AS OF date('2020-06-01') " + join, false),
            (std::vector<std::string>{cells({S("big"), S("here")})}));
  EXPECT_EQ(rows_of(graph, "FOR VALID_TIME ALL " + join, false),
            (std::vector<std::string>{cells({S("big"), S("gone")}), cells({S("big"), S("here")})}));
}

// A statement that writes reads a node's shape afresh after changing it: no geometry is kept across its rows.
TEST(SpatialJoin, AWriteSeesTheShapeItSet) {
  const dir_graph::SharedGraph graph_handle = hand_made_graph();
  DirGraph& graph = *graph_handle;
  const auto result = write::execute_mut(
      graph,
      "MATCH (r:Region {id: 'big'}), (c:City {id: 'inside-both'}) WITH r, c, contains(r, c) AS before "
      "SET r.wkt = '" + rectangle(20, 20, 30, 30) + "' RETURN before, contains(r, c) AS after",
      ExecuteOptions{});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(shown_rows(*result), (std::vector<std::string>{cells({B(true), B(false)})}));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
