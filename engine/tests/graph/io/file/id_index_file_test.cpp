#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/crc32.hpp"
#include "codec/postcard/writer.hpp"
#include "datatypes/value_binary.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/storage/disk/id_index_file.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/node_view.hpp"
#include "support/cypher_write.hpp"
#include "support/le_fields.hpp"
#include "support/saved_disk_root.hpp"

// The id index file of a disk root: written by the save, served in place at the open, layered under the
// writes made since, and passed over (the index then built from the nodes) when it is damaged.
namespace tessel::graph::io {
namespace {
namespace id_index_file_test {

namespace fs = std::filesystem;
using datatypes::Value;
using languages::cypher::statement::testing::build_code_graph;
using languages::cypher::statement::testing::frame_of;
using storage::disk::IdIndexVariant;
using Bytes = std::vector<std::uint8_t>;

// What a full scan of the type's nodes gives: each node's id and the node.
std::vector<std::pair<Value, std::uint32_t>> scanned_ids(const dir_graph::DirGraph& graph, std::string_view type) {
  std::vector<std::pair<Value, std::uint32_t>> out;
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) return out;
  for (const std::uint32_t node : storage::disk::type_indices_view_to_vec(*view)) {
    if (auto id = storage::storage_node_id(graph_backend(graph), node)) out.emplace_back(std::move(*id), node);
  }
  return out;
}

// Every id of the scan finds its node through the graph's id index, and ids no node holds find none.
void expect_lookups_equal_the_scan(const dir_graph::DirGraph& graph, std::string_view type,
                                   const std::vector<Value>& absent) {
  const auto scan = scanned_ids(graph, type);
  ASSERT_FALSE(scan.empty());
  const auto index = dir_graph::current_id_index(graph, type, nullptr);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->size(), scan.size());
  for (const auto& [id, node] : scan) EXPECT_EQ(index->find(id), node) << datatypes::value_debug(id);
  for (const Value& id : absent) EXPECT_EQ(index->find(id), std::nullopt) << datatypes::value_debug(id);
}

std::shared_ptr<dir_graph::DirGraph> open_root(const fs::path& root) {
  auto opened = load_disk_graph_dir(root);
  if (!opened) throw std::runtime_error(opened.error().message);
  return std::move(*opened);
}

dir_graph::DirGraph graph_with_items(const std::vector<Value>& ids) {
  dir_graph::DirGraph graph = build_code_graph();
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < ids.size(); ++i) rows.push_back({ids[i], Value::string("item" + std::to_string(i))});
  auto items = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, rows), "Item", "id", "name", std::nullopt);
  if (!items) throw std::runtime_error(items.error());
  return graph;
}

