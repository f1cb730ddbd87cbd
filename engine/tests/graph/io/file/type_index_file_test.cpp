#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/disk/type_index_file.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "support/cypher_write.hpp"
#include "support/le_fields.hpp"
#include "support/saved_disk_root.hpp"

// The type index file of a disk root: written by the save, served in place as the base of the graph's type
// index at the open, layered under the writes made since, carried over unchanged, and refused naming the file
// (or passed over for the node slots) when it is damaged.
namespace tessel::graph::io {
namespace {
namespace type_index_file_test {

namespace fs = std::filesystem;
using languages::cypher::statement::testing::build_code_graph;
using languages::cypher::statement::testing::rows_of;
using Bytes = std::vector<std::uint8_t>;
using Lists = std::map<std::string, std::vector<std::uint32_t>>;

// Every live node under the name of its type, found node by node through the storage: the scan the type
// index must agree with.
Lists scanned_lists(const dir_graph::DirGraph& graph) {
  Lists lists;
  auto nodes = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = storage::storage_node_indices_next(nodes)) {
    const auto type = storage::storage_node_type(graph_backend(graph), *node);
    if (type) lists[std::string(graph_interner(graph).resolve(*type))].push_back(*node);
  }
  return lists;
}

// The graph's type index, its types without nodes left out, each list in node order.
Lists indexed_lists(const dir_graph::DirGraph& graph) {
  Lists lists;
  for (const auto& [name, view] : storage::disk::type_indices_entries(graph_type_indices(graph))) {
    std::vector<std::uint32_t> nodes = storage::disk::type_indices_view_to_vec(view);
    std::sort(nodes.begin(), nodes.end());
    if (!nodes.empty()) lists.emplace(std::string(name), std::move(nodes));
  }
  return lists;
}

// The index equals the scan, and each label's count and nodes come through it.
void expect_index_equals_the_scan(const dir_graph::DirGraph& graph) {
  const Lists scan = scanned_lists(graph);
  ASSERT_FALSE(scan.empty());
  EXPECT_EQ(indexed_lists(graph), scan);
  for (const auto& [name, nodes] : scan) {
    EXPECT_EQ(rows_of(graph, "MATCH (n:" + name + ") RETURN count(n)", false),
              std::vector<std::string>{"Int64(" + std::to_string(nodes.size()) + ")"})
        << name;
    std::vector<std::string> ids;
    for (const std::uint32_t node : nodes) {
      const auto id = storage::storage_node_id(graph_backend(graph), node);
      ids.push_back(id ? datatypes::value_debug(*id) : "Null");
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(rows_of(graph, "MATCH (n:" + name + ") RETURN n.id", false), ids) << name;
  }
}

std::shared_ptr<dir_graph::DirGraph> open_root(const fs::path& root) {
  auto opened = load_disk_graph_dir(root);
  if (!opened) throw std::runtime_error(opened.error().message);
  return std::move(*opened);
}

const storage::disk::DiskTypeIndex* disk_base(const dir_graph::DirGraph& graph) {
  return storage::disk::type_indices_disk_index(graph_type_indices(graph));
}

TEST(TypeIndexFile, ServesTheOpenAndEqualsTheScanBeforeAndAfterWritesAndSaves) {
  const auto saved = tessel::testing::saved_disk_root(build_code_graph());
  const fs::path file = saved.generation / storage::disk::kTypeIndexFile;
  ASSERT_TRUE(fs::is_regular_file(file));
  auto opened = open_root(saved.root);
  // Served from the file: every type read in place, nothing listed in memory.
  ASSERT_NE(disk_base(*opened), nullptr);
  EXPECT_EQ(disk_base(*opened)->path(), file.string());
  EXPECT_EQ(storage::disk::type_indices_disk_base(graph_type_indices(*opened)), file.string());
  expect_index_equals_the_scan(*opened);
  EXPECT_EQ(rows_of(*opened, "MATCH (f:Function {id: 'fn:util'}) RETURN f.name", false),
            std::vector<std::string>{"String(\"util\")"});

  // Writes layer over the file: a node of a new type, one appended to a type the file holds, one appended to
  // and one removed from another.
  tessel::testing::run_writes(*opened, {"CREATE (:Module {id: 'mod:x'})", "CREATE (:Class {id: 'cls:Extra'})",
                                        "CREATE (:Function {id: 'fn:new', name: 'new'})",
                                        "MATCH (f:Function {name: 'lonely'}) DETACH DELETE f"});
  EXPECT_EQ(storage::disk::type_indices_disk_base(graph_type_indices(*opened)), std::nullopt);
  expect_index_equals_the_scan(*opened);
  const Lists changed = scanned_lists(*opened);

  // Saved with the layers, opened again: the file holds the merged lists.
  ASSERT_TRUE(save_disk_dir_graph(*opened).has_value());
  const fs::path root = saved.root;
  opened.reset();
  auto again = open_root(root);
  ASSERT_NE(disk_base(*again), nullptr);
  EXPECT_NE(disk_base(*again)->path(), file.string());
  expect_index_equals_the_scan(*again);
  EXPECT_EQ(scanned_lists(*again), changed);
}

TEST(TypeIndexFile, ARootWithoutTheFileOpensFromTheSlotsAndItsNextSaveWritesIt) {
  const auto saved = tessel::testing::saved_disk_root(build_code_graph());
  fs::remove(saved.generation / storage::disk::kTypeIndexFile);
  auto opened = open_root(saved.root);
  EXPECT_EQ(disk_base(*opened), nullptr);
  expect_index_equals_the_scan(*opened);
  ASSERT_TRUE(save_disk_dir_graph(*opened).has_value());
  const fs::path root = saved.root;
  opened.reset();
  auto again = open_root(root);
  EXPECT_NE(disk_base(*again), nullptr);
  expect_index_equals_the_scan(*again);
}

TEST(TypeIndexFile, ASaveOfAnUnchangedIndexCarriesTheSameFile) {
  const auto saved = tessel::testing::saved_disk_root(build_code_graph());
  const fs::path first = saved.generation / storage::disk::kTypeIndexFile;
  auto opened = open_root(saved.root);
  // A change elsewhere than the type index: the save publishes a new generation.
  tessel::testing::run_write(*opened, "MATCH (f:Function {name: 'util'}) SET f.lines = 7");
  ASSERT_TRUE(save_disk_dir_graph(*opened).has_value());
  const auto current = storage::disk::read_current_generation(saved.root);
  ASSERT_TRUE(current.has_value());
  ASSERT_NE(current->directory, saved.generation);
  EXPECT_TRUE(fs::equivalent(current->directory / storage::disk::kTypeIndexFile, first));
}

TEST(TypeIndexFile, ASaveAfterANewNodeWritesAFileOfItsOwnAndLeavesTheOldOne) {
  const auto saved = tessel::testing::saved_disk_root(build_code_graph());
  const fs::path first = saved.generation / storage::disk::kTypeIndexFile;
  const Bytes before = tessel::testing::file_bytes(first);
  auto opened = open_root(saved.root);
  tessel::testing::run_write(*opened, "CREATE (:Class {id: 'cls:New'})");
  ASSERT_TRUE(save_disk_dir_graph(*opened).has_value());
  const auto current = storage::disk::read_current_generation(saved.root);
  ASSERT_TRUE(current.has_value());
  EXPECT_FALSE(fs::equivalent(current->directory / storage::disk::kTypeIndexFile, first));
  EXPECT_EQ(tessel::testing::file_bytes(first), before);
}

// A root of the code graph; its type index file damaged, the open refuses it naming the file, or opens with
// the lists of the node slots.
class DamagedTypeIndexFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    saved_ = new tessel::testing::SavedDiskRoot(tessel::testing::saved_disk_root(build_code_graph()));
    good_ = new Bytes(tessel::testing::file_bytes(path()));
    auto intact = open_root(saved_->root);
    scan_ = new Lists(scanned_lists(*intact));
  }
  static void TearDownTestSuite() {
    delete scan_;
    delete good_;
    delete saved_;
  }
  void TearDown() override { tessel::testing::replace_file_bytes(path(), *good_); }
  static fs::path path() { return saved_->generation / storage::disk::kTypeIndexFile; }
  static std::string prefix() { return "invalid type_indices.bin at '" + path().string() + "': "; }

