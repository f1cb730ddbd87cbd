/*
 * Runs load setup on small hand-built parse results, builds the structure edge tables from them
 * and compares a one-line text of each table. The expected lists fix the order of the tables as
 * well as their rows, so a reordered load shows up as a failure. Separate checks cover the record
 * positions that accompany DEFINES rows and the file import pairs returned beside the tables.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builder/load/stages.hpp"
#include "datatypes/value_text.hpp"

namespace vantrel::ingest::load {
namespace {

using ::testing::ElementsAre;
using Strings = std::vector<std::string>;

// "TYPE Source.column->Target.column: a>b[>extra] ..." per table, in load order.
Strings describe(const std::vector<EdgeTable>& tables) {
  // A table without rows would still give a line, ending at the colon, so an empty list means that
  // no table was made.
  Strings out;
  for (const EdgeTable& t : tables) {
    std::string line = std::string(t.relationship) + " " + std::string(t.source_type) + "." +
                       std::string(t.source_column) + "->" + std::string(t.target_type) + "." +
                       std::string(t.target_column) + ":";
    const auto names = t.frame.column_names();
    for (std::size_t row = 0; row < t.frame.row_count(); ++row) {
      line += " ";
      for (std::size_t c = 0; c < names.size(); ++c) {
        if (c != 0) line += ">";
        // cell_at takes the column before the row. An absent cell is turned into a null value
        // first, so it still takes its place between the separators.
        line += tessel::datatypes::value_to_text(t.frame.cell_at(c, row).value_or(tessel::datatypes::Value::null()));
      }
    }
    out.push_back(line);
  }
  return out;
}

ParsedFile py(std::string path, std::string module, std::vector<std::string> imports = {}) {
  ParsedFile f;
  f.path = std::move(path);
  f.module = std::move(module);
  f.language = "python";
  f.imports = std::move(imports);
  return f;
}

// Builds any of the parsed record types from the fields they share. The kind is assigned only
// where the record type has such a member; for the others the argument is dropped without an
// error, so passing one there has no effect.
template <class Record>
Record entity(std::string qualified_name, std::string path, std::string kind = {}) {
  Record r;
  r.qualified_name = std::move(qualified_name);
  r.file_path = std::move(path);
  if constexpr (requires { r.kind; }) r.kind = std::move(kind);
  return r;
}

// The structure tables after setup has run on a context of `parse`; the file import pairs go to `pairs`.
std::vector<EdgeTable> tables_of(const ParseResult& parse, const ProjectManifest* manifest,
                                 std::vector<std::pair<std::string, std::string>>* pairs = nullptr) {
  const js_workspace::JsWorkspace workspace;
  LoadContext context(parse, manifest, workspace);
  // Setup has to run before the tables are built, because they read context.module_names. The
  // check is a non-fatal EXPECT since the fatal ASSERT form needs a function returning void.
  EXPECT_TRUE(load_setup(context));
  StructureTables built = structure_edge_tables(parse, context.module_names, workspace, manifest);
  // The assignment replaces whatever the caller's vector held; it does not append.
  if (pairs != nullptr) *pairs = std::move(built.file_import_pairs);
  return std::move(built.tables);
}

using FilePairs = std::vector<std::pair<std::string, std::string>>;

TEST(StructureEdges, EmptyParseWithoutManifestGivesNoTableAndNoImportPairs) {
  const ParseResult parse;
  // Starts with a pair in it so that the check below proves the list was replaced by an empty one,
  // not merely left alone.
  FilePairs pairs{{"stale", "pair"}};
  EXPECT_THAT(describe(tables_of(parse, nullptr, &pairs)), ElementsAre());
  EXPECT_TRUE(pairs.empty());
}

// DEFINES: one table per target label in label order; a repeated (file, entity) pair under one label is one
// row, the same pair under two labels a row in each; kinds compare exactly.
TEST(StructureEdges, DefinesGroupsByLabelAndDropsRepeatsWithinALabel) {
  // No files are listed in this parse: DEFINES rows come from the records' own paths, and even the
  // constant's empty path gives a row, shown as nothing before the separator.
  ParseResult parse;
  parse.functions = {entity<ParsedFunction>("m.f", "m.py"), entity<ParsedFunction>("m.f", "m.py"),
                     entity<ParsedFunction>("m.f", "n.py")};
  // Only the exact kind "struct" gives the Struct label; "Struct" with a capital falls back to
  // Class.
  parse.classes = {entity<ParsedClass>("m.S", "m.py", "struct"), entity<ParsedClass>("m.C", "m.py", "Struct"),
                   entity<ParsedClass>("m.M", "m.py", "mixin")};
  parse.interfaces = {entity<ParsedInterface>("m.S", "m.py", "trait")};
  parse.constants = {entity<ParsedConstant>("m.K", "")};
  EXPECT_THAT(describe(tables_of(parse, nullptr)), ElementsAre("DEFINES File.source->Class.target: m.py>m.C",
                                                     "DEFINES File.source->Constant.target: >m.K",
                                                     "DEFINES File.source->Function.target: m.py>m.f n.py>m.f",
                                                     "DEFINES File.source->Mixin.target: m.py>m.M",
                                                     "DEFINES File.source->Struct.target: m.py>m.S",
                                                     "DEFINES File.source->Trait.target: m.py>m.S"));
}

// A DEFINES row names where its file and its entity stand in their node tables: the file's position among the
// files (its first, for a path given twice; unknown for a path no file has), the entity's among the records
// of its label, counting the repeats that gave no row.
TEST(StructureEdges, DefinesRowsListTheirRecordsPositions) {
  // Positions count from zero. m.py stands at 0 and again at 2, so its rows say 0, while n.py is
  // 1. The second m.f record gives no row but still uses up position 1, which is why the n.py row
  // points at 2.
  ParseResult parse;
  parse.files = {py("m.py", "m"), py("n.py", "n"), py("m.py", "m")};
  parse.functions = {entity<ParsedFunction>("m.f", "m.py"), entity<ParsedFunction>("m.f", "m.py"),
                     entity<ParsedFunction>("m.f", "n.py"), entity<ParsedFunction>("m.g", "x.py")};
  // Positions are counted per label, not over the whole class list: m.T is the third class record
  // but the second struct, hence 1.
  parse.classes = {entity<ParsedClass>("m.S", "m.py", "struct"), entity<ParsedClass>("m.C", "n.py", "class"),
                   entity<ParsedClass>("m.T", "n.py", "struct")};
  Strings listed;
  for (const EdgeTable& t : tables_of(parse, nullptr)) {
    // The files have modules, so other tables are built too; only the DEFINES tables are compared
    // here.
    if (t.relationship != "DEFINES") continue;
    // Both lists run parallel to the frame's rows. These checks are fatal because the loop below
    // indexes the lists by frame row.
    ASSERT_EQ(t.source_rows.size(), t.frame.row_count());
    ASSERT_EQ(t.target_rows.size(), t.frame.row_count());
    std::string line(t.target_type);
    line += ":";
    for (std::size_t row = 0; row < t.frame.row_count(); ++row) {
      line += " " + (t.source_rows[row] == kUnknownRow ? std::string("?") : std::to_string(t.source_rows[row])) +
              ">" + std::to_string(t.target_rows[row]);
    }
    listed.push_back(line);
  }
  EXPECT_THAT(listed, ElementsAre("Class: 1>0", "Function: 0>0 1>2 ?>3", "Struct: 0>0 1>1"));
}

TEST(StructureEdges, ModulesImportsAndProjectTablesInLoadOrder) {
  ParseResult parse;
  // The import of pkg.b is written twice: the File to Module table keeps both rows, while the File
  // to File table folds them into one row with the count 2. No file has the module os, so it gives
  // no row in either.
  parse.files = {py("pkg/a.py", "pkg.a", {"pkg.b", "pkg.b", "os"}), py("pkg/b.py", "pkg.b"),
                 py("pkg/b2.py", "pkg.b")};
  ProjectManifest manifest;
  manifest.name = "proj";
  // A dependency with a group is identified as id::group, one without by its bare id. The rows
  // keep manifest order, so pytest stays ahead of attrs.
  manifest.dependencies.resize(2);
  manifest.dependencies[0].dep_id = "pytest";
  manifest.dependencies[0].group = "dev";
  manifest.dependencies[1].dep_id = "attrs";
  FilePairs pairs;
  // The module-to-file map keeps the later file of a module, so pkg.b resolves to pkg/b2.py.
  EXPECT_THAT(describe(tables_of(parse, &manifest, &pairs)),
              ElementsAre("HAS_FILE Module.module->File.file_path: pkg.a>pkg/a.py pkg.b>pkg/b.py pkg.b>pkg/b2.py",
                          "IMPORTS File.file_path->Module.module: pkg/a.py>pkg.b pkg/a.py>pkg.b",
                          "IMPORTS File.source->File.target: pkg/a.py>pkg/b2.py>2",
                          "DEPENDS_ON Project.project->Dependency.dep_id: proj>pytest::dev proj>attrs",
                          "HAS_SOURCE Project.project->File.file: proj>pkg/a.py proj>pkg/b.py proj>pkg/b2.py"));
  // The repeated import gives one pair, whose target is the same file as in the File to File
  // table.
  EXPECT_EQ(pairs, (FilePairs{{"pkg/a.py", "pkg/b2.py"}}));
}

TEST(StructureEdges, ElementsWithAParentGiveChildRowsAndSubmodulesLinkToTheirParent) {
  ParseResult parse;
  ParsedFile rust = py("src/lib.rs", "crate");
  rust.language = "rust";
  rust.submodules = {"net", "io"};
  parse.files = {rust};
  ParsedElement root = entity<ParsedElement>("page.html#body", "page.html");
  ParsedElement child = entity<ParsedElement>("page.html#form", "page.html");
  // A parent is named by its qualified name. The root has none, so it appears in DEFINES but never
  // as a child.
  child.parent = root.qualified_name;
  parse.elements = {root, child};
  EXPECT_THAT(describe(tables_of(parse, nullptr)),
              ElementsAre("HAS_SUBMODULE Module.parent->Module.child: crate>crate::net crate>crate::io",
                          "HAS_FILE Module.module->File.file_path: crate>src/lib.rs",
                          "DEFINES File.source->Element.target: page.html>page.html#body page.html>page.html#form",
                          "HAS_CHILD Element.parent->Element.child: page.html#body>page.html#form"));
}

}  // namespace
}  // namespace vantrel::ingest::load
