/*
 * Each test writes or plants a `type_indices.bin` in a temporary directory, opens it and compares
 * what comes back. Written indices go through `disk_type_index_write`, `disk_type_index_open` and
 * then `read_back`, with one `StringInterner` shared by both ends, since the writer judges type
 * names against it. The opener's result has two layers that the tests check in turn: the outer one
 * says whether opening failed, the inner one whether there is an index at all. Hand-made files
 * cover the absent, the empty and the refused cases.
 */
#include "graph/storage/disk/type_index_file.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "graph/storage/disk/type_index_view.hpp"
#include "support/temp_dir.hpp"

// The writer and the opener of `type_indices.bin` on their own: what a type index is written as and read
// back as, the writer's refusals, and the files the opener takes as absent.
namespace tessel::graph::storage::disk {
namespace {

using Nodes = std::vector<std::uint32_t>;
using Lists = std::map<std::string, Nodes>;

// The file's table as the opener gives it: every type with its nodes as lookups read them.
Lists read_back(const DiskTypeIndex& index) {
  Lists lists;
  for (const auto& entry : index.directory()) {
    // The nodes are found by name rather than taken from the directory entry, so an entry that the
    // name lookup misses is reported as a failure.
    const auto range = disk_type_index_nodes(index, entry.name);
    if (!range) {
      ADD_FAILURE() << entry.name << " listed but not found";
      continue;
    }
    // Indexing the map creates the type's list even when its range is empty, so a type written
    // without ids comes back as an empty list and not as a missing key.
    Nodes& nodes = lists[entry.name];
    for (std::size_t at = 0; at < range->size(); at += 4) nodes.push_back(read_stored_node(*range, at));
  }
  return lists;
}

// `refusal` picks the branch of the test: when it is empty the write must succeed and match
// `expected`, otherwise the write must fail with exactly that text and `expected` goes unused.
struct WriteCase {
  const char* name;
  std::vector<std::pair<std::string, Nodes>> pushed;  // in this order
  std::vector<std::string> interned;
  Lists expected;             // read back from the file
  std::string refusal = {};   // or the writer's refusal
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class TypeIndexFileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TypeIndexFileWrite, ReadsBackAsWrittenOrIsRefusedWritingNothing) {
  const WriteCase& c = GetParam();
  tessel::testing::TempDir dir;
  StringInterner names;
  for (const std::string& name : c.interned) names.intern(name);
  TypeIndices index;
  for (const auto& [type, nodes] : c.pushed) {
    type_indices_entry_mut(index, type);  // a type that exists with no node yet
    for (const std::uint32_t node : nodes) type_indices_push(index, type, node);
  }
  const auto written = disk_type_index_write(dir.path(), index, names);
  if (!c.refusal.empty()) {
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), c.refusal);
    // A refusal must also leave nothing under the file's name, otherwise a later open could find
    // an index the writer had rejected.
    EXPECT_FALSE(std::filesystem::exists(dir / kTypeIndexFile));
    return;
  }
  ASSERT_TRUE(written.has_value()) << written.error();
  auto opened = disk_type_index_open(dir.path(), names);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  ASSERT_TRUE(opened->has_value());
  EXPECT_EQ(read_back(**opened), c.expected);
  // Header, one 24-byte entry per type, four bytes per id.
  std::size_t ids = 0;
  for (const auto& [type, nodes] : c.expected) ids += nodes.size();
  // The count runs over `expected`, so a type left out must take no bytes. For SeveralTypes, three
  // types and six ids give 32 + 24 * 3 + 4 * 6 = 128 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir / kTypeIndexFile), 32 + 24 * c.expected.size() + 4 * ids);
  EXPECT_EQ(disk_type_index_nodes(**opened, "Absent"), std::nullopt);
}

const std::string kUnreadable = "; refusing to write a type_indices.bin that cannot be read back";

