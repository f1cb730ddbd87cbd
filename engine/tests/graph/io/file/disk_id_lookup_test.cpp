#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/storage/disk/id_index_file.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "support/disk_mode_graph.hpp"

namespace tessel::graph::io {
namespace {
namespace disk_id_lookup_test {

using datatypes::Value;

constexpr int kBulk = 40'000;

// Bulk node i holds the text id "b<i>". A save publishes a type's ids only when no two nodes share one.
Value bulk_id(int i) { return Value::string("b" + std::to_string(i)); }

struct Opened {
  tessel::testing::DiskModeGraph disk;
  std::shared_ptr<dir_graph::DirGraph> graph;
};

// A disk root whose save published the Bulk ids (and `extra` as one more Bulk node), opened afresh.
Opened opened_root(const std::optional<Value>& extra) {
  dir_graph::SharedGraph graph = testing::sample_graph();
  for (int i = 0; i < kBulk; ++i) testing::add_node(*graph, "Bulk", bulk_id(i), Value::null());
  if (extra) testing::add_node(*graph, "Bulk", *extra, Value::null());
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
  return graph_id_indices(graph).loaded_size("Bulk");
}

struct PublishedCase {
  const char* name;
  // One more Bulk id beside the plain texts, which decides the entry's variant.
  std::optional<Value> extra;
  storage::disk::IdIndexVariant variant;
};
void PrintTo(const PublishedCase& c, std::ostream* os) { *os << c.name; }

class DiskIdLookup : public ::testing::TestWithParam<PublishedCase> {};

// Plain text ids are published sorted and searched in the mapping, so the first lone lookup on a disk graph
// opened afresh is answered by the file's entry, with nothing built in memory. An entry of mixed ids must be
// decoded into an index in memory: a first lone lookup scans the type's id column instead, and the lookups
// after it take the published entry. Every answer is the one the published entry gives.
TEST_P(DiskIdLookup, AFirstLoneLookupIsAnsweredWithoutAnIndexBuiltInMemory) {
  const PublishedCase& c = GetParam();
  const std::size_t count = kBulk + (c.extra ? 1 : 0);
  const Opened reference = opened_root(c.extra);
  const auto published = dir_graph::current_id_index(*reference.graph, "Bulk", nullptr);
  ASSERT_NE(published, nullptr);
  ASSERT_EQ(loaded_size(*reference.graph), count);

  const bool in_place = c.variant != storage::disk::IdIndexVariant::General;
  std::vector<Value> keys_tried{Value::string("b39999"), Value::string("b0"), Value::string("b40000"),
                                Value::string("b"), Value::string(""), Value::int64(5)};
  if (c.extra) keys_tried.push_back(*c.extra);
  for (const Value& key : keys_tried) {
    const Opened root = opened_root(c.extra);
    const dir_graph::DirGraph& graph = *root.graph;
    const auto entry = graph_id_indices(graph).serving_entry("Bulk");
    ASSERT_TRUE(entry.has_value());
    ASSERT_EQ(entry->variant, c.variant);
    const std::vector<Value> keys{key};
    const std::vector<std::optional<storage::NodeIndex>> expected{published->find(key)};
    EXPECT_EQ(dir_graph::find_id_keys(graph, "Bulk", keys, dir_graph::IdLookups::One, nullptr), expected)
        << datatypes::value_to_text(key);
    EXPECT_EQ(loaded_size(graph), in_place ? std::optional<std::size_t>(count) : std::nullopt)
        << datatypes::value_to_text(key);
    if (in_place) {
      const auto served = graph_id_indices(graph).get("Bulk");
      ASSERT_NE(served, nullptr);
      EXPECT_NE(served->published(), nullptr);
      EXPECT_EQ(served->held_bytes(), 0u);
    }
    EXPECT_EQ(dir_graph::find_id_keys(graph, "Bulk", keys, dir_graph::IdLookups::One, nullptr), expected)
        << datatypes::value_to_text(key);
    EXPECT_EQ(loaded_size(graph), count) << datatypes::value_to_text(key);
  }
  // The answers themselves: each Bulk id finds the node the reference's index names.
  EXPECT_NE(published->find(Value::string("b0")), std::nullopt);
  EXPECT_EQ(published->find(Value::string("b40000")), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DiskIdLookup,
    ::testing::Values(PublishedCase{"PlainTexts", std::nullopt, storage::disk::IdIndexVariant::Text},
                      PublishedCase{"PlainTextsAndAListText", Value::string("[\"b1\"]"),
                                    storage::disk::IdIndexVariant::General},
                      PublishedCase{"PlainTextsAndANumber", Value::int64(7), storage::disk::IdIndexVariant::General}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace disk_id_lookup_test
}  // namespace
}  // namespace tessel::graph::io
