/*
 * Checks the import names and class-field records that parsing small inline Python snippets
 * yields. The import half is a table of snippets, each compared with the imports of the one file
 * record it must produce. The field half flattens parsed fields into rows through a shared helper
 * and compares whole ordered lists, so a missing, extra or moved field fails a test. Owners begin
 * with proj.m because the snippets are parsed as m.py.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python_test_support.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::parse_python;

struct ImportCase {
  const char* source;
  // Compared as a whole vector, so order and duplicates count.
  std::vector<std::string> imports;
};

// Found by gtest through argument-dependent lookup, so it has to stay in the namespace of
// ImportCase.
void PrintTo(const ImportCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.source); }

class PythonImportTest : public ::testing::TestWithParam<ImportCase> {};

TEST_P(PythonImportTest, Collects) {
  const ParseResult result = parse_python(GetParam().source);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].imports, GetParam().imports) << GetParam().source;
}

// Aliases are dropped in favour of the imported name, and leading dots stay: "from ..util import
// y" gives "..util.y", while "from . import x" gives ".x" with no second dot. A star import
// records just the module, and __future__ records nothing. The last case shows that imports inside
// functions, conditions, try blocks and class bodies count too. Test names are built from the
// snippets and must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Imports, PythonImportTest,
    ::testing::Values(ImportCase{"import os.path as p, sys\n", {"os.path", "sys"}},
                      ImportCase{"from pkg.sub import a as b, c\n", {"pkg.sub.a", "pkg.sub.c"}},
                      ImportCase{"from . import x\n", {".x"}}, ImportCase{"from ..util import y\n", {"..util.y"}},
                      ImportCase{"from m import *\n", {"m"}}, ImportCase{"from . import a, b\n", {".a", ".b"}},
                      ImportCase{"from .pkg import (x, y as z)\n", {".pkg.x", ".pkg.y"}},
                      ImportCase{"from __future__ import annotations\n", {}},
                      ImportCase{"def f():\n    import json\n"
                                 "if TYPE_CHECKING:\n    from typing import Any\n"
                                 "try:\n    import fast\nexcept ImportError:\n    fast = None\n"
                                 "class K:\n    from a import b\n",
                                 {"json", "typing.Any", "fast", "a.b"}}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.source); });

// (name, owner, visibility, type, default, line)
using FieldRow = std::tuple<std::string, std::string, std::string, std::optional<std::string>,
                            std::optional<std::string>, std::uint32_t>;

// Uses EXPECT rather than ASSERT because a fatal assertion needs a function returning void; a
// mismatch is reported and the remaining rows are still built.
std::vector<FieldRow> field_rows(const ParseResult& result) {
  std::vector<FieldRow> rows;
  for (const ParsedField& f : result.fields) {
    EXPECT_EQ(f.qualified_name, f.owner + "." + f.name);
    EXPECT_EQ(f.file_path, "m.py");
    rows.emplace_back(f.name, f.owner, f.visibility, f.type, f.default_value, f.line_number);
  }
  return rows;
}

TEST(PythonClassFields, ClassBodyFields) {
  const ParseResult result =
      parse_python("class C:\n    x: int\n    y = 5\n    MAX_SIZE = 10\n    X = 1\n    a, b = 1, 2\n    y = 6\n");
  EXPECT_THAT(field_rows(result),
              ElementsAre(FieldRow{"x", "proj.m.C", "public", "int", std::nullopt, 2},
                          FieldRow{"y", "proj.m.C", "public", std::nullopt, "5", 3},
                          FieldRow{"X", "proj.m.C", "public", std::nullopt, "1", 5},
                          FieldRow{"y", "proj.m.C", "public", std::nullopt, "6", 7}));
}

TEST(PythonClassFields, DefaultsAreCutToFiftyCharacters) {
  // This is 86 characters in 88 bytes. The three-byte character lies before the cut, so a limit
  // counted in bytes would keep two y fewer and fail.
  const std::string value = "'" + std::string(3, 'x') + "\xE2\x82\xAC" + std::string(80, 'y') + "'";
  const ParseResult result = parse_python("class C:\n    long = " + value + "\n");
  ASSERT_EQ(result.fields.size(), 1u);
  // quote, three x, the euro sign (3 bytes), 45 y: 50 characters
  EXPECT_EQ(result.fields[0].default_value, value.substr(0, 52));
}

TEST(PythonClassFields, InitAssignmentsThroughSelf) {
  const ParseResult result = parse_python(
      "class C:\n"
      "    b = 0\n"
      "    def __init__(self, v):\n"
      "        self.a = 1\n"
      "        self.a = 2\n"
      "        self.b = 3\n"
      "        self.b.c = 3\n"
      "        self._d = None\n"
      "        self.e += 1\n"
      "        self.t: int = 0\n"
      "        other.f = 1\n"
      "        if v:\n"
      "            self.g = self.h = v\n"
      "    def __init__(self):\n"
      "        self.second = 1\n");
  EXPECT_THAT(field_rows(result),
              ElementsAre(FieldRow{"b", "proj.m.C", "public", std::nullopt, "0", 2},
                          FieldRow{"a", "proj.m.C", "public", std::nullopt, "1", 4},
                          FieldRow{"_d", "proj.m.C", "private", std::nullopt, "None", 8},
                          FieldRow{"t", "proj.m.C", "public", std::nullopt, "0", 10},
                          FieldRow{"g", "proj.m.C", "public", std::nullopt, "self.h = v", 13},
                          FieldRow{"h", "proj.m.C", "public", std::nullopt, "v", 13}));
}

// A decorator does not hide __init__, but self assignments in another method such as setup are not
// fields. The nested class owns its fields under its full dotted name.
TEST(PythonClassFields, DecoratedInitNestedClassesAndNoInit) {
  const ParseResult result = parse_python(
      "class Outer:\n"
      "    class Inner:\n"
      "        z = 1\n"
      "    @overload\n"
      "    def __init__(self):\n"
      "        self.w = 2\n"
      "class Plain:\n"
      "    only = 1\n"
      "    def setup(self):\n"
      "        self.not_a_field = 1\n");
  EXPECT_THAT(field_rows(result),
              ElementsAre(FieldRow{"z", "proj.m.Outer.Inner", "public", std::nullopt, "1", 3},
                          FieldRow{"w", "proj.m.Outer", "public", std::nullopt, "2", 6},
                          FieldRow{"only", "proj.m.Plain", "public", std::nullopt, "1", 8}));
}

TEST(PythonClassFields, ProtocolsGetFieldsEnumsDoNot) {
  const ParseResult result = parse_python("class P(Protocol):\n    name: str\nclass E(Enum):\n    low = 1\n");
  EXPECT_THAT(field_rows(result), ElementsAre(FieldRow{"name", "proj.m.P", "public", "str", std::nullopt, 2}));
}

}  // namespace
}  // namespace vantrel::ingest::python
