/*
 * Checks what a single function record holds: signature, parameters, docstring, line range, calls,
 * flags and branch metrics. Each test parses a small source, picks the function by qualified name
 * and compares the record's members. Branch counts and flags run as tables, since there the
 * interest lies in many small variations. Several expectations differ between TypeScript and
 * JavaScript input, and the path handed to parse_script selects the language.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "typescript_test_support.hpp"

namespace vantrel::ingest::typescript {
namespace {

using testing::only_named;
using testing::parse_script;

TEST(TypeScriptFunctionInfo, SignatureParametersReturnTypeAndDocstring) {
  const ParseResult result = parse_script(
      "/**\n * Adds.\n * @procedure: add_proc\n */\n"
      "function add<T, U>(a: number, b: string = 'x', c?: boolean, ...rest: number[], {d}: P): number {\n"
      "  return a;\n}\n");
  const ParsedFunction& f = only_named(result.functions, "app.add");
  // Built from the parts of the declaration with a space between them, without the body; the text
  // inside each part stays as written.
  EXPECT_EQ(f.signature,
            "function add <T, U> (a: number, b: string = 'x', c?: boolean, ...rest: number[], {d}: P) : number");
  ASSERT_EQ(f.parameters.size(), 3u);  // rest and destructured parameters are not recorded in TypeScript
  EXPECT_EQ(f.parameters[0].name, "a");
  EXPECT_EQ(f.parameters[0].type_annotation, "number");
  // Defaults are source text, so the quotes belong to the value.
  EXPECT_EQ(f.parameters[1].default_value, "'x'");
  EXPECT_EQ(f.parameters[2].name, "c");
  // The question mark of the optional c goes into neither its name nor its type.
  EXPECT_EQ(f.parameters[2].type_annotation, "boolean");
  // Counts the recorded parameters, not the five that are written.
  EXPECT_EQ(f.param_count, 3u);
  EXPECT_EQ(f.return_type, "number");
  EXPECT_EQ(f.type_parameters, "T, U");
  // The comment marks and leading stars are stripped. The procedure line stays in the text and
  // also feeds the list checked next.
  EXPECT_EQ(f.docstring, "Adds.\n@procedure: add_proc");
  EXPECT_EQ(f.procedures, (std::vector<std::string>{"add_proc"}));
  EXPECT_EQ(f.visibility, "private");
  EXPECT_EQ(f.line_number, 5u);
  EXPECT_EQ(f.end_line, 7u);
}

TEST(TypeScriptFunctionInfo, JavaScriptParameters) {
  const ParseResult result = parse_script("function f(a, b = 1, ...rest) {}\n", "/w/web/app.js");
  const ParsedFunction& f = only_named(result.functions, "app.f");
  ASSERT_EQ(f.parameters.size(), 2u);  // the defaulted b is an assignment pattern
  EXPECT_EQ(f.parameters[0].name, "a");
  EXPECT_EQ(f.parameters[1].name, "rest");
  // The JavaScript rest parameter is kept, as variadic and without its dots, whereas the
  // TypeScript one in the test above is left out.
  EXPECT_EQ(f.parameters[1].kind, ParameterKind::variadic);
}

TEST(TypeScriptFunctionInfo, DestructuredParameterWithDefaultIsNotNamedAfterTheDefault) {
  const ParseResult result = parse_script("function f({a} = defaults, cb: () => void = noop) {}\n");
  const ParsedFunction& f = only_named(result.functions, "app.f");
  // A destructuring pattern has no single name to record, so cb is the only entry and sits at
  // index 0.
  ASSERT_EQ(f.parameters.size(), 1u);
  EXPECT_EQ(f.parameters[0].name, "cb");
  EXPECT_EQ(f.parameters[0].type_annotation, "() => void");
  EXPECT_EQ(f.parameters[0].default_value, "noop");
}

TEST(TypeScriptFunctionInfo, BranchesAndNestingSkipNestedDefinitions) {
  const ParseResult result = parse_script(
      "function f(x) {\n  if (x) {\n    while (x) { y = x ? 1 : 2; }\n  }\n"
      "  const g = () => { if (a) {} if (b) {} };\n  for (const v of xs) {}\n"
      "  switch (x) { case 1: break; case 2: break; default: break; }\n"
      "  try {} catch (e) {} finally {}\n  z = a && b;\n}\n");
  const ParsedFunction& f = only_named(result.functions, "app.f");
  // The default label, the finally block and the && add nothing, and the two ifs in the arrow
  // function g are not counted for f.
  EXPECT_EQ(f.branch_count, 7u);  // if, while, ternary, for-of, two cases, catch
  // The deepest chain is the ternary within the while within the if.
  EXPECT_EQ(f.max_nesting, 3u);
}

