/*
 * Checks density and centroid clustering first as plain functions over points and then through the
 * cluster() procedure in statements. For DBSCAN the data passes through two steps, a neighbour
 * search that lists the close points of each position and a labelling pass over those lists, while
 * k-means labels the points directly. Labels come back by input position, with -1 for noise. The
 * procedure tests compare rendered rows, so results and error texts are checked the same way.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "algorithm_test_support.hpp"
#include "graph/algorithms/point_clustering.hpp"
#include "graph/dir_graph/spatial_declaration.hpp"

namespace tessel::graph::algorithms::testing {
namespace {

using Labels = std::vector<std::int64_t>;

constexpr RunLimits kNoLimits{};

// Each value becomes a point with one coordinate, so distances are plain differences and the cases
// can be checked by hand.
FeaturePoints line(std::initializer_list<double> xs) {
  FeaturePoints points;
  for (const double x : xs) points.push_back({x});
  return points;
}

// A failure in either step turns into the single label 999, which no case expects, so it shows up
// as a mismatch. The braces build a list holding one 999, not 999 zeros.
Labels dbscan(const FeaturePoints& points, double eps, std::uint64_t min_points) {
  const auto neighbours = euclidean_neighbours(points, eps, kDefaultMaxNeighbourEntries, kNoLimits);
  if (!neighbours) return {999};
  const auto labels = dbscan_labels(*neighbours, min_points, kNoLimits);
  return labels ? *labels : Labels{999};
}

struct DbscanCase {
  std::string label;
  FeaturePoints points;
  double eps;
  std::uint64_t min_points;
  Labels expected;
};

void PrintTo(const DbscanCase& c, std::ostream* out) { *out << c.label; }

class Dbscan : public ::testing::TestWithParam<DbscanCase> {};

TEST_P(Dbscan, LabelsEveryPointInPositionOrder) {
  EXPECT_EQ(dbscan(GetParam().points, GetParam().eps, GetParam().min_points), GetParam().expected);
}

// The labels contain spaces, which test names do not allow, so the tests keep their default
// numbers and PrintTo shows the label. In the shared border case the point at 7 has only 3 and 11
// within 4.0, two neighbours where three are needed. With min_points 0 an isolated point has 0
// neighbours, which is already enough. In the discovery case 50 comes first, so 50 and 51 form
// cluster 0 although 0 and 1 are smaller.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dbscan,
    ::testing::Values(
        // The centre has exactly three other points at distance 1 (exactly eps); the point itself is not counted.
        DbscanCase{"exactly min_points neighbours make a core point", {{0, 0}, {1, 0}, {0, 1}, {-1, 0}}, 1.0, 3,
                   {0, 0, 0, 0}},
        DbscanCase{"one neighbour short leaves every point noise", {{0, 0}, {1, 0}, {0, 1}, {-1, 0}}, 1.0, 4,
                   {-1, -1, -1, -1}},
        // Point 0 is noise when first seen and becomes a border point once core point 1 reaches it.
        DbscanCase{"noise reached later becomes a border point", line({0, 1, 2, 3}), 1.0, 2, {0, 0, 0, 0}},
        // Point 4 (at 7) lies within eps of both groups but is not core: the group found first keeps it.
        DbscanCase{"a border point shared by two clusters goes to the first",
                   line({0, 1, 2, 3, 7, 11, 12, 13, 14}), 4.0, 3, {0, 0, 0, 0, 0, 1, 1, 1, 1}},
        DbscanCase{"min_points 0 makes each isolated point its own cluster", line({0, 10, 20}), 1.0, 0, {0, 1, 2}},
        DbscanCase{"points just beyond eps stay apart", line({0, 1.5, 3}), 1.0, 1, {-1, -1, -1}},
        DbscanCase{"clusters are numbered in order of discovery", line({50, 0, 51, 1}), 1.0, 1, {0, 1, 0, 1}}));

struct KmeansCase {
  std::string label;
  FeaturePoints points;
  std::uint64_t k;
  std::uint64_t max_iterations;
  Labels expected;
};

void PrintTo(const KmeansCase& c, std::ostream* out) { *out << c.label; }

class Kmeans : public ::testing::TestWithParam<KmeansCase> {};

TEST_P(Kmeans, LabelsEveryPointInPositionOrder) {
  const auto labels = kmeans_labels(GetParam().points, GetParam().k, GetParam().max_iterations, kNoLimits);
  // Stops the test on an error, so the dereference below is reached only with labels present.
  ASSERT_TRUE(labels) << labels.error();
  EXPECT_EQ(*labels, GetParam().expected);
}

// A cluster's number is the order in which its centre was seeded, not the order of the points. For
// the two separated groups the mean is 306 / 6 = 51, and 2 and 100 are both 49 away; the lower
// position wins, so 2 seeds cluster 0. The point farthest from it, 102, seeds cluster 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Kmeans,
    ::testing::Values(
        // Seeds: the point nearest the mean (10), then the farthest, lowest position on the tie (0), then 20.
        KmeansCase{"k above the point count gives one centre per point", line({0, 10, 20}), 5, 100, {1, 0, 2}},
        KmeansCase{"zero passes leave every point in cluster 0", line({0, 10, 20}), 3, 0, {0, 0, 0}},
        KmeansCase{"k 0 gives no labels", line({0, 10, 20}), 0, 100, {}},
        KmeansCase{"two separated groups", line({0, 1, 2, 100, 101, 102}), 2, 100, {0, 0, 0, 1, 1, 1}},
        // The second seed coincides with the first; the lower centre wins every tie, the other keeps no points.
        KmeansCase{"identical points share the first centre", line({5, 5, 5}), 2, 100, {0, 0, 0}},
        // Seeds at 0 (nearest the mean 4.5) and 9; the pass moves the centres to 1 and 8.
        KmeansCase{"centres move to their points' means", {{0, 0}, {1, 0}, {2, 0}, {7, 0}, {8, 0}, {9, 0}, {4, 0}},
                   2, 100, {0, 0, 0, 1, 1, 1, 0}}));

// The points are changed in place, column by column. The third column runs from -4 to 4, so 0
// becomes (0 + 4) / 8 = 0.5. The second has a range of zero, which cannot be divided by, and
// yields 0.
TEST(Rescale, MapsEachColumnOntoZeroToOneAndAConstantColumnToZero) {
  FeaturePoints points{{1, 7, -4}, {3, 7, 4}, {2, 7, 0}};
  rescale_min_max(points);
  EXPECT_EQ(points, (FeaturePoints{{0, 0, 0}, {1, 0, 1}, {0.5, 0, 0.5}}));
}

// Half a degree of latitude is about 55 km, a quarter about 28 km; a degree of longitude at 52 degrees north
// about 69 km.
TEST(GeodesicNeighbours, JoinPointsWithinTheRadiusInMetres) {
  // Each point is latitude, then longitude. Positions 0 and 1 and positions 1 and 3 are about 28
  // km apart and are joined; 0 and 3 are about 55 km apart, beyond the 50 km radius, although both
  // neighbour 1. Lists are symmetric and leave out the point itself.
  const std::vector<GeoPoint> points{{52.0, 13.0}, {52.25, 13.0}, {52.0, 14.0}, {52.5, 13.0}};
  const auto neighbours = geodesic_neighbours(points, 50'000, kDefaultMaxNeighbourEntries, kNoLimits);
  ASSERT_TRUE(neighbours) << neighbours.error();
  EXPECT_EQ(*neighbours, (PointNeighbours{{1}, {0, 3}, {}, {1}}));
  // At this latitude a millionth of a degree of longitude is about 7 cm and a ten-thousandth about
  // 7 m, so only the first two points fall within half a metre.
  const auto close = geodesic_neighbours({{52.0, 13.0}, {52.0, 13.000001}, {52.0, 13.0001}}, 0.5,
                                         kDefaultMaxNeighbourEntries, kNoLimits);
  ASSERT_TRUE(close) << close.error();
  EXPECT_EQ(*close, (PointNeighbours{{1}, {0}, {}}));
}

// The ceiling is inclusive: six entries pass with a ceiling of 6 and are refused with 5.
TEST(NeighbourCeiling, RefusesMoreCloseEntriesThanTheCeiling) {
  const FeaturePoints points = line({0, 0.1, 0.2});  // three close pairs, six entries
  EXPECT_TRUE(euclidean_neighbours(points, 1.0, 6, kNoLimits));
  const auto refused = euclidean_neighbours(points, 1.0, 5, kNoLimits);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "cluster(): more than 5 neighbour entries lie within eps (two per close pair); lower eps, match fewer "
            "nodes before the call, or use method: 'kmeans'");
  // Three coincident points also make six entries, so the geodesic search meets the same ceiling
  // at distance zero.
  const auto geodesic = geodesic_neighbours({{1, 1}, {1, 1}, {1, 1}}, 1.0, 5, kNoLimits);
  ASSERT_FALSE(geodesic);
  EXPECT_EQ(geodesic.error(), too_many_pairs_error(5));
}

// The inputs have only two or three points, so each routine has to look at its limits even on tiny
// work, not just after a large batch. One entry carries only a deadline, the other only a cancel
// flag, so each is tested alone.
TEST(ClusteringLimits, APassedDeadlineOrACancelFailsEveryRoutineWithTheTimeoutText) {
  const std::atomic<std::uint8_t> cancel{1};
  const std::vector<RunLimits> stopped{{std::chrono::steady_clock::now() - std::chrono::seconds(1), nullptr},
                                       {std::nullopt, &cancel}};
  const FeaturePoints points = line({0, 1, 2});
  for (const RunLimits& limits : stopped) {
    EXPECT_EQ(euclidean_neighbours(points, 1.0, 100, limits).error(), kProcedureTimeoutText);
    EXPECT_EQ(geodesic_neighbours({{0, 0}, {0, 1}}, 1.0, 100, limits).error(), kProcedureTimeoutText);
    // The neighbour lists are written by hand because the search that normally supplies them
    // already fails under these limits.
    EXPECT_EQ(dbscan_labels(PointNeighbours{{1}, {0}}, 1, limits).error(), kProcedureTimeoutText);
    EXPECT_EQ(kmeans_labels(points, 2, 10, limits).error(), kProcedureTimeoutText);
  }
}

// ---- the cluster() procedure ----

std::string int_cell(std::int64_t v) { return "Int64(" + std::to_string(v) + ")"; }
// The id here is the node's k property, as returned by the queries, not an internal node index.
std::string cluster_row(std::int64_t id, std::int64_t cluster) { return int_cell(id) + " | " + int_cell(cluster); }

// Nodes 1 and 2 are one apart, as are 3 and 4, while 6 is far from the rest. Node 5 has a text x,
// so a query that clusters on x drops it and five nodes remain.
constexpr std::string_view kFeatures =
    "CREATE (:P {k: 1, x: 0, y: 0}), (:P {k: 2, x: 1.0, y: 0}), (:P {k: 3, x: 10, y: 10}), "
    "(:P {k: 4, x: 11, y: 10}), (:P {k: 5, x: 'text', y: 0}), (:P {k: 6, x: 50, y: 50})";

// A statement that fails is expected as a single error line in rows, so successes and failures
// share one comparison.
struct ClusterCase {
  std::string label;
  std::string query;
  std::vector<std::string> rows;
};

void PrintTo(const ClusterCase& c, std::ostream* out) { *out << c.query; }

class ClusterProcedure : public ::testing::TestWithParam<ClusterCase> {};

TEST_P(ClusterProcedure, AnswersOverTheFeatureGraph) {
  EXPECT_EQ(answer(graph_of(kFeatures), GetParam().query), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClusterProcedure,
    ::testing::Values(
        ClusterCase{"dbscan over two properties keeps noise as -1 and drops a node without numbers",
                    "MATCH (n:P) CALL cluster({properties: ['x', 'y'], eps: 1.5, min_points: 1}) YIELD node, cluster "
                    "RETURN node.k, cluster",
                    {cluster_row(1, 0), cluster_row(2, 0), cluster_row(3, 1), cluster_row(4, 1), cluster_row(6, -1)}},
        ClusterCase{"properties written as a list literal in a string, method in mixed case",
                    "MATCH (n:P) CALL cluster({properties: \"['x', 'y']\", method: 'KMeans', k: 3}) "
                    "YIELD node, cluster AS c RETURN node.k, c",
                    {cluster_row(1, 2), cluster_row(2, 2), cluster_row(3, 0), cluster_row(4, 0), cluster_row(6, 1)}},
        ClusterCase{"normalize rescales before the radius is applied",
                    "MATCH (n:P) CALL cluster({properties: ['x'], eps: 0.05, min_points: 1, normalize: true}) "
                    "YIELD node, cluster RETURN node.k, cluster",
                    {cluster_row(1, 0), cluster_row(2, 0), cluster_row(3, 1), cluster_row(4, 1), cluster_row(6, -1)}},
        ClusterCase{"both node variables of a pattern are clustered, each node once in first-appearance order",
                    "MATCH (a:P {k: 3}), (b:P) WHERE b.k IN [1, 3] CALL cluster({properties: ['x'], method: 'kmeans', "
                    "k: 1}) YIELD node, cluster RETURN node.k, cluster",
                    {cluster_row(3, 0), cluster_row(1, 0)}},
        ClusterCase{"k 0 yields no rows and no error",
                    "MATCH (n:P) CALL cluster({properties: ['x'], method: 'kmeans', k: 0}) YIELD node, cluster "
                    "RETURN node.k",
                    {}},
        // Five rows, every one with n unbound: the incoming bindings are not carried over.
        ClusterCase{"a variable bound before the call is gone after it",
                    "MATCH (n:P) CALL cluster({properties: ['x'], method: 'kmeans', k: 1}) YIELD cluster "
                    "RETURN count(*), n",
                    {"Int64(5) | Null"}},
        ClusterCase{"no incoming rows fails even before the method is read",
                    "MATCH (n:Missing) CALL cluster({method: 'bogus'}) YIELD node RETURN node",
                    {execution_error("cluster() requires a preceding MATCH clause that binds nodes")}},
        ClusterCase{"rows without nodes fail the same way",
                    "UNWIND [1, 2] AS x CALL cluster({properties: ['x']}) YIELD node RETURN node",
                    {execution_error("cluster() requires a preceding MATCH clause that binds nodes")}},
        ClusterCase{"an unknown method is named in lower case",
                    "MATCH (n:P) CALL cluster({method: 'HDBSCAN', properties: ['x']}) YIELD node RETURN node",
                    {execution_error("Unknown clustering method 'hdbscan'. Available: dbscan, kmeans")}},
        ClusterCase{"no node with every property numeric",
                    "MATCH (n:P) CALL cluster({properties: ['x', 'z']}) YIELD node RETURN node",
                    {execution_error("No nodes have all required numeric properties: [\"x\", \"z\"]")}},
        ClusterCase{"an empty or number-only property list selects spatial mode",
                    "MATCH (n:P) CALL cluster({properties: [1, 2]}) YIELD node RETURN node",
                    {execution_error(std::string(
                        "No nodes have spatial data. Either configure spatial fields with set_spatial_config() or "
                        "provide explicit 'properties' parameter."))}}));

// Covers both sources of a position. Site 2 has its latitude as text and still counts, and the
// area stands at its centroid, latitude 52.5 and longitude 13.1. That is about 29 km from site 2
// but over 50 km from site 1, so 1, 2 and 5 form one cluster through site 2, while site 4 is too
// far from all of them and is noise.
TEST(ClusterProcedureSpatial, ReadsTheConfiguredCoordinatesAndGeometryCentroids) {
  DirGraph graph = graph_of(
      "CREATE (:Site {k: 1, lat: 52.0, lon: 13.0}), (:Site {k: 2, lat: '52.25', lon: 13}), "
      "(:Site {k: 3, lat: '52.5 ', lon: 13.0}), (:Site {k: 4, lat: 52.0, lon: 14.0}), "
      "(:Area {k: 5, shape: 'POLYGON((13 52.4, 13.2 52.4, 13.2 52.6, 13 52.6, 13 52.4))'}), "
      "(:Free {k: 6, latitude: 52.0, longitude: 13.0})");
  // The pair names the latitude property first, then the longitude. Both configurations have to be
  // merged before the queries run, since the query names no properties and relies on them.
  dir_graph::merge_spatial_config(
      graph, "Site", dir_graph::SpatialConfig{std::pair<std::string, std::string>{"lat", "lon"}, std::nullopt, {}, {}});
  dir_graph::merge_spatial_config(graph, "Area", dir_graph::SpatialConfig{std::nullopt, std::string("shape"), {}, {}});
  // Site 3's latitude has a trailing space and no geometry to fall back on; Free has no configuration.
  EXPECT_EQ(answer(graph,
                   "MATCH (n) CALL cluster({eps: 50000, min_points: 1}) YIELD node, cluster RETURN node.k, cluster"),
            (std::vector<std::string>{cluster_row(1, 0), cluster_row(2, 0), cluster_row(4, -1), cluster_row(5, 0)}));
  // Without eps the default radius does not join even sites 1 and 2, about 28 km apart. With
  // min_points 0 each point is then a cluster of its own instead of noise.
  EXPECT_EQ(answer(graph, "MATCH (n) CALL cluster({min_points: 0}) YIELD node, cluster RETURN node.k, cluster"),
            (std::vector<std::string>{cluster_row(1, 0), cluster_row(2, 1), cluster_row(4, 2), cluster_row(5, 3)}));
}

// The deadline is set on the whole statement here, not passed to a clustering routine.
TEST(ClusterProcedureLimits, APassedDeadlineFailsWithTheStatementTimeoutText) {
  languages::cypher::statement::ExecuteOptions options;
  options.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const auto answered =
      answer(graph_of(kFeatures), "MATCH (n:P) CALL cluster({properties: ['x']}) YIELD node RETURN node", options);
  // Ensures there is exactly one line before it is indexed. The check then looks for the error
  // prefix and a fragment, so the rest of the wording may change freely.
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_TRUE(answered[0].starts_with("error: ") && answered[0].find("timed out") != std::string::npos)
      << answered[0];
}

}  // namespace
}  // namespace tessel::graph::algorithms::testing
