#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "graph/io/file/columns_meta.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/io/file/interner_sidecar.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/dir_graph/id_indices.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/storage/disk/written_array_identities.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/id_index_file.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_file.hpp"
#include "graph/storage/disk/segment_manifest.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"
#include "support/root_checksums.hpp"
#include "support/temp_dir.hpp"

// The list a save leaves of its topology arrays, which lets an open trust them without reading them: it
// holds only while nothing the file system records has changed, and the open checks in full otherwise.
namespace tessel::graph::io {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using languages::cypher::statement::testing::build_code_graph;
using storage::disk::arrays_as_recorded;
using storage::disk::kArrayIdentitiesFile;
using storage::disk::record_array_identities;

const char* const kListedRootReads[] = {
    "MATCH (a)-[r]->(b) RETURN a.id, type(r), b.id",
    "MATCH (a)<-[r:CALLS]-(b) RETURN a.name, count(r)",
    "MATCH (n) RETURN n.id, labels(n)",
};

// A saved root of the small code graph, its generation holding no list yet.
struct ListedRoot {
  tessel::testing::DiskModeGraph disk = tessel::testing::reopened_disk_mode_graph(build_code_graph());
  fs::path generation;

  ListedRoot() {
    disk.graph.reset();
    const auto current = storage::disk::read_current_generation(root());
    if (!current) throw std::runtime_error(current.error().message);
    generation = current->directory;
    fs::remove(generation / kArrayIdentitiesFile);
  }
  fs::path root() const { return disk.dir->path() / "graph"; }
  fs::path array(const char* name) const { return generation / "seg_000" / name; }
};

timespec an_hour_from_now_on_the_coarse_clock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  now.tv_sec += 3600;
  return now;
}

// Changes the file system always records, whatever the tick of its clock: a new inode, another size, a link
// in the file's place, another record text, a damaged or missing list.
struct IdentityChange {
  std::string name;
  std::function<void(const ListedRoot&)> change;
};
void PrintTo(const IdentityChange& c, std::ostream* os) { *os << c.name; }

class ArraysAsRecorded : public ::testing::TestWithParam<IdentityChange> {};

TEST_P(ArraysAsRecorded, HoldUntilTheFileSystemSeesAChange) {
  ListedRoot saved;
  auto listed = record_array_identities(saved.generation, an_hour_from_now_on_the_coarse_clock());
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  ASSERT_TRUE(*listed);
  ASSERT_TRUE(arrays_as_recorded(saved.generation));
  GetParam().change(saved);
  EXPECT_FALSE(arrays_as_recorded(saved.generation));
}

void replace_by_its_own_bytes(const fs::path& file) {
  const Bytes bytes = tessel::testing::read_file(file);
  fs::remove(file);
  tessel::testing::write_file(file, bytes);
}

void append_a_zero_byte(const fs::path& file) {
  Bytes bytes = tessel::testing::read_file(file);
  bytes.push_back(0);
  tessel::testing::write_file(file, bytes);
}

