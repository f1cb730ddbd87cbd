#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cpp_test_support.hpp"
#include "parsers/cpp/cpp_export_macros.hpp"
#include "parsers/cpp/cpp_type_family.hpp"

namespace vantrel::ingest::cpp {
namespace {

using testing::CaseName;
using testing::only_named;
using testing::parse_c;
using testing::parse_cpp;
using testing::qualified_names;

struct WalkCase {
  const char* name;
  Flavour flavour;
  const char* source;
  std::vector<std::string> functions;
  std::vector<std::string> imports;
  std::vector<std::string> namespaces;
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class CppWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(CppWalkTest, FunctionsImportsAndNamespaces) {
  const WalkCase& c = GetParam();
  const ParseResult result = testing::parse_as(c.flavour, c.source);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(qualified_names(result.functions), c.functions);
  EXPECT_EQ(result.files[0].imports, c.imports);
  EXPECT_EQ(result.files[0].submodules, c.namespaces);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, CppWalkTest,
    ::testing::Values(
        WalkCase{"includes", Flavour::cpp, "#include <vector>\n#include \"util/log.h\"\n#include HEADER\n", {},
                 {"<vector>", "util/log.h"}, {}},
        WalkCase{"using_declarations", Flavour::cpp,
                 "using std::vector;\nusing namespace std::chrono;\nusing namespace std;\n", {},
                 {"std::vector", "std::chrono"}, {}},
        WalkCase{"nested_namespaces", Flavour::cpp, "namespace a { namespace b { void f() {} } }", {"M::a::b::f"}, {},
                 {"a", "b"}},
        WalkCase{"anonymous_namespace", Flavour::cpp, "namespace { void g() {} }", {"M::g"}, {}, {}},
        WalkCase{"nested_name_namespace", Flavour::cpp, "namespace a::b { void h() {} }", {"M::h"}, {}, {}},
        WalkCase{"upper_snake_namespace", Flavour::cpp, "namespace GL { void h() {} }", {"M::h"}, {}, {}},
        WalkCase{"variables_and_pointer_prototypes", Flavour::cpp, "int x = 3;\nint *make(void);\nint plain(int);\n",
                 {"M::make", "M::plain"}, {}, {}},
        WalkCase{"prototypes_returning_pointers_and_references", Flavour::cpp,
                 "char **names(void);\nconst Item &item(int i);\nint *(*handler)(int);\nint (*callback)(void);\n",
                 {"M::names", "M::item"}, {}, {}},
        WalkCase{"c_prototypes_make_no_record", Flavour::c, "int f(int);\nint g(int a) { return a; }\n", {"M/g"}, {},
                 {}},
        WalkCase{"both_conditional_branches", Flavour::c, "#ifdef A\nvoid f() {}\n#else\nvoid f() {}\n#endif\n",
                 {"M/f", "M/f"}, {}, {}},
        WalkCase{"c_linkage_block", Flavour::c, "extern \"C\" {\n#include <stdio.h>\nvoid c_impl() {}\n}\n", {"M/c_impl"},
                 {"<stdio.h>"}, {}},
        WalkCase{"c_file_in_a_cplusplus_guard", Flavour::c,
                 "#ifdef __cplusplus\nextern \"C\" {\n#endif\n#include \"lib.h\"\nint f(void) { return 0; }\n"
                 "static int g(int a) { return a; }\n#ifdef __cplusplus\n}\n#endif\n",
                 {"M/f", "M/g"}, {"lib.h"}, {}},
        WalkCase{"test_macro_bodies", Flavour::cpp,
                 "TEST_F(Parser, ReadsEmptyInput) {\n  EXPECT_TRUE(parse(\"\"));\n}\nTEST(Parser,\n     Other) {}\n",
                 {"M::TEST_F(Parser, ReadsEmptyInput)", "M::TEST(Parser, Other)"}, {}, {}},
        // An annotation macro after the parameters splits the definition in the grammar's tree; it is one
        // function under the name its head declares, and a plain prototype before a TEST body stays apart.
        WalkCase{"annotation_macro_after_the_parameters", Flavour::cpp,
                 "std::string Getter::Trace(int depth)\n    GTEST_LOCK_EXCLUDED_(mutex_) {\n  return x;\n}\n"
                 "void Set(int a) LOCKS_EXCLUDED(internal::mu) { f(); }\nint g(int);\nTEST(A, B) {}\n",
                 {"M::Getter::Trace", "M::Set", "M::g", "M::TEST(A, B)"}, {}, {}},
        // Thread-safety annotations on methods declared in their class name nothing; a call after `if (...)` or
        // `return` stays a call.
        WalkCase{"annotation_macros_on_method_declarations", Flavour::cpp,
                 "class Cache {\n public:\n  void put(int key) LOCKS_EXCLUDED(mu_);\n"
                 "  int get() const SHARED_LOCKS_REQUIRED(mu_) ACQUIRED_AFTER(mu0_);\n"
                 "  void clear() { if (key_) CHECK_EQ(key_, 1); }\n};\n"
                 "int after() { return CHECK_NOTNULL(p); }\n",
                 {"M::Cache::put", "M::Cache::get", "M::Cache::clear", "M::after"}, {}, {}},
        // The same annotations before a body, in a class and in a namespace: the definition keeps its own name
        // and the one after it keeps its name too. An upper-snake call after a type is the function's name.
        WalkCase{"annotation_macros_before_bodies", Flavour::cpp,
                 "class Cache {\n public:\n  void put(int key) LOCKS_EXCLUDED(mu_) { key_ = key; }\n"
                 "  int get() const SHARED_LOCKS_REQUIRED(mu_) ACQUIRED_AFTER(mu0_) {\n    return key_;\n  }\n"
                 "  void reset() const override\n      EXCLUSIVE_LOCKS_REQUIRED(mu_) {}\n  void clear() {}\n};\n"
                 "namespace store {\nvoid f(int) LOCKS_EXCLUDED(mu_) {\n  g();\n}\nvoid h() {}\n}\n"
                 "inline int RUN_ALL_CHECKS() {\n  return 0;\n}\n",
                 {"M::Cache::put", "M::Cache::get", "M::Cache::reset", "M::Cache::clear", "M::store::f",
                  "M::store::h", "M::RUN_ALL_CHECKS"},
                 {}, {"store"}},
        WalkCase{"namespace_after_an_object_like_macro", Flavour::cpp,
                 "FMT_BEGIN_NAMESPACE\nnamespace detail {\ninline bool ws(char c) { return c == 1; }\n"
                 "void run() {}\n}\nFMT_END_NAMESPACE\nvoid after() {}\n",
                 {"M::detail::ws", "M::detail::run", "M::after"}, {}, {"detail"}},
        // A specialization's members are the template's: named by the template, not left out.
        WalkCase{"specialization_members", Flavour::cpp,
                 "template <typename F> class Action;\ntemplate <typename R, typename... A> class Action<R(A...)> {\n"
                 " public:\n  R Perform(int x) const { return R(); }\n};\ntemplate <> struct Box<int> { int get() { return 1; } };\n",
                 {"M::Action::Perform", "M::Box::get"}, {}, {}},
        WalkCase{"operators_named_without_their_spacing", Flavour::cpp,
                 "Message& Message::operator <<(const char* s) { return *this; }\n"
                 "void* operator new(size_t n) { return 0; }\nbool operator==(A a, A b) { return true; }\n",
                 {"M::Message::operator<<", "M::operator new", "M::operator=="}, {}, {}},
        WalkCase{"include_inside_syntax_error", Flavour::c, "int f( {\n#include \"x.h\"\n", {}, {"x.h"}, {}},
        WalkCase{"type_use_is_no_type_declaration", Flavour::cpp,
                 "struct node *make_node(void);\nstruct point get(void);\nenum Color paint(void);\n",
                 {"M::make_node", "M::get", "M::paint"}, {}, {}},
        WalkCase{"knr_definition", Flavour::c, "int old(a, b)\nint a;\nchar *b;\n{ return a; }\n", {"M/old"}, {},
                 {}},
        // The grammar reads no cast written as a call of `unsigned`, `long`, `short` or `signed`; its recovery
        // closed the class far below its end and took the free function after it for a member.
        WalkCase{"sized_type_cast_in_a_method", Flavour::cpp,
                 "namespace fmt {\ntemplate <typename Context> class Args {\n  auto get(int id) const -> Arg {\n"
                 "    if (!packed()) {\n      if (unsigned(id) < unsigned(size())) arg = args_[id];\n    }\n"
                 "    arg.type_ = type(id);\n  }\n};\ninline auto runtime(View s) -> Text { return {{s}}; }\n}\n",
                 {"M::fmt::Args::get", "M::fmt::runtime"}, {}, {"fmt"}},
        // A friend defined in a class body is a function of the enclosing namespace, not a member; a friend
        // declaration without a body defines nothing.
        WalkCase{"friends_defined_in_a_class_body", Flavour::cpp,
                 "namespace n {\nclass B {\n public:\n  friend int compare(const B& a, const B& b) { return 0; }\n"
                 "  template <typename U> friend bool eq(B, U) { return true; }\n  friend void proto(int);\n"
                 "  friend class C;\n  int f() const { return compare(*this, *this); }\n};\n}\n",
                 {"M::n::compare", "M::n::eq", "M::n::B::f"}, {}, {"n"}}),
    CaseName{});

// Error recovery can wrap most of a file in one error region (an `#if` whose branches each open the same
// definition was the common case, until such a conditional was read with one head). Whatever whole definitions the grammar made out inside it are recorded, and
// the file record lists the regions.
struct ErrorRegionCase {
  const char* name;
  Flavour flavour;
  const char* source;
  std::vector<std::string> functions;
  std::vector<std::string> classes;
  std::vector<std::string> imports;
  std::vector<LineSpan> syntax_errors;
};
void PrintTo(const ErrorRegionCase& c, std::ostream* os) { *os << c.name; }

class CppErrorRegionTest : public ::testing::TestWithParam<ErrorRegionCase> {};

TEST_P(CppErrorRegionTest, DefinitionsInsideAndRegionsRecorded) {
  const ErrorRegionCase& c = GetParam();
  const ParseResult result = testing::parse_as(c.flavour, c.source);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(qualified_names(result.functions), c.functions);
  EXPECT_EQ(qualified_names(result.classes), c.classes);
  EXPECT_EQ(result.files[0].imports, c.imports);
  EXPECT_EQ(result.files[0].syntax_errors, c.syntax_errors);
}

INSTANTIATE_TEST_SUITE_P(
    ErrorRegions, CppErrorRegionTest,
    ::testing::Values(
        ErrorRegionCase{"clean_file", Flavour::cpp, "void f() {}\n", {"M::f"}, {}, {}, {}},
        // A conditional opening one definition twice is read with one of its heads, so no error region is left.
        ErrorRegionCase{"conditional_opening_a_function_twice", Flavour::cpp,
                        "#ifdef A\nvoid f() {\n#else\nvoid f(int x) {\n#endif\n  go();\n}\n"
                        "class Widget {\n public:\n  int size() { return 1; }\n};\n",
                        {"M::f", "M::Widget::size"}, {"M::Widget"}, {}, {}},
        ErrorRegionCase{"c_conditional_opening_a_function_twice", Flavour::c,
                        "#ifdef A\nint f(void) {\n#else\nint f(int x) {\n#endif\n  return go();\n}\n"
                        "struct point { int x; };\n#include \"later.h\"\nint after(void) { return 0; }\n",
                        {"M/f", "M/after"}, {"M/point"}, {"later.h"}, {}},
        // The macro call before a declaration is blanked, so only the broken initialisers are a region.
        ErrorRegionCase{"macro_call_without_semicolon", Flavour::cpp,
                        "DECLARE_THING(Foo)\nstruct s { int a; };\nvoid g() {}\nint x = 1 +;\nint y = 2 +;\n",
                        {"M::g"}, {"M::s"}, {}, {{4, 5}}},
        // Members in one branch of a conditional inside a class body stay the class's members.
        ErrorRegionCase{"conditional_members_in_a_class_body", Flavour::cpp,
                        "class plain { public:\n#ifdef FAST\n void run() {}\n#endif\n void stop() {} };\n"
                        "class other {\n#if defined(A)\n int a() { return 1; }\n#else\n int b() { return 2; }\n"
                        "#endif\n};\nvoid after() {}\n",
                        {"M::plain::run", "M::plain::stop", "M::other::a", "M::other::b", "M::after"},
                        {"M::plain", "M::other"}, {}, {}},
        // Object-like macros that stand for `try` and its handler around a block.
        ErrorRegionCase{"try_and_catch_macros_around_a_block", Flavour::cpp,
                        "namespace ns {\nvoid stop() {\n  API_TRY {\n    go();\n  }\n  API_CATCH_STD\n}\n"
                        "void after() {}\n}\n",
                        {"M::ns::stop", "M::ns::after"}, {}, {}, {}},
        // Warning pushes and pops written as macro statements in a class body, a function body and at namespace
        // scope: read as written, the class takes the rest of the file into one error.
        ErrorRegionCase{"macro_statements_in_bodies", Flavour::cpp,
                        "namespace ns {\ntemplate <typename T>\nclass Printer {\n public:\n  LIB_WARN_PUSH_(4180)\n"
                        "  static void print(const T& v) { show(v); }\n  LIB_WARN_POP_()\n};\ntemplate <typename T>\n"
                        "void print_tuple(const T& t) {\n  LIB_COND_PUSH_()\n  if (t) {\n    LIB_COND_POP_()\n    show(t);\n"
                        "  }\n}\nLIB_HELPER_(NE, !=)\nLIB_HELPER_(LE, <=)\nvoid print_to_string() {}\n}\n",
                        {"M::ns::Printer::print", "M::ns::print_tuple", "M::ns::print_to_string"}, {"M::ns::Printer"}, {},
                        {}},
        ErrorRegionCase{"macro_calls_with_type_arguments", Flavour::cpp,
                        "namespace ns {\nint g();\nLIB_DEFAULT_FOR_(unsigned char, 0);\nLIB_DEFAULT_FOR_(signed short, 0);\n"
                        "template <typename T>\nclass DefaultValue {\n public:\n  static void Set(T x) {}\n};\n}\n",
                        {"M::ns::g", "M::ns::DefaultValue::Set"}, {"M::ns::DefaultValue"}, {}, {}},
        // A conditional choosing a function's name: the function has the name a build that defines nothing
        // reads, the `#else` one of an `#ifdef`.
        ErrorRegionCase{"conditional_choosing_the_function_name", Flavour::c,
                        "static double\n#ifdef LONG_NAMES\nunit_in_last_place\n#else\nulp2\n#endif\n"
                        "(double x) { return x; }\nint after(void) { return 0; }\n",
                        {"M/ulp2", "M/after"}, {}, {}, {}}),
    CaseName{});

TEST(CppWalk, TemplatesMarkTheirRecords) {
  const ParseResult result = parse_cpp(
      "template<typename T> T max(T a, T b) { return a; }\n"
      "template<> void f<int>() {}\n"
      "template<class T> class Box { void put(T v) {} };\n"
      "class Reg { template<typename U> void add(U v) {} };\n");
  const ParsedFunction& max = only_named(result.functions, "M::max");
  EXPECT_TRUE(extra_flag(max.extra, "is_template"));
  EXPECT_EQ(max.type_parameters, "typename T");
  const ParsedFunction& specialization = only_named(result.functions, "M::f");
  EXPECT_FALSE(specialization.extra.contains("is_template"));
  EXPECT_EQ(specialization.type_parameters, std::nullopt);
  EXPECT_EQ(only_named(result.classes, "M::Box").type_parameters, "class T");
  const ParsedFunction& put = only_named(result.functions, "M::Box::put");
  EXPECT_TRUE(extra_flag(put.extra, "is_template"));
  EXPECT_EQ(put.type_parameters, "class T");
  const ParsedFunction& add = only_named(result.functions, "M::Reg::add");
  EXPECT_TRUE(extra_flag(add.extra, "is_template"));
  EXPECT_EQ(add.type_parameters, "typename U");
  EXPECT_EQ(only_named(result.classes, "M::Reg").type_parameters, std::nullopt);
}

TEST(CppWalk, LinkageBlocksMarkForeignFunctions) {
  const ParseResult result = parse_cpp("extern \"C\" { int c_api(void); void c_impl() {} }\nvoid native() {}\n");
  ASSERT_EQ(qualified_names(result.functions), (std::vector<std::string>{"M::c_api", "M::c_impl", "M::native"}));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(extra_flag(result.functions[i].extra, "is_ffi"));
    EXPECT_EQ(extra_string(result.functions[i].extra, "ffi_kind"), "extern_c");
  }
  EXPECT_EQ(result.functions[0].branch_count, std::nullopt);
  EXPECT_TRUE(result.functions[2].extra.empty());
}

TEST(CppWalk, MacrosBecomeConstants) {
  const ParseResult result = parse_c("#define MAX_LEN 64\n#define ENABLED\n#define SQ(x) ((x)*(x))\n");
  ASSERT_EQ(qualified_names(result.constants), (std::vector<std::string>{"M/MAX_LEN", "M/ENABLED"}));
  EXPECT_EQ(result.constants[0].value_preview, "64");
  EXPECT_EQ(result.constants[1].value_preview, std::nullopt);
  EXPECT_EQ(result.constants[1].line_number, 2u);
}

struct BlankCase {
  const char* name;
  const char* text;
  std::vector<std::string> blanked;  // the texts of the spans
  std::vector<ByteSpan> (*reader)(std::string_view) = nullptr;  // the reader of the spans, set by with_reader
};
void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }

std::vector<BlankCase> with_reader(std::vector<ByteSpan> (*reader)(std::string_view), std::vector<BlankCase> cases) {
  for (BlankCase& c : cases) c.reader = reader;
  return cases;
}

class BlankingTest : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankingTest, SpansOfWhatTheGrammarCannotRead) {
  const BlankCase& c = GetParam();
  const std::string_view text = c.text;
  std::vector<std::string> blanked;
  for (const auto& [start, end] : c.reader(text)) blanked.emplace_back(text.substr(start, end - start));
  EXPECT_EQ(blanked, c.blanked);
}

