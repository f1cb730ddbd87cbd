#include "graph/engine/engine.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "../languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/parser/parse_cache.hpp"
#include "graph/languages/cypher/planner/plan_cache.hpp"
#include "graph/parallel/query_pool.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::engine {
namespace {

using languages::cypher::statement::testing::build_code_graph;

TEST(Engine, EachEngineKeepsItsOwnCaches) {
  const auto graph = build_code_graph();
  Engine first;
  Engine second;
  const std::string text = "MATCH (f:Function) RETURN count(f) AS n";
  for (int run = 0; run < 3; ++run) {
    const auto result = first.query(graph, text, {});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    ASSERT_EQ(result->rows.size(), 1u);
  }
  EXPECT_EQ(first.resources().plan_caches->planned(), 1u);
  EXPECT_EQ(first.resources().parse_cache->parses(), 1u);
  EXPECT_EQ(second.resources().plan_caches->planned(), 0u);
  EXPECT_EQ(second.resources().parse_cache->size(), 0u);
  ASSERT_TRUE(second.query(graph, text, {}).has_value());
  EXPECT_EQ(second.resources().plan_caches->planned(), 1u);
  EXPECT_EQ(first.resources().plan_caches->planned(), 1u);
}

TEST(Engine, AQueryRunsOnItsOwnEnginesPoolWhateverTheOptionsHeld) {
  Engine engine(2);
  Engine other(3);
  QueryOptions options;
  options.engine = other.resources();
  const auto graph = build_code_graph();
  ASSERT_TRUE(engine.query(graph, "MATCH (c:Class) RETURN c.name AS name", options).has_value());
  EXPECT_EQ(engine.resources().plan_caches->planned(), 1u);
  EXPECT_EQ(other.resources().plan_caches->planned(), 0u);
  EXPECT_EQ(engine.resources().query_pool->width(), std::optional<std::size_t>(2));
}

TEST(Engine, AReadQueryRefusesAWriteWithTheEnginesText) {
  Engine engine;
  const auto graph = build_code_graph();
  const auto refused = engine.query(graph, "CREATE (n:Function {name: 'x'})", {});
  ASSERT_FALSE(refused.has_value());
  const auto* argument = refused.error().get_if<error::variant::Argument>();
  ASSERT_NE(argument, nullptr) << refused.error().message();
  EXPECT_EQ(argument->text, kReadWithMutationText);
}

struct HeadCase {
  std::string name;
  std::array<std::uint8_t, 4> head;
  bool graph;
};

void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class GraphFileHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(GraphFileHead, OnlyTheMagicDecides) {
  EXPECT_EQ(starts_like_graph_file(GetParam().head), GetParam().graph);
}

INSTANTIATE_TEST_SUITE_P(Heads, GraphFileHead,
                         ::testing::Values(HeadCase{"current", {'R', 'G', 'F', 8}, true},
                                           HeadCase{"older_version", {'R', 'G', 'F', 5}, true},
                                           HeadCase{"retired_version", {'R', 'G', 'F', 3}, true},
                                           HeadCase{"future_version", {'R', 'G', 'F', 200}, true},
                                           HeadCase{"other_magic", {'R', 'G', 'X', 8}, false},
                                           HeadCase{"text", {'d', 'e', 'f', ' '}, false}),
                         tessel::test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::engine
