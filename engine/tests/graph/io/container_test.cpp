/*
 * Builds small .tsl files in memory with chosen fields altered and checks the refusal text that
 * comes back. make_file writes a header, the metadata JSON and, for version 8, a checksum;
 * ContainerRefusal saves such bytes to a temporary file and loads it by path, while the Container
 * tests call the head check and the section cursor directly. Since one file can break several
 * rules at once, the expected texts also fix the order in which the checks run. The last tests
 * cover version texts, byte sizes and paths that are not regular files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "graph/io/container.hpp"
#include "graph/io/load_driver.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

struct FileSpec {
  std::string json = "{}";
  std::uint8_t version = 8;
  std::uint8_t codec = 2;
  std::uint32_t core = 3;
  // When set, it replaces the recorded length and leaves the bytes as they are, so the header can
  // claim 400 bytes that the file does not have.
  std::optional<std::uint32_t> length = std::nullopt;
  bool corrupt_checksum = false;
};

Bytes make_file(const FileSpec& spec) {
  GraphFileHeader header;
  header.container_version = spec.version;
  header.codec_tag = spec.codec;
  header.core_data_version = spec.core;
  // In version 8 the recorded length counts the checksum too: the default JSON of two characters
  // gives 2 + 4 = 6.
  const std::size_t block = spec.json.size() + (spec.version == 8 ? 4 : 0);
  header.metadata_length = spec.length.value_or(static_cast<std::uint32_t>(block));
  const auto head = header.bytes();
  Bytes out(head.size() + spec.json.size());
  std::memcpy(out.data(), head.data(), head.size());
  std::memcpy(out.data() + head.size(), spec.json.data(), spec.json.size());
  if (spec.version == 8) {
    const std::span<const std::uint8_t> json(reinterpret_cast<const std::uint8_t*>(spec.json.data()), spec.json.size());
    // The checksum runs over the head as built, then the JSON, so a file with an unusual codec,
    // core version or length still has a matching one and is refused for that field. Flipping the
    // lowest bit makes the stored value sure to differ.
    std::uint32_t crc = crc32_update(crc32_update(0, head), json) ^ (spec.corrupt_checksum ? 1u : 0u);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  }
  return out;
}

Bytes raw(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct RefusalCase {
  std::string name;
  Bytes file;
  std::string expected;  // the message, or its start when it ends in "..."
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class ContainerRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ContainerRefusal, LoadGivesTheRefusalText) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl";
  tessel::testing::write_file(path, GetParam().file);
  auto loaded = load_graph_path(path, LoadOptions{});
  ASSERT_FALSE(loaded.has_value());
  std::string expected = GetParam().expected;
  const std::string quoted = "'" + path.string() + "'";
  // The six-character path mark gives way to the quoted path, which is known just at run time. The
  // search restarts from the beginning, so the path itself must not contain the mark or the loop
  // would not end.
  for (auto at = expected.find("<path>"); at != std::string::npos; at = expected.find("<path>")) {
    expected.replace(at, 6, quoted);
  }
  // Three dots at the end ask for a match of the start alone, which suits texts whose rest is not
  // fixed, such as a parser's own message.
  if (expected.ends_with("...")) {
    EXPECT_THAT(loaded.error().message, ::testing::StartsWith(expected.substr(0, expected.size() - 3)));
  } else {
    EXPECT_EQ(loaded.error().message, expected);
  }
}

// Zeros pad a bare magic and version: 8 of them make 12 bytes, one short of the 13-byte head,
// while 20 make 24 and get past that check.
Bytes with_tail(Bytes bytes, std::size_t n) {
  bytes.resize(bytes.size() + n, 0);
  return bytes;
}

// The offset 70 in the topology case is 13 bytes of head, 53 of JSON and 4 of checksum, so it
// changes with the JSON's length. The case over the metadata limit has few bytes behind its claim,
// which shows that the limit is tested before the file's end. A recorded length of 3 lies within
// the file but cannot hold the 4 checksum bytes. The size 18446744073709551615 is the largest
// 64-bit value, so adding an offset above zero would wrap.
INSTANTIATE_TEST_SUITE_P(
    Heads, ContainerRefusal,
    ::testing::Values(
        RefusalCase{"ThreeBytes", raw("RGF"), "File is too small to be a valid tessel file."},
        RefusalCase{"TwelveBytes", with_tail(raw("RGF\x08"), 8), "v8 file is truncated — header incomplete"},
        RefusalCase{"ZipMagicUnprintable", with_tail(raw("PK\x03\x04"), 20),
                    "<path> is not a tessel graph: it does not start with the .tsl container magic \"RGF\" (first bytes: "
                    "50 4b 03 04). Check the path — a disk-mode graph is a directory, not a file inside it, and every "
                    ".tsl tessel has ever written begins with RGF."},
        RefusalCase{"PrintableMagic", with_tail(raw("ABCD"), 20),
                    "<path> is not a tessel graph: it does not start with the .tsl container magic \"RGF\" (first bytes: "
                    "41 42 43 44 = \"ABCD\")..."},
        RefusalCase{"VersionTwo", with_tail(raw("RGF\x02"), 20), "Unrecognized .tsl container version 2 in <path>. This file..."},
        RefusalCase{"VersionThree", with_tail(raw("RGF\x03"), 20), "tessel .tsl file format v3 is not supported by this binary..."},
        RefusalCase{"VersionFour", with_tail(raw("RGF\x04"), 20),
                    "Unsupported pre-0.14 bincode persistence: .tsl container v4. This build reads Postcard persistence "
                    "only. Open the artifact with tessel 0.13.4 and re-save or re-export it, then retry; alternatively "
                    "rebuild it from the original source."},
        RefusalCase{"VersionNine", with_tail(raw("RGF\x09"), 20),
                    "File uses .tsl container version 9, but this library only supports up to version 8. Please upgrade tessel."},
        RefusalCase{"CodecThree", make_file({.codec = 3}), "v8 header has an invalid codec tag: unknown binary codec version 3"},
        RefusalCase{"MetadataOverLimit", make_file({.length = 67'108'865}), "v8 metadata is 67108865 bytes; limit is 67108864"},
        RefusalCase{"CoreDataVersionFive", make_file({.core = 5}),
                    "File uses core data version 5 but this library only supports up to version 4. Please upgrade tessel."},
        RefusalCase{"MetadataIncomplete", make_file({.length = 400}), "v8 file is truncated — metadata incomplete"},
        RefusalCase{"BlockTooShortForChecksum", with_tail(make_file({.json = "", .length = 3}), 0),
                    "v8 metadata is too short to hold its checksum — the file is corrupt"},
        RefusalCase{"ChecksumMismatch", make_file({.corrupt_checksum = true}), "v8 header/metadata checksum mismatch (stored 0x..."},
        RefusalCase{"JsonDoesNotParse", make_file({.json = "{oops"}), "failed to parse v8 metadata: ..."},
        RefusalCase{"CoreVersionsDisagree", make_file({.json = R"({"core_data_version":3})", .core = 4}),
                    "portable header and metadata core-data versions disagree"},
        RefusalCase{"FourWithoutEdgeEmbeddings", make_file({.json = R"({"core_data_version":4})", .core = 4}),
                    "core data version 4 requires a non-empty edge_embeddings section"},
        RefusalCase{"EdgeEmbeddingsWithThree",
                    make_file({.json = R"({"core_data_version":3,"edge_embeddings_compressed_size":9})"}),
                    "edge_embeddings section requires core data version 4"},
        RefusalCase{"TopologyPastTheEnd", make_file({.json = R"({"core_data_version":3,"topology_compressed_size":50})"}),
                    "file is truncated — topology section needs 50 bytes at offset 70"},
        RefusalCase{"TopologyOffsetOverflow",
                    make_file({.json = R"({"core_data_version":3,"topology_compressed_size":18446744073709551615})"}),
                    "topology section offset overflow"},
        RefusalCase{"StoredDiskMode", make_file({.json = R"({"core_data_version":3,"storage_mode":"disk"})"}),
                    "portable .tsl metadata records storage mode 'disk', but a disk-mode graph is a directory, never a "
                    "portable file. Refusing to load it as one — open the disk graph's directory instead, or rebuild the "
                    "file from its source."},
        RefusalCase{"UnknownStoredMode", make_file({.json = R"({"core_data_version":3,"storage_mode":"cloud"})"}),
                    "graph metadata records storage mode 'cloud', which this build does not recognise..."}),
    [](const auto& info) { return info.param.name; });

TEST(Container, VersionsFiveToSevenCarryNoChecksumAndVersionEightDoes) {
  const std::string json = R"({"core_data_version":3})";
  for (std::uint8_t version : {5, 6, 7}) {
    const Bytes file = make_file({.json = json, .version = version});
    auto checked = check_head_and_metadata(file, "v" + std::to_string(version));
    EXPECT_TRUE(checked.has_value()) << int(version);
  }
  // The same JSON without a checksum read as version 8 loses its last four bytes to the checksum.
  Bytes unchecked = make_file({.json = json, .version = 7});
  // Byte 3 follows the three magic bytes and holds the version; the recorded length stays that of
  // the JSON alone.
  unchecked[3] = 8;
  EXPECT_FALSE(check_head_and_metadata(unchecked, "v8").has_value());
}

// The limit is inclusive. The file has just a few bytes, so it is refused all the same, and the
// truncation message is the sign that the length check let it through. One more byte in the claim
// gives the limit's message, as in the table above.
TEST(Container, MetadataLengthOfExactlyTheLimitPassesTheLengthCheck) {
  const Bytes file = make_file({.length = 67'108'864});
  auto checked = check_head_and_metadata(file, "v8");
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message, "v8 file is truncated — metadata incomplete");
}

TEST(Container, EditedCoreVersionInTheHeadIsCaughtByTheChecksumFirst) {
  Bytes file = make_file({.json = R"({"core_data_version":3})"});
  // Byte 5 is the lowest byte of the core version, after the magic, the version and the codec tag.
  // Version 4 is a supported one and the JSON still says 3, so if the checksum were tested later,
  // the message about disagreeing versions would come first.
  file[5] = 4;
  auto checked = check_head_and_metadata(file, "v8");
  ASSERT_FALSE(checked.has_value());
  EXPECT_THAT(checked.error().message, HasSubstr("header/metadata checksum mismatch"));
}

TEST(Container, SectionDigestMismatchNamesTheSectionWithBothValues) {
  const Bytes file = {1, 2, 3, 4};
  // The recorded digest is not the CRC32 of these four bytes, yet read_section succeeds, because
  // the comparison is left to section_digest_error.
  SectionCursor cursor(file, 0, {{"topology", 0x12345678}});
  auto section = cursor.read_section(4, "topology");
  ASSERT_TRUE(section.has_value()) << section.error().message;
  const auto corrupt = section_digest_error(*section);
  ASSERT_TRUE(corrupt.has_value());
  EXPECT_EQ(corrupt->message,
            "the 'topology' section of this .tsl file is corrupt — it does not match the CRC32 digest recorded when the "
            "file was written (recorded 0x12345678, computed " + hex32(crc32_update(0, file)) +
                "). Restore the file from a backup or rebuild the graph from its source.");
  // Without a recorded digest the same bytes read unchecked.
  SectionCursor unchecked(file, 0, {});
  auto plain = unchecked.read_section(4, "topology");
  ASSERT_TRUE(plain.has_value()) << plain.error().message;
  EXPECT_FALSE(section_digest_error(*plain).has_value());
  EXPECT_EQ(unchecked.offset(), 4u);
}

struct SemverCase {
  std::string text;
  std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> expected;
};

// The version text alone: the parameter's bytes include padding that was never written.
void PrintTo(const SemverCase& c, std::ostream* out) { *out << c.text; }

class Semver : public ::testing::TestWithParam<SemverCase> {};

TEST_P(Semver, Parses) { EXPECT_EQ(parse_semver(GetParam().text), GetParam().expected); }

// A version needs exactly three numbers; what follows them after a hyphen or a plus is dropped.
// 4294967296 is 2 to the power of 32, one more than a 32-bit field holds, so it is refused instead
// of wrapping to 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, Semver,
    ::testing::Values(SemverCase{"0.19.2", std::tuple{0u, 19u, 2u}}, SemverCase{"0.19.2-rc1", std::tuple{0u, 19u, 2u}},
                      SemverCase{"1.2.3+build.5", std::tuple{1u, 2u, 3u}}, SemverCase{"0.19", std::nullopt},
                      SemverCase{"0.19.2.1", std::nullopt}, SemverCase{"0..2", std::nullopt},
                      SemverCase{"4294967296.0.0", std::nullopt}, SemverCase{"a.b.c", std::nullopt}),
    [](const auto& info) {
      std::string name;
      // GoogleTest names take letters, digits and underscores, so 0.19.2-rc1 becomes V0_19_2_rc1.
      // Texts that differ in punctuation alone would get the same name.
      for (char c : info.param.text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return "V" + name;
    });

// KB and MB are cut to whole units, so 1536 bytes, one and a half times 1024, read 1 KB. GB keeps
// a decimal: 3 times 2 to the power of 30 and half as much as one more read 3.5 GB.
TEST(Container, ByteSizesAreWrittenInTheirUnit) {
  EXPECT_EQ(format_byte_size(1023), "1023 B");
  EXPECT_EQ(format_byte_size(1536), "1 KB");
  EXPECT_EQ(format_byte_size(5 * 1'048'576ULL + 7), "5 MB");
  EXPECT_EQ(format_byte_size(3ULL * (1ULL << 30) + (1ULL << 29)), "3.5 GB");
}

// A pipe or a device where the graph should be is refused at the open: reading a pipe would wait for a
// writer that never comes, and a device such as /dev/zero has no end.
TEST(LoadTarget, FileThatIsNotARegularOneIsRefusedWithoutWaiting) {
  tessel::testing::TempDir dir;
  const auto pipe = dir / "g.tsl";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto from_pipe = load_graph_path(pipe, LoadOptions{});
  ASSERT_FALSE(from_pipe.has_value());
  EXPECT_EQ(from_pipe.error().message, "'" + pipe.string() + "' is not a regular file, so it holds no graph");

  auto from_device = load_graph_path("/dev/zero", LoadOptions{});
  ASSERT_FALSE(from_device.has_value());
  EXPECT_EQ(from_device.error().message, "'/dev/zero' is not a regular file, so it holds no graph");
}

}  // namespace
}  // namespace tessel::graph::io