INSTANTIATE_TEST_SUITE_P(
    ExportMacros, BlankingTest,
    ::testing::ValuesIn(with_reader(export_macro_spans, {
                      BlankCase{"export_macro", "class MYLIB_API Widget : public Base {};", {"MYLIB_API"}},
                      BlankCase{"attribute", "struct __attribute__((packed)) Header {};", {"__attribute__((packed))"}},
                      BlankCase{"two_macros_and_final", "class A_API B_API Name final {};", {"A_API", "B_API"}},
                      BlankCase{"upper_snake_name_stays", "class FOO {};", {}},
                      BlankCase{"forward_declared_macro_type", "struct NODE_T next;", {"NODE_T"}},
                      BlankCase{"keyword_in_comment", "// class API_X Foo\n/* struct API_Y Bar */", {}},
                      BlankCase{"keyword_in_string", "const char* s = \"class API_X Foo\";", {}},
                      BlankCase{"raw_string", "auto s = R\"x(class EXPORT Foo)x\";\nclass API Bar;", {"API"}},
                      BlankCase{"longer_identifiers", "int subclass; int classes; struct_t API_X;", {}},
                      BlankCase{"declspec_with_parenthesis_in_string",
                                "class __declspec(deprecated(\")\")) Old {};", {"__declspec(deprecated(\")\"))"}}})),
    CaseName{});

