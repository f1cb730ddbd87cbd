#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "python_test_support.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::parse_python;

struct ConstantCase {
  const char* name;
  const char* source;
  // name, kind, type annotation, value preview; an empty expectation list means no constant
  std::vector<std::tuple<std::string, std::string, std::optional<std::string>, std::optional<std::string>>> expected;
};

void PrintTo(const ConstantCase& c, std::ostream* os) {
  *os << c.name << ": " << tessel::test_support::quoted(c.source);
}

class PythonConstantTest : public ::testing::TestWithParam<ConstantCase> {};

TEST_P(PythonConstantTest, RecordsModuleConstants) {
  const ParseResult result = parse_python(GetParam().source);
  ASSERT_EQ(result.files.size(), 1u);
  std::vector<std::tuple<std::string, std::string, std::optional<std::string>, std::optional<std::string>>> got;
  for (const ParsedConstant& c : result.constants) {
    got.emplace_back(c.name, c.kind, c.type_annotation, c.value_preview);
    EXPECT_EQ(c.qualified_name, "proj.m." + c.name);
    EXPECT_EQ(c.visibility, "public");
    EXPECT_EQ(c.file_path, "m.py");
  }
  EXPECT_EQ(got, GetParam().expected) << GetParam().source;
}

const std::string kLongValue = "\"" + std::string(148, 'v') + "\"";
const std::string kLongUnicode = "\"" + std::string(10, 'a') + std::string("\xC3\xA9") + std::string(120, 'b') + "\"";

INSTANTIATE_TEST_SUITE_P(
    Constants, PythonConstantTest,
    ::testing::Values(
        ConstantCase{"upper_case_names_with_and_without_annotation",
                     "MAX_SIZE = 10\nTIMEOUT: float = 2.5\nDEFAULT_2X = 3\n",
                     {{"MAX_SIZE", "constant", std::nullopt, "10"},
                      {"TIMEOUT", "constant", "float", "2.5"},
                      {"DEFAULT_2X", "constant", std::nullopt, "3"}}},
        ConstantCase{"names_that_are_not_constants", "x = 1\nMax = 2\nA = 1\n_PRIVATE = 3\nA, B = 1, 2\nobj.X = 1\n",
                     {}},
        ConstantCase{"annotation_without_value", "RETRIES: int\n", {{"RETRIES", "constant", "int", std::nullopt}}},
        ConstantCase{"dunder_all_is_not_a_constant", "__all__ = ['a']\n", {}},
        ConstantCase{"list_value_preview", "urlpatterns = [path('a/', view), path('b/', other)]\n",
                     {{"urlpatterns", "constant", std::nullopt, "[path('a/', view), path('b/', other)]"}}},
        // definitions under module-level blocks are not visited by the module walk
        ConstantCase{"assignments_inside_module_blocks",
                     "if DEBUG:\n    LEVEL = 1\ntry:\n    LIMIT = 2\nexcept ImportError:\n    pass\n", {}},
        // a chained assignment keeps the rest of the chain as its value text
        ConstantCase{"chained_assignment", "A1 = B1 = 5\n", {{"A1", "constant", std::nullopt, "B1 = 5"}}},
        ConstantCase{"type_alias_statements", "type Vector = list[float]\ntype Pair[T] = tuple[T, T]\n",
                     {{"Vector", "type_alias", "list[float]", std::nullopt},
                      {"Pair", "type_alias", "tuple[T, T]", std::nullopt}}}),
    tessel::test_support::CaseName{});

TEST(PythonConstantPreview, CutToHundredCharacters) {
  const ParseResult result = parse_python("LONG = " + kLongValue + "\nWIDE = " + kLongUnicode + "\n");
  ASSERT_EQ(result.constants.size(), 2u);
  EXPECT_EQ(result.constants[0].value_preview, kLongValue.substr(0, 100));
  // 1 quote, 10 a, one two-byte character, then 88 b: 100 characters, 101 bytes
  EXPECT_EQ(result.constants[1].value_preview, kLongUnicode.substr(0, 101));
  EXPECT_EQ(result.constants[1].line_number, 2u);
}

struct ExportCase {
  const char* name;
  const char* source;
  std::vector<std::string> exports;
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name << ": " << tessel::test_support::quoted(c.source); }

class PythonExportTest : public ::testing::TestWithParam<ExportCase> {};

TEST_P(PythonExportTest, ReadsAllLists) {
  const ParseResult result = parse_python(GetParam().source);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].exports, GetParam().exports);
  EXPECT_THAT(result.constants, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Exports, PythonExportTest,
                         ::testing::Values(
                             ExportCase{"list_of_both_quote_styles", "__all__ = [\"a\", 'b']\n", {"a", "b"}},
                             ExportCase{"tuple_is_not_read", "__all__ = ('a', 'b')\n", {}},
                             ExportCase{"augmented_assignment_is_not_read", "__all__ = ['a']\n__all__ += ['b']\n",
                                        {"a"}},
                             ExportCase{"reassignment_adds_its_string_entries", "__all__ = ['a']\n__all__ = ['c', x]\n",
                                        {"a", "c"}},
                                           ExportCase{"annotated_assignment", "__all__: list[str] = ['t']\n", {"t"}}),
    tessel::test_support::CaseName{});

