#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "graph/io/container.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/portable_load.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/io/io_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One column section of 1,000 rows with an int64 and a string column, topology 10,000 bytes, section
// 5,000 bytes: graph rows 1,000 x (64 + 16 + 40) = 120,000; the largest section is the topology, so the
// transient term is 10,000 x 9 / 2 = 45,000.
metadata::FileMetadata calibration_metadata() {
  metadata::FileMetadata m;
  m.topology_compressed_size = 10'000;
  m.column_sections.push_back({"T", 5'000, 1'000, {{"a", "int64"}, {"b", "string"}}});
  return m;
}

TEST(LoadCeiling, EstimateFollowsTheCalibratedTerms) {
  metadata::FileMetadata m = calibration_metadata();
  LoadEstimate e = estimate_load_peak(m);
  EXPECT_EQ(e.graph_bytes, 120'000u);
  EXPECT_EQ(e.transient_bytes, 45'000u);
  EXPECT_EQ(e.index_rebuild_bytes, 0u);
  EXPECT_EQ(e.node_rows, 1'000u);
  m.property_index_keys.push_back({"T", "a"});
  e = estimate_load_peak(m);
  EXPECT_EQ(index_entry_bytes(m.column_sections, "T", std::vector<std::string>{"a"}), 10u);
  EXPECT_EQ(e.index_rebuild_bytes, 10'000u);
  EXPECT_EQ(e.declared_indexes, 1u);
  m.unique_constraint_keys.push_back({"T", {"a", "b"}});
  EXPECT_EQ(estimate_load_peak(m).index_rebuild_bytes, 10'000u + 1'000u * (72 + 16 + 48));
}

TEST(LoadCeiling, MessageShowsTheIndexTermOnlyWhenItIsBuilt) {
  metadata::FileMetadata m = calibration_metadata();
  m.property_index_keys.push_back({"T", "a"});
  const LoadEstimate e = estimate_load_peak(m);
  const std::string built = load_ceiling_message(e, 174'999, false);
  EXPECT_THAT(built, StartsWith("loading this .tsl is estimated to peak at 170 KB of memory, over the 170 KB ceiling "
                                "this load was given (LoadOptions::max_load_bytes / TESSEL_MAX_LOAD_MB). Nothing was "
                                "decompressed. Estimated terms: 117 KB for the graph's 1000 node rows and their "
                                "columns, 9 KB to rebuild the 1 declared index(es), and 43 KB held transiently"));
  EXPECT_THAT(built, HasSubstr("Two ways forward: raise the ceiling, or load with defer_index_rebuild"));
  const std::string deferred = load_ceiling_message(e, 164'999, true);
  EXPECT_THAT(deferred, HasSubstr("The index rebuild is already deferred, so the way forward is to raise the ceiling — "
                                  "what remains is the graph itself. "));
  EXPECT_THAT(deferred, ::testing::Not(HasSubstr("declared index(es)")));
}

TEST(LoadCeiling, LoadOverTheCeilingIsRefusedBeforeDecompressingAndOneAtTheCeilingPasses) {
  tessel::testing::TempDir dir;
  auto graph = testing::sample_graph();
  // Node references would add the rewrite's own state to the peak; this test is about the metadata estimate.
  testing::drop_node_ref_values(*graph);
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  const auto bytes = tessel::testing::read_file(dir / "g.tsl");
  auto checked = check_head_and_metadata(bytes, "v8");
  ASSERT_TRUE(checked.has_value());
  const LoadEstimate e = estimate_load_peak(checked->metadata);
  const std::uint64_t peak = e.graph_bytes + e.transient_bytes + e.index_rebuild_bytes;
  LoadOptions options;
  options.max_load_bytes = peak - 1;
  auto refused = load_graph_path(dir / "g.tsl", options);
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().message, StartsWith("loading this .tsl is estimated to peak at "));
  options.max_load_bytes = peak;
  EXPECT_TRUE(load_graph_path(dir / "g.tsl", options).has_value());
  options.max_load_bytes = peak - e.index_rebuild_bytes;
  options.defer_index_rebuild = true;
  EXPECT_TRUE(load_graph_path(dir / "g.tsl", options).has_value());
}

TEST(LoadCeiling, DiskModeRequestIsRefusedNamingTheStoredMode) {
  tessel::testing::TempDir dir;
  auto graph = testing::sample_graph();
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  LoadOptions options;
  options.storage_mode = StorageMode::Disk;
  auto refused = load_graph_path(dir / "g.tsl", options);
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().message, StartsWith("a 'memory' graph cannot be converted to disk mode in place"));
  EXPECT_EQ(refused.error().kind, IoErrorKind::InvalidInput);
}

struct EnvCase {
  std::string name;
  std::optional<std::string> max_mb;
  std::optional<std::string> defer;
  std::optional<std::uint64_t> ceiling;
  bool deferred;
};

void PrintTo(const EnvCase& c, std::ostream* out) { *out << c.name; }

class LoadOptionsFromEnv : public ::testing::TestWithParam<EnvCase> {};

TEST_P(LoadOptionsFromEnv, ReadsOrIgnoresTheVariables) {
  const EnvCase& c = GetParam();
  if (c.max_mb) ::setenv("TESSEL_MAX_LOAD_MB", c.max_mb->c_str(), 1);
  if (c.defer) ::setenv("TESSEL_DEFER_INDEX_REBUILD", c.defer->c_str(), 1);
  const LoadOptions options = LoadOptions::from_env();
  ::unsetenv("TESSEL_MAX_LOAD_MB");
  ::unsetenv("TESSEL_DEFER_INDEX_REBUILD");
  EXPECT_EQ(options.max_load_bytes, c.ceiling);
  EXPECT_EQ(options.defer_index_rebuild, c.deferred);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, LoadOptionsFromEnv,
    ::testing::Values(EnvCase{"Unset", std::nullopt, std::nullopt, std::nullopt, false},
                      EnvCase{"MegabytesWithBlanks", " 512 ", std::nullopt, 536'870'912ULL, false},
                      EnvCase{"PlusSign", "+1", std::nullopt, 1'048'576ULL, false},
                      EnvCase{"Negative", "-1", std::nullopt, std::nullopt, false},
                      EnvCase{"Fraction", "1.5", std::nullopt, std::nullopt, false},
                      EnvCase{"HugeSaturates", "17592186044416", std::nullopt, 18'446'744'073'709'551'615ULL, false},
                      EnvCase{"DeferYesAnyCase", std::nullopt, "YES", std::nullopt, true},
                      EnvCase{"DeferOff", std::nullopt, "off", std::nullopt, false},
                      EnvCase{"DeferUnknown", std::nullopt, "maybe", std::nullopt, false}),
    [](const auto& info) { return info.param.name; });

TEST(LoadDriver, SummarizedNamesListFiveThenCountTheRest) {
  EXPECT_EQ(summarize_names({"a", "b"}), "a, b");
  EXPECT_EQ(summarize_names({"a", "b", "c", "d", "e", "f", "g"}), "a, b, c, d, e, and 2 more");
}

}  // namespace
}  // namespace tessel::graph::io
