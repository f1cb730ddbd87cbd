#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/file/columns_meta.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/node_view.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"
#include "support/root_checksums.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;

// One line per live node: its number, type, id, title and properties by name; the whole listing of a graph.
std::vector<std::string> node_listing(const DirGraph& graph) {
  std::vector<std::string> lines;
  auto nodes = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = nodes.next()) {
    const auto view = storage::storage_node_view(graph_backend(graph), *node);
    if (!view) continue;
    std::string line =
        std::to_string(*node) + " " + std::string(graph_interner(graph).resolve(view->record->node_type));
    const auto text = [](const std::optional<Value>& value) {
      return value ? datatypes::value_debug(*value) : std::string("-");
    };
    line += " id=" + text(storage::node_view_id(*view).into_owned());
    line += " title=" + text(storage::node_view_title(*view).into_owned());
    std::vector<std::string> properties;
    for (const auto& [key, value] : storage::node_properties_entries(*view)) {
      properties.push_back(std::string(graph_interner(graph).resolve(key)) + "=" + datatypes::value_debug(value));
    }
    std::sort(properties.begin(), properties.end());
    for (const std::string& property : properties) line += " " + property;
    lines.push_back(std::move(line));
  }
  return lines;
}

// The directory of the generation a root's "CURRENT" names.
std::filesystem::path current_generation(const std::filesystem::path& root) {
  const auto current = storage::disk::read_current_generation(root);
  EXPECT_TRUE(current.has_value());
  return current ? current->directory : root;
}

TEST(DiskDirGraph, AReopenedRootHoldsEveryNodesIdTitleAndProperties) {
  const DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  const auto reopened = tessel::testing::reopened_disk_mode_graph(memory);
  ASSERT_NE(graph_backend(*reopened.graph).disk(), nullptr);
  const auto expected = node_listing(memory);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(node_listing(*reopened.graph), expected);
  // The properties came from the column files of the generation, not from memory.
  const auto generation = current_generation(reopened.dir->path() / "graph");
  EXPECT_TRUE(std::filesystem::exists(generation / "seg_000" / kColumnsMetaJson));
}