struct KindCase {
  const char* name;
  std::vector<Value> ids;
  IdIndexVariant variant;
  std::vector<Value> added;  // written over the opened root
  IdIndexVariant merged;     // the entry's variant once the root is saved with them
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class IdIndexFileKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(IdIndexFileKinds, LookupsThroughTheFileEqualAScanBeforeAndAfterWritesAndSaves) {
  const KindCase& c = GetParam();
  const std::vector<Value> absent{Value::unique_id(999), Value::int64(-999), Value::string("absent"), Value::float64(0.5)};
  const auto saved = tessel::testing::saved_disk_root(graph_with_items(c.ids));
  ASSERT_TRUE(fs::is_regular_file(saved.generation / storage::disk::kIdIndexFile));
  auto opened = open_root(saved.root);
  const auto& file = graph_id_indices(*opened).published();
  ASSERT_NE(file, nullptr);
  const auto* entry = file->entry("Item");
  ASSERT_NE(entry, nullptr) << [&] {
    std::string ids;
    for (const auto& [id, node] : scanned_ids(*opened, "Item")) ids += datatypes::value_debug(id) + " ";
    return ids;
  }();
  EXPECT_EQ(entry->variant, c.variant);
  EXPECT_EQ(entry->count, c.ids.size());
  // The text ids of the code graph's own types are served from the file as well.
  EXPECT_NE(file->entry("Function"), nullptr);
  // An integer or int64 entry is searched in the mapping: the index is the file's entry, nothing built.
  const auto served = graph_id_indices(*opened).get("Item");
  ASSERT_NE(served, nullptr);
  EXPECT_EQ(served->published() != nullptr, c.variant != IdIndexVariant::General);
  expect_lookups_equal_the_scan(*opened, "Item", absent);
  expect_lookups_equal_the_scan(*opened, "Function", absent);
  EXPECT_EQ(languages::cypher::statement::testing::rows_of(*opened, "MATCH (f:Function {id: 'fn:util'}) RETURN f.name", false),
            std::vector<std::string>{"String(\"util\")"});

  // Writes layer over the file: a node added, one removed (its id then finds nothing).
  std::vector<std::vector<Value>> rows;
  for (const Value& id : c.added) rows.push_back({id, Value::string("added")});
  auto added = mutation::add_nodes_batch(*opened, frame_of({"id", "name"}, rows), "Item", "id", "name", std::nullopt);
  ASSERT_TRUE(added.has_value()) << added.error();
  tessel::testing::run_write(*opened, "MATCH (n:Item {name: 'item0'}) DETACH DELETE n");
  std::vector<Value> gone = absent;
  gone.push_back(c.ids[0]);
  expect_lookups_equal_the_scan(*opened, "Item", gone);
  EXPECT_EQ(scanned_ids(*opened, "Item").size(), c.ids.size() - 1 + c.added.size());

  // Saved with the layer, opened again: the file holds the merged index.
  ASSERT_TRUE(save_disk_dir_graph(*opened).has_value());
  const fs::path root = saved.root;
  opened.reset();
  auto again = open_root(root);
  ASSERT_NE(graph_id_indices(*again).published(), nullptr);
  const auto* merged = graph_id_indices(*again).published()->entry("Item");
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->count, c.ids.size() - 1 + c.added.size());
  EXPECT_EQ(merged->variant, c.merged);
  expect_lookups_equal_the_scan(*again, "Item", gone);
  expect_lookups_equal_the_scan(*again, "Function", absent);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IdIndexFileKinds,
    ::testing::Values(
        KindCase{"UniqueIds",
                 {Value::unique_id(30), Value::unique_id(10), Value::unique_id(4294967295u), Value::unique_id(0)},
                 IdIndexVariant::Integer,
                 {Value::unique_id(20)},
                 IdIndexVariant::Integer},
        KindCase{"Int64s",
                 {Value::int64(5), Value::int64(-3), Value::int64(std::int64_t{1} << 40), Value::int64(0)},
                 IdIndexVariant::Int64,
                 {Value::int64(-(std::int64_t{1} << 50))},
                 IdIndexVariant::Int64},
        // Plain texts are kept sorted by their bytes and searched in the mapping.
        KindCase{"PlainTexts",
                 {Value::string("b"), Value::string("a"), Value::string(""), Value::string("\xc3\xa9"),
                  Value::string("ab"), Value::string("a\x7f")},
                 IdIndexVariant::Text,
                 {Value::string("aa")},
                 IdIndexVariant::Text},
        // A text in the list-text form is looked up under a form of its own: the entry is a general one.
        KindCase{"Texts",
                 {Value::string("b"), Value::string("a"), Value::string(""), Value::string("[\"a\"]")},
                 IdIndexVariant::General,
                 {Value::string("c")},
                 IdIndexVariant::General},
        KindCase{"PlainTextsThenAListText", {Value::string("x"), Value::string("y")}, IdIndexVariant::Text,
                 {Value::string("[\"x\"]")},
                 IdIndexVariant::General},
        // The batch road keeps one kind of id a type; kinds mix when a later batch brings another, and the
        // save after it writes them as a general entry.
        KindCase{"TextsThenAUniqueId", {Value::string("7"), Value::string("x")}, IdIndexVariant::Text,
                 {Value::unique_id(9)},
                 IdIndexVariant::General},
        // A unique id added over an int64 entry: the save writes the two kinds as a general entry.
        KindCase{"Int64sThenAUniqueId", {Value::int64(1), Value::int64(2)}, IdIndexVariant::Int64, {Value::unique_id(3)},
                 IdIndexVariant::General}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IdIndexFile, ARootSavedWithoutTheFileOpensAndBuildsTheIndex) {
  const auto saved = tessel::testing::saved_disk_root(graph_with_items({Value::unique_id(1), Value::unique_id(2)}));
  fs::remove(saved.generation / storage::disk::kIdIndexFile);
  auto opened = open_root(saved.root);
  EXPECT_EQ(graph_id_indices(*opened).published(), nullptr);
  expect_lookups_equal_the_scan(*opened, "Item", {Value::unique_id(3)});
  EXPECT_EQ(graph_id_indices(*opened).get("Item")->published(), nullptr);
  // Its next save writes the file.
  ASSERT_TRUE(save_disk_dir_graph(*opened).has_value());
  const fs::path root = saved.root;
  opened.reset();
  EXPECT_NE(graph_id_indices(*open_root(root)).published(), nullptr);
}

TEST(IdIndexFile, ASaveOfAnUnchangedIndexWritesTheSameBytes) {
  const auto saved = tessel::testing::saved_disk_root(graph_with_items({Value::unique_id(1), Value::string("x")}));
  const Bytes first = tessel::testing::file_bytes(saved.generation / storage::disk::kIdIndexFile);
  auto opened = open_root(saved.root);
  ASSERT_TRUE(save_disk_dir_graph(*opened).has_value());
  const auto current = storage::disk::read_current_generation(saved.root);
  ASSERT_TRUE(current.has_value());
  ASSERT_NE(current->directory, saved.generation);
  EXPECT_EQ(tessel::testing::file_bytes(current->directory / storage::disk::kIdIndexFile), first);
  // Carried over as the same file, not written again.
  EXPECT_TRUE(fs::equivalent(current->directory / storage::disk::kIdIndexFile, saved.generation / storage::disk::kIdIndexFile));
}

TEST(IdIndexFile, ASaveAfterANewIdWritesAFileOfItsOwn) {
  const auto saved = tessel::testing::saved_disk_root(graph_with_items({Value::unique_id(1), Value::unique_id(2)}));
  const Bytes first = tessel::testing::file_bytes(saved.generation / storage::disk::kIdIndexFile);
  auto opened = open_root(saved.root);
  tessel::testing::run_write(*opened, "CREATE (:Item {id: 3})");
  ASSERT_TRUE(save_disk_dir_graph(*opened).has_value());
  const auto current = storage::disk::read_current_generation(saved.root);
  ASSERT_TRUE(current.has_value());
  const fs::path written = current->directory / storage::disk::kIdIndexFile;
  EXPECT_FALSE(fs::equivalent(written, saved.generation / storage::disk::kIdIndexFile));
  EXPECT_EQ(tessel::testing::file_bytes(saved.generation / storage::disk::kIdIndexFile), first);
  const fs::path root = saved.root;
  opened.reset();
  auto reopened = open_root(root);
  expect_lookups_equal_the_scan(*reopened, "Item", {Value::unique_id(4)});
}

// A root saved before text entries existed holds its text ids as general entries in a version 3 file: it
// opens, and every lookup equals the scan.
TEST(IdIndexFile, AVersionThreeFileOfGeneralTextEntriesIsRead) {
  const auto saved = tessel::testing::saved_disk_root(graph_with_items({Value::string("b"), Value::string("a")}));
  const fs::path path = saved.generation / storage::disk::kIdIndexFile;
  std::vector<storage::disk::IdIndexEntryBytes> entries;
  {
    auto opened = open_root(saved.root);
    const auto& file = graph_id_indices(*opened).published();
    ASSERT_NE(file, nullptr);
    for (const auto& [type, entry] : file->entries()) {
      storage::disk::IdIndexEntryBytes bytes;
      bytes.type_key = storage::InternedKey::from_name(type).value;
      bytes.variant = IdIndexVariant::General;
      bytes.count = entry.count;
      ASSERT_EQ(entry.variant, IdIndexVariant::Text) << type;
      // The general form: the count, then each id as a binary value and its node, in no order.
      codec::postcard::Writer out(bytes.owned);
      out.write_len(entry.count);
      for (std::uint32_t i = entry.count; i-- > 0;) {
        datatypes::encode_value_binary(Value::string(std::string(file->text_at(entry, i))), out);
        out.write_varint(file->node_at(entry, i));
      }
      entries.push_back(std::move(bytes));
    }
  }
  fs::remove(path);
  ASSERT_TRUE(storage::disk::disk_id_index_write(saved.generation, std::move(entries)).has_value());
  Bytes bytes = tessel::testing::file_bytes(path);
  tessel::testing::put_u32(bytes, 8, 3);
  tessel::testing::replace_file_bytes(path, bytes);

  auto opened = open_root(saved.root);
  const auto& file = graph_id_indices(*opened).published();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->version(), 3u);
  for (const char* type : {"Item", "Function", "Class", "File"}) {
    ASSERT_NE(file->entry(type), nullptr) << type;
    EXPECT_EQ(file->entry(type)->variant, IdIndexVariant::General) << type;
    expect_lookups_equal_the_scan(*opened, type, {Value::string("absent"), Value::unique_id(1)});
  }