INSTANTIATE_TEST_SUITE_P(
    StandaloneMacros, BlankingTest,
    ::testing::ValuesIn(with_reader(standalone_macro_spans, {
        BlankCase{"namespace_pair", "LIB_BEGIN_NAMESPACE\nint f();\n  LIB_END_NAMESPACE // closes\n",
                  {"LIB_BEGIN_NAMESPACE", "LIB_END_NAMESPACE"}},
        BlankCase{"annotation_above_head", "LIB_CONSTEXPR\nauto f() -> int { return 1; }\n", {"LIB_CONSTEXPR"}},
        // An enumerator or a member alone on its line lies inside braces and stays.
        BlankCase{"enumerator_inside_braces", "enum color {\n  RED_ONE,\n  LAST_COLOR\n};\n", {}},
        // A function-like macro called alone on its line at file scope, without a semicolon, is blanked when
        // the end of a declaration comes before it and a declaration with a parenthesis follows it.
        BlankCase{"macro_with_arguments", "LIB_EXPORT(x)\nLIB_API int f();\n", {"LIB_EXPORT(x)"}},
        BlankCase{"macro_statements_after_a_body",
                  "int f(void) { return 0; }\nlibc_hidden_def (f)\nweak_alias (f, g) // alias\n\nunsigned\nh (void)\n{}\n",
                  {"libc_hidden_def (f)", "weak_alias (f, g)"}},
        BlankCase{"macro_statement_over_two_lines", "int a;\nstrong_alias (a,\n   b)\nint c(void);\n",
                  {"strong_alias (a,\n   b)"}},
        BlankCase{"macro_statement_at_the_end", "int a;\nweak_alias (a, b)\n", {"weak_alias (a, b)"}},
        // A definition's own head: its body or its old-style parameter declarations come first.
        BlankCase{"head_before_its_body", "}\nmain (void)\n{\n}\nTEST(A, B)\n{\n}\n", {}},
        BlankCase{"old_style_head", "int a;\nf (x, y)\n  int x; char *y;\n{\n}\n", {}},
        BlankCase{"after_a_return_type", "static int\nfoo (int a)\n  __attribute__ ((noinline));\n",
                  {"__attribute__ ((noinline))"}},
        BlankCase{"call_with_semicolon", "int a;\nREGISTER(a);\nint b(void);\n", {}},
        BlankCase{"unbalanced_call", "int a;\nweak_alias (a, b\nint c(void);\n", {}},
        BlankCase{"inside_braces", "void f(void) {\n  g (1)\n  h (2);\n}\n", {}},
        // A macro alone on its line in a record body stands for members; in an enumerator list or a function
        // body it may be an enumerator or a line of an expression.
        BlankCase{"members_macro_in_struct", "struct s\n  {\n  STRUCT_FIELDS\n  };\nclass C {\n  Q_OBJECT\n};\n",
                  {"STRUCT_FIELDS", "Q_OBJECT"}},
        BlankCase{"enum_class_list", "enum class color {\n  RED_ONE,\n  LAST_COLOR\n};\n", {}},
        BlankCase{"expression_line_in_body", "int f(void) {\n  return A_X |\n    B_Y\n    | C_Z;\n}\n", {}},
        BlankCase{"struct_return_type_body", "struct s *f(void) {\n  RUN_HOOK\n}\n", {}},
        BlankCase{"gnu_attributes", "int x __attribute__ ((unused)) = 1;\nvoid g(void) __attribute ((noreturn));\n"
                  "#define HIDDEN __attribute__ ((visibility (\"hidden\")))\n",
                  {"__attribute__ ((unused))", "__attribute ((noreturn))"}},
        BlankCase{"no_underscore", "DB\nopen();\n", {}},
        BlankCase{"directive_continued", "#define X \\\n  LIB_BEGIN_NAMESPACE\nint f();\n", {}},
        BlankCase{"in_comment_and_string", "/*\nLIB_BEGIN_NAMESPACE\n*/\nconst char* s = \"\\\nLIB_END\";\n", {}},
        BlankCase{"after_closing_brace", "namespace a {\n}\nLIB_END_NAMESPACE\n", {"LIB_END_NAMESPACE"}},
        // In a function body, a macro before a block stands for `try` and one alone after the block for its
        // handlers; a name continuing an expression or starting a statement of its own stays.
        BlankCase{"try_and_handler_macros",
                  "void f() {\n  LIB_TRY {\n    g();\n  }\n#if X\n#endif\n  LIB_CATCH_STD\n  LIB_CATCH_ALL\n}\n",
                  {"LIB_TRY", "LIB_CATCH_STD", "LIB_CATCH_ALL"}},
        // A function-like macro called alone on its line without a semicolon in a class body or a block
        // (warning pushes and pops) is a macro statement when a name or a closing brace follows it; at namespace
        // scope the file-scope rule holds. One continued by an operator is a line of an expression and stays.
        BlankCase{"calls_alone_in_a_class_body_and_a_block",
                  "class P {\n  LIB_WARN_PUSH_(4180)\n  static void print() {}\n  LIB_WARN_POP_()\n};\n"
                  "void f() {\n  g();\n  LIB_COND_PUSH_()\n  if (a) {\n    LIB_COND_POP_() // pop\n    h();\n  }\n}\n",
                  {"LIB_WARN_PUSH_(4180)", "LIB_WARN_POP_()", "LIB_COND_PUSH_()", "LIB_COND_POP_()"}},
        BlankCase{"calls_alone_at_namespace_scope",
                  "namespace a {\nint g();\nLIB_HELPER_(NE, !=)\nLIB_HELPER_(LE, <=)\nint f(int);\n}\n",
                  {"LIB_HELPER_(NE, !=)", "LIB_HELPER_(LE, <=)"}},
        // With its semicolon, such a call at file or namespace scope defines what its arguments name; read as
        // a declaration, a type argument (`unsigned char`) breaks it and the error takes what follows.
        BlankCase{"calls_with_semicolons_at_namespace_scope",
                  "namespace a {\nint g();\nLIB_DEFAULT_FOR_(unsigned char, '\\0');\nLIB_DEFAULT_FOR_(void, );  // none\n}\n"
                  "LIB_DEFAULT_FOR_(signed short, 0);\nint LIB_NAME_(x);\nint y = LIB_MAX_(1, 2); int z;\n",
                  {"LIB_DEFAULT_FOR_(unsigned char, '\\0');", "LIB_DEFAULT_FOR_(void, );",
                   "LIB_DEFAULT_FOR_(signed short, 0);"}},
        // An upper-snake one before a declaration that begins with a word is a macro statement too (a pragma);
        // a definition's head is followed by its body.
        BlankCase{"upper_snake_call_before_a_declaration",
                  "#include \"a.h\"\nLIB_PRAGMA(diagnostic error \"-Wx\")\n\nLIB_BEGIN_NAMESPACE\nenum class e { a };\n"
                  "int f();\nTEST_CASE(A, B)\n{\n}\n",
                  {"LIB_PRAGMA(diagnostic error \"-Wx\")", "LIB_BEGIN_NAMESPACE"}},
        BlankCase{"calls_that_stay_in_bodies",
                  "void f() {\n  int x;\n  LIB_X(a)\n    + b;\n  LIB_Y(a)\n    .run();\n}\nstruct S {\n  LIB_CTOR(int)\n"
                  "    : v(1) {}\n  LIB_DECL(int) = 0;\n};\n",
                  {}},
        BlankCase{"names_after_a_block_that_stay",
                  "int f(void) {\n  if (a) { b(); }\n  LOG_IT(x);\n  A_X =\n    B_Y;\n  int t[] = {\n    {1},\n    LAST_ROW\n  };\n}\n",
                  {}}})),
    CaseName{});

