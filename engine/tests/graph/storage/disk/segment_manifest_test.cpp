/*
 * Checks the segment manifest from text to disk and back, and the listing of numbered segment
 * directories beside it. Two table-driven suites feed JSON text straight to
 * `segment_manifest_parse`, one with forms it must accept and one with faults and the start of the
 * error expected for each. The later tests go through `write_segment_manifest` and
 * `read_segment_manifest` in a temporary directory, where the document's checksum, the replacement
 * of an existing file and the file name in errors come into play. The summary builders at the top
 * supply the expected values for both kinds of test.
 */
#include "graph/storage/disk/segment_manifest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "codec/json/sealed_object.hpp"
#include "graph/storage/disk/disk_test_files.hpp"
#include "support/root_checksums.hpp"
#include "support/param_names.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;
using test_files::read_text;
using test_files::write_text;

// Sets just the four members a manifest must carry. The others keep their defaults, which is also
// what the reader must yield when the text leaves them out.
SegmentSummary required_summary(std::uint32_t id, std::uint32_t lo, std::uint32_t hi, std::uint64_t edges) {
  SegmentSummary summary;
  summary.segment_id = id;
  summary.node_id_lo = lo;
  summary.node_id_hi = hi;
  summary.edge_count = edges;
  return summary;
}

// Fills the optional members except `file_checksums`, with values at the edges: the largest 64-bit
// connection type, the largest 32-bit count, a negative bound and a very large one. The edge count
// of 7 is also searched for as text by the checksum test below, so the two must change together.
SegmentSummary full_summary() {
  auto summary = required_summary(3, 100, 150, 7);
  summary.conn_types = {9, 18446744073709551615u};
  summary.node_type_counts = {{11, 40}, {12, 4294967295u}};
  summary.indexed_prop_ranges = {{11, 21, StringBloomPlaceholder{}}, {12, 22, NumericMinMax{-0.5, 1e300}}};
  return summary;
}

// `text` is parsed from memory, without a file or a checksum member, and `expected` is the whole
// list of segments in order.
struct ManifestReadCase {
  std::string name;
  std::string text;
  std::vector<SegmentSummary> expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name when a test fails;
// without it the report would show the raw bytes of the struct.
void PrintTo(const ManifestReadCase& c, std::ostream* os) { *os << c.name; }

class ManifestReadTest : public ::testing::TestWithParam<ManifestReadCase> {};

TEST_P(ManifestReadTest, ReadsTheAcceptedForms) {
  auto read = segment_manifest_parse(GetParam().text);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, GetParam().expected);
}

// Takes the summary by value and returns it changed, so that a case in the table below can be
// written as a single expression.
SegmentSummary with_counts(SegmentSummary summary, std::map<std::uint64_t, std::uint32_t> counts) {
  summary.node_type_counts = std::move(counts);
  return summary;
}

SegmentSummary with_ranges(SegmentSummary summary, std::vector<IndexedPropRange> ranges) {
  summary.indexed_prop_ranges = std::move(ranges);
  return summary;
}

