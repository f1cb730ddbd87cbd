/*
 * Parses small C and C++ snippets and checks the function records: names, types, parameters,
 * metrics, calls and doc comments. Each table-driven suite feeds one snippet per row to the
 * parser, looks up the record by its qualified name and compares its fields with the row. Names
 * start with M, joined by a slash for C and by double colons for C++, so the flavour of a row must
 * agree with its expected name. The single tests at the end flatten records into strings to check
 * what tells overloads apart and how many arguments a call writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "cpp_test_support.hpp"

namespace vantrel::ingest::cpp {
namespace {

using testing::CaseName;
using testing::only_named;
using testing::parameter_text;
using testing::parse_as;

struct FunctionCase {
  const char* name;
  // Picks the grammar as well as the separator in the qualified name: M/log for C, M::log for C++.
  Flavour flavour;
  const char* source;
  const char* qualified_name;
  const char* simple_name;
  // A static function at file level is private; the other rows are public.
  const char* visibility;
  // The base type without pointer, static or annotation macro: char *dup gives char. None for a
  // constructor.
  std::optional<std::string> return_type;
  // Written as name:type pairs joined by commas, again with the base type, so const char *s reads
  // s:char.
  const char* parameters;
  std::optional<std::uint32_t> branch_count;  // none for a declaration without a body
  bool is_recursive;
  // The head as text, without the body. Line breaks inside it survive, as in the MEMPCPY row, and
  // a prototype keeps its semicolon.
  const char* signature;
  bool is_method = false;  // a definition outside its class is the class's method
};
// Without this, GoogleTest would print the bytes of the struct when a row fails.
void PrintTo(const FunctionCase& c, std::ostream* os) { *os << c.name; }

class CppFunctionRecordTest : public ::testing::TestWithParam<FunctionCase> {};

TEST_P(CppFunctionRecordTest, NamesTypesParametersAndMetrics) {
  const FunctionCase& c = GetParam();
  const ParseResult result = parse_as(c.flavour, c.source);
  const ParsedFunction& f = only_named(result.functions, c.qualified_name);
  EXPECT_EQ(f.name, c.simple_name);
  EXPECT_EQ(f.visibility, c.visibility);
  EXPECT_EQ(f.return_type, c.return_type);
  EXPECT_EQ(parameter_text(f), c.parameters);
  // The count is stored apart from the list and must agree with it. A lone void counts as well:
  // init(void) has one parameter, shown as _:void.
  EXPECT_EQ(f.param_count, f.parameters.size());
  EXPECT_EQ(f.branch_count, c.branch_count);
  // Both metrics exist exactly when there is a body. A body without branches has the count 0,
  // which is not the same as none.
  EXPECT_EQ(f.max_nesting.has_value(), c.branch_count.has_value());
  EXPECT_EQ(f.is_recursive, c.is_recursive);
  EXPECT_EQ(f.is_method, c.is_method);
  EXPECT_EQ(f.signature, c.signature);
}

// Worked counts: clamp has an if and a conditional expression, which makes 2; in
// lambda_adds_no_branch the if belongs to the lambda, so only the while counts; the catch handler
// of the try block gives 1. Recursion needs a plain call of the function's own name: draw() inside
// Widget::draw counts, Widget::run() and this->run() inside run do not. Type and signature are
// checked apart, because a macro can be missing from the type and still stand in the signature, as
// with API_EXPORT.
INSTANTIATE_TEST_SUITE_P(
    Functions, CppFunctionRecordTest,
    ::testing::Values(
        FunctionCase{"static_c_function", Flavour::c,
                     "static int clamp(int a, const char *s) { if (a) return 1; return a ? 2 : 3; }", "M/clamp",
                     "clamp", "private", "int", "a:int,s:char", 2, false, "static int clamp(int a, const char *s)"},
        FunctionCase{"out_of_class_method_is_named_by_its_class", Flavour::cpp,
                     "void Widget::draw() const { draw(); }", "M::Widget::draw", "draw", "public", "void", "", 0, true,
                     "void Widget::draw() const", true},
        FunctionCase{"export_macro_before_prototype", Flavour::cpp, "API_EXPORT void init(void);", "M::init",
                     "init", "public", "void", "_:void", std::nullopt, false, "API_EXPORT void init(void) ;"},
        FunctionCase{"c_variadic", Flavour::c, "void log(const char *fmt, ...) {}", "M/log", "log", "public",
                     "void", "fmt:char,...[variadic]", 0, false, "void log(const char *fmt, ...)"},
        FunctionCase{"cpp_variadic", Flavour::cpp, "void log(const char *fmt, ...) {}", "M::log", "log", "public",
                     "void", "fmt:char,...[variadic]", 0, false, "void log(const char *fmt, ...)"},
        // A return type before an upper-snake name makes it the function's own name (one `unknown` per file
        // made such definitions collide); a macro-made body without a return type keeps the call as its name.
        FunctionCase{"upper_snake_name_after_return_type", Flavour::cpp, "void INIT() {}", "M::INIT", "INIT",
                     "public", "void", "", 0, false, "void INIT()"},
        FunctionCase{"upper_snake_name_under_pointer_return", Flavour::c,
                     "void *\nMEMPCPY (void *d, int n)\n{\n  return d;\n}\n", "M/MEMPCPY", "MEMPCPY", "public",
                     "void", "d:void,n:int", 0, false, "void *\nMEMPCPY (void *d, int n)"},
        FunctionCase{"operator_keeps_its_name", Flavour::cpp, "bool operator==(const A& a, const A& b) { return true; }",
                     "M::operator==", "operator==", "public", "bool", "a:A,b:A", 0, false,
                     "bool operator==(const A& a, const A& b)"},
        FunctionCase{"pointer_return_keeps_base_type", Flavour::c, "char *dup(const char *s) { return 0; }",
                     "M/dup", "dup", "public", "char", "s:char", 0, false, "char *dup(const char *s)"},
        FunctionCase{"lambda_adds_no_branch", Flavour::cpp,
                     "int f(int x) { auto g = [](int y) { if (y) return 1; return 0; }; while (x) --x; return g(x); }",
                     "M::f", "f", "public", "int", "x:int", 1, false, "int f(int x)"},
        FunctionCase{"qualified_call_is_not_recursion", Flavour::cpp, "void run() { Widget::run(); this->run(); }",
                     "M::run", "run", "public", "void", "", 0, false, "void run()"},
        // An annotation macro before or after a return type is neither the function's owner nor its name.
        FunctionCase{"annotation_macro_before_a_qualified_template_return", Flavour::cpp,
                     "API_INLINE std::shared_ptr<logger> make(int a) { return a; }", "M::make", "make", "public",
                     "std::shared_ptr<logger>", "a:int", 0, false, "API_INLINE std::shared_ptr<logger> make(int a)"},
        FunctionCase{"annotation_macro_before_a_qualified_return", Flavour::cpp,
                     "API_CONSTEXPR_FUNC ns::view_t to_view(int a) { return a; }", "M::to_view", "to_view",
                     "public", "ns::view_t", "a:int", 0, false, "API_CONSTEXPR_FUNC ns::view_t to_view(int a)"},
        FunctionCase{"annotation_macro_between_return_and_qualified_name", Flavour::cpp,
                     "void API_INLINE pool::post(int a) {}", "M::pool::post", "post", "public", "void", "a:int", 0,
                     false, "void pool::post(int a)", true},
        FunctionCase{"annotation_macros_around_a_plain_function", Flavour::cpp,
                     "API_INLINE long now() API_NOEXCEPT { return 0; }", "M::now", "now", "public", "long", "", 0,
                     false, "API_INLINE long now()"},
        // The body follows `override` without a space, and a function-try-block's body is the try block with its
        // handlers.
        FunctionCase{"override_before_the_body", Flavour::cpp, "struct sink { void flush_() override{}; };",
                     "M::sink::flush_", "flush_", "public", "void", "", 0, false, "void flush_() override", true},
        FunctionCase{"constructor_try_block", Flavour::cpp,
                     "struct sink { sink(int a) try : a_(a) { } catch (...) { } int a_; };", "M::sink::sink",
                     "sink", "public", std::nullopt, "a:int", 1, false, "sink(int a)", true}),
    CaseName{});

struct CallCase {
  const char* name;
  const char* body;
  // In the order recorded, which puts an outer call before the calls in its arguments or receiver.
  std::vector<std::string> targets;
};
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class CppCallSiteTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(CppCallSiteTest, CalleeTexts) {
  const CallCase& c = GetParam();
  const ParseResult result = testing::parse_cpp(std::string("void f() {\n") + c.body + "\n}\n");
  const ParsedFunction& f = only_named(result.functions, "M::f");
  std::vector<std::string> targets;
  for (const CallSite& call : f.calls) {
    targets.push_back(call.target);
    EXPECT_EQ(call.line, 2u) << call.target;
  }
  EXPECT_EQ(targets, c.targets);
}

// A target keeps at most the last qualifier before the name, with a dot for every kind of
// separator: ns::Cls::make() gives Cls.make and p->q->go() gives q.go. Template arguments are
// dropped, and a leading :: leaves the bare name. A receiver that is itself a call keeps its
// parentheses, as in get().run, and is recorded as a call too. Unlike branches, calls inside a
// lambda do count for the enclosing function.
INSTANTIATE_TEST_SUITE_P(
    Calls, CppCallSiteTest,
    ::testing::Values(CallCase{"plain", "go();", {"go"}},
                      CallCase{"member_dot", "widget.resize();", {"widget.resize"}},
                      CallCase{"member_arrow_this", "this->run();", {"this.run"}},
                      CallCase{"nested_member", "a.b.c();", {"b.c"}},
                      CallCase{"arrow_chain", "p->q->go();", {"q.go"}},
                      CallCase{"call_result_receiver", "obj.get().run();", {"get().run", "obj.get"}},
                      CallCase{"qualified", "std::sort(v);", {"std.sort"}},
                      CallCase{"deep_qualified", "ns::Cls::make();", {"Cls.make"}},
                      CallCase{"global_qualified", "::exit(1);", {"exit"}},
                      CallCase{"template_call_without_arguments", "make<int>();", {"make"}},
                      CallCase{"scoped_template_member", "fmt::formatter<int>::parse(c);", {"formatter.parse"}},
                      CallCase{"outer_before_inner", "g(f2());", {"g", "f2"}},
                      CallCase{"lambda_body_entered", "auto l = [] { h(); };", {"h"}}),
    CaseName{});

struct DocCase {
  const char* name;
  const char* source;
  // None where there is no doc comment or it holds no text; an empty block does not give an empty
  // string.
  std::optional<std::string> docstring;
};
void PrintTo(const DocCase& c, std::ostream* os) { *os << c.name; }

class CppDocCommentTest : public ::testing::TestWithParam<DocCase> {};

TEST_P(CppDocCommentTest, CommentBeforeTheFunction) {
  const ParseResult result = testing::parse_cpp(GetParam().source);
  EXPECT_EQ(only_named(result.functions, "M::f").docstring, GetParam().docstring);
}

// Comment marks and leading stars are stripped, and lines are joined by line feeds. A plain
// comment between the doc comment and the function cuts the two apart, whereas blank lines do not.
INSTANTIATE_TEST_SUITE_P(
    Docs, CppDocCommentTest,
    ::testing::Values(
        DocCase{"block", "/**\n * Adds two numbers.\n * Returns the sum.\n */\nint f() { return 0; }",
                "Adds two numbers.\nReturns the sum."},
        DocCase{"triple_slash_lines", "/// First.\n/// Second.\nint f() { return 0; }", "First.\nSecond."},
        DocCase{"plain_line_between", "/// First.\n// plain\nint f() { return 0; }", std::nullopt},
        DocCase{"plain_block", "/* plain */\nint f() { return 0; }", std::nullopt},
        DocCase{"blank_line_does_not_matter", "/** Doc. */\n\n\nint f() { return 0; }", "Doc."},
        DocCase{"empty_block", "/** */\nint f() { return 0; }", std::nullopt}),
    CaseName{});

}  // namespace
}  // namespace vantrel::ingest::cpp

