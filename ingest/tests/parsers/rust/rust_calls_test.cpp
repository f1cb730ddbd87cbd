/*
 * Checks what the parser records from the body of a Rust function: call targets with their lines,
 * mentioned constants, and functions handed over as arguments. The tests that need a body parse a
 * small source with parse_rust, take its single function and flatten the records to strings or
 * pairs, so that a mismatch in order fails as well as a missing entry. The tables run through
 * parameterised fixtures, with param_name supplying the test names. Constant names are also
 * classified directly, without a parse.
 */
#include "parsers/rust/rust_calls.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rust_test_support.hpp"

namespace vantrel::ingest::rust {
namespace {

using testing::param_name;
using testing::parse_rust;

// The one function of `source`.
ParsedFunction only_function(std::string_view source) {
  const ParseResult result = parse_rust(source);
  // EXPECT_EQ does not leave the function, so a wrong count still reaches the return below.
  EXPECT_EQ(result.functions.size(), 1u);
  // The empty check keeps a failed parse from indexing into an empty vector. The function is
  // returned by value because the parse result ends with this scope.
  return result.functions.empty() ? ParsedFunction{} : result.functions[0];
}

// Reduces each call to its target and line and keeps the recorded order, so a test can compare
// both at once.
std::vector<std::pair<std::string, std::uint32_t>> sites(const std::vector<CallSite>& calls) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (const CallSite& call : calls) out.emplace_back(call.target, call.line);
  return out;
}

std::vector<std::string> names(const std::vector<NameRef>& refs) {
  std::vector<std::string> out;
  for (const NameRef& ref : refs) out.push_back(ref.name);
  return out;
}

struct CallCase {
  const char* name;
  const char* body;
  std::vector<std::string> targets;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class RustCallTargetTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(RustCallTargetTest, RecordsTargets) {
  // The body shares a line with the braces, so this fixture compares targets only; lines have
  // their own test below.
  const ParsedFunction f = only_function(std::string("fn f() { ") + GetParam().body + " }");
  std::vector<std::string> targets;
  for (const CallSite& call : f.calls) targets.push_back(call.target);
  EXPECT_EQ(targets, GetParam().targets);
}

// A target keeps at most the last two parts of the callee, joined by a dot: a::b::c() gives "b.c",
// and a leading self or Self drops out. In a chain the outer call comes first and its receiver
// loses its arguments, so items.iter().map(f) gives "iter().map" and then "items.iter". A callee
// that is itself a call or an index adds no target of its own. Inside a macro a name counts only
// when parentheses follow it, and a path there shrinks to its last segment, as size_of shows.
INSTANTIATE_TEST_SUITE_P(
    Calls, RustCallTargetTest,
    ::testing::Values(CallCase{"MethodOnSelf", "self.save();", {"save"}},
                      CallCase{"MethodOnSelfField", "self.store.save();", {"store.save"}},
                      CallCase{"MethodOnName", "client.send(x);", {"client.send"}},
                      CallCase{"PathOfThree", "a::b::c();", {"b.c"}},
                      CallCase{"SelfPath", "Self::new();", {"new"}},
                      CallCase{"TypePath", "Vec::new();", {"Vec.new"}},
                      CallCase{"Turbofish", "foo::<T>();", {"foo"}},
                      CallCase{"TurbofishPath", "a::b::<T>();", {"a.b"}},
                      CallCase{"ChainOuterFirst", "items.iter().map(f);", {"iter().map", "items.iter"}},
                      CallCase{"DeepReceiverKeepsItsLastPart", "a.b.c();", {"b.c"}},
                      CallCase{"ChainArgumentsStayOutOfTheReceiver", "f.g(\"a::B.c\").h();", {"g().h", "f.g"}},
                      CallCase{"CallOfACall", "f()();", {"f"}},
                      CallCase{"IndexCallee", "handlers[0](x);", {}},
                      CallCase{"ParenthesisedCallee", "(make())(1);", {"make"}},
                      CallCase{"MacroArgumentsAreSearched", "println!(\"{}\", fmt_value(x));", {"fmt_value"}},
                      CallCase{"BracedTokenTreeIsNoCall", "m!(a { b }); m!(c [d]);", {}},
                      CallCase{"PathInMacro", "assert!(mem::size_of(x));", {"size_of"}},
                      CallCase{"ClosureIsSearched", "let g = |x| h(x);", {"h"}},
                      CallCase{"NestedFunctionIsNot", "fn inner() { hidden(); } shown();", {"shown"}}),
    param_name<CallCase>);

TEST(RustCalls, LinesOfCallsAndMacroCalls) {
  const ParsedFunction f = only_function("fn f() {\n  a(\n    b());\n  m!(x,\n    c(1));\n}");
  EXPECT_THAT(sites(f.calls), ::testing::ElementsAre(std::pair<std::string, std::uint32_t>{"a", 2},
                                                     std::pair<std::string, std::uint32_t>{"b", 3},
                                                     std::pair<std::string, std::uint32_t>{"c", 5}));
}

// One name and whether it has the shape of a constant.
struct ConstantCase {
  const char* name;
  const char* text;
  bool constant;
};
void PrintTo(const ConstantCase& c, std::ostream* os) { *os << c.name; }

class RustConstantNameTest : public ::testing::TestWithParam<ConstantCase> {};

TEST_P(RustConstantNameTest, Classifies) { EXPECT_EQ(is_rust_constant_name(GetParam().text), GetParam().constant); }

// Upper case alone is not enough: a lone letter is rejected, which is also the usual look of a
// type parameter, and a name needs at least one letter, so "_1" fails while "__A" passes.
INSTANTIATE_TEST_SUITE_P(Names, RustConstantNameTest,
                         ::testing::Values(ConstantCase{"UpperSnake", "MAX_SIZE", true},
                                           ConstantCase{"WithDigit", "ABC2", true},
                                           ConstantCase{"LeadingUnderscores", "__A", true},
                                           ConstantCase{"OneLetter", "X", false},
                                           ConstantCase{"NoLetter", "_1", false},
                                           ConstantCase{"Camel", "Max", false},
                                           ConstantCase{"Lower", "max", false}),
                         param_name<ConstantCase>);

TEST(RustConstantRefs, SortedOnceEachWithPathsReducedToTheirLastSegment) {
  const ParsedFunction f =
      only_function("fn f() {\n let a = Config::DEFAULT_PORT + LIMIT;\n g(LIMIT, X);\n LIMIT\n}");
  EXPECT_THAT(names(f.constant_refs), ::testing::ElementsAre("DEFAULT_PORT", "LIMIT", "LIMIT", "LIMIT"));
  std::vector<std::uint32_t> lines;
  for (const NameRef& ref : f.constant_refs) lines.push_back(ref.line);
  EXPECT_THAT(lines, ::testing::ElementsAre(2u, 2u, 3u, 4u));
}

TEST(RustConstantRefs, PathSegmentsAreNotSearchedFurther) {
  // The last segment of the first path is the lower-case call, which is no constant, so only the
  // second path contributes.
  const ParsedFunction f = only_function("fn f() { MODULE::Type::call(); AA::BB; }");
  // MODULE and AA stand inside paths: only each path's last segment counts.
  EXPECT_THAT(names(f.constant_refs), ::testing::ElementsAre("BB"));
}

TEST(RustFunctionRefs, NamesPassedAsArguments) {
  // The source order is worker, convert, run, step, but the expected list is sorted by name. Paths
  // give their last segment, and the one-letter arguments x and a are not taken for functions.
  const ParsedFunction f =
      only_function("fn f() {\n spawn(worker);\n xs.map(Self::convert);\n Some(x);\n g(a);\n h(run, other::step);\n}");
  EXPECT_THAT(names(f.function_refs), ::testing::ElementsAre("convert", "run", "step", "worker"));
}

struct FunctionRefCase {
  const char* name;
  const char* body;
  std::vector<std::string> refs;
};
void PrintTo(const FunctionRefCase& c, std::ostream* os) { *os << c.name; }

class RustFunctionRefTest : public ::testing::TestWithParam<FunctionRefCase> {};

TEST_P(RustFunctionRefTest, NamesTheFunctionAnArgumentHandsOver) {
  const ParsedFunction f = only_function(std::string("fn f() {\n") + GetParam().body + "\n}");
  EXPECT_EQ(names(f.function_refs), GetParam().refs);
  for (const NameRef& ref : f.function_refs) EXPECT_EQ(ref.line, 2u) << ref.name;
}

// Type arguments are cut off before the name is judged, so clone_raw::<W> counts as clone_raw. The
// usual exclusions still apply afterwards: f::<u8> has a one-letter name and Vec::<u8> starts with
// a capital like a type.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RustFunctionRefTest,
    ::testing::Values(
        FunctionRefCase{"generic_name", "new_table(clone_raw::<W>, drop_raw::<W>);", {"clone_raw", "drop_raw"}},
        FunctionRefCase{"generic_path", "register(wake::wake_raw::<T, U>);", {"wake_raw"}},
        FunctionRefCase{"generic_associated", "xs.map(Self::convert::<u8>);", {"convert"}},
        // What the type arguments name are types, and a called generic function is a call, not a reference.
        FunctionRefCase{"type_arguments_are_no_reference", "run(take::<handler>);", {"take"}},
        FunctionRefCase{"called_generic", "run(make::<u8>());", {}},
        FunctionRefCase{"single_letter_generic", "run(f::<u8>);", {}},
        FunctionRefCase{"type_named_generic", "run(Vec::<u8>);", {}}),
    param_name<FunctionRefCase>);

}  // namespace
}  // namespace vantrel::ingest::rust