// Ids come back ascending whatever order they were pushed in, and a repeat is caught even when it
// is not adjacent, as with {4, 7, 4}. For a type whose name is not interned, its ids decide: with
// none it is dropped quietly, with some the whole write is refused, because leaving it out would
// lose nodes.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeIndexFileWrite,
    ::testing::Values(
        WriteCase{"NoTypes", {}, {}, {}},
        WriteCase{"SeveralTypes",
                  {{"Function", {0, 1, 5}}, {"Class", {2, 3}}, {"File", {4}}},
                  {"Function", "Class", "File"},
                  {{"Class", {2, 3}}, {"File", {4}}, {"Function", {0, 1, 5}}}},
        WriteCase{"UnsortedIdsAreSorted", {{"T", {5, 3, 9}}}, {"T"}, {{"T", {3, 5, 9}}}},
        WriteCase{"AnIdTwiceIsRefused", {{"T", {4, 7, 4}}}, {"T"}, {}, "type index for type 'T' lists node 4 twice" + kUnreadable},
        WriteCase{"ANamedTypeWithoutIdsIsWrittenEmpty", {{"T", {}}, {"U", {1}}}, {"T", "U"}, {{"T", {}}, {"U", {1}}}},
        WriteCase{"AnUnnamedTypeWithoutIdsIsLeftOut", {{"T", {}}, {"U", {1}}}, {"U"}, {{"U", {1}}}},
        WriteCase{"AnUnnamedTypeWithIdsIsRefused",
                  {{"U", {1}}, {"T", {2, 3}}},
                  {"U"},
                  {},
                  "type index for type 'T' holds 2 nodes but the type name is not in the graph's interner" + kUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

// A written file opened again as the base of a type index, with nodes appended and removed over it: the
// next file holds the base's ids followed by those appended, without those removed.
TEST(TypeIndexFileWrite, AnIndexLayeredOverAnOpenedFileIsWrittenWhole) {
  tessel::testing::TempDir first;
  // The second write gets its own directory, so the file that serves as the base stays in place
  // while the layered index is read.
  tessel::testing::TempDir second;
  StringInterner names;
  for (const char* name : {"A", "B", "C"}) names.intern(name);
  TypeIndices index;
  for (std::uint32_t node : {0u, 2u, 4u}) type_indices_push(index, "A", node);
  for (std::uint32_t node : {1u, 3u}) type_indices_push(index, "B", node);
  ASSERT_TRUE(disk_type_index_write(first.path(), index, names).has_value());
  auto opened = disk_type_index_open(first.path(), names);
  ASSERT_TRUE(opened.has_value() && opened->has_value());
  // The opened index is moved in as the base, so `opened` must not be read after this line.
  TypeIndices layered = new_two_map_record(std::move(**opened));
  type_indices_push(layered, "A", 6);
  // Node 1 is stored in the base file, so this removal has to take effect over stored ids: B goes
  // from {1, 3} to {3}.
  type_indices_remove_id(layered, "B", 1);
  type_indices_push(layered, "C", 5);
  ASSERT_TRUE(disk_type_index_write(second.path(), layered, names).has_value());
  auto again = disk_type_index_open(second.path(), names);
  ASSERT_TRUE(again.has_value() && again->has_value());
  EXPECT_EQ(read_back(**again), (Lists{{"A", {0, 2, 4, 6}}, {"B", {3}}, {"C", {5}}}));
}

// The writer never writes through a name the stage holds: a link there is replaced, its target kept.
TEST(TypeIndexFileWrite, ALinkAtTheNameIsReplacedAndItsTargetLeftAlone) {
  tessel::testing::TempDir dir;
  const auto target = dir / "elsewhere";
  tessel::testing::write_file(target, {1, 2, 3});
  std::filesystem::create_symlink(target, dir / kTypeIndexFile);
  StringInterner names;
  names.intern("T");
  TypeIndices index;
  type_indices_push(index, "T", 7);
  ASSERT_TRUE(disk_type_index_write(dir.path(), index, names).has_value());
  EXPECT_EQ(tessel::testing::read_file(target), (std::vector<std::uint8_t>{1, 2, 3}));
  // `is_symlink` looks at the name itself, where `exists` would follow a link and could not tell a
  // replaced link from a kept one.
  EXPECT_FALSE(std::filesystem::is_symlink(dir / kTypeIndexFile));
  auto opened = disk_type_index_open(dir.path(), names);
  ASSERT_TRUE(opened.has_value() && opened->has_value());
  EXPECT_EQ(read_back(**opened), (Lists{{"T", {7}}}));
}

struct AbsentCase {
  const char* name;
  std::optional<std::vector<std::uint8_t>> bytes;  // none: no file at all
};
void PrintTo(const AbsentCase& c, std::ostream* os) { *os << c.name; }

class TypeIndexFileAbsent : public ::testing::TestWithParam<AbsentCase> {};

// No error and no index is the expected pair here: the outer value is present and the inner one is
// empty. The interner can stay empty because no type is ever looked up.
TEST_P(TypeIndexFileAbsent, OpensAsNoneWithoutAnError) {
  tessel::testing::TempDir dir;
  if (GetParam().bytes) tessel::testing::write_file(dir / kTypeIndexFile, *GetParam().bytes);
  StringInterner names;
  const auto opened = disk_type_index_open(dir.path(), names);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_FALSE(opened->has_value());
}

// Copies exactly eight characters, so `magic` must have at least that many, and its terminator is
// left behind. The zero-filled rest brings the file to 32 bytes, the header size that the write
// test counts, with no entries or ids after it.
std::vector<std::uint8_t> empty_file_with_magic(const char* magic) {
  std::vector<std::uint8_t> bytes(magic, magic + 8);
  bytes.resize(32, 0);
  bytes[8] = 1;
  bytes[24] = 32;
  return bytes;
}

// The last two cases each differ in one respect from the file that
// AnEmptyIndexOfMagicAndHeaderOpensWithNoTypes opens: one is a byte short at 31, the other has a
// different fourth letter in its magic.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeIndexFileAbsent,
    ::testing::Values(AbsentCase{"NoFile", std::nullopt},
                      AbsentCase{"ThirtyOneBytes",
                                 [] {
                                   auto bytes = empty_file_with_magic("TSLTIDXR");
                                   bytes.pop_back();
                                   return bytes;
                                 }()},
                      AbsentCase{"AnotherMagic", empty_file_with_magic("TSLIIDXR")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypeIndexFileOpen, AnEmptyIndexOfMagicAndHeaderOpensWithNoTypes) {
  tessel::testing::TempDir dir;
  tessel::testing::write_file(dir / kTypeIndexFile, empty_file_with_magic("TSLTIDXR"));
  StringInterner names;
  // Interning "T" shows that a known name alone does not make a type found; the file has to list
  // it.
  names.intern("T");
  const auto opened = disk_type_index_open(dir.path(), names);
  ASSERT_TRUE(opened.has_value() && opened->has_value());
  EXPECT_TRUE((*opened)->directory().empty());
  EXPECT_EQ(disk_type_index_nodes(**opened, "T"), std::nullopt);
}

TEST(TypeIndexFileOpen, ALinkOrADirectoryAtTheNameIsRefusedNamingIt) {
  tessel::testing::TempDir dir;
  // The link's target is a file that would open by itself, so the refusal can only come from the
  // link. Unlike a missing or short file, something other than a regular file under the name is an
  // error.
  tessel::testing::write_file(dir / "real", empty_file_with_magic("TSLTIDXR"));
  StringInterner names;
  const std::string refusal = "invalid type_indices.bin at '" + (dir / kTypeIndexFile).string() + "': not a regular file";
  std::filesystem::create_symlink(dir / "real", dir / kTypeIndexFile);
  auto opened = disk_type_index_open(dir.path(), names);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message, refusal);
  // This removes the link and not its target, which frees the name for the directory.
  std::filesystem::remove(dir / kTypeIndexFile);
  std::filesystem::create_directory(dir / kTypeIndexFile);
  opened = disk_type_index_open(dir.path(), names);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message, refusal);
}

}  // namespace
}  // namespace tessel::graph::storage::disk