// A summary may be an object or an array. The array gives segment id, low node, high node and edge
// count, then optionally connection types, node type counts and property ranges. So `[0, 0, 1, 0,
// [], {"7": 1, "7": 3}]` is segment 0 with node bounds 0 and 1 and no edges, and node type 7 ends
// with the count 3, since the later entry replaces the earlier. Numeric bounds written as an array
// are min, then max: `[3, 4]` equals `{"min": 3, "max": 4}`. Unknown members are skipped at each
// level shown.
INSTANTIATE_TEST_SUITE_P(
    Forms, ManifestReadTest,
    ::testing::Values(
        ManifestReadCase{"required members only",
                 R"({"segments": [{"segment_id": 1, "node_id_lo": 2, "node_id_hi": 3, "edge_count": 4}]})",
                 {required_summary(1, 2, 3, 4)}},
        ManifestReadCase{"positional summary of four", R"( {"segments": [[1, 2, 3, 4]]} )", {required_summary(1, 2, 3, 4)}},
        ManifestReadCase{"positional top level and unknown members",
                 "\t\r\n[[{\"edge_count\": 4, \"x\": [1], \"node_id_hi\": 3, \"node_id_lo\": 2, \"segment_id\": 1}]]\n",
                 {required_summary(1, 2, 3, 4)}},
        ManifestReadCase{"empty list beside an unknown member", R"({"other": {"segments": 1}, "segments": []})", {}},
        ManifestReadCase{"largest u32 and repeated set element",
                 R"({"segments": [{"segment_id": 4294967295, "node_id_lo": 0, "node_id_hi": 0, "edge_count": 0,
                     "conn_types": [5, 5]}]})",
                 {[] {
                   // The lambda is called on the spot because `conn_types` has to be set after the
                   // summary is built; its result is the one element of the expected list. The
                   // text's `[5, 5]` collapses to a single 5.
                   auto summary = required_summary(4294967295u, 0, 0, 0);
                   summary.conn_types = {5};
                   return summary;
                 }()}},
        ManifestReadCase{"later count of a repeated node type wins",
                 R"({"segments": [{"segment_id": 0, "node_id_lo": 0, "node_id_hi": 1, "edge_count": 0,
                     "node_type_counts": {"7": 1, "7": 2}}]})",
                 {with_counts(required_summary(0, 0, 1, 0), {{7, 2}})}},
        ManifestReadCase{"repeated node type in a positional summary", R"({"segments": [[0, 0, 1, 0, [], {"7": 1, "7": 3}]]})",
                 {with_counts(required_summary(0, 0, 1, 0), {{7, 3}})}},
        ManifestReadCase{"every range form",
                 R"({"segments": [[0, 0, 1, 0, [], {}, [
                     [1, 2, "StringBloomPlaceholder"], [1, 3, {"StringBloomPlaceholder": null}],
                     [1, 4, {"NumericMinMax": {"max": 2.5, "min": -1, "note": 0}}], [1, 5, {"NumericMinMax": [3, 4]}]]]]})",
                 {with_ranges(required_summary(0, 0, 1, 0),
                              {{1, 2, StringBloomPlaceholder{}}, {1, 3, StringBloomPlaceholder{}},
                               {1, 4, NumericMinMax{-1, 2.5}}, {1, 5, NumericMinMax{3, 4}}})}},
        ManifestReadCase{"file checksums in any member order",
                 R"({"segments": [{"file_checksums": {"out_edges.bin": {"crc32": 4294967295, "len": 16},
                     "node_slots.bin": {"len": 0, "crc32": 0}}, "segment_id": 1, "node_id_lo": 2, "node_id_hi": 3,
                     "edge_count": 4}]})",
                 {[] {
                   // Expected values are length, then checksum, whichever way round the JSON puts
                   // them: the first file's text gives `crc32` before `len`. The member itself
                   // also comes ahead of the required ones here, so the reader cannot depend on
                   // their order.
                   auto summary = required_summary(1, 2, 3, 4);
                   summary.file_checksums = {{"out_edges.bin", {16, 4294967295u}}, {"node_slots.bin", {0, 0}}};
                   return summary;
                 }()}}),
    test_support::CaseName{});

// `error` is only the beginning of the expected message. The JSON library's own errors go on with
// a position and details, which the table leaves open by giving just their identifier.
struct ManifestRefusalCase {
  std::string name;
  std::string text;
  std::string error;
};
void PrintTo(const ManifestRefusalCase& c, std::ostream* os) { *os << c.name; }

class ManifestRefusalTest : public ::testing::TestWithParam<ManifestRefusalCase> {};

TEST_P(ManifestRefusalTest, RefusesWithTheReaderText) {
  auto read = segment_manifest_parse(GetParam().text);
  ASSERT_FALSE(read.has_value());
  // Cutting from position 0 cannot throw: a message shorter than the expected text is simply taken
  // whole and compares unequal.
  EXPECT_EQ(read.error().substr(0, GetParam().error.size()), GetParam().error);
}

// Opens a summary that lacks its edge count, so each case either adds one or tests its absence:
// `one_summary("")` must fail with the missing `edge_count`. `members` is pasted after the value
// of `node_id_hi` and therefore starts with its own comma.
std::string one_summary(const std::string& members) {
  return R"({"segments": [{"segment_id": 1, "node_id_lo": 2, "node_id_hi": 3)" + members + "}]}";
}

