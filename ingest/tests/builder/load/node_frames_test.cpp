/*
 * Checks the node tables made from parsed records: which columns they have, in what order, and
 * what each cell holds. A test fills a few records, passes them with the facts of their files to a
 * table function, and turns the result into a FreshNodeTable with build_node_table. Cells are then
 * read one by one or as whole rows of text. Two rules recur: optional columns exist only when some
 * record calls for them, and a hint of the wrong JSON kind counts as missing.
 */
#include "builder/load/node_frames.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "builder/load/frame_text.hpp"

namespace vantrel::ingest::load {
namespace {

using ::testing::ElementsAre;
using testing::column_names;
using testing::frame_rows;
using testing::table_cell;
using Strings = std::vector<std::string>;

// The path is what ties a file to its functions and classes, whose file_path must equal it for the
// module and test flag to reach their rows.
ParsedFile frame_file(std::string path, std::string module, bool is_test = false) {
  ParsedFile f;
  f.path = std::move(path);
  f.module = std::move(module);
  f.is_test = is_test;
  return f;
}

// The short name is always "n", so tests that depend on names being written by other functions
// must set it themselves.
ParsedFunction function(std::string qualified_name, std::string path) {
  ParsedFunction f;
  f.qualified_name = std::move(qualified_name);
  f.name = "n";
  f.file_path = std::move(path);
  return f;
}

// A record without any hints gives exactly these 34 columns. The file list is empty, which shows
// that the columns do not depend on known files.
TEST(FunctionFrame, HasTheFixedColumnsInOrderAndOptionalHintsOnlyWhenSomeRecordHasThem) {
  const std::vector<ParsedFunction> plain{function("m.f", "m.py")};
  const FreshNodeTable fixed = build_node_table(function_node_table(plain, FileFacts::of({})));
  EXPECT_EQ(column_names(fixed),
            (Strings{"qualified_name", "module",       "name",          "visibility",     "is_async",       "is_method",
                     "signature",      "file_path",    "line_number",   "end_line",       "docstring",      "return_type",
                     "type_parameters", "decorators",  "is_test",       "is_benchmark",   "is_external",    "is_pymethod",
                     "is_pymodule",    "is_ffi",       "ffi_kind",      "is_static",      "is_abstract",    "is_property",
                     "is_classmethod", "is_constructor", "is_factory",  "flutter_build",  "accessor",       "branch_count",
                     "param_count",    "max_nesting",  "is_recursive",  "parameters"}));

  // A nesting depth in any form makes its column (null where it is not an integer); the string hints need a
  // string somewhere.
  std::vector<ParsedFunction> hinted{function("m.a", "m.py"), function("m.b", "m.py"), function("m.c", "m.py")};
  // The depth is an integer in the first record and a text in the second: the column appears, but
  // only the first row has a value. symbol_kind is given only as an integer, so its string column
  // is not made. wrapped_by and parent_scope are strings in one record each, which is enough for a
  // column.
  hinted[0].extra.set_json("nesting_depth", std::int64_t{2});
  hinted[1].extra.set_json("nesting_depth", "2");
  hinted[1].extra.set_json("symbol_kind", std::int64_t{4});
  hinted[1].extra.set_json("wrapped_by", "memo");
  hinted[2].extra.set_json("parent_scope", "m.a");
  const FreshNodeTable frame = build_node_table(function_node_table(hinted, FileFacts::of({})));
  Strings names = column_names(frame);
  // Skips the 34 fixed columns. The optional ones come after them, so a new fixed column means
  // raising this number.
  EXPECT_THAT(Strings(names.begin() + 34, names.end()), ElementsAre("nesting_depth", "wrapped_by", "parent_scope"));
  EXPECT_EQ(table_cell(frame, 0, "nesting_depth"), tessel::datatypes::Value::int64(2));
  EXPECT_EQ(table_cell(frame, 1, "nesting_depth"), std::nullopt);
  EXPECT_EQ(table_cell(frame, 0, "wrapped_by"), std::nullopt);
}

// A function whose name another function's call or function reference writes is marked, whatever call
// resolution makes of the site; its own recursive call is no such mark.
TEST(FunctionFrame, MarksFunctionsWhoseNameAnotherFunctionWrites) {
  std::vector<ParsedFunction> records{function("m.a", "m.go"), function("m.T.b", "m.go"), function("m.c", "m.go"),
                                      function("m.d", "m.go"), function("m.e", "m.go")};
  records[0].name = "a";
  records[1].name = "b";
  records[2].name = "c";
  records[3].name = "d";
  records[4].name = "e";
  // The call is written through a value, yet its last part "b" is enough to mark m.T.b. The
  // binding to a local value does not prevent the mark.
  records[0].calls.emplace_back("value.b", 3, CallBinding::local_value);
  // A function passed by name marks its target just as a call does.
  records[0].function_refs.push_back(FunctionRef{"d", 4});
  records[2].calls.emplace_back("c", 7);  // only itself
  const FreshNodeTable frame = build_node_table(function_node_table(records, FileFacts::of({})));
  // Rows without a mark hold null, never false, so the assertions compare against no value. Rows 0
  // and 4 are written by nobody, and row 2 only by itself.
  const auto marked = [&](std::size_t row) { return table_cell(frame, row, "called_by_name"); };
  EXPECT_EQ(marked(0), std::nullopt);
  EXPECT_EQ(marked(1), tessel::datatypes::Value::boolean(true));
  EXPECT_EQ(marked(2), std::nullopt);
  EXPECT_EQ(marked(3), tessel::datatypes::Value::boolean(true));
  EXPECT_EQ(marked(4), std::nullopt);

  // No name written by another function: no column.
  const std::vector<ParsedFunction> alone{records[2]};
  // The record that calls only itself is now the only one, so no row is marked and the whole
  // column must be missing.
  const Strings names = column_names(build_node_table(function_node_table(alone, FileFacts::of({}))));
  EXPECT_EQ(std::find(names.begin(), names.end(), "called_by_name"), names.end());
}

TEST(FunctionFrame, CellsComeFromRecordExtrasAndTheLastFileRecordOfThePath) {
  ParsedFunction f = function("pkg.mod.f", "bench/mod.py");
  f.decorators = {"a", "b(1, 2)"};
  f.end_line = 9;
  // The text "true" is not a boolean, so is_static stays false, while the real boolean on the next
  // line counts. In the same way the integer given for ffi_kind leaves that text cell null.
  f.extra.set_json("is_static", "true");
  f.extra.set_json("is_classmethod", true);
  f.extra.set_json("ffi_kind", std::int64_t{3});
  f.extra.set_json("accessor", "get");
  f.is_recursive = true;
  // No file record has this path, so the module is null. The test flag can then come only from the
  // record's own extra.
  ParsedFunction orphan = function("x.g", "elsewhere.py");
  orphan.extra.set_json("is_test", true);
  ParsedFunction in_test = function("t.h", "tests/t.py");
  const std::vector<ParsedFunction> functions{f, orphan, in_test};
  // Two records share one path, and the later one decides: the module is pkg.mod, not old.mod.
  const std::vector<ParsedFile> files{frame_file("bench/mod.py", "old.mod"), frame_file("bench/mod.py", "pkg.mod"),
                                      frame_file("tests/t.py", "t", true)};
  const FreshNodeTable frame = build_node_table(function_node_table(functions, FileFacts::of(files)));
  using tessel::datatypes::Value;
  EXPECT_EQ(table_cell(frame, 0, "module"), Value::string("pkg.mod"));
  // Decorators are joined with a bare comma, so the comma inside b(1, 2) cannot be told from a
  // separator.
  EXPECT_EQ(table_cell(frame, 0, "decorators"), Value::string("a,b(1, 2)"));
  // Neither the record nor the file sets this flag; it follows from the path, which begins with
  // bench/.
  EXPECT_EQ(table_cell(frame, 0, "is_benchmark"), Value::boolean(true));
  EXPECT_EQ(table_cell(frame, 0, "is_static"), Value::boolean(false));
  EXPECT_EQ(table_cell(frame, 0, "is_classmethod"), Value::boolean(true));
  EXPECT_EQ(table_cell(frame, 0, "ffi_kind"), std::nullopt);
  EXPECT_EQ(table_cell(frame, 0, "accessor"), Value::string("get"));
  EXPECT_EQ(table_cell(frame, 0, "end_line"), Value::int64(9));
  EXPECT_EQ(table_cell(frame, 0, "is_recursive"), Value::boolean(true));
  EXPECT_EQ(table_cell(frame, 0, "parameters"), std::nullopt);
  EXPECT_EQ(table_cell(frame, 0, "is_test"), Value::boolean(false));
  EXPECT_EQ(table_cell(frame, 1, "module"), std::nullopt);
  EXPECT_EQ(table_cell(frame, 1, "is_test"), Value::boolean(true));
  EXPECT_EQ(table_cell(frame, 1, "decorators"), std::nullopt);
  // The file is marked as a test, which is enough without any hint on the function. Row 1 shows
  // the other way, by the hint alone, and row 0 has neither.
  EXPECT_EQ(table_cell(frame, 2, "is_test"), Value::boolean(true));
  EXPECT_EQ(table_cell(frame, 2, "is_external"), Value::boolean(false));
}

TEST(ClassFrame, FieldsAttachByExactOwnerAndTestComesFromTheFileOnly) {
  ParsedClass c;
  c.name = "Point";
  c.qualified_name = "geo.Point";
  c.kind = "Struct";
  c.file_path = "tests/geo.py";
  c.bases = {"A", "B"};
  // This hint contradicts the file, which is marked as a test, and the file wins. The next two
  // hints have the wrong kind: an integer for a flag reads as false, and a boolean for a text cell
  // reads as null.
  c.extra.set_json("is_test", false);
  c.extra.set_json("is_pyclass", std::int64_t{1});
  c.extra.set_json("flutter_widget", true);
  // The copy keeps the short name Point, so both rows show it; only the qualified name tells them
  // apart, and fields are matched by that name.
  ParsedClass other = c;
  other.qualified_name = "geo.Other";
  other.bases.clear();
  std::vector<ParsedField> fields(2);
  fields[0].name = "x";
  fields[0].owner = "geo.Point";
  fields[0].visibility = "private";
  fields[0].type = "int";
  fields[1].name = "y";
  fields[1].owner = "geo::Other";  // another separator: not the class's field
  fields[1].visibility = "public";
  const std::vector<ParsedFile> files{frame_file("tests/geo.py", "geo", true)};
  const ParsedClass* group[] = {&c, &other};
  // The quotes inside the fields cell are not escaped by the text form of the rows, which is why
  // the JSON appears as it is within the outer quotes. The second class has neither bases nor
  // fields, and both cells are null rather than empty text.
  EXPECT_THAT(
      frame_rows(build_node_table(class_node_table(group, fields_by_owner(fields), FileFacts::of(files)))),
      ElementsAre("qualified_name=\"geo.Point\"|module=\"geo\"|name=\"Point\"|kind=\"Struct\"|visibility=\"\"|"
                  "file_path=\"tests/geo.py\"|line_number=0|end_line=null|docstring=null|bases=\"A, B\"|"
                  "type_parameters=null|fields=\"[{\"name\":\"x\",\"type\":\"int\",\"visibility\":\"private\","
                  "\"default\":null}]\"|is_pyclass=false|is_test=true|is_benchmark=false|is_external=false|"
                  "flutter_widget=null",
                  "qualified_name=\"geo.Other\"|module=\"geo\"|name=\"Point\"|kind=\"Struct\"|visibility=\"\"|"
                  "file_path=\"tests/geo.py\"|line_number=0|end_line=null|docstring=null|bases=null|"
                  "type_parameters=null|fields=null|is_pyclass=false|is_test=true|is_benchmark=false|"
                  "is_external=false|flutter_widget=null"));
}

TEST(NodeLabels, KindsCompareExactly) {
  // Wraps a kind in a record, since the label functions take the whole record.
  auto cls = [](std::string kind) {
    ParsedClass c;
    c.kind = std::move(kind);
    return std::string(class_label(c));
  };
  auto itf = [](std::string kind) {
    ParsedInterface i;
    i.kind = std::move(kind);
    return std::string(interface_label(i));
  };
  // Anything but the exact lower-case word gets the default, Class here and Interface below. So
  // "Struct" becomes Class, and "protocol " with its trailing space becomes Interface; nothing is
  // trimmed or folded.
  EXPECT_EQ((Strings{cls("struct"), cls("mixin"), cls("class"), cls("Struct"), cls("interface")}),
            (Strings{"Struct", "Mixin", "Class", "Class", "Class"}));
  EXPECT_EQ((Strings{itf("trait"), itf("protocol"), itf("Protocol"), itf("protocol "), itf("Trait")}),
            (Strings{"Trait", "Protocol", "Interface", "Interface", "Interface"}));
}

TEST(ConstantFrame, ErasableStorageColumnsOnlyWithAnErasableConstant) {
  // The kind also serves as the end of the qualified name, which keeps the ids of the rows
  // distinct.
  auto constant = [](std::string kind) {
    ParsedConstant c;
    c.qualified_name = "m." + kind;
    c.kind = std::move(kind);
    return c;
  };
  const std::vector<ParsedConstant> with{constant("agc_erase"), constant("agc_fixed"), constant("ag")};
  const FreshNodeTable frame = build_node_table(constant_node_table(with, FileFacts::of({})));
  using tessel::datatypes::Value;
  // The nine fixed columns plus is_mutable and storage.
  EXPECT_EQ(column_names(frame).size(), 11u);
  // is_mutable has three states: true for agc_erase, false for agc_fixed and null for other kinds.
  // storage has a value for the erasable row and is null for the fixed one.
  EXPECT_EQ(table_cell(frame, 0, "is_mutable"), Value::boolean(true));
  EXPECT_EQ(table_cell(frame, 1, "is_mutable"), Value::boolean(false));
  EXPECT_EQ(table_cell(frame, 2, "is_mutable"), std::nullopt);
  EXPECT_EQ(table_cell(frame, 0, "storage"), Value::string("erasable"));
  EXPECT_EQ(table_cell(frame, 1, "storage"), std::nullopt);
  // A fixed constant alone does not bring the two columns in, although its row has a mutability
  // value once they exist.
  const std::vector<ParsedConstant> without{constant("agc_fixed"), constant("constant")};
  EXPECT_EQ(column_names(build_node_table(constant_node_table(without, FileFacts::of({})))),
            (Strings{"qualified_name", "module", "name", "kind", "type_annotation", "value_preview", "visibility",
                     "file_path", "line_number"}));
}

TEST(FileFrame, GeneratedOnlyForMinifiedOrGeneratedAndAnnotationsPresentOrNot) {
  ParsedFile minified = frame_file("a.js", "a");
  // This reason makes is_generated true, while too_large on the second file leaves it false.
  minified.skip_reason = "minified";
  ParsedFile large = frame_file("benchmarks/b.py", "b");
  large.skip_reason = "too_large";
  // An empty list is not the same as no list: this cell becomes "[]", while the first file, with
  // no annotations set, has null.
  large.annotations = std::vector<Annotation>{};
  const std::vector<ParsedFile> files{minified, large};
  EXPECT_THAT(frame_rows(build_node_table(file_node_table(files))),
              ElementsAre("path=\"a.js\"|filename=\"\"|loc=0|module=\"a\"|language=\"\"|is_test=false|"
                          "is_benchmark=false|is_generated=true|annotations=null|skip_reason=\"minified\"",
                          "path=\"benchmarks/b.py\"|filename=\"\"|loc=0|module=\"b\"|language=\"\"|is_test=false|"
                          "is_benchmark=true|is_generated=false|annotations=\"[]\"|skip_reason=\"too_large\""));
}

TEST(FileFrame, TruncationColumnOnlyWhereAFileWasTruncated) {
  ParsedFile deep = frame_file("deep.py", "deep");
  // The text goes into the cell unchanged, and the other file in the table gets null.
  deep.truncation = "definitions nested deeper than 100 levels were not recorded (first at line 101)";
  const std::vector<ParsedFile> files{frame_file("a.py", "a"), deep};
  const FreshNodeTable frame = build_node_table(file_node_table(files));
  EXPECT_EQ(table_cell(frame, 0, "truncation"), std::nullopt);
  EXPECT_EQ(table_cell(frame, 1, "truncation"), tessel::datatypes::Value::string(*deep.truncation));
  const std::vector<ParsedFile> plain{frame_file("a.py", "a")};
  // Extra columns would follow the fixed ones, so skip_reason in last place shows that none was
  // added.
  EXPECT_EQ(column_names(build_node_table(file_node_table(plain))).back(), "skip_reason");
}

TEST(FileFrame, SyntaxErrorColumnOnlyWhereAFileHasErrorRegions) {
  ParsedFile broken = frame_file("broken.cpp", "broken");
  // A span of one line is written as a single number and a longer one as a range, joined with a
  // comma and a space: {3, 3} and {39, 929} give "3, 39-929".
  broken.syntax_errors = {LineSpan{3, 3}, LineSpan{39, 929}};
  const std::vector<ParsedFile> files{frame_file("a.cpp", "a"), broken};
  const FreshNodeTable frame = build_node_table(file_node_table(files));
  EXPECT_EQ(table_cell(frame, 0, "syntax_errors"), std::nullopt);
  EXPECT_EQ(table_cell(frame, 1, "syntax_errors"), tessel::datatypes::Value::string("3, 39-929"));
  const std::vector<ParsedFile> plain{frame_file("a.cpp", "a")};
  EXPECT_EQ(column_names(build_node_table(file_node_table(plain))).back(), "skip_reason");
}

TEST(ProjectFrames, JoinedListsCrateTypesAndDependencyIds) {
  ProjectManifest manifest;
  manifest.name = "shop";
  manifest.languages = {"python", "rust"};
  manifest.manifest_path = "pyproject.toml";
  // Only the strings of the array are kept: the 3 is skipped, which gives "cdylib,rlib" with a
  // bare comma. The languages, in contrast, are joined with a comma and a space.
  manifest.extras.set_json("crate_type", nlohmann::json::array_t{"cdylib", std::int64_t{3}, "rlib"});
  manifest.dependencies.resize(3);
  // Two entries name the same package in different groups. The node id adds the group, giving
  // pytest::dev and pytest::ci, so they stay two nodes; attrs has no group and keeps its plain id.
  // Flags that are not set become null, not false.
  manifest.dependencies[0].dep_id = "pytest";
  manifest.dependencies[0].is_dev = true;
  manifest.dependencies[0].group = "dev";
  manifest.dependencies[1].dep_id = "pytest";
  manifest.dependencies[1].version_requirement = ">=7";
  manifest.dependencies[1].is_optional = true;
  manifest.dependencies[1].group = "ci";
  manifest.dependencies[2].dep_id = "attrs";
  EXPECT_THAT(frame_rows(build_node_table(project_node_table(manifest))),
              ElementsAre("name=\"shop\"|version=null|description=null|languages=\"python, rust\"|authors=null|"
                          "license=null|repository=null|build_system=null|crate_type=\"cdylib,rlib\"|"
                          "manifest=\"pyproject.toml\""));
  EXPECT_THAT(frame_rows(build_node_table(dependency_node_table(manifest))),
              ElementsAre("dep_id=\"pytest::dev\"|name=\"pytest\"|version_spec=null|is_dev=true|is_optional=null|"
                          "group=\"dev\"",
                          "dep_id=\"pytest::ci\"|name=\"pytest\"|version_spec=\">=7\"|is_dev=null|is_optional=true|"
                          "group=\"ci\"",
                          "dep_id=\"attrs\"|name=\"attrs\"|version_spec=null|is_dev=null|is_optional=null|group=null"));

  // Replaces the value in the shared manifest and rebuilds the table, so each call sees only its
  // own value.
  auto crate_type = [&](nlohmann::json value) {
    manifest.extras.set_json("crate_type", std::move(value));
    return table_cell(build_node_table(project_node_table(manifest)), 0, "crate_type");
  };
  // An empty array still gives a cell, with empty text. A lone string is not an array and gives
  // null, the same as having no crate_type at all.
  EXPECT_EQ(crate_type(nlohmann::json::array_t{}), tessel::datatypes::Value::string(""));
  EXPECT_EQ(crate_type("cdylib"), std::nullopt);
  manifest.extras.clear();
  EXPECT_EQ(table_cell(build_node_table(project_node_table(manifest)), 0, "crate_type"), std::nullopt);
}

}  // namespace
}  // namespace vantrel::ingest::load