void replace_with_a_byte_flipped(const fs::path& file, std::size_t at) {
  Bytes bytes = tessel::testing::read_file(file);
  bytes.at(at) ^= 1;
  fs::remove(file);
  tessel::testing::write_file(file, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ArraysAsRecorded,
    ::testing::Values(
        IdentityChange{"NodeSlotsReplacedByTheSameBytes", [](const ListedRoot& r) { replace_by_its_own_bytes(r.array("node_slots.bin")); }},
        IdentityChange{"InEdgesReplacedByTheSameBytes", [](const ListedRoot& r) { replace_by_its_own_bytes(r.array("in_edges.bin")); }},
        IdentityChange{"OutOffsetsGrown", [](const ListedRoot& r) { append_a_zero_byte(r.array("out_offsets.bin")); }},
        IdentityChange{"EdgeEndpointsRemoved", [](const ListedRoot& r) { fs::remove(r.array("edge_endpoints.bin")); }},
        IdentityChange{"ALinkInPlaceOfOutEdges",
                   [](const ListedRoot& r) {
                     const auto file = r.array("out_edges.bin");
                     fs::rename(file, r.generation / "out_edges.moved");
                     fs::create_symlink(r.generation / "out_edges.moved", file);
                   }},
        IdentityChange{"TheRecordTextLonger", [](const ListedRoot& r) { append_a_zero_byte(r.generation / "disk_graph_meta.json"); }},
        IdentityChange{"TheSegmentListLonger", [](const ListedRoot& r) { append_a_zero_byte(r.generation / "seg_manifest.json"); }},
        IdentityChange{"AByteOfTheListFlipped", [](const ListedRoot& r) { replace_with_a_byte_flipped(r.generation / kArrayIdentitiesFile, 12); }},
        IdentityChange{"TheListCut",
                   [](const ListedRoot& r) {
                     Bytes bytes = tessel::testing::read_file(r.generation / kArrayIdentitiesFile);
                     bytes.pop_back();
                     tessel::testing::write_file(r.generation / kArrayIdentitiesFile, bytes);
                   }},
        IdentityChange{"TheListRemoved", [](const ListedRoot& r) { fs::remove(r.generation / kArrayIdentitiesFile); }}),
    [](const auto& info) { return info.param.name; });

// A save links arrays into its generation from where it built them and then removes those names, and a
// later save links them into the next generation: neither changes a byte, and the list still holds.
TEST(ArrayIdentities, HoldWhenAnArrayGainsAndLosesALink) {
  ListedRoot saved;
  auto listed = record_array_identities(saved.generation, an_hour_from_now_on_the_coarse_clock());
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  ASSERT_TRUE(*listed);
  fs::create_hard_link(saved.array("in_edges.bin"), saved.disk.dir->path() / "in_edges.linked");
  fs::create_hard_link(saved.array("node_slots.bin"), saved.disk.dir->path() / "node_slots.linked");
  fs::remove(saved.disk.dir->path() / "node_slots.linked");
  EXPECT_TRUE(arrays_as_recorded(saved.generation));
}

// Opened through the list, a root takes its relationship types from the segment list the save wrote from its
// live edges: a type whose every edge was deleted before the save is not among them, the others all are.
TEST(ArrayIdentities, AListedRootHasTheRelationshipTypesItsEdgesCarry) {
  auto disk = tessel::testing::reopened_disk_mode_graph(build_code_graph());
  auto deleted = languages::cypher::write::execute_mut(*disk.graph, "MATCH ()-[r:IMPORTS]->() DELETE r",
                                                       languages::cypher::statement::ExecuteOptions{});
  ASSERT_TRUE(deleted.has_value()) << deleted.error().message();
  ASSERT_TRUE(save_disk_dir_graph(*disk.graph).has_value());
  disk.graph.reset();
  const fs::path root = disk.dir->path() / "graph";
  const auto current = storage::disk::read_current_generation(root);
  ASSERT_TRUE(current.has_value());
  fs::remove(current->directory / kArrayIdentitiesFile);
  auto listed = record_array_identities(current->directory, an_hour_from_now_on_the_coarse_clock());
  ASSERT_TRUE(listed.has_value() && *listed);
  auto opened = load_disk_graph_dir(root);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const auto& backend = graph_backend(*(*opened));
  ASSERT_TRUE(backend.disk()->topology.base_as_saved);
  std::vector<std::string> from_list, from_edges;
  for (const auto type : storage::storage_connection_types(backend)) {
    from_list.push_back(std::string(graph_interner(*(*opened)).resolve(type)));
  }
  for (const auto& [type, count] : storage::storage_edge_counts_by_type(backend)) {
    from_edges.push_back(std::string(graph_interner(*(*opened)).resolve(type)));
  }
  std::sort(from_list.begin(), from_list.end());
  std::sort(from_edges.begin(), from_edges.end());
  EXPECT_EQ(from_list, (std::vector<std::string>{"CALLS", "DEFINES", "HAS_METHOD"}));
  EXPECT_EQ(from_list, from_edges);
}

// The refusal of the root's open through its list, then, the list removed, without it ("opened" for an open
// that did not refuse).
std::pair<std::string, std::string> refusals_through_and_without_the_list(const ListedRoot& saved) {
  const auto refusal = [&] {
    auto opened = load_disk_graph_dir(saved.root());
    return opened ? std::string("opened") : opened.error().message;
  };
  std::string through = refusal();
  fs::remove(saved.generation / kArrayIdentitiesFile);
  return {through, refusal()};
}

// The list vouches for the arrays, not for the names they are read with: a root whose names lost a
// relationship type since is refused with the text an open without the list gives.
TEST(ArrayIdentities, AListedRootWhoseNamesLostATypeIsRefusedAsAnUnlistedOne) {
  ListedRoot saved;
  auto listed = record_array_identities(saved.generation, an_hour_from_now_on_the_coarse_clock());
  ASSERT_TRUE(listed.has_value() && *listed);
  storage::StringInterner fewer;
  {
    auto opened = load_disk_graph_dir(saved.root());
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    for (const auto& [key, name] : graph_interner(*(*opened)).entries()) {
      if (name != "IMPORTS") fewer.intern(name);
    }
  }
  ASSERT_TRUE(write_interner_sidecar(saved.generation, fewer).has_value());
  ASSERT_TRUE(arrays_as_recorded(saved.generation));
  const auto [through_list, without_list] = refusals_through_and_without_the_list(saved);
  EXPECT_EQ(through_list, without_list);
  EXPECT_NE(through_list.find("connection type in '" +
                                              (saved.generation / "seg_000" / "edge_endpoints.bin").string()),
            std::string::npos)
      << through_list;
}

// Nor for the column document's types: a listed root whose document holds the Function columns under another
// name is refused with the text an open without the list gives.
TEST(ArrayIdentities, AListedRootWhoseColumnsLostATypeIsRefusedAsAnUnlistedOne) {
  ListedRoot saved;
  // The document's own checksum would refuse the change first: this is the document of a save without them.
  tessel::testing::strip_root_checksums(saved.generation);
  const fs::path document = saved.generation / "seg_000" / kColumnsMetaJson;
  const Bytes bytes = tessel::testing::read_file(document);
  std::string text(bytes.begin(), bytes.end());
  ASSERT_NE(text.find("\"Function\""), std::string::npos);
  for (std::size_t at; (at = text.find("\"Function\"")) != std::string::npos;) text.replace(at, 10, "\"Fxnction\"");
  fs::remove(document);
  tessel::testing::write_file(document, Bytes(text.begin(), text.end()));
  auto listed = record_array_identities(saved.generation, an_hour_from_now_on_the_coarse_clock());
  ASSERT_TRUE(listed.has_value() && *listed);
  ASSERT_TRUE(arrays_as_recorded(saved.generation));
  const auto [through_list, without_list] = refusals_through_and_without_the_list(saved);
  EXPECT_EQ(through_list, without_list);
  EXPECT_NE(through_list.find("has the type 'Function', for which '" + document.string() +
                                              "' holds no columns"),
            std::string::npos)
      << through_list;
}

// An array written in the clock's tick the list is made in might keep its time: it is not listed, and the
// open checks the arrays in full.
TEST(ArrayIdentities, AreNotListedWhileAnArrayIsAsRecentAsTheClock) {
  ListedRoot saved;
  const timespec epoch{0, 0};
  auto listed = record_array_identities(saved.generation, epoch);
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  EXPECT_FALSE(*listed);
  EXPECT_FALSE(fs::exists(saved.generation / kArrayIdentitiesFile));
  EXPECT_FALSE(arrays_as_recorded(saved.generation));
}

// The Function type's column file, relative to the generation.
std::string function_column_file(const ListedRoot& saved) {
  auto envelope = read_columns_meta(saved.generation / "seg_000" / kColumnsMetaJson);
  if (!envelope) throw std::runtime_error(envelope.error().message);
  return (fs::path("seg_000") / envelope->files.at("Function")).string();
}

// A column file is vouched for only while it and the column document are as listed.
struct ColumnChange {
  std::string name;
  std::function<void(const ListedRoot&, const fs::path& column_file)> change;
};
void PrintTo(const ColumnChange& c, std::ostream* os) { *os << c.name; }

class ColumnFilesAsRecorded : public ::testing::TestWithParam<ColumnChange> {};

TEST_P(ColumnFilesAsRecorded, HoldUntilTheFileSystemSeesAChange) {
  ListedRoot saved;
  const std::string column = function_column_file(saved);
  auto listed = record_array_identities(saved.generation, an_hour_from_now_on_the_coarse_clock());
  ASSERT_TRUE(listed.has_value() && *listed);
  ASSERT_TRUE(storage::disk::read_listed_files(saved.generation).unchanged(column));
  GetParam().change(saved, saved.generation / column);
  EXPECT_FALSE(storage::disk::read_listed_files(saved.generation).unchanged(column));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ColumnFilesAsRecorded,
    ::testing::Values(
        ColumnChange{"TheFileReplacedByTheSameBytes", [](const ListedRoot&, const fs::path& file) { replace_by_its_own_bytes(file); }},
        ColumnChange{"TheFileGrown", [](const ListedRoot&, const fs::path& file) { append_a_zero_byte(file); }},
        ColumnChange{"TheColumnDocumentLonger",
                     [](const ListedRoot& r, const fs::path&) { append_a_zero_byte(r.generation / "seg_000" / kColumnsMetaJson); }},
        ColumnChange{"TheColumnDocumentRemoved",
                     [](const ListedRoot& r, const fs::path&) { fs::remove(r.generation / "seg_000" / kColumnsMetaJson); }},
        ColumnChange{"TheArrayRecordLonger",
                     [](const ListedRoot& r, const fs::path&) { append_a_zero_byte(r.generation / "disk_graph_meta.json"); }}),
    [](const auto& info) { return info.param.name; });

// Listed on the real clock (once it has passed the files' last write), a root answers as before; a byte of
// an array or of a column file then written in place, inode and size unchanged, is refused with the text of
// the file's checksum.
struct InPlaceWrite {
  std::string name;
  std::function<std::string(const ListedRoot&)> file;  // relative to the generation
  std::size_t at;
  std::function<std::string(const ListedRoot&, const fs::path&)> refusal;
};
void PrintTo(const InPlaceWrite& c, std::ostream* os) { *os << c.name; }

class WrittenInPlace : public ::testing::TestWithParam<InPlaceWrite> {};

TEST_P(WrittenInPlace, AfterTheListIsRefusedWithTheFilesChecksumText) {
  ListedRoot saved;
  auto expected = load_disk_graph_dir(saved.root());
  ASSERT_TRUE(expected.has_value()) << expected.error().message;
  const auto rows = tessel::testing::statements_rows(**expected, kListedRootReads);
  expected->reset();
  const std::string name = GetParam().file(saved);
  // The coarse clock passes a file's modification time within a tick; a file system of whole-second times
  // takes two seconds more.
  const auto give_up = std::time(nullptr) + 30;
  bool listed = false;
  while (!listed && std::time(nullptr) < give_up) {
    auto made = record_array_identities(saved.generation);
    ASSERT_TRUE(made.has_value()) << made.error().message;
    listed = *made && storage::disk::read_listed_files(saved.generation).unchanged(name);
  }
  ASSERT_TRUE(listed);
  auto opened = load_disk_graph_dir(saved.root());
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(tessel::testing::statements_rows(**opened, kListedRootReads), rows);
  opened->reset();

  const fs::path file = saved.generation / name;
  {
    std::fstream in_place(file, std::ios::binary | std::ios::in | std::ios::out);
    in_place.seekg(static_cast<std::streamoff>(GetParam().at));
    const char byte = static_cast<char>(in_place.get() ^ 1);
    in_place.seekp(static_cast<std::streamoff>(GetParam().at));
    in_place.put(byte);
  }
  EXPECT_FALSE(storage::disk::read_listed_files(saved.generation).unchanged(name));
  auto refused = load_disk_graph_dir(saved.root());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, GetParam().refusal(saved, file));
}