// The limit of 7 levels is just what the deepest valid text needs: top object, segment list,
// summary, range list, range, variant object, bounds object. An array as the value of `min` is an
// eighth level and is refused for its depth before its type matters; 100000 open brackets get the
// same answer. The value 4294967296 is the first that does not fit 32 bits. Repeated members are
// errors in summaries, bounds and file checksums, unlike the repeated node types accepted above.
INSTANTIATE_TEST_SUITE_P(
    Faults, ManifestRefusalTest,
    ::testing::Values(
        ManifestRefusalCase{"missing edge count", one_summary(""), "missing field `edge_count`"},
        ManifestRefusalCase{"missing segments", R"({"segment": []})", "missing field `segments`"},
        ManifestRefusalCase{"repeated segments", R"({"segments": [], "segments": []})", "duplicate field `segments`"},
        ManifestRefusalCase{"repeated summary member", one_summary(R"(, "edge_count": 1, "node_id_lo": 2)"),
                    "duplicate field `node_id_lo`"},
        ManifestRefusalCase{"repeated bound", one_summary(R"(, "edge_count": 1, "indexed_prop_ranges": [[1, 2,
                        {"NumericMinMax": {"min": 1, "min": 2, "max": 3}}]])"),
                    "duplicate field `min`"},
        ManifestRefusalCase{"node range end past u32", R"({"segments": [{"segment_id": 1, "node_id_lo": 2, "node_id_hi": 4294967296, "edge_count": 1}]})",
                    "invalid value for `node_id_hi`: expected an unsigned integer of 32 bits, found 4294967296"},
        ManifestRefusalCase{"negative count", one_summary(R"(, "edge_count": -1)"),
                    "invalid value for `edge_count`: expected an unsigned integer of 64 bits, found -1"},
        ManifestRefusalCase{"fraction in a set", one_summary(R"(, "edge_count": 1, "conn_types": [1.5])"),
                    "invalid value for `conn_types`: expected an unsigned integer of 64 bits, found 1.5"},
        ManifestRefusalCase{"count past u32", one_summary(R"(, "edge_count": 1, "node_type_counts": {"1": 4294967296})"),
                    "invalid value for `node_type_counts`: expected an unsigned integer of 32 bits, found 4294967296"},
        ManifestRefusalCase{"map key not a number", one_summary(R"(, "edge_count": 1, "node_type_counts": {"+1": 1})"),
                    "invalid value for `node_type_counts`: key \"+1\" is not an unsigned integer of 64 bits"},
        ManifestRefusalCase{"short positional summary", R"({"segments": [[1, 2, 3]]})",
                    "invalid length 3, expected struct SegmentSummary with 4 to 7 elements"},
        ManifestRefusalCase{"long positional summary", R"({"segments": [[1, 2, 3, 4, [], {}, [], 8]]})",
                    "invalid length 8, expected struct SegmentSummary with 4 to 7 elements"},
        ManifestRefusalCase{"top level array of two", R"([[], []])",
                    "invalid length 2, expected struct SegmentManifest with 1 element"},
        ManifestRefusalCase{"variant name without payload", R"({"segments": [[0, 0, 1, 0, [], {}, [[1, 2, "NumericMinMax"]]]]})",
                    "invalid type: unit variant, expected struct variant `NumericMinMax`"},
        ManifestRefusalCase{"unknown variant", R"({"segments": [[0, 0, 1, 0, [], {}, [[1, 2, "Bloom"]]]]})",
                    "unknown variant `Bloom`, expected `NumericMinMax` or `StringBloomPlaceholder`"},
        ManifestRefusalCase{"null bound", R"({"segments": [[0, 0, 1, 0, [], {}, [[1, 2, {"NumericMinMax": [null, 1]}]]]]})",
                    "invalid value for `min`: expected a number, found null"},
        ManifestRefusalCase{"placeholder with a payload",
                    R"({"segments": [[0, 0, 1, 0, [], {}, [[1, 2, {"StringBloomPlaceholder": 1}]]]]})",
                    "invalid type: expected unit variant `StringBloomPlaceholder`"},
        ManifestRefusalCase{"nesting past the deepest range",
                    R"({"segments": [[0, 0, 1, 0, [], {}, [[1, 2, {"NumericMinMax": {"min": [[1]], "max": 2}}]]]]})",
                    "containers nest deeper than 7 levels"},
        ManifestRefusalCase{"file checksums not a map", one_summary(R"(, "edge_count": 1, "file_checksums": [1])"),
                    "invalid value for `file_checksums`: expected a map"},
        ManifestRefusalCase{"file checksum not a record", one_summary(R"(, "edge_count": 1, "file_checksums": {"a.bin": 7})"),
                    "invalid value for `file_checksums`: expected struct FileChecksum"},
        ManifestRefusalCase{"file checksum without its length",
                    one_summary(R"(, "edge_count": 1, "file_checksums": {"a.bin": {"crc32": 7}})"), "missing field `len`"},
        ManifestRefusalCase{"file checksum past u32",
                    one_summary(R"(, "edge_count": 1, "file_checksums": {"a.bin": {"len": 1, "crc32": 4294967296}})"),
                    "invalid value for `crc32`: expected an unsigned integer of 32 bits, found 4294967296"},
        ManifestRefusalCase{"file named twice",
                    one_summary(R"(, "edge_count": 1, "file_checksums": {"a.bin": {"len": 1, "crc32": 2}, "a.bin": {"len": 1, "crc32": 2}})"),
                    "duplicate field `a.bin`"},
        ManifestRefusalCase{"hostile nesting", std::string(100000, '[') + std::string(100000, ']'),
                    "containers nest deeper than 7 levels"},
        ManifestRefusalCase{"empty text", "", "[json.exception.parse_error.101]"},
        ManifestRefusalCase{"whitespace only", " \n\t", "[json.exception.parse_error.101]"},
        ManifestRefusalCase{"trailing text", R"({"segments": []} x)", "[json.exception.parse_error.101]"},
        ManifestRefusalCase{"invalid utf-8", "{\"segments\": [], \"\xff\": 1}", "[json.exception.parse_error.101]"}),
    test_support::CaseName{});

