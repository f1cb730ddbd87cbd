/*
 * Checks decimal rounding, UUID text and the random generators behind them. Rounding runs from a
 * table of exact doubles, including zeros whose sign matters and factors beyond the double range.
 * UUID text is built from fixed bits, so its output is exact, while the random draws are checked
 * only for range and distinctness, within one thread and across several.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graph/languages/cypher/executor/scalar_functions/numeric_rounding.hpp"
#include "graph/languages/cypher/executor/scalar_functions/utility_random.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

struct RoundingCase {
  // The number of decimal places; a negative one rounds left of the point, so -2 turns 1234.5 into
  // 1200.
  std::int64_t precision;
  double x;
  double want;
};
void PrintTo(const RoundingCase& c, std::ostream* os) { *os << "precision=" << c.precision << " x=" << c.x; }

class Rounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(Rounding, RoundsHalfAwayFromZeroThroughTheFloatProduct) {
  const RoundingCase& c = GetParam();
  const double got = round_to_precision(c.precision, c.x);
  // Equality treats 0.0 and -0.0 as the same, so this check alone would accept a lost sign for
  // -0.4.
  EXPECT_EQ(got, c.want);
  // A zero keeps the sign of x where the result is a zero.
  EXPECT_EQ(std::signbit(got), std::signbit(c.want));
}

constexpr double kTiny = 4.9406564584124654e-324;  // the smallest subnormal
// The largest finite double; at precision 2 the product with 100 overflows, and the value must
// come back unchanged.
constexpr double kHuge = 1.7976931348623157e308;

// The double nearest 1.005 lies slightly below it, so times 100 it falls short of 100.5 and rounds
// to 100, giving 1.0 and not 1.01.
INSTANTIATE_TEST_SUITE_P(Table, Rounding,
                         ::testing::Values(RoundingCase{0, 2.5, 3.0}, RoundingCase{0, -2.5, -3.0},
                                           RoundingCase{2, 1234.5678, 1234.57}, RoundingCase{-2, 1234.5, 1200.0},
                                           RoundingCase{-2, -1250.0, -1300.0}, RoundingCase{2, 1.005, 1.0},
                                           RoundingCase{0, -0.4, -0.0},
                                           // Beyond 10^308 the factor is applied in two steps: the smallest
                                           // subnormal times 10^323 is 0.494, which rounds to zero.
                                           RoundingCase{323, kTiny, 0.0}, RoundingCase{323, -kTiny, -0.0}, RoundingCase{320, 1.5e-310, 1.5e-310},
                                           // A product that leaves the finite range has nothing to round.
                                           RoundingCase{2, kHuge, kHuge},
                                           RoundingCase{324, 0.123, 0.123}, RoundingCase{-309, 5.0, 0.0},
                                           RoundingCase{-309, -5.0, -0.0}, RoundingCase{-308, 5e307, 0.0}));

TEST(Rounding, LeavesNonFiniteValuesAlone) {
  EXPECT_TRUE(std::isnan(round_to_precision(2, std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(round_to_precision(-5, std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

TEST(RandomUuid, PlacesTheBitsOfBothDrawsAndMarksVersionAndVariant) {
  // The version replaces four bits, so cdef becomes 4def; the variant replaces only the top two,
  // so fedc becomes bedc (1111 to 1011).
  EXPECT_EQ(uuid_v4_text(0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL), "01234567-89ab-4def-bedc-ba9876543210");
  EXPECT_EQ(uuid_v4_text(0, 0), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(uuid_v4_text(~0ULL, ~0ULL), "ffffffff-ffff-4fff-bfff-ffffffffffff");
}

TEST(RandomDraws, StayInTheUnitIntervalAndDiffer) {
  std::set<double> seen;
  for (int i = 0; i < 10000; ++i) {
    const double x = random_unit_interval();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    seen.insert(x);
  }
  // 53 random bits a draw: ten thousand draws that repeat would mean a stuck generator.
  EXPECT_EQ(seen.size(), 10000u);
}

TEST(RandomDraws, EachThreadHasItsOwnSeededState) {
  // Sized before any thread starts, so the references the threads hold stay valid, and each thread
  // writes only its own slot.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> firsts(4);
  std::vector<std::thread> threads;
  for (auto& slot : firsts) threads.emplace_back([&slot] { slot = random_u128(); });
  for (auto& t : threads) t.join();
  const std::set<std::pair<std::uint64_t, std::uint64_t>> distinct(firsts.begin(), firsts.end());
  // Threads starting from the same state would draw equal first pairs, and the set would shrink
  // below four.
  EXPECT_EQ(distinct.size(), firsts.size());
  for (const auto& [first, second] : firsts) EXPECT_NE(first, second);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