INSTANTIATE_TEST_SUITE_P(
    Files, WrittenInPlace,
    ::testing::Values(
        InPlaceWrite{"TheNodeSlots", [](const ListedRoot&) { return std::string("seg_000/node_slots.bin"); }, 8,
                     [](const ListedRoot& r, const fs::path& file) {
                       return "Failed to open disk graph at '" + r.root().string() + "': invalid disk graph arrays '" +
                              file.string() + "': the bytes do not match the checksum recorded in '" +
                              r.generation.string() + "/disk_graph_meta.json'";
                     }},
        InPlaceWrite{"TheFunctionColumnFile", function_column_file, 280,
                     [](const ListedRoot&, const fs::path& file) {
                       return "column file '" + file.string() + "' does not match the checksum its column metadata records";
                     }}),
    [](const auto& info) { return info.param.name; });

// A root whose last save sealed the nodes it added into a segment of their own: "seg_000" linked from the
// generation before, whose files' times are first set an hour back so that they lie behind the clock when
// the seal lists them, and "seg_001" written by the seal.
struct SealedRoot {
  tessel::testing::DiskModeGraph disk = tessel::testing::reopened_disk_mode_graph(build_code_graph());
  fs::path generation;

  SealedRoot() {
    const auto before = storage::disk::read_current_generation(root());
    if (!before) throw std::runtime_error(before.error().message);
    timespec an_hour_ago{};
    ::clock_gettime(CLOCK_REALTIME, &an_hour_ago);
    an_hour_ago.tv_sec -= 3600;
    const timespec times[2] = {an_hour_ago, an_hour_ago};
    for (const auto& entry : fs::recursive_directory_iterator(before->directory)) {
      if (entry.is_regular_file() && ::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("cannot set the time of " + entry.path().string());
      }
    }
    auto added = languages::cypher::write::execute_mut(
        *disk.graph,
        "CREATE (:Function {id: 'fn:late', name: 'late', lines: 3})-[:CALLS {line: 40}]->"
        "(:Function {id: 'fn:later', name: 'later', lines: 5})",
        languages::cypher::statement::ExecuteOptions{});
    if (!added) throw std::runtime_error(added.error().message());
    if (auto saved = save_disk_dir_graph(*disk.graph); !saved) throw std::runtime_error(saved.error());
    disk.graph.reset();
    const auto current = storage::disk::read_current_generation(root());
    if (!current) throw std::runtime_error(current.error().message);
    generation = current->directory;
    if (storage::disk::list_segment_dirs(generation).size() != 2) throw std::runtime_error("the save did not seal");
  }
  fs::path root() const { return disk.dir->path() / "graph"; }
};

