/*
 * Checks how the names of an interner are written to interner.bin.zst and how opening a saved disk
 * root gets them back. Two tests write a sidecar directly and compare its decompressed bytes with
 * a frame built by hand. The others save the code graph, look at or change files in its generation
 * directory and load the root, comparing sorted names or the error text. The sidecar takes
 * precedence over interner.json, which supplies the names when the sidecar is absent.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/io/file/disk_sidecar_frame.hpp"
#include "graph/io/file/interner_sidecar.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "support/saved_disk_root.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {
// Named, so that its helpers stand apart from those of the files compiled with it.
namespace interner_sidecar_test {

using Bytes = std::vector<std::uint8_t>;
using tessel::testing::file_bytes;

// A file that does not decompress fails the test here and yields no bytes; the fatal ASSERT macros
// work only in functions returning void.
Bytes content_of(const Bytes& file) {
  auto content = decompress_section(file);
  EXPECT_TRUE(content.has_value());
  return content ? Bytes(content->bytes.begin(), content->bytes.end()) : Bytes{};
}

// The frame's eight magic bytes and the codec tag, then the payload.
Bytes framed(const Bytes& payload) {
  // Nine bytes go before the payload, which is why the damage cases change the tag at c[8] and cut
  // to 9 bytes to put in a payload of their own.
  Bytes out{'T', 'S', 'L', 'D', 'S', 'C', '1', 0, 2};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

TEST(InternerSidecar, HoldsEveryNameOnceSortedByBytes) {
  storage::StringInterner names;
  // "b" comes twice to show that a repeat is written once. The accented name has three letters in
  // five bytes, which shows that lengths count bytes.
  for (const char* name : {"b", "Function", "\xC3\xA9t\xC3\xA9", "a", "b"}) names.intern(name);
  tessel::testing::TempDir dir;
  ASSERT_TRUE(write_interner_sidecar(dir.path(), names).has_value());
  // The payload is the count 4, then a length and the bytes for each name. Byte order puts F
  // (0x46) before a (0x61) and b (0x62), and 0xC3 last.
  const Bytes expected = framed({4, 8, 'F', 'u', 'n', 'c', 't', 'i', 'o', 'n', 1, 'a', 1, 'b', 5, 0xC3, 0xA9, 't', 0xC3, 0xA9});
  EXPECT_EQ(content_of(file_bytes(dir.path() / "interner.bin.zst")), expected);
}

TEST(InternerSidecar, AnEmptyInternerWritesThePayloadZero) {
  tessel::testing::TempDir dir;
  ASSERT_TRUE(write_interner_sidecar(dir.path(), storage::StringInterner{}).has_value());
  EXPECT_EQ(content_of(file_bytes(dir.path() / "interner.bin.zst")), framed({0}));
}

// Every name the graph resolves, sorted.
std::vector<std::string> names_of(const dir_graph::DirGraph& graph) {
  std::vector<std::string> out;
  // Copies the text, so the list stays usable after the graph is gone.
  for (const auto& entry : graph_interner(graph).entries()) out.emplace_back(entry.second);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(InternerSidecar, AReopenedRootHasItsNamesFromTheSidecarAndNoJsonDocument) {
  const tessel::testing::SavedDiskRoot saved =
      tessel::testing::saved_disk_root(languages::cypher::statement::testing::build_code_graph());
  EXPECT_TRUE(std::filesystem::exists(saved.generation / "interner.bin.zst"));
  EXPECT_FALSE(std::filesystem::exists(saved.generation / "interner.json"));
  auto opened = load_disk_graph_dir(saved.root);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(names_of(**opened), names_of(languages::cypher::statement::testing::build_code_graph()));
}

TEST(InternerSidecar, AGenerationWithNamesAsJsonStillOpensAndTheSidecarWinsOverIt) {
  const tessel::testing::SavedDiskRoot saved =
      tessel::testing::saved_disk_root(languages::cypher::statement::testing::build_code_graph());
  auto reference = load_disk_graph_dir(saved.root);
  ASSERT_TRUE(reference.has_value()) << reference.error().message;
  const std::vector<std::string> names = names_of(**reference);
  // Lets go of the loaded graph before files of its generation are replaced.
  reference->reset();

  // Beside the sidecar, a document that is not even JSON is never read.
  tessel::testing::replace_file_bytes(saved.generation / "interner.json", Bytes{'{', 'n', 'o'});
  auto beside = load_disk_graph_dir(saved.root);
  ASSERT_TRUE(beside.has_value()) << beside.error().message;
  EXPECT_EQ(names_of(**beside), names);
  beside->reset();

  // Without the sidecar, the names come from the document, as generations wrote them before.
  std::string document = "{";
  // Builds {"0":"first","1":"second"}, from position to name. The names go in unescaped, so the
  // fixture's names must hold no quote or backslash.
  for (std::size_t i = 0; i < names.size(); ++i) {
    document += (i == 0 ? "\"" : ",\"") + std::to_string(i) + "\":\"" + names[i] + "\"";
  }
  document += "}";
  tessel::testing::replace_file_bytes(saved.generation / "interner.json", Bytes(document.begin(), document.end()));
  // While the sidecar is there the document is not read, so it has to go before the next load.
  std::filesystem::remove(saved.generation / "interner.bin.zst");
  auto older = load_disk_graph_dir(saved.root);
  ASSERT_TRUE(older.has_value()) << older.error().message;
  EXPECT_EQ(names_of(**older), names);
}

struct NamesDamage {
  const char* name;
  std::function<Bytes(const Bytes& content)> damage;  // of the decompressed content
  std::string cause;
};
void PrintTo(const NamesDamage& c, std::ostream* os) { *os << c.name; }

// Expected when the content does not begin with the frame's magic, be it too short to hold it or
// different in one byte.
const char* const kUnframed =
    "Unsupported pre-0.14 bincode persistence: unframed disk sidecar. This build reads Postcard persistence only. Open "
    "the artifact with tessel 0.13.4 and re-save or re-export it, then retry; alternatively rebuild it from the "
    "original source.";

class InternerSidecarDamage : public ::testing::TestWithParam<NamesDamage> {};

// Any fault of the names fails the whole load, naming the file: a graph whose keys cannot be turned back into
// names would answer with the wrong ones.
TEST_P(InternerSidecarDamage, FailsTheLoadNamingTheFile) {
  const tessel::testing::SavedDiskRoot saved =
      tessel::testing::saved_disk_root(languages::cypher::statement::testing::build_code_graph());
  const auto path = saved.generation / "interner.bin.zst";
  const Bytes content = content_of(file_bytes(path));
  // Keeps the cases' prefixes of 7, 8 and 9 bytes and the write to c[8] inside the content.
  ASSERT_GT(content.size(), 12U);
  // Compressed anew, so that decompression succeeds and the fault is met in the frame or the
  // payload.
  auto sealed = compress_sidecar(GetParam().damage(content));
  ASSERT_TRUE(sealed.has_value());
  tessel::testing::replace_file_bytes(path, *sealed);
  auto opened = load_disk_graph_dir(saved.root);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(opened.error().message, "reading '" + path.string() + "': " + GetParam().cause);
}

// CountPastTheEnd keeps the nine frame bytes, announces five names and gives one. NameNotUtf8
// gives one name of two bytes: 0xC3 opens a two-byte sequence, but 0x28 cannot continue it.
// TrailingByte leaves the names whole and is refused for the byte after them.
INSTANTIATE_TEST_SUITE_P(
    Content, InternerSidecarDamage,
    ::testing::Values(
        NamesDamage{"Short", [](const Bytes& c) { return Bytes(c.begin(), c.begin() + 7); }, kUnframed},
        NamesDamage{"OtherMagic", [](Bytes c) { c[0] = 'X'; return c; }, kUnframed},
        NamesDamage{"OnlyTheMagic", [](const Bytes& c) { return Bytes(c.begin(), c.begin() + 8); }, "disk codec frame is truncated"},
        NamesDamage{"CodecTagOne", [](Bytes c) { c[8] = 1; return c; },
                    "disk sidecar has an invalid codec tag: unknown binary codec version 1"},
        NamesDamage{"TrailingByte", [](Bytes c) { c.push_back(0); return c; },
                    "disk sidecar payload is undecodable: payload has 1 trailing bytes"},
        NamesDamage{"CountPastTheEnd", [](Bytes c) { c.resize(9); c.insert(c.end(), {5, 1, 'a'}); return c; },
                    "disk sidecar payload is undecodable: postcard-v1 decode failed: unexpected end of input"},
        NamesDamage{"NameNotUtf8", [](Bytes c) { c.resize(9); c.insert(c.end(), {1, 2, 0xC3, 0x28}); return c; },
                    "disk sidecar payload is undecodable: postcard-v1 decode failed: invalid UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InternerSidecar, ATruncatedFileFailsTheLoadNamingTheFile) {
  const tessel::testing::SavedDiskRoot saved =
      tessel::testing::saved_disk_root(languages::cypher::statement::testing::build_code_graph());
  const auto path = saved.generation / "interner.bin.zst";
  const Bytes file = file_bytes(path);
  // Cuts the compressed file itself, so the load already fails in decompression, before there is a
  // frame to look at.
  tessel::testing::replace_file_bytes(path, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2)));
  auto opened = load_disk_graph_dir(saved.root);
  ASSERT_FALSE(opened.has_value());
  // rfind with position 0 tests for a prefix; what follows it is the decompressor's wording, which
  // the test leaves open.
  EXPECT_EQ(opened.error().message.rfind("reading '" + path.string() + "': invalid zstd section: ", 0), 0U) << opened.error().message;
}

}  // namespace interner_sidecar_test
}  // namespace
}  // namespace tessel::graph::io
