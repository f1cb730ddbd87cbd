#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "server/core/fit_search.hpp"

namespace ferrule::core {
namespace {

struct SearchCase {
  std::string name;
  std::uint64_t top;
  std::function<std::uint64_t(std::uint64_t)> size;  // grows with the step
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class LargestFittingStep : public ::testing::TestWithParam<SearchCase> {};

// At every budget from the smallest that step 0 fits to past the largest size, the search answers the largest
// fitting step (found here by walking every step), asks only for steps in range and never twice, asks after a
// fit only for larger steps, and asks for no more than a few times the probes of a bisection.
TEST_P(LargestFittingStep, FindsTheLargestStepThatFitsAtEveryBudget) {
  const SearchCase& c = GetParam();
  const std::uint64_t bisection = std::bit_width(c.top + 1);
  for (std::uint64_t budget = c.size(0); budget <= c.size(c.top) + 40; budget += 7) {
    std::uint64_t expected = 0;
    for (std::uint64_t step = 0; step <= c.top; ++step) {
      if (c.size(step) <= budget) expected = step;
    }
    std::set<std::uint64_t> asked;
    std::uint64_t last_fit = 0;
    const std::uint64_t found = largest_fitting_step(c.top, budget, c.size(0), 32, [&](std::uint64_t step) {
      EXPECT_GT(step, 0u);
      EXPECT_LE(step, c.top);
      EXPECT_TRUE(asked.insert(step).second) << "step " << step << " asked twice";
      EXPECT_GT(step, last_fit);
      const std::uint64_t size = c.size(step);
      if (size <= budget) last_fit = step;
      return size;
    });
    ASSERT_EQ(found, expected) << "budget " << budget;
    ASSERT_EQ(last_fit, expected) << "budget " << budget;
    ASSERT_LE(asked.size(), 3 * bisection + 2) << "budget " << budget;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargestFittingStep,
    ::testing::Values(
        SearchCase{"one_byte_per_excerpt_byte", 512, [](std::uint64_t s) { return 1500 + 32 * s; }},
        // Whole rows of about 130 bytes: the size stays put for four steps, then jumps by a row.
        SearchCase{"rows_in_plateaus", 512, [](std::uint64_t s) { return 4000 + 130 * (s * 32 * 1.45 / 130); }},
        SearchCase{"steeper_than_the_first_aim", 300, [](std::uint64_t s) { return 900 + 80 * s; }},
        SearchCase{"growing_faster_further_on", 400,
                   [](std::uint64_t s) { return 2000 + 10 * s + static_cast<std::uint64_t>(0.2 * s * s); }},
        SearchCase{"growing_slower_further_on", 400,
                   [](std::uint64_t s) { return 2000 + static_cast<std::uint64_t>(900 * std::sqrt(s)); }},
        SearchCase{"flat_then_one_jump", 128, [](std::uint64_t s) { return s < 100 ? 5000 : 9000; }},
        SearchCase{"a_range_of_one", 1, [](std::uint64_t s) { return 100 + 50 * s; }},
        SearchCase{"an_empty_range", 0, [](std::uint64_t) { return 100; }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ferrule::core
