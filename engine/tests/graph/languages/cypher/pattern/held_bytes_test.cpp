#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/languages/cypher/pattern/match_context.hpp"

// Every list a pattern expansion holds at one time counts against one byte bound: the hop under way, the
// paths of a variable-length walk and, on the query pool, the matches of every start. A charge lasts as long
// as its owner, so a failed or finished expansion gives back what it held.
namespace tessel::graph::languages::cypher::pattern {
namespace {

constexpr std::uint64_t kBound = 1000;

const std::string kRefusal =
    "Query held more than 1000 bytes of intermediate results while executing MATCH expansion, the memory ceiling "
    "of each row set, list or string a statement builds. Narrow the query: add a LIMIT clause, anchor the pattern "
    "on fewer start nodes, bound variable-length relationships (e.g. [*1..3]) or aggregate before expanding "
    "further"
    ", or raise the ceiling with --max-intermediate-bytes BYTES.";

struct Step {
  std::size_t owner;     // which of the live owners charges
  std::uint64_t bytes;   // what it charges
  bool refused;          // whether the total then passes the bound
};

struct HeldCase {
  std::string name;
  std::size_t owners;
  std::vector<Step> steps;
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldBytesCharges : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldBytesCharges, SumEveryOwnerAgainstOneBoundAndEndWithTheirOwners) {
  const HeldCase& c = GetParam();
  executor::CypherExecutor ex;
  ex.budget.max_materialised_bytes = kBound;
  PatternMatcher m;
  m.ex = &ex;
  m.ceiling_label = "MATCH expansion";
  {
    // Copies of the matcher, as each start on the query pool gets one, share what is held.
    std::vector<PatternMatcher> copies(c.owners, m);
    std::vector<std::optional<HeldBytes>> owners(c.owners);
    for (std::size_t i = 0; i < c.owners; ++i) owners[i].emplace(copies[i]);
    for (const Step& step : c.steps) {
      const Status charged = owners[step.owner]->charge(copies[step.owner], step.bytes);
      if (step.refused) {
        ASSERT_FALSE(charged.has_value()) << "a charge of " << step.bytes << " was meant to pass the bound";
        EXPECT_EQ(charged.error(), kRefusal);
      } else {
        ASSERT_TRUE(charged.has_value()) << charged.error();
      }
    }
    EXPECT_FALSE(check_expansion_bytes(m, kBound + 1).has_value());
  }
  // With every owner gone, nothing is held: a list of the whole bound fits again.
  EXPECT_TRUE(check_expansion_bytes(m, kBound).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Charges, HeldBytesCharges,
    ::testing::Values(
        HeldCase{"OneOwnerUpToTheBound", 1, {{0, 600, false}, {0, 400, false}, {0, 1, true}}},
        HeldCase{"TwoOwnersTogether", 2, {{0, 600, false}, {1, 300, false}, {1, 101, true}}},
        HeldCase{"EveryStartOnThePool", 4, {{0, 250, false}, {1, 250, false}, {2, 250, false}, {3, 251, true}}}),
    [](const auto& info) { return info.param.name; });

TEST(HeldBytes, ReleaseGivesBackOnlyWhatTheOwnerCharged) {
  executor::CypherExecutor ex;
  ex.budget.max_materialised_bytes = kBound;
  PatternMatcher m;
  m.ex = &ex;
  HeldBytes other(m);
  ASSERT_TRUE(other.charge(m, 700).has_value());
  {
    HeldBytes held(m);
    ASSERT_TRUE(held.charge(m, 200).has_value());
    held.release(500);  // more than it charged: only its own 200 go back
    EXPECT_FALSE(check_expansion_bytes(m, 301).has_value());
    EXPECT_TRUE(check_expansion_bytes(m, 300).has_value());
  }
  EXPECT_TRUE(check_expansion_bytes(m, 300).has_value());
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::pattern
