/*
 * Checks the JSON record that describes a disk graph, from text in memory up to files on disk.
 * Parsing is tested on defaults, refusals, unknown members and positional arrays, with exact error
 * texts. The version check is a separate step run on an already filled record, so its cases set
 * version fields directly and need no JSON. The file tests write a record into a fresh temporary
 * directory, read it back through the directory path, and then replace or damage the file.
 * Refusals come back as values holding an error, so each test checks for a value before it looks
 * inside.
 */
#include "graph/storage/disk/disk_graph_meta.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/json/sealed_object.hpp"
#include "support/param_names.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;

// The closing brace is left off on purpose, so that a case can append more members before closing
// the object. Used as it stands, the text is not valid JSON. The counts run from 5 to 13 with no
// repeats, so a value read into the wrong member shows up when compared.
constexpr std::string_view kRequiredOnly =
    R"({"node_count": 5, "node_slots_len": 6, "edge_count": 7, "next_edge_idx": 8, "out_offsets_len": 9,
        "out_edges_len": 10, "in_offsets_len": 11, "in_edges_len": 12, "edge_endpoints_len": 13,
        "free_node_slots": [1], "free_edge_slots": [])";

// The two flags are the reverse of what the parser fills in when they are absent (sorted false,
// tombstones true), so a flag lost in writing or reading makes the round trip unequal. The free
// edge slots are out of ascending order, so a reader or writer that sorted them would also be
// caught.
DiskGraphMeta sample_meta() {
  DiskGraphMeta meta;
  meta.serde_codec_version = kSerdeCodecVersion;
  meta.node_count = 3;
  meta.node_slots_len = 4;
  meta.edge_count = 2;
  meta.next_edge_idx = 3;
  meta.out_offsets_len = 5;
  meta.out_edges_len = 2;
  meta.in_offsets_len = 5;
  meta.in_edges_len = 2;
  meta.edge_endpoints_len = 3;
  meta.free_node_slots = {1};
  meta.free_edge_slots = {2, 0};
  meta.csr_sorted_by_type = true;
  meta.has_tombstones = false;
  meta.edge_properties_format = 3;
  meta.edge_properties_meta = {4, 77};
  meta.csr_layout_version = kCsrLayoutVersion;
  meta.sealed_nodes_bound = 2;
  meta.disk_format = kDiskFormat;
  return meta;
}

// Parsing alone does not refuse a record for its versions: with the codec, layout and disk format
// members absent, each reads as 0 and the parse still succeeds. An absent tombstone flag reads as
// true, unlike the sorted flag, which reads as false.
TEST(DiskGraphMeta, RequiredMembersAloneTakeTheDefaults) {
  auto meta = disk_graph_meta_parse(std::string(kRequiredOnly) + "}");
  ASSERT_TRUE(meta.has_value()) << meta.error();
  EXPECT_EQ(meta->serde_codec_version, 0);
  EXPECT_EQ(meta->node_count, 5u);
  EXPECT_EQ(meta->edge_endpoints_len, 13u);
  EXPECT_EQ(meta->free_node_slots, std::vector<std::uint32_t>{1});
  EXPECT_TRUE(meta->has_tombstones);
  EXPECT_FALSE(meta->csr_sorted_by_type);
  EXPECT_EQ(meta->edge_properties_format, 0);
  EXPECT_EQ(meta->edge_properties_meta, EdgePropertyStoreMeta{});
  EXPECT_EQ(meta->csr_layout_version, 0);
  EXPECT_EQ(meta->sealed_nodes_bound, 0u);
  EXPECT_EQ(meta->disk_format, 0);
}

struct RefusalCase {
  std::string name;
  std::string text;
  std::string error;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of the struct. Without it the parameter would be printed as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class MetaRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MetaRefusalTest, RefusesWithTheReaderText) {
  auto meta = disk_graph_meta_parse(GetParam().text);
  ASSERT_FALSE(meta.has_value());
  EXPECT_EQ(meta.error(), GetParam().error);
}

// The extra text must begin with a comma, because it follows the last required member directly. It
// can only add members: naming a required one again makes a duplicate, which is how the duplicate
// node count case works.
std::string required_with(std::string extra) { return std::string(kRequiredOnly) + extra + "}"; }

