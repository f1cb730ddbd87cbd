/*
 * Checks two things apart: which generation directory the column stores, the id index and the type
 * index are read from, and that the answers to a fixed set of statements stay the same. The
 * parameterized changes go through save_disk_dir_graph, while the tests of altered files call
 * remap_onto_published_generation on a graph opened before another one saved the same root. There
 * the three sources move independently: one that cannot be taken keeps its earlier file, and the
 * others that are checked still move. The last test holds a single column store to show what keeps
 * a generation from being pruned.
 */
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/io/file/generation_remap.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graph/io/file/columns_meta.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/generation_publish.hpp"
#include "graph/storage/disk/id_index_file.hpp"
#include "graph/storage/disk/type_index_file.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "support/cypher_write.hpp"
#include "support/graph_listing.hpp"
#include "support/saved_disk_root.hpp"

// A saved disk graph reads the generation its save published: its column stores map that generation's
// files, its id index is that generation's file, and the generation it read before is let go once nothing
// reads it, while every answer stays what a fresh open of the root gives.
namespace tessel::graph::io {
namespace {
namespace generation_remap_test {

namespace fs = std::filesystem;
using languages::cypher::statement::testing::build_code_graph;

// Throws where a test would assert, because ASSERT macros need a function returning void.
// googletest reports the escaped exception as a failure of the running test.
std::shared_ptr<dir_graph::DirGraph> open_root(const fs::path& root) {
  auto opened = load_disk_graph_dir(root);
  if (!opened) throw std::runtime_error(opened.error().message);
  return std::move(*opened);
}

// Reads the root anew on each call, so calls before and after a save give different directories;
// keep the result when the earlier one is needed.
fs::path current_generation(const fs::path& root) {
  auto current = storage::disk::read_current_generation(root);
  if (!current) throw std::runtime_error(current.error().message);
  return current->directory;
}

// The generations whose column files the graph's stores map.
std::set<fs::path> mapped_generations(const dir_graph::DirGraph& graph) {
  // A set, so many stores on one generation count once. Comparing it with a set of one path proves
  // that no mapped store lags behind: two stores on the new generation and one on the old give two
  // entries and fail.
  std::set<fs::path> out;
  for (const auto& [key, store] : graph_backend(graph).disk()->column_stores) {
    // Stores with no mapped file behind them have no generation to report. If that holds for all
    // of them the set is empty, which also differs from the one path expected.
    if (store->mapped_base == nullptr || store->mapped_base->bytes == nullptr) continue;
    // A file outside the generations adds this text as an entry of its own, so it shows up as a
    // mismatch and is not silently dropped.
    out.insert(storage::disk::generation_ancestor(store->mapped_base->bytes->path()).value_or("outside a generation"));
  }
  return out;
}

fs::path id_index_generation(const dir_graph::DirGraph& graph) {
  // Both fallback texts are returned as paths that equal no generation directory, so an index
  // without a file fails the comparison with a readable value and no null is dereferenced.
  const auto& file = graph_id_indices(graph).published();
  if (file == nullptr) return "no file";
  return storage::disk::generation_ancestor(file->path()).value_or("outside a generation");
}

fs::path type_index_generation(const dir_graph::DirGraph& graph) {
  const storage::disk::DiskTypeIndex* file = storage::disk::type_indices_disk_index(graph_type_indices(graph));
  if (file == nullptr) return "no file";
  return storage::disk::generation_ancestor(file->path()).value_or("outside a generation");
}

// What the graph answers: the whole listing and lookups by id of each type, found and not found.
std::vector<std::string> answers(const dir_graph::DirGraph& graph) {
  std::vector<std::string> rows = tessel::testing::whole_graph_listing(graph);
  // The rows are compared position by position, so the lookups that can give several rows carry
  // ORDER BY. 'fn:new' is created only by the NodeAdded case; in the others it is the id that is
  // not found.
  const std::vector<std::string> lookups{
      "MATCH (f:Function {id: 'fn:util'}) RETURN f.name, properties(f)",
      "MATCH (f:Function {id: 'fn:main'}) RETURN f.name, properties(f)",
      "MATCH (f:Function {id: 'fn:new'}) RETURN f.name, f.lines",
      "MATCH (f:Function {id: 'fn:lonely'}) RETURN f.name",
      "MATCH (c:Class {id: 'cls:Widget'})-[:HAS_METHOD]->(f) RETURN f.id ORDER BY f.id",
      "MATCH (x:File {id: 'file:a.py'}) RETURN x.name",
      "MATCH (f:Function) WHERE f.lines > 4 RETURN f.id ORDER BY f.id",
  };
  for (std::string& row : tessel::testing::statements_rows(graph, lookups)) rows.push_back(std::move(row));
  return rows;
}

// The two batches test different starting points: the first is written over files as opened, the
// second over files the graph was re-mapped onto by its own save.
struct ChangeCase {
  const char* name;
  std::vector<std::string> before_save;  // written over the opened root before the first save
  std::vector<std::string> after_save;   // written over the saved graph before the second save
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class RemappedAnswers : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RemappedAnswers, EqualAFreshOpenAfterTheSaveAndAfterWritesAndAnotherSave) {
  const ChangeCase& c = GetParam();
  const auto saved = tessel::testing::saved_disk_root(build_code_graph());
  auto live = open_root(saved.root);
  // Looked up before the save, so the id index holds loaded entries as well as the file's.
  (void)answers(*live);
  tessel::testing::run_writes(*live, c.before_save);
  ASSERT_TRUE(save_disk_dir_graph(*live).has_value());
  const fs::path published = current_generation(saved.root);
  // Holds for the Unchanged case too: a save with nothing written still publishes a generation of
  // its own. Without this check the comparisons below could pass with no re-mapping done.
  ASSERT_NE(published, saved.generation);
  EXPECT_EQ(mapped_generations(*live), std::set<fs::path>{published});
  EXPECT_EQ(id_index_generation(*live), published);
  EXPECT_EQ(type_index_generation(*live), published);
  // The right-hand side is a second graph opened from the root, so the live graph is measured
  // against what is on disk and not against its own memory.
  EXPECT_EQ(answers(*live), answers(*open_root(saved.root)));

  tessel::testing::run_writes(*live, c.after_save);
  // Taken while the second batch is still unsaved. The save that follows must change neither these
  // answers nor, once reopened, what the root gives.
  const std::vector<std::string> written = answers(*live);
  ASSERT_TRUE(save_disk_dir_graph(*live).has_value());
  EXPECT_EQ(mapped_generations(*live), std::set<fs::path>{current_generation(saved.root)});
  EXPECT_EQ(type_index_generation(*live), current_generation(saved.root));
  EXPECT_EQ(answers(*live), written);
  // Drops the live graph first, so the last comparison rests on the files alone.
  live.reset();
  EXPECT_EQ(answers(*open_root(saved.root)), written);
}

// The second batch often touches what the first save has just written. In CellsSet the lines of
// 'fn:util' go to 6 and then 7, so the later value must win over a cell already patched; in
// NodeAdded 'fn:new' goes from 40 to 41 after its segment was sealed, while 'fn:newer' needs
// another.
INSTANTIATE_TEST_SUITE_P(
    Changes, RemappedAnswers,
    ::testing::Values(
        ChangeCase{"Unchanged", {}, {"MATCH (f:Function {id: 'fn:util'}) SET f.lines = 50"}},
        // Cells of existing rows: the save appends them to the shared column file as patches.
        ChangeCase{"CellsSet",
                   {"MATCH (f:Function {id: 'fn:util'}) SET f.lines = 6",
                    "MATCH (f:Function {id: 'fn:main'}) SET f.reviewed = true"},
                   {"MATCH (f:Function {id: 'fn:util'}) SET f.lines = 7, f.reviewed = false"}},
        // A node added: the save seals it into a segment of its own.
        ChangeCase{"NodeAdded",
                   {"CREATE (:Function {id: 'fn:new', name: 'new', lines: 40})"},
                   {"MATCH (f:Function {id: 'fn:new'}) SET f.lines = 41",
                    "CREATE (:Function {id: 'fn:newer', name: 'newer', lines: 1})"}},
        ChangeCase{"NodeRemoved",
                   {"MATCH (f:Function {id: 'fn:lonely'}) DETACH DELETE f"},
                   {"MATCH (f:Function {id: 'fn:left'}) DETACH DELETE f",
                    "MATCH (f:Function {id: 'fn:util'}) SET f.lines = 9"}},
        ChangeCase{"RelationshipAddedAndTitleSet",
                   {"MATCH (a:Function {id: 'fn:lonely'}), (b:Function {id: 'fn:util'}) "
                    "CREATE (a)-[:CALLS {line: 3}]->(b)",
                    "MATCH (c:Class {id: 'cls:Gadget'}) SET c.title = 'Gizmo'"},
                   {"MATCH (c:Class {id: 'cls:Gadget'}) SET c.title = 'Gadget2'"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A root saved once more than the one it was opened from; `reader` opened it before the save and still reads
// the generation before, whose successor the save published.
struct TwoReaders {
  // Declared before the reader because members are initialized in declaration order and opening
  // the reader needs the root's path.
  tessel::testing::SavedDiskRoot saved = tessel::testing::saved_disk_root(build_code_graph());
  std::shared_ptr<dir_graph::DirGraph> reader = open_root(saved.root);
  fs::path published;

  // The writer lives only inside this constructor, so afterwards the reader is the one graph left
  // open on the root. Failures are thrown, as ASSERT macros cannot be used in a constructor.
  TwoReaders() {
    auto writer = open_root(saved.root);
    tessel::testing::run_write(*writer, "MATCH (f:Function {id: 'fn:util'}) SET f.lines = 6");
    if (auto written = save_disk_dir_graph(*writer); !written) throw std::runtime_error(written.error());
    published = current_generation(saved.root);
    // The reader's graph is made to hold what the published generation holds, so re-mapping it changes
    // which files it reads and nothing of what it answers.
    tessel::testing::run_write(*reader, "MATCH (f:Function {id: 'fn:util'}) SET f.lines = 6");
  }
};

// Gives back exactly what the re-mapping wrote to its stream, so an empty string means that it
// passed without a warning.
std::string remap_warnings(dir_graph::DirGraph& graph, const fs::path& generation) {
  std::ostringstream warnings;
  remap_onto_published_generation(graph, generation, warnings);
  return warnings.str();
}

// The damage is a plain function pointer, which a lambda converts to only if it captures nothing.
// The reason is the text expected after the file's path in the warning.
struct DamagedIdFileCase {
  const char* name;
  std::vector<std::uint8_t> (*damage)(std::vector<std::uint8_t>);
  const char* reason;
};
void PrintTo(const DamagedIdFileCase& c, std::ostream* os) { *os << c.name; }

class DamagedPublishedIdIndex : public ::testing::TestWithParam<DamagedIdFileCase> {};

TEST_P(DamagedPublishedIdIndex, WarnsWithTheOpenErrorAndStillRemapsTheColumnStores) {
  TwoReaders readers;
  const fs::path file = readers.published / storage::disk::kIdIndexFile;
  // The file is damaged after publishing and before the re-mapping. The reader still maps the file
  // of the generation before, so its answers are not affected by the damage itself.
  tessel::testing::replace_file_bytes(file, GetParam().damage(tessel::testing::file_bytes(file)));
  const std::vector<std::string> before = answers(*readers.reader);
  // Kept to show below that the same file object goes on serving, not one opened again with equal
  // content.
  const auto served_before = graph_id_indices(*readers.reader).published();

  // The whole text is compared, so this also proves that neither the column stores nor the type
  // index added a warning.
  EXPECT_EQ(remap_warnings(*readers.reader, readers.published),
            "warning: the save was published, but re-mapping the id index onto it failed (invalid id_indices.bin at '" +
                file.string() + "': " + GetParam().reason + "); continuing with the in-memory copy\n");
  EXPECT_EQ(mapped_generations(*readers.reader), std::set<fs::path>{readers.published});
  EXPECT_EQ(graph_id_indices(*readers.reader).published(), served_before);
  EXPECT_EQ(answers(*readers.reader), before);
}

// One damage changes the length and the other only the content: the appended byte is caught by the
// size the directory covers, while the flipped bit leaves the size as it was and is left to the
// checksum.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedPublishedIdIndex,
    ::testing::Values(
        DamagedIdFileCase{"AByteAppended",
                          [](std::vector<std::uint8_t> bytes) {
                            bytes.push_back(0);
                            return bytes;
                          },
                          "payload directory does not cover the file exactly"},
        DamagedIdFileCase{"ALastPayloadByteFlipped",
                          [](std::vector<std::uint8_t> bytes) {
                            // Inverts the lowest bit, so the byte is sure to change whatever it
                            // held. The file must not be empty, as back() needs an element.
                            bytes.back() ^= 0x01;
                            return bytes;
                          },
                          "payload checksum does not match"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GenerationRemap, AGenerationWithoutColumnMetadataLeavesTheStoresAndPrintsNothing) {
  // The loop below asks for the document again after each removal and ends only when none is
  // named, so no other metadata document can stand in for the removed one.
  TwoReaders readers;
  while (const auto document = columns_meta_file_name(readers.published)) fs::remove(*document);
  // A copy of the map, not a reference: a reference would follow the re-mapping, and the check
  // below would compare the stores with themselves.
  const auto stores_before = graph_backend(*readers.reader).disk()->column_stores;
  const std::vector<std::string> before = answers(*readers.reader);

  EXPECT_EQ(remap_warnings(*readers.reader, readers.published), "");
  const auto& stores = graph_backend(*readers.reader).disk()->column_stores;
  ASSERT_EQ(stores.size(), stores_before.size());
  // Compares the pointers, so a store rebuilt with the same content would fail as well.
  for (const auto& [key, store] : stores_before) EXPECT_EQ(stores.at(key), store);
  // The id index is re-mapped all the same.
  EXPECT_EQ(id_index_generation(*readers.reader), readers.published);
  EXPECT_EQ(answers(*readers.reader), before);
}

TEST(GenerationRemap, UnreadableColumnMetadataWarnsAndStillRemapsTheIdIndex) {
  TwoReaders readers;
  const auto document = columns_meta_file_name(readers.published);
  ASSERT_TRUE(document.has_value());
  // An object and a string that are opened and never closed, which no JSON parser accepts.
  tessel::testing::replace_file_bytes(*document, {'{', '"'});
  const std::vector<std::string> before = answers(*readers.reader);

  const std::string warned = remap_warnings(*readers.reader, readers.published);
  // Start and end are compared apart because the parser's own message stands between them, and its
  // wording is not for this test to fix.
  const std::string head =
      "warning: the save was published, but re-mapping the column stores onto it failed (disk graph column metadata '" +
                           document->string() + "' is not valid JSON: ";
  const std::string tail = "); continuing with the in-memory copies\n";
  EXPECT_EQ(warned.substr(0, head.size()), head) << warned;
  // Guards the subtraction below: with a shorter text the unsigned difference would wrap around
  // and substr would throw.
  ASSERT_GE(warned.size(), tail.size());
  EXPECT_EQ(warned.substr(warned.size() - tail.size()), tail) << warned;
  EXPECT_EQ(mapped_generations(*readers.reader), std::set<fs::path>{readers.saved.generation});
  EXPECT_EQ(id_index_generation(*readers.reader), readers.published);
  EXPECT_EQ(answers(*readers.reader), before);
}

TEST(GenerationRemap, AGenerationWithoutATypeIndexFileKeepsTheLiveOneAndPrintsNothing) {
  TwoReaders readers;
  // remove returns false when there was no file, so this also proves that the save had written
  // one.
  ASSERT_TRUE(fs::remove(readers.published / storage::disk::kTypeIndexFile));
  const std::vector<std::string> before = answers(*readers.reader);

  // A missing type index file is passed over in silence, unlike one that is present but differs
  // from the live index.
  EXPECT_EQ(remap_warnings(*readers.reader, readers.published), "");
  EXPECT_EQ(type_index_generation(*readers.reader), readers.saved.generation);
  EXPECT_EQ(id_index_generation(*readers.reader), readers.published);
  EXPECT_EQ(answers(*readers.reader), before);
}

// A file sound in form that lists one node type fewer than the live index is not taken.
TEST(GenerationRemap, APublishedTypeIndexOfOneTypeFewerWarnsAndKeepsTheLiveOne) {
  TwoReaders readers;
  storage::TypeNameMap<storage::disk::TypeIndexLevel> lists;
  // Copies each entry of the live index except "Class" into lists of its own, from which the
  // shorter index is built.
  for (const auto& [name, view] : storage::disk::type_indices_entries(graph_type_indices(*readers.reader))) {
    if (name != "Class") lists.emplace(std::string(name), storage::disk::type_indices_view_to_vec(view));
  }
  // Makes sure "Class" was there to leave out; otherwise the written index would equal the live
  // one. It has to come before the lists are moved from.
  ASSERT_EQ(lists.size() + 1, storage::disk::type_indices_len(graph_type_indices(*readers.reader)));
  storage::disk::TypeIndices fewer;
  storage::disk::type_indices_from_entries(fewer, std::move(lists));
  ASSERT_TRUE(fs::remove(readers.published / storage::disk::kTypeIndexFile));
  // Written by the regular writer with the reader's own interner, so the file opens without error
  // and only the comparison with the live index can turn it down.
  ASSERT_TRUE(
      storage::disk::disk_type_index_write(readers.published, fewer, graph_interner(*readers.reader)).has_value());
  const std::vector<std::string> before = answers(*readers.reader);

  EXPECT_EQ(remap_warnings(*readers.reader, readers.published),
            "warning: the save was published, but re-mapping the type index onto it failed (the published type index "
            "differs from the live one); continuing with the in-memory copy\n");
  EXPECT_EQ(type_index_generation(*readers.reader), readers.saved.generation);
  EXPECT_EQ(mapped_generations(*readers.reader), std::set<fs::path>{readers.published});
  EXPECT_EQ(id_index_generation(*readers.reader), readers.published);
  EXPECT_EQ(answers(*readers.reader), before);
}

// The generations a prune keeping none before the live one reports as still read.
std::vector<std::uint64_t> pinned_by_a_prune(const fs::path& root) {
  // More than a query: the call also deletes the generations it can, which the last test relies
  // on.
  return storage::disk::prune_generations(root, 0).pinned;
}

TEST(GenerationRemap, TheGenerationBeforeIsPrunableOnceNothingReadsIt) {
  const auto saved = tessel::testing::saved_disk_root(build_code_graph());
  const auto before = storage::disk::generation_number_of(saved.generation);
  ASSERT_TRUE(before.has_value());
  auto live = open_root(saved.root);
  tessel::testing::run_write(*live, "MATCH (f:Function {id: 'fn:util'}) SET f.lines = 6");
  // A reader of one store since before the save, as a statement running on a copy of the graph holds it.
  const auto function_type = storage::InternedKey::from_name("Function");
  // Shares ownership of the store, so the old generation's files stay mapped after the graph
  // itself has moved on.
  auto held = graph_backend(*live).disk()->column_stores.at(function_type);
  ASSERT_TRUE(save_disk_dir_graph(*live).has_value());
  ASSERT_TRUE(fs::is_directory(saved.generation));

  EXPECT_EQ(pinned_by_a_prune(saved.root), std::vector<std::uint64_t>{*before});
  EXPECT_TRUE(fs::is_directory(saved.generation));
  // Releases the last reader. The next call then reports nothing pinned and removes the directory
  // in the same step, so the check that it is gone must come after it.
  held.reset();
  EXPECT_EQ(pinned_by_a_prune(saved.root), std::vector<std::uint64_t>{});
  EXPECT_FALSE(fs::exists(saved.generation));
  // The graph reads only the live generation, which every answer comes from.
  EXPECT_EQ(answers(*live), answers(*open_root(saved.root)));
}

}  // namespace generation_remap_test
}  // namespace
}  // namespace tessel::graph::io
