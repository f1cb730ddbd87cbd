#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/storage/disk/id_index_file.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "support/disk_mode_graph.hpp"

using tessel::graph::dir_graph::DirGraphBuilder;

namespace tessel::graph::io {
namespace {
namespace disk_id_lookup_test {

using datatypes::Value;

constexpr int kBulk = 40'000;

// Bulk node i holds the text id "b<i>". A save publishes a type's ids only when no two nodes share one.
Value bulk_id(int i) { return Value::string("b" + std::to_string(i)); }

struct Opened {
  tessel::testing::DiskModeGraph disk;
  std::unique_ptr<dir_graph::DirGraph> graph;
};

// A disk root whose save published the Bulk ids as a text entry, opened afresh.
Opened opened_root() {
  dir_graph::SharedGraph graph = testing::sample_graph();
  for (int i = 0; i < kBulk; ++i) testing::add_node(*graph, "Bulk", bulk_id(i), Value::null());
  Opened out{tessel::testing::disk_mode_graph(*graph), nullptr};
  // A save publishes the id indexes the graph holds built.
  dir_graph::DuplicateIdCollector repeats;
  if (dir_graph::current_id_index(*out.disk.graph, "Bulk", &repeats) == nullptr) throw std::runtime_error("no Bulk index");
  if (auto saved = save_disk_dir_graph(*out.disk.graph); !saved) throw std::runtime_error(saved.error());
  out.disk.graph.reset();
  auto opened = load_disk_graph_dir(out.disk.dir->path() / "graph");
  if (!opened) throw std::runtime_error(opened.error().message);
  out.graph = std::move(*opened);
  return out;
}

std::optional<std::size_t> loaded_size(const dir_graph::DirGraph& graph) {
  return DirGraphBuilder::indexes(graph).id_indices.loaded_size("Bulk");
}

// The first lone lookup of an id on a disk graph opened afresh is answered by a scan of the type's id column,
// without decoding the type's published text entry into an index in memory; the lookups after it take the
// published entry. Every answer is the one the published entry gives.
TEST(DiskIdLookup, AFirstLoneLookupScansTheColumnInsteadOfDecodingThePublishedEntry) {
  const Opened reference = opened_root();
  const auto published = dir_graph::current_id_index(*reference.graph, "Bulk", nullptr);
  ASSERT_NE(published, nullptr);
  ASSERT_EQ(loaded_size(*reference.graph), std::size_t{kBulk});

  for (const Value& key : {Value::string("b39999"), Value::string("b0"), Value::string("b40000"), Value::int64(5)}) {
    const Opened root = opened_root();
    const dir_graph::DirGraph& graph = *root.graph;
    const auto entry = DirGraphBuilder::indexes(graph).id_indices.serving_entry("Bulk");
    ASSERT_TRUE(entry.has_value());
    ASSERT_EQ(entry->variant, storage::disk::IdIndexVariant::General);
    const std::vector<Value> keys{key};
    const std::vector<std::optional<storage::NodeIndex>> expected{published->find(key)};
    EXPECT_EQ(dir_graph::find_id_keys(graph, "Bulk", keys, dir_graph::IdLookups::One, nullptr), expected)
        << datatypes::value_to_text(key);
    EXPECT_EQ(loaded_size(graph), std::nullopt) << datatypes::value_to_text(key);
    EXPECT_EQ(dir_graph::find_id_keys(graph, "Bulk", keys, dir_graph::IdLookups::One, nullptr), expected)
        << datatypes::value_to_text(key);
    EXPECT_EQ(loaded_size(graph), std::size_t{kBulk}) << datatypes::value_to_text(key);
  }
}

}  // namespace disk_id_lookup_test
}  // namespace
}  // namespace tessel::graph::io
