/*
 * Checks the file that keeps a graph's type connectivity, a list of source type, connection,
 * target type and count, beside its saved data. The early tests call the writer and the reader
 * directly and compare exact bytes, lists and error texts, with damaged contents built by hand
 * from the same helpers. The later ones go through a whole save and open, where an environment
 * variable decides whether the open takes the list in. The two levels differ on bad input: the
 * reader reports an error or nothing, while the open succeeds and simply has no list. Because the
 * variable belongs to the process, its guard has to be in place before the open it is meant for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/io/file/type_connectivity_sidecar.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "support/index_sidecar_bytes.hpp"
#include "support/saved_disk_root.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {
// Named, so that its helpers stand apart from those of the files compiled with it.
namespace type_connectivity_sidecar_test {

using dir_graph::ConnectivityTriple;
using Triples = std::vector<ConnectivityTriple>;
using tessel::testing::file_bytes;
using tessel::testing::IndexBytes;
using tessel::testing::put_le;
using tessel::testing::write_index_file;

// The file stores names as 64-bit keys and not as text, so expected contents are built from these.
std::uint64_t key(const char* name) { return storage::InternedKey::from_name(name).value; }

// A file that does not decompress is recorded as a failure and gives empty bytes, so the caller
// can go on to its comparison without reading a missing value.
IndexBytes content_of(const std::filesystem::path& path) {
  auto content = decompress_section(file_bytes(path));
  EXPECT_TRUE(content.has_value());
  return content ? IndexBytes(content->bytes.begin(), content->bytes.end()) : IndexBytes{};
}

// "TSLTCN1", a zero byte, the version and count, then the triples as written.
IndexBytes connectivity_content(const std::vector<std::array<std::uint64_t, 4>>& triples, std::uint32_t count) {
  // The head takes 16 bytes: 8 of magic, 4 of version and 4 of count. A triple takes 32, four
  // fields of 8, so two triples make 16 + 2 * 32 = 80 bytes. The count is passed separately so
  // that a case can claim more triples than it holds.
  IndexBytes out = tessel::testing::index_head("TSLTCN1\0", 1, count);
  for (const auto& triple : triples) {
    for (const std::uint64_t field : triple) put_le(out, field, 8);
  }
  return out;
}

// Gives two lists one common order, for comparisons where the order they came in does not matter.
// The count takes part last, so triples with equal names also end up in a fixed order.
Triples sorted(Triples triples) {
  std::sort(triples.begin(), triples.end(), [](const auto& a, const auto& b) {
    return std::tie(a.src, a.conn, a.tgt, a.count) < std::tie(b.src, b.conn, b.tgt, b.count);
  });
  return triples;
}

// Present (with the empty value, which counts) for the life of the guard.
struct EagerConnectivity : tessel::testing::ScopedEnv {
  EagerConnectivity() : ScopedEnv("TESSEL_EAGER_TYPE_CONNECTIVITY") {}
};

TEST(TypeConnectivitySidecar, TriplesAreWrittenSortedByNamesKeepingTheOrderOfEqualOnes) {
  dir_graph::DirGraph graph = languages::cypher::statement::testing::build_code_graph();
  // Handed over out of order, with File, DEFINES, Function present twice, counting 3 and then 1.
  // If the count took part in the writer's order, the 1 would come first.
  dir_graph::set_type_connectivity(graph, Triples{{"Function", "CALLS", "Function", 7},
                                      {"File", "DEFINES", "Function", 3},
                                      {"Class", "HAS_METHOD", "Function", 0},
                                      {"File", "DEFINES", "Function", 1},
                                      {"File", "CALLS", "Function", 2}});
  tessel::testing::TempDir dir;
  ASSERT_TRUE(write_type_connectivity_sidecar(dir.path(), graph).has_value());
  // Ordered by the text of source, connection and target, not by the value of the keys. The triple
  // counting 0 is kept, and 3 still stands before 1.
  const IndexBytes expected = connectivity_content({{key("Class"), key("HAS_METHOD"), key("Function"), 0},
                                                    {key("File"), key("CALLS"), key("Function"), 2},
                                                    {key("File"), key("DEFINES"), key("Function"), 3},
                                                    {key("File"), key("DEFINES"), key("Function"), 1},
                                                    {key("Function"), key("CALLS"), key("Function"), 7}},
                                                   5);
  EXPECT_EQ(content_of(dir.path() / kTypeConnectivitySidecarFile), expected);
  auto read = read_type_connectivity_sidecar(dir.path(), graph);
  // Two layers: the outer one tells whether the read failed, the inner one whether there was a
  // list to read.
  ASSERT_TRUE(read.has_value() && read->has_value());
  EXPECT_EQ(**read, (Triples{{"Class", "HAS_METHOD", "Function", 0},
                             {"File", "CALLS", "Function", 2},
                             {"File", "DEFINES", "Function", 3},
                             {"File", "DEFINES", "Function", 1},
                             {"Function", "CALLS", "Function", 7}}));
}

TEST(TypeConnectivitySidecar, NoListOrAnEmptyOneWritesNoFile) {
  dir_graph::DirGraph graph = languages::cypher::statement::testing::build_code_graph();
  tessel::testing::TempDir dir;
  dir_graph::set_type_connectivity(graph, std::nullopt);
  ASSERT_TRUE(write_type_connectivity_sidecar(dir.path(), graph).has_value());
  dir_graph::set_type_connectivity(graph, Triples{});
  ASSERT_TRUE(write_type_connectivity_sidecar(dir.path(), graph).has_value());
  // Checked once for both writes: the directory started empty, so a file left by either of them
  // would still be there.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(TypeConnectivitySidecar, NamesAreCheckedWithoutChangingTheGraphsInterner) {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  // Puts the text 'Decoy' under the key that belongs to 'Taken', which forges a hash collision for
  // the second half of the test.
  ASSERT_TRUE(graph_try_intern(graph, storage::InternedKey::from_name("Taken"), "Decoy").has_value());
  const std::size_t names = graph_interner(graph).size();
  tessel::testing::TempDir dir;

  // Neither name is known to the graph, and the write succeeds all the same without adding them to
  // the interner.
  dir_graph::set_type_connectivity(graph, Triples{{"Fresh", "NEW", "Fresh", 1}});
  ASSERT_TRUE(write_type_connectivity_sidecar(dir.path(), graph).has_value());
  EXPECT_EQ(graph_interner(graph).size(), names);
  EXPECT_FALSE(graph_interner(graph).try_resolve(storage::InternedKey::from_name("Fresh")).has_value());

  // The first write left its file here; without this removal the last check could not tell whether
  // the refused write had made one.
  std::filesystem::remove(dir.path() / kTypeConnectivitySidecarFile);
  dir_graph::set_type_connectivity(graph, Triples{{"Fresh", "NEW", "Taken", 1}});
  auto written = write_type_connectivity_sidecar(dir.path(), graph);
  ASSERT_FALSE(written.has_value());
  // The message gives the key in decimal, then the name being written, then the name already held
  // under that key.
  EXPECT_EQ(written.error(),
            "InternedKey hash collision at " + std::to_string(key("Taken")) + ": 'Taken' conflicts with 'Decoy'");
  EXPECT_EQ(graph_interner(graph).size(), names);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kTypeConnectivitySidecarFile));
}

struct ConnectivityCase {
  const char* name;
  IndexBytes content;
  // empty: read, giving `triples`; "nothing": the head is not this file's; else the refusal.
  std::string refusal;
  // Compared when refusal is empty; the other cases leave it at its default.
  Triples triples = {};
};
// GoogleTest finds this overload through the type of its argument and prints the case by name
// instead of dumping its bytes.
void PrintTo(const ConnectivityCase& c, std::ostream* os) { *os << c.name; }

// The sound content of 80 bytes that most cases below start from, changing a byte or the length.
IndexBytes two_triples() {
  return connectivity_content({{key("File"), key("IMPORTS"), key("File"), 1}, {key("Function"), key("CALLS"), key("Function"), 7}}, 2);
}

class TypeConnectivityContent : public ::testing::TestWithParam<ConnectivityCase> {};

TEST_P(TypeConnectivityContent, IsReadPassedOverOrRefused) {
  const ConnectivityCase& c = GetParam();
  const dir_graph::DirGraph graph = languages::cypher::statement::testing::build_code_graph();
  tessel::testing::TempDir dir;
  write_index_file(dir.path() / kTypeConnectivitySidecarFile, c.content);
  auto read = read_type_connectivity_sidecar(dir.path(), graph);
  // An empty refusal alone does not mean a full list: the case without triples is read too and
  // gives a list that is present but empty.
  if (c.refusal.empty()) {
    ASSERT_TRUE(read.has_value()) << read.error().message;
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(**read, c.triples);
  } else if (c.refusal == "nothing") {
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_FALSE(read->has_value());
  } else {
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, c.refusal);
    EXPECT_EQ(read.error().kind, IoErrorKind::InvalidData);
  }
}

// What the keys of two_triples() read back as. The reader gets the texts from the graph's
// interner, so the code graph has to know these names.
const Triples kTwoTriples{{"File", "IMPORTS", "File", 1}, {"Function", "CALLS", "Function", 7}};

// Lengths and offsets follow from the layout: 79 bytes cut the last triple short and are refused
// as truncated, while 15 do not even fill the 16-byte head and read as nothing. Byte 5 lies in the
// magic and byte 8 is the low byte of the version, so changing either also gives nothing. A count
// of 1 with no triple behind it is truncated. The key 4242 resolves to no name, which drops its
// own triple and keeps the other.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeConnectivityContent,
    ::testing::Values(
        ConnectivityCase{"TwoTriplesInEightyBytes", two_triples(), "", kTwoTriples},
        ConnectivityCase{"BytesAfterTheTriplesNotExamined", [] { IndexBytes b = two_triples(); b.push_back(9); return b; }(),
                         "", kTwoTriples},
        ConnectivityCase{"SeventyNineBytes", [] { IndexBytes b = two_triples(); b.pop_back(); return b; }(),
                         "type_connectivity.bin.zst is truncated"},
        ConnectivityCase{"CountAboveTheTriples", connectivity_content({}, 1), "type_connectivity.bin.zst is truncated"},
        ConnectivityCase{"UnknownTypeLeftOut",
                         connectivity_content({{key("File"), key("IMPORTS"), 4242, 1}, {key("Function"), key("CALLS"), key("Function"), 7}}, 2),
                         "", {{"Function", "CALLS", "Function", 7}}},
        ConnectivityCase{"NoTriples", connectivity_content({}, 0), "", {}},
        ConnectivityCase{"FifteenBytes", [] { IndexBytes b = two_triples(); b.resize(15); return b; }(), "nothing"},
        ConnectivityCase{"OtherMagic", [] { IndexBytes b = two_triples(); b[5] = 'X'; return b; }(), "nothing"},
        ConnectivityCase{"VersionTwo", [] { IndexBytes b = two_triples(); b[8] = 2; return b; }(), "nothing"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypeConnectivitySidecar, NoFileReadsAsNothingAndAFileThatIsNoZstdStreamIsAnError) {
  const dir_graph::DirGraph graph = languages::cypher::statement::testing::build_code_graph();
  tessel::testing::TempDir dir;
  auto absent = read_type_connectivity_sidecar(dir.path(), graph);
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->has_value());
  // Writes the content as it is, without compressing it, so the reader fails at decompression
  // before it sees the magic.
  tessel::testing::replace_file_bytes(dir.path() / kTypeConnectivitySidecarFile, two_triples());
  auto unsealed = read_type_connectivity_sidecar(dir.path(), graph);
  ASSERT_FALSE(unsealed.has_value());
  // Compares the start of the message alone; the rest is left open.
  EXPECT_EQ(unsealed.error().message.rfind("invalid zstd section: ", 0), 0U) << unsealed.error().message;
}

// The code graph saved as a disk root with its type connectivity counted first, as a description counts it.
tessel::testing::SavedDiskRoot counted_root() {
  // The two empty members, root and generation, are filled in below, once the save has made them.
  tessel::testing::SavedDiskRoot saved{tessel::testing::disk_mode_graph(languages::cypher::statement::testing::build_code_graph()),
                                       {},
                                       {}};
  // Has to come before the save: the sidecar is written from the list the graph holds at that
  // moment.
  dir_graph::compute_type_connectivity(*saved.disk.graph);
  // Throws instead of asserting, because GoogleTest's ASSERT macros cannot be used in a function
  // that returns a value.
  if (auto written = save_disk_dir_graph(*saved.disk.graph); !written) throw std::runtime_error(written.error());
  // Lets go of the graph that was saved, so that tests open the root afresh; the directory stays
  // with the returned value.
  saved.disk.graph.reset();
  saved.root = saved.disk.dir->path() / "graph";
  const auto current = storage::disk::read_current_generation(saved.root);
  if (!current) throw std::runtime_error(current.error().message);
  saved.generation = current->directory;
  return saved;
}

TEST(TypeConnectivitySidecar, ASavedRootKeepsItOutsideItsRecordAndAnEagerOpenTakesItBack) {
  // Counted on a graph built in memory, which gives a reference that never went through a file.
  const Triples counted = dir_graph::compute_type_connectivity(languages::cypher::statement::testing::build_code_graph());
  const tessel::testing::SavedDiskRoot saved = counted_root();
  ASSERT_TRUE(std::filesystem::exists(saved.generation / kTypeConnectivitySidecarFile));
  std::ifstream in(saved.generation / "metadata.json");
  const std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto parsed = metadata::parse_file_metadata_json(record);
  ASSERT_TRUE(parsed.has_value());
  // The record must not carry the list as well; it is kept in the sidecar.
  EXPECT_FALSE(parsed->type_connectivity.has_value());

  {
    // The null value takes the variable away even if the surrounding environment sets it. The
    // block ends this guard before the eager one below begins.
    const tessel::testing::ScopedEnv lazy_open("TESSEL_EAGER_TYPE_CONNECTIVITY", nullptr);
    auto lazy = load_disk_graph_dir(saved.root);
    ASSERT_TRUE(lazy.has_value()) << lazy.error().message;
    // Asked before anything is counted, so it shows what the open itself brought in. Counting
    // afterwards must still give the same triples as the reference.
    EXPECT_FALSE(dir_graph::has_type_connectivity(**lazy));
    EXPECT_EQ(sorted(dir_graph::compute_type_connectivity(**lazy)), sorted(counted));
  }

  const EagerConnectivity eager;
  auto opened = load_disk_graph_dir(saved.root);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  ASSERT_TRUE(dir_graph::has_type_connectivity(**opened));
  // Both sides are sorted, since the file orders triples by name and the counted list need not.
  EXPECT_EQ(sorted(*dir_graph::type_connectivity(**opened)), sorted(counted));
}

// What an eager open of the counted root holds as its type connectivity, with the file replaced by content.
struct EagerFileCase {
  const char* name;
  // Receives the path of the sidecar that the save wrote and may overwrite it, remove it or put
  // something else in its place.
  std::function<void(const std::filesystem::path&)> replace;
};
void PrintTo(const EagerFileCase& c, std::ostream* os) { *os << c.name; }

class EagerOpenOfAnUnusableFile : public ::testing::TestWithParam<EagerFileCase> {};

TEST_P(EagerOpenOfAnUnusableFile, OpensWithoutTheList) {
  const tessel::testing::SavedDiskRoot saved = counted_root();
  // Done after the save and before the open, so that the root is whole apart from this one file.
  GetParam().replace(saved.generation / kTypeConnectivitySidecarFile);
  const EagerConnectivity eager;
  auto opened = load_disk_graph_dir(saved.root);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_FALSE(dir_graph::has_type_connectivity(**opened));
}

// Some of these contents are errors to the reader itself, such as the truncated one and the one
// that is not zstd. Here they all lead to the same result, an open graph without a list.
INSTANTIATE_TEST_SUITE_P(
    Cases, EagerOpenOfAnUnusableFile,
    ::testing::Values(
        EagerFileCase{"Absent", [](const auto& path) { std::filesystem::remove(path); }},
        EagerFileCase{"EveryCountZeroOnAGraphWithEdges",
                      [](const auto& path) {
                        // Well formed, and its names are known to the graph, so the count is what
                        // rules it out: a graph with edges cannot have zero in every triple.
                        write_index_file(path, connectivity_content({{key("Function"), key("CALLS"), key("Function"), 0}}, 1));
                      }},
        EagerFileCase{"NoTripleResolves",
                      [](const auto& path) { write_index_file(path, connectivity_content({{1, 2, 3, 4}}, 1)); }},
        EagerFileCase{"Truncated", [](const auto& path) { write_index_file(path, connectivity_content({}, 1)); }},
        EagerFileCase{"NotZstd", [](const auto& path) { tessel::testing::replace_file_bytes(path, two_triples()); }},
        EagerFileCase{"ADirectory",
                      [](const auto& path) {
                        // The file has to go first, because a directory cannot be created where a
                        // regular file stands.
                        std::filesystem::remove(path);
                        std::filesystem::create_directory(path);
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypeConnectivitySidecar, CountsOfZeroAreKeptOnAGraphWithoutEdges) {
  // One File node and no edges, so a triple counting 0 does not contradict the graph as it does on
  // the code graph.
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  auto files = mutation::add_nodes_batch(
      graph, languages::cypher::statement::testing::frame_of({"id"}, {{datatypes::Value::string("a")}}), "File", "id",
      std::nullopt, std::nullopt);
  ASSERT_TRUE(files.has_value()) << files.error();
  const tessel::testing::SavedDiskRoot saved = tessel::testing::saved_disk_root(graph);
  // Uses File in all three places because the keys must resolve in this graph, and the type of its
  // one node is a name it holds.
  write_index_file(saved.generation / kTypeConnectivitySidecarFile,
                   connectivity_content({{key("File"), key("File"), key("File"), 0}}, 1));
  const EagerConnectivity eager;
  auto opened = load_disk_graph_dir(saved.root);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  ASSERT_TRUE(dir_graph::has_type_connectivity(**opened));
  // The triple comes back with its 0, where the same count on a graph with edges leaves the open
  // without a list.
  EXPECT_EQ(*dir_graph::type_connectivity(**opened), (Triples{{"File", "File", "File", 0}}));
}

}  // namespace type_connectivity_sidecar_test
}  // namespace
}  // namespace tessel::graph::io