// Cases that drop or change a required member spell out the whole object, since appending would
// give a duplicate instead. The numeric cases sit just outside the range: 256 is one past the
// largest 8-bit value and 4294967296 one past the largest 32-bit value, and the error must quote
// the number as written, not wrapped. Errors inside the nested object name the inner member alone,
// such as `heap_len`.
INSTANTIATE_TEST_SUITE_P(
    Members, MetaRefusalTest,
    ::testing::Values(
        RefusalCase{"missing free edge slots",
                    R"({"node_count": 5, "node_slots_len": 6, "edge_count": 7, "next_edge_idx": 8, "out_offsets_len": 9,
                        "out_edges_len": 10, "in_offsets_len": 11, "in_edges_len": 12, "edge_endpoints_len": 13,
                        "free_node_slots": []})",
                    "missing field `free_edge_slots`"},
        RefusalCase{"duplicate node count", required_with(R"(, "node_count": 1)"), "duplicate field `node_count`"},
        RefusalCase{"nested duplicate", required_with(R"(, "edge_properties_meta": {"offsets_len": 1, "offsets_len": 2, "heap_len": 0})"),
                    "duplicate field `offsets_len`"},
        RefusalCase{"nested missing", required_with(R"(, "edge_properties_meta": {"offsets_len": 1})"),
                    "missing field `heap_len`"},
        RefusalCase{"negative count", required_with(R"(, "disk_format": -1)"),
                    "invalid value for `disk_format`: expected an unsigned integer of 8 bits, found -1"},
        RefusalCase{"u8 overflow", required_with(R"(, "disk_format": 256)"),
                    "invalid value for `disk_format`: expected an unsigned integer of 8 bits, found 256"},
        RefusalCase{"fraction", required_with(R"(, "sealed_nodes_bound": 1.5)"),
                    "invalid value for `sealed_nodes_bound`: expected an unsigned integer of 32 bits, found 1.5"},
        RefusalCase{"free slot past u32",
                    R"({"node_count": 5, "node_slots_len": 6, "edge_count": 7, "next_edge_idx": 8, "out_offsets_len": 9,
                        "out_edges_len": 10, "in_offsets_len": 11, "in_edges_len": 12, "edge_endpoints_len": 13,
                        "free_node_slots": [], "free_edge_slots": [4294967296]})",
                    "invalid value for `free_edge_slots`: expected an unsigned integer of 32 bits, found 4294967296"},
        RefusalCase{"short array", "[2, 1, 2]", "invalid length 3, expected struct DiskGraphMeta with 19 elements"},
        RefusalCase{"not a record", "7", "invalid type: expected struct DiskGraphMeta"}),
    test_support::CaseName{});

struct VersionCase {
  std::string name;
  std::uint8_t disk_format, codec, edge_properties;
  std::string error;  // empty: accepted
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionGateTest : public ::testing::TestWithParam<VersionCase> {};

// Only the three version fields are set; the rest of the record keeps its initial values. An
// accepted case returns early because there is no error to inspect.
TEST_P(VersionGateTest, RefusesTheFirstUnsupportedVersion) {
  DiskGraphMeta meta;
  meta.disk_format = GetParam().disk_format;
  meta.serde_codec_version = GetParam().codec;
  meta.edge_properties_format = GetParam().edge_properties;
  auto checked = disk_graph_check_versions(meta);
  if (GetParam().error.empty()) {
    EXPECT_TRUE(checked.has_value()) << checked.error().message;
    return;
  }
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(checked.error().message, GetParam().error);
}

const std::string kOldCodec =
    "Unsupported pre-0.14 bincode persistence: disk graph snapshot. This build reads Postcard persistence only. Open "
    "the artifact with tessel 0.13.4 and re-save or re-export it, then retry; alternatively rebuild it from the "
    "original source.";

// The order of the checks is part of what is tested. With 4, 1, 1 all three numbers are
// unsupported, yet the disk format error must win, so a graph from a newer library asks for an
// upgrade rather than a re-save. Edge property format 1 gives the old codec message even when the
// codec field says 2, while 4 gets its own message. Disk format 1 is still accepted, so the limit
// of 3 is an upper bound.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionGateTest,
    ::testing::Values(
        VersionCase{"current", 3, 2, 2, ""}, VersionCase{"relationship_embeddings", 1, 2, 3, ""},
        VersionCase{"format_4_before_the_codec", 4, 1, 1,
                    "disk graph uses on-disk format 4, but this library only supports up to format 3. Please upgrade tessel."},
        VersionCase{"old_codec", 3, 1, 2, kOldCodec},
        VersionCase{"edge_properties_1_is_the_old_codec", 3, 2, 1, kOldCodec},
        VersionCase{"edge_properties_4", 3, 2, 4, "unsupported edge property format 4"}),
    test_support::CaseName{});

TEST(DiskGraphMeta, UnknownMembersAreSkippedAndArraysArePositional) {
  auto meta = disk_graph_meta_parse(required_with(R"(, "written_by_a_newer_version": {"x": [1, 2]})"));
  ASSERT_TRUE(meta.has_value()) << meta.error();
  EXPECT_EQ(meta->in_edges_len, 12u);
  // Twelve elements fill the codec version, the nine counts and the two free lists, in field
  // order. The seven trailing members may be left out and take their defaults, though the full
  // record has 19 elements. The codec version comes first here, so leaving it out would shift
  // every later value by one.
  auto positional = disk_graph_meta_parse("[2, 5, 6, 7, 8, 9, 10, 11, 12, 13, [], [4]]");
  ASSERT_TRUE(positional.has_value()) << positional.error();
  EXPECT_EQ(positional->serde_codec_version, 2);
  EXPECT_EQ(positional->free_edge_slots, std::vector<std::uint32_t>{4});
  EXPECT_TRUE(positional->has_tombstones);
}