// The written file closes with its own checksum member over every byte before it.
std::string written_unsealed(const fs::path& path) {
  // The searched text starts with a comma, a newline and two spaces, so the checksum has to be a
  // member of the top object that follows another one. What is returned has it taken out, which
  // lets the tests compare against fixed text without working out a checksum. The checks are
  // `EXPECT` because GoogleTest's `ASSERT` macros cannot be used in a function that returns a
  // value.
  const auto text = read_text(path);
  EXPECT_EQ(codec::json::json_object_seal(text), codec::json::SealState::Intact) << text;
  EXPECT_NE(text.find(",\n  \"document_crc32\": "), std::string::npos) << text;
  return tessel::testing::without_document_seal(text);
}

TEST(SegmentManifest, WritesThePrettyLayoutInFieldOrder) {
  TempDir dir;
  // An empty list still writes a file, with the brackets closed on one line. The second write
  // below goes to the same path and must replace this text entirely.
  ASSERT_TRUE(write_segment_manifest({}, dir.path()).has_value());
  EXPECT_EQ(written_unsealed(dir / "seg_manifest.json"), "{\n  \"segments\": []\n}");

  // Each optional member gets an entry, so every nested layout appears in the expected text. The
  // comparison is exact, down to indentation and member order. The node type 5 becomes the string
  // key `"5"`, since JSON keys are strings, and the whole bound 2 is written as `2.0`, which keeps
  // it a floating-point number in the text.
  auto summary = required_summary(0, 0, 2, 1);
  summary.conn_types = {9};
  summary.node_type_counts = {{5, 2}};
  summary.indexed_prop_ranges = {{5, 6, StringBloomPlaceholder{}}, {5, 7, NumericMinMax{0.1, 2}}};
  summary.file_checksums = {{"out_edges.bin", {16, 3735928559u}}};
  ASSERT_TRUE(write_segment_manifest({summary}, dir.path()).has_value());
  EXPECT_EQ(written_unsealed(dir / "seg_manifest.json"), R"({
  "segments": [
    {
      "segment_id": 0,
      "node_id_lo": 0,
      "node_id_hi": 2,
      "edge_count": 1,
      "conn_types": [
        9
      ],
      "node_type_counts": {
        "5": 2
      },
      "indexed_prop_ranges": [
        [
          5,
          6,
          "StringBloomPlaceholder"
        ],
        [
          5,
          7,
          {
            "NumericMinMax": {
              "min": 0.1,
              "max": 2.0
            }
          }
        ]
      ],
      "file_checksums": {
        "out_edges.bin": {
          "len": 16,
          "crc32": 3735928559
        }
      }
    }
  ]
})");
}

TEST(SegmentManifest, WrittenListReadsBackEqual) {
  TempDir dir;
  // This summary carries the file checksums that `full_summary` leaves unset, so the two together
  // take every optional member through the round trip. A file of length 0 with checksum 0 must
  // come back as an entry, not as a missing one.
  auto checked = required_summary(4, 150, 151, 0);
  checked.file_checksums = {{"node_slots.bin", {16, 1}}, {"in_edges.bin", {0, 0}}};
  const std::vector<SegmentSummary> segments{full_summary(), checked};
  ASSERT_TRUE(write_segment_manifest(segments, dir.path()).has_value());
  auto read = read_segment_manifest(dir.path());
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, segments);
}