INSTANTIATE_TEST_SUITE_P(
    SpecifierMacros, BlankingTest,
    ::testing::ValuesIn(with_reader(specifier_macro_spans, {
        // Seen once before a declaration keyword, the name is blanked wherever it is not called, also before a
        // class's own name (a constructor) where nothing else tells it from a type.
        // Before a qualified name, the macro makes no owner of the name's first scope.
        BlankCase{"before_a_qualified_name", "LIB_INLINE std::string f();\nvoid LIB_API pool::post() {}\n",
                  {"LIB_INLINE", "LIB_API"}},
        BlankCase{"a_macro_scope_stays", "int x = LIB_NS::value;\nint y = a ? LIB_B : c::d;\n", {}},
        // Before a type's name and a declarator's, the macro makes no owner of the type's class; a value
        // before a product stays, and a macro type before another macro (`ZEXPORT`, `ZCALLBACK`) may be the type.
        BlankCase{"before_a_type_and_a_name",
                  "LIB_API Cardinality AtLeast(int n);\nLIB_API Result* make();\nint v = LIB_MAX * f(1);\n"
                  "POS_T LIB_EXPORT offset(int n);\nstatic POS_T CALLBACK tell(int n) { return 0; }\n",
                  {"LIB_API", "LIB_API"}},
        BlankCase{"before_keywords", "struct b {\n  LIB_CONSTEXPR void set();\n  LIB_CONSTEXPR b(int);\n};\n",
                  {"LIB_CONSTEXPR", "LIB_CONSTEXPR"}},
        BlankCase{"destructor_and_chain", "LIB_NORETURN LIB_API void fail();\nstruct s { LIB_X20 ~s(); };\n",
                  {"LIB_NORETURN", "LIB_API", "LIB_X20"}},
        BlankCase{"learnt_after_use", "LIB_API int a();\nLIB_INLINE auto b() -> int;\nLIB_INLINE LIB_API int c();\n",
                  {"LIB_API", "LIB_INLINE", "LIB_INLINE", "LIB_API"}},
        BlankCase{"function_like_attribute", "template <typename T> LIB_VISIBILITY(\"hidden\") struct s {};\n",
                  {"LIB_VISIBILITY(\"hidden\")"}},
        BlankCase{"function_like_alone_on_its_line", "LIB_DECLARE(x)\nstruct s {};\n", {}},
        // The attribute's arguments go with it, a known name among them too; the next use is read again.
        BlankCase{"known_name_inside_an_attribute",
                  "LIB_API int a();\nLIB_VISIBILITY(LIB_API, LIB_ON) struct s {};\nLIB_API void b();\n",
                  {"LIB_API", "LIB_VISIBILITY(LIB_API, LIB_ON)", "LIB_API"}},
        // Seen only before a class's own name and its parameters, the name stands for specifiers of a
        // constructor; before another name it may be a type.
        BlankCase{"before_a_constructor_only",
                  "struct node {\n  template <typename A>\n  LIB_CONSTEXPR node(const A& a) : value(a) {}\n};\n"
                  "LIB_TYPE other(1);\n",
                  {"LIB_CONSTEXPR"}},
        BlankCase{"after_if", "void f() {\n  if LIB_CONSTEXPR20 (N > 1) g();\n  if (LIB_ON) g();\n}\n",
                  {"LIB_CONSTEXPR20"}},
        // An upper-snake type, a value, a call and a use before `operator` stay.
        BlankCase{"types_values_and_calls",
                  "MY_TYPE x;\nMY_TYPE f(int);\nint g() { return LIB_MAX + CHECK_IT(1); }\nLIB_ASSERT(x) void h();\n",
                  {"LIB_ASSERT(x)"}},
        BlankCase{"before_operator", "struct s {\n  LIB_DEPRECATED operator const T&() const;\n  LIB_DEPRECATED void f();\n};\n",
                  {"LIB_DEPRECATED"}},
        BlankCase{"in_directives_comments_strings",
                  "#define LIB_API inline\n// LIB_C void\nconst char* s = \"LIB_D void\";\nLIB_API_X;\n", {}},
        BlankCase{"in_an_indented_directive", "int x = 1;\n  \t# define LIB_API void\nLIB_API f();\n", {}}})),
    CaseName{});

