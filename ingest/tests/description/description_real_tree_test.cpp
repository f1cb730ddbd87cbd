/*
 * Compares the figures given by the graph description functions with counts that Cypher queries
 * return for the same graph. A fixture prepares the graph for each source directory and offers a
 * helper that runs a query and extracts its one number. The test then works from the totals down
 * to node types, their properties and neighbours, goes on to connection types, and ends with the
 * source, connection and target triples, whose sum has to meet the edge total again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "builder/working_tree_build.hpp"
#include "graph/description/census.hpp"
#include "graph/description/connections.hpp"
#include "graph/description/node_type_profile.hpp"
#include "graph/description/property_stats.hpp"
#include "graph/description/schema_overview.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "source_paths.hpp"
#include "support/temp_dir.hpp"

// The description of the code graph of a real directory of this repository, built as `vantrel build` builds
// it, saved and loaded again: every count it states is recomputed with Cypher on the loaded graph.
namespace vantrel::ingest {
namespace {

namespace fs = std::filesystem;
namespace description = tessel::graph::description;
using tessel::graph::engine::Engine;
using tessel::graph::engine::Graph;

// A label or relationship type inside backticks, whatever characters it holds.
std::string backticked(std::string_view name) {
  // Doubles a backtick found in the name, which is how Cypher escapes one inside a quoted
  // identifier: a`b becomes `a``b`. Otherwise such a name would end the quoting early and break
  // the query.
  std::string out = "`";
  for (const char c : name) {
    out += c;
    if (c == '`') out += '`';
  }
  return out + "`";
}

class DescribedRealTree : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // `canonical` throws when the path does not exist, so a moved directory fails here and not
    // later as an empty graph.
    const fs::path source = fs::canonical(fs::path(VANTREL_SOURCE_DIR) / GetParam());
    TreeBuildRequest request;
    request.source = source;
    auto built = build_working_tree(request);
    // A fatal failure in SetUp keeps gtest from running the test body, which is why the body can
    // dereference `graph_` without a check.
    ASSERT_TRUE(built.has_value()) << built.error();
    // The saved file's lock sidecars go with the directory.
    saved_ = dir_ / "described.tsl";
    auto written = tessel::graph::engine::save_graph(*built, saved_);
    ASSERT_TRUE(written.has_value()) << written.error();
    auto opened = tessel::graph::engine::open_graph(saved_);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    graph_ = *opened;
  }

  // The single count a statement returns.
  std::uint64_t count_of(const std::string& text) {
    auto result = engine_.query(*graph_, text, {});
    EXPECT_TRUE(result.has_value()) << text << ": " << (result ? "" : result.error().message());
    // UINT64_MAX is a number no real count reaches, so the caller's comparison fails too. The
    // check above is an EXPECT because the fatal ASSERT macros cannot be used in a function that
    // returns a value.
    if (!result || result->rows.size() != 1 || result->rows[0].size() != 1) return UINT64_MAX;
    return static_cast<std::uint64_t>(result->rows[0][0].as_int64());
  }

  Engine engine_;
  tessel::testing::TempDir dir_;
  fs::path saved_;
  // Declared after `dir_` and so destroyed before it: this handle is released before the directory
  // of the saved file goes.
  Graph graph_;
};

TEST_P(DescribedRealTree, EveryStatedCountHoldsUnderCypher) {
  const auto& graph = *graph_;
  const description::SchemaOverview overview = description::schema_overview(graph);
  // Without these two checks an empty overview would let the loops below pass having compared
  // nothing.
  ASSERT_FALSE(overview.node_types.empty());
  ASSERT_FALSE(overview.connection_types.empty());
  // The stated node count leaves out TesselSkill and TesselRecipe nodes, so the query has to
  // exclude them as well. The edge count has no such exception.
  EXPECT_EQ(overview.node_count,
            count_of("MATCH (n) WHERE NOT n:TesselSkill AND NOT n:TesselRecipe RETURN count(n)"));
  EXPECT_EQ(description::visible_node_count(graph), overview.node_count);
  EXPECT_EQ(overview.edge_count, count_of("MATCH ()-[r]->() RETURN count(r)"));

  for (const auto& type : overview.node_types) {
    const std::string label = backticked(type.name);
    EXPECT_EQ(type.count, count_of("MATCH (n:" + label + ") RETURN count(n)")) << type.name;
    auto stats = description::node_type_property_stats(graph, type.name, description::kPropertyStatsMaxValues, false,
                                                       description::kPropertyStatsSampleSize);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    for (const auto& row : *stats) {
      // The `type` row has to cover all nodes of the type, so it is held against the type's own
      // count instead of being queried as a property.
      if (row.name == "type") {
        EXPECT_EQ(row.count, type.count);
        continue;
      }
      const std::string read = "n." + backticked(row.name);
      EXPECT_EQ(row.count, count_of("MATCH (n:" + label + ") WHERE " + read + " IS NOT NULL RETURN count(n)"))
          << type.name << "." << row.name;
      // An approximate distinct count may differ from the true one, so it is compared only for
      // exact rows; the number of non-null values is checked for both.
      if (!row.approximate) {
        EXPECT_EQ(row.distinct, count_of("MATCH (n:" + label + ") WHERE " + read + " IS NOT NULL RETURN count(DISTINCT " +
                                         read + ")"))
            << type.name << "." << row.name;
      }
    }
    const auto profile = description::node_type_profile(graph, type.name);
    ASSERT_TRUE(profile.has_value());
    // The entries count relationships, not distinct neighbours: two edges of one type to the same
    // node add 2.
    for (const auto& entry : profile->outgoing) {
      EXPECT_EQ(entry.count, count_of("MATCH (n:" + label + ")-[r:" + backticked(entry.connection_type) + "]->(m:" +
                                      backticked(entry.node_type) + ") RETURN count(r)"));
    }
    for (const auto& entry : profile->incoming) {
      EXPECT_EQ(entry.count, count_of("MATCH (n:" + label + ")<-[r:" + backticked(entry.connection_type) + "]-(m:" +
                                      backticked(entry.node_type) + ") RETURN count(r)"));
    }
  }

  for (const auto& connection : overview.connection_types) {
    const std::string rel = backticked(connection.name);
    EXPECT_EQ(connection.count, count_of("MATCH ()-[r:" + rel + "]->() RETURN count(r)")) << connection.name;
    // Adds up all pairs of listed source and target types; pairs without edges add 0. An endpoint
    // type missing from the lists leaves its edges out and the sum falls short. The equality also
    // relies on an endpoint matching just one listed label, as a node with two would be counted
    // twice.
    std::uint64_t between_listed = 0;
    for (const auto& source : connection.source_types) {
      for (const auto& target : connection.target_types) {
        between_listed +=
            count_of("MATCH (:" + backticked(source) + ")-[r:" + rel + "]->(:" + backticked(target) + ") RETURN count(r)");
      }
    }
    EXPECT_EQ(between_listed, connection.count) << connection.name << ": an endpoint type is missing";
  }

  // The single comparisons show that the reported triples are right, and the total shows that none
  // is missing.
  std::uint64_t triple_total = 0;
  for (const auto& triple : description::collect_type_connectivity(graph)) {
    EXPECT_EQ(triple.count, count_of("MATCH (:" + backticked(triple.src) + ")-[r:" + backticked(triple.conn) + "]->(:" +
                                     backticked(triple.tgt) + ") RETURN count(r)"));
    triple_total += triple.count;
  }
  EXPECT_EQ(triple_total, overview.edge_count);
}

// gtest allows only letters, digits and underscores in these names, and the second path has
// slashes, so the name is chosen by index. A third directory needs its own branch: it would
// otherwise be named `explore` too, and duplicate names are rejected.
INSTANTIATE_TEST_SUITE_P(Directories, DescribedRealTree, ::testing::Values("python", "engine/src/graph/explore"),
                         [](const auto& info) { return info.index == 0 ? std::string("python") : std::string("explore"); });

}  // namespace
}  // namespace vantrel::ingest