// A bound without a JSON number would be written as null, which no reader takes back: such a list is
// refused before the file is touched.
TEST(SegmentManifest, ANonFiniteBoundIsRefusedAndTheOldManifestStays) {
  TempDir dir;
  ASSERT_TRUE(write_segment_manifest({full_summary()}, dir.path()).has_value());
  // The exact text is kept, because a refused write has to leave the old file as it was byte for
  // byte, not merely readable.
  const auto before = read_text(dir / "seg_manifest.json");
  // Infinity and NaN are tried apart because they fail different comparisons: infinity is greater
  // than every finite number, while NaN is unequal even to itself, so a plain range check could
  // miss one of them.
  for (const double bound : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    auto summary = required_summary(1, 0, 1, 0);
    summary.indexed_prop_ranges = {{5, 6, NumericMinMax{0, bound}}};
    auto written = write_segment_manifest({summary}, dir.path());
    ASSERT_FALSE(written.has_value());
    // The message names the segment by its id, 1, and the property by the second number of the
    // range, 6, so that the caller can find the bad bound in a long list.
    EXPECT_EQ(written.error().message, "cannot write '" + (dir / "seg_manifest.json").string() +
                                           "': segment 1 records a range of property 6 whose bound is not finite");
  }
  EXPECT_EQ(read_text(dir / "seg_manifest.json"), before);
}

