/*
 * Checks what opening a saved disk root does with the type index and id index sidecar files beside
 * its data. Each test starts from a Baseline, a root saved and opened without them; most then
 * write one or both files into its generation directory, open the same root again and compare type
 * lists and id lookups with the Baseline's answers. A file that matches the nodes must give the
 * same answers, and one that does not must be ignored without failing the open. The last tests
 * capture stderr to check the timing lines an open prints.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/io/file/index_sidecars.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/storage/disk/id_index_file.hpp"
#include "support/index_sidecar_bytes.hpp"
#include "support/saved_disk_root.hpp"
#include "support/scoped_env.hpp"
#include "support/timing_lines.hpp"

namespace tessel::graph::io {
namespace {
// Named, so that its helpers stand apart from those of the files compiled with it.
namespace disk_index_load_test {

using datatypes::Value;
using tessel::testing::IndexBytes;
using tessel::testing::TypeIndexRecord;
using TypeLists = std::map<std::string, std::vector<std::uint32_t>>;

// Ascending, and in the order the items are added; the id file cases rely on this when they pair
// the id at position i with the node at position i of the Item list.
constexpr std::uint32_t kItemIds[] = {10, 20, 30, 40};

// The code graph (text ids) with four items whose ids are integers.
dir_graph::DirGraph graph_with_items() {
  dir_graph::DirGraph graph = languages::cypher::statement::testing::build_code_graph();
  std::vector<std::vector<Value>> rows;
  for (const std::uint32_t id : kItemIds) rows.push_back({Value::unique_id(id), Value::string("item" + std::to_string(id))});
  auto items = mutation::add_nodes_batch(graph, languages::cypher::statement::testing::frame_of({"id", "name"}, rows),
                                         "Item", "id", "name", std::nullopt);
  // Throws because gtest's fatal assertions need a function returning void; the exception fails
  // the test that asked for the graph.
  if (!items) throw std::runtime_error(items.error());
  return graph;
}

// Copies names and node lists out of the graph, so the result stays valid after the graph is gone,
// as in type_lists(*reopened(...)), where the graph lives only to the end of the expression.
TypeLists type_lists(const dir_graph::DirGraph& graph) {
  TypeLists lists;
  for (const auto& [name, view] : storage::disk::type_indices_entries(graph_type_indices(graph))) {
    lists.emplace(std::string(name), storage::disk::type_indices_view_to_vec(view));
  }
  return lists;
}

// The node each item id finds, or -1.
std::vector<std::int64_t> item_answers(const dir_graph::DirGraph& graph) {
  std::vector<std::int64_t> answers;
  const auto index = dir_graph::current_id_index(graph, "Item", nullptr);
  // No item has id 50, so a correct index gives five answers of which the last is -1. Without any
  // index all five are -1.
  for (const std::uint32_t id : {10U, 20U, 30U, 40U, 50U}) {
    const auto node = index ? index->find(Value::unique_id(id)) : std::nullopt;
    answers.push_back(node ? static_cast<std::int64_t>(*node) : -1);
  }
  return answers;
}

// Opens the root from disk each time, so a sidecar written since the last open is seen. A failed
// open throws with its message instead of returning null.
std::shared_ptr<dir_graph::DirGraph> reopened(const tessel::testing::SavedDiskRoot& saved) {
  auto opened = load_disk_graph_dir(saved.root);
  if (!opened) throw std::runtime_error(opened.error().message);
  return std::move(*opened);
}

// The root without the raw id index file its save wrote, so that an open reads the compressed caches alone.
tessel::testing::SavedDiskRoot without_raw_id_index(tessel::testing::SavedDiskRoot saved) {
  // A file that is not there is no error here: remove then just returns false.
  std::filesystem::remove(saved.generation / storage::disk::kIdIndexFile);
  return saved;
}

// A saved root and what an open of it answers without any index file.
struct Baseline {
  // The members are initialised in the order declared and each reads the one before: the root is
  // saved, then opened, then listed. The lists are therefore copied before a test writes any
  // sidecar.
  tessel::testing::SavedDiskRoot saved = without_raw_id_index(tessel::testing::saved_disk_root(graph_with_items()));
  std::shared_ptr<dir_graph::DirGraph> opened = reopened(saved);
  TypeLists lists = type_lists(*opened);
};

std::vector<TypeIndexRecord> records_of(const TypeLists& lists) {
  std::vector<TypeIndexRecord> records;
  for (const auto& [name, nodes] : lists) records.push_back({storage::InternedKey::from_name(name).value, nodes});
  // The map walks the types by name, which need not be the order of their interned values, so the
  // records are sorted by key once all are collected.
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  return records;
}

TEST(DiskIndexLoad, AnOpenWithoutIndexFilesListsEveryLiveNodeAndBuildsIdsOnDemand) {
  const Baseline base;
  // Fatal, since positions 0 and 3 of this list are read below.
  ASSERT_EQ(base.lists.at("Item").size(), 4U);
  EXPECT_EQ(base.lists.at("Function").size(), 9U);
  // Asked before the first lookup, so that it tells what the open alone installed.
  EXPECT_FALSE(graph_id_indices(*base.opened).has_type("Item"));
  const std::vector<std::int64_t> answers = item_answers(*base.opened);
  // Answers follow the probed ids: position 0 is id 10, position 3 is id 40 and position 4 is the
  // unused id 50. Items take their slots in the order they were added, so the first and last list
  // entries are the nodes of 10 and 40.
  EXPECT_EQ(answers[0], base.lists.at("Item")[0]);
  EXPECT_EQ(answers[3], base.lists.at("Item")[3]);
  EXPECT_EQ(answers[4], -1);
}

TEST(DiskIndexLoad, AMatchingTypeIndexFileGivesTheSameLists) {
  const Baseline base;
  tessel::testing::write_index_file(base.saved.generation / kTypeIndicesSidecarFile, tessel::testing::type_indices_of(*base.opened));
  EXPECT_EQ(type_lists(*reopened(base.saved)), base.lists);
}

// The content function gets its own copy of the correct lists, which it may edit freely before
// turning them into file bytes.
struct TypeFileCase {
  const char* name;
  std::function<IndexBytes(TypeLists)> content;
};
// gtest finds this by argument-dependent lookup and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const TypeFileCase& c, std::ostream* os) { *os << c.name; }

class TypeIndexFileNotDescribingTheNodes : public ::testing::TestWithParam<TypeFileCase> {};

// Where a case alters the lists, equality with the Baseline shows that the file's content was not
// taken. For the others it shows that the open still succeeds and gives the same lists.
TEST_P(TypeIndexFileNotDescribingTheNodes, IsDroppedForTheListsOfTheSlots) {
  const Baseline base;
  tessel::testing::write_index_file(base.saved.generation / kTypeIndicesSidecarFile, GetParam().content(base.lists));
  EXPECT_EQ(type_lists(*reopened(base.saved)), base.lists);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypeIndexFileNotDescribingTheNodes,
    ::testing::Values(
        TypeFileCase{"ANodeUnderAnotherType",
                     [](TypeLists lists) {
                       const std::uint32_t moved = lists["Item"].front();
                       lists["Item"].erase(lists["Item"].begin());
                       lists["Function"].push_back(moved);
                       // Sorted again so that the list stays ascending. The total number of
                       // entries is unchanged too, leaving the node's type as the one thing wrong.
                       std::sort(lists["Function"].begin(), lists["Function"].end());
                       return tessel::testing::type_indices_content(records_of(lists));
                     }},
        TypeFileCase{"ANodeLeftOut",
                     [](TypeLists lists) {
                       lists["Function"].pop_back();
                       return tessel::testing::type_indices_content(records_of(lists));
                     }},
        TypeFileCase{"ATypeLeftOut",
                     [](TypeLists lists) {
                       // Drops the whole record rather than emptying its list, so the type's name
                       // is missing as well as its nodes.
                       lists.erase("Class");
                       return tessel::testing::type_indices_content(records_of(lists));
                     }},
        TypeFileCase{"ASlotPastTheEnd",
                     [](TypeLists lists) {
                       // The list keeps its four entries; only the slot number lies beyond this
                       // small graph.
                       lists["Item"].back() = 100000;
                       return tessel::testing::type_indices_content(records_of(lists));
                     }},
        TypeFileCase{"ANodeListedTwice",
                     [](TypeLists lists) {
                       // The first Function node now stands under two names and the last under
                       // none. With CALLS as a new name, one entry is added and one removed, so a
                       // comparison of totals alone would not notice.
                       lists["CALLS"] = {lists["Function"].front()};
                       lists["Function"].pop_back();
                       return tessel::testing::type_indices_content(records_of(lists));
                     }},
        TypeFileCase{"VersionTwo", [](TypeLists lists) { return tessel::testing::type_indices_content(records_of(lists), 2); }},
        TypeFileCase{"CutByOneByte",
                     [](TypeLists lists) {
                       IndexBytes bytes = tessel::testing::type_indices_content(records_of(lists));
                       // The content is built in full first, so everything before the missing last
                       // byte is as in a correct file.
                       bytes.pop_back();
                       return bytes;
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiskIndexLoad, AMatchingIdIndexFileIsInstalledAndAnswersAsABuiltOne) {
  const Baseline base;
  // Taken from the graph opened before the file exists, so these answers come from an index built
  // from the nodes.
  const std::vector<std::int64_t> built = item_answers(*base.opened);
  tessel::testing::write_index_file(base.saved.generation / kIdIndicesSidecarFile,
                                    tessel::testing::id_indices_content({tessel::testing::id_block_of(*base.opened, "Item")}));
  const auto opened = reopened(base.saved);
  ASSERT_TRUE(graph_id_indices(*opened).has_type("Item"));
  EXPECT_EQ(graph_id_indices(*opened).loaded_size("Item"), 4U);
  EXPECT_EQ(item_answers(*opened), built);
  // The file holds a block for Item alone. A type it does not mention is simply not installed, and
  // Item is still accepted.
  EXPECT_FALSE(graph_id_indices(*opened).has_type("Function"));
}

// The item entries (id, node) of the saved graph.
using Entries = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct IdFileCase {
  const char* name;
  std::function<IndexBytes(Entries)> content;
};
void PrintTo(const IdFileCase& c, std::ostream* os) { *os << c.name; }

// Wraps the entries in a file with a single block, keyed by the interned name of Item, so a case
// need only change the entries.
IndexBytes item_file(const Entries& entries) {
  return tessel::testing::id_indices_content(
      {tessel::testing::integer_id_block(storage::InternedKey::from_name("Item").value, entries)});
}

class IdIndexFileNotDescribingTheNodes : public ::testing::TestWithParam<IdFileCase> {};

// Starts from the correct pairs and lets the case spoil them. Neither type may be installed
// afterwards: a file is taken or dropped as a whole, as ATypeWithTextIds shows, where the Item
// block is correct and Item is still expected to be absent.
TEST_P(IdIndexFileNotDescribingTheNodes, IsDroppedAndIdsAreBuiltFromTheNodes) {
  const Baseline base;
  const std::vector<std::int64_t> built = item_answers(*base.opened);
  Entries entries;
  for (std::size_t i = 0; i < std::size(kItemIds); ++i) entries.emplace_back(kItemIds[i], base.lists.at("Item")[i]);
  tessel::testing::write_index_file(base.saved.generation / kIdIndicesSidecarFile, GetParam().content(entries));
  const auto opened = reopened(base.saved);
  EXPECT_FALSE(graph_id_indices(*opened).has_type("Item"));
  EXPECT_FALSE(graph_id_indices(*opened).has_type("Function"));
  EXPECT_EQ(item_answers(*opened), built);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdIndexFileNotDescribingTheNodes,
    ::testing::Values(
        IdFileCase{"TwoNodesSwapped",
                   [](Entries entries) {
                     // Id 10 now points to the node of 20 and the reverse. The ids, the nodes and
                     // the count are all still right, so only comparing each pair with its node
                     // reveals it.
                     std::swap(entries[0].second, entries[1].second);
                     return item_file(entries);
                   }},
        IdFileCase{"AnEntryLeftOut",
                   [](Entries entries) {
                     // The three entries left are each correct; what is wrong is that the type has
                     // four nodes.
                     entries.pop_back();
                     return item_file(entries);
                   }},
        IdFileCase{"AnIdNoNodeHas",
                   [](Entries entries) {
                     // The node of id 40 is listed under 45, while the count and the set of nodes
                     // stay correct.
                     entries.back().first = 45;
                     return item_file(entries);
                   }},
        IdFileCase{"AnExtraEntry",
                   [](Entries entries) {
                     // Five entries for four nodes: the last item's node is listed under both 40
                     // and 50.
                     entries.emplace_back(50, entries.back().second);
                     return item_file(entries);
                   }},
        IdFileCase{"ANodeOfAnotherType",
                   [](Entries entries) {
                     // The code graph is built before the items are added, so slot 0 belongs to
                     // one of its nodes and not to an item.
                     entries.back().second = 0;
                     return item_file(entries);
                   }},
        IdFileCase{"ATypeWithTextIds",
                   [](Entries entries) {
                     IndexBytes item = tessel::testing::integer_id_block(storage::InternedKey::from_name("Item").value, entries);
                     IndexBytes function =
                         tessel::testing::integer_id_block(storage::InternedKey::from_name("Function").value, {{1, 0}});
                     // Blocks go in ascending key order, and which of the two interned values is
                     // smaller cannot be told from the names, so it is worked out here.
                     const bool item_first =
                         storage::InternedKey::from_name("Item").value < storage::InternedKey::from_name("Function").value;
                     return tessel::testing::id_indices_content(item_first ? std::vector{item, function}
                                                                           : std::vector{function, item});
                   }},
        IdFileCase{"VersionTwo",
                   [](Entries entries) {
                     return tessel::testing::id_indices_content(
                         {tessel::testing::integer_id_block(storage::InternedKey::from_name("Item").value, entries)}, 2);
                   }},
        IdFileCase{"CutByOneByte",
                   [](Entries entries) {
                     IndexBytes bytes = item_file(entries);
                     bytes.pop_back();
                     return bytes;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes both files from the same opened graph and expects each to be accepted with the other
// present.
TEST(DiskIndexLoad, BothFilesOfASavedRootAreTakenTogether) {
  const Baseline base;
  tessel::testing::write_index_file(base.saved.generation / kTypeIndicesSidecarFile, tessel::testing::type_indices_of(*base.opened));
  tessel::testing::write_index_file(base.saved.generation / kIdIndicesSidecarFile,
                                    tessel::testing::id_indices_content({tessel::testing::id_block_of(*base.opened, "Item")}));
  const auto opened = reopened(base.saved);
  EXPECT_EQ(type_lists(*opened), base.lists);
  EXPECT_TRUE(graph_id_indices(*opened).has_type("Item"));
  EXPECT_EQ(item_answers(*opened), item_answers(*base.opened));
}

using tessel::testing::timing_stages;

// The prefetch flag comes last with a default, so cases that do not need it can leave it out.
struct TimingCase {
  const char* name;
  bool eager;
  std::vector<std::string> stages;
  bool prefetch = false;
};
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class DiskRootOpenTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(DiskRootOpenTiming, PrintsALinePerStageInOrder) {
  const Baseline base;
  const tessel::testing::ScopedEnv timing("TESSEL_LOAD_TIMING");
  // Optional guards, so that a variable is touched only in the cases that ask for it while the
  // guard still lives until the end of the test. One declared inside the if would be gone before
  // the open.
  std::optional<tessel::testing::ScopedEnv> eager;
  // The value is "0" and the eager stage is still expected: being set is what counts, not the
  // value.
  if (GetParam().eager) eager.emplace("TESSEL_EAGER_TYPE_CONNECTIVITY", "0");
  std::optional<tessel::testing::ScopedEnv> prefetch;
  if (GetParam().prefetch) prefetch.emplace("TESSEL_PREFETCH", "");
  ::testing::internal::CaptureStderr();
  auto opened = load_disk_graph_dir(base.saved.root);
  // Fetched before the assertion below, so that the capture has ended even when the open failed;
  // gtest allows only one stderr capture at a time.
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  // Compares the whole sequence, so a missing, extra or misplaced stage fails.
  EXPECT_EQ(timing_stages(printed), GetParam().stages);
}

// The optional stages have fixed places: prefetching comes right after disk_graph_load and before
// the index files, type connectivity after both index files, and the total closes every list.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskRootOpenTiming,
    ::testing::Values(TimingCase{"Lazy",
                                 false,
                                 {"metadata_json", "interner_load", "dg.meta_parse", "dg.segment_manifest",
                                  "dg.segment_csr", "dg.edge_properties", "disk_graph_load", "type_indices_load",
                                  "id_indices_load", "load_disk_dir_total"}},
                      TimingCase{"EagerTypeConnectivity",
                                 true,
                                 {"metadata_json", "interner_load", "dg.meta_parse", "dg.segment_manifest",
                                  "dg.segment_csr", "dg.edge_properties", "disk_graph_load", "type_indices_load",
                                  "id_indices_load", "type_connectivity_load", "load_disk_dir_total"}},
                      TimingCase{"PrefetchedHotRegions",
                                 false,
                                 {"metadata_json", "interner_load", "dg.meta_parse", "dg.segment_manifest",
                                  "dg.segment_csr", "dg.edge_properties", "disk_graph_load", "prefetch_hot_regions",
                                  "type_indices_load", "id_indices_load", "load_disk_dir_total"},
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// Shares its suite name with the parameterised tests without a clash, since those are registered
// under the prefix "Cases/".
TEST(DiskRootOpenTiming, NothingIsPrintedWithoutTheSwitch) {
  const Baseline base;
  const tessel::testing::ScopedEnv quiet("TESSEL_LOAD_TIMING", nullptr);
  ::testing::internal::CaptureStderr();
  auto opened = load_disk_graph_dir(base.saved.root);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  // Looks only for the timing tag, so other output on stderr does not fail the test.
  EXPECT_EQ(printed.find("[TIMING]"), std::string::npos) << printed;
}

}  // namespace disk_index_load_test
}  // namespace
}  // namespace tessel::graph::io
