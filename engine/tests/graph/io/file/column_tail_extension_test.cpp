/*
 * Runs write statements against a code graph reopened from disk, so that its Function store is
 * mapped from a file, and checks both the column file assembled from that mapping and the full
 * save and reload. Each case supplies the statements. When an extension is produced, it must
 * borrow mapped bytes, count every row of the store and keep its column keys in order. Whatever
 * the extension gave, the listing taken before the save must equal the listing of the graph loaded
 * afterwards.
 */
#include "graph/io/file/column_tail_extension.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend_reads.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"

// The column file of a changed type whose store was mapped from its file: assembled from the file's bytes
// and what changed since, it reopens into the graph that was saved.
namespace tessel::graph::io {
namespace {

using dir_graph::DirGraph;

// Resolves each store's interned key back to its name and compares it with the type. The reference
// points into the graph's storage, so it must not outlive the graph; a missing type throws, which
// fails the test.
const storage::column_store::ColumnStore& store_of(const DirGraph& graph, std::string_view type) {
  for (const auto& [key, store] : storage::storage_column_stores(graph_backend(graph))) {
    if (graph_interner(graph).try_resolve(key) == type) return *store;
  }
  throw std::runtime_error("no column store of " + std::string(type));
}

// Whether some piece of the file borrows bytes of the store's mapping rather than holding a copy.
bool borrows_the_mapping(const EncodedTypeColumns& encoded, const storage::column_store::ColumnStore& store) {
  // The store must have a mapped base, which the test asserts before calling this.
  const std::uint8_t* begin = store.mapped_base->bytes->data();
  const std::uint8_t* end = begin + store.mapped_base->bytes->mapped_bytes();
  for (const Chunk& chunk : encoded.chunks) {
    // The kind is tested first, so the borrowed range is read only for borrowed pieces. The whole
    // piece has to lie between begin and end; one that merely overlaps the mapping does not count.
    if (chunk.piece.kind == Piece::Kind::Borrowed && chunk.piece.borrowed.data() >= begin &&
        chunk.piece.borrowed.data() + chunk.piece.borrowed.size() <= end) {
      return true;
    }
  }
  return false;
}

// The statements run in order on the same reopened graph, and the name becomes the suffix of the
// test's name.
struct ExtensionCase {
  const char* name;
  std::vector<std::string> statements;
  bool extended;
};

class ColumnTailExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ColumnTailExtension, TheSavedTypeReopensIntoTheGraphThatWasSaved) {
  // The doc texts are set before the graph goes to disk, so the file already holds them: 'main'
  // has 'about main', which the case ATextOnMappedRows turns into 'about main, changed'.
  DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  // A text property of every function besides its name, which is also its title.
  const auto documented = languages::cypher::write::execute_mut(
      memory, "MATCH (f:Function) SET f.doc = 'about ' + f.name", languages::cypher::statement::ExecuteOptions{});
  ASSERT_TRUE(documented.has_value()) << documented.error().message();
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  DirGraph& graph = *disk.graph;
  for (const std::string& text : GetParam().statements) {
    const auto result = languages::cypher::write::execute_mut(graph, text, languages::cypher::statement::ExecuteOptions{});
    ASSERT_TRUE(result.has_value()) << text << "\n" << result.error().message();
  }
  const auto& functions = store_of(graph, "Function");
  ASSERT_NE(functions.mapped_base, nullptr);
  const auto extended = extend_mapped_columns("Function", functions);
  if (extended) {
    EXPECT_TRUE(borrows_the_mapping(*extended, functions));
    EXPECT_EQ(extended->meta.row_count, functions.total_rows());
    // Starting at 1 compares each key with the one before it, and the strict comparison also
    // rejects duplicates. A map of fewer than two columns passes.
    for (std::size_t i = 1; i < extended->meta.col_map.size(); ++i) {
      EXPECT_LT(extended->meta.col_map[i - 1].key_u64, extended->meta.col_map[i].key_u64);
    }
  }
  // Listed before the save, so the expectation comes from the changed graph itself and not from
  // what was written.
  const auto expected = tessel::testing::whole_graph_listing(graph);
  auto saved = save_disk_dir_graph(graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  // The graph is released before the load, while the directory stays with disk. The references
  // graph and functions must not be used from here on.
  disk.graph.reset();
  auto again = load_disk_graph_dir(disk.dir->path() / "graph");
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(tessel::testing::whole_graph_listing(**again), expected);
}

// Case names must be unique and made of characters GoogleTest accepts in a test name, since the
// lambda passes them on unchanged.
INSTANTIATE_TEST_SUITE_P(
    Changes, ColumnTailExtension,
    ::testing::Values(
        ExtensionCase{"AnIntegerOnAMappedRow", {"MATCH (f:Function {name: 'util'}) SET f.lines = 4242"}, true},
        ExtensionCase{"ATextOnMappedRows",
                      {"MATCH (f:Function) WHERE f.name IN ['main', 'ping'] SET f.doc = f.doc + ', changed'"}, true},
        ExtensionCase{"ATitleOnAMappedRow", {"MATCH (f:Function {name: 'main'}) SET f.name = 'entry'"}, false},
        ExtensionCase{"APropertyTheFileLacks", {"MATCH (f:Function {name: 'helper'}) SET f.doc = 'helps', f.weight = 2.5"},
                      true},
        ExtensionCase{"AnAppendedRow", {"CREATE (:Function {id: 'fn:new', name: 'new', lines: 3, doc: 'fresh'})"}, true},
        ExtensionCase{"AnAppendedRowWithAPropertyOfItsOwn",
                      {"CREATE (:Function {id: 'fn:odd', name: 'odd', extra: 1.5}), (:Function {id: 'fn:bare'})"}, true},
        ExtensionCase{"AppendedRowsAndAChangedMappedRow",
                      {"MATCH (f:Function {name: 'left'}) SET f.lines = 99, f.doc = 'sinister'",
                       "CREATE (:Function {id: 'fn:late', name: 'late', lines: 7})"},
                      true},
        ExtensionCase{"AValueOfAnotherKind", {"MATCH (f:Function {name: 'util'}) SET f.lines = 'many'"}, false},
        ExtensionCase{"ARemovedProperty", {"MATCH (f:Function {name: 'util'}) REMOVE f.lines"}, false},
        ExtensionCase{"ARemovedFunction", {"MATCH (f:Function {name: 'lonely'}) DETACH DELETE f"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::io
