#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/dir_graph/id_indices.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/storage/disk/id_index_file.hpp"
#include "support/cypher_write.hpp"
#include "support/saved_disk_root.hpp"

// A MATCH anchored on an id finds the node of that number whatever numeric kind the statement and the stored
// ids use, on a memory graph, on an opened disk root served by its id index file, and after writes saved and
// opened again; an id that is not that whole number finds nothing.
namespace tessel::graph::languages::cypher::statement {
namespace {
namespace id_anchored_match_test {

namespace fs = std::filesystem;
using datatypes::Value;
using testing::build_code_graph;
using testing::frame_of;
using testing::rows_of;

struct StoredIds {
  const char* name;
  // The id of the number n in this kind.
  Value (*id)(std::uint32_t);
  // Whether a text id is added to the type as well, which makes its index general.
  bool with_text;
};
void PrintTo(const StoredIds& c, std::ostream* os) { *os << c.name; }

enum class Road { Memory, DiskRoot, DiskRootSavedAfterWrites };
const char* road_name(Road road) {
  switch (road) {
    case Road::Memory: return "Memory";
    case Road::DiskRoot: return "DiskRoot";
    case Road::DiskRootSavedAfterWrites: return "DiskRootSavedAfterWrites";
  }
  return "";
}

// Item nodes 5, 7 and 4,294,967,295 ("five", "seven", "last") in the kind asked for, and Key nodes holding the
// UniqueIds 5 and 12, through which a statement asks with a UniqueId.
dir_graph::DirGraph items_graph(const StoredIds& stored) {
  dir_graph::DirGraph graph = build_code_graph();
  std::vector<std::vector<Value>> rows = {{stored.id(5), Value::string("five")},
                                          {stored.id(7), Value::string("seven")},
                                          {stored.id(4294967295u), Value::string("last")}};
  auto items = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, rows), "Item", "id", "name", std::nullopt);
  if (!items) throw std::runtime_error(items.error());
  if (stored.with_text) {
    // A batch keeps to one kind of id; a later one brings the other.
    auto text = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, {{Value::string("x"), Value::string("text")}}),
                                          "Item", "id", "name", std::nullopt);
    if (!text) throw std::runtime_error(text.error());
  }
  auto keys = mutation::add_nodes_batch(
      graph, frame_of({"id", "name"}, {{Value::unique_id(5), Value::string("five")}, {Value::unique_id(12), Value::string("twelve")}}),
      "Key", "id", "name", std::nullopt);
  if (!keys) throw std::runtime_error(keys.error());
  return graph;
}

std::shared_ptr<dir_graph::DirGraph> open_root(const fs::path& root) {
  auto opened = io::load_disk_graph_dir(root);
  if (!opened) throw std::runtime_error(opened.error().message);
  return std::move(*opened);
}

struct Ask {
  const char* statement;
  std::vector<std::string> rows;
};

const std::vector<std::string> kFive = {"String(\"five\")"};
const std::vector<std::string> kNone = {};

// The answers of the graph as first built.
const std::vector<Ask> kAsked = {
    {"MATCH (n:Item {id: 5}) RETURN n.name", kFive},
    {"MATCH (n:Item {id: 5.0}) RETURN n.name", kFive},
    {"MATCH (k:Key {name: 'five'}) MATCH (n:Item {id: k.id}) RETURN n.name", kFive},
    {"MATCH (n:Item) WHERE n.id = 5 RETURN n.name", kFive},
    {"MATCH (n:Item {id: 4294967295}) RETURN n.name", {"String(\"last\")"}},
    {"MATCH (n:Item {id: 4294967295.0}) RETURN n.name", {"String(\"last\")"}},
    {"MATCH (n:Item {id: 5.5}) RETURN n.name", kNone},
    {"MATCH (n:Item {id: -1}) RETURN n.name", kNone},
    // 2^32 + 5 and 2^32 + 7 are no UniqueIds: cut to 32 bits they would be 5 and 7.
    {"MATCH (n:Item {id: 4294967301}) RETURN n.name", kNone},
    {"MATCH (n:Item {id: 4294967303.0}) RETURN n.name", kNone},
    {"MATCH (n:Item {id: 9223372036854775807}) RETURN n.name", kNone},
    {"MATCH (n:Item {id: 12}) RETURN n.name", kNone},
};

// The answers after seven is deleted and twelve created with an Int64 id.
const std::vector<Ask> kAskedAfterWrites = {
    {"MATCH (n:Item {id: 5.0}) RETURN n.name", kFive},
    {"MATCH (n:Item {id: 7}) RETURN n.name", kNone},
    {"MATCH (n:Item {id: 7.0}) RETURN n.name", kNone},
    {"MATCH (n:Item {id: 12}) RETURN n.name", {"String(\"twelve\")"}},
    {"MATCH (n:Item {id: 12.0}) RETURN n.name", {"String(\"twelve\")"}},
    {"MATCH (k:Key {name: 'twelve'}) MATCH (n:Item {id: k.id}) RETURN n.name", {"String(\"twelve\")"}},
    {"MATCH (n:Item {id: 4294967308}) RETURN n.name", kNone},
};

void expect_answers(const dir_graph::DirGraph& graph, const std::vector<Ask>& asked) {
  for (const Ask& ask : asked) EXPECT_EQ(rows_of(graph, ask.statement, false), ask.rows) << ask.statement;
}

void write_changes(dir_graph::DirGraph& graph) {
  tessel::testing::run_writes(graph, {"MATCH (n:Item {id: 7}) DETACH DELETE n", "CREATE (:Item {id: 12, name: 'twelve'})"});
}

class IdAnchoredMatch : public ::testing::TestWithParam<std::tuple<StoredIds, Road>> {};

TEST_P(IdAnchoredMatch, FindsTheNodeOfTheNumberInEveryNumericKind) {
  const auto& [stored, road] = GetParam();
  dir_graph::DirGraph built = items_graph(stored);
  if (road == Road::Memory) {
    expect_answers(built, kAsked);
    write_changes(built);
    expect_answers(built, kAskedAfterWrites);
    return;
  }
  const auto saved = tessel::testing::saved_disk_root(built);
  auto opened = open_root(saved.root);
  // The opened root answers from the id index file it was saved with.
  ASSERT_NE(graph_id_indices(*opened).published(), nullptr);
  ASSERT_NE(graph_id_indices(*opened).published()->entry("Item"), nullptr);
  expect_answers(*opened, kAsked);
  if (road == Road::DiskRoot) return;
  write_changes(*opened);
  expect_answers(*opened, kAskedAfterWrites);
  ASSERT_TRUE(io::save_disk_dir_graph(*opened).has_value());
  opened.reset();
  auto again = open_root(saved.root);
  expect_answers(*again, kAskedAfterWrites);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IdAnchoredMatch,
    ::testing::Combine(
        ::testing::Values(StoredIds{"UniqueIds", [](std::uint32_t n) { return Value::unique_id(n); }, false},
                          StoredIds{"Int64s", [](std::uint32_t n) { return Value::int64(n); }, false},
                          StoredIds{"Float64s", [](std::uint32_t n) { return Value::float64(n); }, false},
                          StoredIds{"UniqueIdsAndAText", [](std::uint32_t n) { return Value::unique_id(n); }, true}),
        ::testing::Values(Road::Memory, Road::DiskRoot, Road::DiskRootSavedAfterWrites)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + road_name(std::get<1>(info.param));
    });

}  // namespace id_anchored_match_test
}  // namespace
}  // namespace tessel::graph::languages::cypher::statement
