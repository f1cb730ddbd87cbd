/*
 * Checks which functions a Go function body is recorded as using as values, as opposed to merely
 * calling them. Each table case is pasted behind a fixed source text whose last line opens F; the
 * whole goes through parse_go, and refs_of_f hands back the references of F for comparison with
 * the expected list. There are two suites because the fixed texts differ: one has no imports and
 * expects bare names, the other imports a package and expects qualified names. Line numbers and
 * the order of the references are part of the comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "go_test_support.hpp"

namespace vantrel::ingest::go {
namespace {

using testing::CaseName;
using testing::parse_go;

// The fourth member stays at its default in these two helpers; the qualified_ pair below sets it
// to true.
FunctionRef function_value(const char* name, std::uint32_t line) { return {name, line, RefTarget::function}; }
FunctionRef method_value(const char* name, std::uint32_t line) { return {name, line, RefTarget::method}; }
FunctionRef qualified_function(const char* name, std::uint32_t line) {
  return {name, line, RefTarget::function, true};
}
FunctionRef qualified_method(const char* name, std::uint32_t line) { return {name, line, RefTarget::method, true}; }

// The functions the body of `func F(param func())` uses as values; the body starts on line 7, after two type
// declarations, a method and a package-level variable of a stated type.
struct FunctionRefCase {
  const char* name;
  const char* body;
  std::vector<FunctionRef> refs;
};
// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// shown as raw bytes instead of its name.
void PrintTo(const FunctionRefCase& c, std::ostream* os) { *os << c.name; }

class GoFunctionRefTest : public ::testing::TestWithParam<FunctionRefCase> {};

// The references of the function F of `source`; a failure where the file has no F.
std::vector<FunctionRef> refs_of_f(const std::string& source) {
  const ParseResult result = parse_go(source);
  const auto f = std::find_if(result.functions.begin(), result.functions.end(),
                              [](const ParsedFunction& function) { return function.name == "F"; });
  if (f == result.functions.end()) {
    // An empty list alone would satisfy the cases that expect no references, so a missing F has to
    // be reported as a failure here.
    ADD_FAILURE() << "no function F in " << source;
    return {};
  }
  // Returned as a copy, because f points into result, which ends with this call.
  return f->function_refs;
}

TEST_P(GoFunctionRefTest, ValuesThatNameFunctions) {
  EXPECT_EQ(refs_of_f(std::string("package util\n\ntype T struct{}\ntype counter struct{ n int }\n"
                                  "func (c *counter) Bump() {}\nvar limit int = 3\nfunc F(param func()) {\n") +
                      GetParam().body + "}\n"),
            GetParam().refs);
}

INSTANTIATE_TEST_SUITE_P(
    Values, GoFunctionRefTest,
    ::testing::Values(
        FunctionRefCase{"call_argument", "\thttp.HandleFunc(\"/\", handler)\n", {function_value("handler", 8)}},
        FunctionRefCase{"callee_is_a_call_not_a_value", "\thandler()\n", {}},
        FunctionRefCase{"method_value_on_a_local", "\tc := &counter{}\n\tbump := c.Bump\n\tbump()\n",
                        {method_value("Bump", 9)}},
        FunctionRefCase{"field_read_is_no_method_value", "\tc := &counter{}\n\tuse(c.n)\n", {}},
        FunctionRefCase{"method_of_an_unknown_value_left_out", "\tc := make()\n\tuse(c.Bump)\n", {}},
        FunctionRefCase{"package_selector_left_out", "\tapply(strings.ToUpper)\n", {}},
        FunctionRefCase{"local_shadows_the_function", "\thandler := 1\n\tuse(handler)\n", {}},
        FunctionRefCase{"local_constant_shadows_the_function", "\tconst wantBody = \"x\"\n\tuse(wantBody)\n", {}},
        FunctionRefCase{"parameter_is_no_function", "\tuse(param)\n", {}},
        FunctionRefCase{"type_name_is_no_function", "\tuse(T)\n", {}},
        FunctionRefCase{"typed_package_variable_is_no_function", "\tuse(limit)\n", {}},
        FunctionRefCase{"keyed_literal_value_not_key",
                        "\tm := map[string]func(){\"a\": run}\n\t_ = point{x: other}\n\t_ = m\n",
                        {function_value("other", 9), function_value("run", 8)}},
        FunctionRefCase{"unkeyed_literal_element", "\thooks := []func(){start, stop}\n\t_ = hooks\n",
                        {function_value("start", 8), function_value("stop", 8)}},
        FunctionRefCase{"assignment_right_side", "\tvar f func()\n\tf = reset\n\tf()\n", {function_value("reset", 9)}},
        FunctionRefCase{"same_name_twice_kept_once_per_line", "\tgo run(work, work)\n\tdefer run(work)\n",
                        {function_value("work", 8), function_value("work", 9)}}),
    CaseName{});

// Values that name a function through a package the file imports or a type: the body of `func F()` starts on
// line 7, after the import of example.com/shapes (bound as "shapes", qualified "shapes/example.com/shapes")
// and a type with a method.
class GoQualifiedFunctionRefTest : public ::testing::TestWithParam<FunctionRefCase> {};

TEST_P(GoQualifiedFunctionRefTest, ValuesThatNameFunctions) {
  // Again seven lines precede the body. An expected name joins the qualified package, a dot and
  // the member, so shapes.Encode becomes shapes/example.com/shapes.Encode; a type of the file
  // itself goes under its package, so (*T).m becomes util.T.m.
  EXPECT_EQ(refs_of_f(std::string("package util\n\nimport \"example.com/shapes\"\n\ntype T struct{}\n"
                                  "func (t *T) m() {}\nfunc F() {\n") +
                      GetParam().body + "}\n"),
            GetParam().refs);
}

// Type arguments are dropped from the name, as shapes.Map[*T] shows. The last three cases expect
// nothing because the left side of the dot is neither an imported package nor a type: a local
// called shapes hides the import, t is a variable, and strings is not imported.
INSTANTIATE_TEST_SUITE_P(
    Values, GoQualifiedFunctionRefTest,
    ::testing::Values(
        FunctionRefCase{"imported_function_stored_by_index", "\ttbl := map[int]func(){}\n\ttbl[1] = shapes.Encode\n",
                        {qualified_function("shapes/example.com/shapes.Encode", 9)}},
        FunctionRefCase{"imported_function_as_argument", "\tapply(shapes.Encode)\n",
                        {qualified_function("shapes/example.com/shapes.Encode", 8)}},
        FunctionRefCase{"generic_function_with_type_arguments", "\tf := shapes.Map[*T]\n\t_ = f\n",
                        {qualified_function("shapes/example.com/shapes.Map", 8)}},
        FunctionRefCase{"method_expression_on_pointer_of_file_type", "\tg := (*T).m\n\t_ = g\n",
                        {qualified_method("util.T.m", 8)}},
        FunctionRefCase{"method_expression_on_file_type", "\tuse(T.m)\n", {qualified_method("util.T.m", 8)}},
        FunctionRefCase{"method_expression_on_imported_type", "\tuse((*shapes.Square).Grow)\n",
                        {qualified_method("shapes/example.com/shapes.Square.Grow", 8)}},
        FunctionRefCase{"member_of_a_local_named_like_the_package", "\tshapes := load()\n\tuse(shapes.Encode)\n",
                        {}},
        FunctionRefCase{"pointer_of_a_local_is_no_method_expression", "\tt := &T{}\n\tuse((*t).m)\n", {}},
        FunctionRefCase{"member_of_an_unimported_package", "\tuse(strings.ToUpper)\n", {}}),
    CaseName{});

TEST(GoFunctionRefs, AReturnedFunctionIsAReferenceOfTheFunctionThatReturnsIt) {
  const ParseResult result = parse_go("package util\n\nfunc G() func() {\n\treturn done\n}\n");
  // front() needs a non-empty list, so a wrong count has to end the test before the next line.
  ASSERT_EQ(result.functions.size(), 1u);
  EXPECT_EQ(result.functions.front().function_refs, (std::vector<FunctionRef>{function_value("done", 4)}));
}

}  // namespace
}  // namespace vantrel::ingest::go
