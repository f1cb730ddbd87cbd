/*
 * Checks the on-disk form of column stores from both ends. The store tests build a small
 * ColumnStore, write its column file and then the metadata document into a temporary directory,
 * and read the cells back through the regions the document lists. The document tests parse and
 * print that JSON on its own, covering its format numbers and which copy in a directory is chosen.
 * The last group damages a good file or its metadata in one place and expects either a load or one
 * particular error text. The byte counts expected throughout follow from the same two rows, so a
 * change to them or to the layout moves the numbers in several tests at once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graph/io/file/columns_meta.hpp"
#include "graph/io/file/disk_column_load.hpp"
#include "graph/io/file/unified_columns.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/names/interner.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::Value;
using storage::InternedKey;
using storage::column_store::ColumnStore;

// The braces around the two stream iterators pick the vector's range constructor, since an
// iterator cannot become a byte. A path that cannot be opened gives an empty vector rather than an
// error, so a missing file shows up as a wrong size in the caller's comparison.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content of an existing file, which is how a damaged copy takes the place of a
// good one. The parent directory must exist already, because a stream creates only the file;
// callers make it first.
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// gtest builds the fixture anew for each test, so each gets its own directory and interner and no
// column file or document carries over. The two keys are computed from the names alone, without
// the interner.
struct DiskColumns : ::testing::Test {
  const std::uint64_t weight = InternedKey::from_name("weight").value;
  const std::uint64_t label = InternedKey::from_name("label").value;
  storage::StringInterner names;
  tessel::testing::TempDir dir;

  // Stores address their columns by numeric key only, so the names behind both keys are registered
  // here, before a test hands `names` to the writer.
  void SetUp() override {
    names.intern("weight");
    names.intern("label");
  }

  // Two rows: int64 ids 1 and 2, string titles "a" and "bc", and one int64 column `weight` 10 and 20.
  ColumnStore two_rows() const {
    // Id, title and cells are pushed once per row in the same order, which keeps the three at one
    // row index: row 1 is id 2, title "bc", weight 20. The region offsets and file sizes expected
    // further down depend on these lengths.
    ColumnStore store;
    for (const auto& [id, title, value] :
         {std::tuple{1, "a", 10}, std::tuple{2, "bc", 20}}) {
      store.push_id(Value::int64(id));
      store.push_title(Value::string(title));
      const std::pair<std::uint64_t, Value> row[] = {{weight, Value::int64(value)}};
      store.push_row(row);
    }
    return store;
  }

  // Writes one type's file and its document into the generation directory; answers the document.
  Envelope write(const ColumnStore& store, std::string_view type = "Function") {
    // The writer takes a map from type name to prepared store, and the store is copied into it so
    // that the caller's own stays usable. The column file is written first and the document after
    // it, from the envelope the first step answered. Once the document exists a further write into
    // the directory is declined, so this helper works once per test: it expects `write_metadata`
    // to be true.
    std::map<std::string, PreparedColumnStore, std::less<>> stores;
    stores.emplace(std::string(type), PreparedColumnStore{std::make_shared<ColumnStore>(store.copy()), {}});
    auto written = write_unified_columns(dir.path(), stores, names);
    EXPECT_TRUE(written.has_value()) << (written ? "" : written.error());
    EXPECT_TRUE(written->write_metadata);
    EXPECT_TRUE(write_columns_meta_file(written->segment_dir, written->envelope).has_value());
    return written->envelope;
  }

  // The generation directory that the writer makes below the test's root; file names in an
  // envelope are relative to it.
  std::filesystem::path segment() const { return dir.path() / "seg_000"; }
};

// The regions follow one another, each starting where the last one ended: ids 0 to 16 (two of 8
// bytes), their null bytes to 18, title text to 21, title offsets to 37, title nulls to 39,
// weights to 55 and their nulls to 57. Null marks take one byte per row. A region with nothing in
// it, such as the text ids here, is recorded as offset 0 and length 0, not at its place in the
// sequence.
TEST_F(DiskColumns, AStoreIsLaidOutRegionByRegionWithoutPadding) {
  const Envelope envelope = write(two_rows());
  ASSERT_EQ(envelope.types.size(), 1U);
  const ColumnTypeMeta& meta = envelope.types[0];
  EXPECT_EQ(meta.row_count, 2U);
  EXPECT_FALSE(meta.id_is_string);
  EXPECT_EQ(meta.id_data, (RegionMeta{0, 16}));
  EXPECT_EQ(meta.id_nulls, (RegionMeta{16, 2}));
  EXPECT_EQ(meta.id_str_data, (RegionMeta{0, 0}));
  EXPECT_EQ(meta.title_data, (RegionMeta{18, 3}));
  EXPECT_EQ(meta.title_offsets, (RegionMeta{21, 16}));
  EXPECT_EQ(meta.title_nulls, (RegionMeta{37, 2}));
  ASSERT_EQ(meta.fixed_cols.size(), 1U);
  EXPECT_EQ(meta.fixed_cols[0], (FixedColMeta{"int64", {39, 16}, {55, 2}}));
  EXPECT_EQ(meta.col_map, (std::vector<ColMapEntry>{{weight, "int64", 0}}));
  EXPECT_FALSE(meta.has_overflow);
  EXPECT_EQ(envelope.files.at("Function"), type_column_file_name("Function"));
  const auto bytes = file_bytes(segment() / envelope.files.at("Function"));
  ASSERT_EQ(bytes.size(), 57U);
  // The title end offsets 1 and 3 lie unaligned at byte 21.
  EXPECT_EQ(bytes[21], 1);
  // The second offset starts 8 bytes on, at 21 + 8 = 29. Finding the 3 in its first byte also
  // fixes the byte order, least significant first. The offsets are ends, so title 1 spans bytes 1
  // to 3 of "abc".
  EXPECT_EQ(bytes[29], 3);
  EXPECT_EQ(std::string(bytes.begin() + 18, bytes.begin() + 21), "abc");
}

// Takes the long way round: the document is parsed from disk instead of reusing the envelope in
// memory, so a member lost in the JSON would show up as a wrong cell.
TEST_F(DiskColumns, AFileReadBackAnswersEveryCellOfTheStore) {
  ColumnStore store = two_rows();
  // A text column with a null row and a replacement written after the row was appended.
  ASSERT_TRUE(store.set_value(0, label, Value::string("first")));
  ASSERT_TRUE(store.set_value(1, label, Value::string("second")));
  // At 15 bytes against the 6 of "second", the new text cannot fit in the old one's place, so the
  // offsets written must follow the replacement.
  ASSERT_TRUE(store.set_value(1, label, Value::string("changed, longer")));
  write(store);
  auto document = read_columns_meta(segment() / kColumnsMetaJson);
  ASSERT_TRUE(document.has_value()) << document.error().message;
  auto stores = read_disk_column_metadata(segment(), *document, true);
  ASSERT_TRUE(stores.has_value()) << stores.error().message;
  ASSERT_EQ(stores->size(), 1U);
  const auto& mapped = *(*stores)[0].second;
  EXPECT_EQ(mapped.row_id(0), Value::int64(1));
  EXPECT_EQ(mapped.row_id(1), Value::int64(2));
  EXPECT_EQ(mapped.row_title(1), Value::string("bc"));
  EXPECT_EQ(mapped.cell_by_key(1, weight), Value::int64(20));
  EXPECT_EQ(mapped.cell_by_key(0, label), Value::string("first"));
  EXPECT_EQ(mapped.cell_by_key(1, label), Value::string("changed, longer"));
  // Row 2 is one past the last row; it answers no value instead of reading on into the null bytes
  // behind the weights.
  EXPECT_EQ(mapped.cell_by_key(2, weight), std::nullopt);
}

// With no id, title or column there is no region at all, so the largest region end is 0, yet the
// file still gets one byte. An empty file cannot be memory mapped on POSIX systems, where a
// mapping of length zero fails.
TEST_F(DiskColumns, AStoreWithoutColumnsIsAFileOfOneZeroByte) {
  ColumnStore store;
  const std::pair<std::uint64_t, Value> none[] = {};
  store.push_row(std::span(none, 0));
  const Envelope envelope = write(store);
  const ColumnTypeMeta& meta = envelope.types.at(0);
  EXPECT_EQ(column_type_meta_max_region_end(meta), 0U);
  EXPECT_EQ(file_bytes(segment() / envelope.files.at("Function")), (std::vector<std::uint8_t>{0}));
  auto stores = read_disk_column_metadata(segment(), envelope, true);
  ASSERT_TRUE(stores.has_value()) << stores.error().message;
  EXPECT_EQ((*stores)[0].second->row_title(0), std::nullopt);
}

TEST_F(DiskColumns, AStoreOfValuesOfSeveralKindsIsLeftForTheCaller) {
  ColumnStore store = two_rows();
  // `weight` takes a text beside its integers: the column becomes one of no single kind.
  ASSERT_TRUE(store.set_value(0, weight, Value::string("heavy")));
  // The encoder answers no value for such a store instead of converting the text or dropping it,
  // so a caller has to check the result before using it.
  EXPECT_FALSE(encode_type_columns("Function", store, {}, names).has_value());
}

// An existing document settles the outcome: the second call gets the envelope of the first write
// back, with both flags false, and no file for "Other" appears. The call goes to the writer
// directly because the fixture's helper expects a fresh write.
TEST_F(DiskColumns, ADirectoryWithADocumentIsLeftAsItIs) {
  const Envelope first = write(two_rows());
  std::map<std::string, PreparedColumnStore, std::less<>> stores;
  stores.emplace("Other", PreparedColumnStore{std::make_shared<ColumnStore>(two_rows()), {}});
  auto again = write_unified_columns(dir.path(), stores, names);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_FALSE(again->fresh);
  EXPECT_FALSE(again->write_metadata);
  EXPECT_EQ(again->envelope.types, first.types);
  EXPECT_FALSE(std::filesystem::exists(segment() / type_column_file_name("Other")));
}

// Here a column file exists but no document does, so the writer goes ahead and meets the name
// already taken. It must fail without truncating: the single byte 7 is still there afterwards. 17
// is the number of EEXIST on Linux, and the text is compared whole.
TEST_F(DiskColumns, ALeftoverFileAtTheTargetNameFailsTheWrite) {
  std::filesystem::create_directories(segment() / "type_columns");
  write_bytes(segment() / type_column_file_name("Function"), {7});
  std::map<std::string, PreparedColumnStore, std::less<>> stores;
  stores.emplace("Function", PreparedColumnStore{std::make_shared<ColumnStore>(two_rows()), {}});
  auto written = write_unified_columns(dir.path(), stores, names);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "unified columns write failed: File exists (os error 17)");
  EXPECT_EQ(file_bytes(segment() / type_column_file_name("Function")), (std::vector<std::uint8_t>{7}));
}

// ---- the metadata document ----

struct DocumentCase {
  std::string name;
  std::string text;
  // Holds the beginning of the expected message, not all of it. `types` is looked at only when
  // this is empty.
  std::string error;  // empty: the document reads
  std::size_t types = 0;
};

class ColumnsMetaDocuments : public ::testing::TestWithParam<DocumentCase> {};

// An empty region, used for all the regions of the type below so that its JSON is valid without
// any column file.
constexpr std::string_view kRegion = R"({"offset":0,"len":0})";

// Builds the JSON of a type that has all the members the parser asks for and no rows. `extra` goes
// in just before the closing brace and must therefore bring its own leading comma, as in
// `,"extra":[1]`.
std::string type_json(std::string_view extra = "") {
  std::string r(kRegion);
  return R"({"type_name":"T","row_count":0,"id_is_string":false,"id_data":)" + r + R"(,"id_nulls":)" + r +
         R"(,"id_str_data":)" + r + R"(,"id_str_offsets":)" + r + R"(,"title_data":)" + r + R"(,"title_offsets":)" + r +
         R"(,"title_nulls":)" + r + R"(,"col_map":[],"fixed_cols":[],"str_cols":[],"overflow_offsets":)" + r +
         R"(,"overflow_data":)" + r + R"(,"has_overflow":false)" + std::string(extra) + "}";
}

TEST_P(ColumnsMetaDocuments, ReadAsTheirFormAllows) {
  const DocumentCase& c = GetParam();
  auto read = parse_columns_meta_json(c.text, "doc");
  if (c.error.empty()) {
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->types.size(), c.types);
  } else {
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, IoErrorKind::InvalidData);
    // Compares only as many characters as the case gives, since the JSON faults end in a
    // description from the parser. A message shorter than the expected text still fails, because
    // the cut then leaves it short.
    EXPECT_EQ(read.error().message.substr(0, c.error.size()), c.error);
  }
}

// Formats 0 to 3 read and 4 is the first one refused. The bare list form counts as format 2, which
// is why patches in it get the same message as patches under an explicit 2. Unknown members are
// skipped, but a missing or repeated known one is an error. The row count 4294967296 is 2^32, one
// more than 32 bits hold; the 13 characters replaced for it are exactly `"row_count":0`.
INSTANTIATE_TEST_SUITE_P(
    Forms, ColumnsMetaDocuments,
    ::testing::Values(
        DocumentCase{"Current", R"({"format":2,"types":[)" + type_json() + R"(],"files":{"T":"type_columns/x.bin"},"sidecars":{}})", "", 1},
        DocumentCase{"FormatZero", R"({"format":0,"types":[]})", "", 0},
        DocumentCase{"FormatAboveThree", R"({"format":4,"types":[]})",
                     "doc uses columns metadata format 4, but this library only supports up to format 3. Please upgrade tessel."},
        DocumentCase{"PatchesInFormatThree",
                     R"({"format":3,"types":[)" + type_json(R"(,"patches":[{"key_u64":7,"col_type_str":"int64","rows":{"offset":0,"len":4},"data":{"offset":4,"len":8},"offsets":{"offset":0,"len":0}}])") + "]}",
                     "", 1},
        DocumentCase{"PatchesInFormatTwo",
                     R"({"format":2,"types":[)" + type_json(R"(,"patches":[{"key_u64":7,"col_type_str":"int64","rows":{"offset":0,"len":4},"data":{"offset":4,"len":8},"offsets":{"offset":0,"len":0}}])") + "]}",
                     "doc lists column patches but uses columns metadata format 2"},
        DocumentCase{"PatchesInTheListForm",
                     "[" + type_json(R"(,"patches":[{"key_u64":7,"col_type_str":"int64","rows":{"offset":0,"len":4},"data":{"offset":4,"len":8},"offsets":{"offset":0,"len":0}}])") + "]",
                     "doc lists column patches but uses columns metadata format 2"},
        DocumentCase{"UnknownMemberSkipped", R"({"format":2,"types":[)" + type_json(R"(,"extra":[1])") + R"(],"more":1})", "", 1},
        DocumentCase{"OlderListForm", " \n[" + type_json() + "]", "", 1},
        DocumentCase{"EmptyList", "[]", "", 0},
        DocumentCase{"MissingTypes", R"({"format":2})", "doc is not valid JSON: "},
        DocumentCase{"RepeatedMember", R"({"format":2,"format":2,"types":[]})", "doc is not valid JSON: "},
        DocumentCase{"MissingRegionMember", R"({"format":2,"types":[{"type_name":"T"}]})", "doc is not valid JSON: "},
        DocumentCase{"RowCountBeyond32Bits",
                     R"({"format":2,"types":[)" + type_json().replace(type_json().find("\"row_count\":0"), 13, "\"row_count\":4294967296") + "]}",
                     "doc is not valid JSON: "},
        DocumentCase{"TrailingText", R"({"format":2,"types":[]} x)", "doc is not valid JSON: "},
        DocumentCase{"Truncated", R"({"format":2,"types":[)", "doc is not valid JSON: "}),
    [](const auto& info) { return info.param.name; });

// Patches need format 3; a document without any stays format 2, which older readers take.
TEST(ColumnsMetaDocument, PatchesReadBackEqualAndRaiseTheFormat) {
  Envelope envelope;
  ColumnTypeMeta meta;
  meta.type_name = "T";
  meta.row_count = 9;
  envelope.types = {meta};
  EXPECT_TRUE(columns_meta_json(envelope).starts_with(R"({"format":2,)"));
  EXPECT_EQ(columns_meta_json(envelope).find("patches"), std::string::npos);
  // The regions are laid end to end: the first patch fills 100 to 129 (8 + 5 + 16 bytes), the
  // second 129 to 137. The date patch has no offsets region, as its values have a fixed width.
  envelope.types[0].patches = {{11, "string", {100, 8}, {108, 5}, {113, 16}}, {12, "date", {129, 4}, {133, 4}, {}}};
  const std::string text = columns_meta_json(envelope);
  EXPECT_TRUE(text.starts_with(R"({"format":3,)"));
  auto read = parse_columns_meta_json(text, "doc");
  ASSERT_TRUE(read.has_value()) << read.error().message;
  ASSERT_EQ(read->types.size(), 1u);
  EXPECT_EQ(read->types[0], envelope.types[0]);
  // The end comes from the patches alone: the type's other regions are empty, and the last patch's
  // data ends at 133 + 4 = 137. Leaving patches out of this maximum would let a file that lacks
  // their bytes pass the size check.
  EXPECT_EQ(column_type_meta_max_region_end(read->types[0]), 137u);
}

TEST(ColumnsMetaDocument, WritesCompactJsonThatReadsBackEqual) {
  Envelope envelope;
  ColumnTypeMeta meta;
  // The quote and the control character must both be escaped, or the document would not be valid
  // JSON. The name holds no space, so the search for blanks below sees only what the writer itself
  // put between members.
  meta.type_name = "Quote\"d\x01";
  meta.row_count = 3;
  meta.id_is_string = true;
  meta.id_str_data = {5, 6};
  // Both entries have index 0 because an index counts within the list for its kind: the string
  // entry points into `str_cols`, the float64 entry into `fixed_cols`. The keys are given in
  // descending order so that a reader or writer that sorted them would fail the comparison.
  meta.col_map = {{9, "string", 0}, {4, "float64", 0}};
  meta.fixed_cols = {{"float64", {1, 24}, {25, 3}}};
  meta.str_cols = {{{28, 2}, {30, 24}, {54, 3}}};
  meta.has_overflow = true;
  envelope.types = {meta};
  envelope.files = {{meta.type_name, "type_columns/a.bin"}};
  const std::string text = columns_meta_json(envelope);
  EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
  EXPECT_NE(text.find(R"("type_name":"Quote\"d\u0001")"), std::string::npos);
  auto read = parse_columns_meta_json(text, "doc");
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->types, envelope.types);
  EXPECT_EQ(read->files, envelope.files);
}

// The lookup goes from nothing, to a document in the directory itself, to one in `seg_000` as
// well. The older one stays in place at the last step, so the answer shows a preference and not
// merely the one file present.
TEST(ColumnsMetaDocument, TheSegmentDocumentIsPreferredToOneBesideIt) {
  tessel::testing::TempDir dir;
  EXPECT_EQ(columns_meta_file_name(dir.path()), std::nullopt);
  write_bytes(dir.path() / kColumnsMetaJson, {'[', ']'});
  EXPECT_EQ(columns_meta_file_name(dir.path()), dir.path() / kColumnsMetaJson);
  std::filesystem::create_directories(dir.path() / "seg_000");
  write_bytes(dir.path() / "seg_000" / kColumnsMetaJson, {'[', ']'});
  EXPECT_EQ(columns_meta_file_name(dir.path()), dir.path() / "seg_000" / kColumnsMetaJson);
  // A file that is not a regular one is refused unread (a pipe would never end).
  const auto fifo = dir.path() / "fifo" / kColumnsMetaJson;
  // The pipe carries the document's usual name in a directory of its own, so its file type is the
  // only reason to refuse it. Opening a pipe for reading normally waits for a writer, which would
  // hang the test instead of failing it.
  std::filesystem::create_directories(fifo.parent_path());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto read = read_columns_meta(fifo);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "reading '" + fifo.string() + "': not a regular file");
}

struct NameCase {
  std::string name;
  bool accepted;
};

class ColumnFileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ColumnFileNames, StayInsideTheirDirectory) {
  auto resolved = resolve_column_file_name("/seg", GetParam().name);
  if (GetParam().accepted) {
    ASSERT_TRUE(resolved.has_value()) << resolved.error().message;
    // Paths compare element by element, so the doubled slash of `a//b.bin` makes no difference,
    // while the `.` in `type_columns/./a.bin` is an element and has to be kept.
    EXPECT_EQ(*resolved, std::filesystem::path("/seg") / GetParam().name);
  } else {
    ASSERT_FALSE(resolved.has_value());
    EXPECT_EQ(resolved.error().message, "column metadata names a file outside its directory: '" + GetParam().name + "'");
  }
}

// Refused are the empty name, an absolute path, a `..` element even behind a directory, and a name
// that begins with `.`. A `.` further in is accepted, so `./a.bin` fails where
// `type_columns/./a.bin` passes.
INSTANTIATE_TEST_SUITE_P(Names, ColumnFileNames,
                         ::testing::Values(NameCase{"type_columns/0123456789abcdef.bin", true},
                                           NameCase{"type_columns/./a.bin", true}, NameCase{"a//b.bin", true},
                                           NameCase{"", false}, NameCase{"/etc/passwd", false},
                                           NameCase{"../x.bin", false}, NameCase{"type_columns/../../x", false},
                                           NameCase{"./a.bin", false}, NameCase{".", false}));

// ---- hostile files and documents ----

struct CorruptCase {
  std::string name;
  // Gets the envelope and the file's bytes after a good write and may change either one; sizes and
  // offsets taken from them inside a case are those of the undamaged file.
  std::function<void(Envelope&, std::vector<std::uint8_t>&)> corrupt;
  std::string error;  // empty: still loads; "<file>" stands for the file's path, "<doc>" for the document's
};

// The parameter comes in through the interface class because `DiskColumns` already derives from
// `::testing::Test`; `TestWithParam` would add a second copy of that base.
class CorruptColumnFiles : public DiskColumns, public ::testing::WithParamInterface<CorruptCase> {};

// The label column adds 3 bytes of text, 16 of offsets and 2 of nulls to the 57 bytes of the plain
// two rows, which gives the 78 in the expected messages.
TEST_P(CorruptColumnFiles, AreRefusedWithTheirTextNeverReadOutside) {
  ColumnStore store = two_rows();
  ASSERT_TRUE(store.set_value(0, label, Value::string("x")));
  ASSERT_TRUE(store.set_value(1, label, Value::string("yz")));
  Envelope envelope = write(store);
  const auto path = segment() / envelope.files.at("Function");
  std::vector<std::uint8_t> bytes = file_bytes(path);
  GetParam().corrupt(envelope, bytes);
  // The checks behind the file's checksum, as a document written before files had checksums reaches them.
  for (ColumnTypeMeta& type : envelope.types) type.file_checksum.reset();
  write_bytes(path, bytes);
  // The changed envelope is passed in memory and the document on disk stays as written, but errors
  // about metadata still name the document's path.
  auto stores = read_disk_column_metadata(segment(), envelope, true);
  std::string expected = GetParam().error;
  if (const auto at = expected.find("<file>"); at != std::string::npos) expected.replace(at, 6, path.string());
  if (const auto at = expected.find("<doc>"); at != std::string::npos) {
    expected.replace(at, 5, (segment() / kColumnsMetaJson).string());
  }
  if (expected.empty()) {
    ASSERT_TRUE(stores.has_value()) << stores.error().message;
  } else {
    ASSERT_FALSE(stores.has_value());
    EXPECT_EQ(stores.error().kind, IoErrorKind::InvalidData);
    // A text ending in ": " is followed by the description of the fault found.
    const bool prefix = expected.ends_with(": ");
    EXPECT_EQ(prefix ? stores.error().message.substr(0, expected.size()) : stores.error().message, expected);
  }
}

// The size cases turn on the largest region end. In the overflowing one, 2^64 - 8 plus 16 would
// wrap round to 8 and look harmless; the sum stops at 2^64 - 1 instead, the number in the message.
// 0xFF occurs in no valid UTF-8 text. In the last case the title ends 1 and 3 become 1 and 0,
// because the byte 8 past the region's start is the low byte of the second end, so the fall is
// reported at row 1.
INSTANTIATE_TEST_SUITE_P(
    Table, CorruptColumnFiles,
    ::testing::Values(
        CorruptCase{"RegionEndingAtTheFileEnd",
                    [](Envelope& e, std::vector<std::uint8_t>& b) {
                      // The last byte of the file: offset 77 and length 1 end at exactly 78, which
                      // is allowed. The next case asks for one byte more and needs 79. Both use
                      // the overflow region although the type is marked as having no overflow, so
                      // the size check counts it regardless.
                      e.types[0].overflow_data = {b.size() - 1, 1};
                    },
                    ""},
        CorruptCase{"RegionOneBytePast",
                    [](Envelope& e, std::vector<std::uint8_t>& b) { e.types[0].overflow_data = {b.size() - 1, 2}; },
                    "column file '<file>' holds 78 bytes but the metadata for type 'Function' needs 79"},
        CorruptCase{"FileCutShort", [](Envelope&, std::vector<std::uint8_t>& b) { b.resize(40); },
                    "column file '<file>' holds 40 bytes but the metadata for type 'Function' needs 78"},
        CorruptCase{"EndOfRegionOverflows",
                    [](Envelope& e, std::vector<std::uint8_t>&) { e.types[0].fixed_cols[0].data = {~0ULL - 7, 16}; },
                    "column file '<file>' holds 78 bytes but the metadata for type 'Function' needs 18446744073709551615"},
        CorruptCase{"KindInCapitals",
                    [](Envelope& e, std::vector<std::uint8_t>&) { e.types[0].fixed_cols[0].col_type_str = "Int64"; },
                    "reading '<doc>': disk graph column metadata for type 'Function' is unreadable: column type tag "
                    "'Int64' is not one "
                    "this version of tessel knows"},
        CorruptCase{"ColumnMapPastItsList",
                    [](Envelope& e, std::vector<std::uint8_t>&) { e.types[0].col_map[1].idx = 5; },
                    "reading '<doc>': disk graph column metadata for type 'Function' is unreadable: column map entry " +
                        std::to_string(InternedKey::from_name("label").value) +
                        " names string column 5, which the metadata does not hold"},
        CorruptCase{"TextColumnNotUtf8",
                    [](Envelope& e, std::vector<std::uint8_t>& b) { b[e.types[0].str_cols[0].data.offset] = 0xFF; },
                    "reading '<file>': columns.bin string column 'Function.str_col[0]' is corrupt: invalid UTF-8: "},
        CorruptCase{"TitleOffsetsFallingBack",
                    [](Envelope& e, std::vector<std::uint8_t>& b) { b[e.types[0].title_offsets.offset + 8] = 0; },
                    "reading '<file>': columns.bin string column 'Function.__title__' is corrupt: non-monotonic or "
                    "out-of-range offset at row 1 (refusing to load \xE2\x80\x94 rebuild the graph or restore the file from backup)"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::io