TEST(ArrayIdentities, ASealingSaveListsTheArraysItLinked) {
  SealedRoot sealed;
  ASSERT_TRUE(fs::exists(sealed.generation / kArrayIdentitiesFile));
  EXPECT_TRUE(storage::disk::read_listed_files(sealed.generation).segment_arrays_unchanged("seg_000"));
}

// Listed, every segment of a sealed root is trusted as the save wrote it, and the root answers as the open
// that checks every array does.
TEST(ArrayIdentities, ASealedRootListedOpensTrustedAndAnswersAsChecked) {
  SealedRoot sealed;
  auto listed = record_array_identities(sealed.generation, an_hour_from_now_on_the_coarse_clock());
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  auto trusted = load_disk_graph_dir(sealed.root());
  ASSERT_TRUE(trusted.has_value()) << trusted.error().message;
  EXPECT_TRUE(graph_backend(*(*trusted)).disk()->topology.base_as_saved);
  const auto rows = tessel::testing::statements_rows(**trusted, kListedRootReads);
  trusted->reset();
  fs::remove(sealed.generation / kArrayIdentitiesFile);
  auto checked = load_disk_graph_dir(sealed.root());
  ASSERT_TRUE(checked.has_value()) << checked.error().message;
  EXPECT_FALSE(graph_backend(*(*checked)).disk()->topology.base_as_saved);
  EXPECT_EQ(tessel::testing::statements_rows(**checked, kListedRootReads), rows);
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& row) { return row.find("later") != std::string::npos; }))
      << ::testing::PrintToString(rows);
}

