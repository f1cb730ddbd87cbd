#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "graph/storage/backend.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/disk_graph.hpp"
#include "tools/state.hpp"

namespace tessel::mcp::tools {
namespace {

// A scratch directory for one test, removed after it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "served-record-budget-XXXXXX").string();
    path_ = std::filesystem::canonical(::mkdtemp(pattern.data()));
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::size_t served_budget(const ServedGraphState& state) {
  const auto* disk = graph_backend(*state.active()->graph).disk();
  return disk != nullptr ? disk->record_budget : 0;
}

// The budget the server was started with reaches every disk-mode graph it serves: one it creates and one it
// opens; a server started without one serves the engine's own figure.
TEST(ServedRecordBudget, ReachesEveryDiskGraphServed) {
  const ScratchDir scratch;
  const auto root = scratch.path() / "graph";
  {
    ServedGraphState state;
    ASSERT_TRUE(state.reload_from_file(root, true, graph::engine::StorageMode::disk));
    EXPECT_EQ(served_budget(state), graph::storage::DiskGraph::kDefaultRecordBudget);
  }
  for (const std::size_t budget : {std::size_t{0}, std::size_t{48}}) {
    ServedGraphState state;
    state.keep_record_budget(budget);
    ASSERT_TRUE(state.load_file(root));
    EXPECT_EQ(served_budget(state), budget);
    ASSERT_TRUE(state.reload_from_file(scratch.path() / ("made-" + std::to_string(budget)), true,
                                       graph::engine::StorageMode::disk));
    EXPECT_EQ(served_budget(state), budget);
  }
}

}  // namespace
}  // namespace tessel::mcp::tools