// The branches a body counts wherever the reading of its calls stops: below a function value recorded as a
// definition of its own (still counted, as it is no nested definition kind), a nested declaration, a class's
// methods, an object literal's methods (the calls are the body's, the branches are not).
struct BranchCase {
  const char* name;
  const char* source;  // declares app.f
  std::uint32_t branch_count;
  std::uint32_t max_nesting;
};
void PrintTo(const BranchCase& c, std::ostream* os) { *os << c.name; }

class TypeScriptBranchCountTest : public ::testing::TestWithParam<BranchCase> {};

TEST_P(TypeScriptBranchCountTest, CountedWhereTheCallsAreNotRead) {
  const ParsedFunction& f = only_named(parse_script(GetParam().source).functions, "app.f");
  EXPECT_EQ(f.branch_count, GetParam().branch_count);
  EXPECT_EQ(f.max_nesting, GetParam().max_nesting);
}

// A function expression is counted through without being a level itself: if (a) around it and if
// (b) and if (c) inside give 3 branches at nesting 3. A nested declaration is skipped, so only b
// and c count, giving 2 and 2. The names here become part of the test names, where GoogleTest
// accepts letters, digits and underscores and wants each to be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeScriptBranchCountTest,
    ::testing::Values(
        BranchCase{"bound_function_expression", "function f() { const g = function () { if (a) {} }; }", 1, 1},
        BranchCase{"inside_a_branch_around_a_bound_function_expression",
                   "function f() { if (a) { const g = function () { if (b) { if (c) {} } }; } }", 3, 3},
        BranchCase{"callback_function_expression", "function f(xs) { xs.map(function (x) { return x ? 1 : 2; }); }",
                   1, 1},
        BranchCase{"nested_declaration", "function f() { function g() { if (a) {} } if (b) { if (c) {} } }", 2, 2},
        BranchCase{"class_method_in_a_body", "function f() { class K { m() { if (a) {} } } if (b) {} }", 1, 1},
        BranchCase{"object_literal_method", "function f() { const o = { m() { if (a) {} } }; if (b) {} }", 1, 1}),
    [](const ::testing::TestParamInfo<BranchCase>& info) { return std::string(info.param.name); });

TEST(TypeScriptFunctionInfo, ExpressionBodyHasCallsButNoMetrics) {
  const ParseResult result = parse_script("export const double = (x: number) => twice(x);\n");
  const ParsedFunction& f = only_named(result.functions, "app.double");
  ASSERT_EQ(f.calls.size(), 1u);  // the returned expression is the body
  EXPECT_EQ(f.calls[0].target, "twice");
  EXPECT_EQ(f.calls[0].line, 1u);
  // The metrics are absent, which is not the same as a recorded zero.
  EXPECT_FALSE(f.branch_count.has_value());
  EXPECT_FALSE(f.max_nesting.has_value());
  // An arrow function's signature is its text, and with an expression body that includes the
  // expression.
  EXPECT_EQ(f.signature, "(x: number) => twice(x)");
  // read from the arrow function, whose parent is the declarator, not the export statement
  EXPECT_EQ(f.visibility, "private");
}

struct FlagCase {
  const char* name;
  const char* source;
  // Picks the record to check, as the method cases also depend on the class name in it.
  const char* qualified_name;
  bool is_async;
  bool is_static;
  bool is_recursive;
};

void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.source; }

class TypeScriptFunctionFlagTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(TypeScriptFunctionFlagTest, AsyncStaticRecursive) {
  const ParseResult result = parse_script(GetParam().source);
  const ParsedFunction& f = only_named(result.functions, GetParam().qualified_name);
  EXPECT_EQ(f.is_async, GetParam().is_async);
  // The key is stored only for static methods, so its mere presence is compared with the flag;
  // where present, its value must be true.
  EXPECT_EQ(f.extra.contains("is_static"), GetParam().is_static);
  if (GetParam().is_static) {
    EXPECT_EQ(f.extra.at("is_static"), nlohmann::json(true));
  }
  EXPECT_EQ(f.is_recursive, GetParam().is_recursive);
}

// A method that is merely called async has no async modifier. A call counts as recursion when it
// goes through this to the method's own name; store.save() inside save has the same last name but
// another receiver, and does not.
INSTANTIATE_TEST_SUITE_P(
    Flags, TypeScriptFunctionFlagTest,
    ::testing::Values(
        FlagCase{"StaticAsyncMethod", "class S { static async load() {} }", "app.S.load", true, true, false},
        FlagCase{"MethodNamedAsync", "class S { async() {} }", "app.S.async", false, false, false},
        FlagCase{"AsyncArrow", "const h = async (x) => { await x; };", "app.h", true, false, false},
        FlagCase{"AsyncFunction", "async function go() {}", "app.go", true, false, false},
        FlagCase{"ThisCallIsRecursive", "class S { save() { this.save(); } }", "app.S.save", false, false, true},
        FlagCase{"OtherReceiverIsNot", "class S { save() { store.save(); } }", "app.S.save", false, false, false}),
    testing::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::typescript