struct KeptCase {
  const char* name;
  const char* text;
  std::vector<std::pair<std::string, std::uint32_t>> lines;  // qualified name -> first line
};
void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class SpecifierMacroParseTest : public ::testing::TestWithParam<KeptCase> {};

TEST_P(SpecifierMacroParseTest, KeepsTheDefinitionsAroundThem) {
  const KeptCase& c = GetParam();
  const ParseResult result = parse_cpp(c.text);
  for (const auto& [name, line] : c.lines) EXPECT_EQ(only_named(result.functions, name).line_number, line) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Kept, SpecifierMacroParseTest,
    ::testing::Values(
        KeptCase{"before_keywords_and_a_destructor",
                 "struct buffer {\n  LIB_CONSTEXPR void set(int n) { size = n; }\n  LIB_CONSTEXPR20 ~buffer() {}\n"
                 "  LIB_CONSTEXPR auto size() const -> int { return 0; }\n};\nLIB_NORETURN LIB_API void fail(const char* m);\n"
                 "LIB_INLINE auto run() -> int { return 1; }\n",
                 {{"M::buffer::set", 2}, {"M::buffer::size", 4}, {"M::run", 7}}},
        // Read as a type, the macro turns the constructor's initializer list into an error that takes the
        // class's other members and what follows it.
        // Two heads and one body lose the rest of the file.
        KeptCase{"head_split_by_a_conditional",
                 "#if defined(OLD)\nvoid run(int a) {\n#else\nvoid run() {\n#endif\n  g();\n}\nvoid after() {}\n",
                 {{"M::run", 4}, {"M::after", 8}}},
        KeptCase{"before_a_constructor",
                 "class list {\n  template <typename T> struct typed : node<> {\n    template <typename C>\n"
                 "    LIB_CONSTEXPR typed(const view<C>& arg) : value(arg.data(), arg.size()) {}\n  };\n"
                 " public:\n  void push() {}\n};\nvoid after() {}\n",
                 {{"M::list::push", 7}, {"M::after", 9}}}),
    CaseName{});

// `unsigned(id)` blanked to `(id)`: a parenthesized expression the grammar reads. A declarator in parentheses
// after the keyword, a function type, a conversion operator and the keyword as a type stay.
INSTANTIATE_TEST_SUITE_P(
    SizedTypeCasts, BlankingTest,
    ::testing::ValuesIn(with_reader(sized_type_cast_spans, {
        BlankCase{"in_conditions_and_operands",
                  "if (unsigned(id) < unsigned (size())) x = a * long(b), c = short(d);\nreturn signed(e);\n",
                  {"unsigned", "unsigned", "long", "short", "signed"}},
        BlankCase{"as_an_argument", "f(unsigned(x), !long(y));\n", {"unsigned", "long"}},
        BlankCase{"declarators_and_types_stay",
                  "unsigned (*fp)(int);\nvoid g(unsigned (&r)[2], unsigned (*cb)(int));\nstd::function<unsigned(int)> h;\n"
                  "operator unsigned() const;\nunsigned long n = (unsigned long)(y) + sizeof(unsigned);\n"
                  "x = static_cast<unsigned>(y);\nunsigned long(z);\n",
                  {}},
        BlankCase{"in_comments_strings_and_directives",
                  "// x = unsigned(y)\nconst char* s = \"unsigned(y)\";\n#define U(x) unsigned(x)\n", {}}})),
    CaseName{});