TEST(SegmentManifest, RewritingReplacesTheFileAndNeverWritesThroughALink) {
  TempDir dir;
  write_text(dir / "elsewhere.json", "keep");
  // Opening the manifest's path for writing would follow this link and overwrite `elsewhere.json`.
  // The write has to replace the directory entry itself, which leaves the link's target alone and
  // puts a regular file where the link was.
  fs::create_symlink(dir / "elsewhere.json", dir / "seg_manifest.json");
  ASSERT_TRUE(write_segment_manifest({full_summary()}, dir.path()).has_value());
  EXPECT_EQ(read_text(dir / "elsewhere.json"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir / "seg_manifest.json"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so the names are sorted before they are compared.
  // Matching the full list also catches a leftover file under whatever name it was given.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"elsewhere.json", "seg_manifest.json"})) << "a temporary file was left";
}

// No file is a graph without segments. Every truncation of a written manifest is refused, and most bit
// flips too (the reader refuses them all alike, so the text is damaged in memory); the file's reader names
// the file in its refusal.
TEST(SegmentManifest, NoFileIsNoSegmentsAndADamagedOneIsRefusedNamingIt) {
  TempDir dir;
  auto none = read_segment_manifest(dir.path());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  const auto text = segment_manifest_text({full_summary()});
  ASSERT_TRUE(text.has_value());
  const std::vector<std::uint8_t> good(text->begin(), text->end());
  std::size_t refused = 0;
  // A truncated text must be refused, while a flipped bit may still give valid JSON, for instance
  // another digit in a count; the condition in the callback allows just that. Parsing does not
  // compare the checksum, as the next test shows, so such flips get through here.
  test_files::for_each_damage(good, [&](const std::vector<std::uint8_t>& bytes, bool truncated, const std::string& what) {
    auto read = segment_manifest_parse(std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(!read || !truncated) << what << " read";
    refused += !read;
  });
  // A text of N bytes has N shorter prefixes, so truncations alone cannot bring the total above
  // 2N; the rest has to come from flipped bits.
  EXPECT_GT(refused, 2 * good.size()) << "most flips break the text";

  const auto path = dir / "seg_manifest.json";
  // Losing only the last byte is the smallest truncation, and it is enough to break the JSON.
  tessel::testing::write_file(path, {good.begin(), good.end() - 1});
  auto read = read_segment_manifest(dir.path());
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, IoErrorKind::InvalidData);
  // `rfind` with start position 0 can match only at the beginning, so this is a prefix test; the
  // parser's details after it are left open.
  EXPECT_EQ(read.error().message.rfind("invalid segment manifest '" + path.string() + "': [json.exception.parse_error", 0), 0u)
      << read.error().message;
}

// A change that still parses (a digit of a count) is refused by the document's own checksum; a manifest
// written before manifests carried one reads as it is.
TEST(SegmentManifest, AChangeThatStillParsesIsRefusedByItsChecksum) {
  TempDir dir;
  ASSERT_TRUE(write_segment_manifest({full_summary()}, dir.path()).has_value());
  const auto path = dir / "seg_manifest.json";
  const auto good = read_text(path);
  auto changed = good;
  const std::string count = "\"edge_count\": 7";
  // The pattern ends in the digit itself, so the index of its last character is the byte to
  // change: 7 becomes 6, the length stays the same and the JSON stays valid. If the count in
  // `full_summary` changes, the search fails and the assertion stops the test before any byte is
  // altered.
  const auto at = changed.find(count);
  ASSERT_NE(at, std::string::npos) << changed;
  changed[at + count.size() - 1] = '6';
  // Shows where the check lives: the parser accepts the altered text, and only
  // `read_segment_manifest`, given the same bytes in a file, refuses it.
  ASSERT_TRUE(segment_manifest_parse(changed).has_value());
  write_text(path, changed);
  auto read = read_segment_manifest(dir.path());
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(read.error().message, "invalid segment manifest '" + path.string() + "': the text does not match its checksum");

  // The unaltered text with its checksum member removed must be accepted: an absent checksum is no
  // error, a wrong one is.
  write_text(path, tessel::testing::without_document_seal(good));
  auto older = read_segment_manifest(dir.path());
  ASSERT_TRUE(older.has_value()) << older.error().message;
  EXPECT_EQ(*older, std::vector<SegmentSummary>{full_summary()});
}

// Three digits is a minimum width, not a limit: 7 is padded to `007`, while 1234 and the largest
// 32-bit number are written out in full.
TEST(SegmentDirs, NamesHaveAtLeastThreeDigits) {
  EXPECT_EQ(segment_dir_name(0), "seg_000");
  EXPECT_EQ(segment_dir_name(7), "seg_007");
  EXPECT_EQ(segment_dir_name(1234), "seg_1234");
  EXPECT_EQ(segment_dir_name(4294967295u), "seg_4294967295");
}

// After `seg_` the whole rest of the name must be a number that fits 32 bits. That drops `seg_x`,
// the bare `seg_`, `seg_-5`, `seg_1a` and `seg_4294967296`, but a plus sign is accepted, so
// `seg_+5` counts as 5. The prefix is case-sensitive. Order goes by number: 2 comes before 10,
// though as text `seg_10` would sort first.
TEST(SegmentDirs, ListsOnlyNumberedDirectoriesByNumber) {
  TempDir dir;
  for (const char* name : {"seg_10", "seg_2", "seg_x", "seg_", "seg_-5", "seg_+5", "seg_4294967295", "seg_4294967296",
                           "seg_1a", "SEG_1", "target"}) {
    fs::create_directories(dir / name);
  }
  // A regular file and a link to a directory both have well-formed names and must still be left
  // out: the entry itself has to be a directory, not merely lead to one.
  write_text(dir / "seg_3", "a file");
  fs::create_directory_symlink(dir / "target", dir / "seg_4");
  const std::vector<SegmentDir> expected{{2, dir / "seg_2"}, {5, dir / "seg_+5"}, {10, dir / "seg_10"},
                                         {4294967295u, dir / "seg_4294967295"}};
  EXPECT_EQ(list_segment_dirs(dir.path()), expected);
  // A directory that does not exist gives an empty list and no exception.
  EXPECT_TRUE(list_segment_dirs(dir / "missing").empty());
}

TEST(SegmentDirs, EqualNumbersKeepTheListingOrder) {
  TempDir dir;
  fs::create_directories(dir / "seg_7");
  fs::create_directories(dir / "seg_007");
  fs::create_directories(dir / "seg_1");
  // Both names mean number 7, and the file system decides which is listed first, so the expected
  // order is taken from an iteration here, not written down. It holds for `list_segment_dirs`
  // because the directory does not change between the two passes, and it requires a sort that
  // keeps equal numbers in their original order.
  std::vector<fs::path> listed_sevens;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename() != "seg_1") listed_sevens.push_back(entry.path());
  }
  const auto listed = list_segment_dirs(dir.path());
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], (SegmentDir{1, dir / "seg_1"}));
  EXPECT_EQ((std::vector<fs::path>{listed[1].path, listed[2].path}), listed_sevens);
  EXPECT_EQ(listed[1].number, 7u);
  EXPECT_EQ(listed[2].number, 7u);
}

}  // namespace
}  // namespace tessel::graph::storage::disk
