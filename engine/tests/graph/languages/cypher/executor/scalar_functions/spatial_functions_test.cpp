/*
 * Evaluates spatial Cypher expressions through the engine's function library and checks values,
 * error texts and measures, then tests the two geometry caches directly. The tables go through
 * eval, which parses a text and runs it on its own executor with an empty row. The parsed geometry
 * cache belongs to an executor and is keyed by WKT text; it accepts new texts past its entry
 * ceiling. The node geometry cache is keyed by node number and split into shards, and a full shard
 * refuses new nodes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "../executor_test_support.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/node_geometry_cache.hpp"
#include "graph/languages/cypher/executor/parsed_geometry_cache.hpp"
#include "graph/languages/cypher/executor/scalar_functions/library.hpp"
#include "graph/languages/cypher/executor/scalar_functions/spatial_geometry.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using testing::expr_of;

// Builds a new executor for each call and passes an empty row, so the text can use only literals
// and functions, not variables.
EvalResult eval(std::string_view text) {
  CypherExecutor ex;
  ex.functions = &engine_scalar_functions();
  return expression::evaluate_expression(ex, expr_of(text), ResultRow{});
}

std::string shown_of(std::string_view text) { return testing::shown(eval(text)); }

struct SpatialCase {
  const char* text;
  Value want;
};
void PrintTo(const SpatialCase& c, std::ostream* os) { *os << c.text; }

class SpatialPredicates : public ::testing::TestWithParam<SpatialCase> {};

TEST_P(SpatialPredicates, AnswerThePlanarTestForEveryKindOfPair) {
  // Both sides are compared as debug text, which lets one table hold booleans, numbers, points,
  // strings and null.
  EXPECT_EQ(shown_of(GetParam().text), datatypes::value_debug(GetParam().want));
}

// A square of side 4 with a hole of side 1. The single quotes are part of the constant, so it can
// be joined straight into a call as a Cypher string.
constexpr const char* kHoled = "'POLYGON((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 2,1 1))'";


// WKT writes x before y, while point() and Value::point take latitude first. So the centroid of (0
// 0) and (2 4), at x 1 and y 2, is Value::point(2.0, 1.0), and point(2.0, 0.0) lies on the
// polygon's left edge, where x is 0. Points are compared exactly: 2.0000000000000004 is the next
// double after 2 and no longer intersects. A null container makes contains() false, whereas
// intersects() with a null is an error in the table below. Two squares sharing an edge unite into
// one ring.
INSTANTIATE_TEST_SUITE_P(
    Table, SpatialPredicates,
    ::testing::Values(
        // Multi-geometries and points on lines intersect like any other pair.
        SpatialCase{"intersects('MULTIPOLYGON(((0 0,2 0,2 2,0 2,0 0)))', 'POINT(1 1)')", Value::boolean(true)},
        SpatialCase{"intersects('LINESTRING(0 0,2 2)', 'POINT(1 1)')", Value::boolean(true)},
        SpatialCase{"intersects('MULTIPOINT((5 5),(1 1))', 'POLYGON((0 0,2 0,2 2,0 2,0 0))')", Value::boolean(true)},
        SpatialCase{"intersects('MULTILINESTRING((0 0,1 1),(5 0,5 9))', 'LINESTRING(0 9,9 0)')", Value::boolean(true)},
        SpatialCase{"intersects('MULTIPOLYGON(((0 0,1 0,1 1,0 1,0 0)))', 'MULTIPOLYGON(((5 5,6 5,6 6,5 6,5 5)))')",
                    Value::boolean(false)},
        SpatialCase{"intersects(point(1.0, 2.0), point(1.0, 2.0))", Value::boolean(true)},
        SpatialCase{"intersects(point(1.0, 2.0), point(1.0, 2.0000000000000004))", Value::boolean(false)},
        // Containment is strict: a hole or the boundary is outside.
        SpatialCase{"contains(" "'POLYGON((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 2,1 1))'" ", point(1.5, 1.5))",
                    Value::boolean(false)},
        SpatialCase{"contains('POLYGON((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 2,1 1))', point(3.0, 3.0))",
                    Value::boolean(true)},
        SpatialCase{"contains('POLYGON((0 0,4 0,4 4,0 4,0 0))', point(2.0, 0.0))", Value::boolean(false)},
        SpatialCase{"contains('MULTIPOLYGON(((0 0,4 0,4 4,0 4,0 0)),((10 10,11 10,11 11,10 10)))', "
                    "'POLYGON((1 1,2 1,2 2,1 1))')",
                    Value::boolean(true)},
        SpatialCase{"contains(null, point(1.0, 1.0))", Value::boolean(false)},
        SpatialCase{"geom_is_valid('POLYGON((0 0,2 2,2 0,0 2,0 0))')", Value::boolean(false)},
        SpatialCase{"centroid('MULTIPOINT((0 0),(2 4))')", Value::point(2.0, 1.0)},
        // A third ordinate is read and dropped.
        SpatialCase{"centroid('POINT Z (1 2 3)')", Value::point(2.0, 1.0)},
        SpatialCase{"point({x: 1, y: 2, crs: 'WGS-84'})", Value::point(2.0, 1.0)},
        SpatialCase{"point({latitude: 10, longitude: null})", Value::null()},
        SpatialCase{"geom_length('POINT(1 1)')", Value::float64(0.0)},
        SpatialCase{"distance(point(0.0, 0.0), 'POLYGON((-1 -1,1 -1,1 1,-1 1,-1 -1))')", Value::float64(0.0)},
        SpatialCase{"geom_buffer('LINESTRING(0 0,1 1)', 0)", Value::string("MULTIPOLYGON EMPTY")},
        SpatialCase{"geom_union('POLYGON((0 0,1 0,1 1,0 1,0 0))', 'POLYGON((1 0,2 0,2 1,1 1,1 0))')",
                    Value::string("MULTIPOLYGON(((0 0,0 1,1 1,2 1,2 0,1 0,0 0)))")}));

struct ErrorCase {
  const char* text;
  const char* message;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.text; }

class SpatialErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SpatialErrors, GiveTheExactText) {
  const EvalResult r = eval(GetParam().text);
  // The streamed text is evaluated only if the assertion fails, which is exactly when r holds a
  // value to dereference.
  ASSERT_FALSE(r.has_value()) << datatypes::value_debug(*r);
  EXPECT_EQ(r.error(), GetParam().message);
}

// The texts are matched whole, including the names they use: geom_buffer reports itself as
// buffer() and geom_convex_hull as convex_hull(). A z key is refused even when its value is null,
// although a null longitude makes the whole point null. In the srid case the cartesian crs stands
// for 7203, which conflicts with the 4326 written beside it.
INSTANTIATE_TEST_SUITE_P(
    Table, SpatialErrors,
    ::testing::Values(
        ErrorCase{"point({x: 1, y: 2})",
                  "point(): Cartesian points are not supported; Tessel points are WGS-84 (use latitude/longitude, or x/y "
                  "with crs: 'wgs-84')"},
        ErrorCase{"point({latitude: 1, longitude: 2, z: null})", "point(): 3D points are not supported"},
        ErrorCase{"point({latitude: 1, longitude: 2, srid: 4326, crs: 'cartesian'})",
                  "point(): srid 4326 does not match the crs's srid 7203"},
        ErrorCase{"point({lat: 1})", "point(): unknown key 'lat'; expected latitude/longitude or x/y, with an optional crs or srid"},
        ErrorCase{"point({})", "point(): missing 'latitude'"},
        ErrorCase{"point(null, 1.0)", "point(): lat must be numeric"},
        ErrorCase{"area(point(1.0, 1.0))", "area(): arg must be a polygon geometry, not a point"},
        ErrorCase{"area('POINT(1 1)')", "area() requires a polygon geometry"},
        ErrorCase{"area('LINESTRING(0 0,1 1)')", "area() requires a polygon geometry"},
        ErrorCase{"perimeter('MULTIPOINT((0 0),(1 1))')", "perimeter() requires a polygon or line geometry"},
        ErrorCase{"latitude(null)", "latitude() requires a Point argument"},
        ErrorCase{"geom_buffer('POINT(0 0)', -1)", "buffer(): negative distances are not supported"},
        ErrorCase{"geom_union('LINESTRING(0 0,1 1)', 'POLYGON((0 0,1 0,1 1,0 0))')",
                  "boolean ops require polygonal input \u2014 use buffer() to convert lines/points first"},
        ErrorCase{"geom_convex_hull([1, 2])", "expected a WKT string, Point, or spatial node/property"},
        ErrorCase{"geom_convex_hull('GEOMETRYCOLLECTION EMPTY')", "convex_hull(): no points to hull"},
        ErrorCase{"centroid('MULTIPOINT EMPTY')", "Could not calculate centroid for geometry"},
        ErrorCase{"intersects(null, 'POINT(1 1)')",
                  "spatial argument did not resolve to a geometry or point. Either pass column_types={'<col>': "
                  "'geometry'} (or 'location.lat'/'location.lon') during add_nodes(), or store the data under a "
                  "conventional property name (wkt_geometry, geometry, geom, or wkt for WKT; latitude+longitude or "
                  "lat+lon for points)."}));

TEST(SpatialMeasures, DistanceAlongTheEquatorIsTheSemiMajorAxisArc) {
  // On the equator the geodesic is the equator itself: a × Δλ.
  const double want = 6'378'137.0 * std::numbers::pi / 180.0 * 3.0;
  // The four-number form takes latitude and longitude in pairs, so this is 3 degrees along
  // latitude 0, about 333,958 metres.
  const EvalResult got = eval("distance(0.0, 10.0, 0.0, 13.0)");
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_NEAR(got->as_float64(), want, 1e-6);
  const EvalResult points = eval("distance(point(0.0, 10.0), point(0.0, 13.0))");
  ASSERT_TRUE(points.has_value()) << points.error();
  // Exact equality: the point form must arrive at the same double as the four-number form, not
  // merely a close one.
  EXPECT_EQ(points->as_float64(), got->as_float64());
}

TEST(SpatialMeasures, HolesCountInLengthAndAreaButNotInPerimeter) {
  // Records a failure and returns 0.0 instead of stopping, because a fatal assertion cannot be
  // used in a lambda that returns a value.
  const auto number = [](std::string_view text) {
    const EvalResult r = eval(text);
    EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error());
    return r ? r->as_float64() : 0.0;
  };
  const double outer_area = number("area('POLYGON((0 0,4 0,4 4,0 4,0 0))')");
  const double hole_area = number("area('POLYGON((1 1,2 1,2 2,1 2,1 1))')");
  EXPECT_NEAR(number(std::string("area(") + kHoled + ")"), outer_area - hole_area, 1e-3);
  const double outer_ring = number("perimeter('POLYGON((0 0,4 0,4 4,0 4,0 0))')");
  const double hole_ring = number("perimeter('POLYGON((1 1,2 1,2 2,1 2,1 1))')");
  // Only the outer ring is measured here, so the results must be identical; the length below adds
  // a second ring and is allowed a rounding tolerance.
  EXPECT_EQ(number(std::string("perimeter(") + kHoled + ")"), outer_ring);
  EXPECT_NEAR(number(std::string("geom_length(") + kHoled + ")"), outer_ring + hole_ring, 1e-6);
  // A degree square at the equator holds about 12,300 km²; the holed square is 15 of them.
  EXPECT_GT(hole_area, 1.2e10);
  // Areas are in square metres, so 12,300 km² is 1.23e10 and falls between the two bounds.
  EXPECT_LT(hole_area, 1.25e10);
}

TEST(SpatialText, UnreadableWktNamesTheReader) {
  // The misspelt keyword makes the text unreadable. Only the prefix is checked, since the rest of
  // the message is the reader's own wording.
  const EvalResult r = eval("geom_is_valid('POLYGONN((0 0,1 1))')");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("Invalid WKT: ")) << r.error();
}

TEST(ParsedGeometryCacheUse, ATextRepeatedAcrossRowsIsParsedOncePerStatement) {
  CypherExecutor ex;
  ex.functions = &engine_scalar_functions();
  // Parsed once and evaluated three times on one executor, as a statement does over its rows; a
  // new executor per row would hide any reuse.
  const auto expression = expr_of("contains('POLYGON((0 0,4 0,4 4,0 4,0 0))', point(1.0, 1.0))");
  for (int row = 0; row < 3; ++row) {
    const EvalResult r = expression::evaluate_expression(ex, expression, ResultRow{});
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(r->as_boolean());
  }
  // Only the polygon's text takes an entry; the point() argument is not WKT and adds none. The key
  // is the text without its Cypher quotes.
  EXPECT_EQ(ex.geometry_cache->size(), 1u);
  EXPECT_NE(ex.geometry_cache->find("POLYGON((0 0,4 0,4 4,0 4,0 0))"), nullptr);
}

TEST(ParsedGeometryCacheBound, NeverHoldsMoreThanItsCeiling) {
  ParsedGeometryCache cache;
  const Geometry g = point_geometry(1, 2);
  // Goes ten texts past the ceiling, each with a different key, so the cache has to make room.
  for (std::size_t i = 0; i < ParsedGeometryCache::kMaxEntries + 10; ++i) cache.insert("POINT(" + std::to_string(i) + " 0)", g);
  EXPECT_LE(cache.size(), ParsedGeometryCache::kMaxEntries);
  EXPECT_GT(cache.size(), 0u);
  // The newest text must be present, so a full cache gives up older entries and does not turn the
  // new one away.
  EXPECT_EQ(cache.find("POINT(" + std::to_string(ParsedGeometryCache::kMaxEntries + 9) + " 0)"), g);
  // A text larger than the byte ceiling is not kept at all.
  const std::string huge(ParsedGeometryCache::kMaxBytes + 1, ' ');
  // One byte over the whole byte ceiling, so no amount of eviction could make it fit.
  cache.insert(huge, g);
  EXPECT_EQ(cache.find(huge), nullptr);
}

// Nodes come from outside: a shard stops keeping nodes at its share of the entry and shape-text ceilings, and the
// nodes it keeps stay as first kept.
TEST(NodeGeometryCacheBound, AFullShardKeepsNothingMore) {
  NodeGeometryCache cache;
  const Geometry g = point_geometry(1, 2);
  constexpr std::size_t kPerShard = NodeGeometryCache::kMaxEntries / NodeGeometryCache::kShards;
  // Every node below falls in shard 0.
  const auto node = [](std::size_t i) { return static_cast<std::uint32_t>(i * NodeGeometryCache::kShards); };
  // The bound is inclusive, so this makes one insert more than the shard's share: node(kPerShard -
  // 1) is the last one kept and node(kPerShard) is refused. The shape size is given as 0 to leave
  // the byte ceiling out of it.
  for (std::size_t i = 0; i <= kPerShard; ++i) cache.insert(node(i), NodeGeometry{std::pair{1.0, 2.0}, g}, 0);
  ASSERT_TRUE(cache.find(node(kPerShard - 1)));
  EXPECT_EQ(cache.find(node(0))->shape, g);
  EXPECT_FALSE(cache.find(node(kPerShard)));
  // Another shard still keeps nodes, but not one whose shape text alone passes its byte share.
  cache.insert(1, NodeGeometry{std::nullopt, g}, NodeGeometryCache::kMaxBytes / NodeGeometryCache::kShards + 1);
  EXPECT_FALSE(cache.find(1));
  cache.insert(2, NodeGeometry{std::nullopt, g}, 100);
  ASSERT_TRUE(cache.find(2));
  // The node is found but has no location, which differs from a node that was not kept at all.
  EXPECT_FALSE(cache.find(2)->location);
}

// The shards are built by the first insert, which worker threads may make at the same time: every node any of
// them kept is found afterwards, and a find before any insert answers none.
TEST(NodeGeometryCacheBound, FirstInsertsFromManyThreadsAreAllKept) {
  NodeGeometryCache cache;
  // Nothing has been inserted yet, so this find runs before any shard exists.
  EXPECT_FALSE(cache.find(3));
  const Geometry g = point_geometry(1, 2);
  constexpr std::uint32_t kThreads = 8;
  constexpr std::uint32_t kNodesEach = 100;
  // Holds every worker until all eight have arrived, so that their first inserts overlap and
  // compete to build the shards.
  std::latch start(kThreads);
  std::vector<std::thread> workers;
  for (std::uint32_t t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      start.arrive_and_wait();
      // Each thread has its own range of nodes; thread 3 inserts 300 to 399. The 800 nodes and
      // their 10 bytes each must stay within the shards' shares, since a full shard would drop
      // some and fail the check below.
      for (std::uint32_t i = 0; i < kNodesEach; ++i) cache.insert(t * kNodesEach + i, NodeGeometry{std::nullopt, g}, 10);
    });
  // The workers use the cache, the geometry and the latch by reference, so they must finish before
  // the lookups and before those locals go out of scope.
  for (std::thread& w : workers) w.join();
  for (std::uint32_t node = 0; node < kThreads * kNodesEach; ++node) ASSERT_TRUE(cache.find(node)) << node;
}

}  // namespace

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
