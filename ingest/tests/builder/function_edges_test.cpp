/*
 * Checks how names written in source become edges between parsed functions, for decorators and for
 * functions mentioned as values. The tests build small function lists, run a resolver over them
 * and compare the edges as text lines, so both the content and the order of the edges count. The
 * shared rule is that a name must lead to exactly one function visible from the place that uses
 * it; otherwise there is no edge. Later tests narrow the choice by kind, by qualified name and by
 * the imports of the caller's file.
 */
#include "builder/function_edges/function_edges.hpp"

#include <gtest/gtest.h>

#include "resolution_fixture.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::function_edges {
namespace {

using Strings = std::vector<std::string>;
using test_fixture::fn;

ParsedFunction decorated(std::string qualified_name, std::string file, Strings decorators) {
  ParsedFunction f = fn(std::move(qualified_name), std::move(file));
  f.decorators = std::move(decorators);
  return f;
}

ParsedFunction referencing(std::string qualified_name, std::string file, std::vector<NameRef> refs) {
  ParsedFunction f = fn(std::move(qualified_name), std::move(file));
  f.function_refs = std::move(refs);
  return f;
}

// The bracketed part is the decorator text as written, arguments and blanks included, so a case
// can tell the text kept on the edge from the name used for the lookup.
Strings lines(const std::vector<DecoratorEdge>& edges) {
  Strings out;
  for (const DecoratorEdge& e : edges) out.push_back(e.decorator + " -> " + e.function + " [" + e.decorator_name + "]");
  return out;
}

// The line is part of the text because it shows which of several mentions of one callee gave the
// edge.
Strings lines(const std::vector<FunctionRefEdge>& edges) {
  Strings out;
  for (const FunctionRefEdge& e : edges) out.push_back(e.caller + " -> " + e.callee + " @" + std::to_string(e.line));
  return out;
}

struct DecoratorCase {
  std::string name;
  std::vector<ParsedFunction> functions;  // the decorated function is the last one
  Strings expected;
};
// GoogleTest finds PrintTo through argument-dependent lookup, so it has to stay in the namespace
// of the case type. Without it a failure would print the raw bytes of the struct.
void PrintTo(const DecoratorCase& c, std::ostream* os) { *os << c.name; }
class Decorates : public ::testing::TestWithParam<DecoratorCase> {};

// The full list is passed in, so the helper functions in front are candidates as well as possible
// sources of edges; they carry no decorators and add no lines of their own.
TEST_P(Decorates, LinksOnlyAUniqueVisibleDecoratorFunction) {
  EXPECT_EQ(lines(resolve_decorators(GetParam().functions)), GetParam().expected);
}

// The lookup name is the text before the first parenthesis, trimmed, then cut to its last piece:
// "app.route(path)" is looked up as route, which a.py and b.py both define, so it gives nothing. A
// third argument of 1 to fn marks a nested function, which is visible within its own file only.
// Two decorators that reach the same function give one edge, with the text of the first: retry(3),
// not retry(5).
INSTANTIATE_TEST_SUITE_P(
    Cases, Decorates,
    ::testing::Values(
        DecoratorCase{"arguments kept in the name", {fn("m.cached", "m.py"), decorated("m.f", "m.py", {"cached(ttl=5)"})},
                      {"m.cached -> m.f [cached(ttl=5)]"}},
        DecoratorCase{"same decorator twice gives the first text",
                      {fn("m.retry", "m.py"), decorated("m.f", "m.py", {"retry(3)", "retry(5)"})},
                      {"m.retry -> m.f [retry(3)]"}},
        DecoratorCase{"two top level candidates give nothing",
                      {fn("a.route", "a.py"), fn("b.route", "b.py"), decorated("m.f", "m.py", {"app.route(path)"})},
                      {}},
        DecoratorCase{"nested decorator in the same file",
                      {fn("a.outer.wrap", "a.py", 1), decorated("a.f", "a.py", {"wrap"})},
                      {"a.outer.wrap -> a.f [wrap]"}},
        DecoratorCase{"nested decorator in another file is not seen",
                      {fn("a.outer.wrap", "a.py", 1), decorated("b.f", "b.py", {"wrap"})}, {}},
        DecoratorCase{"nested and top level of one name hide each other",
                      {fn("a.util", "a.py"), fn("a.outer.util", "a.py", 1), decorated("a.f", "a.py", {"util"})}, {}},
        DecoratorCase{"a function is not its own decorator", {decorated("m.f", "m.py", {"f"})}, {}},
        DecoratorCase{"empty name before the parenthesis is skipped",
                      {fn("m.x", "m.py"), decorated("m.f", "m.py", {"(x)"})}, {}},
        DecoratorCase{"rust path takes the part after the last double colon",
                      {fn("tracing::instrument", "lib.rs"), decorated("m::f", "m.rs", {"tracing::instrument"})},
                      {"tracing::instrument -> m::f [tracing::instrument]"}},
        DecoratorCase{"blanks around the name are trimmed",
                      {fn("m.retry", "m.py"), decorated("m.f", "m.py", {" retry (3)"})},
                      {"m.retry -> m.f [ retry (3)]"}},
        DecoratorCase{"an at sign stays part of the name",
                      {fn("m.retry", "m.py"), decorated("m.f", "m.py", {"@retry"})}, {}},
        DecoratorCase{"two decorators resolve to two edges in order",
                      {fn("m.a", "m.py"), fn("m.b", "m.py"), decorated("m.f", "m.py", {"b", "a"})},
                      {"m.b -> m.f [b]", "m.a -> m.f [a]"}}),
    tessel::test_support::CaseName{});

// The handler mentions at 12 and 30 give one edge, at the first line. "tools.util" at 20 is not
// flagged as a qualified name and resolves to nothing, so the edge to that function comes from the
// plain util at 40. A function's mention of itself, main at 31, gives no edge.
TEST(FunctionReferences, FirstLineOncePerCalleeAndExactNames) {
  const std::vector<ParsedFunction> functions = {
      fn("tools.util", "tools.py"), fn("m.handler", "m.py"),
      referencing("m.main", "m.py",
                  {{"handler", 12}, {"tools.util", 20}, {"handler", 30}, {"main", 31}, {"util", 40}, {"missing", 41}})};
  EXPECT_EQ(lines(resolve_function_references(functions)),
            (Strings{"m.main -> m.handler @12", "m.main -> tools.util @40"}));
}

// From d.py, cb could be the function of a.py or of b.py, and inner is nested in another file. The
// same name inner resolves from c.main, because that caller shares the file of the nested
// function.
TEST(FunctionReferences, AmbiguousOrInvisibleNamesGiveNoEdge) {
  const std::vector<ParsedFunction> functions = {
      fn("a.cb", "a.py"), fn("b.cb", "b.py"), fn("c.outer.inner", "c.py", 1),
      referencing("d.main", "d.py", {{"cb", 1}, {"inner", 2}}),
      referencing("c.main", "c.py", {{"inner", 3}})};
  EXPECT_EQ(lines(resolve_function_references(functions)), (Strings{"c.main -> c.outer.inner @3"}));
}

// Two records named m.dup make dup ambiguous even though their names and files are equal. The
// limit of one edge per callee holds within one caller record, not across its qualified name: both
// m.caller records link to m.target, at 2 and at 5.
TEST(FunctionReferences, RecordsSharingAQualifiedNameNeverResolveButEachGivesItsOwnEdges) {
  const std::vector<ParsedFunction> functions = {fn("m.dup", "m.py"), fn("m.dup", "m.py"), fn("m.target", "m.py"),
                                                 referencing("m.caller", "m.py", {{"dup", 1}, {"target", 2}}),
                                                 referencing("m.caller", "m.py", {{"target", 5}})};
  EXPECT_EQ(lines(resolve_function_references(functions)),
            (Strings{"m.caller -> m.target @2", "m.caller -> m.target @5"}));
}

// A Go bare name never names a method and a method value never a package-level function: the other kind of
// the same name neither resolves nor makes the name ambiguous.
TEST(FunctionReferences, TheKindTheParserTellsPicksAmongFunctionsAndMethods) {
  ParsedFunction method = fn("p.record.content", "p/r.go");
  method.is_method = true;
  ParsedFunction run_method = fn("p.job.run", "p/j.go");
  run_method.is_method = true;
  // The name run belongs to a method and to a plain function. Asked for as a function it gives
  // p.run, asked for as a method p.job.run; p.third states no kind, so both fit and it gets no
  // edge. The function reference to content finds just a method and gives none either.
  const std::vector<ParsedFunction> functions = {
      method, run_method, fn("p.run", "p/j.go"),
      referencing("p.main", "p/m.go",
                  {{"content", 1, RefTarget::function}, {"run", 2, RefTarget::function}}),
      referencing("p.other", "p/m.go", {{"run", 3, RefTarget::method}, {"content", 4, RefTarget::method}}),
      referencing("p.third", "p/m.go", {{"run", 5}})};
  EXPECT_EQ(lines(resolve_function_references(functions)),
            (Strings{"p.main -> p.run @2", "p.other -> p.job.run @3", "p.other -> p.record.content @4"}));
}

// A Go package member or method expression is written by its qualified name: that function alone, whatever
// else carries its simple name; a qualified name no function carries (a package outside the tree) is none.
TEST(FunctionReferences, AQualifiedNameMeansTheFunctionOfThatName) {
  ParsedFunction grow = fn("shapes/m/shapes.Square.Grow", "shapes/s.go");
  grow.is_method = true;
  ParsedFunction other_grow = fn("main/m.plant.Grow", "main/p.go");
  other_grow.is_method = true;
  // The fourth value of a reference marks its text as a full qualified name. Encode and Grow each
  // exist in two packages, so a lookup by simple name would be ambiguous here, while the flagged
  // text picks one. strings/strings.ToUpper matches no function in the list and gives no row.
  const std::vector<ParsedFunction> functions = {
      fn("shapes/m/shapes.Encode", "shapes/s.go"), fn("main/m.Encode", "main/e.go"), grow, other_grow,
      referencing("main/m.main", "main/m.go",
                  {{"shapes/m/shapes.Encode", 1, RefTarget::function, true},
                   {"shapes/m/shapes.Square.Grow", 2, RefTarget::method, true},
                   {"strings/strings.ToUpper", 3, RefTarget::function, true},
                   {"shapes/m/shapes.Square.Grow", 4, RefTarget::function, true}})};
  EXPECT_EQ(lines(resolve_function_references(functions)),
            (Strings{"main/m.main -> shapes/m/shapes.Encode @1", "main/m.main -> shapes/m/shapes.Square.Grow @2"}));
}

// The bindings are what the import lookup reads: each pairs a local name with the qualified name
// it stands for, such as fmt with lib/fmt.
ParsedFile typescript_file(std::string path, std::string module, std::vector<NameBinding> bindings) {
  ParsedFile f = test_fixture::file(std::move(path), "typescript", {}, std::move(module));
  f.bindings = std::move(bindings);
  return f;
}

// The is_method mark is what keeps a reference of kind function from reaching Shape.create in the
// cases below.
ParsedFunction method(std::string qualified_name, std::string file) {
  ParsedFunction f = fn(std::move(qualified_name), std::move(file));
  f.is_method = true;
  return f;
}

// A name the caller's file imports goes where the import points: the function of that module among several
// of the name, a member of a namespace or class the import binds, through a re-exporting index file; and
// nowhere when the import binds something outside the tree, however unique a project function of the name is.
struct ImportedRefCase {
  std::string name;
  std::vector<NameBinding> bindings;  // of app/main.ts, whose function app/main.run holds the reference
  NameRef ref;
  Strings expected;
};
void PrintTo(const ImportedRefCase& c, std::ostream* os) { *os << c.name; }
class ImportedReferences : public ::testing::TestWithParam<ImportedRefCase> {};

TEST_P(ImportedReferences, FollowTheCallersImport) {
  // Three functions are called replacer: one in lib/fmt, one in lib/legacy and one nested in
  // app/main.outer. Without an import the name alone could not choose between the two top level
  // ones.
  const std::vector<ParsedFunction> functions = {
      fn("lib/fmt.replacer", "lib/fmt.ts"),       fn("lib/legacy.replacer", "lib/legacy.ts"),
      method("lib/shapes.Shape.create", "lib/shapes.ts"), fn("lib/json.parse", "lib/json.ts"),
      fn("app/main.outer.replacer", "app/main.ts", 1),    referencing("app/main.run", "app/main.ts", {GetParam().ref}),
      referencing("app/main.outer", "app/main.ts", {{"replacer", 9, RefTarget::function}})};
  // lib/index.ts defines no function of its own; its binding passes replacer on to lib/legacy.
  // That entry has to be in the file list for the re-export case to get past lib/index.replacer.
  const std::vector<ParsedFile> files = {
      typescript_file("app/main.ts", "app/main", GetParam().bindings),
      typescript_file("lib/index.ts", "lib/index", {{"replacer", "lib/legacy.replacer"}}),
      typescript_file("lib/fmt.ts", "lib/fmt", {}), typescript_file("lib/legacy.ts", "lib/legacy", {})};
  // A copy, because the parameter is const and one more line is added. That line goes last since
  // edges follow the order of the functions, and app/main.run stands before app/main.outer in the
  // list.
  Strings expected = GetParam().expected;
  // The nested function is the one its enclosing function names, whatever the file imports.
  expected.push_back("app/main.outer -> app/main.outer.replacer @9");
  EXPECT_EQ(lines(resolve_function_references(functions, files)), expected);
}

// A dotted reference swaps its first piece for the binding's target: with fmt bound to lib/fmt,
// fmt.replacer becomes lib/fmt.replacer. A binding also rules out the fallback to the plain name
// rule: parse bound to yaml.parse gives no edge although lib/json.parse is the sole parse in the
// list, while the same name left unbound reaches it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportedReferences,
    ::testing::Values(
        ImportedRefCase{"named import picks its module among two of the name",
                        {{"replacer", "lib/legacy.replacer"}},
                        {"replacer", 3, RefTarget::function},
                        {"app/main.run -> lib/legacy.replacer @3"}},
        ImportedRefCase{"member of a namespace import",
                        {{"fmt", "lib/fmt"}},
                        {"fmt.replacer", 4, RefTarget::any},
                        {"app/main.run -> lib/fmt.replacer @4"}},
        ImportedRefCase{"static method of an imported class",
                        {{"Shape", "lib/shapes.Shape"}},
                        {"Shape.create", 5, RefTarget::any},
                        {"app/main.run -> lib/shapes.Shape.create @5"}},
        ImportedRefCase{"through a re-exporting index file",
                        {{"replacer", "lib/index.replacer"}},
                        {"replacer", 6, RefTarget::function},
                        {"app/main.run -> lib/legacy.replacer @6"}},
        ImportedRefCase{"a package outside the tree is no project function of the name",
                        {{"parse", "yaml.parse"}},
                        {"parse", 7, RefTarget::function},
                        {}},
        ImportedRefCase{"a name no import binds keeps the name rule",
                        {{"fmt", "lib/fmt"}},
                        {"parse", 8, RefTarget::function},
                        {"app/main.run -> lib/json.parse @8"}},
        ImportedRefCase{"a bare name never reaches a method the import binds",
                        {{"create", "lib/shapes.Shape.create"}},
                        {"create", 10, RefTarget::function},
                        {}}),
    tessel::test_support::CaseName{});

// With one empty argument both resolvers return no edges, so callers need no check of their own
// for a tree without functions.
TEST(FunctionEdges, EmptyInputGivesNoRows) {
  EXPECT_TRUE(resolve_decorators({}).empty());
  EXPECT_TRUE(resolve_function_references({}).empty());
}

}  // namespace
}  // namespace vantrel::ingest::function_edges
