#include "graph/dir_graph/id_indices.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/id_index_persist.hpp"
#include "support/temp_dir.hpp"

// A graph's id index taking the id index file a save has just published: it serves the types the file
// holds from the file, and refuses a file that does not count what a loaded index counts.
namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;

// The unique ids 1..count, id i entered for node i.
IdIndex ids_up_to(std::uint32_t count) {
  IdIndex index;
  for (std::uint32_t i = 1; i <= count; ++i) index.try_emplace(Value::unique_id(i), i);
  return index;
}

class AdoptPublished : public ::testing::Test {
 protected:
  // The file of `types` (name, id count) written into the temporary directory and opened.
  storage::disk::SharedDiskIdIndex published(const std::vector<std::pair<std::string, std::uint32_t>>& types) {
    std::vector<storage::disk::IdIndexEntryBytes> entries;
    for (const auto& [name, count] : types) {
      entries.push_back(id_index_entry_bytes(names_.intern(name).value, ids_up_to(count)));
    }
    if (auto written = storage::disk::disk_id_index_write(dir_.path(), std::move(entries)); !written) {
      throw std::runtime_error(written.error().message);
    }
    auto opened = storage::disk::disk_id_index_open(dir_.path(), names_);
    if (!opened || !*opened) throw std::runtime_error("the written file does not open");
    return **opened;
  }

  tessel::testing::TempDir dir_;
  storage::StringInterner names_;
};

TEST_F(AdoptPublished, ServesTheFilesTypesFromItAndKeepsTheOthersLoaded) {
  IdIndices ids;
  ids.install("Item", ids_up_to(3));
  ids.install("Extra", ids_up_to(2));
  // Marked stale against the file it read before; the new file describes the type as it is now.
  ids.invalidate_type("Other");
  const auto extra = ids.get("Extra");
  const auto file = published({{"Item", 3}, {"Other", 5}});

  ASSERT_TRUE(ids.adopt_published(file).has_value());
  EXPECT_EQ(ids.published(), file);
  // Item is searched in the file now; Extra, which the file lacks, is the index loaded before.
  const auto item = ids.get("Item");
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->published(), nullptr);
  EXPECT_EQ(item->published()->file, file);
  EXPECT_EQ(item->find(Value::unique_id(3)), 3u);
  EXPECT_EQ(item->find(Value::unique_id(4)), std::nullopt);
  EXPECT_EQ(ids.get("Extra"), extra);
  EXPECT_TRUE(ids.has_type("Other"));
  EXPECT_EQ(ids.loaded_size("Other"), 5u);
  EXPECT_EQ(ids.current_types().size(), 3u);
}

TEST_F(AdoptPublished, RefusesAFileCountingOneIdMoreThanALoadedIndexAndChangesNothing) {
  IdIndices ids;
  ids.install("Item", ids_up_to(3));
  ids.invalidate_type("Other");
  const auto item = ids.get("Item");

  const auto adopted = ids.adopt_published(published({{"Item", 4}, {"Other", 5}}));
  ASSERT_FALSE(adopted.has_value());
  EXPECT_EQ(adopted.error(), "the published id index for type 'Item' differs from the live one");
  EXPECT_EQ(ids.published(), nullptr);
  EXPECT_EQ(ids.get("Item"), item);
  EXPECT_FALSE(ids.has_type("Other"));
  EXPECT_EQ(ids.current_types(), std::vector<std::string>{"Item"});
}

}  // namespace
}  // namespace tessel::graph::dir_graph