// A change to one array of either segment sends the open to the checks of every segment.
class SealedSegmentsAsRecorded : public ::testing::TestWithParam<const char*> {};

TEST_P(SealedSegmentsAsRecorded, HoldUntilAnArrayOfEitherSegmentChanges) {
  SealedRoot sealed;
  auto listed = record_array_identities(sealed.generation, an_hour_from_now_on_the_coarse_clock());
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  ASSERT_TRUE(storage::disk::read_listed_files(sealed.generation).segment_arrays_unchanged("seg_000"));
  ASSERT_TRUE(storage::disk::read_listed_files(sealed.generation).segment_arrays_unchanged("seg_001"));
  const fs::path file = sealed.generation / GetParam();
  replace_by_its_own_bytes(file);
  const std::string segment = fs::path(GetParam()).parent_path().string();
  EXPECT_FALSE(storage::disk::read_listed_files(sealed.generation).segment_arrays_unchanged(segment));
  auto opened = load_disk_graph_dir(sealed.root());
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_FALSE(graph_backend(*(*opened)).disk()->topology.base_as_saved);
}

INSTANTIATE_TEST_SUITE_P(Arrays, SealedSegmentsAsRecorded,
                         ::testing::Values("seg_000/in_edges.bin", "seg_001/node_slots.bin", "seg_001/edge_endpoints.bin",
                                           "seg_001/out_offsets.bin"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                           return name;
                         });

