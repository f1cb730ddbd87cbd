/*
 * Compares a code graph held in memory with the same graph read back from a disk root, through a
 * text listing with one line per live node. Two tests use that listing: one right after the
 * reopen, one after a further save and load. The other two check that the loader refuses a
 * directory without its record and a generation whose metadata names another storage mode, each
 * with its exact message. A graph handle is reset before its root is loaded a second time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/io/file/columns_meta.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/node_view.hpp"
#include "support/disk_mode_graph.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;

// One line per live node: its number, type, id, title and properties by name; the whole listing of a graph.
std::vector<std::string> node_listing(const DirGraph& graph) {
  std::vector<std::string> lines;
  auto nodes = storage::storage_node_indices(graph.store.backend);
  while (const auto node = nodes.next()) {
    const auto view = storage::storage_node_view(graph.store.backend, *node);
    // An index without a view gives no line, so it looks the same as an index that was never
    // listed.
    if (!view) continue;
    std::string line = std::to_string(*node) + " " + std::string(graph.store.interner.resolve(view->record->node_type));
    const auto text = [](const std::optional<Value>& value) {
      return value ? datatypes::value_debug(*value) : std::string("-");
    };
    // A missing id or title reads as "-", so a lost value shows up as a difference in the text
    // instead of stopping the listing.
    line += " id=" + text(storage::node_view_id(*view).into_owned());
    line += " title=" + text(storage::node_view_title(*view).into_owned());
    std::vector<std::string> properties;
    for (const auto& [key, value] : storage::node_properties_entries(*view)) {
      properties.push_back(std::string(graph.store.interner.resolve(key)) + "=" + datatypes::value_debug(value));
    }
    // Properties may come in a different order from different stores, so they are sorted by text.
    // The node lines are not: two graphs match only if they also yield their nodes in the same
    // order.
    std::sort(properties.begin(), properties.end());
    for (const std::string& property : properties) line += " " + property;
    lines.push_back(std::move(line));
  }
  return lines;
}

TEST(DiskDirGraph, AReopenedRootHoldsEveryNodesIdTitleAndProperties) {
  const DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  const auto reopened = tessel::testing::reopened_disk_mode_graph(memory);
  ASSERT_NE(reopened.graph->store.backend.disk(), nullptr);
  const auto expected = node_listing(memory);
  // Two empty listings would compare equal and prove nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(node_listing(*reopened.graph), expected);
  // The properties came from the column files of the generation, not from memory.
  const auto current = storage::disk::read_current_generation(reopened.dir->path() / "graph");
  ASSERT_TRUE(current.has_value());
  EXPECT_TRUE(std::filesystem::exists(current->directory / "seg_000" / kColumnsMetaJson));
}

TEST(DiskDirGraph, SavingAReopenedGraphAgainKeepsItsNodes) {
  const DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  auto reopened = tessel::testing::reopened_disk_mode_graph(memory);
  auto saved = save_disk_dir_graph(*reopened.graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  reopened.graph.reset();
  auto again = load_disk_graph_dir(reopened.dir->path() / "graph");
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(node_listing(**again), node_listing(memory));
}

TEST(DiskDirGraph, ARootWithoutItsRecordIsRefused) {
  tessel::testing::TempDir dir;
  auto opened = load_disk_graph_dir(dir.path());
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message, "Directory does not contain a valid disk graph (missing disk_graph_meta.json)");
}

TEST(DiskDirGraph, AMetadataRecordOfAnotherStorageModeIsRefused) {
  const DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  const auto root = disk.dir->path() / "graph";
  disk.graph.reset();
  const auto current = storage::disk::read_current_generation(root);
  ASSERT_TRUE(current.has_value());
  const auto record = current->directory / "metadata.json";
  std::ifstream in(record);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto at = text.find("\"storage_mode\":\"disk\"");
  ASSERT_NE(at, std::string::npos);
  // 21 is the length of the searched text: 14 for the quoted key, 1 for the colon and 6 for the
  // quoted "disk".
  text.replace(at, 21, "\"storage_mode\":\"mapped\"");
  std::filesystem::remove(record);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the load reads it.
  std::ofstream(record) << text;
  auto opened = load_disk_graph_dir(root);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message,
            "disk graph metadata records storage mode 'mapped', but this is a disk-graph directory, whose only valid "
            "mode is 'disk'. Refusing to load a graph whose metadata contradicts its own layout \xE2\x80\x94 restore "
            "metadata.json from a backup or rebuild the graph.");
}

}  // namespace
}  // namespace tessel::graph::io
