#include "graph/io/file/property_index_bundles.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/persisted_equality.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/property_index.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"
#include "support/cypher_write.hpp"

// The equality indexes of a disk root kept as persisted bundles in its generations: written by a save, served
// by the open in place of a build, given up for a build when damaged, stale after a write, and shared by a
// save that finds them unchanged.
namespace tessel::graph::io {
namespace {

namespace fs = std::filesystem;
namespace disk = storage::disk;
using dir_graph::DirGraph;
using dir_graph::PropertyIndexKey;
using languages::cypher::statement::ExecuteOptions;


// Fruit with texts in `name` (one empty, one missing: the title stands in), integers in `n`, and Tags with
// texts in `name`: equality indexes on all three, of which the integer one cannot be a bundle.
DirGraph fruit_graph() {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_writes(graph, {"CREATE (:Fruit {id: 'f1', name: 'apple', n: 1}), (:Fruit {id: 'f2', name: 'apricot', n: 2}),"
                  " (:Fruit {id: 'f3', name: 'banana', n: 3}), (:Fruit {id: 'f4', name: 'apple', n: 4}),"
                  " (:Fruit {id: 'f5', name: '', n: 5}), (:Fruit {id: 'f6', title: 'fig', n: 6}),"
                  " (:Fruit {id: 'f7', name: '\xc3\xa9" "clair', n: 7}), (:Tag {id: 't1', name: 'apple'})",
                  "CREATE INDEX FOR (n:Fruit) ON (n.name)", "CREATE INDEX FOR (n:Fruit) ON (n.n)",
                  "CREATE INDEX FOR (n:Tag) ON (n.name)"});
  return graph;
}

const PropertyIndexKey kFruitName{"Fruit", "name"};

fs::path generation_of(const tessel::testing::DiskModeGraph& root) {
  auto current = disk::read_current_generation(root.dir->path() / "graph");
  EXPECT_TRUE(current.has_value());
  return current ? current->directory : fs::path();
}

disk::BundlePaths bundle_paths(const fs::path& generation, const std::string& type, const std::string& property) {
  return disk::bundle_member_paths(
      generation, disk::property_index_v2_identity(disk::kTypedBundlePrefix, disk::PropertyIndexIdentity::typed(type, property)));
}

std::shared_ptr<DirGraph> open_root(const tessel::testing::DiskModeGraph& root) {
  auto opened = load_disk_graph_dir(root.dir->path() / "graph");
  EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message);
  return opened ? std::move(*opened) : nullptr;
}

void save(DirGraph& graph) {
  auto saved = save_disk_dir_graph(graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();
}

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

const char* kQueries[] = {
    "MATCH (n:Fruit {name: 'apple'}) RETURN n.id ORDER BY n.id",
    "MATCH (n:Fruit) WHERE n.name = 'apricot' RETURN n.id",
    "MATCH (n:Fruit) WHERE n.name IN ['banana', 'fig', 'none'] RETURN n.id ORDER BY n.id",
    "MATCH (n:Fruit {name: ''}) RETURN n.id",
    "MATCH (n:Fruit {name: '\xc3\xa9" "clair'}) RETURN n.id",
    "MATCH (n:Fruit {name: 3}) RETURN n.id",
    "MATCH (n:Fruit {name: 'missing'}) RETURN n.id",
    "MATCH (n:Fruit) WHERE n.name STARTS WITH 'ap' RETURN n.id ORDER BY n.id",
    "MATCH (n:Fruit {n: 4}) RETURN n.id",
    "MATCH (n:Tag {name: 'apple'}) RETURN n.id",
};

std::vector<std::string> all_rows(const DirGraph& graph) { return tessel::testing::statements_rows(graph, kQueries); }

TEST(PropertyIndexBundles, TheSaveWritesABundleForEveryTextIndexOnly) {
  const auto root = tessel::testing::reopened_disk_mode_graph(fruit_graph());
  const fs::path generation = generation_of(root);
  for (const auto& [type, property, present] :
       {std::tuple{"Fruit", "name", true}, {"Tag", "name", true}, {"Fruit", "n", false}}) {
    const disk::BundlePaths paths = bundle_paths(generation, type, property);
    for (const fs::path& member : {paths.meta, paths.keys, paths.offsets, paths.ids})
      EXPECT_EQ(fs::is_regular_file(member), present) << member;
  }
  auto read = disk::open_typed_property_index(generation, "Fruit", "name");
  ASSERT_TRUE(read.has_value() && read->has_value());
  // The node without a name is listed under its title, as the built index lists it.
  std::vector<std::string> keys;
  for (std::uint64_t i = 0; i < (**read)->entry_count(); ++i) keys.emplace_back((**read)->key_at(i));
  EXPECT_EQ(keys, (std::vector<std::string>{"", "apple", "apple", "apricot", "banana", "fig", "\xc3\xa9" "clair"}));
}

// Counting builds: a key served from its bundle is not in the map of built indexes.
TEST(PropertyIndexBundles, TheOpenServesAFreshBundleWithoutBuilding) {
  const DirGraph memory = fruit_graph();
  const auto root = tessel::testing::reopened_disk_mode_graph(memory);
  const DirGraph& graph = *root.graph;
  EXPECT_TRUE(dir_graph::graph_persisted_equality(graph).contains(kFruitName));
  EXPECT_TRUE(dir_graph::graph_persisted_equality(graph).contains(PropertyIndexKey{"Tag", "name"}));
  EXPECT_FALSE(dir_graph::graph_property_indices(graph).contains(kFruitName));
  EXPECT_TRUE(dir_graph::graph_property_indices(graph).contains(PropertyIndexKey{"Fruit", "n"}));
  EXPECT_TRUE(dir_graph::has_equality_index(graph, "Fruit", "name"));
  EXPECT_EQ(tessel::testing::whole_graph_listing(graph), tessel::testing::whole_graph_listing(memory));
  EXPECT_EQ(all_rows(graph), all_rows(memory));
}

// The root opened again after each bundle its generation serves was written anew with no entries, as a
// damaged generation may hold it: sound in form and naming no node of another type, so the open serves it,
// and what a served bundle answers finds no row.
std::shared_ptr<DirGraph> reopened_with_bundles_emptied(tessel::testing::DiskModeGraph& root) {
  std::vector<PropertyIndexKey> served;
  for (const auto& [key, index] : dir_graph::graph_persisted_equality(*root.graph)) served.push_back(key);
  EXPECT_FALSE(served.empty());
  root.graph.reset();
  const fs::path generation = generation_of(root);
  for (const PropertyIndexKey& key : served) {
    const disk::BundlePaths paths = bundle_paths(generation, key.node_type, key.property);
    for (const fs::path& member : {paths.meta, paths.keys, paths.offsets, paths.ids}) fs::remove(member);
    EXPECT_TRUE(disk::disk_property_index_write(paths, {}, disk::PropertyIndexIdentity::typed(key.node_type, key.property))
                    .has_value());
  }
  auto emptied = open_root(root);
  for (const PropertyIndexKey& key : served)
    EXPECT_TRUE(emptied && dir_graph::graph_persisted_equality(*emptied).contains(key));
  return emptied;
}

TEST(PropertyIndexBundles, LookupsGoThroughTheBundleWhileItIsFresh) {
  const DirGraph memory = fruit_graph();
  auto root = tessel::testing::reopened_disk_mode_graph(memory);
  const auto emptied = reopened_with_bundles_emptied(root);
  ASSERT_NE(emptied, nullptr);
  // Equalities, IN lists and prefixes of the names are answered by the bundles; the integer index not.
  for (const std::size_t through_bundle : {0, 1, 2, 3, 4, 7, 9}) {
    EXPECT_FALSE(tessel::testing::statement_rows(memory, kQueries[through_bundle]).empty()) << kQueries[through_bundle];
    EXPECT_TRUE(tessel::testing::statement_rows(*emptied, kQueries[through_bundle]).empty()) << kQueries[through_bundle];
  }
  for (const std::size_t elsewhere : {8}) {
    EXPECT_EQ(tessel::testing::statement_rows(*emptied, kQueries[elsewhere]),
              tessel::testing::statement_rows(memory, kQueries[elsewhere]))
        << kQueries[elsewhere];
  }
}

// What a write makes of the served indexes, and what the next save and open do with them.
struct WriteCase {
  const char* name;
  const char* statement;
  bool fruit_name_fresh;
  bool tag_name_fresh;
};

class PropertyIndexBundleWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PropertyIndexBundleWrites, AWriteMakesStaleWhatItTouchesAndTheSaveWritesItAgain) {
  DirGraph memory = fruit_graph();
  tessel::testing::run_writes(memory, {GetParam().statement});
  auto root = tessel::testing::reopened_disk_mode_graph(fruit_graph());
  const fs::path before = generation_of(root);
  tessel::testing::run_writes(*root.graph, {GetParam().statement});
  EXPECT_EQ(dir_graph::persisted_equality_is_fresh(*root.graph, kFruitName), GetParam().fruit_name_fresh);
  EXPECT_EQ(dir_graph::persisted_equality_is_fresh(*root.graph, PropertyIndexKey{"Tag", "name"}), GetParam().tag_name_fresh);
  // Stale or not, the rows are those of the graph in memory.
  EXPECT_EQ(all_rows(*root.graph), all_rows(memory));
  save(*root.graph);
  const fs::path after = generation_of(root);
  ASSERT_NE(before, after);
  // A fresh index's data files are the previous generation's; a stale one's are new.
  EXPECT_EQ(inode_of(bundle_paths(after, "Fruit", "name").keys) == inode_of(bundle_paths(before, "Fruit", "name").keys),
            GetParam().fruit_name_fresh);
  EXPECT_EQ(inode_of(bundle_paths(after, "Tag", "name").ids) == inode_of(bundle_paths(before, "Tag", "name").ids),
            GetParam().tag_name_fresh);
  EXPECT_EQ(all_rows(*root.graph), all_rows(memory));
  root.graph.reset();
  root.graph = open_root(root);
  ASSERT_NE(root.graph, nullptr);
  EXPECT_TRUE(dir_graph::graph_persisted_equality(*root.graph).contains(kFruitName));
  EXPECT_FALSE(dir_graph::graph_property_indices(*root.graph).contains(kFruitName));
  EXPECT_EQ(all_rows(*root.graph), all_rows(memory));
  EXPECT_EQ(tessel::testing::whole_graph_listing(*root.graph), tessel::testing::whole_graph_listing(memory));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, PropertyIndexBundleWrites,
    ::testing::Values(WriteCase{"Nothing", "MATCH (n:Fruit {id: 'none'}) SET n.name = 'x'", true, true},
                      WriteCase{"TheIndexedProperty", "MATCH (n:Fruit {id: 'f3'}) SET n.name = 'apple'", false, true},
                      WriteCase{"AnotherPropertyOfTheType", "MATCH (n:Fruit {id: 'f3'}) SET n.n = 30", true, true},
                      WriteCase{"TheTitleANameFallsBackTo", "MATCH (n:Fruit {id: 'f6'}) SET n.title = 'fig2'", false, true},
                      WriteCase{"TheNameRemoved", "MATCH (n:Fruit {id: 'f1'}) REMOVE n.name", false, true},
                      WriteCase{"ANodeAdded", "CREATE (:Fruit {id: 'f8', name: 'apple'})", false, true},
                      WriteCase{"ANodeDeleted", "MATCH (n:Fruit {id: 'f4'}) DETACH DELETE n", false, true},
                      WriteCase{"AnotherType", "MATCH (n:Tag {id: 't1'}) SET n.name = 'pear'", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A damaged bundle in the generation: the open builds the index instead, and the rows are those of a scan.
struct DamagedBundleCase {
  const char* name;
  std::function<void(const disk::BundlePaths&)> damage;
};

void edit(const fs::path& path, const std::function<void(std::string&)>& change) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  change(bytes);
  fs::remove(path);
  std::ofstream(path, std::ios::binary) << bytes;
}

class DamagedPropertyIndexBundle : public ::testing::TestWithParam<DamagedBundleCase> {};

TEST_P(DamagedPropertyIndexBundle, TheOpenBuildsTheIndexInstead) {
  const DirGraph memory = fruit_graph();
  auto root = tessel::testing::reopened_disk_mode_graph(memory);
  root.graph.reset();
  GetParam().damage(bundle_paths(generation_of(root), "Fruit", "name"));
  root.graph = open_root(root);
  ASSERT_NE(root.graph, nullptr);
  EXPECT_FALSE(dir_graph::graph_persisted_equality(*root.graph).contains(kFruitName));
  EXPECT_TRUE(dir_graph::graph_property_indices(*root.graph).contains(kFruitName));
  EXPECT_EQ(all_rows(*root.graph), all_rows(memory));
  // The next save writes a sound bundle, which the open after it serves.
  save(*root.graph);
  root.graph.reset();
  root.graph = open_root(root);
  ASSERT_NE(root.graph, nullptr);
  EXPECT_TRUE(dir_graph::graph_persisted_equality(*root.graph).contains(kFruitName));
  EXPECT_EQ(all_rows(*root.graph), all_rows(memory));
}

void put_u32_at(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedPropertyIndexBundle,
    ::testing::Values(
        // A root saved before bundles were written has none.
        DamagedBundleCase{"NoBundle",
                          [](const disk::BundlePaths& p) {
                            for (const fs::path& member : {p.meta, p.keys, p.offsets, p.ids}) fs::remove(member);
                          }},
        DamagedBundleCase{"KeysCut", [](const disk::BundlePaths& p) { edit(p.keys, [](std::string& b) { b.pop_back(); }); }},
        DamagedBundleCase{"ForeignHeader", [](const disk::BundlePaths& p) { edit(p.meta, [](std::string& b) { b[0] = 'X'; }); }},
        DamagedBundleCase{"KeysOutOfOrder", [](const disk::BundlePaths& p) { edit(p.keys, [](std::string& b) { b[0] = 'z'; }); }},
        DamagedBundleCase{"IdsALink",
                          [](const disk::BundlePaths& p) {
                            fs::rename(p.ids, p.ids.string() + ".real");
                            fs::create_symlink(p.ids.filename().string() + ".real", p.ids);
                          }},
        // Well formed, but naming a node that is not there, or a node of another type (the Tag is node 7).
        DamagedBundleCase{"ANodeBeyondTheGraph",
                          [](const disk::BundlePaths& p) { edit(p.ids, [](std::string& b) { put_u32_at(b, b.size() - 4, 4000); }); }},
        DamagedBundleCase{"ANodeOfAnotherType",
                          [](const disk::BundlePaths& p) { edit(p.ids, [](std::string& b) { put_u32_at(b, b.size() - 4, 7); }); }}),
    [](const auto& info) { return std::string(info.param.name); });

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A root saved before bundles carried checksums: its bundle is served as it is, and the next save shares
// its data files under a record that carries their checksums.
TEST(PropertyIndexBundles, AnOlderBundleIsServedAndTheSaveAddsItsChecksums) {
  const DirGraph memory = fruit_graph();
  auto root = tessel::testing::reopened_disk_mode_graph(memory);
  root.graph.reset();
  const disk::BundlePaths before = bundle_paths(generation_of(root), "Fruit", "name");
  const std::string checksummed = read_file(before.meta);
  ASSERT_EQ(checksummed.substr(0, 7), "TSPIDX3");
  edit(before.meta, [](std::string& b) {
    b[6] = '2';
    b.resize(b.size() - 12);
  });
  root.graph = open_root(root);
  ASSERT_NE(root.graph, nullptr);
  EXPECT_TRUE(dir_graph::graph_persisted_equality(*root.graph).contains(kFruitName));
  EXPECT_FALSE(dir_graph::graph_property_indices(*root.graph).contains(kFruitName));
  EXPECT_EQ(all_rows(*root.graph), all_rows(memory));
  tessel::testing::run_writes(*root.graph, {"MATCH (n:Tag {id: 't1'}) SET n.name = 'pear'"});
  save(*root.graph);
  const disk::BundlePaths after = bundle_paths(generation_of(root), "Fruit", "name");
  ASSERT_NE(after.meta, before.meta);
  EXPECT_EQ(inode_of(after.keys), inode_of(before.keys));
  EXPECT_EQ(read_file(after.meta), checksummed);
}

namespace fuzz {

using Bytes = std::string;

Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_bytes(const fs::path& path, const Bytes& bytes) {
  fs::remove(path);
  std::ofstream(path, std::ios::binary) << bytes;
}

struct MemberDamage {
  const char* name;
  fs::path disk::BundlePaths::*member;
  // Whether one bit of every byte is flipped too, besides every cut.
  bool flips;
};

class DamagedPropertyIndexBundleFuzz : public ::testing::TestWithParam<MemberDamage> {};

// Every cut of a member of the Fruit.name bundle, and one bit of every byte of each member (a flip that
// keeps the entries in order is caught by the record's checksums): the open never fails over a bundle,
// and the rows are those of the graph in memory whether the bundle is served or given up for a build.
TEST_P(DamagedPropertyIndexBundleFuzz, OpensWithTheRowsOfTheGraph) {
  const DirGraph memory = fruit_graph();
  const auto expected = all_rows(memory);
  auto root = tessel::testing::reopened_disk_mode_graph(memory);
  root.graph.reset();
  const fs::path member = bundle_paths(generation_of(root), "Fruit", "name").*GetParam().member;
  const Bytes good = read_bytes(member);
  ASSERT_FALSE(good.empty()) << member;
  std::vector<std::pair<std::string, Bytes>> damaged;
  for (std::size_t length = 0; length < good.size(); ++length) {
    damaged.emplace_back("cut to " + std::to_string(length), good.substr(0, length));
  }
  for (std::size_t at = 0; GetParam().flips && at < good.size(); ++at) {
    Bytes flipped = good;
    flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
    damaged.emplace_back("flip at " + std::to_string(at), flipped);
  }
  for (const auto& [what, bytes] : damaged) {
    put_bytes(member, bytes);
    auto opened = load_disk_graph_dir(root.dir->path() / "graph");
    ASSERT_TRUE(opened.has_value()) << what << ": " << opened.error().message;
    EXPECT_EQ(all_rows(**opened), expected)
        << what
        << ((dir_graph::graph_persisted_equality(**opened).contains(kFruitName)) ? " (served)" : " (built)");
  }
}

INSTANTIATE_TEST_SUITE_P(Members, DamagedPropertyIndexBundleFuzz,
                         ::testing::Values(MemberDamage{"Meta", &disk::BundlePaths::meta, true},
                                           MemberDamage{"Keys", &disk::BundlePaths::keys, true},
                                           MemberDamage{"Offsets", &disk::BundlePaths::offsets, true},
                                           MemberDamage{"Ids", &disk::BundlePaths::ids, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace fuzz

}  // namespace
}  // namespace tessel::graph::io