  opened.reset();

  // Its next save writes the entries in the current form, the plain texts as text entries, though no lookup
  // has asked for them since the open.
  auto unread = open_root(saved.root);
  ASSERT_TRUE(save_disk_dir_graph(*unread).has_value());
  unread.reset();
  auto again = open_root(saved.root);
  const auto& rewritten = graph_id_indices(*again).published();
  ASSERT_NE(rewritten, nullptr);
  EXPECT_EQ(rewritten->version(), storage::disk::kIdIndexFileVersion);
  for (const char* type : {"Item", "Function", "Class", "File"}) {
    ASSERT_NE(rewritten->entry(type), nullptr) << type;
    EXPECT_EQ(rewritten->entry(type)->variant, IdIndexVariant::Text) << type;
    expect_lookups_equal_the_scan(*again, type, {Value::string("absent"), Value::unique_id(1)});
  }
}

// A root whose file holds an integer entry (Item) and general ones (the code graph's text ids); damaged, the
// file is refused naming it and the open builds every index from the nodes.
class DamagedIdIndexFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    saved_ = new tessel::testing::SavedDiskRoot(
        tessel::testing::saved_disk_root(graph_with_items({Value::unique_id(10), Value::unique_id(20), Value::unique_id(30)})));
    good_ = new Bytes(tessel::testing::file_bytes(path()));
  }
  static void TearDownTestSuite() {
    delete good_;
    delete saved_;
  }
  void TearDown() override { tessel::testing::replace_file_bytes(path(), *good_); }
  static fs::path path() { return saved_->generation / storage::disk::kIdIndexFile; }

  // The opener's answer for `bytes`: the refusal, "none" or "opened".
  static std::string opener_answer(const Bytes& bytes) {
    tessel::testing::replace_file_bytes(path(), bytes);
    auto opened = load_disk_graph_dir(saved_->root);
    if (!opened) return "the root did not open: " + opened.error().message;
    auto file = storage::disk::disk_id_index_open(saved_->generation, graph_interner(*(*opened)));
    if (!file) return file.error().message;
    return *file ? "opened" : "none";
  }

  // The root opens whatever the file holds, and every lookup equals the scan.
  static void expect_open_answers_the_scan(const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    tessel::testing::replace_file_bytes(path(), bytes);
    auto opened = load_disk_graph_dir(saved_->root);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    for (const char* type : {"Item", "Function", "Class", "File"}) {
      expect_lookups_equal_the_scan(**opened, type, {Value::unique_id(999), Value::string("absent")});
    }
  }

  static tessel::testing::SavedDiskRoot* saved_;
  static Bytes* good_;
};

