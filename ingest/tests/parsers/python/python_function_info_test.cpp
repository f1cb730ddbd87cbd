/*
 * Checks what parse_python records about a function: header fields, parameters, signature text,
 * branch metrics, recursion, references to other functions and decorator flags. A second group
 * covers nested definitions, whose qualified names, parent scope and depth depend on the functions
 * and classes around them. The last tests use generated sources to pin the limit of 100 recorded
 * levels and the truncation note on the file record. Tests of a single function go through
 * only_function, which returns a reference into the ParseResult, so they keep that result in a
 * named variable.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parsers/python/python_function_info.hpp"
#include "python_test_support.hpp"
#include "support/param_names.hpp"
#include "support/exact_json.hpp"

namespace vantrel::ingest::python {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using tessel::testing::IsExactJson;
using testing::only_named;
using testing::parse_python;
using testing::qualified_names;

// Builds an expected parameter; a "{}" passed for the type or the default value means that it is
// absent.
ParsedParameter param(std::string name, std::optional<std::string> type = std::nullopt,
                      std::optional<std::string> default_value = std::nullopt,
                      ParameterKind kind = ParameterKind::positional) {
  return ParsedParameter{std::move(name), std::move(type), std::move(default_value), kind};
}

// The reference points into the result, so calling this on a temporary would leave it dangling.
// EXPECT_EQ is used because the ASSERT macros need a function returning void. After a failed count
// the caller still gets a valid object: the first function, or an empty static one when there is
// none.
const ParsedFunction& only_function(const ParseResult& result) {
  EXPECT_EQ(result.functions.size(), 1u);
  static const ParsedFunction none{};
  return result.functions.empty() ? none : result.functions.front();
}

struct ParameterCase {
  const char* source;
  std::vector<ParsedParameter> parameters;
};

void PrintTo(const ParameterCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.source); }

class PythonParameterTest : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(PythonParameterTest, Reads) {
  const ParseResult result = parse_python(GetParam().source);
  const ParsedFunction& f = only_function(result);
  EXPECT_EQ(f.parameters, GetParam().parameters) << GetParam().source;
  // The count covers the recorded parameters, so a dropped self or cls is not in it.
  EXPECT_EQ(f.param_count, GetParam().parameters.size());
}

// Leading self and cls are dropped in plain functions as well as in methods, even with a type or a
// default. The "/" and "*" separators give no entry, and a parameter after "*" keeps the
// positional kind. Untyped *args and **kw get their own kinds under names without stars; the case
// with typed ones expects an empty list.
INSTANTIATE_TEST_SUITE_P(
    Parameters, PythonParameterTest,
    ::testing::Values(
        ParameterCase{"class C:\n    def m(self, a, b: int = 2, *args, c, **kw):\n        pass\n",
                      {param("a"), param("b", "int", "2"), param("args", {}, {}, ParameterKind::variadic), param("c"),
                       param("kw", {}, {}, ParameterKind::kw_variadic)}},
        ParameterCase{"def f(cls, /, x, *, y=None):\n    pass\n", {param("x"), param("y", {}, "None")}},
        ParameterCase{"def f(*args: int, **kw: str):\n    pass\n", {}},
        ParameterCase{"def f(self: Self, cls=1, x: list[int] | None = None):\n    pass\n",
                      {param("x", "list[int] | None", "None")}},
        ParameterCase{"def f(*, key: str):\n    pass\n", {param("key", "str")}},
        ParameterCase{"def f():\n    pass\n", {}}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.source); });

TEST(PythonFunctionInfo, HeaderFields) {
  const ParseResult result = parse_python(
      "\n"
      "async def fetch[T](url: str) -> bytes:  # header comment\n"
      "    \"\"\"Fetch it.\"\"\"\n"
      "    return await get(url)\n");
  const ParsedFunction& f = only_function(result);
  EXPECT_EQ(f.name, "fetch");
  EXPECT_EQ(f.qualified_name, "proj.m.fetch");
  EXPECT_EQ(f.visibility, "public");
  EXPECT_TRUE(f.is_async);
  EXPECT_FALSE(f.is_method);
  // The header parts are joined by single spaces, which puts one before "[T]" and before "("
  // although the source has none. The closing colon and the comment are left out.
  EXPECT_EQ(f.signature, "async def fetch [T] (url: str) -> bytes");
  EXPECT_EQ(f.return_type, "bytes");
  EXPECT_EQ(f.type_parameters, "T");
  EXPECT_EQ(f.docstring, "Fetch it.");
  EXPECT_EQ(f.file_path, "m.py");
  EXPECT_EQ(f.line_number, 2u);
  EXPECT_EQ(f.end_line, 4u);
  EXPECT_EQ(f.branch_count, 0u);
  EXPECT_EQ(f.max_nesting, 0u);
  EXPECT_EQ(f.is_recursive, false);
  EXPECT_THAT(f.decorators, IsEmpty());
  // A module-level function without decorators has neither flags nor a parent scope; being async
  // shows in its own member, not here.
  EXPECT_TRUE(f.extra.empty()) << f.extra;
  EXPECT_THAT(f.procedures, IsEmpty());
}

struct SignatureCase {
  const char* source;
  const char* signature;
  std::optional<std::string> return_type;
  bool is_async;
};

void PrintTo(const SignatureCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.source); }

class PythonSignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(PythonSignatureTest, Reads) {
  const ParseResult result = parse_python(GetParam().source);
  const ParsedFunction& f = only_function(result);
  EXPECT_EQ(f.signature, GetParam().signature);
  EXPECT_EQ(f.return_type, GetParam().return_type);
  EXPECT_EQ(f.is_async, GetParam().is_async);
}

// Text inside the parentheses is copied as written, so the line break and indentation of a
// two-line parameter list survive. The signature ends before the colon even when the body follows
// on the same line. The return type is the text after the arrow.
INSTANTIATE_TEST_SUITE_P(
    Signatures, PythonSignatureTest,
    ::testing::Values(SignatureCase{"async def run():\n    pass\n", "async def run ()", std::nullopt, true},
                      SignatureCase{"def f(a,\n      b) -> None:\n    pass\n", "def f (a,\n      b) -> None", "None",
                                    false},
                      SignatureCase{"def f(x):  # why\n    # body comment\n    pass\n", "def f (x)", std::nullopt, false},
                      SignatureCase{"def f(x) -> dict[str, int]: return {}\n", "def f (x) -> dict[str, int]",
                                    "dict[str, int]", false}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.source); });

struct MetricsCase {
  const char* source;
  std::uint32_t branches;
  std::uint32_t nesting;
};

void PrintTo(const MetricsCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.source); }

class PythonMetricsTest : public ::testing::TestWithParam<MetricsCase> {};

TEST_P(PythonMetricsTest, CountsBranchesOfTheBodyOnly) {
  const ParseResult result = parse_python(GetParam().source);
  // The first case also defines a nested g, so more than one function is allowed; the outer f is
  // recorded first and is the one measured.
  ASSERT_FALSE(result.functions.empty());
  EXPECT_EQ(result.functions[0].branch_count, GetParam().branches) << GetParam().source;
  EXPECT_EQ(result.functions[0].max_nesting, GetParam().nesting) << GetParam().source;
}

// In the first case the for and the if inside it give 2 branches and nesting 2, and the if in g is
// left to g. The second has if, and, elif, or, while and a conditional expression, which makes 6.
// The third expects 3 from two except clauses, a match with one case and a conditional inside a
// lambda, so not all of these count; nesting 1 means that no counted branch sits inside another.
INSTANTIATE_TEST_SUITE_P(
    Metrics, PythonMetricsTest,
    ::testing::Values(
        MetricsCase{"def f(xs):\n    for x in xs:\n        if x:\n            pass\n"
                    "    def g():\n        if y:\n            pass\n",
                    2, 2},
        MetricsCase{"def f(a, b):\n    if a and b:\n        pass\n    elif a or b:\n        pass\n"
                    "    while a:\n        a = 1 if b else 2\n",
                    // the elif clause sits inside the if statement, its "or" one level deeper
                    6, 3},
        MetricsCase{"def f():\n    try:\n        pass\n    except A:\n        pass\n    except B:\n        pass\n"
                    "    match x:\n        case 1:\n            pass\n    g = lambda: a if b else c\n",
                    3, 1}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.source); });

TEST(PythonFunctionInfo, RecursionThroughTheBareNameOrSelf) {
  const ParseResult result = parse_python(
      "def fact(n):\n    return n * fact(n - 1)\n"
      "class T:\n    def walk(self):\n        self.walk()\n    def other(self):\n        obj.other()\n");
  EXPECT_EQ(only_named(result.functions, "proj.m.fact").is_recursive, true);
  EXPECT_EQ(only_named(result.functions, "proj.m.T.walk").is_recursive, true);
  // A call of the same method name on another object is not recursion; walk qualifies because its
  // receiver is self.
  EXPECT_EQ(only_named(result.functions, "proj.m.T.other").is_recursive, false);
}

TEST(PythonFunctionInfo, FunctionReferencesSortedAndDistinct) {
  const ParseResult result = parse_python(
      "def f():\n    g(zeta, alpha, alpha)\n    map(alpha, x)\n    Thread(target=worker, daemon=True)\n");
  const ParsedFunction& f = only_function(result);
  std::vector<std::pair<std::string, std::uint32_t>> refs;
  for (const FunctionRef& ref : f.function_refs) refs.emplace_back(ref.name, ref.line);
  EXPECT_THAT(refs, ElementsAre(std::make_pair("alpha", 2u), std::make_pair("alpha", 3u), std::make_pair("worker", 4u),
                                std::make_pair("zeta", 2u)));
}

struct FlagsCase {
  std::vector<std::string> decorators;
  // The expected flags in the order of the decorators; the views refer to string literals, so they
  // stay valid.
  std::vector<std::string_view> flags;
};

void PrintTo(const FlagsCase& c, std::ostream* os) { for (const auto& d : c.decorators) *os << '@' << d << ' '; }

class PythonDecoratorFlagsTest : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(PythonDecoratorFlagsTest, Maps) { EXPECT_EQ(decorator_flags(GetParam().decorators), GetParam().flags); }

// The last dotted part decides, and empty parentheses after it are allowed: "property()" and
// "a.b.property" both give is_property. Flags are not made distinct here, so is_property appears
// twice in the second case. A trailing dot, a leading space or a known name used as an argument
// gives no flag.
INSTANTIATE_TEST_SUITE_P(
    Flags, PythonDecoratorFlagsTest,
    ::testing::Values(
        FlagsCase{{"staticmethod", "abc.abstractmethod", "functools.wraps(fn)", "x.setter", "typing.overload"},
                  {"is_static", "is_abstract", "is_overload"}},
        FlagsCase{{"property()", "classmethod", "a.b.property"}, {"is_property", "is_classmethod", "is_property"}},
        FlagsCase{{"property.", " property", "deco(staticmethod)", ""}, {}}),
    [](const auto& info) {
      // The separator is added only once the name has some text, so it does not start with
      // "_and_".
      std::string name = info.param.decorators.empty() ? "undecorated" : "";
      for (const auto& d : info.param.decorators) name += (name.empty() ? "" : "_and_") + d;
      return tessel::test_support::gtest_name(name);
    });

TEST(PythonFunctionInfo, LaterFlagOfTheSameKeyReplacesNothingButStaysTrue) {
  const ParseResult result =
      parse_python("class C:\n    @property\n    @abc.abstractmethod\n    @property\n    def p(self):\n        pass\n");
  const ParsedFunction& p = only_function(result);
  // The two @property lines yield the flag twice, but extra is keyed by name and ends up with one
  // entry, while the decorator list below keeps both.
  EXPECT_EQ(p.extra, (ExtraProperties{{"is_abstract", true}, {"is_property", true}}));
  EXPECT_THAT(p.decorators, ElementsAre("property", "abc.abstractmethod", "property"));
}

TEST(PythonNestedFunctions, ScopesDepthsAndClassesInsideFunctions) {
  const ParseResult result = parse_python(
      "def outer():\n"
      "    def inner():\n"
      "        def deepest():\n"
      "            pass\n"
      "    class K:\n"
      "        def method(self):\n"
      "            pass\n");
  // A function precedes those nested in it, and the order otherwise follows the source; the
  // indexes below rely on this.
  EXPECT_THAT(qualified_names(result.functions), ElementsAre("proj.m.outer", "proj.m.outer.inner",
                                                             "proj.m.outer.inner.deepest", "proj.m.outer.K.method"));
  // A class inside a function gets no record of its own; it shows up just as a part of its
  // methods' names and scope.
  EXPECT_THAT(result.classes, IsEmpty());
  // Goes through std::uint64_t to build an unsigned JSON number for the exact comparison.
  const auto depth = [](std::uint32_t d) { return nlohmann::json(std::uint64_t{d}); };
  EXPECT_TRUE(result.functions[0].extra.empty()) << result.functions[0].extra;
  EXPECT_THAT(result.functions[1].extra,
              IsExactJson(ExtraProperties{{"parent_scope", "proj.m.outer"}, {"nesting_depth", depth(1)}}));
  EXPECT_THAT(result.functions[2].extra,
              IsExactJson(ExtraProperties{{"parent_scope", "proj.m.outer.inner"}, {"nesting_depth", depth(2)}}));
  const ParsedFunction& method = result.functions[3];
  // The class is the parent scope but adds no level: the method sits inside one function, outer,
  // so its depth is 1.
  EXPECT_THAT(method.extra,
              IsExactJson(ExtraProperties{{"parent_scope", "proj.m.outer.K"}, {"nesting_depth", depth(1)}}));
  EXPECT_FALSE(method.is_method);
  // the receiver is dropped whatever the method flag says
  EXPECT_THAT(method.parameters, IsEmpty());
}

TEST(PythonNestedFunctions, ClassesInsideFunctionsDecoratedOrNot) {
  const ParseResult result = parse_python(
      "def outer():\n"
      "    @register(early())\n"
      "    class K:\n"
      "        hidden = in_decorated_class()\n"
      "        def m(self):\n"
      "            pass\n"
      "    class L:\n"
      "        shown = in_plain_class()\n"
      "        def n(self):\n"
      "            def deep():\n"
      "                pass\n"
      "    after()\n");
  EXPECT_THAT(qualified_names(result.functions),
              ElementsAre("proj.m.outer", "proj.m.outer.K.m", "proj.m.outer.L.n", "proj.m.outer.L.n.deep"));
  std::vector<std::string> targets;
  for (const CallSite& call : result.functions[0].calls) targets.push_back(call.target);
  // Calls in the body of the plain class L are credited to outer. The decorated class K
  // contributes nothing, neither the calls in its decorator nor in_decorated_class() in its body.
  EXPECT_THAT(targets, ElementsAre("in_plain_class", "after"));
  const auto depth = [](std::uint32_t d) { return nlohmann::json(std::uint64_t{d}); };
  EXPECT_THAT(result.functions[1].extra,
              IsExactJson(ExtraProperties{{"parent_scope", "proj.m.outer.K"}, {"nesting_depth", depth(1)}}));
  // The enclosing functions are outer and n, which gives 2; L lies between them without counting.
  EXPECT_THAT(result.functions[3].extra,
              IsExactJson(ExtraProperties{{"parent_scope", "proj.m.outer.L.n"}, {"nesting_depth", depth(2)}}));
}

TEST(PythonNestedFunctions, RepeatedNestedNamesGetTheirLine) {
  const ParseResult result = parse_python(
      "def outer(a):\n"
      "    if a:\n"
      "        def h():\n"
      "            pass\n"
      "    else:\n"
      "        def h():\n"
      "            pass\n"
      "def top():\n    pass\n"
      "def top():\n    pass\n");
  EXPECT_THAT(qualified_names(result.functions),
              ElementsAre("proj.m.outer", "proj.m.outer.h", "proj.m.outer.h#6", "proj.m.top", "proj.m.top"));
}

struct DeepNestingCase {
  int levels;
  int indent;  // spaces added per level
};
void PrintTo(const DeepNestingCase& c, std::ostream* out) { *out << c.levels << " levels by " << c.indent; }

class PythonDeepNesting : public ::testing::TestWithParam<DeepNestingCase> {};

// Far deeper than any file the interpreter accepts: the walk must neither crash nor record past its bound, it
// keeps the outermost 100 levels whatever the depth, and the file record says where it stopped.
TEST_P(PythonDeepNesting, KeepsTheOutermostLevelsAndRecordsTheTruncation) {
  const auto [levels, indent] = GetParam();
  std::string source;
  for (int i = 0; i < levels; ++i) {
    source += std::string(static_cast<std::size_t>(i * indent), ' ') + "def f" + std::to_string(i) + "():\n";
  }
  source += std::string(static_cast<std::size_t>(levels * indent), ' ') + "pass\n";
  const ParseResult result = parse_python(source);
  ASSERT_EQ(result.files.size(), 1u);
  std::vector<std::string> expected;
  std::string name = "proj.m";
  // The += changes name and hands it on for copying, so each entry extends the one before:
  // proj.m.f0, then proj.m.f0.f1.
  for (int i = 0; i < 100; ++i) expected.push_back(name += ".f" + std::to_string(i));
  EXPECT_EQ(qualified_names(result.functions), expected);
  EXPECT_EQ(result.files[0].truncation,
            "definitions nested deeper than 100 levels were not recorded (first at line 101)");
}

// 101 is the smallest depth that exceeds the limit. Running 300 levels with both indents shows
// that the limit depends on levels and not on columns.
INSTANTIATE_TEST_SUITE_P(Depths, PythonDeepNesting,
                         ::testing::Values(DeepNestingCase{101, 4}, DeepNestingCase{300, 4}, DeepNestingCase{300, 1}),
                         [](const auto& info) {
                           return std::to_string(info.param.levels) + "_by_" + std::to_string(info.param.indent);
                         });

// Deeper still, the grammar's own tree no longer holds the outer levels (they end up in an error node), so
// the kept levels are the first 100 that the tree does nest; the file record still says that levels were lost.
TEST(PythonNestedFunctions, NestingTheGrammarCannotHoldIsStillMarkedOnTheFile) {
  std::string source;
  for (int i = 0; i < 2000; ++i) source += std::string(static_cast<std::size_t>(i * 4), ' ') + "def f" + std::to_string(i) + "():\n";
  // The 8000 spaces are 2000 levels of 4, one level deeper than the last def.
  source += std::string(8000, ' ') + "pass\n";
  const ParseResult result = parse_python(source);
  ASSERT_EQ(result.files.size(), 1u);
  // The number of functions is checked but not their names, since the kept levels need not start
  // at f0. For the same reason the note is matched below without its line number.
  EXPECT_EQ(result.functions.size(), 100u);
  ASSERT_TRUE(result.files[0].truncation.has_value());
  EXPECT_TRUE(result.files[0].truncation->starts_with("definitions nested deeper than 100 levels were not recorded"));
  // A second parse of the same source must give an equal result, even for a tree with errors.
  EXPECT_EQ(parse_python(source), result);
}

// The other side of the limit: exactly 100 levels are all recorded and leave no note, whereas 101
// levels do.
TEST(PythonNestedFunctions, HundredLevelsAreNoTruncation) {
  std::string source;
  for (int i = 0; i < 100; ++i) source += std::string(static_cast<std::size_t>(i), ' ') + "def f" + std::to_string(i) + "():\n";
  source += std::string(100, ' ') + "pass\n";
  const ParseResult result = parse_python(source);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.functions.size(), 100u);
  EXPECT_EQ(result.files[0].truncation, std::nullopt);
}

TEST(PythonNestedFunctions, DeepExpressionsDoNotExhaustTheStack) {
  const std::string nested = std::string(20000, '(') + "x" + std::string(20000, ')');
  // The import stands after the deep expression, so finding it proves that the walk got past the
  // 20000 parentheses and went on. It also shows that an import inside a function is listed on the
  // file.
  const ParseResult result = parse_python("def f():\n    g(" + nested + ")\n    import os\n");
  ASSERT_EQ(result.files.size(), 1u);
  ASSERT_EQ(result.functions.size(), 1u);
  EXPECT_THAT(result.files[0].imports, ElementsAre("os"));
}

}  // namespace
}  // namespace vantrel::ingest::python
