/*
 * Checks the two binary files that hold a graph's node type and connection type metadata beside a
 * saved disk graph. Helpers assemble the expected bytes by hand, so the writers are compared with
 * a layout spelled out independently of them, and the readers are then given the same bytes,
 * damaged variants or repeated names. The readers work on decompressed content, while the files on
 * disk are compressed sections, so tests that go through a file unpack it first. The last two
 * tests save a whole graph and reopen it, intact and then with each file cut short.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/io/file/type_metadata_sidecars.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "support/saved_disk_root.hpp"
#include "support/temp_dir.hpp"
#include "support/type_tables.hpp"

namespace tessel::graph::io {
namespace {
// Named, so that its helpers stand apart from those of the files compiled with it.
namespace type_metadata_sidecars_test {

using Bytes = std::vector<std::uint8_t>;
using tessel::testing::file_bytes;

// Unpacks the section a writer left on disk, since the expected bytes describe the content before
// compression. A section that does not decode records a failure and yields empty bytes, so the
// caller goes on to a failing comparison instead of reading an absent value.
Bytes content_of(const std::filesystem::path& path) {
  auto content = decompress_section(file_bytes(path));
  EXPECT_TRUE(content.has_value());
  return content ? Bytes(content->bytes.begin(), content->bytes.end()) : Bytes{};
}

void u32(Bytes& out, std::uint32_t value) {
  // Least significant byte first, whatever the host's byte order: 258 is appended as 02 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void str(Bytes& out, std::string_view text) {
  // The prefix counts bytes, not characters, and no terminator follows the text.
  u32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}
Bytes head(std::string_view magic, std::uint32_t version, std::uint32_t count) {
  Bytes out(magic.begin(), magic.end());
  // The zero byte brings the seven-letter magic to 8 bytes, so the version starts at offset 8, the
  // record count at 12 and the first record at 16.
  out.push_back(0);
  u32(out, version);
  u32(out, count);
  return out;
}

TEST(TypeMetadataSidecars, NodeTypesAreWrittenSortedByTypeAndProperty) {
  // Types and properties are given out of order on purpose, and "Class" has no properties: it must
  // still get a record, with a count of zero, or the type would be lost on reading.
  const dir_graph::NodeTypeMetadata metadata{{"Function", {{"name", "String"}, {"lines", "Int64"}}}, {"Class", {}}};
  tessel::testing::TempDir dir;
  ASSERT_TRUE(write_node_type_metadata_sidecar(dir.path(), metadata).has_value());
  Bytes expected = head("TSLNTM1", 1, 2);
  str(expected, "Class");
  u32(expected, 0);
  str(expected, "Function");
  u32(expected, 2);
  str(expected, "lines");
  str(expected, "Int64");
  str(expected, "name");
  str(expected, "String");
  const Bytes content = content_of(dir.path() / kNodeTypeMetadataFile);
  EXPECT_EQ(content, expected);
  auto read = read_node_type_metadata_sidecar(content);
  // Two layers are checked: the outer one is empty when the content is refused, the inner one when
  // the head is not recognised and the content is ignored.
  ASSERT_TRUE(read.has_value() && read->has_value());
  EXPECT_EQ(**read, metadata);
}

TEST(TypeMetadataSidecars, ConnectionTypesAreWrittenWithEverySetAndMapSorted) {
  dir_graph::ConnectionTypeMetadata metadata;
  auto& calls = metadata["CALLS"];
  calls.source_types = {"Method", "Function"};
  calls.target_types = {"Function"};
  calls.property_types = {{"line", "Int64"}, {"conditional", "Boolean"}};
  // The subscript alone creates the entry. A connection type with nothing known about it is still
  // written, as its name and three zero counts.
  metadata["DEFINES"];
  tessel::testing::TempDir dir;
  ASSERT_TRUE(write_connection_type_metadata_sidecar(dir.path(), metadata).has_value());
  // Each record holds the name, then the source types, the target types and the properties, each
  // group led by its own count. Only the properties carry a second string, the dtype.
  Bytes expected = head("TSLCTM1", 1, 2);
  str(expected, "CALLS");
  u32(expected, 2);
  str(expected, "Function");
  str(expected, "Method");
  u32(expected, 1);
  str(expected, "Function");
  u32(expected, 2);
  str(expected, "conditional");
  str(expected, "Boolean");
  str(expected, "line");
  str(expected, "Int64");
  str(expected, "DEFINES");
  u32(expected, 0);
  u32(expected, 0);
  u32(expected, 0);
  const Bytes content = content_of(dir.path() / kConnectionTypeMetadataFile);
  EXPECT_EQ(content, expected);
  auto read = read_connection_type_metadata_sidecar(content);
  ASSERT_TRUE(read.has_value() && read->has_value());
  EXPECT_EQ(**read, metadata);
}

TEST(TypeMetadataSidecars, EmptyMapsWriteNoFile) {
  tessel::testing::TempDir dir;
  ASSERT_TRUE(write_node_type_metadata_sidecar(dir.path(), {}).has_value());
  ASSERT_TRUE(write_connection_type_metadata_sidecar(dir.path(), {}).has_value());
  // An empty map is represented by the absence of its file, not by a head with a count of zero.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// One node type "T" with the property "p" of dtype "Int64".
Bytes one_node_type() {
  // The offsets the damage cases rely on: head 0 to 15, length of "T" 16 to 19, "T" at 20,
  // property count 21 to 24, length of "p" 25 to 28, "p" at 29, length of "Int64" 30 to 33 and its
  // text 34 to 38, 39 bytes in all.
  Bytes out = head("TSLNTM1", 1, 1);
  str(out, "T");
  u32(out, 1);
  str(out, "p");
  str(out, "Int64");
  return out;
}

struct ContentCase {
  const char* name;
  Bytes content;
  std::string refusal;  // empty: read; "ignored": the head is not this file's
  IoErrorKind kind = IoErrorKind::InvalidData;
};
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

ContentCase cut(const char* name, std::size_t keep, std::string refusal) {
  Bytes content = one_node_type();
  // Meant for a length below the full 39 bytes; a larger one would pad with zeros instead of
  // cutting.
  content.resize(keep);
  return {name, std::move(content), std::move(refusal)};
}

class NodeTypeMetadataContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(NodeTypeMetadataContent, IsReadIgnoredOrRefused) {
  const ContentCase& c = GetParam();
  auto read = read_node_type_metadata_sidecar(c.content);
  if (c.refusal.empty()) {
    ASSERT_TRUE(read.has_value()) << read.error().message;
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((**read).at("T").at("p"), "Int64");
  } else if (c.refusal == "ignored") {
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_FALSE(read->has_value());
  } else {
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, c.refusal);
    // The kind is compared as well as the text, because the UTF-8 case reports Other where the
    // truncations report InvalidData.
    EXPECT_EQ(read.error().kind, c.kind);
  }
}

// Keeping 18 bytes stops inside a length, which gives the plain truncation text; keeping 20 leaves
// the length 1 complete with no text after it, which gives the string one. Setting byte 15, the
// count's highest, to 0x7F claims 2130706433 records, and reading must stop at the end of the
// content after the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeTypeMetadataContent,
    ::testing::Values(
        ContentCase{"Whole", one_node_type(), ""},
        ContentCase{"TrailingBytesNotExamined", [] { Bytes b = one_node_type(); b.push_back(0xFF); return b; }(), ""},
        cut("FifteenBytes", 15, "ignored"),
        ContentCase{"OtherMagic", [] { Bytes b = one_node_type(); b[3] = 'X'; return b; }(), "ignored"},
        ContentCase{"VersionTwo", [] { Bytes b = one_node_type(); b[8] = 2; return b; }(), "ignored"},
        ContentCase{"ConnectionMagic", [] { Bytes b = one_node_type(); b[3] = 'C'; b[4] = 'T'; return b; }(), "ignored"},
        cut("CutInsideTheTypeNamesLength", 18, "metadata sidecar truncated"),
        cut("CutInsideTheTypeName", 20, "metadata sidecar string truncated"),
        cut("CutInsideThePropertyCount", 23, "metadata sidecar truncated"),
        cut("LastStringCutShort", one_node_type().size() - 1, "metadata sidecar string truncated"),
        ContentCase{"CountFarAboveTheContent", [] { Bytes b = one_node_type(); b[15] = 0x7F; return b; }(),
                    "metadata sidecar truncated"},
        ContentCase{"NameNotUtf8", [] { Bytes b = one_node_type(); b[20] = 0xC3; return b; }(),
                    "incomplete utf-8 byte sequence from index 0", IoErrorKind::Other}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypeMetadataSidecars, ARepeatedNameKeepsTheLaterEntry) {
  Bytes content = head("TSLNTM1", 1, 2);
  // Repeats on both levels: each "T" record lists "p" twice, and "T" itself comes twice. The last
  // "p" of the last "T" wins, so "String" remains.
  for (const char* dtype : {"Int64", "String"}) {
    str(content, "T");
    u32(content, 2);
    str(content, "p");
    str(content, "Null");
    str(content, "p");
    str(content, dtype);
  }
  auto read = read_node_type_metadata_sidecar(content);
  ASSERT_TRUE(read.has_value() && read->has_value());
  EXPECT_EQ(**read, (dir_graph::NodeTypeMetadata{{"T", {{"p", "String"}}}}));
}

TEST(TypeMetadataSidecars, ACutConnectionRecordIsRefused) {
  Bytes content = head("TSLCTM1", 1, 1);
  str(content, "CALLS");
  // Three source types are announced and one follows, so the content ends where the second one's
  // length should start. That is why the text is the plain truncation and not the string one.
  u32(content, 3);
  str(content, "Function");
  auto read = read_connection_type_metadata_sidecar(content);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "metadata sidecar truncated");
}

// The code graph with the type metadata of its connections recorded, as a build records it.
dir_graph::DirGraph typed_code_graph() {
  dir_graph::DirGraph graph = languages::cypher::statement::testing::build_code_graph();
  dir_graph::ConnectionTypeMetadata connections;
  connections["CALLS"].source_types = {"Function"};
  connections["CALLS"].target_types = {"Function"};
  connections["CALLS"].property_types = {{"line", "Int64"}};
  // "DEFINES" sorts after "CALLS" and has no properties, so the written file ends on a zero
  // property count. The damaged file test depends on that ending.
  connections["DEFINES"].source_types = {"File"};
  tessel::testing::install_connection_type_metadata(graph, std::move(connections));
  return graph;
}

TEST(TypeMetadataSidecars, AReopenedRootKeepsTheTypeMetadataOutsideItsRecord) {
  const dir_graph::DirGraph memory = typed_code_graph();
  // Without entries on both sides, the comparisons after reopening could pass on two empty maps.
  ASSERT_FALSE(graph_node_type_metadata(memory)->empty());
  ASSERT_FALSE(graph_connection_type_metadata(memory)->empty());
  const tessel::testing::SavedDiskRoot saved = tessel::testing::saved_disk_root(typed_code_graph());
  EXPECT_TRUE(std::filesystem::exists(saved.generation / kNodeTypeMetadataFile));
  EXPECT_TRUE(std::filesystem::exists(saved.generation / kConnectionTypeMetadataFile));
  std::ifstream in(saved.generation / "metadata.json");
  const std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto parsed = metadata::parse_file_metadata_json(record);
  ASSERT_TRUE(parsed.has_value());
  // The JSON record leaves both maps empty, so what the reopened graph holds must come from the
  // sidecars.
  EXPECT_TRUE(parsed->node_type_metadata.empty());
  EXPECT_TRUE(parsed->connection_type_metadata.empty());
  auto opened = load_disk_graph_dir(saved.root);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(*graph_node_type_metadata(*(*opened)), *graph_node_type_metadata(memory));
  EXPECT_EQ(*graph_connection_type_metadata(*(*opened)), *graph_connection_type_metadata(memory));
}

TEST(TypeMetadataSidecars, ADamagedSidecarFailsTheLoadNamingTheFile) {
  const tessel::testing::SavedDiskRoot saved = tessel::testing::saved_disk_root(typed_code_graph());
  // The node types end on a dtype's text, the connection types on the property count of "DEFINES".
  const std::pair<const char*, const char*> cases[] = {{kNodeTypeMetadataFile, "metadata sidecar string truncated"},
                                                       {kConnectionTypeMetadataFile, "metadata sidecar truncated"}};
  for (const auto& [file, refusal] : cases) {
    SCOPED_TRACE(file);
    const auto path = saved.generation / file;
    Bytes content = content_of(path);
    // More than the 16-byte head must be present, so that the cut falls in a record; a shortened
    // head would be ignored rather than refused.
    ASSERT_GT(content.size(), 16U);
    const Bytes whole = file_bytes(path);
    content.resize(content.size() - 1);
    // The shortened content is compressed anew so that the section still decodes and the refusal
    // comes from the sidecar's own reader.
    auto sealed = compress_section(content);
    ASSERT_TRUE(sealed.has_value());
    tessel::testing::replace_file_bytes(path, Bytes(sealed->begin(), sealed->end()));
    auto opened = load_disk_graph_dir(saved.root);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message, "reading '" + path.string() + "': " + refusal);
    // Restored before the next round, so that each load meets one damaged file, and the final load
    // shows that the damage alone caused the refusals.
    tessel::testing::replace_file_bytes(path, whole);
  }
  EXPECT_TRUE(load_disk_graph_dir(saved.root).has_value());
}

}  // namespace type_metadata_sidecars_test
}  // namespace
}  // namespace tessel::graph::io
