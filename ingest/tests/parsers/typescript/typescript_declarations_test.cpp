/*
 * Checks which functions get a record when they are nested in functions, local classes, blocks or
 * namespaces, or are bound to a name, and what qualified name they get. That name strings together
 * the named scopes on the way down from the module. Tables of cases cover the binding and
 * statement shapes; each row is parsed on its own and its whole function list compared. Two tests
 * generate their source to go past the bound of 100 levels and read the note that the parser then
 * leaves in the truncation field of the file record.
 */
#include <gtest/gtest.h>

#include "typescript_test_support.hpp"
#include "support/exact_json.hpp"

namespace vantrel::ingest::typescript {
namespace {

using testing::only_named;
using testing::parse_script;
using testing::qualified_names;

using Texts = std::vector<std::string>;

TEST(TypeScriptDeclarations, NestedFunctionsCarryScopeAndDepth) {
  const ParseResult result = parse_script(
      "function outer() {\n  function inner() {\n    function deepest() {}\n  }\n"
      "  const handler = () => { work(); };\n  items.forEach(() => { function lost() {} });\n  handler();\n}\n");
  // Each function is followed by the ones nested in it before its next sibling, so deepest comes
  // ahead of handler. The function lost sits in an unnamed callback passed to forEach and gets no
  // record.
  EXPECT_EQ(qualified_names(result.functions),
            (Texts{"app.outer", "app.outer.inner", "app.outer.inner.deepest", "app.outer.handler"}));
  const ParsedFunction& deepest = only_named(result.functions, "app.outer.inner.deepest");
  EXPECT_EQ(deepest.extra.at("parent_scope"), nlohmann::json("app.outer.inner"));
  // The depth is the number of enclosing functions: outer and inner make 2 for deepest, while
  // handler, directly in outer, has 1.
  EXPECT_THAT(deepest.extra.at("nesting_depth"), tessel::testing::IsExactJson(nlohmann::json(std::uint64_t{2})));
  const ParsedFunction& handler = only_named(result.functions, "app.outer.handler");
  EXPECT_EQ(handler.name, "handler");
  EXPECT_THAT(handler.extra.at("nesting_depth"), tessel::testing::IsExactJson(nlohmann::json(std::uint64_t{1})));
  // the handler's body is its own: outer keeps forEach and handler only
  Texts outer_calls;
  for (const CallSite& call : result.functions[0].calls) outer_calls.push_back(call.target);
  EXPECT_EQ(outer_calls, (Texts{"items.forEach", "handler"}));
}

TEST(TypeScriptDeclarations, ClassInsideFunctionIsAScopeOnly) {
  const ParseResult result = parse_script(
      "function make() {\n  class Local {\n    m() { function helper() {} }\n    f = function named() {};\n  }\n}\n");
  // A class declared in a function body has no class record; its name only shows up as a step in
  // the names of functions further in.
  EXPECT_TRUE(result.classes.empty());
  // Neither the method m nor the function held by the field f is recorded here, but the
  // declaration inside m is, with Local and m in its name.
  EXPECT_EQ(qualified_names(result.functions), (Texts{"app.make", "app.make.Local.m.helper"}));
  // Only make and m count towards the depth; the class Local lengthens the name without adding a
  // level.
  EXPECT_THAT(only_named(result.functions, "app.make.Local.m.helper").extra.at("nesting_depth"),
              tessel::testing::IsExactJson(nlohmann::json(std::uint64_t{2})));
}

struct DeclarationBindingCase {
  const char* name;
  const char* source;
  // Both lists are complete and in order. An empty one means that the source must give no record
  // of that kind.
  Texts functions;
  Texts constants;
  const char* wrapped_by;  // of the first function record, or null for none
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the case type. A failure then shows the source instead of the raw bytes of the struct.
void PrintTo(const DeclarationBindingCase& c, std::ostream* out) { *out << c.source; }

class TypeScriptBindingTest : public ::testing::TestWithParam<DeclarationBindingCase> {};

TEST_P(TypeScriptBindingTest, FunctionValuesAndWrappers) {
  const DeclarationBindingCase& c = GetParam();
  const ParseResult result = parse_script(c.source);
  EXPECT_EQ(qualified_names(result.functions), c.functions);
  EXPECT_EQ(qualified_names(result.constants), c.constants);
  // With a name given, the first function must carry it. With null, the key must be absent
  // altogether, not just empty, and a case without functions has nothing to check.
  if (c.wrapped_by != nullptr) {
    ASSERT_FALSE(result.functions.empty());
    EXPECT_EQ(result.functions[0].extra.at("wrapped_by"), nlohmann::json(c.wrapped_by));
  } else if (!result.functions.empty()) {
    EXPECT_FALSE(result.functions[0].extra.contains("wrapped_by"));
  }
}

// A function value counts through parentheses, a non-null mark and a cast. Passed to a call, it is
// recorded under the bound name only for some shapes: the function expression given to
// connect(mapState) is, with the inner callee connect as its wrapper, while an arrow given to memo
// leaves M a constant. Two function arguments leave a constant as well.
INSTANTIATE_TEST_SUITE_P(
    Bindings, TypeScriptBindingTest,
    ::testing::Values(
        DeclarationBindingCase{"Arrow", "const h = (x) => x;", {"app.h"}, {}, nullptr},
        DeclarationBindingCase{"CastAndParenthesised", "const h = ((x) => x)! as Handler;", {"app.h"}, {}, nullptr},
        DeclarationBindingCase{"CurriedWrapper", "const C = connect(mapState)(function (p) { return p; });", {"app.C"}, {},
                    "connect"},
        DeclarationBindingCase{"GeneratorToPlainCallee", "const s = takeEvery(function* () {});", {"app.s"}, {}, "takeEvery"},
        DeclarationBindingCase{"GeneratorToCapitalisedReceiver", "const s = Sagas.run(function* () {});", {"app.s"}, {},
                    "Sagas.run"},
        DeclarationBindingCase{"ArrowToMemoIsAConstant", "const M = memo(() => 1);", {}, {"app.M"}, nullptr},
        DeclarationBindingCase{"ArrowToReactMemoIsAConstant", "const M = React.memo(() => 1);", {}, {"app.M"}, nullptr},
        DeclarationBindingCase{"TwoFunctionArguments", "const P = pair(() => 1, () => 2);", {}, {"app.P"}, nullptr},
        // functions nested in an unrecognised wrapper's argument are still recorded under the bound name
        DeclarationBindingCase{"NestedInUnwrapped", "const M = memo(() => { function inner() {} });", {"app.M.inner"},
                    {"app.M"}, nullptr},
        // a destructuring binding records no function and its value is not searched
        DeclarationBindingCase{"Destructured", "const {a} = () => { function inner() {} };", {}, {"app.{a}"}, nullptr}),
    testing::CaseName{});

// Functions nested past the bound are passed over, the outermost 100 levels kept, and the file record says
// where the walk stopped; at the bound nothing is missing and nothing is said.
TEST(TypeScriptDeclarations, NestingPastTheBoundIsRecordedOnTheFile) {
  // Runs the same check right at the bound and well past it, so that a bound off by one shows up
  // on one side or the other.
  for (const int levels : {100, 150}) {
    std::string source;
    for (int i = 0; i < levels; ++i) source += "function f" + std::to_string(i) + "() {\n";
    source += std::string(static_cast<std::size_t>(levels), '}') + "\n";
    const ParseResult result = parse_script(source);
    ASSERT_EQ(result.files.size(), 1u);
    Texts expected;
    std::string name = "app";
    // The append yields the grown name, which is then copied into the list: app.f0, then
    // app.f0.f1, and so on to f99. The list is the same for both sizes, as f100 to f149 must be
    // missing.
    for (int i = 0; i < 100; ++i) expected.push_back(name += ".f" + std::to_string(i));
    EXPECT_EQ(qualified_names(result.functions), expected) << levels;
    if (levels == 100) {
      EXPECT_EQ(result.files[0].truncation, std::nullopt);
    } else {
      EXPECT_EQ(result.files[0].truncation,
                "definitions nested deeper than 100 levels were not recorded (first at line 101)");
    }
  }
}

// Unlike the binding cases, these carry a path, because its extension decides whether the source
// is read as TypeScript or JavaScript.
struct NestedDeclarationCase {
  const char* name;
  const char* path;
  const char* source;
  Texts functions;
};

void PrintTo(const NestedDeclarationCase& c, std::ostream* out) { *out << c.source; }

class TypeScriptNestedDeclarationTest : public ::testing::TestWithParam<NestedDeclarationCase> {};

// Declarations nested in statements of every shape, their keywords written against other tokens: the walk that
// collects them passes over the parts of a body whose text holds no declaration, and must still find each.
TEST_P(TypeScriptNestedDeclarationTest, EveryNestedDeclarationIsFound) {
  const NestedDeclarationCase& c = GetParam();
  EXPECT_EQ(qualified_names(parse_script(c.source, c.path).functions), c.functions);
}

// Some keywords touch a brace or a star with no space between, as in {const and function*gen, so a
// search that relied on blanks around them would miss these. In the for head the function is the
// second declarator, after i = 0. The method m and the namespace N appear in the names of what
// they hold but have no function record themselves.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TypeScriptNestedDeclarationTest,
    ::testing::Values(
        NestedDeclarationCase{"ConstAgainstABrace", "/w/web/app.ts", "function outer() { if (ok) {const h=()=>1} }",
                              {"app.outer", "app.outer.h"}},
        NestedDeclarationCase{"LetInAForHead", "/w/web/app.ts",
                              "function outer() { for (let i = 0, g = () => i; i < 1; i++) {} }",
                              {"app.outer", "app.outer.g"}},
        NestedDeclarationCase{"VarInASwitchCase", "/w/web/app.ts",
                              "function outer(x) { switch (x) { case 1: var v = function () {}; } }",
                              {"app.outer", "app.outer.v"}},
        NestedDeclarationCase{"AsyncFunctionInABlock", "/w/web/app.ts",
                              "function outer() { { async function a() {} } }",
                              {"app.outer", "app.outer.a"}},
        NestedDeclarationCase{"GeneratorAgainstItsStar", "/w/web/app.ts", "function outer() { {function*gen(){}} }",
                              {"app.outer", "app.outer.gen"}},
        NestedDeclarationCase{"LetInAMethodOfALocalClass", "/w/web/app.ts",
                              "function make() { class L { m() { let h = () => 1 } } }",
                              {"app.make", "app.make.L.m.h"}},
        NestedDeclarationCase{"ConstInANamespaceInAFunction", "/w/web/app.ts",
                              "function outer() { namespace N { const h = () => 1; } }",
                              {"app.outer", "app.outer.N.h"}},
        NestedDeclarationCase{"VarInATryOfAScript", "/w/web/app.js",
                              "function outer() { try { var h = function () {}; } finally {} }",
                              {"app.outer", "app.outer.h"}}),
    testing::CaseName{});

// Namespaces nested past the bound with no function in them are still passed over and noted on the file.
TEST(TypeScriptDeclarations, EmptyNamespacesPastTheBoundAreNoted) {
  std::string source = "function outer() {\n";
  for (int i = 0; i < 150; ++i) source += "namespace N" + std::to_string(i) + " {\n";
  // One brace for each of the 150 namespaces and one more for outer.
  source += std::string(151, '}') + "\n";
  const ParseResult result = parse_script(source);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(qualified_names(result.functions), Texts{"app.outer"});
  EXPECT_EQ(result.files[0].truncation,
            "definitions nested deeper than 100 levels were not recorded (first at line 101)");
}

}  // namespace
}  // namespace vantrel::ingest::typescript