  // The open's answer for `bytes`: its refusal, or "opened" once the index of what opened equals the scan
  // ("from the file" when it is served from the file).
  static std::string open_answer(const Bytes& bytes) {
    tessel::testing::replace_file_bytes(path(), bytes);
    auto opened = load_disk_graph_dir(saved_->root);
    if (!opened) return opened.error().message;
    if (indexed_lists(**opened) != *scan_ || scanned_lists(**opened) != *scan_) return "opened with other lists";
    return disk_base(**opened) != nullptr ? "from the file" : "opened";
  }

  static tessel::testing::SavedDiskRoot* saved_;
  static Bytes* good_;
  static Lists* scan_;
};

tessel::testing::SavedDiskRoot* DamagedTypeIndexFile::saved_ = nullptr;
Bytes* DamagedTypeIndexFile::good_ = nullptr;
Lists* DamagedTypeIndexFile::scan_ = nullptr;

TEST_F(DamagedTypeIndexFile, TheIntactFileServesTheOpen) { EXPECT_EQ(open_answer(*good_), "from the file"); }

TEST_F(DamagedTypeIndexFile, EveryTruncationIsRefusedNamingTheFileOrBelowTheHeaderPassedOver) {
  for (std::size_t length = 0; length < good_->size(); ++length) {
    const std::string answer = open_answer(Bytes(good_->begin(), good_->begin() + static_cast<std::ptrdiff_t>(length)));
    if (length < 32) {
      EXPECT_EQ(answer, "opened") << "cut to " << length;
    } else {
      EXPECT_TRUE(answer.starts_with(prefix())) << "cut to " << length << ": " << answer;
    }
  }
}

// Every byte is read, so a flip is refused, found out by the node slots, or (in the magic) makes the file
// not one; never served with other lists.
TEST_F(DamagedTypeIndexFile, EveryBitFlipIsRefusedNamingTheFileOrPassedOver) {
  for (std::size_t at = 0; at < good_->size(); ++at) {
    Bytes flipped = *good_;
    flipped[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
    const std::string answer = open_answer(flipped);
    const std::string what = "a flip at byte " + std::to_string(at) + ": " + answer;
    EXPECT_TRUE(answer == "opened" || answer.starts_with(prefix())) << what;
  }
}

using tessel::testing::put_u32;
using tessel::testing::put_u64;
using tessel::testing::u64_at;

// The directory entry of a type.
std::size_t entry_of(const Bytes& bytes, std::string_view type) {
  const std::uint64_t key = storage::InternedKey::from_name(type).value;
  for (std::size_t at = 32; at + 24 <= u64_at(bytes, 24); at += 24) {
    if (u64_at(bytes, at) == key) return at;
  }
  throw std::runtime_error("no entry of " + std::string(type));
}

// The file changed in a way no single flip makes, its other fields kept consistent.
struct ChangedCase {
  const char* name;
  std::function<void(Bytes&)> change;
  std::string refusal;  // empty: sound in form, passed over for the node slots
};
void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.name; }

class ChangedTypeIndexFile : public DamagedTypeIndexFile, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(ChangedTypeIndexFile, IsRefusedWithItsTextOrPassedOver) {
  Bytes bytes = *good_;
  GetParam().change(bytes);
  const std::string answer = open_answer(bytes);
  EXPECT_EQ(answer, GetParam().refusal.empty() ? "opened" : prefix() + GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedTypeIndexFile,
    ::testing::Values(
        ChangedCase{"VersionTwo", [](Bytes& b) { put_u32(b, 8, 2); }, "unsupported raw index version"},
        ChangedCase{"DataOffsetOneShort", [](Bytes& b) { put_u64(b, 24, u64_at(b, 24) - 1); },
                    "invalid directory/data boundary"},
        ChangedCase{"OneTypeMoreThanTheFileHolds", [](Bytes& b) { put_u32(b, 12, 1000); },
                    "invalid directory/data boundary"},
        ChangedCase{"TwoEqualKeys", [](Bytes& b) { put_u64(b, 56, u64_at(b, 32)); },
                    "directory keys are not strictly increasing"},
        ChangedCase{"PayloadLengthSix", [](Bytes& b) { put_u64(b, 48, 6); }, "payload length is not divisible by four"},
        ChangedCase{"RangeOverflowing",
                    [](Bytes& b) {
                      put_u64(b, 40, ~std::uint64_t{0} - 3);
                      put_u64(b, 48, 8);
                    },
                    "payload range overflow"},
        ChangedCase{"PayloadMoved", [](Bytes& b) { put_u64(b, 40, u64_at(b, 40) + 4); },
                    "payloads overlap, contain gaps, or exceed the file"},
        ChangedCase{"TwoNodesSwapped",
                    [](Bytes& b) {
                      const std::size_t ids = u64_at(b, entry_of(b, "Function") + 8);
                      std::swap_ranges(b.begin() + ids, b.begin() + ids + 4, b.begin() + ids + 4);
                    },
                    "node indices are not strictly increasing"},
        ChangedCase{"AnUnknownKeyOfAnEmptyPayload",
                    [](Bytes& b) {
                      // A last entry of no ids under a key no name has.
                      const std::size_t types = b[12];
                      Bytes entry(24, 0);
                      put_u64(entry, 0, ~std::uint64_t{0});
                      put_u64(entry, 8, b.size());  // moved with the others below
                      b.insert(b.begin() + static_cast<std::ptrdiff_t>(32 + 24 * types), entry.begin(), entry.end());
                      put_u32(b, 12, static_cast<std::uint32_t>(types + 1));
                      for (std::size_t t = 0; t <= types; ++t) put_u64(b, 32 + 24 * t + 8, u64_at(b, 32 + 24 * t + 8) + 24);
                      put_u64(b, 24, u64_at(b, 24) + 24);
                    },
                    "directory contains an unresolved type key"},
        ChangedCase{"AByteAppended", [](Bytes& b) { b.push_back(0); }, "payload cardinality does not match the header"},
        ChangedCase{"TotalOneTooHigh", [](Bytes& b) { put_u64(b, 16, u64_at(b, 16) + 1); },
                    "payload cardinality does not match the header"},
        // Sound in form, but a node that is not of the type, or no node: the slots decide.
        // The first Class node made the first Function node (below the second Class node).
        ChangedCase{"ANodeOfAnotherType",
                    [](Bytes& b) {
                      const std::size_t functions = u64_at(b, entry_of(b, "Function") + 8);
                      const std::size_t classes = u64_at(b, entry_of(b, "Class") + 8);
                      std::memcpy(b.data() + classes, b.data() + functions, 4);
                    },
                    ""},
        ChangedCase{"ANodePastTheSlots",
                    [](Bytes& b) {
                      const std::size_t entry = entry_of(b, "Function");
                      const std::size_t last = u64_at(b, entry + 8) + u64_at(b, entry + 16) - 4;
                      put_u32(b, last, 100000);
                    },
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace type_index_file_test
}  // namespace
}  // namespace tessel::graph::io
