/*
 * Checks the record that parse_go builds for a function apart from its call details: names,
 * signature, parameters, doc comment, branch metrics and recursion. Each test parses a small
 * source and reads the fields of the resulting functions. Parameter lists and doc comments vary
 * the most, so they run as tables that splice a fragment into a fixed declaration.
 */
#include <gtest/gtest.h>

#include <string>

#include "go_test_support.hpp"

namespace vantrel::ingest::go {
namespace {

using testing::CaseName;
using testing::only_named;
using testing::parse_go;
using testing::bare;

// The one function of a parse, by value: callers pass the result as a temporary.
ParsedFunction only_function(const ParseResult& result) {
  // A non-fatal check, because the fatal assertions of GoogleTest can only be used in functions
  // returning void. When no function was parsed, the caller gets a default record and its own
  // expectations fail instead of front() reading an empty vector.
  EXPECT_EQ(result.functions.size(), 1u);
  return result.functions.empty() ? ParsedFunction{} : result.functions.front();
}

TEST(GoFunctionInfo, MethodRecordHasReceiverFirstAndTheHeaderAsSignature) {
  const ParseResult result = parse_go(
      "package util\n\n"
      "// Start runs the server.\n"
      "//\n"
      "//   @procedure: start_server\n"
      "func (s *Server) Start(ctx context.Context, port int) error {\n"
      "\treturn s.listen(ctx)\n"
      "}\n");
  const ParsedFunction f = only_function(result);
  EXPECT_EQ(f.name, "Start");
  EXPECT_EQ(f.qualified_name, "util.Server.Start");
  // The header parts are joined by single spaces, which puts one between Start and its parameter
  // list although the source has none.
  EXPECT_EQ(f.signature, "func (s *Server) Start (ctx context.Context, port int) error");
  EXPECT_EQ(f.return_type, "error");
  // One space after each comment marker is removed, so the three spaces before @procedure leave
  // two. The tag stays in the text and its value is also collected below.
  EXPECT_EQ(f.docstring, "Start runs the server.\n\n  @procedure: start_server");
  EXPECT_EQ(f.procedures, std::vector<std::string>{"start_server"});
  EXPECT_EQ(f.line_number, 6u);
  EXPECT_EQ(f.end_line, 8u);
  EXPECT_EQ(f.file_path, "util.go");
  EXPECT_TRUE(f.is_method);
  EXPECT_FALSE(f.is_async);
  // The receiver is not counted here although it is the first of the three entries in parameters.
  EXPECT_EQ(f.param_count, 2u);
  ASSERT_EQ(f.parameters.size(), 3u);
  EXPECT_EQ(f.parameters[0], (ParsedParameter{"s", "*Server", std::nullopt, ParameterKind::receiver}));
  EXPECT_EQ(f.parameters[1], (ParsedParameter{"ctx", "context.Context", std::nullopt, ParameterKind::positional}));
  EXPECT_EQ(f.parameters[2], (ParsedParameter{"port", "int", std::nullopt, ParameterKind::positional}));
  // The receiver type of a call is qualified by package and has no pointer, unlike the parameter
  // record, which keeps *Server as written.
  EXPECT_EQ(f.calls, (std::vector<CallSite>{{"s.listen", 7, CallBinding::unknown, "util.Server"}}));
  EXPECT_EQ(f.is_recursive, false);
  EXPECT_TRUE(f.decorators.empty());
  EXPECT_TRUE(f.extra.empty());
}

TEST(GoFunctionInfo, DeclarationWithoutBodyHasNoMetricsAndUsesAllChildren) {
  const ParsedFunction f = only_function(parse_go("package util\n\nfunc now() (sec int64, nsec int32)\n"));
  EXPECT_EQ(f.signature, "func now () (sec int64, nsec int32)");
  EXPECT_EQ(f.return_type, "(sec int64, nsec int32)");
  EXPECT_TRUE(f.calls.empty());
  // No value, rather than zero, separates a declaration without a body from a body without
  // branches.
  EXPECT_EQ(f.branch_count, std::nullopt);
  EXPECT_EQ(f.max_nesting, std::nullopt);
  EXPECT_EQ(f.is_recursive, false);
  EXPECT_EQ(f.docstring, std::nullopt);
  // The named results sec and nsec must not be taken for parameters.
  EXPECT_EQ(f.param_count, 0u);
}

TEST(GoFunctionInfo, GenericFunctionKeepsItsTypeParameters) {
  const ParsedFunction f =
      only_function(parse_go("package util\n\nfunc Map[T any, U any](xs []T, f func(T) U) []U { return nil }\n"));
  // Stored without the brackets, which the signature keeps.
  EXPECT_EQ(f.type_parameters, "T any, U any");
  EXPECT_EQ(f.signature, "func Map [T any, U any] (xs []T, f func(T) U) []U");
  EXPECT_EQ(f.return_type, "[]U");
  ASSERT_EQ(f.parameters.size(), 2u);
  EXPECT_EQ(f.parameters[1].type_annotation, "func(T) U");
}

struct ParameterCase {
  const char* name;
  const char* list;
  // One entry per name: a, b int gives two entries of type int. A type without a name is recorded
  // under an underscore. For a variadic parameter the dots are dropped from the type and shown by
  // the kind, so ...string is string.
  std::vector<ParsedParameter> parameters;
};
void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }

class GoParametersTest : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(GoParametersTest, NamesTypesAndKinds) {
  const ParsedFunction f = only_function(parse_go(std::string("package util\n\nfunc F") + GetParam().list + " {}\n"));
  EXPECT_EQ(f.parameters, GetParam().parameters);
  // Equality with the list size holds because the tested function has no receiver.
  EXPECT_EQ(f.param_count, GetParam().parameters.size());
}

constexpr auto kPositional = ParameterKind::positional;
constexpr auto kVariadic = ParameterKind::variadic;

INSTANTIATE_TEST_SUITE_P(
    Lists, GoParametersTest,
    ::testing::Values(
        ParameterCase{"shared_type_then_variadic",
                      "(a, b int, c ...string)",
                      {{"a", "int", std::nullopt, kPositional},
                       {"b", "int", std::nullopt, kPositional},
                       {"c", "string", std::nullopt, kVariadic}}},
        ParameterCase{"bare_types_are_underscores",
                      "(int, string)",
                      {{"_", "int", std::nullopt, kPositional}, {"_", "string", std::nullopt, kPositional}}},
        ParameterCase{"bare_variadic_type", "(...any)", {{"_", "any", std::nullopt, kVariadic}}},
        ParameterCase{"composite_types",
                      "(m map[string]int, p *T, g List[int], q pkg.Type)",
                      {{"m", "map[string]int", std::nullopt, kPositional},
                       {"p", "*T", std::nullopt, kPositional},
                       {"g", "List[int]", std::nullopt, kPositional},
                       {"q", "pkg.Type", std::nullopt, kPositional}}},
        ParameterCase{"empty_list", "()", {}}),
    CaseName{});

struct DocCase {
  const char* name;
  // Text placed between the package clause and func Open, so it must end with a newline to keep
  // the declaration on its own line.
  const char* before;
  // No value means that no doc comment was found, which differs from an empty one.
  std::optional<std::string> doc;
};
void PrintTo(const DocCase& c, std::ostream* os) { *os << c.name; }

class GoDocCommentTest : public ::testing::TestWithParam<DocCase> {};

TEST_P(GoDocCommentTest, LineCommentsRightAboveTheDeclaration) {
  const ParseResult result = parse_go(std::string("package util\n\n") + GetParam().before + "func Open() {}\n");
  EXPECT_EQ(only_named(result.functions, "util.Open").docstring, GetParam().doc);
}

// The run of line comments is gathered upwards from the declaration. Blank lines do not break it,
// but a block comment or another declaration does: a block comment directly above func leaves no
// doc, while one above the run only ends it. At most one space after the marker is removed, so two
// spaces leave one.
INSTANTIATE_TEST_SUITE_P(
    Comments, GoDocCommentTest,
    ::testing::Values(DocCase{"two_lines", "// Open opens.\n// It may fail.\n", "Open opens.\nIt may fail."},
                      DocCase{"only_one_space_removed", "//  indented\n//no space\n", " indented\nno space"},
                      DocCase{"blank_line_does_not_end", "// Open opens.\n\n", "Open opens."},
                      DocCase{"block_comment_between", "// Open opens.\n/* note */\n", std::nullopt},
                      DocCase{"block_comment_above_ends_run", "/* old */\n// Open opens.\n", "Open opens."},
                      DocCase{"declaration_between", "// About x.\nvar x int\n", std::nullopt},
                      DocCase{"bare_marker_is_empty_line", "// Open opens.\n//\n// More.\n", "Open opens.\n\nMore."},
                      DocCase{"none", "", std::nullopt}),
    CaseName{});

TEST(GoFunctionInfo, BranchesAndNestingCountCasesNotSwitches) {
  const ParsedFunction f = only_function(parse_go(
      "package util\n\nfunc F(xs []int, v any, c chan int) {\n"
      "\tfor _, x := range xs {\n\t\tif x > 0 {\n\t\t}\n\t}\n"
      "\tswitch v.(type) {\n\tcase int:\n\tcase string:\n\tdefault:\n\t}\n"
      "\tselect {\n\tcase <-c:\n\tdefault:\n\t}\n"
      "\tswitch {\n\tcase true:\n\t}\n"
      "\tg := func() {\n\t\tif true {\n\t\t\tif true {\n\t\t\t\tif true {\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t\th()\n\t}\n"
      "\tg()\n}\n"));
  // for + if, two type cases, one communication case, one expression case; the literal's ifs are not measured.
  EXPECT_EQ(f.branch_count, 6u);
  // The if inside the for gives the depth of 2. Measuring the three nested ifs of the literal
  // would raise it to at least 3.
  EXPECT_EQ(f.max_nesting, 2u);
  // Calls inside the literal belong to the enclosing function.
  EXPECT_EQ(f.calls, (std::vector<CallSite>{bare("h", 27), {"g", 29, CallBinding::local_value, ""}}));
}

// Recursion means a call by the plain name. The method calling n.Walk() is not flagged although
// the names match, because that call goes through a selector. Visit is flagged although its call
// sits in a function literal, since such calls belong to the enclosing function.
TEST(GoFunctionInfo, RecursionNeedsABareCallOfTheName) {
  const ParseResult result = parse_go(
      "package util\n\nfunc Walk(n *Node) { Walk(n.left) }\n"
      "func (n *Node) Walk() { n.Walk() }\n"
      "func Visit() { func() { Visit() }() }\n");
  // The literal in Visit adds no fourth record, and the indexes below rely on source order.
  ASSERT_EQ(result.functions.size(), 3u);
  EXPECT_EQ(result.functions[0].is_recursive, true);
  EXPECT_EQ(result.functions[1].is_recursive, false);
  EXPECT_EQ(result.functions[2].is_recursive, true);
}

}  // namespace
}  // namespace vantrel::ingest::go
