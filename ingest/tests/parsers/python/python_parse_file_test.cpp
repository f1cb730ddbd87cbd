/*
 * Runs PythonParser on files on disk, taken from a fixture tree or written to a temporary one.
 * Paths and module names in the results are relative to the root passed along with each file, and
 * the root's own directory name becomes the first module component. The fixture tests spell out
 * complete lists, so changing the fixture tree means changing them as well. The temporary trees
 * cover inputs that are missing, empty, not UTF-8, or stubs beside ordinary modules.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "parsers/registry/language_table.hpp"
#include "support/temp_tree.hpp"
#include "python_test_support.hpp"
#include "source_paths.hpp"

namespace vantrel::ingest::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::only_named;
using testing::qualified_names;

namespace fs = std::filesystem;

// The last component, "python", starts the expected module names: app/models.py becomes
// python.app.models.
const fs::path kFixtureRoot = fs::path(VANTREL_FIXTURES_DIR) / "python";

ParseResult parse_fixture(const char* relative) {
  return PythonParser().parse_file(kFixtureRoot / relative, kFixtureRoot);
}

using testing_support::TempTree;

// An __init__.py takes the name of its package, python.app, with no __init__ part. Its children
// can be a stub (a.pyi), a plain module (b.py) or a directory with its own __init__.py (sub).
TEST(PythonParseFile, PackageInitListsChildModules) {
  const ParseResult result = parse_fixture("app/__init__.py");
  ASSERT_EQ(result.files.size(), 1u);
  const ParsedFile& file = result.files[0];
  EXPECT_EQ(file.path, "app/__init__.py");
  EXPECT_EQ(file.module, "python.app");
  EXPECT_THAT(file.submodules, ElementsAre("a", "b", "models", "sub"));
  EXPECT_THAT(file.imports, ElementsAre(".models.Order"));
  EXPECT_THAT(file.exports, ElementsAre("Order"));
}

TEST(PythonParseFile, ModuleOfTheFixtureTree) {
  const ParseResult result = parse_fixture("app/models.py");
  ASSERT_EQ(result.files.size(), 1u);
  const ParsedFile& file = result.files[0];
  EXPECT_EQ(file.module, "python.app.models");
  EXPECT_THAT(file.submodules, IsEmpty());
  EXPECT_THAT(file.imports, ElementsAre("enum", "dataclasses.dataclass", "dataclasses.field", "typing.Protocol", ".b",
                                        ".sub.thing"));
  EXPECT_THAT(file.exports, ElementsAre("Order", "State"));
  EXPECT_FALSE(file.is_test);

  EXPECT_THAT(qualified_names(result.constants), ElementsAre("python.app.models.MAX_ITEMS", "python.app.models.urlpatterns"));
  // ElementsAre is exhaustive, so this also proves that the enum Kind and the protocol Priced,
  // checked below, are not listed a second time as classes.
  EXPECT_THAT(qualified_names(result.classes),
              ElementsAre("python.app.models.State", "python.app.models.Status", "python.app.models.Order"));
  EXPECT_THAT(qualified_names(result.enums), ElementsAre("python.app.models.Kind"));
  EXPECT_THAT(qualified_names(result.interfaces), ElementsAre("python.app.models.Priced"));
  // Methods and nested functions share one list with module functions; token comes right after
  // parse, the method that contains it.
  EXPECT_THAT(qualified_names(result.functions),
              ElementsAre("python.app.models.Priced.total", "python.app.models.Order.__init__",
                          "python.app.models.Order.size", "python.app.models.Order.add",
                          "python.app.models.Order.parse", "python.app.models.Order.parse.token",
                          "python.app.models.list_orders", "python.app.models.main"));
  const ParsedFunction& init = only_named(result.functions, "python.app.models.Order.__init__");
  // Fatal, since parameters[1] is read next. The variadic parameter is included in param_count.
  ASSERT_EQ(init.parameters.size(), 3u);
  EXPECT_EQ(init.parameters[1].kind, ParameterKind::variadic);
  EXPECT_EQ(init.param_count, 3u);
  const ParsedFunction& parse = only_named(result.functions, "python.app.models.Order.parse");
  EXPECT_EQ(parse.extra, (ExtraProperties{{"is_static", true}}));
  // The annotation is kept as source text, so a quoted forward reference keeps its quotes.
  EXPECT_EQ(parse.return_type, "\"Order\"");

  std::vector<std::string> fields;
  for (const ParsedField& f : result.fields) fields.push_back(f.qualified_name);
  EXPECT_THAT(fields, ElementsAre("python.app.models.Priced.price", "python.app.models.Order.items",
                                  "python.app.models.Order.owner", "python.app.models.Order._cache"));
}

// A missing path and a directory both equal a default ParseResult, without even a file record.
// That differs from undecodable content, which keeps its record.
TEST(PythonParseFile, UnreadableFilesGiveEmptyResults) {
  TempTree scratch;
  EXPECT_EQ(PythonParser().parse_file(scratch.root() / "missing.py", scratch.root()), ParseResult{});
  EXPECT_EQ(PythonParser().parse_file(scratch.root(), scratch.root()), ParseResult{});
}

struct NotUtf8Case {
  const char* name;
  // A std::string rather than a C string, because some cases contain NUL bytes.
  std::string bytes;
  std::uint32_t loc;
};
void PrintTo(const NotUtf8Case& c, std::ostream* out) { *out << c.name; }

class PythonNotUtf8 : public ::testing::TestWithParam<NotUtf8Case> {};

// A file in another encoding, or not text at all, keeps its file record with the reason it was not parsed,
// instead of being counted as found and then missing from the graph.
TEST_P(PythonNotUtf8, KeepsTheFileRecordWithItsSkipReason) {
  TempTree scratch;
  fs::create_directories(scratch.root() / "pkg");
  const fs::path bad = scratch.write("pkg/legacy.py", GetParam().bytes);
  const ParseResult result = PythonParser().parse_file(bad, scratch.root());
  ASSERT_EQ(result.files.size(), 1u);
  const ParsedFile& file = result.files[0];
  EXPECT_EQ(file.path, "pkg/legacy.py");
  EXPECT_EQ(file.filename, "legacy.py");
  EXPECT_EQ(file.language, "python");
  EXPECT_EQ(file.skip_reason, "not_utf8");
  EXPECT_EQ(file.loc, GetParam().loc);
  EXPECT_FALSE(file.annotations.has_value());
  EXPECT_THAT(file.imports, IsEmpty());
  // The latin1 case holds an otherwise ordinary def, so an empty list here shows that nothing was
  // parsed around the bad byte.
  EXPECT_THAT(result.functions, IsEmpty());
  EXPECT_THAT(result.classes, IsEmpty());
}

// The explicit lengths 20 and 14 keep the embedded NULs, which would otherwise end the string. The
// literals are split after \xfe and \x7f because the next letters, d and E, are hex digits and
// would join the escape. An unterminated last line counts in loc: the utf16 bytes have a NUL after
// their only newline, giving 2, and the binary bytes have no newline, giving 1. A latin-1 coding
// line does not prevent the skip.
INSTANTIATE_TEST_SUITE_P(
    Encodings, PythonNotUtf8,
    ::testing::Values(NotUtf8Case{"latin1", "# -*- coding: latin-1 -*-\ndef caf\xe9():\n    pass\n", 3},
                      NotUtf8Case{"utf16", std::string("\xff\xfe" "d\0e\0f\0 \0f\0(\0)\0:\0\n\0", 20), 2},
                      NotUtf8Case{"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\x80\x81\xfe\xff", 14), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Zero bytes give loc 0, not 1, and still produce a file record, unlike a file that cannot be
// read.
TEST(PythonParseFile, EmptyFileHasARecordAndNoLines) {
  TempTree scratch;
  const fs::path empty = scratch.write("empty.py", "");
  const ParseResult result = PythonParser().parse_file(empty, scratch.root());
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].loc, 0u);
  EXPECT_EQ(result.files[0].path, "empty.py");
}

// Neither __init__ file lists itself or the other, and data.json is ignored. Only the final suffix
// is removed, so .hidden.py becomes ".hidden". The expected order is sorted by name, not the order
// of writing.
TEST(PythonParseFile, StubInitListsChildrenToo) {
  TempTree scratch;
  fs::create_directories(scratch.root() / "pkg" / "nested");
  scratch.write("pkg/__init__.pyi", "");
  scratch.write("pkg/__init__.py", "");
  scratch.write("pkg/z.py", "");
  scratch.write("pkg/.hidden.py", "");
  scratch.write("pkg/nested/__init__.py", "");
  scratch.write("pkg/data.json", "");
  const ParseResult result = PythonParser().parse_file(scratch.root() / "pkg" / "__init__.pyi", scratch.root());
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_THAT(result.files[0].submodules, ElementsAre(".hidden", "nested", "z"));
}

TEST(PythonParserInterface, NameExtensionsAndLanguageTable) {
  const PythonParser parser;
  EXPECT_EQ(parser.name(), "python");
  EXPECT_THAT(parser.extensions(), ElementsAre("py", "pyi"));
  const LanguageEntry* entry = language_entry("python");
  // Fatal checks, because the entry and its factory are both used below.
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->make_parser, nullptr);
  EXPECT_EQ(entry->make_parser()->name(), "python");
}

TEST(PythonParserInterface, ParsesADirectoryOnThePool) {
  const ParseResult result = PythonParser().parse_directory(kFixtureRoot, false);
  std::vector<std::string> paths;
  for (const ParsedFile& f : result.files) paths.push_back(f.path);
  // Sorting keeps the comparison independent of the order in which the file records come back. A
  // Python file added anywhere in the fixture tree needs its path added to this list, in sorted
  // position.
  std::sort(paths.begin(), paths.end());
  EXPECT_THAT(paths,
              ElementsAre("app/__init__.py", "app/a.pyi", "app/b.py", "app/models.py", "app/sub/__init__.py",
                          "definitions/dispatch.py", "field_receivers/garage.py", "imported_class/others.py", "imported_class/special/__init__.py",
                          "imported_class/special/functions.py", "imported_class/use.py", "imported_function/app.py",
                          "imported_function/models.py", "imported_function/solver/__init__.py",
                          "imported_function/solver/numeric.py", "local_names/calculus.py", "local_names/symbols.py",
                          "local_names/use.py", "nested_scopes/scopes.py", "overloads/shapes.py", "receivers/shapes.py",
                          "reexport/main.py", "reexport/other.py", "reexport/pkg/__init__.py", "reexport/pkg/core.py",
                          "star_reexport/main.py", "star_reexport/other.py", "star_reexport/pkg/__init__.py",
                          "star_reexport/pkg/draw.py", "star_reexport/pkg/graphs/__init__.py",
                          "star_reexport/pkg/graphs/classic.py"));
}

}  // namespace
}  // namespace vantrel::ingest::python