TEST(DiskGraphMeta, WrittenFileReadsBackEqualInFieldOrder) {
  TempDir dir;
  const auto meta = sample_meta();
  ASSERT_TRUE(write_disk_graph_meta(meta, dir.path()).has_value());
  const auto bytes = tessel::testing::read_file(dir / "disk_graph_meta.json");
  const std::string text(bytes.begin(), bytes.end());
  // Equality after reading back would not notice reordered members or changed spacing, so the text
  // itself is compared as well. The 2 and 3 are the codec version and node count of the sample.
  EXPECT_TRUE(text.starts_with("{\n  \"serde_codec_version\": 2,\n  \"node_count\": 3,")) << text;
  // The record's own checksum closes it.
  EXPECT_NE(text.find("\"disk_format\": 3,\n  \"document_crc32\": "), std::string::npos) << text;
  EXPECT_EQ(codec::json::json_object_seal(text), codec::json::SealState::Intact) << text;
  EXPECT_NE(text.find("\"edge_properties_meta\": {\n    \"offsets_len\": 4,\n    \"heap_len\": 77\n  },"),
            std::string::npos)
      << text;
  auto read = read_disk_graph_meta(dir.path());
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, meta);
}

// Every truncation and every single-bit flip of a written record either reads as some record or is
// refused with an error that names the file; none crashes.
TEST(DiskGraphMeta, RewritingReplacesTheRecordAndNeverWritesThroughALink) {
  TempDir dir;
  const auto elsewhere = dir.path() / "elsewhere.json";
  tessel::testing::write_file(elsewhere, {'k', 'e', 'e', 'p'});
  // The link sits at the record's own name and points to an existing file, so a writer that opened
  // the path and truncated it would destroy the contents of elsewhere.json.
  std::filesystem::create_symlink(elsewhere, dir.path() / kDiskMetaFileName);
  DiskGraphMeta meta;
  meta.node_count = 3;
  meta.node_slots_len = 3;
  ASSERT_TRUE(write_disk_graph_meta(meta, dir.path()).has_value());
  // The second write meets a regular file where the first met a link. Changing the count lets the
  // final comparison tell the second record from the first.
  meta.node_count = 2;
  ASSERT_TRUE(write_disk_graph_meta(meta, dir.path()).has_value());
  EXPECT_EQ(tessel::testing::read_file(elsewhere), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / kDiskMetaFileName));
  auto read = read_disk_graph_meta(dir.path());
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, meta);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so the names are sorted before they are compared
  // with the exact list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{std::string(kDiskMetaFileName), "elsewhere.json"})) << "a temporary file was left";
}

TEST(DiskGraphMeta, DamagedFileIsRefusedNamingIt) {
  TempDir dir;
  ASSERT_TRUE(write_disk_graph_meta(sample_meta(), dir.path()).has_value());
  const auto path = dir / "disk_graph_meta.json";
  const auto good = tessel::testing::read_file(path);
  std::size_t refused = 0;
  // Each call overwrites the record in place, so the damage never accumulates. A successful read
  // is not a failure here; only a refusal is counted, and it must name the path.
  auto check = [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
    tessel::testing::write_file(path, bytes);
    auto read = read_disk_graph_meta(dir.path());
    if (!read) {
      ++refused;
      EXPECT_NE(read.error().message.find(path.string()), std::string::npos) << what << ": " << read.error().message;
    }
  };
  for (std::size_t length = 0; length < good.size(); ++length) {
    check({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)}, "truncated to " + std::to_string(length));
  }
  // This must be checked before the bit flips, which add to the same counter. Lengths run from 0,
  // the empty file, to one byte short, giving exactly one refusal per length.
  EXPECT_EQ(refused, good.size()) << "every truncation loses the closing brace";
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      // A fresh copy for each flip keeps the damage to a single bit. No count is required
      // afterwards, because a flipped record may still read as some record.
      auto bytes = good;
      bytes[at] ^= static_cast<std::uint8_t>(1u << bit);
      check(bytes, "bit " + std::to_string(bit) + " of byte " + std::to_string(at));
    }
  }
  // An absent file must be told apart from a damaged one by its error kind, while its message
  // still names the path.
  fs::remove(path);
  auto missing = read_disk_graph_meta(dir.path());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
  EXPECT_NE(missing.error().message.find(path.string()), std::string::npos);
}

}  // namespace
}  // namespace tessel::graph::storage::disk