// Listed on the real clock, a byte of the sealed segment then written in place (inode and size unchanged)
// is refused with the text of the checksum the segment list holds for it.
TEST(ArrayIdentities, ASealedSegmentWrittenInPlaceAfterTheListIsRefusedByItsChecksum) {
  SealedRoot sealed;
  const auto give_up = std::time(nullptr) + 30;
  bool listed = false;
  while (!listed && std::time(nullptr) < give_up) {
    auto made = record_array_identities(sealed.generation);
    ASSERT_TRUE(made.has_value()) << made.error().message;
    listed = storage::disk::read_listed_files(sealed.generation).segment_arrays_unchanged("seg_001");
  }
  ASSERT_TRUE(listed);
  const fs::path file = sealed.generation / "seg_001" / "node_slots.bin";
  {
    std::fstream in_place(file, std::ios::binary | std::ios::in | std::ios::out);
    in_place.seekg(8);
    const char byte = static_cast<char>(in_place.get() ^ 1);
    in_place.seekp(8);
    in_place.put(byte);
  }
  auto refused = load_disk_graph_dir(sealed.root());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "Failed to open disk graph at '" + sealed.root().string() +
                                         "': invalid disk graph arrays '" + file.string() +
                                         "': the bytes do not match the checksum recorded in '" +
                                         sealed.generation.string() + "/seg_manifest.json'");
}

// Writes `bytes` over the file at `at`, in place, and sets its times back to what they were: a change the
// list cannot see, as its header states, so the file stays vouched for.
void write_in_place_keeping_times(const fs::path& file, std::size_t at, const Bytes& bytes) {
  struct stat before {};
  if (::stat(file.c_str(), &before) != 0) throw std::runtime_error("cannot examine " + file.string());
  {
    std::fstream in_place(file, std::ios::binary | std::ios::in | std::ios::out);
    in_place.seekp(static_cast<std::streamoff>(at));
    in_place.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) throw std::runtime_error("cannot set the time of " + file.string());
}