tessel::testing::SavedDiskRoot* DamagedIdIndexFile::saved_ = nullptr;
Bytes* DamagedIdIndexFile::good_ = nullptr;

TEST_F(DamagedIdIndexFile, EveryTruncationIsPassedOverNamingTheFile) {
  for (std::size_t length = 0; length < good_->size(); ++length) {
    const Bytes cut(good_->begin(), good_->begin() + static_cast<std::ptrdiff_t>(length));
    const std::string answer = opener_answer(cut);
    const std::string what = "cut to " + std::to_string(length);
    if (length < 32) {
      EXPECT_EQ(answer, "none") << what;
    } else {
      EXPECT_NE(answer.find("invalid id_indices.bin at '" + path().string() + "': "), std::string::npos)
          << what << ": " << answer;
    }
    expect_open_answers_the_scan(cut, what);
  }
}

TEST_F(DamagedIdIndexFile, EveryBitFlipIsRefusedNamingTheFileOrLeavesTheAnswers) {
  std::size_t refused = 0;
  for (std::size_t at = 0; at < good_->size(); ++at) {
    Bytes flipped = *good_;
    flipped[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
    const std::string answer = opener_answer(flipped);
    const std::string what = "a flip at byte " + std::to_string(at) + ": " + answer;
    // The magic (none), the bytes of an entry no reader reads, or a refusal naming the file.
    if (answer != "none" && answer != "opened") {
      EXPECT_NE(answer.find("invalid id_indices.bin at '" + path().string() + "': "), std::string::npos) << what;
      ++refused;
    }
    if (at < 8) {
      EXPECT_EQ(answer, "none") << what;
    }
    expect_open_answers_the_scan(flipped, what);
  }
  // Every entry and payload byte is sealed by its checksum: all but the magic and the four unread bytes
  // closing each entry refuse (the version's flips name no version read).
  const std::size_t types = (*good_)[12];
  EXPECT_EQ(refused, good_->size() - 8 - types * 4);
}

// The file changed and its checksums made to match again: the order and range checks refuse it.
struct ResealedCase {
  const char* name;
  std::function<void(Bytes&)> change;
  std::string refusal;  // empty: the opener takes it, and the open's node checks pass it over
};
void PrintTo(const ResealedCase& c, std::ostream* os) { *os << c.name; }

using tessel::testing::put_u32;
using tessel::testing::put_u64;
using tessel::testing::u32_at;
using tessel::testing::u64_at;

// The directory entry of a type (by default the Item type).
std::size_t item_entry(const Bytes& bytes, std::string_view type = "Item") {
  const std::uint64_t key = storage::InternedKey::from_name(type).value;
  for (std::size_t at = 32; at + 48 <= u64_at(bytes, 24); at += 48) {
    if (u64_at(bytes, at) == key) return at;
  }
  throw std::runtime_error("no " + std::string(type) + " entry");
}

// The payload of the text entry of the code graph's Function type, and its count: C nodes, C + 1 key ends,
// then the keys' bytes.
std::size_t function_payload(const Bytes& bytes) { return u64_at(bytes, item_entry(bytes, "Function") + 24); }
std::size_t function_count(const Bytes& bytes) { return u64_at(bytes, item_entry(bytes, "Function") + 16); }
std::size_t function_key_end(const Bytes& bytes, std::size_t i) {
  return function_payload(bytes) + 4 * function_count(bytes) + 4 * i;
}

// Recomputes the checksum of every payload.
void reseal(Bytes& bytes) {
  for (std::size_t at = 32; at + 48 <= u64_at(bytes, 24) && at + 48 <= bytes.size(); at += 48) {
    const std::uint64_t offset = u64_at(bytes, at + 24);
    const std::uint64_t length = u64_at(bytes, at + 32);
    if (offset > bytes.size() || length > bytes.size() - offset) continue;
    const std::span<const std::uint8_t> all(bytes);
    put_u32(bytes, at + 40, codec::crc32_update(codec::crc32_update(0, all.subspan(at, 40)), all.subspan(offset, length)));
  }
}

class ResealedIdIndexFile : public DamagedIdIndexFile, public ::testing::WithParamInterface<ResealedCase> {};

TEST_P(ResealedIdIndexFile, IsRefusedWithItsTextOrPassedOver) {
  Bytes bytes = *good_;
  GetParam().change(bytes);
  reseal(bytes);
  const std::string answer = opener_answer(bytes);
  if (GetParam().refusal.empty()) {
    EXPECT_EQ(answer, "opened");
  } else {
    EXPECT_EQ(answer, "invalid id_indices.bin at '" + path().string() + "': " + GetParam().refusal);
  }
  expect_open_answers_the_scan(bytes, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResealedIdIndexFile,
    ::testing::Values(
        ResealedCase{"VersionFive", [](Bytes& b) { put_u32(b, 8, 5); }, "unsupported raw index version"},
        // Files of the versions before text entries hold none.
        ResealedCase{"ATextEntryInAVersionThreeFile", [](Bytes& b) { put_u32(b, 8, 3); },
                     "directory contains an unknown variant"},
        ResealedCase{"DirectoryAt40", [](Bytes& b) { put_u64(b, 16, 40); }, "invalid directory/data boundary"},
        ResealedCase{"OneTypeMoreThanListed", [](Bytes& b) { b[12] += 1; }, "invalid directory/data boundary"},
        ResealedCase{"KeysOutOfOrder",
                     [](Bytes& b) { std::swap_ranges(b.begin() + 32, b.begin() + 40, b.begin() + 80); },
                     "directory keys are not strictly increasing"},
        ResealedCase{"VariantFour", [](Bytes& b) { b[item_entry(b) + 8] = 4; }, "directory contains an unknown variant"},
        ResealedCase{"TextCountOneLess",
                     [](Bytes& b) { put_u64(b, item_entry(b, "Function") + 16, function_count(b) - 1); },
                     "text payload has invalid size"},
        ResealedCase{"TextFirstKeyStartsPastZero",
                     [](Bytes& b) { put_u32(b, function_key_end(b, 0), 1); }, "text payload has invalid size"},
        ResealedCase{"TextLastKeyEndsShort",
                     [](Bytes& b) {
                       const std::size_t last = function_key_end(b, function_count(b));
                       put_u32(b, last, u32_at(b, last) - 1);
                     },
                     "text payload has invalid size"},
        ResealedCase{"TextKeyEndsDecrease",
                     [](Bytes& b) { put_u32(b, function_key_end(b, 1), u32_at(b, function_key_end(b, 2)) + 1); },
                     "text keys are not strictly increasing"},
        ResealedCase{"TextKeysOutOfOrder",
                     [](Bytes& b) {
                       // The first key in order, "fn:helper", made to sort after the second, "fn:left".
                       b[function_key_end(b, function_count(b) + 1) + 3] = 'z';
                     },
                     "text keys are not strictly increasing"},
        ResealedCase{"AListTextKey",
                     [](Bytes& b) {
                       // "fn:helper" made `["helper`, which still sorts first.
                       const std::size_t keys = function_key_end(b, function_count(b) + 1);
                       b[keys] = '[';
                       b[keys + 1] = '"';
                       b[keys + 2] = 'h';
                     },
                     "text payload holds a list-text key"},
        ResealedCase{"ATextNodeOfAnotherType",
                     [](Bytes& b) { put_u32(b, function_payload(b), 100000); }, ""},
        ResealedCase{"CountPastU32", [](Bytes& b) { put_u64(b, item_entry(b) + 16, std::uint64_t{1} << 32); },
                     "entry count exceeds u32"},
        ResealedCase{"PayloadMoved", [](Bytes& b) { put_u64(b, item_entry(b) + 24, u64_at(b, item_entry(b) + 24) + 4); },
                     "payloads overlap, contain gaps, or exceed the file"},
        ResealedCase{"IntegerCountOneLess",
                     [](Bytes& b) { put_u64(b, item_entry(b) + 16, u64_at(b, item_entry(b) + 16) - 1); },
                     "integer payload has invalid size"},
        ResealedCase{"IntegerKeysSwapped",
                     [](Bytes& b) {
                       const std::size_t keys = u64_at(b, item_entry(b) + 24);
                       std::swap_ranges(b.begin() + keys, b.begin() + keys + 4, b.begin() + keys + 4);
                     },
                     "integer keys are not strictly increasing"},
        ResealedCase{"AnUnknownTypeKey", [](Bytes& b) { put_u64(b, item_entry(b), u64_at(b, item_entry(b)) + 1); },
                     "directory contains an unresolved type key"},
        ResealedCase{"AByteAppended", [](Bytes& b) { b.push_back(0); }, "payload directory does not cover the file exactly"},
        // Structurally sound, but a node of the entry is not a node of the type: the open does not take it.
        ResealedCase{"ANodeOfAnotherType",
                     [](Bytes& b) {
                       const std::size_t nodes = u64_at(b, item_entry(b) + 24) + 4 * u64_at(b, item_entry(b) + 16);
                       put_u32(b, nodes, 0);
                     },
                     ""},
        ResealedCase{"ANodePastTheSlots",
                     [](Bytes& b) {
                       const std::size_t nodes = u64_at(b, item_entry(b) + 24) + 4 * u64_at(b, item_entry(b) + 16);
                       put_u32(b, nodes, 100000);
                     },
                     ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace id_index_file_test
}  // namespace
}  // namespace tessel::graph::io