// One line per live edge: its ends, type and properties by name, sorted.
std::vector<std::string> edge_listing(const DirGraph& graph) {
  std::vector<std::string> lines;
  auto edges = storage::storage_edge_references(graph_backend(graph));
  while (const auto edge = edges.next()) {
    std::string line = std::to_string(edge->source) + "->" + std::to_string(edge->target) + " " +
                       std::string(graph_interner(graph).resolve(edge->connection_type));
    for (const auto& [key, value] : edge->record->properties)
      line += " " + std::string(graph_interner(graph).resolve(key)) + "=" + datatypes::value_debug(value);
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

constexpr std::pair<std::size_t, std::size_t> kNoRecords{0, 0};

// How many of the disk graph's node and edge records have been made.
std::pair<std::size_t, std::size_t> records_made(const DirGraph& graph) {
  const storage::DiskGraph& disk = *graph_backend(graph).disk();
  std::pair<std::size_t, std::size_t> made;
  for (std::size_t i = 0; i < disk.nodes.size(); ++i) made.first += disk.nodes.built(i) != nullptr;
  for (std::size_t i = 0; i < disk.edges.size(); ++i) made.second += disk.edges.built(i) != nullptr;
  return made;
}

// The open and the save of a root make no node or edge record: the save writes them from the slots and the
// stored edge lists, and the root opened again holds every node and edge as the graph built in memory.
TEST(DiskDirGraph, SavingAReopenedGraphAgainKeepsItsNodes) {
  const DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  auto reopened = tessel::testing::reopened_disk_mode_graph(memory);
  EXPECT_EQ(records_made(*reopened.graph), kNoRecords);
  auto saved = save_disk_dir_graph(*reopened.graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(records_made(*reopened.graph), kNoRecords);
  reopened.graph.reset();
  auto again = load_disk_graph_dir(reopened.dir->path() / "graph");
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(node_listing(**again), node_listing(memory));
  ASSERT_FALSE(edge_listing(memory).empty());
  EXPECT_EQ(edge_listing(**again), edge_listing(memory));
}

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {info.st_dev, info.st_ino};
}

// The column file of a type in the generation a root's "CURRENT" names.
std::filesystem::path column_file_of(const std::filesystem::path& root, std::string_view type) {
  const auto generation = current_generation(root);
  const auto segment = generation / "seg_000";
  auto envelope = read_columns_meta(segment / kColumnsMetaJson);
  EXPECT_TRUE(envelope.has_value());
  return segment / envelope->files.at(std::string(type));
}

TEST(DiskDirGraph, AnUnchangedTypeKeepsItsFileAndAChangedCellIsAppendedToItsOwn) {
  const DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  auto reopened = tessel::testing::reopened_disk_mode_graph(memory);
  const auto root = reopened.dir->path() / "graph";
  const FileIdentity classes = identity_of(column_file_of(root, "Class"));
  const FileIdentity functions = identity_of(column_file_of(root, "Function"));

  // One function's property changes; the classes do not.
  DirGraph& graph = *reopened.graph;
  std::optional<storage::NodeIndex> changed;
  auto nodes = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = nodes.next()) {
    const auto view = storage::storage_node_view(graph_backend(graph), *node);
    if (view && graph_interner(graph).resolve(view->record->node_type) == "Function") {
      changed = *node;
      break;
    }
  }
  ASSERT_TRUE(changed.has_value());
  const auto lines = graph_intern(graph, "lines");
  storage::storage_set_node_property(graph_backend_for_write(graph), *changed, lines, Value::int64(4242));
  const auto expected = node_listing(graph);
  auto saved = save_disk_dir_graph(graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(identity_of(column_file_of(root, "Class")), classes);
  EXPECT_EQ(identity_of(column_file_of(root, "Function")), functions);

  reopened.graph.reset();
  auto again = load_disk_graph_dir(root);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(node_listing(**again), expected);
  EXPECT_NE(expected, node_listing(memory));
}

const char* const kTopologyFiles[] = {"node_slots.bin",  "edge_endpoints.bin", "out_offsets.bin",
                                      "out_edges.bin",   "in_offsets.bin",     "in_edges.bin"};

// Whether every file of `published` still starts with the bytes it had, and only column files grew (at
// their tail, past every byte the generation that published them reads).
bool keeps_published_bytes(const std::map<std::string, std::string>& now, const std::map<std::string, std::string>& published) {
  if (now.size() != published.size()) return false;
  for (const auto& [name, bytes] : published) {
    const auto found = now.find(name);
    if (found == now.end() || !found->second.starts_with(bytes)) return false;
    if (found->second.size() != bytes.size() && !name.starts_with("seg_000/type_columns/")) return false;
  }
  return true;
}

// Every regular file of a generation with its bytes, by path within it.
std::map<std::string, std::string> generation_contents(const std::filesystem::path& generation) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(generation)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    contents[std::filesystem::relative(entry.path(), generation).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return contents;
}

struct SharingCase {
  const char* name;
  std::vector<std::string> statements;
  bool topology_shared;
  bool functions_shared;
  bool classes_shared;
};

class SaveSharing : public ::testing::TestWithParam<SharingCase> {};

// A save writes what changed and shares the rest of the generation it read: the topology arrays while no
// node or relationship was added or removed, the column file of every type whose store is unchanged. The
// generation it read keeps every byte, and the root reopens into the graph that was saved.
TEST_P(SaveSharing, ASaveSharesTheFilesOfWhatDidNotChange) {
  const DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  auto reopened = tessel::testing::reopened_disk_mode_graph(memory);
  const auto root = reopened.dir->path() / "graph";
  const auto before = current_generation(root);
  const auto published = generation_contents(before);
  DirGraph& graph = *reopened.graph;
  for (const std::string& text : GetParam().statements) {
    const auto result = languages::cypher::write::execute_mut(graph, text, languages::cypher::statement::ExecuteOptions{});
    ASSERT_TRUE(result.has_value()) << text << "\n" << result.error().message();
  }
  const auto expected = tessel::testing::whole_graph_listing(graph);
  const FileIdentity functions = identity_of(column_file_of(root, "Function"));
  const FileIdentity classes = identity_of(column_file_of(root, "Class"));

  auto saved = save_disk_dir_graph(graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  const auto after = current_generation(root);
  ASSERT_NE(after, before);
  for (const char* file : kTopologyFiles) {
    EXPECT_EQ(identity_of(after / "seg_000" / file) == identity_of(before / "seg_000" / file), GetParam().topology_shared)
        << file;
  }
  EXPECT_EQ(identity_of(column_file_of(root, "Function")) == functions, GetParam().functions_shared);
  EXPECT_EQ(identity_of(column_file_of(root, "Class")) == classes, GetParam().classes_shared);
  EXPECT_TRUE(keeps_published_bytes(generation_contents(before), published));

  reopened.graph.reset();
  auto again = load_disk_graph_dir(root);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(tessel::testing::whole_graph_listing(**again), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SaveSharing,
    ::testing::Values(
        SharingCase{"Nothing", {}, true, true, true},
        SharingCase{"AFunctionsProperty", {"MATCH (f:Function {name: 'util'}) SET f.lines = 4242"}, true, true, true},
        SharingCase{"AFunctionsPropertyRemoved", {"MATCH (f:Function {name: 'util'}) REMOVE f.lines"}, true, false, true},
        SharingCase{"AClassGainsAProperty", {"MATCH (c:Class) SET c.sealed = true"}, true, true, false},
        SharingCase{"ANewRelationship",
                    {"MATCH (a:Function {name: 'lonely'}), (b:Function {name: 'util'}) CREATE (a)-[:CALLS]->(b)"},
                    false, true, true},
        SharingCase{"ARemovedRelationship", {"MATCH (:Function {name: 'ping'})-[r:CALLS]->() DELETE r"}, false, true, true},
        SharingCase{"ARemovedFunction", {"MATCH (f:Function {name: 'lonely'}) DETACH DELETE f"}, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first live node of a type.
storage::NodeIndex first_of_type(const DirGraph& graph, std::string_view type) {
  auto nodes = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = nodes.next()) {
    const auto view = storage::storage_node_view(graph_backend(graph), *node);
    if (view && graph_interner(graph).resolve(view->record->node_type) == type) return *node;
  }
  ADD_FAILURE() << "no node of type " << type;
  return 0;
}

// The code graph with a text among the integers of `lines`: no column file can hold that column.
DirGraph graph_of_mixed_lines() {
  DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  storage::storage_set_node_property(graph_backend_for_write(memory), first_of_type(memory, "Function"),
                                     graph_intern(memory, "lines"), Value::string("many"));
  return memory;
}

TEST(DiskDirGraph, AStoreOfMixedKindsGoesToASidecarAndReadsBack) {
  const DirGraph memory = graph_of_mixed_lines();
  const auto reopened = tessel::testing::reopened_disk_mode_graph(memory);
  EXPECT_EQ(node_listing(*reopened.graph), node_listing(memory));
  const auto generation = current_generation(reopened.dir->path() / "graph");
  auto envelope = read_columns_meta(generation / "seg_000" / kColumnsMetaJson);
  ASSERT_TRUE(envelope.has_value());
  EXPECT_FALSE(envelope->files.contains("Function"));
  ASSERT_TRUE(envelope->sidecars.contains("Function"));
  EXPECT_TRUE(std::filesystem::exists(generation / envelope->sidecars.at("Function") / "columns.zst"));
}

TEST(DiskDirGraph, ASidecarOutsideTheColumnsDirectoryIsRefused) {
  auto disk = tessel::testing::reopened_disk_mode_graph(graph_of_mixed_lines());
  const auto root = disk.dir->path() / "graph";
  disk.graph.reset();
  const auto generation = current_generation(root);
  const auto document_path = generation / "seg_000" / kColumnsMetaJson;
  auto envelope = read_columns_meta(document_path);
  ASSERT_TRUE(envelope.has_value());
  for (const std::string relative : {"columns", "seg_000/x"}) {
    envelope->sidecars["Function"] = relative;
    std::filesystem::remove(document_path);
    ASSERT_TRUE(write_columns_meta_file(document_path.parent_path(), *envelope).has_value());
    auto opened = load_disk_graph_dir(root);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message, "column metadata names a sidecar outside 'columns/': '" + relative + "'");
  }
}

TEST(DiskDirGraph, ARootWithoutItsRecordIsRefused) {
  tessel::testing::TempDir dir;
  auto opened = load_disk_graph_dir(dir.path());
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message, "Directory does not contain a valid disk graph (missing disk_graph_meta.json)");
}

TEST(DiskDirGraph, AMetadataRecordOfAnotherStorageModeIsRefused) {
  const DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  const auto root = disk.dir->path() / "graph";
  disk.graph.reset();
  const auto generation = current_generation(root);
  tessel::testing::strip_root_checksums(generation);  // the record's own checksum would refuse the change first
  const auto record = generation / "metadata.json";
  std::ifstream in(record);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto at = text.find("\"storage_mode\":\"disk\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 21, "\"storage_mode\":\"mapped\"");
  std::filesystem::remove(record);
  std::ofstream(record) << text;
  auto opened = load_disk_graph_dir(root);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message,
            "disk graph metadata records storage mode 'mapped', but this is a disk-graph directory, whose only valid "
            "mode is 'disk'. Refusing to load a graph whose metadata contradicts its own layout \xE2\x80\x94 restore "
            "metadata.json from a backup or rebuild the graph.");
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces a file by a new one (never writing through the link a published generation may share).
void replace_with(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every truncation of the column file and of its document is refused with a text naming the file; the load
// never reads past what is left.
TEST(DiskDirGraph, EveryTruncationOfTheColumnFilesIsRefusedNamingTheFile) {
  const DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  const auto root = disk.dir->path() / "graph";
  disk.graph.reset();
  const auto generation = current_generation(root);
  const auto segment = generation / "seg_000";
  const auto document_path = segment / kColumnsMetaJson;
  const std::string document = read_text(document_path);
  auto envelope = parse_columns_meta_json(document, "doc");
  ASSERT_TRUE(envelope.has_value());
  ASSERT_TRUE(envelope->files.contains("Function"));
  const auto column_path = segment / envelope->files.at("Function");
  const std::string column_file = read_text(column_path);
  ASSERT_GT(column_file.size(), 100U);
  for (std::size_t length = 0; length < column_file.size(); ++length) {
    replace_with(column_path, std::string_view(column_file).substr(0, length));
    auto opened = load_disk_graph_dir(root);
    ASSERT_FALSE(opened.has_value()) << "a column file of " << length << " bytes was read";
    EXPECT_NE(opened.error().message.find("column file '" + column_path.string() + "' holds " + std::to_string(length)),
              std::string::npos)
        << opened.error().message;
  }
  replace_with(column_path, column_file);
  for (std::size_t length = 0; length < document.size(); length += 5) {
    replace_with(document_path, std::string_view(document).substr(0, length));
    auto opened = load_disk_graph_dir(root);
    ASSERT_FALSE(opened.has_value()) << "a document of " << length << " bytes was read";
    EXPECT_EQ(opened.error().message.rfind("disk graph column metadata '" + document_path.string() + "' is not valid JSON: ", 0), 0U)
        << opened.error().message;
  }
  replace_with(document_path, document);
  EXPECT_TRUE(load_disk_graph_dir(root).has_value());
}

}  // namespace
}  // namespace tessel::graph::io

namespace tessel::graph::io {
namespace {

// Eight nodes of one type whose property `p` holds the case's kind, with a null on row 5.
struct CellChangeCase {
  const char* name;
  const char* values;   // a Cypher list of eight values for p
  const char* change;   // a SET or REMOVE on some rows, then a second one
  const char* again;
  bool shared;          // the type's column file is kept (the changes appended to it) by both saves
};

class CellChanges : public ::testing::TestWithParam<CellChangeCase> {};

std::uint64_t size_of(const std::filesystem::path& path) { return std::filesystem::file_size(path); }

// The identity of a type's column file; none for a type kept in a sidecar.
std::optional<FileIdentity> file_identity_of(const std::filesystem::path& root, std::string_view type) {
  auto envelope = read_columns_meta(current_generation(root) / "seg_000" / kColumnsMetaJson);
  if (!envelope || !envelope->files.contains(type)) return std::nullopt;
  return identity_of(column_file_of(root, type));
}

// save -> change -> save -> open -> change -> save -> open, and a save with nothing changed: every open
// lists the graph that was saved; where the changes are cells of existing rows, every save keeps the type's
// file (its other columns with it) and the unchanged save adds no byte to it.
TEST_P(CellChanges, EverySaveAndOpenKeepsTheListing) {
  const CellChangeCase& c = GetParam();
  DirGraph memory = DirGraph::new_empty();
  const languages::cypher::statement::ExecuteOptions options{};
  const std::string create = std::string("UNWIND range(0, 7) AS i WITH i, ") + c.values +
                             " AS vs CREATE (:Item {id: i, name: 'item' + toString(i), rank: i * 10, "
                             "p: CASE WHEN i = 5 THEN null ELSE vs[i] END})";
  ASSERT_TRUE(languages::cypher::write::execute_mut(memory, create, options).has_value());
  auto reopened = tessel::testing::reopened_disk_mode_graph(memory);
  const auto root = reopened.dir->path() / "graph";
  const std::optional<FileIdentity> first = file_identity_of(root, "Item");
  for (const char* text : {c.change, c.again}) {
    auto changed = languages::cypher::write::execute_mut(*reopened.graph, text, options);
    ASSERT_TRUE(changed.has_value()) << text << "\n" << changed.error().message();
    const auto expected = tessel::testing::whole_graph_listing(*reopened.graph);
    auto saved = save_disk_dir_graph(*reopened.graph);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(first.has_value() && file_identity_of(root, "Item") == first, c.shared) << text;
    reopened.graph.reset();
    auto again = load_disk_graph_dir(root);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(tessel::testing::whole_graph_listing(**again), expected) << text;
    reopened.graph = std::move(*again);
  }
  const auto expected = tessel::testing::whole_graph_listing(*reopened.graph);
  const auto length = c.shared ? size_of(column_file_of(root, "Item")) : 0;
  ASSERT_TRUE(save_disk_dir_graph(*reopened.graph).has_value());
  if (c.shared) {
    EXPECT_EQ(size_of(column_file_of(root, "Item")), length);
  }
  reopened.graph.reset();
  auto last = load_disk_graph_dir(root);
  ASSERT_TRUE(last.has_value()) << last.error().message;
  EXPECT_EQ(tessel::testing::whole_graph_listing(**last), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CellChanges,
    ::testing::Values(
        CellChangeCase{"Integers", "[1, 2, 3, 4, 5, 6, 7, 8]", "MATCH (n:Item {id: 3}) SET n.p = -99",
                       "MATCH (n:Item {id: 6}) SET n.p = 123456789012", true},
        CellChangeCase{"Floats", "[1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5]", "MATCH (n:Item {id: 3}) SET n.p = -0.25",
                       "MATCH (n:Item {id: 3}) SET n.p = 1.0e300", true},
        CellChangeCase{"Texts", "['a', 'bb', 'ccc', 'dddd', 'e', 'f', 'g', 'h']",
                       "MATCH (n:Item {id: 0}) SET n.p = 'longer than before \u00e9'",
                       "MATCH (n:Item {id: 7}) SET n.p = ''", true},
        CellChangeCase{"Dates", "[date('2020-01-01'), date('2020-01-02'), date('2020-01-03'), date('2020-01-04'), "
                                "date('2020-01-05'), date('2020-01-06'), date('2020-01-07'), date('2020-01-08')]",
                       "MATCH (n:Item {id: 2}) SET n.p = date('1969-12-31')",
                       "MATCH (n:Item {id: 4}) SET n.p = date('2999-12-31')", true},
        CellChangeCase{"Booleans", "[true, false, true, false, true, false, true, false]",
                       "MATCH (n:Item {id: 1}) SET n.p = true", "MATCH (n:Item {id: 1}) SET n.p = false", true},
        CellChangeCase{"ANullFilled", "[1, 2, 3, 4, 5, 6, 7, 8]", "MATCH (n:Item {id: 5}) SET n.p = 55",
                       "MATCH (n:Item {id: 0}) SET n.rank = 1", true},
        CellChangeCase{"AColumnGained", "[1, 2, 3, 4, 5, 6, 7, 8]", "MATCH (n:Item {id: 3}) SET n.fresh = 'new'",
                       "MATCH (n:Item {id: 4}) SET n.fresh = 'newer'", true},
        CellChangeCase{"AValueRemoved", "[1, 2, 3, 4, 5, 6, 7, 8]", "MATCH (n:Item {id: 3}) REMOVE n.p",
                       "MATCH (n:Item {id: 4}) SET n.p = null", false},
        CellChangeCase{"AColumnLost", "[1, 2, 3, 4, 5, 6, 7, 8]", "MATCH (n:Item) REMOVE n.p",
                       "MATCH (n:Item {id: 1}) SET n.rank = 7", false},
        CellChangeCase{"Lists", "[[1], [2, 3], [], [4], [5], [6], [7], [8]]", "MATCH (n:Item {id: 3}) SET n.p = [9, 9]",
                       "MATCH (n:Item {id: 0}) SET n.p = [0]", false},
        CellChangeCase{"MostRowsChanged", "[1, 2, 3, 4, 5, 6, 7, 8]", "MATCH (n:Item) WHERE n.id < 6 SET n.p = n.id + 100",
                       "MATCH (n:Item) SET n.rank = 0", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::io

namespace tessel::graph::io {
namespace {

// Appends `count` bytes of 0xEE to a file, as a save killed while it appended patches leaves it.
void append_garbage(const std::filesystem::path& path, std::size_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  const std::string bytes(count, '\xEE');
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct InterruptedTailCase {
  const char* name;
  std::size_t garbage;  // bytes a killed save left at the tail of the shared column file
  bool kept;            // the next save still keeps the file (and appends after them)
};

class InterruptedTail : public ::testing::TestWithParam<InterruptedTailCase> {};

// A killed save may leave bytes at the tail of a column file that published generations share; no document
// reads them, so the root opens as it was published, and the next save appends after them, or writes the file
// afresh once they would outgrow what is read.
TEST_P(InterruptedTail, BytesNoDocumentReadsAreNeverRead) {
  auto reopened = tessel::testing::reopened_disk_mode_graph(languages::cypher::statement::testing::build_code_graph());
  const auto root = reopened.dir->path() / "graph";
  const languages::cypher::statement::ExecuteOptions options{};
  ASSERT_TRUE(languages::cypher::write::execute_mut(*reopened.graph, "MATCH (f:Function {name: 'util'}) SET f.lines = 7", options));
  ASSERT_TRUE(save_disk_dir_graph(*reopened.graph).has_value());
  const auto published = tessel::testing::whole_graph_listing(*reopened.graph);
  reopened.graph.reset();
  const std::filesystem::path file = column_file_of(root, "Function");
  const FileIdentity identity = identity_of(file);
  append_garbage(file, GetParam().garbage);

  auto opened = load_disk_graph_dir(root);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(tessel::testing::whole_graph_listing(**opened), published);
  ASSERT_TRUE(languages::cypher::write::execute_mut(**opened, "MATCH (f:Function {name: 'ping'}) SET f.lines = 8", options));
  const auto expected = tessel::testing::whole_graph_listing(**opened);
  auto saved = save_disk_dir_graph(**opened);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(identity_of(column_file_of(root, "Function")) == identity, GetParam().kept);
  opened->reset();
  auto again = load_disk_graph_dir(root);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(tessel::testing::whole_graph_listing(**again), expected);
}

INSTANTIATE_TEST_SUITE_P(Tails, InterruptedTail,
                         ::testing::Values(InterruptedTailCase{"AFewBytes", 5, true},
                                           InterruptedTailCase{"MoreThanTheFileHolds", 1 << 16, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::io

namespace tessel::graph::io {
namespace {

// A graph that saves twice without reopening still reads the file it mapped before the first save, which has
// grown since: the second save keeps the file too, appending after the first one's patches.
TEST(DiskDirGraph, TwoSavesOfOneOpenGraphBothKeepTheColumnFile) {
  auto reopened = tessel::testing::reopened_disk_mode_graph(languages::cypher::statement::testing::build_code_graph());
  const auto root = reopened.dir->path() / "graph";
  const FileIdentity identity = identity_of(column_file_of(root, "Function"));
  const languages::cypher::statement::ExecuteOptions options{};
  for (const char* text : {"MATCH (f:Function {name: 'util'}) SET f.lines = 7", "MATCH (f:Function {name: 'ping'}) SET f.lines = 8"}) {
    ASSERT_TRUE(languages::cypher::write::execute_mut(*reopened.graph, text, options)) << text;
    ASSERT_TRUE(save_disk_dir_graph(*reopened.graph).has_value()) << text;
    EXPECT_EQ(identity_of(column_file_of(root, "Function")), identity) << text;
  }
  const auto expected = tessel::testing::whole_graph_listing(*reopened.graph);
  reopened.graph.reset();
  auto again = load_disk_graph_dir(root);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(tessel::testing::whole_graph_listing(**again), expected);
}

}  // namespace
}  // namespace tessel::graph::io

namespace tessel::graph::io {
namespace {

// The first bytes of a generation's column document.
std::string document_head(const std::filesystem::path& root) {
  std::ifstream in(current_generation(root) / "seg_000" / kColumnsMetaJson, std::ios::binary);
  std::string head(12, '\0');
  in.read(head.data(), 12);
  return head;
}

// Only a generation whose types carry patches needs format 3; every other one stays format 2, which builds
// that know no patches read.
TEST(DiskDirGraph, ADocumentIsFormatThreeOnlyWhileItHoldsPatches) {
  auto reopened = tessel::testing::reopened_disk_mode_graph(languages::cypher::statement::testing::build_code_graph());
  const auto root = reopened.dir->path() / "graph";
  EXPECT_EQ(document_head(root), R"({"format":2,)");
  const languages::cypher::statement::ExecuteOptions options{};
  const std::pair<const char*, const char*> steps[] = {
      {"MATCH (f:Function {name: 'util'}) SET f.lines = 7", R"({"format":3,)"},
      {"MATCH (f:Function {name: 'util'}) REMOVE f.lines", R"({"format":2,)"}};
  for (const auto& [text, head] : steps) {
    ASSERT_TRUE(languages::cypher::write::execute_mut(*reopened.graph, text, options)) << text;
    ASSERT_TRUE(save_disk_dir_graph(*reopened.graph).has_value()) << text;
    EXPECT_EQ(document_head(root), head) << text;
  }
}

}  // namespace
}  // namespace tessel::graph::io