const char* const kByIdReads[] = {
    "MATCH (f:Function) RETURN f.id ORDER BY f.id",
    "MATCH (c:Function)-[:CALLS]->(f:Function) WITH f.id AS id MATCH (g:Function {id: id}) RETURN g.name",
};

// A listed id index is served as the save wrote it: its payloads are not read again to compare them with the
// checksums it holds. Seen through the one change the list cannot see, an entry's checksum written over in
// place with the file's times set back: with the list the file is served and answers as before, without it
// the checksum refuses the file and the lookups take the nodes' ids instead.
TEST(ArrayIdentities, AListedIdIndexIsServedWithoutReadingItsPayloadsAgain) {
  ListedRoot saved;
  std::vector<std::string> rows;
  {
    auto opened = load_disk_graph_dir(saved.root());
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    ASSERT_TRUE(graph_id_indices(**opened).serving_entry("Function").has_value());
    rows = tessel::testing::statements_rows(**opened, kByIdReads);
  }
  // The first directory entry's checksum: 32 bytes of header, then 40 the checksum covers.
  const fs::path file = saved.generation / storage::disk::kIdIndexFile;
  Bytes checksum = tessel::testing::read_file(file);
  checksum = Bytes(checksum.begin() + 72, checksum.begin() + 76);
  for (auto& byte : checksum) byte ^= 0x5a;
  write_in_place_keeping_times(file, 72, checksum);
  auto listed = record_array_identities(saved.generation, an_hour_from_now_on_the_coarse_clock());
  ASSERT_TRUE(listed.has_value() && *listed);
  ASSERT_TRUE(storage::disk::read_listed_files(saved.generation).unchanged(storage::disk::kIdIndexFile));
  {
    auto opened = load_disk_graph_dir(saved.root());
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    EXPECT_TRUE(graph_id_indices(**opened).serving_entry("Function").has_value());
    EXPECT_EQ(tessel::testing::statements_rows(**opened, kByIdReads), rows);
  }
  fs::remove(saved.generation / kArrayIdentitiesFile);
  auto unlisted = load_disk_graph_dir(saved.root());
  ASSERT_TRUE(unlisted.has_value()) << unlisted.error().message;
  EXPECT_FALSE(graph_id_indices(**unlisted).serving_entry("Function").has_value());
  EXPECT_EQ(tessel::testing::statements_rows(**unlisted, kByIdReads), rows);
}

// A listed type index is taken without reading a node slot, but never one that names a node past the slots:
// such a file (its last node index written over in place, its times set back) is passed over, and the open
// lists the nodes from their slots and answers as before.
TEST(ArrayIdentities, AListedTypeIndexNamingANodePastTheSlotsIsPassedOver) {
  ListedRoot saved;
  std::vector<std::string> rows;
  {
    auto opened = load_disk_graph_dir(saved.root());
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    rows = tessel::testing::statements_rows(**opened, kListedRootReads);
  }
  auto listed = record_array_identities(saved.generation, an_hour_from_now_on_the_coarse_clock());
  ASSERT_TRUE(listed.has_value() && *listed);
  {
    auto opened = load_disk_graph_dir(saved.root());
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    EXPECT_TRUE(storage::disk::type_indices_disk_base(graph_type_indices(*(*opened))).has_value());
    EXPECT_EQ(tessel::testing::statements_rows(**opened, kListedRootReads), rows);
  }
  const fs::path file = saved.generation / storage::disk::kTypeIndexFile;
  write_in_place_keeping_times(file, static_cast<std::size_t>(fs::file_size(file)) - 4, Bytes{0xf0, 0xff, 0xff, 0xff});
  ASSERT_TRUE(storage::disk::read_listed_files(saved.generation).unchanged(storage::disk::kTypeIndexFile));
  auto opened = load_disk_graph_dir(saved.root());
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_FALSE(storage::disk::type_indices_disk_base(graph_type_indices(*(*opened))).has_value());
  EXPECT_EQ(tessel::testing::statements_rows(**opened, kListedRootReads), rows);
}

}  // namespace
}  // namespace tessel::graph::io