INSTANTIATE_TEST_SUITE_P(
    SplitHeads, BlankingTest,
    ::testing::ValuesIn(with_reader(split_head_spans, {
        // Nothing configured, `defined(...)` is false: the `#else` head stays.
        BlankCase{"else_head_kept", "#if defined(OLD)\nTEST(A, Old) {\n#else\nTEST(A, New) {\n#endif\n  f();\n}\n",
                  {"#if defined(OLD)", "\nTEST(A, Old) {\n", "#else", "#endif"}},
        // A conditional choosing a function's name before its parameters is read with one name the same way.
        BlankCase{"name_chosen_before_the_parameters",
                  "static double\n#ifdef LONG_NAMES\nlong_name\n#else\nname\n#endif\n(double x) { return x; }\n",
                  {"#ifdef LONG_NAMES", "\nlong_name\n", "#else", "#endif"}},
        BlankCase{"names_without_parameters", "#ifdef X\nalpha\n#else\nbeta\n#endif\n;\n#if Y\nf\n#else\ng h\n#endif\n(1);\n",
                  {}},
        BlankCase{"first_head_after_ifndef", "#ifndef OLD\nvoid f(int a) {\n#else\nvoid f() {\n#endif\n}\n",
                  {"#ifndef OLD", "#else", "\nvoid f() {\n", "#endif"}},
        // Whole definitions in each branch, a group without `#else`, and braces in comments and strings stay.
        BlankCase{"whole_definitions", "#ifdef X\nvoid f() {}\n#else\nvoid g() {}\n#endif\n", {}},
        BlankCase{"no_else", "#if X\nvoid f() {\n#elif Y\nvoid g() {\n#endif\n}\n", {}},
        BlankCase{"braces_in_comments", "#if X\nint a; // {\n#else\nconst char* s = \"{\";\n#endif\n", {}},
        BlankCase{"unequal_branches", "#if X\nvoid f() {\n#else\nvoid g() {}\n#endif\n}\n", {}}})),
    CaseName{});

TEST(CppParseFile, BlankingKeepsNamesAndLines) {
  const ParseResult result = parse_cpp(
      "class __attribute__((\n  visibility(\"default\")\n)) MYLIB_API Widget : public Base {\n  void run();\n};\n"
      "void after() {}\n");
  const ParsedClass& widget = only_named(result.classes, "M::Widget");
  EXPECT_EQ(widget.line_number, 1u);
  EXPECT_EQ(widget.bases, std::vector<std::string>{"Base"});
  EXPECT_EQ(only_named(result.functions, "M::after").line_number, 6u);
  EXPECT_EQ(only_named(result.functions, "M::Widget::run").line_number, 4u);
}

struct FileCase {
  const char* name;
  Flavour flavour;
  const char* path;
  const char* stored;
  const char* module;
  bool is_test;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class CppFileRecordTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(CppFileRecordTest, PathModuleAndTestFlag) {
  const FileCase& c = GetParam();
  const ParseResult result = CppParser(c.flavour).parse_text(c.path, "/w/proj", "int x;\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].path, c.stored);
  EXPECT_EQ(result.files[0].module, c.module);
  EXPECT_EQ(result.files[0].is_test, c.is_test);
  EXPECT_EQ(result.files[0].language, c.flavour == Flavour::cpp ? "cpp" : "c");
}

INSTANTIATE_TEST_SUITE_P(
    Files, CppFileRecordTest,
    ::testing::Values(FileCase{"source", Flavour::cpp, "/w/proj/src/net/socket.cpp", "src/net/socket.cpp",
                               "src/net/socket", false},
                      FileCase{"inline_keeps_suffix", Flavour::cpp, "/w/proj/include/x.inl", "include/x.inl",
                               "include/x.inl", false},
                      FileCase{"upper_case_c_keeps_suffix", Flavour::cpp, "/w/proj/a/x.C", "a/x.C", "a/x.C", false},
                      FileCase{"test_prefix", Flavour::c, "/w/proj/foo/test_io.c", "foo/test_io.c", "foo/test_io", true},
                      FileCase{"test_suffix", Flavour::c, "/w/proj/foo/io_test.c", "foo/io_test.c", "foo/io_test", true},
                      FileCase{"tests_suffix", Flavour::cpp, "/w/proj/foo/io_tests.cc", "foo/io_tests.cc",
                               "foo/io_tests", true},
                      FileCase{"test_directory", Flavour::c, "/w/proj/test/io.c", "test/io.c", "test/io", true},
                      FileCase{"nested_tests_directory", Flavour::c, "/w/proj/src/tests/io.c", "src/tests/io.c",
                               "src/tests/io", true},
                      FileCase{"contest_is_not_test", Flavour::c, "/w/proj/src/contest/io.c", "src/contest/io.c",
                               "src/contest/io", false},
                      FileCase{"testing_is_not_test", Flavour::c, "/w/proj/src/testing/io.c", "src/testing/io.c",
                               "src/testing/io", false},
                      FileCase{"short_stem", Flavour::c, "/w/proj/test.c", "test.c", "test", false}),
    CaseName{});

TEST(CppParseFile, EmptyFileHasARecordAndNothingElse) {
  const ParseResult result = parse_c("");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].loc, 0u);
  EXPECT_TRUE(result.functions.empty());
  EXPECT_TRUE(result.classes.empty());
}

// Sources nested far deeper than hand-written code must not exhaust a parser thread's stack. Constructs the
// walk recurses into stop at its bound, and the file record says where; bodies and names are walked without
// recursion and keep everything.
struct DeepCase {
  const char* name;
  Flavour flavour;
  const char* prefix;
  const char* open;  // repeated 20,000 times, each with its own line so that the text does not read as minified
  const char* middle;
  const char* close;
  const char* suffix;
  bool truncated;
};
void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }

class CppDeepNestingTest : public ::testing::TestWithParam<DeepCase> {};

TEST_P(CppDeepNestingTest, TwentyThousandLevels) {
  constexpr int kDepth = 20000;
  const DeepCase& c = GetParam();
  std::string source = "void first() {}\n";
  source += c.prefix;
  for (int i = 0; i < kDepth; ++i) source.append(c.open).append("\n");
  source += c.middle;
  for (int i = 0; i < kDepth; ++i) source.append(c.close).append("\n");
  source += c.suffix;
  source += "\nvoid last() {}\n";
  ParseResult result;
  testing::run_on_small_stack([&] { result = testing::parse_as(c.flavour, source); });
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].skip_reason, std::nullopt);
  EXPECT_EQ(result.files[0].truncation.has_value(), c.truncated) << result.files[0].truncation.value_or("");
  const std::vector<std::string> names = qualified_names(result.functions);
  const std::string separator = c.flavour == Flavour::cpp ? "::" : "/";
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names.front(), "M" + separator + "first");
  EXPECT_EQ(names.back(), "M" + separator + "last");
}

INSTANTIATE_TEST_SUITE_P(
    Deep, CppDeepNestingTest,
    ::testing::Values(
        DeepCase{"namespaces", Flavour::cpp, "", "namespace n {", "void mid() {}", "}", "", true},
        DeepCase{"conditionals", Flavour::c, "", "#ifdef X", "void mid() {}\n", "#endif", "", true},
        DeepCase{"classes", Flavour::cpp, "", "struct S {", "int x;", "};", "", true},
        DeepCase{"extern_blocks", Flavour::cpp, "", "extern \"C\" {", "void mid() {}", "}", "", true},
        DeepCase{"parentheses_in_body", Flavour::c, "int mid() { return ", "(", "1", ")", "; }", false},
        DeepCase{"blocks_in_body", Flavour::cpp, "void mid() ", "{ if (x)", "f();", "}", "", false},
        DeepCase{"qualified_name", Flavour::cpp, "void ", "a ::", "mid", "", "() {}", false}),
    CaseName{});

