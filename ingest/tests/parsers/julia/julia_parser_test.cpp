/*
 * Checks what JuliaParser reads out of Julia source held in string literals. Every test hands its
 * text to parse_julia, which builds a fresh parser, and then compares the returned records with
 * expected lists, so no state passes from one test to the next. Small helpers flatten records into
 * strings, which lets a whole list be compared at once, order and duplicates included.
 * Table-driven suites cover argument types, returned kinds, imported functions, function forms and
 * file flags; single tests cover signatures, constants, types and fields. The last two feed deeply
 * nested input to a parse run on a small stack.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parsers/julia/julia_parser.hpp"
#include "parsers/records/extra_properties.hpp"
#include "parsers/shared/record_lookup.hpp"
#include "parsers/shared/small_stack.hpp"

namespace vantrel::ingest::julia {
namespace {

using vantrel::ingest::testing::only_named;
using vantrel::ingest::testing::qualified_names;
using vantrel::ingest::testing::relation_rows;

// The path and the root decide the qualified names: root "/w/pkg" with path "/w/pkg/src/m.jl"
// gives the prefix "pkg.src.m", which nearly every expected name below starts with. Changing the
// default path breaks those expectations, while a test that passes its own path gets another
// prefix.
ParseResult parse_julia(std::string_view source, const char* path = "/w/pkg/src/m.jl") {
  return JuliaParser().parse_text(path, "/w/pkg", source);
}

// Keeps the order of the recorded calls and repeats a target called twice, so an expected list
// checks the order and number of calls as well as their names.
std::vector<std::string> call_targets(const ParsedFunction& function) {
  std::vector<std::string> targets;
  for (const CallSite& call : function.calls) targets.push_back(call.target);
  return targets;
}

// One row per parameter, as name:type=default, with "-" where the type or the default is absent
// and " variadic" added at the end. For example `xs::Int...` becomes "xs:Int=- variadic", and
// `level=1` becomes "level:-=1".
std::vector<std::string> parameter_rows(const ParsedFunction& function) {
  std::vector<std::string> rows;
  for (const ParsedParameter& p : function.parameters) {
    rows.push_back(p.name + ":" + p.type_annotation.value_or("-") + "=" + p.default_value.value_or("-") +
                   (p.kind == ParameterKind::variadic ? " variadic" : ""));
  }
  return rows;
}

// The types a call's positional arguments are stated to have: those of the caller's own typed parameters that
// the argument names, of the literals, tuples, ranges, arrays, types and constructions it writes, of the locals
// bound once to such a value; empty for any other argument, none at all when no argument's type is told.
struct StatedTypesCase {
  std::string source;
  // An empty inner list means that no argument of that call has a known type, while "" inside a
  // list holds the place of one unknown argument among known ones. So `g(xs, n)` with untyped
  // parameters expects {{}}, one call with nothing told, and `g(w.values, 1; scale = w)` expects
  // {{"", "Int"}}, where the keyword argument takes no place.
  std::vector<std::vector<std::string>> types;  // per call, in order
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. Printing through PrintToString escapes the newlines, which keeps a multi-line
// source on one line of the failure output.
void PrintTo(const StatedTypesCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.source); }

class JuliaStatedArgumentTypes : public ::testing::TestWithParam<StatedTypesCase> {};
TEST_P(JuliaStatedArgumentTypes, ComeFromTheCallersTypedParameters) {
  const ParseResult result = parse_julia(GetParam().source);
  // An ASSERT, since the loop below indexes functions[0], which would be undefined on an empty
  // list. It also means each source in this suite must define exactly one function.
  ASSERT_EQ(result.functions.size(), 1u);
  std::vector<std::vector<std::string>> types;
  for (const CallSite& call : result.functions[0].calls) types.push_back(call.argument_types);
  EXPECT_EQ(types, GetParam().types);
}
// Calls are listed from the outside in, then left to right: `g(h(w), w)` gives g's types {"h()",
// "Weights"} first and h's {"Weights"} second. A tuple names its element kind only when all
// elements share it, so (1:k, 1:k) is "Tuple{UnitRange}" but (k, 1) is "Tuple". In a slice each
// range or colon keeps a dimension and each integer drops one: Z[:, 1] is a "Vector", while Z[1,
// 2] is a single element and stays "".
INSTANTIATE_TEST_SUITE_P(
    Calls, JuliaStatedArgumentTypes,
    ::testing::Values(
        StatedTypesCase{"f(io::IO, w::Base.Weights{Float64}, xs) = show(io, w, xs)\n", {{"IO", "Weights", ""}}},
        StatedTypesCase{"f(xs, n) = g(xs, n)\n", {{}}},
        StatedTypesCase{"f(w::Weights) = g(w.values, 1; scale = w)\n", {{"", "Int"}}},
        // a call's value is marked with the function's name, for the tree's functions to tell its kind
        StatedTypesCase{"function f(w::Weights)\n  g(h(w), w)\nend\n", {{"h()", "Weights"}, {"Weights"}}},
        StatedTypesCase{"f(x) = g((h(x), h(x)), h(x))\n", {{"Tuple{h()}", "h()"}, {}, {}, {}}},
        // literals, tuples (with the one kind of their elements), ranges, arrays and symbols
        StatedTypesCase{"f(k) = g(1, 2.0, 1f0, \"s\", 'c', :a, true, nothing)\n",
                        {{"Int", "Float64", "Float32", "String", "Char", "Symbol", "Bool", "Nothing"}}},
        StatedTypesCase{"f(k) = g((1:k, 1:k), (k, 1), (a = 1,), 1:k, 0:0.5:2, [1, 2], [1 2; 3 4])\n",
                        {{"Tuple{UnitRange}", "Tuple", "NamedTuple", "UnitRange", "AbstractRange", "Vector", "Matrix"}}},
        StatedTypesCase{"f(levels::NTuple{2,UnitRange{Int}}, xs::Int...) = g(levels, xs)\n",
                        {{"Tuple{UnitRange}", "Tuple"}}},
        // a type's own value: a library type's name, a `where` parameter; a name the body binds is its value
        StatedTypesCase{"f(x::T) where {T<:Real} = g(x, Int, T, Vector)\n", {{"T", "Type", "Type", "Type"}}},
        StatedTypesCase{"function f(x)\n  Int = 3\n  g(Int)\nend\n", {{"Int"}}},
        // constructions, `Val` of a symbol, and what Julia's own array and size functions give
        StatedTypesCase{"f(w) = g(Weights(w), Vector{Float64}(undef, 2), Array{Int,3}(undef, 1, 1, 1), Val(:none))\n",
                        {{"Weights", "Vector", "Array", "Val{:none}"}, {}, {"Symbol"}}},
        StatedTypesCase{"f(x) = g(sort!(unique(x)), length(x), default_rng())\n",
                        {{"AbstractArray", "Int", "AbstractRNG"}, {"Vector"}, {}, {}, {}}},
        // views and slices of an array the caller types keep the dimensions their indices keep
        StatedTypesCase{"function f(Z::AbstractMatrix, p::Int)\n  z = view(Z, :, 1)\n  m = view(Z, :, 2:p)\n"
                        "  g(z, m, Z[:, 1], Z[1, 2], @view(Z[1:2, :]))\nend\n",
                        {{"AbstractMatrix", "", "Int"}, {"AbstractMatrix", "", "UnitRange"},
                         {"AbstractVector", "AbstractMatrix", "Vector", "", "AbstractMatrix"}}},
        // a local bound more than once, or otherwise than by `name = value`, states nothing
        StatedTypesCase{"function f(n)\n  a = 1:n\n  a = [1]\n  for b in 1:n end\n  (c, d) = (1, 2)\n"
                        "  e = 1\n  e += 1\n  g(a, b, c, e)\nend\n",
                        {{}}},
        // a `do` block is the first argument
        StatedTypesCase{"f(n::Int) = g(n) do x\n  x\nend\n", {{"", "Int"}}}));

// The kind of the values a function gives: its declared return type's, else the kind its last expression and
// every `return` agree on (a `return` of a closure or a `do` block is that one's); none where they disagree,
// where one tells nothing, or where the declared type is a `where` parameter or a union.
struct ReturnedKindCase {
  std::string source;
  // Empty when no kind can be told. A kind ending in "()" names the function whose result is
  // passed on, so `f(x) = g(x)` gives "g()".
  std::string kind;
};
void PrintTo(const ReturnedKindCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.source); }

class JuliaReturnedKind : public ::testing::TestWithParam<ReturnedKindCase> {};
TEST_P(JuliaReturnedKind, IsDeclaredOrAgreedOn) {
  const ParseResult result = parse_julia(GetParam().source);
  ASSERT_EQ(result.functions.size(), 1u);
  EXPECT_EQ(result.functions[0].returned_kind, GetParam().kind);
}
INSTANTIATE_TEST_SUITE_P(
    Returns, JuliaReturnedKind,
    ::testing::Values(
        ReturnedKindCase{"f(x)::Int = g(x)\n", "Int"},
        ReturnedKindCase{"function f(n)::UnitRange{Int}\n  1:n\nend\n", "UnitRange"},
        ReturnedKindCase{"f(x::T)::T where {T} = x\n", ""},
        ReturnedKindCase{"f(x)::Union{Int,Nothing} = x\n", ""},
        ReturnedKindCase{"f(v) = Weights(v)\n", "Weights"},
        ReturnedKindCase{"f(x) = g(x)\n", "g()"},
        ReturnedKindCase{"f(x) = x\n", ""},
        ReturnedKindCase{"f(x) = ((a, b) = extrema(x); a:b)\n", "UnitRange"},
        ReturnedKindCase{"function f(n)\n  if n > 0\n    return 1\n  end\n  0\nend\n", "Int"},
        ReturnedKindCase{"function f(n)\n  if n > 0\n    return 1.0\n  end\n  0\nend\n", ""},
        ReturnedKindCase{"function f(n)\n  w = Weights(n)\n  return w\n  # done\nend\n", "Weights"},
        ReturnedKindCase{"function f(n)\n  map(n) do x\n    return 1.0\n  end\n  0\nend\n", "Int"},
        ReturnedKindCase{"function f(n)\n  return\nend\n", "Nothing"},
        ReturnedKindCase{"function f(n)\n  for i in 1:n end\nend\n", ""}));

// The functions a file imports by name from another module, which its own definitions of those names extend:
// the names after a colon, never a module a statement names (those stay among the file's imports).
struct ImportedFunctionsCase {
  std::string source;
  std::vector<std::string> modules;
  std::vector<std::string> functions;
};
void PrintTo(const ImportedFunctionsCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.source); }

class JuliaImportedFunctions : public ::testing::TestWithParam<ImportedFunctionsCase> {};
TEST_P(JuliaImportedFunctions, AreTheNamesAfterTheColon) {
  const ParseResult parsed = parse_julia(GetParam().source);
  const ParsedFile& file = parsed.files.at(0);
  // Comparing both lists as one pair shows them together in a failure, which makes it plain when a
  // name has landed in the wrong list.
  EXPECT_EQ(std::pair(file.imports, file.imported_functions), std::pair(GetParam().modules, GetParam().functions));
}
// The colon decides: `import Base: show` puts "show" among the functions and "Base" among the
// modules, whereas `import Base.show` has no colon and stays whole, as "Base.show", among the
// modules. An alias is dropped in favour of the module's real name, and an included file path
// joins the same list as the modules.
INSTANTIATE_TEST_SUITE_P(
    Imports, JuliaImportedFunctions,
    ::testing::Values(
        ImportedFunctionsCase{"import Statistics: mean, var\n", {"Statistics"}, {"mean", "var"}},
        ImportedFunctionsCase{"module M\nusing LinearAlgebra: dot\nend\n", {"LinearAlgebra"}, {"dot"}},
        ImportedFunctionsCase{"import Base: +, show\n", {"Base"}, {"+", "show"}},
        ImportedFunctionsCase{"using Statistics, LinearAlgebra\nimport Base.show\n",
                              {"Statistics", "LinearAlgebra", "Base.show"}, {}},
        ImportedFunctionsCase{"import DataAPI as D\ninclude(\"a.jl\")\n", {"DataAPI", "a.jl"}, {}}));

// The signature text stops before the body and keeps the return type and the `where` clause,
// although both are also stored in fields of their own. Lines count from 1 and the range takes in
// the closing `end`, hence 1 to 3.
TEST(JuliaParser, LongFormSignature) {
  const ParseResult result = parse_julia("function area(r::Float64)::Float64 where T\n  pi * r^2\nend\n");
  const ParsedFunction& f = only_named(result.functions, "pkg.src.m.area");
  EXPECT_EQ(parameter_rows(f), std::vector<std::string>{"r:Float64=-"});
  EXPECT_EQ(f.return_type, "Float64");
  EXPECT_EQ(f.type_parameters, "T");
  EXPECT_EQ(f.signature, "function area(r::Float64)::Float64 where T");
  EXPECT_EQ(f.line_number, 1u);
  EXPECT_EQ(f.end_line, 3u);
}

// Keyword parameters after the semicolon are listed and counted like positional ones, so the count
// is 4. A default is kept as source text: the string default of `tag` still has its quotes.
TEST(JuliaParser, ParameterKinds) {
  const ParseResult result = parse_julia("function log_all(a, xs::Int...; level=1, tag::String=\"t\")\nend\n");
  EXPECT_EQ(parameter_rows(result.functions.at(0)),
            (std::vector<std::string>{"a:-=-", "xs:Int=- variadic", "level:-=1", "tag:String=\"t\""}));
  EXPECT_EQ(result.functions.at(0).param_count, 4u);
}

// A parameter the body does not name (`::Type{T}`) holds its place: the arguments after it are counted and
// typed in their own places.
TEST(JuliaParser, UnnamedParametersKeepTheirPlace) {
  const ParseResult result = parse_julia("zeros_of(::Type{T}, n::Int, ::Nothing) where {T} = zeros(T, n)\n");
  EXPECT_EQ(parameter_rows(result.functions.at(0)),
            (std::vector<std::string>{":Type{T}=-", "n:Int=-", ":Nothing=-"}));
  EXPECT_EQ(result.functions.at(0).param_count, 3u);
}

// The name becomes part of the GoogleTest test name through the lambda that ends the
// instantiation, so it must be unique in the suite and hold only letters, digits and underscores.
struct FunctionCase {
  std::string name;
  std::string source;
  std::vector<std::string> functions;
  std::vector<std::string> calls;  // of the first function
};
void PrintTo(const FunctionCase& c, std::ostream* os) { *os << c.name; }

class JuliaFunctions : public ::testing::TestWithParam<FunctionCase> {};

TEST_P(JuliaFunctions, NamesAndCalls) {
  const ParseResult result = parse_julia(GetParam().source);
  ASSERT_EQ(qualified_names(result.functions), GetParam().functions);
  // Sources that define no function, such as the `let` block, have no calls to compare, and
  // without this check functions[0] would read past the end of an empty list.
  if (!result.functions.empty()) {
    EXPECT_EQ(call_targets(result.functions[0]), GetParam().calls);
  }
}

// A member call keeps at most the last two parts of its path: `obj.a.b(1)` gives "a.b". The
// broadcast `w.(4)` gives no target, and neither does an infix operator such as the `*` in `sq(x)
// * x`. In the eval loops only `h`, `k` and `j` have a name that is written out; names built by
// interpolation and `local_fn`, which is defined in the loop without `@eval`, are left out.
INSTANTIATE_TEST_SUITE_P(
    Forms, JuliaFunctions,
    ::testing::Values(
        FunctionCase{"short_form", "square(x) = sq(x) * x\n", {"pkg.src.m.square"}, {"sq"}},
        FunctionCase{"dotted_name", "Base.show(io::IO, p::Point) = print(io, p.x)\n", {"pkg.src.m.show"}, {"print"}},
        FunctionCase{"bare_name", "function foo end\n", {"pkg.src.m.foo"}, {}},
        FunctionCase{"quoted_operator_of_a_module",
                     "Base.:(==)(a::P, b::P) = a.x == b.x\nfunction Base.:<(a::P, b::P) end\n",
                     {"pkg.src.m.==", "pkg.src.m.<"}, {}},
        FunctionCase{"operator_is_skipped", "function +(a, b) end\n(f::Foo)(x) = 1\n", {}, {}},
        FunctionCase{"inner_function_owns_calls", "function f()\n  function g() h() end\n  k()\nend\n",
                     {"pkg.src.m.f"}, {"k"}},
        FunctionCase{"closures_belong_to_outer", "function f(xs)\n  map(x -> g(x), xs)\nend\n", {"pkg.src.m.f"},
                     {"map", "g"}},
        FunctionCase{"member_calls", "function f()\n  obj.a.b(1)\n  x.y(2)\n  @m z(3)\n  w.(4)\nend\n",
                     {"pkg.src.m.f"}, {"a.b", "x.y", "z"}},
        FunctionCase{"macro_wrapped", "@inline f(x) = x\n", {"pkg.src.m.f"}, {}},
        FunctionCase{"in_begin_and_if_blocks",
                     "begin\n f() = 1\nend\nif true\n g() = 2\nend\n@static if Sys.iswindows()\n h() = 3\n"
                     "elseif Sys.isapple()\n function i() end\nelse\n j(x) = x\nend\n",
                     {"pkg.src.m.f", "pkg.src.m.g", "pkg.src.m.h", "pkg.src.m.i", "pkg.src.m.j"}, {}},
        FunctionCase{"in_if_blocks_of_a_module", "module M\nif VERSION >= v\"1.6\"\n  k() = 1\nend\nend\n",
                     {"pkg.src.m.M.k"}, {}},
        FunctionCase{"let_block_is_local", "let\n l() = 2\nend\n", {}, {}},
        FunctionCase{"plain_assignments", "f = x -> x\nx = 1\n", {}, {}},
        FunctionCase{"where_parametric_methods",
                     "P{T}(x::T) where {T} = make(x)\nfunction P{T}() where T\nend\nf(x::T) where {T<:Real} = x\n",
                     {"pkg.src.m.P", "pkg.src.m.P", "pkg.src.m.f"}, {"make"}},
        // A method added to another module's parametric type is named by the type, as an unqualified one is.
        FunctionCase{"parametric_methods_of_a_module_type",
                     "Base.Array{T}(df::F) where {T} = make(df)\nBase.Matrix{T}(df::F) where {T} = T[]\n"
                     "Base.Vector{T}(df::F) where T = T[]\nfunction Base.Array{T}(df::F, n) where {T}\nend\n"
                     "Base.Array{T, N}(df::F) where {T, N} = T[]\n",
                     {"pkg.src.m.Array", "pkg.src.m.Matrix", "pkg.src.m.Vector", "pkg.src.m.Array",
                      "pkg.src.m.Array"},
                     {"make"}},
        FunctionCase{"macro_wrapped_inner_constructors",
                     "struct Foo\n  x::Int\n  @inline Foo(x) = new(x)\n  @inline function Foo()\n    new(0)\n  end\n"
                     "  @inline Base.@propagate_inbounds Foo(x, y) = new(x + y)\nend\n",
                     {"pkg.src.m.Foo", "pkg.src.m.Foo", "pkg.src.m.Foo"}, {"new"}},
        FunctionCase{"inner_constructors",
                     "struct Foo{T}\n  x::T\n  Foo{T}(x) where {T} = new(x)\n  function Foo()\n    new(0)\n  end\nend\n",
                     {"pkg.src.m.Foo", "pkg.src.m.Foo"}, {"new"}},
        FunctionCase{"eval_loops",
                     "for T in (Int, Float64)\n  @eval h(x::$T) = x\n  @eval begin\n    k(x::$T) = x\n  end\n"
                     "  @eval $(Symbol(:m, T))(x) = x\n  @eval Base.$op(x::$T) = x\n  local_fn(x) = x\n  for op in (:a, :b)\n"
                     "    @eval j(x::$T) = 1\n  end\nend\n",
                     {"pkg.src.m.h", "pkg.src.m.k", "pkg.src.m.j"}, {}}),
    [](const auto& info) { return info.param.name; });

// A string documents a definition only when it stands directly before it: the blank line after
// "apart" leaves `g` without a docstring. The nesting of 3 is the `if`, the `for` inside it and
// the ternary inside that. The `elseif` adds a fourth branch but no deeper level.
TEST(JuliaParser, RecursionMetricsAndDocstring) {
  const ParseResult result = parse_julia(
      "\"\"\"\nFactorial.\n@procedure: fact_proc\n\"\"\"\nfact(n) = n <= 1 ? 1 : n * fact(n - 1)\n"
      "\"apart\"\n\nfunction g(x)\n  if x\n    for i in 1:2\n      x ? 1 : 2\n    end\n  elseif x\n  end\n"
      "  h = y -> (y ? 1 : 2)\nend\n");
  const ParsedFunction& fact = only_named(result.functions, "pkg.src.m.fact");
  EXPECT_EQ(fact.is_recursive, true);
  EXPECT_EQ(fact.branch_count, 1u);
  EXPECT_EQ(fact.docstring, "Factorial.\n@procedure: fact_proc");
  EXPECT_EQ(fact.procedures, std::vector<std::string>{"fact_proc"});
  const ParsedFunction& g = only_named(result.functions, "pkg.src.m.g");
  EXPECT_EQ(g.docstring, std::nullopt);
  EXPECT_EQ(g.branch_count, 4u);  // if, for, ternary, elseif; the arrow function's ternary is its own
  EXPECT_EQ(g.max_nesting, 3u);
  EXPECT_EQ(g.is_recursive, false);
}

// Imports are not deduplicated: `using Foo`, `import Foo as F` and `using Foo: a, b` give three
// "Foo" entries. An include counts only with a non-empty string literal, so `include(path)` and
// `include("")` add nothing. The exported macro `@bar` is left out, and so are the constants of
// `const A1, B1 = 1, 2`. The nested module B is missing from the submodules but still shows in the
// qualified name of `f`.
TEST(JuliaParser, ModulesImportsExportsAndConstants) {
  const ParseResult result = parse_julia(
      "module A\nusing Foo, Bar.Baz\nimport Foo as F\nusing Foo: a, b\nusing .Local\nexport foo, @bar\n"
      "include(\"util.jl\")\ninclude(path)\ninclude(\"\")\nmodule B\nf(x) = x\nend\n"
      "const X = 1\nconst Y::Int = 2\nconst A1, B1 = 1, 2\nconst _Z = 3\nend\nmodule\nend\n");
  ASSERT_EQ(result.files.size(), 1u);
  const ParsedFile& file = result.files[0];
  EXPECT_EQ(file.submodules, std::vector<std::string>{"A"});
  EXPECT_EQ(file.imports, (std::vector<std::string>{"Foo", "Bar.Baz", "Foo", "Foo", ".Local", "util.jl"}));
  EXPECT_EQ(file.exports, std::vector<std::string>{"foo"});
  EXPECT_EQ(qualified_names(result.functions), std::vector<std::string>{"pkg.src.m.A.B.f"});
  // Must stop the test on a mismatch, because the checks below read the constants by index: 0 is
  // X, 1 is Y and 2 is _Z.
  ASSERT_EQ(qualified_names(result.constants),
            (std::vector<std::string>{"pkg.src.m.A.X", "pkg.src.m.A.Y", "pkg.src.m.A._Z"}));
  EXPECT_EQ(result.constants[0].value_preview, "1");
  EXPECT_EQ(result.constants[1].type_annotation, "Int");
  EXPECT_EQ(result.constants[2].visibility, "private");
}

// The names are spelled as UTF-8 bytes. A hex escape in C++ takes in every hex digit that follows
// it, so the character after the last byte must not be one; here it is a space or the closing
// quote.
TEST(JuliaParser, OperatorNamedConstants) {
  const ParseResult result = parse_julia("const \xe2\x8a\x97 = kron\nconst \xe2\x89\x88 = isapprox\n");  // ⊗ and ≈
  ASSERT_EQ(qualified_names(result.constants),
            (std::vector<std::string>{"pkg.src.m.\xe2\x8a\x97", "pkg.src.m.\xe2\x89\x88"}));
  EXPECT_EQ(result.constants[0].value_preview, "kron");
}

TEST(JuliaParser, ConstantPreviewCountsCharacters) {
  std::string value = "\"";
  for (int i = 0; i < 120; ++i) value += "\xc3\xa9";  // é
  value += "\"";
  const ParseResult result = parse_julia("const S = " + value + "\n");
  ASSERT_EQ(result.constants.size(), 1u);
  // The limit is 100 characters, not bytes: the opening quote takes 1 byte and the next 99 letters
  // take 2 each, 199 bytes in all. A cut after 100 bytes would keep the quote and 49 letters, 99
  // bytes, and then split the fiftieth letter in half.
  EXPECT_EQ(result.constants[0].value_preview, value.substr(0, 1 + 99 * 2));
}

// Classes and fields are read by index, in source order: class 2 is Point, 3 Counter, 4 K and 5
// _Hidden; field 1 is Point.y, 2 Counter.count and 3 Counter._cache. Adding a type or a field in
// the middle of the source shifts these numbers. A base loses its parameters, so
// `AbstractVector{T}` is stored as "AbstractVector", and a leading underscore makes a type or a
// field private.
TEST(JuliaParser, TypesFieldsAndRelations) {
  const ParseResult result = parse_julia(
      "abstract type AbstractShape end\nabstract type Number2 <: Number end\n"
      "\"A point.\"\nstruct Point{T<:Real} <: AbstractVector{T}\n  x\n  y::Float64\n  Point(x) = new(x, 0.0)\nend\n"
      "mutable struct Counter\n  count::Int = 0\n  _cache\nend\n\"doc\"\n@kwdef struct K\n  a = 1\nend\n"
      "struct _Hidden end\n");
  EXPECT_EQ(qualified_names(result.classes),
            (std::vector<std::string>{"pkg.src.m.AbstractShape", "pkg.src.m.Number2", "pkg.src.m.Point",
                                      "pkg.src.m.Counter", "pkg.src.m.K", "pkg.src.m._Hidden"}));
  EXPECT_EQ(result.classes[0].kind, "abstract_type");
  EXPECT_TRUE(result.classes[0].bases.empty());
  const ParsedClass& point = result.classes[2];
  EXPECT_EQ(point.kind, "struct");
  EXPECT_EQ(point.type_parameters, "{T<:Real}");
  EXPECT_EQ(point.bases, std::vector<std::string>{"AbstractVector"});
  EXPECT_EQ(point.docstring, "A point.");
  EXPECT_TRUE(point.extra.empty());
  EXPECT_TRUE(extra_flag(result.classes[3].extra, "is_mutable"));
  EXPECT_EQ(result.classes[4].docstring, std::nullopt);
  EXPECT_EQ(result.classes[5].visibility, "private");
  EXPECT_EQ(relation_rows(result), (std::vector<std::string>{"Number2 extends Number", "Point extends AbstractVector"}));
  EXPECT_EQ(qualified_names(result.fields),
            (std::vector<std::string>{"pkg.src.m.Point.x", "pkg.src.m.Point.y", "pkg.src.m.Counter.count",
                                      "pkg.src.m.Counter._cache", "pkg.src.m.K.a"}));
  EXPECT_EQ(result.fields[1].type, "Float64");
  EXPECT_EQ(result.fields[2].default_value, "0");
  EXPECT_EQ(result.fields[2].type, "Int");
  EXPECT_EQ(result.fields[3].visibility, "private");
  // The inner constructor is a method of the module, not a field.
  EXPECT_EQ(qualified_names(result.functions), std::vector<std::string>{"pkg.src.m.Point"});
}

struct FileCase {
  std::string name;
  std::string path;
  std::string source;
  bool is_test;
  std::uint32_t loc;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class JuliaFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(JuliaFiles, TestFlagAndLineCount) {
  const ParseResult result = parse_julia(GetParam().source, GetParam().path.c_str());
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].is_test, GetParam().is_test);
  // A final newline does not start another line: "x = 1\ny = 2" counts 2 lines with or without
  // one, and an empty source counts 0.
  EXPECT_EQ(result.files[0].loc, GetParam().loc);
  EXPECT_EQ(result.files[0].language, "julia");
}

// The file name decides the test flag: "runtests.jl" and a name ending in "_test" set it, but
// "myruntests.jl" does not, so a match on part of the name would fail here.
INSTANTIATE_TEST_SUITE_P(Names, JuliaFiles,
                         ::testing::Values(FileCase{"runtests", "/w/pkg/runtests.jl", "x = 1\ny = 2", true, 2},
                                           FileCase{"suffix", "/w/pkg/src/io_test.jl", "x = 1\ny = 2\n", true, 2},
                                           FileCase{"empty", "/w/pkg/src/m.jl", "", false, 0},
                                           FileCase{"runtests_prefix", "/w/pkg/src/myruntests.jl", "", false, 0}),
                         [](const auto& info) { return info.param.name; });

// Builds two separate depths: 20000 nested modules, closed again before `f` starts, and then 20000
// nested calls of `g` in its body. Since the modules are closed, the name is "pkg.src.m.f" with no
// M in it. The file is marked as truncated, yet `f` after the modules is still found and all 20000
// of its calls are recorded. A walk that used one stack frame per level would risk running out of
// stack here.
TEST(JuliaParser, DeepModulesAndExpressionsDoNotExhaustTheStack) {
  constexpr int kDepth = 20000;
  std::string source;
  for (int i = 0; i < kDepth; ++i) source += "module M\n";
  for (int i = 0; i < kDepth; ++i) source += "end\n";
  source += "function f(x)\n";
  for (int i = 0; i < kDepth; ++i) source += "g(";
  source += "x";
  for (int i = 0; i < kDepth; ++i) source += ")";
  source += "\nend\n";
  ParseResult result;
  // Only the parse runs on the small stack. The result lives outside the lambda so that the checks
  // can read it afterwards, and the ASSERTs stay out here because inside the lambda they would
  // return from the lambda alone and let the test go on.
  vantrel::ingest::testing::run_on_small_stack([&] { result = parse_julia(source); });
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_TRUE(result.files[0].truncation.has_value());
  ASSERT_EQ(qualified_names(result.functions), std::vector<std::string>{"pkg.src.m.f"});
  EXPECT_EQ(result.functions[0].calls.size(), static_cast<std::size_t>(kDepth));
}

// Arguments nested without end (tuples in tuples, views of views, a type of tuples of tuples) are read only so
// deep: the kind of the outer value is still told.
TEST(JuliaParser, DeepArgumentsDoNotExhaustTheStack) {
  constexpr int kDepth = 20000;
  std::string tuple = "1";
  std::string annotation = "Int";
  std::string view = "Z";
  // Each round wraps all three values once more: "1" becomes "(1,)" and then "((1,),)", "Int"
  // becomes "NTuple{1,Int}", and "Z" becomes "view(Z, :, 1)".
  for (int i = 0; i < kDepth; ++i) {
    tuple = "(" + tuple + ",)";
    annotation = "NTuple{1," + annotation + "}";
    view = "view(" + view + ", :, 1)";
  }
  const std::string source = "function f(Z::AbstractMatrix, t::" + annotation + ")\n  g(" + tuple + ", t, " + view +
                             ")\nend\n";
  ParseResult result;
  vantrel::ingest::testing::run_on_small_stack([&] { result = parse_julia(source); });
  ASSERT_EQ(result.functions.size(), 1u);
  ASSERT_FALSE(result.functions[0].calls.empty());
  // Outer calls come before the calls in their arguments, so calls[0] is `g` and the nested views
  // come after it. Its three places are the tuple, the parameter `t` and the outermost view.
  const std::vector<std::string>& kinds = result.functions[0].calls[0].argument_types;
  ASSERT_EQ(kinds.size(), 3u);
  // Compares only the start, since how much of the inner kind follows "Tuple" depends on how deep
  // the reading goes.
  EXPECT_TRUE(kinds[0].starts_with("Tuple")) << kinds[0];
  EXPECT_TRUE(kinds[1].starts_with("Tuple")) << kinds[1];
}

}  // namespace
}  // namespace vantrel::ingest::julia
