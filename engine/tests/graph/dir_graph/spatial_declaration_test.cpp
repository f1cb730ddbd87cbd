/*
 * Checks how a spatial configuration is written as JSON and how it is stored for a node type. The
 * JSON cases compare exact text, so key order and escaping count. The merge test calls
 * merge_spatial_config repeatedly on one graph and reads the catalog after the changes.
 */
#include <gtest/gtest.h>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/spatial_declaration.hpp"
#include "graph_builder.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

SpatialConfig full_config() {
  SpatialConfig config;
  config.location = {{"lat", "lon"}};
  config.geometry = "wkt";
  // Start is listed before end, but the expected JSON has end first: points are written in key
  // order, not in the order given here.
  config.points = {{"start", {"x0", "y0"}}, {"end", {"x1", "y1"}}};
  config.shapes = {{"area", "polygon"}};
  return config;
}

struct JsonCase {
  const char* name;
  SpatialConfig config;
  std::optional<std::string> json;
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

class SpatialConfigJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(SpatialConfigJson, WritesTheSetKeysInTheirFixedOrder) {
  EXPECT_EQ(spatial_config_json(GetParam().config), GetParam().json);
}

SpatialConfig geometry_and_shapes() {
  SpatialConfig config;
  config.geometry = "g";
  // The quote in the shape's name must come out escaped, or the JSON would end its string early.
  config.shapes = {{"s\"q", "v"}};
  return config;
}

SpatialConfig invalid_text() {
  SpatialConfig config;
  // Neither byte can occur in valid UTF-8, so no JSON text can hold this value and the result is
  // empty.
  config.geometry = std::string("\xff\xfe");
  return config;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpatialConfigJson,
    ::testing::Values(
        JsonCase{"Empty", SpatialConfig{}, "{}"},
        JsonCase{"Full", full_config(),
                 R"({"location":["lat","lon"],"geometry":"wkt","points":{"end":["x1","y1"],"start":["x0","y0"]},)"
                 R"("shapes":{"area":"polygon"}})"},
        JsonCase{"UnsetKeysInBetweenAreLeftOut", geometry_and_shapes(), R"({"geometry":"g","shapes":{"s\"q":"v"}})"},
        JsonCase{"TextThatIsNotUtf8CannotBeWritten", invalid_text(), std::nullopt}),
    test_support::CaseName{});

TEST(MergeSpatialConfig, ReplacesThePreviousConfigurationWhole) {
  DirGraph g = DirGraph::new_empty();
  merge_spatial_config(g, "Place", full_config());
  merge_spatial_config(g, "Other", full_config());
  SpatialConfig replacement;
  replacement.geometry = "outline";
  // The replacement sets only geometry. Equality with it shows that the location, points and
  // shapes from before are gone, and Other must keep its own.
  merge_spatial_config(g, "Place", replacement);
  EXPECT_EQ(DirGraphBuilder::catalog(g).spatial_configs.at("Place"), replacement);
  EXPECT_EQ(DirGraphBuilder::catalog(g).spatial_configs.at("Other"), full_config());
  merge_spatial_config(g, "Place", SpatialConfig{});
  // An empty configuration is stored as an entry and does not delete the type's: at would throw if
  // the key were missing.
  EXPECT_EQ(DirGraphBuilder::catalog(g).spatial_configs.at("Place"), SpatialConfig{});
  // A configuration that cannot be written for the capture log is stored all the same.
  merge_spatial_config(g, "Place", invalid_text());
  EXPECT_EQ(DirGraphBuilder::catalog(g).spatial_configs.at("Place"), invalid_text());
}

}  // namespace
}  // namespace tessel::graph::dir_graph
