#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "builder/first_processors.hpp"
#include "builder/working_tree_build.hpp"
#include "graph/engine/graphs.hpp"
#include "source_paths.hpp"
#include "support/param_names.hpp"
#include "support/temp_dir.hpp"

// The whole build of a real directory of this repository, saved as `vantrel build` saves it, writes the same
// file byte for byte whether the build and the save run on one processor or on several: no node, property,
// relationship, section or frame depends on how the work was spread.
namespace vantrel::ingest {
namespace {

namespace fs = std::filesystem;

// The saved file of `tree`'s build with the build and the save narrowed to `processors`.
std::vector<std::uint8_t> saved_build(const fs::path& tree, unsigned processors, const fs::path& artifact) {
  test_threads::FirstProcessors narrowed(processors);
  TreeBuildRequest request;
  request.source = tree;
  auto built = build_working_tree(request);
  EXPECT_TRUE(built.has_value()) << built.error();
  if (!built) return {};
  tessel::graph::engine::SaveOptions options;
  options.threads = tessel::graph::engine::section_save_threads();
  auto saved = tessel::graph::engine::save_graph(*built, artifact, options);
  EXPECT_TRUE(saved.has_value()) << saved.error();
  return tessel::testing::read_file(artifact);
}

struct TreeAndProcessors {
  const char* tree;
  unsigned processors;
};

void PrintTo(const TreeAndProcessors& param, std::ostream* out) {
  *out << param.tree << " on " << param.processors << " processors";
}

class BuildOnProcessors : public ::testing::TestWithParam<TreeAndProcessors> {};

TEST_P(BuildOnProcessors, SavesTheFileOfOneProcessor) {
  const fs::path tree = fs::canonical(fs::path(VANTREL_SOURCE_DIR) / GetParam().tree);
  tessel::testing::TempDir dir;
  const std::vector<std::uint8_t> one = saved_build(tree, 1, dir / "one.tsl");
  // A real tree: enough rows that every stage and every section is spread over the threads it is given.
  ASSERT_GT(one.size(), 100000u);
  const std::vector<std::uint8_t> many = saved_build(tree, GetParam().processors, dir / "many.tsl");
  ASSERT_EQ(many.size(), one.size());
  EXPECT_TRUE(many == one);
}

INSTANTIATE_TEST_SUITE_P(Trees, BuildOnProcessors,
                         ::testing::Values(TreeAndProcessors{"ingest/src", 2}, TreeAndProcessors{"ingest/src", 8},
                                           TreeAndProcessors{"engine/src/graph", 4}),
                         [](const auto& info) {
                           return tessel::test_support::gtest_name(info.param.tree) + "_" +
                                  std::to_string(info.param.processors);
                         });

}  // namespace
}  // namespace vantrel::ingest