TEST(PythonModuleWalk, VisitsDefinitionsAtTopLevelAndUnderModuleBlocks) {
  const ParseResult result = parse_python(
      "def top():\n    pass\n"
      "if True:\n    def guarded():\n        pass\n    class Guarded:\n        pass\n"
      "class Shown:\n    pass\n");
  EXPECT_THAT(testing::qualified_names(result.functions), ElementsAre("proj.m.top", "proj.m.guarded"));
  EXPECT_THAT(testing::qualified_names(result.classes), ElementsAre("proj.m.Guarded", "proj.m.Shown"));
}

TEST(PythonModuleWalk, DecoratedFunctionCarriesDecoratorsAndFlags) {
  const ParseResult result = parse_python(
      "@functools.cache\n@staticmethod\ndef cached(x):\n    return x\n\ndef plain():\n    pass\n");
  ASSERT_EQ(result.functions.size(), 2u);
  const ParsedFunction& cached = result.functions[0];
  EXPECT_THAT(cached.decorators, ElementsAre("functools.cache", "staticmethod"));
  EXPECT_EQ(cached.extra, (ExtraProperties{{"is_static", true}}));
  EXPECT_EQ(cached.line_number, 3u);
  EXPECT_THAT(result.functions[1].decorators, IsEmpty());
  EXPECT_TRUE(result.functions[1].extra.empty()) << result.functions[1].extra;
}

TEST(PythonModuleWalk, RecordOrderFollowsTheSource) {
  const ParseResult result = parse_python(
      "def outer():\n    def inner():\n        pass\n"
      "class K:\n    def method(self):\n        def local():\n            pass\n    def other(self):\n        pass\n"
      "def last():\n    pass\n");
  EXPECT_THAT(testing::qualified_names(result.functions),
              ElementsAre("proj.m.outer", "proj.m.outer.inner", "proj.m.K.method", "proj.m.K.method.local",
                          "proj.m.K.other", "proj.m.last"));
}

TEST(PythonModuleWalk, FileRecordOfAPlainModule) {
  const ParseResult result = parse_python("import os\n\nX = 1\n", "/w/proj/pkg/tests/helpers.py");
  ASSERT_EQ(result.files.size(), 1u);
  const ParsedFile& file = result.files[0];
  EXPECT_EQ(file.path, "pkg/tests/helpers.py");
  EXPECT_EQ(file.filename, "helpers.py");
  EXPECT_EQ(file.module, "proj.pkg.tests.helpers");
  EXPECT_EQ(file.language, "python");
  EXPECT_THAT(file.submodules, IsEmpty());
  EXPECT_THAT(file.imports, ElementsAre("os"));
  EXPECT_EQ(file.loc, 3u);
  EXPECT_TRUE(file.is_test);
  EXPECT_FALSE(file.skip_reason.has_value());
  EXPECT_FALSE(file.annotations.has_value());
  EXPECT_THAT(result.elements, IsEmpty());
  EXPECT_THAT(result.references, IsEmpty());
}

TEST(PythonModuleWalk, GeneratedFileKeepsOnlyItsFileRecord) {
  const ParseResult result = parse_python(
      "# This file is generated by make_tables.py. DO NOT EDIT.\n# TODO: never read\nimport os\n"
      "__all__ = ['f']\nLIMIT = 1\ndef f():\n    pass\n",
      "/w/proj/pkg/__init__.py");
  ASSERT_EQ(result.files.size(), 1u);
  const ParsedFile& file = result.files[0];
  EXPECT_EQ(file.skip_reason, "generated");
  EXPECT_EQ(file.module, "proj.pkg");
  EXPECT_EQ(file.loc, 7u);
  EXPECT_FALSE(file.annotations.has_value());
  EXPECT_THAT(file.imports, IsEmpty());
  EXPECT_THAT(file.exports, IsEmpty());
  EXPECT_THAT(file.submodules, IsEmpty());
  ParseResult only_file;
  only_file.files = result.files;
  EXPECT_EQ(result, only_file);
}

TEST(PythonModuleWalk, AnnotationsComeFromCommentsOnly) {
  const ParseResult result = parse_python(
      "x = 1  # TODO: fix the value\n"
      "'''NOTE: a string, not a comment'''\n"
      "def f():\n"
      "    # fixme later\n"
      "    pass\n"
      "from a import (b,  # XXX: odd name\n"
      "               c)\n");
  ASSERT_EQ(result.files.size(), 1u);
  ASSERT_TRUE(result.files[0].annotations.has_value());
  EXPECT_THAT(*result.files[0].annotations,
              ElementsAre(Annotation{"TODO", "fix the value", 1}, Annotation{"FIXME", "later", 4},
                          Annotation{"XXX", "odd name", 6}));
  EXPECT_THAT(result.files[0].imports, ElementsAre("a.b", "a.c"));
}

TEST(PythonModuleWalk, ProceduresFromFunctionDocstrings) {
  const ParseResult result = parse_python(
      "def load():\n    \"\"\"Loads users.\n\n    @procedure: load_users\n    \"\"\"\n"
      "class K:\n    \"\"\"@procedure: not_a_function\"\"\"\n");
  ASSERT_EQ(result.functions.size(), 1u);
  EXPECT_THAT(result.functions[0].procedures, ElementsAre("load_users"));
}

TEST(PythonModuleWalk, InvalidUtf8IsNotWalkedButKeepsItsFileRecord) {
  const ParseResult result = parse_python("X = '\xff'\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].skip_reason, "not_utf8");
  EXPECT_TRUE(result.constants.empty());
  ParseResult file_alone;
  file_alone.files = result.files;
  EXPECT_EQ(result, file_alone);
}

}  // namespace
}  // namespace vantrel::ingest::python
