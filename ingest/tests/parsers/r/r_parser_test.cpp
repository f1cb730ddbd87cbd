/*
 * Checks what RParser records for small R sources held in memory: functions, calls, docstrings,
 * imports, S4 records and file facts. Each test sends its text through parse_r, which fixes the
 * root /w/proj, so names in the default file start with proj.R.m. Records are then looked up by
 * qualified name or compared as a whole ordered list, where an extra record fails just as a
 * missing one does. The tests share no state.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parsers/r/r_parser.hpp"
#include "parsers/shared/record_lookup.hpp"
#include "parsers/shared/small_stack.hpp"

namespace vantrel::ingest::r {
namespace {

using vantrel::ingest::testing::only_named;
using vantrel::ingest::testing::qualified_names;
using vantrel::ingest::testing::relation_rows;

// The path supplies the module part of each name: /w/proj/R/m.R under /w/proj gives proj.R.m.
ParseResult parse_r(std::string_view source, const char* path = "/w/proj/R/m.R") {
  return RParser().parse_text(path, "/w/proj", source);
}

// Writes each call as target@line, such as h@4, in recorded order, so that one comparison checks
// names, lines, order and the absence of other calls.
std::vector<std::string> call_targets(const ParsedFunction& function) {
  std::vector<std::string> targets;
  for (const CallSite& call : function.calls) targets.push_back(call.target + "@" + std::to_string(call.line));
  return targets;
}

TEST(RParser, FunctionRecordFromAssignment) {
  // The line break and indent inside the parameter list fold to one space in the signature, while
  // end_line still counts the break and is 2.
  const ParseResult result = parse_r("f <- function(x,\n   y = 2) x + y\n");
  const ParsedFunction& f = only_named(result.functions, "proj.R.m.f");
  EXPECT_EQ(f.signature, "f <- function(x, y = 2)");
  ASSERT_EQ(f.parameters.size(), 2u);
  EXPECT_EQ(f.parameters[0].name, "x");
  EXPECT_EQ(f.parameters[0].default_value, std::nullopt);
  EXPECT_EQ(f.parameters[1].default_value, "2");
  EXPECT_EQ(f.param_count, 2u);
  EXPECT_EQ(f.line_number, 1u);
  EXPECT_EQ(f.end_line, 2u);
  EXPECT_EQ(f.visibility, "public");
  EXPECT_FALSE(f.is_method);
}

// An empty functions list states that the source must yield no function record at all.
struct BindingCase {
  std::string name;
  std::string source;
  std::vector<std::string> functions;
};
// gtest finds this by argument-dependent lookup and prints the case name instead of raw bytes, so
// it must stay in the namespace of BindingCase.
void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.name; }

class RBindings : public ::testing::TestWithParam<BindingCase> {};

TEST_P(RBindings, OnlyLeftwardBindingsOfPlainNamesAtTopLevel) {
  EXPECT_EQ(qualified_names(parse_r(GetParam().source).functions), GetParam().functions);
}

// Backticks are not part of a recorded name. The case name becomes part of the test name, so it
// must be unique here and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, RBindings,
    ::testing::Values(BindingCase{"equals", "f = function(x) x\n", {"proj.R.m.f"}},
                      BindingCase{"super_assign", "f <<- function(x) x\n", {"proj.R.m.f"}},
                      BindingCase{"lambda", "f <- \\(x) x\n", {"proj.R.m.f"}},
                      BindingCase{"rightward", "function(x) x -> f\n", {}},
                      BindingCase{"dollar_target", "obj$f <- function(x) x\n", {}},
                      BindingCase{"replacement_call", "names(x) <- function() 1\n", {}},
                      BindingCase{"inside_if", "if (TRUE) { g <- function() 1 }\n", {}},
                      BindingCase{"inside_local", "local({ g <- function() 1 })\n", {}},
                      BindingCase{"nested_in_function", "f <- function() { g <- function() 1 }\n", {"proj.R.m.f"}},
                      BindingCase{"backtick_names", "`my fn` <- function(x) x\n`%+%` = function(a, b) a\n",
                                  {"proj.R.m.my fn", "proj.R.m.%+%"}}),
    [](const auto& info) { return info.param.name; });

TEST(RParser, CallsMetricsAndRecursion) {
  const ParseResult result = parse_r(
      "fact <- function(n) {\n  if (n <= 1) return(1)\n  for (i in 1:2) while (FALSE) {}\n"
      "  g <- function() { if (TRUE) h() }\n  base::fact(1); obj$m(2)\n  n * fact(n - 1)\n}\n"
      ".hidden <- function(...) NULL\nstub <- function(a)\n");
  const ParsedFunction& fact = only_named(result.functions, "proj.R.m.fact");
  // `return` is a keyword of the grammar, not a called name.
  EXPECT_EQ(call_targets(fact), (std::vector<std::string>{"h@4", "fact@6"}));
  EXPECT_EQ(fact.is_recursive, true);
  EXPECT_EQ(fact.branch_count, 3u);  // if, for, while; the nested definition's if is its own
  EXPECT_EQ(fact.max_nesting, 2u);
  const ParsedFunction& hidden = only_named(result.functions, "proj.R.m..hidden");
  // The leading dot makes the function private and stays in its name, hence the two dots in the
  // lookup above.
  EXPECT_EQ(hidden.visibility, "private");
  ASSERT_EQ(hidden.parameters.size(), 1u);
  EXPECT_EQ(hidden.parameters[0].kind, ParameterKind::variadic);
  EXPECT_EQ(hidden.is_recursive, false);
}

TEST(RParser, CallsThroughBacktickNamesNameTheFunction) {
  // Backticks are dropped at the definition and at the call alike, so the target equals the name
  // and the self-call counts as recursion.
  const ParseResult result = parse_r("`my fn` <- function(n) if (n > 0) `my fn`(n - 1)\n");
  const ParsedFunction& f = only_named(result.functions, "proj.R.m.my fn");
  EXPECT_EQ(f.name, "my fn");
  EXPECT_EQ(call_targets(f), std::vector<std::string>{"my fn@1"});
  EXPECT_TRUE(f.is_recursive);
}

TEST(RParser, RoxygenDocstringNeedsAdjacentComments) {
  const ParseResult result = parse_r(
      "#' Adds.\n#'   @param x a value\nadd <- function(x) x\n\n# Apart.\n\nsub <- function(x) x\n"
      "# Code between.\nx <- 1\nmul <- function(x) x\n");
  // Only the marker and one space after it are removed: three spaces before @param become two,
  // which keeps the indentation.
  EXPECT_EQ(only_named(result.functions, "proj.R.m.add").docstring, "Adds.\n  @param x a value");
  EXPECT_EQ(only_named(result.functions, "proj.R.m.sub").docstring, std::nullopt);
  EXPECT_EQ(only_named(result.functions, "proj.R.m.mul").docstring, std::nullopt);
}

TEST(RParser, TopLevelLoadsBecomeImports) {
  // Three of these seven statements give an import. A named file argument, a call without
  // arguments, an empty string and a load inside a function body give none.
  const ParseResult result = parse_r(
      "source(\"a.R\")\nlibrary(ggplot2)\nrequire(\"x\")\nsource(file = \"b.R\")\nsource()\n"
      "library(\"\")\nf <- function() library(inner)\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].imports, (std::vector<std::string>{"a.R", "ggplot2", "x"}));
  EXPECT_EQ(result.files[0].language, "r");
  EXPECT_EQ(result.files[0].module, "proj.R.m");
}

TEST(RParser, S4ClassesAndSlots) {
  const ParseResult result = parse_r(
      "#' A person.\nsetClass(\"Person\", representation(name = \"character\", age = \"numeric\"))\n"
      "setClass(\"Student\", contains = \"Person\",\n  slots = c(school = \"character\", id = integer, note = \"\"))\n"
      "setClass(Class = \"Named\")\n");
  // Named is absent, because a class name passed as Class = yields no record.
  EXPECT_EQ(qualified_names(result.classes), (std::vector<std::string>{"proj.R.m.Person", "proj.R.m.Student"}));
  const ParsedClass& person = result.classes[0];
  EXPECT_EQ(person.kind, "struct");
  EXPECT_EQ(person.docstring, "A person.");
  EXPECT_TRUE(person.bases.empty());
  EXPECT_EQ(result.classes[1].end_line, 4u);
  // Slots become fields in source order from both representation(...) and slots = c(...). The slot
  // id is left out because its type is the bare name integer, while note is kept with an empty
  // type because "" is still a string.
  EXPECT_EQ(qualified_names(result.fields),
            (std::vector<std::string>{"proj.R.m.Person.name", "proj.R.m.Person.age", "proj.R.m.Student.school",
                                      "proj.R.m.Student.note"}));
  EXPECT_EQ(result.fields[1].type, "numeric");
  EXPECT_EQ(result.fields[2].owner, "proj.R.m.Student");
  EXPECT_EQ(result.fields[2].line_number, 4u);
  EXPECT_EQ(result.fields[3].type, "");
}

TEST(RParser, S4GenericsAndMethods) {
  const ParseResult result = parse_r(
      "setGeneric(\"area\", function(shape) standardGeneric(\"area\"))\n"
      "setMethod(\"area\", \"Circle\", function(shape) pi * shape@r^2)\n"
      "setMethod(\"area\", signature(\"Square\"), function(shape) 1)\n"
      "setMethod(\"area\", \"Tri\", definition = function(shape) 1)\n");
  // Four calls give two functions: wrapping the class in signature(...), as for Square, or naming
  // the definition argument, as for Tri, leaves the method unrecorded.
  EXPECT_EQ(qualified_names(result.functions), (std::vector<std::string>{"proj.R.m.area", "proj.R.m.Circle.area"}));
  EXPECT_FALSE(result.functions[0].is_method);
  EXPECT_EQ(call_targets(result.functions[0]), std::vector<std::string>{"standardGeneric@1"});
  EXPECT_TRUE(result.functions[1].is_method);
  // The relation ties the method to Circle even though no setClass in this source declares that
  // class.
  EXPECT_EQ(relation_rows(result), std::vector<std::string>{"proj.R.m.Circle inherent - proj.R.m.Circle.area"});
}

struct FileCase {
  std::string name;
  std::string path;
  std::string source;
  bool is_test;
  std::uint32_t loc;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class RFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(RFiles, TestFlagAndLineCount) {
  const ParseResult result = parse_r(GetParam().source, GetParam().path.c_str());
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].is_test, GetParam().is_test);
  EXPECT_EQ(result.files[0].loc, GetParam().loc);
}

// The flag needs a test- or test_ prefix or a tests folder, so testing.R and test.R do not get it.
// Blank lines count towards loc, as does a last line without a newline: "x\ny" gives 2.
INSTANTIATE_TEST_SUITE_P(
    Names, RFiles,
    ::testing::Values(FileCase{"testthat_dash", "/w/proj/R/test-model.R", "x <- 1\n", true, 1},
                      FileCase{"testthat_underscore", "/w/proj/test_io.r", "x\ny", true, 2},
                      FileCase{"plain", "/w/proj/R/model.R", "", false, 0},
                      FileCase{"under_tests", "/w/proj/tests/model.R", "a\n\nb\n", true, 3},
                      FileCase{"testing_word", "/w/proj/testing.R", "", false, 0},
                      FileCase{"bare_test", "/w/proj/test.R", "", false, 0}),
    [](const auto& info) { return info.param.name; });

TEST(RParser, TextThatIsNotUtf8IsStillParsed) {
  // The stray byte in the comment leaves f intact, while the second line, whose name is the lone
  // byte \xff, yields no function.
  const ParseResult result = parse_r("f <- function(x) x # caf\xe9\n\xff <- function() 1\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(qualified_names(result.functions), std::vector<std::string>{"proj.R.m.f"});
}

// Each if holds a call to g whose argument is the next if. A depth of 2 gives if (x) { g(if (x) {
// g() }) } as the middle of three lines.
std::string nested_function(int depth) {
  std::string source = "f <- function(x) {\n";
  for (int i = 0; i < depth; ++i) source += "if (x) { g(";
  for (int i = 0; i < depth; ++i) source += ") }";
  source += "\n}\n";
  return source;
}

TEST(RParser, DeepNestingDoesNotExhaustTheStack) {
  // The grammar's scanner tracks at most 1024 open brackets; deeper text reads as a syntax error, which must
  // still leave the file recorded.
  constexpr int kReadableDepth = 500;
  // Each level leaves a brace and a parenthesis open and the function body adds one brace, so 500
  // levels reach 1001 open brackets and 20000 levels reach 40001.
  constexpr int kDeepDepth = 20000;
  ParseResult readable;
  ParseResult deep;
  vantrel::ingest::testing::run_on_small_stack([&] {
    readable = parse_r(nested_function(kReadableDepth));
    deep = parse_r(nested_function(kDeepDepth));
  });
  ASSERT_EQ(readable.functions.size(), 1u);
  // The source calls g once per level, so the number of calls and the nesting both equal the
  // depth.
  EXPECT_EQ(readable.functions[0].calls.size(), static_cast<std::size_t>(kReadableDepth));
  EXPECT_EQ(readable.functions[0].max_nesting, static_cast<std::uint32_t>(kReadableDepth));
  ASSERT_EQ(deep.files.size(), 1u);
  EXPECT_EQ(deep.files[0].loc, 3u);
}

}  // namespace
}  // namespace vantrel::ingest::r