// A call's site states the family of each argument whose text gives its type, so that overloads differing in
// it can be told apart: literals by their prefix and form, `new T`, and the variables the function declares.
// Calls written as a macro's arguments and in macro-made bodies (`TEST(...) { ... }`) are sites of the
// function that holds them.
struct ArgumentCase {
  const char* name;
  const char* source;
  const char* caller;
  const char* target;
  std::vector<std::string> families;  // empty: the site states none
};
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class CppArgumentFamilyTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(CppArgumentFamilyTest, StatedPerArgument) {
  const ArgumentCase& c = GetParam();
  const ParseResult result = parse_cpp(c.source);
  const ParsedFunction& caller = only_named(result.functions, c.caller);
  const CallSite* site = nullptr;
  for (const CallSite& call : caller.calls) {
    if (call.target == c.target) site = &call;
  }
  ASSERT_NE(site, nullptr) << c.target;
  EXPECT_EQ(site->argument_types, c.families);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CppArgumentFamilyTest,
    ::testing::Values(
        ArgumentCase{"string_and_character_literals",
                     "void f() { g(\"a\", L\"b\", u\"c\", U\"d\", u8\"e\", R\"(x)\", LR\"(y)\", 'c', L'w', \"p\" \"q\"); }",
                     "M::f", "g",
                     {"string", "wstring", "u16string", "u32string", "u8string", "string", "wstring", "char", "wchar_t",
                      "string"}},
        ArgumentCase{"numbers_and_truth_values", "void f() { g(1, 2.5, 1e3, 0x1F, 3.0f, 0x1p3, true, nullptr); }",
                     "M::f", "g", {"int", "double", "double", "int", "double", "double", "bool", ""}},
        ArgumentCase{"constructions", "void f() { g(new Square(), new ns::Circle, new Box<int>(1)); }", "M::f", "g",
                     {"Square*", "Circle*", "Box*"}},
        ArgumentCase{"declared_variables",
                     "void f(const std::wstring& w, char* p, int count = 0) {\n  std::string s;\n  int n = 1, *q = &n;\n"
                     "  auto a = 1;\n  g(w, p, s, n, q, a, other, count);\n}\n",
                     "M::f", "g", {"wstring", "string", "string", "int", "int*", "", "", "int"}},
        ArgumentCase{"a_name_declared_with_two_types", "void f(int x) {\n  { double x = 1; }\n  g(x, 1);\n}\n", "M::f",
                     "g", {"", "int"}},
        ArgumentCase{"nothing_stated", "void f(int x) { g(x + 1, y); }", "M::f", "g", {}},
        // A call's value states the call, whose value's class the whole tree knows; one of no name the text
        // tells is of no type, but it is never an array.
        ArgumentCase{"a_call_value", "void f(int x) { g(h(x), x + 1); }", "M::f", "g", {"h()", ""}},
        ArgumentCase{"a_scoped_call_value", "void f(int x) { g(ns::h<int>(x)); }", "M::f", "g", {"ns::h()"}},
        ArgumentCase{"a_call_of_no_name", "void f(int x) { g((*p)(x), 1); }", "M::f", "g", {"()", "int"}},
        ArgumentCase{"call_written_as_a_macro_argument", "void f() {\n  CHECK(\n      g(L\"w\", 1) == 2);\n}\n", "M::f", "g",
                     {"wstring", "int"}},
        ArgumentCase{"call_in_a_test_body", "TEST(Suite, Name) { EXPECT_EQ(fmt::format(L\"{}\", 1), L\"1\"); }",
                     "M::TEST(Suite, Name)", "fmt.format", {"wstring", "int"}}),
    CaseName{});

struct FamilyCase {
  const char* name;
  const char* type;
  const char* family;
};
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class CppTypeFamilyTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(CppTypeFamilyTest, OfTheTypeAsWritten) { EXPECT_EQ(cpp_type_family(GetParam().type), GetParam().family); }

// A call on a variable the function declares names the variable's class as its receiver's type: through `.`
// for a class or a reference, through `->` for a pointer; none for a built-in type or the other operator.
struct ReceiverCase {
  const char* name;
  const char* source;
  const char* target;
  const char* receiver_type;
};
void PrintTo(const ReceiverCase& c, std::ostream* os) { *os << c.name; }

class CppReceiverTypeTest : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(CppReceiverTypeTest, OfADeclaredVariable) {
  const ReceiverCase& c = GetParam();
  const ParseResult result = parse_cpp(c.source);
  const ParsedFunction& caller = only_named(result.functions, "M::f");
  const auto site = std::find_if(caller.calls.begin(), caller.calls.end(),
                                 [&](const CallSite& call) { return call.target == c.target; });
  ASSERT_NE(site, caller.calls.end()) << c.target;
  EXPECT_EQ(site->receiver_type, c.receiver_type);
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, CppReceiverTypeTest,
    ::testing::Values(
        ReceiverCase{"local_class", "void f() { fmt::memory_buffer buf; buf.size(); }", "buf.size", "memory_buffer"},
        ReceiverCase{"reference_parameter", "void f(const file& out) { out.close(); }", "out.close", "const file"},
        ReceiverCase{"const_after_the_type", "void f(file const& out) { out.close(); }", "out.close", "const file"},
        ReceiverCase{"pointer_to_const", "void f(const Brush* b) { b->draw(); }", "b.draw", "const Brush"},
        ReceiverCase{"const_pointer", "void f(Brush* const b) { b->draw(); }", "b.draw", "Brush"},
        ReceiverCase{"template_instance", "void f() { Box<int> b; b.get(); }", "b.get", "Box"},
        ReceiverCase{"pointer_through_arrow", "void f(Brush* b) { b->draw(); }", "b.draw", "Brush"},
        ReceiverCase{"pointer_through_dot", "void f(Brush* b) { b.draw(); }", "b.draw", ""},
        // `->` on a class value points through its `operator->`
        ReceiverCase{"class_through_arrow", "void f(Brush b) { b->draw(); }", "b.draw", "Brush operator->()*"},
        ReceiverCase{"built_in", "void f(int n) { n.go(); }", "n.go", ""},
        // an object whose declaration reads like a function's (`sizeof` is no parameter's type)
        ReceiverCase{"object_read_as_a_function", "void f() { char d[4]; Box<char> b(d, sizeof(d)); b.go(); }",
                     "b.go", "Box"},
        ReceiverCase{"undeclared", "void f() { other.go(); }", "other.go", ""},
        // what a call gives is read from the whole tree: the callee's name, and the value's class before a method
        ReceiverCase{"auto", "void f() { auto x = make(); x.go(); }", "x.go", "make()"},
        ReceiverCase{"auto_construction", "void f() { auto x = Box<int>{}; x.go(); }", "x.go", "Box"},
        ReceiverCase{"call_result", "void f() { ns::make<int>().go(); }", "ns::make<int>().go", "ns::make()"},
        ReceiverCase{"method_result", "void f(Box<int> b) { b.open().go(); }", "open().go", "Box open()"},
        ReceiverCase{"operator_result", "void f(Box<int> b) { (b << 1).go(); }", "(b << 1).go", "Box operator<<()"},
        ReceiverCase{"operator_on_a_class", "void f(Box<int> b) { b << 1; }", "value.operator<<", "Box"},
        ReceiverCase{"operator_on_a_call", "void f() { make() << 1; }", "value.operator<<", "make()"},
        ReceiverCase{"call_of_a_call", "void f() { Near(1)(2); }", "value.operator()", "Near()"},
        ReceiverCase{"call_of_a_variable", "void f(const Near& near) { near(2); }", "near.operator()", "const Near"},
        ReceiverCase{"subscript", "void f(const Box<int>& b) { b[1]; }", "value.operator[]", "const Box"},
        ReceiverCase{"auto_of_unknown", "void f() { auto x = y; x.go(); }", "x.go", ""},
        // through a pointer a call gives, `*` after the call; a data member after the value's class and ` .`
        ReceiverCase{"pointer_call_result", "void f() { Unit::Get()->run(); }", "Unit::Get().run", "Unit::Get()*"},
        ReceiverCase{"pointer_method_result", "void f(Info* i) { i->result()->go(); }", "result().go",
                     "Info result()*"},
        ReceiverCase{"data_member", "void f(const Pipe& p) { p.end.close(); }", "end.close", "const Pipe .end"},
        ReceiverCase{"member_through_a_pointer", "void f(Pipe* p) { p->end.close(); }", "end.close", "Pipe .end"},
        ReceiverCase{"member_of_unknown", "void f() { p.end.close(); }", "end.close", ""}),
    CaseName{});

