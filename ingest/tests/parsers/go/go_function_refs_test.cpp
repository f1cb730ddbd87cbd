#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "go_test_support.hpp"

namespace vantrel::ingest::go {
namespace {

using testing::CaseName;
using testing::parse_go;

FunctionRef function_value(const char* name, std::uint32_t line) { return {name, line, RefTarget::function}; }
FunctionRef method_value(const char* name, std::uint32_t line) { return {name, line, RefTarget::method}; }

// The functions the body of `func F(param func())` uses as values; the body starts on line 7, after two type
// declarations, a method and a package-level variable of a stated type.
struct FunctionRefCase {
  const char* name;
  const char* body;
  std::vector<FunctionRef> refs;
};
void PrintTo(const FunctionRefCase& c, std::ostream* os) { *os << c.name; }

class GoFunctionRefTest : public ::testing::TestWithParam<FunctionRefCase> {};

TEST_P(GoFunctionRefTest, ValuesThatNameFunctions) {
  const std::string source =
      std::string("package util\n\ntype T struct{}\ntype counter struct{ n int }\nfunc (c *counter) Bump() {}\n"
                  "var limit int = 3\nfunc F(param func()) {\n") +
      GetParam().body + "}\n";
  const ParseResult result = parse_go(source);
  const auto f = std::find_if(result.functions.begin(), result.functions.end(),
                              [](const ParsedFunction& function) { return function.name == "F"; });
  ASSERT_NE(f, result.functions.end());
  EXPECT_EQ(f->function_refs, GetParam().refs);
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

TEST(GoFunctionRefs, AReturnedFunctionIsAReferenceOfTheFunctionThatReturnsIt) {
  const ParseResult result = parse_go("package util\n\nfunc G() func() {\n\treturn done\n}\n");
  ASSERT_EQ(result.functions.size(), 1u);
  EXPECT_EQ(result.functions.front().function_refs, (std::vector<FunctionRef>{function_value("done", 4)}));
}

}  // namespace
}  // namespace vantrel::ingest::go