namespace vantrel::ingest::cpp {
namespace {

// What a call is selected by: whether a candidate has a body, its parameters with their defaults, and the
// number of arguments a call writes.
TEST(CppCallSelectionFacts, DeclarationsHaveNoBodyAndOptionalParametersKeepTheirDefault) {
  // The source mixes prototypes, an in-class definition and a variadic template, so that both
  // values of is_declaration and a parameter pack appear.
  const ParseResult result = testing::parse_cpp(
      "int init(int a, int b = 3);\nint init(int a, int b) { return a + b; }\n"
      "struct W { W(); explicit W(int n, int m = 0); void draw() const; void run() { draw(); } };\n"
      "template <typename... Args> void log(const char* f, Args... args) {}\n");
  std::vector<std::string> rows;
  for (const ParsedFunction& f : result.functions) {
    // The empty check must come first, since back() on an empty vector is undefined. Only the
    // default of the last parameter is shown.
    rows.push_back(f.qualified_name + (f.is_declaration ? " declaration " : " definition ") +
                   testing::parameter_text(f) + (f.parameters.empty() || !f.parameters.back().default_value
                                                     ? ""
                                                     : " =" + *f.parameters.back().default_value));
  }
  // The prototype and the definition of init stay two records, and the default 3 belongs to the
  // prototype alone. Rows without parameters end in a blank, because the text after the kind is
  // empty.
  EXPECT_EQ(rows, (std::vector<std::string>{"M::init declaration a:int,b:int =3", "M::init definition a:int,b:int",
                                            "M::W::W declaration ", "M::W::W declaration n:int,m:int =0",
                                            "M::W::draw declaration ", "M::W::run definition ",
                                            "M::log definition f:char,args:Args[variadic]"}));
}

// A conditional inside a constructor's initializer list leaves it and the next constructor whole.
TEST(CppConstructorRecords, ConditionalInsideAnInitializerList) {
  const ParseResult result = testing::parse_cpp(
      "namespace ns {\nAPI_INLINE msg::msg(int t, int l)\n    : a(t)\n#ifndef NO_ID\n      ,\n      id(1)\n"
      "#endif\n      ,\n      b(2) {\n}\nAPI_INLINE msg::msg(int l)\n    : msg(0, l) {}\n}\n");
  std::vector<std::string> rows;
  for (const ParsedFunction& f : result.functions) {
    // Tests whether a count is present, not its value, so a body with 0 branches still reads as a
    // body.
    rows.push_back(f.qualified_name + (f.is_method ? " method " : " function ") + testing::parameter_text(f) +
                   (f.branch_count ? " body" : " no body"));
  }
  // The branch readings of the file append their records after the ones of the text as written.
  std::sort(rows.begin(), rows.end());
  // After sorting, msg(int l) comes first although it is second in the source, because l sorts
  // before t. Exactly two rows also means that reading the branches leaves no duplicate of either
  // constructor.
  EXPECT_EQ(rows, (std::vector<std::string>{"M::ns::msg::msg method l:int body",
                                            "M::ns::msg::msg method t:int,l:int body"}));
}

TEST(CppCallSelectionFacts, CallsCountTheirArguments) {
  const ParseResult result = testing::parse_cpp(
      "void f() {\n  go();\n  w.run(1, /* two */ 2);\n  ns::Cls::make(a, b, c);\n  Foo(x, y);\n}\n");
  std::vector<std::string> rows;
  for (const CallSite& call : only_named(result.functions, "M::f").calls) {
    // A dash would mark a call without a recorded count, which differs from go(), where the count
    // is 0.
    rows.push_back(call.target + "/" + (call.argument_count ? std::to_string(*call.argument_count) : "-"));
  }
  // The comment between the arguments of w.run is not counted, so it has 2. Foo(x, y) is read as a
  // call even though it begins with a capital like a type.
  EXPECT_EQ(rows, (std::vector<std::string>{"go/0", "w.run/2", "Cls.make/3", "Foo/2"}));
}

}  // namespace
}  // namespace vantrel::ingest::cpp