// A method defined in its class body reaches the class's data members, const in a const method unless declared
// `mutable`; a nested class's methods reach its own members, and each method its own class's, whichever method
// of the file read its class's members first.
TEST(CppMemberReceiverTest, EachMethodReachesItsOwnClassMembers) {
  const ParseResult result = parse_cpp(
      "struct Pipe {\n"
      "  Buffer out_;\n"
      "  mutable Log log_;\n"
      "  void write() { out_.push(); log_.note(); }\n"
      "  void peek() const { out_.look(); log_.note(); }\n"
      "  struct Inner {\n"
      "    Sink out_;\n"
      "    void flush() const { out_.drain(); }\n"
      "    void fill() { out_.pour(); }\n"
      "  };\n"
      "  void again() const { out_.push(); this->write(); }\n"
      "};\n"
      "struct Tap {\n"
      "  Valve out_;\n"
      "  void open() { out_.turn(); }\n"
      "};\n");
  std::vector<std::string> sites;
  for (const ParsedFunction& f : result.functions) {
    for (const CallSite& call : f.calls) sites.push_back(f.name + ": " + call.target + " " + call.receiver_type);
  }
  EXPECT_EQ(sites, (std::vector<std::string>{
                       "write: out_.push Buffer", "write: log_.note Log", "peek: out_.look const Buffer",
                       "peek: log_.note Log", "flush: out_.drain const Sink", "fill: out_.pour Sink",
                       "again: out_.push const Buffer", "again: this.write const Pipe", "open: out_.turn Valve"}));
}

// A declaration of a class's variable, and `new T`, call the class's constructor with the arguments written.
struct ConstructionCase {
  const char* name;
  const char* source;
  std::vector<std::string> sites;  // "target receiver-type arguments" per call site, in order
};
void PrintTo(const ConstructionCase& c, std::ostream* os) { *os << c.name; }

class CppConstructionTest : public ::testing::TestWithParam<ConstructionCase> {};

TEST_P(CppConstructionTest, CallsTheConstructor) {
  const ConstructionCase& c = GetParam();
  const ParseResult result = parse_cpp(c.source);
  std::vector<std::string> sites;
  for (const CallSite& call : only_named(result.functions, "M::f").calls) {
    sites.push_back(call.target + " " + call.receiver_type + " " +
                    (call.argument_count ? std::to_string(*call.argument_count) : "-"));
  }
  EXPECT_EQ(sites, c.sites);
}

INSTANTIATE_TEST_SUITE_P(
    Constructions, CppConstructionTest,
    ::testing::Values(
        ConstructionCase{"arguments_in_parentheses", "void f() { ns::Point p(1, 2); }", {"Point Point 2"}},
        // A default argument's calls are the function's: `= {}` makes the parameter's class.
        ConstructionCase{"default_arguments", "void f(const Specs& s = {}, int n = size(), int* p = {}) { go(); }",
                         {"Specs Specs 0", "size  0", "go  0"}},
        ConstructionCase{"braces_and_default", "void f() { Point a{1}, b; }", {"Point Point 1", "Point Point 0"}},
        ConstructionCase{"template_instance", "void f() { Box<int> b(3); }", {"Box Box 1"}},
        // `b(data, sizeof(data))` reads like a function's declaration, but `sizeof` is no parameter's type.
        ConstructionCase{"sizeof_argument", "void f() { char data[4]; Box<char> b(data, sizeof(data)); }",
                         {"Box Box 2"}},
        ConstructionCase{"new_expression", "void f() { g(new Point(1)); }", {"g  1", "Point Point 1"}},
        ConstructionCase{"assigned_value_calls_what_it_calls", "void f() { Point p = make(); }", {"make  0"}},
        ConstructionCase{"no_object_made", "void f() { Point* p; Point& r = q; int n(3); Point g(int); }", {}}),
    CaseName{});

INSTANTIATE_TEST_SUITE_P(
    Families, CppTypeFamilyTest,
    ::testing::Values(FamilyCase{"character_pointer", "const char*", "string"},
                      FamilyCase{"string_view", "std::string_view", "string"},
                      FamilyCase{"string_reference", "const std::string &", "string"},
                      FamilyCase{"format_string", "format_string<T...>", "string"},
                      FamilyCase{"wide_format_string", "wformat_string<T...>", "wstring"},
                      FamilyCase{"wide_pointer", "const wchar_t *", "wstring"},
                      FamilyCase{"wide_template_instance", "basic_string_view<wchar_t>", "wstring"},
                      FamilyCase{"narrow_template_with_traits", "std::basic_string<char, Traits>", "string"},
                      FamilyCase{"template_of_a_parameter", "basic_string_view<Char>", "basic_string_view"},
                      FamilyCase{"utf16_view", "std::u16string_view", "u16string"},
                      FamilyCase{"pointer_to_a_string", "std::wstring_view*", "wstring_view*"},
                      FamilyCase{"pointer_to_pointers", "char**", "char**"},
                      FamilyCase{"integer_words", "unsigned long long", "int"},
                      FamilyCase{"integer_alias", "std::size_t", "int"},
                      FamilyCase{"floating", "long double", "double"},
                      FamilyCase{"truth_value", "bool", "bool"},
                      FamilyCase{"character", "char", "char"},
                      FamilyCase{"class_pointer", "const Widget*", "Widget*"},
                      FamilyCase{"class_rvalue_reference", "ns::Widget&&", "Widget"},
                      FamilyCase{"class", "locale_ref", "locale_ref"},
                      FamilyCase{"two_names", "Widget w", ""},
                      FamilyCase{"empty", "", ""}),
    CaseName{});

}  // namespace
}  // namespace vantrel::ingest::cpp
