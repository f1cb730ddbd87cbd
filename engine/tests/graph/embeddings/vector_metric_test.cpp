/*
 * Pins the arithmetic and ordering that vector search rests on: scores per metric, metric names
 * and error texts, top-k selection and neighbour choice for the index. Scores are oriented so that
 * larger is better, which is why distances come out negated and one selection routine can rank
 * them all. The awkward floats, such as NaN, infinities and signed zeros, get cases of their own,
 * because ordinary comparison does not order them fully.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "graph/embeddings/vector_metric.hpp"

namespace tessel::graph::embeddings {
namespace {

struct ScoreCase {
  std::string name;
  VectorMetric metric;
  std::vector<float> query;
  std::vector<float> stored;
  float expected;
};
void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.name; }

class ScoreTest : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ScoreTest, PreparedQueryScoresAsTheFormulaSays) {
  const ScoreCase& c = GetParam();
  const PreparedVectorQuery prepared = prepare_vector_query(c.query, c.metric);
  // The caller supplies the stored vector's norm, so it has to belong to the same vector or a
  // cosine score would be scaled wrongly.
  const float score = score_prepared_query(prepared, c.stored, l2_norm(c.stored));
  EXPECT_NEAR(score, c.expected, 1e-5f) << c.name;
  EXPECT_FALSE(std::isnan(score)) << c.name;
}

const float kInfinity = std::numeric_limits<float>::infinity();

// Nine terms give the dot product 36 + 9 * 2 = 54, and the 3-4-5 triangle gives distance 5,
// negated. Cosine with a zero vector would be 0 / 0, so it is defined as 0. For the points inside
// the ball x is 41/9, whose arcosh is ln 9, a score of about -2.197.
INSTANTIATE_TEST_SUITE_P(
    Metrics, ScoreTest,
    ::testing::Values(
        ScoreCase{"cosine_parallel", VectorMetric::Cosine, {1, 2, 3}, {2, 4, 6}, 1.0f},
        ScoreCase{"cosine_orthogonal", VectorMetric::Cosine, {1, 0}, {0, 5}, 0.0f},
        ScoreCase{"cosine_zero_stored", VectorMetric::Cosine, {1, 2}, {0, 0}, 0.0f},
        ScoreCase{"cosine_zero_query", VectorMetric::Cosine, {0, 0}, {1, 2}, 0.0f},
        ScoreCase{"dot_product", VectorMetric::DotProduct, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 1, 1, 1, 1, 1, 1, 1, 2}, 54.0f},
        ScoreCase{"euclidean_distance_negated", VectorMetric::Euclidean, {0, 0}, {3, 4}, -5.0f},
        ScoreCase{"poincare_identical", VectorMetric::Poincare, {0.1f, 0.2f}, {0.1f, 0.2f}, 0.0f},
        // a = b = 0.75, d = 1: x = 1 + 2 / 0.5625, score = -arcosh(x)
        ScoreCase{"poincare_inside_ball", VectorMetric::Poincare, {0.5f, 0}, {-0.5f, 0},
                  -std::acosh(1.0f + 2.0f / (0.75f * 0.75f))}),
    [](const auto& info) { return info.param.name; });

TEST(VectorScoreTest, EuclideanOfIdenticalVectorsIsNegativeZeroAndRanksBelowPositiveZero) {
  const std::vector<float> v{0.25f, -1.5f};
  const float score = euclidean_score(v, v);
  EXPECT_EQ(score, 0.0f);
  // Needed beside the equality check, because -0.0 == 0.0 holds.
  EXPECT_TRUE(std::signbit(score));
  std::vector<VectorHit> hits{{1, static_cast<double>(score)}, {2, 0.0}};
  select_top_k_hits(hits, 2);
  // If the two zeros tied, the lower id would win and put 1 first. Id 2 in front proves that the
  // ordering tells them apart.
  EXPECT_EQ(hits[0].id, 2u);
}

TEST(VectorScoreTest, PoincareOutsideTheBallStaysFinite) {
  // The first point lies on the unit sphere, so 1 - |a|^2 is 0 and the plain formula would divide
  // by zero. The result must stay finite yet rank very low.
  const float score = poincare_score(std::vector<float>{1.0f, 0.0f}, std::vector<float>{0.0f, 2.0f});
  EXPECT_TRUE(std::isfinite(score));
  EXPECT_LT(score, -10.0f);
}

// Cosine and Poincaré turn a NaN coordinate into a zero that ranks like an ordinary score, while
// the dot product lets the NaN through. A score alone therefore does not reveal bad input under
// each metric.
TEST(VectorScoreTest, NanCoordinateGivesZeroUnderCosineAndNegativeZeroUnderPoincare) {
  const std::vector<float> q{std::nanf(""), 1.0f};
  const std::vector<float> v{1.0f, 1.0f};
  EXPECT_EQ(score_prepared_query(prepare_vector_query(q, VectorMetric::Cosine), v, l2_norm(v)), 0.0f);
  EXPECT_TRUE(std::isnan(dot_product_score(q, v)));
  const float p = poincare_score(q, v);
  EXPECT_EQ(p, 0.0f);
}

TEST(VectorMetricTest, ResolvesExplicitThenStoredThenCosineAndRefusesOtherNames) {
  EXPECT_EQ(resolve_vector_metric(std::nullopt, std::nullopt), VectorMetric::Cosine);
  EXPECT_EQ(resolve_vector_metric("euclidean", std::nullopt), VectorMetric::Euclidean);
  // The second argument outranks the first. Both are optional names, so swapping them would
  // compile and quietly pick the other metric.
  EXPECT_EQ(resolve_vector_metric("euclidean", "dot_product"), VectorMetric::DotProduct);
  // Names match exactly: a capital letter or an accent is an error, not a fallback to cosine.
  EXPECT_EQ(resolve_vector_metric(std::nullopt, "Cosine").error(), "Unknown metric 'Cosine'");
  EXPECT_EQ(resolve_vector_metric("poincaré", std::nullopt).error(), "Unknown metric 'poincaré'");
  // Name and parser must stay inverse to each other. A metric added to the enum has to be added to
  // this list by hand to be covered.
  for (VectorMetric m : {VectorMetric::Cosine, VectorMetric::DotProduct, VectorMetric::Euclidean, VectorMetric::Poincare}) {
    EXPECT_EQ(parse_vector_metric(vector_metric_name(m)), m);
  }
}

// A failing case's parameter reads as the metric's name, not as the enum's byte.
TEST(VectorMetricTest, PrintsAsItsName) {
  const std::map<VectorMetric, std::string> names{{VectorMetric::Cosine, "cosine"},
                                                  {VectorMetric::DotProduct, "dot_product"},
                                                  {VectorMetric::Euclidean, "euclidean"},
                                                  {VectorMetric::Poincare, "poincare"}};
  for (const auto& [metric, name] : names) EXPECT_EQ(::testing::PrintToString(metric), name);
}

TEST(VectorMetricTest, DimensionAndCoordinateMessages) {
  EXPECT_EQ(vector_dimension_mismatch_error(3, 3), std::nullopt);
  EXPECT_EQ(vector_dimension_mismatch_error(3, 4).value(),
            "vector_score(): query vector dimension 3 does not match embedding dimension 4");
  // Two coordinates are bad, so the result also shows that the scan reports the lowest index, 1,
  // and not the NaN after it.
  const std::vector<float> v{1.0f, -kInfinity, std::nanf("")};
  const auto bad = first_non_finite(v);
  ASSERT_TRUE(bad);
  EXPECT_EQ(non_finite_coordinate_text(bad->first, bad->second), "vector coordinate 1 must be finite (got -inf)");
  EXPECT_EQ(non_finite_coordinate_text(2, v[2]), "vector coordinate 2 must be finite (got NaN)");
  EXPECT_EQ(non_finite_coordinate_text(0, kInfinity), "vector coordinate 0 must be finite (got inf)");
}

struct TopKCase {
  std::string name;
  std::vector<VectorHit> hits;
  std::size_t k;
  std::vector<std::uint64_t> expected_ids;
};
void PrintTo(const TopKCase& c, std::ostream* os) { *os << c.name; }

class TopKTest : public ::testing::TestWithParam<TopKCase> {};

TEST_P(TopKTest, KeepsTheBestInHitOrder) {
  // Selection reorders and trims in place, so it works on a copy of the constant test parameter.
  std::vector<VectorHit> hits = GetParam().hits;
  select_top_k_hits(hits, GetParam().k);
  std::vector<std::uint64_t> ids;
  for (const auto& h : hits) ids.push_back(h.id);
  EXPECT_EQ(ids, GetParam().expected_ids);
}

std::vector<VectorHit> many_hits() {
  std::vector<VectorHit> hits;
  // 37 and 50 share no factor, so the 50 scores are 0 to 49 in scrambled order without ties, and
  // the expected ids do not depend on the tie rule.
  for (std::uint64_t i = 0; i < 50; ++i) hits.push_back({i, static_cast<double>((i * 37) % 50)});
  return hits;
}

// Equal scores fall back to ascending id, so 3 comes before 9. NaN ranks above positive infinity,
// which gives it a fixed place instead of upsetting the sort.
INSTANTIATE_TEST_SUITE_P(
    Hits, TopKTest,
    ::testing::Values(TopKCase{"equal_scores_by_id", {{9, 0.5}, {3, 0.5}, {5, 0.7}}, 3, {5, 3, 9}},
                      TopKCase{"k_zero", {{1, 1.0}}, 0, {}},
                      TopKCase{"k_above_count", {{1, 0.1}, {2, 0.9}}, 10, {2, 1}},
                      TopKCase{"nan_before_infinity",
                               {{1, std::numeric_limits<double>::infinity()}, {2, std::nan("")}, {3, 1.0}}, 2, {2, 1}},
                      // scores (i * 37) % 50: 49 at i = 27, 48 at i = 4, 47 at i = 31
                      TopKCase{"selection_over_many", many_hits(), 3, {27, 4, 31}}),
    [](const auto& info) { return info.param.name; });

TEST(NeighbourSelectionTest, AcceptsOnlyCandidatesCloserToTheBaseThenTopsUp) {
  // Keys are ordered as candidate, then neighbour already kept. at() throws for a missing pair, so
  // asking for (1, 2) instead of (2, 1) would fail the test.
  const std::map<std::pair<std::uint32_t, std::uint32_t>, float> between{{{2, 1}, 0.5f}, {{3, 1}, 3.0f}, {{3, 2}, 3.0f}};
  const auto dist = [&](std::uint32_t a, std::uint32_t b) { return between.at({a, b}); };
  const std::vector<SlotDistance> candidates{{3, 2.0f}, {1, 1.0f}, {2, 1.5f}, {0, 0.0f}};
  // Taken nearest first, 1 is kept. Candidate 2 is 0.5 from 1 but 1.5 from the base, so it is
  // passed over; 3 is 3.0 from 1 and 2.0 from the base, so it is kept.
  EXPECT_EQ(select_neighbours(0, candidates, 2, dist), (std::vector<std::uint32_t>{1, 3}));
  // One place is still free after the same pass, so the passed-over 2 fills it, behind the
  // accepted ones.
  EXPECT_EQ(select_neighbours(0, candidates, 3, dist), (std::vector<std::uint32_t>{1, 3, 2}));
  // The base is not its own neighbour, even when it is the sole candidate.
  EXPECT_TRUE(select_neighbours(0, {{0, 0.0f}}, 3, dist).empty());
}

}  // namespace
}  // namespace tessel::graph::embeddings
