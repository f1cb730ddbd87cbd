/*
 * Turns one small graph into four kinds of storage, memory, fork, mapped and disk, and checks
 * which of them can be the home of persisted property indexes. The first suite asks for the
 * directories and for freshness by change count, with and without recording wrappers around the
 * storage. The second writes a real index bundle and asks each storage whether the slots it names
 * are still live. In both, the disk storage alone can answer yes, and wrappers must not change the
 * answer.
 */
#include "graph/storage/persisted_index_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "error/internal_fault.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/disk/property_index.hpp"
#include "storage_kinds.hpp"
#include "storage_test_keys.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage {
namespace {

using testing::kFile;
using testing::kFunction;
using testing::kName;

// Node slots 0 and 1 hold files, slot 2 is vacant and the last slot, 3, holds a function.
GraphBackend index_graph() {
  GraphBackend backend;
  NodeRecord file;
  file.node_type = kFile;
  NodeRecord function;
  function.node_type = kFunction;
  storage_add_node(backend, file);
  storage_add_node(backend, file);
  // The removal waits until the function is added: a freed slot can be reused by the next add,
  // which would put the function in slot 2 and leave no vacant one.
  const NodeIndex gone = storage_add_node(backend, file);
  storage_add_node(backend, function);
  storage_remove_node(backend, gone);
  return backend;
}

// The cases hold these functions and not finished storages, so a storage is made inside the test
// that uses it.
testing::MadeStorage index_memory() { return testing::as_memory(index_graph()); }
testing::MadeStorage index_fork() { return testing::as_fork(index_graph()); }
testing::MadeStorage index_mapped() { return testing::as_mapped(index_graph()); }
testing::MadeStorage index_disk() { return testing::as_disk(index_graph()); }

// One storage with the number of recording wrappers put around it; keeps tells whether its
// directory is its store.
struct IndexHomeCase {
  std::string name;
  std::function<testing::MadeStorage()> make;
  int wrappers;
  bool keeps;
};

// GoogleTest calls this to show the parameter by name when a test fails.
void PrintTo(const IndexHomeCase& c, std::ostream* out) { *out << c.name; }

class PersistedIndexHome : public ::testing::TestWithParam<IndexHomeCase> {};

// Only a graph whose directory is its store has a generation and a working directory, and counts changes
// against its bundles; a bundle written at the count stands fresh until a later count.
TEST_P(PersistedIndexHome, DirectoriesAndFreshnessOfTheStore) {
  const IndexHomeCase& c = GetParam();
  const testing::MadeStorage made = c.make();
  GraphBackend backend = testing::wrapped_in_recordings(made.backend, c.wrappers);
  const auto changes = storage_index_changes(backend);
  // Fatal checks, since both optionals are dereferenced further down when the storage keeps
  // bundles.
  ASSERT_EQ(changes.has_value(), c.keeps);
  const auto generation = storage_generation_directory(backend);
  ASSERT_EQ(generation.has_value(), c.keeps);
  // Holds for the disk storage too: there is no working directory until one is prepared.
  EXPECT_FALSE(storage_working_directory(backend).has_value());
  if (!c.keeps) {
    // Without a store even a count of 0 is not fresh, and asking for an index directory throws
    // instead of returning an error.
    EXPECT_FALSE(storage_typed_index_is_fresh(backend, kFile, kName, 0));
    EXPECT_FALSE(storage_global_index_is_fresh(backend, kName, 0));
    EXPECT_THROW((void)storage_prepare_index_directory(backend), error::InternalFault);
    return;
  }
  EXPECT_TRUE(std::filesystem::is_directory(*generation));
  // The first component of the path relative to the temporary root shows that the generation lies
  // inside the graph directory.
  EXPECT_EQ(std::filesystem::relative(*generation, made.root->path()).begin()->string(), "graph");
  EXPECT_TRUE(storage_typed_index_is_fresh(backend, kFile, kName, *changes));
  EXPECT_TRUE(storage_global_index_is_fresh(backend, kName, *changes));
  // One change past the current count is enough to make both the typed and the global index stale.
  EXPECT_FALSE(storage_typed_index_is_fresh(backend, kFile, kName, *changes + 1));
  EXPECT_FALSE(storage_global_index_is_fresh(backend, kName, *changes + 1));

  // Preparing makes a directory apart from the generation, and from then on the getter reports
  // that same directory.
  const auto working = storage_prepare_index_directory(backend);
  ASSERT_TRUE(working.has_value()) << working.error().message;
  EXPECT_TRUE(std::filesystem::is_directory(*working));
  EXPECT_NE(*working, *generation);
  EXPECT_EQ(storage_working_directory(backend), *working);
}

// Only the storage decides the last column: two wrappers change neither the answer for memory and
// mapped nor the one for disk.
INSTANTIATE_TEST_SUITE_P(
    Storages, PersistedIndexHome,
    ::testing::Values(
        //       name             make      wrappers keeps
        IndexHomeCase{"memory", index_memory, 0, false},
        IndexHomeCase{"wrapped_memory", index_memory, 2, false},
        IndexHomeCase{"fork", index_fork, 0, false},
        IndexHomeCase{"mapped", index_mapped, 0, false},
        IndexHomeCase{"wrapped_mapped", index_mapped, 2, false},
        IndexHomeCase{"disk", index_disk, 0, true},
        IndexHomeCase{"wrapped_disk", index_disk, 2, true}),
    [](const ::testing::TestParamInfo<IndexHomeCase>& info) { return info.param.name; });

// The slots a bundle names and the type to check them against; no type means that being live is
// enough.
struct BundleCase {
  std::string name;
  std::vector<std::uint32_t> nodes;
  std::optional<InternedKey> node_type;
  bool on_disk;  // the answer on the disk graph; every other storage serves no bundle
};

void PrintTo(const BundleCase& c, std::ostream* out) { *out << c.name; }

class BundleNamesLiveNodes : public ::testing::TestWithParam<BundleCase> {};

// A bundle names nodes by slot: it describes the graph only while each slot it names is live (and of its
// type, for a typed bundle); a slot past the last is no node.
TEST_P(BundleNamesLiveNodes, OnlyOnTheStoreAndOnlyLiveSlots) {
  const BundleCase& c = GetParam();
  tessel::testing::TempDir bundles;
  std::vector<std::pair<std::string_view, std::uint32_t>> entries;
  // The entries hold views into these strings, so they must outlive the write. Three texts also
  // limit a case to three nodes.
  const std::vector<std::string> texts = {"alpha", "beta", "gamma"};
  for (std::size_t i = 0; i < c.nodes.size(); ++i) entries.emplace_back(texts[i], c.nodes[i]);
  // The bundle is written as a global one even for typed cases; the type goes only to the check
  // below.
  auto bundle = disk::disk_property_index_write(disk::global_index_bundle_paths(bundles.path(), "name"),
                                                std::move(entries), disk::PropertyIndexIdentity::global("name"));
  ASSERT_TRUE(bundle.has_value()) << bundle.error().message;
  for (const auto& make : {index_memory, index_fork, index_mapped, index_disk}) {
    const testing::MadeStorage made = make();
    const GraphBackend wrapped = testing::wrapped_in_recordings(made.backend, 1);
    // A root directory is what sets the disk storage apart from the other three here.
    const bool expected = made.root != nullptr && c.on_disk;
    EXPECT_EQ(storage_bundle_names_live_nodes(made.backend, **bundle, c.node_type), expected);
    EXPECT_EQ(storage_bundle_names_live_nodes(wrapped, **bundle, c.node_type), expected);
  }
}

// Slot 3 is live but holds a function, so {0, 3} passes without a type and fails as kFile. Slots
// run from 0 to 3, so 4 spoils a bundle even though 1 is live. A bundle with no entries names no
// dead slot and passes.
INSTANTIATE_TEST_SUITE_P(
    Bundles, BundleNamesLiveNodes,
    ::testing::Values(
        //         name                       nodes      type      on disk
        BundleCase{"live_files", {0, 1}, kFile, true},
        BundleCase{"live_of_any_type", {0, 3}, std::nullopt, true},
        BundleCase{"one_of_another_type", {0, 3}, kFile, false},
        BundleCase{"the_last_slot_by_its_type", {3}, kFunction, true},
        BundleCase{"a_vacant_slot", {0, 2}, std::nullopt, false},
        BundleCase{"past_the_last_slot", {1, 4}, std::nullopt, false},
        BundleCase{"no_entries", {}, kFile, true}),
    [](const ::testing::TestParamInfo<BundleCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::storage
