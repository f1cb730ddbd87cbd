/*
 * Parses short Java sources held in strings and checks the records that come back: types, methods,
 * fields, constants, relations, calls and facts about the file. Each test goes through parse_java,
 * then picks a record by its qualified name or takes a whole list in record order, and compares it
 * with literal values. The table-driven suites wrap a row's fragment in fixed Java text, so the
 * expected names, types and line numbers depend on that wrapper as much as on the row. No state
 * passes from one test to another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "parsers/java/java_parser.hpp"
#include "parsers/records/extra_properties.hpp"
#include "parsers/shared/record_lookup.hpp"
#include "parsers/shared/small_stack.hpp"

namespace vantrel::ingest::java {
namespace {

using vantrel::ingest::testing::only_named;
using vantrel::ingest::testing::qualified_names;
using vantrel::ingest::testing::relation_rows;

// The project root is fixed at /w/proj, so a path given here has to lie below it. The path matters
// to the file record, where the module and the test flag can come from it; tests that look only at
// declarations keep the default.
ParseResult parse_java(std::string_view source, const char* path = "/w/proj/C.java") {
  return JavaParser().parse_text(path, "/w/proj", source);
}

// Turns a row's name into the last part of its test's name, for any row type that has a name
// member. GoogleTest accepts only letters, digits and underscores there and needs each name to be
// unique within its suite, so the rows use identifiers and not free text.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

TEST(JavaTypeWalk, ClassBasesAndInterfaces) {
  const ParseResult result =
      parse_java("package a.b;\npublic class C extends Base<T> implements I, J<K>, x.Y {}\n");
  const ParsedClass& c = only_named(result.classes, "a.b.C");
  // Type arguments are dropped from a base: Base<T> is recorded as Base.
  EXPECT_EQ(c.bases, std::vector<std::string>{"Base"});
  EXPECT_EQ(c.visibility, "public");
  // The qualified name x.Y gives no relation row, while J<K> gives one under its bare name.
  EXPECT_EQ(relation_rows(result), (std::vector<std::string>{"C extends Base", "C implements I", "C implements J"}));
}

// Every type is named inside the type that declares it, whatever either kind is, and the members of enum,
// record and interface bodies are walked like a class's.
struct NestingCase {
  const char* name;
  const char* source;  // after "package p;\n"
  std::vector<std::string> classes;
  std::vector<std::string> interfaces;
  std::vector<std::string> enums;
  // In record order, which is not always source order: the method in the body of the enum constant
  // RED comes after those of the enum itself and of its nested class.
  std::vector<std::string> functions;
  // A row such as "p.A.B inherent - p.A.B.m" ties a type to the methods it declares, with several
  // methods separated by spaces. A type without methods has no such row.
  std::vector<std::string> relations;  // relation_rows
};
// GoogleTest finds this overload through the namespace of the row type, so it has to stay beside
// the struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const NestingCase& c, std::ostream* os) { *os << c.name; }

// Holds no state and only binds the row type, so each row stands on its own parse.
class JavaNestingTest : public ::testing::TestWithParam<NestingCase> {};

TEST_P(JavaNestingTest, QualifiedNames) {
  const NestingCase& c = GetParam();
  const ParseResult result = parse_java(std::string("package p;\n") + c.source);
  EXPECT_EQ(qualified_names(result.classes), c.classes);
  EXPECT_EQ(qualified_names(result.interfaces), c.interfaces);
  EXPECT_EQ(qualified_names(result.enums), c.enums);
  EXPECT_EQ(qualified_names(result.functions), c.functions);
  EXPECT_EQ(relation_rows(result), c.relations);
  // The lists above are compared one kind at a time, so a row that expected the same name as both
  // a class and an enum would still pass them. Putting all three kinds into one list closes that
  // gap.
  std::vector<std::string> types = qualified_names(result.classes);
  for (const auto& names : {qualified_names(result.interfaces), qualified_names(result.enums)}) {
    types.insert(types.end(), names.begin(), names.end());
  }
  // Sorting brings equal names next to each other, which adjacent_find needs: it compares
  // neighbours only and returns the end when no two are equal.
  std::sort(types.begin(), types.end());
  EXPECT_EQ(std::adjacent_find(types.begin(), types.end()), types.end()) << "two types share a qualified name";
}

// A nested type's relation row precedes that of the type around it, as with p.Color.InEnum before
// p.Color. The method in RED's body is named p.Color.RED.label and is left out of the inherent row
// of p.Color. A method without a body, such as area, counts as a member, and an annotation type
// leaves neither a type nor a function.
INSTANTIATE_TEST_SUITE_P(
    Types, JavaNestingTest,
    ::testing::Values(
        NestingCase{"two_levels_deep",
                    "class A {\n  class B {\n    void m() {}\n    class C {}\n  }\n  enum E { X }\n  interface I {}\n}\n",
                    {"p.A", "p.A.B", "p.A.B.C"}, {"p.A.I"}, {"p.A.E"}, {"p.A.B.m"},
                    {"p.A.B inherent - p.A.B.m"}},
        NestingCase{"one_simple_name_in_two_types", "class A { class Node {} enum Kind {} }\nclass B { class Node {} enum Kind {} }\n",
                    {"p.A", "p.A.Node", "p.B", "p.B.Node"}, {}, {"p.A.Kind", "p.B.Kind"}, {}, {}},
        NestingCase{"enum_with_method_and_class",
                    "enum Color {\n  RED { String label() { return \"r\"; } },\n  GREEN;\n  String label() { return name(); }\n"
                    "  class InEnum { void f() {} }\n}\n",
                    {"p.Color.InEnum"}, {}, {"p.Color"}, {"p.Color.label", "p.Color.InEnum.f", "p.Color.RED.label"},
                    {"p.Color.InEnum inherent - p.Color.InEnum.f", "p.Color inherent - p.Color.label"}},
        NestingCase{"record_with_compact_constructor",
                    "record Point(int x, int y) implements Comparable<Point> {\n  Point { check(x); }\n"
                    "  int sum() { return x + y; }\n  record Pair() {}\n}\n",
                    {"p.Point", "p.Point.Pair"}, {}, {}, {"p.Point.Point", "p.Point.sum"},
                    {"Point implements Comparable", "p.Point inherent - p.Point.Point p.Point.sum"}},
        NestingCase{"types_in_an_interface",
                    "interface Shape {\n  double area();\n  class Nested {}\n  enum Kind { ROUND }\n  interface Sub {}\n}\n",
                    {"p.Shape.Nested"}, {"p.Shape", "p.Shape.Sub"}, {"p.Shape.Kind"}, {"p.Shape.area"},
                    {"p.Shape inherent - p.Shape.area"}},
        NestingCase{"annotation_types_are_not_read", "@interface Marker { String value(); }\nclass C { @interface In {} }\n",
                    {"p.C"}, {}, {}, {}, {}}),
    CaseName{});

// The types a member's code makes: local types named in the enclosing type's scope, anonymous classes numbered
// in source order across the type's members (a construction's arguments before its own body), each named
// once, under the type whose code makes it, and recorded ahead of the method that makes them.
struct MadeTypeCase {
  const char* name;
  const char* members;  // of `class C` in package p
  // An anonymous class shows up here through its methods, whose names carry its number.
  std::vector<std::string> functions;  // in record order
  // Named classes and records only: anonymous classes are absent, and so are local enums and
  // interfaces.
  std::vector<std::string> classes;
};
void PrintTo(const MadeTypeCase& c, std::ostream* os) { *os << c.name; }

class JavaMadeTypesTest : public ::testing::TestWithParam<MadeTypeCase> {};

TEST_P(JavaMadeTypesTest, NamedOnceInSourceOrder) {
  const MadeTypeCase& c = GetParam();
  const ParseResult result = parse_java(std::string("package p;\nclass C {\n") + c.members + "\n}\n");
  EXPECT_EQ(qualified_names(result.functions), c.functions);
  EXPECT_EQ(qualified_names(result.classes), c.classes);
}

INSTANTIATE_TEST_SUITE_P(
    Types, JavaMadeTypesTest,
    ::testing::Values(
        MadeTypeCase{"argument_class_numbered_before_the_class_it_is_passed_to",
                     "void m() { run(new A(new B() { void b() {} }) { void a() {} }); new D() { void d() {} }; }",
                     {"p.C$1.b", "p.C$2.a", "p.C$3.d", "p.C.m"}, {"p.C"}},
        MadeTypeCase{"numbers_run_across_members",
                     "Object f = new T() { void x() {} };\n  C() { new T() { void y() {} }; }\n"
                     "  void m() { new T() { void z() {} }; }",
                     {"p.C$1.x", "p.C$2.y", "p.C.C", "p.C$3.z", "p.C.m"}, {"p.C"}},
        MadeTypeCase{"local_class_in_a_lambda",
                     "void m() { Runnable r = () -> { class L { void l() {} } }; }", {"p.C.L.l", "p.C.m"},
                     {"p.C", "p.C.L"}},
        MadeTypeCase{"anonymous_class_of_a_local_class_is_its_own",
                     "void m() { class L { Object o = new T() { void f() {} }; void l() { new U() { void g() {} }; } } "
                     "new V() { void h() {} }; }",
                     {"p.C.L$1.f", "p.C.L$2.g", "p.C.L.l", "p.C$1.h", "p.C.m"}, {"p.C", "p.C.L"}},
        MadeTypeCase{"anonymous_classes_of_a_local_enum_and_interface_are_theirs",
                     "void m() { enum E { A(new T() { void f() {} }); E(Object o) {} } "
                     "interface I { Object O = new U() { void g() {} }; } }",
                     {"p.C.E$1.f", "p.C.E.E", "p.C.I$1.g", "p.C.m"}, {"p.C"}},
        MadeTypeCase{"anonymous_class_in_an_anonymous_class_method",
                     "void m() { new T() { void t() { new U() { void u() {} }; } }; }",
                     {"p.C$1.t", "p.C$1$1.u", "p.C.m"}, {"p.C"}},
        MadeTypeCase{"local_record_and_interface_then_anonymous",
                     "void m() { record R(int x) {} interface I { void i(); } new T() { void t() {} }; }",
                     {"p.C.I.i", "p.C$1.t", "p.C.m"}, {"p.C", "p.C.R"}},
        MadeTypeCase{"body_with_a_syntax_error",
                     "void m() { new T() { void t() {} }; int = ; new U() { void u() {} }; }",
                     {"p.C$1.t", "p.C$2.u", "p.C.m"}, {"p.C"}}),
    CaseName{});

// Static final members become constants and the others become fields. A declaration with several
// names gives one record for each name, and all of them share the modifiers, type and line of that
// declaration.
TEST(JavaTypeWalk, FieldsAndConstants) {
  const ParseResult result = parse_java(
      "package p;\nclass C {\n  private static final int MAX = 10, MIN;\n  protected String a, b = \"x\";\n"
      "  int[] grid[] = {};\n}\n");
  // Stops the test on a mismatch, because the lines below index into the list and would read past
  // the end of a shorter one.
  ASSERT_EQ(qualified_names(result.constants), (std::vector<std::string>{"p.C.MAX", "p.C.MIN"}));
  EXPECT_EQ(result.constants[0].value_preview, "10");
  // MIN has no initializer, so its preview is absent, not an empty string.
  EXPECT_EQ(result.constants[1].value_preview, std::nullopt);
  for (const ParsedConstant& constant : result.constants) {
    EXPECT_EQ(constant.visibility, "private");
    EXPECT_EQ(constant.type_annotation, "int");
    EXPECT_EQ(constant.line_number, 3u);
  }
  // The brackets after grid belong to its type, so they do not appear in the name.
  ASSERT_EQ(qualified_names(result.fields), (std::vector<std::string>{"p.C.a", "p.C.b", "p.C.grid"}));
  EXPECT_EQ(result.fields[0].default_value, std::nullopt);
  // The initializer is kept as source text, so a string keeps its quotes.
  EXPECT_EQ(result.fields[1].default_value, "\"x\"");
  EXPECT_EQ(result.fields[1].owner, "p.C");
  EXPECT_EQ(result.fields[1].visibility, "protected");
  EXPECT_EQ(result.fields[2].default_value, "{}");
}

TEST(JavaTypeWalk, AnnotationsAbstractAndDocs) {
  const ParseResult result = parse_java(
      "package p;\n/**\n * The shape.\n */\n\n@Deprecated @SuppressWarnings(\"unchecked\") public abstract class C {}\n"
      "/* plain */\nclass D {}\n");
  const ParsedClass& c = only_named(result.classes, "p.C");
  // A blank line and two annotations stand between the comment and the class keyword, and the
  // comment still belongs to the class. Its delimiters and leading stars are removed.
  EXPECT_EQ(c.docstring, "The shape.");
  ASSERT_TRUE(c.extra.contains("decorators"));
  const nlohmann::json& decorators = c.extra.at("decorators");
  // get_ref throws when the JSON value is of another kind, so this has to hold before the
  // comparison below.
  ASSERT_TRUE(decorators.is_array());
  // A decorator loses its at sign but keeps its arguments as they are written in the source.
  EXPECT_EQ(decorators.get_ref<const nlohmann::json::array_t&>(),
            (nlohmann::json::array_t{"Deprecated", "SuppressWarnings(\"unchecked\")"}));
  EXPECT_TRUE(extra_flag(c.extra, "is_abstract"));
  const ParsedClass& d = only_named(result.classes, "p.D");
  // A comment that opens with a single star documents nothing, even directly above the class.
  EXPECT_EQ(d.docstring, std::nullopt);
  // A class with no annotations and no abstract keyword adds no entries at all, not even an empty
  // decorator list or a false flag.
  EXPECT_TRUE(d.extra.empty());
}

TEST(JavaTypeWalk, EnumsAndInterfaces) {
  const ParseResult result =
      parse_java("package p;\nenum Color { RED, GREEN; void f() {} }\ninterface I extends A, B<C> { void m(); }\n");
  // The constants end at the semicolon, so the method behind it is not taken for a variant.
  EXPECT_EQ(only_named(result.enums, "p.Color").variants, (std::vector<std::string>{"RED", "GREEN"}));
  EXPECT_EQ(qualified_names(result.functions), (std::vector<std::string>{"p.Color.f", "p.I.m"}));
  // A method that writes no access keyword is recorded as package-private, in an interface as in a
  // class.
  EXPECT_EQ(only_named(result.functions, "p.I.m").visibility, "package-private");
  // What an interface extends is recorded as extends, one row for each name, again without type
  // arguments: B<C> gives B.
  EXPECT_EQ(relation_rows(result), (std::vector<std::string>{"p.Color inherent - p.Color.f", "I extends A",
                                                             "I extends B", "p.I inherent - p.I.m"}));
}

struct MethodCase {
  const char* name;
  const char* member;  // declared in class p.C
  const char* qualified_name;
  const char* visibility;
  // Absent for a constructor, which is different from the "void" a method states.
  std::optional<std::string> return_type;
  const char* parameters;  // "name:type" joined by ","
  // Absent when the method has no body, as with abstract and native ones; an empty body gives 0.
  // The nesting below follows the same rule.
  std::optional<std::uint32_t> branch_count;
  std::optional<std::uint32_t> max_nesting;
  bool is_recursive;
  std::vector<std::string> flags;  // extra entries that are true
};
void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

class JavaMethodRecordTest : public ::testing::TestWithParam<MethodCase> {};

TEST_P(JavaMethodRecordTest, Record) {
  const MethodCase& c = GetParam();
  // The class is abstract so that rows may declare methods without a body.
  const ParseResult result = parse_java(std::string("package p;\nabstract class C {\n") + c.member + "\n}\n");
  const ParsedFunction& f = only_named(result.functions, c.qualified_name);
  EXPECT_EQ(f.visibility, c.visibility);
  EXPECT_EQ(f.return_type, c.return_type);
  std::string parameters;
  for (const ParsedParameter& p : f.parameters) {
    // A parameter without a stated type shows as "-", which keeps it apart from an empty type
    // string.
    parameters += (parameters.empty() ? "" : ",") + p.name + ":" + p.type_annotation.value_or("-");
    // The type of a variadic parameter is its element type, so Object... is Object plus this mark
    // and not Object[].
    if (p.kind == ParameterKind::variadic) parameters += "[variadic]";
  }
  EXPECT_EQ(parameters, c.parameters);
  // The count is stored beside the list, so the two have to agree.
  EXPECT_EQ(f.param_count, f.parameters.size());
  EXPECT_EQ(f.branch_count, c.branch_count);
  EXPECT_EQ(f.max_nesting, c.max_nesting);
  EXPECT_EQ(f.is_recursive, c.is_recursive);
  // Holds for the constructor rows too.
  EXPECT_TRUE(f.is_method);
  // Collects each flag that is set instead of asking for the expected ones, so that a flag the row
  // does not list fails it as well.
  std::vector<std::string> flags;
  for (const auto& [key, value] : f.extra.as_json().items()) {
    if (extra_flag(f.extra, key)) flags.push_back(key);
  }
  EXPECT_EQ(flags, c.flags);
}

// In static_sum the if and the for give 2 branches, and the for inside the if gives nesting 2. In
// switch_and_ternary the case, the default and the ternary give 3 branches, while nesting stays at
// 1 because the ternary inside the switch adds no level. A call through this or super to the
// method's own name is recursion; one through another object is not, nor is a constructor that
// calls this(...). Branches inside a lambda or an anonymous class are not charged to the method
// around it.
INSTANTIATE_TEST_SUITE_P(
    Methods, JavaMethodRecordTest,
    ::testing::Values(
        MethodCase{"static_sum",
                   "public static int sum(int a, int[] rest) { if (a > 0) { for (int x : rest) a += x; } return a; }",
                   "p.C.sum", "public", "int", "a:int,rest:int[]", 2, 2, false, {"is_static"}},
        MethodCase{"constructor", "public C(String s) { this.s = s; }", "p.C.C", "public", std::nullopt, "s:String", 0,
                   0, false, {}},
        MethodCase{"constructor_calling_another_is_no_recursion", "C() { this(\"none\"); }", "p.C.C",
                   "package-private", std::nullopt, "", 0, 0, false, {}},
        MethodCase{"abstract_without_body", "abstract void run();", "p.C.run", "package-private", "void", "",
                   std::nullopt, std::nullopt, false, {"is_abstract"}},
        MethodCase{"native", "public native long handle();", "p.C.handle", "public", "long", "", std::nullopt,
                   std::nullopt, false, {"is_ffi"}},
        MethodCase{"variadic", "void log(String fmt, Object... args) {}", "p.C.log", "package-private", "void",
                   "fmt:String,args:Object[variadic]", 0, 0, false, {}},
        MethodCase{"recursion_through_this", "int walk(int n) { return this.walk(n - 1); }", "p.C.walk",
                   "package-private", "int", "n:int", 0, 0, true, {}},
        MethodCase{"recursion_through_super", "int walk(int n) { return super.walk(n); }", "p.C.walk",
                   "package-private", "int", "n:int", 0, 0, true, {}},
        MethodCase{"other_receiver_is_no_recursion", "int walk(C other) { return other.walk(null); }", "p.C.walk",
                   "package-private", "int", "other:C", 0, 0, false, {}},
        MethodCase{"lambda_and_local_class_add_nothing",
                   "void f() { Runnable r = () -> { if (x) g(); }; new Object() { void h() { if (y) {} } }; }",
                   "p.C.f", "package-private", "void", "", 0, 0, false, {}},
        MethodCase{"switch_and_ternary",
                   "int f(int x) { switch (x) { case 1: return x > 0 ? 1 : 2; default: return 0; } }", "p.C.f",
                   "package-private", "int", "x:int", 3, 1, false, {}}),
    CaseName{});

TEST(JavaMethodRecords, SignatureDocAndCalls) {
  const ParseResult result = parse_java(
      "package p;\nclass C {\n  /** Formats.\n   * @procedure: fmt_run\n   */\n  @Override\n"
      "  public <T> String format(T value) throws IOException {\n    formatter.format(value);\n"
      "    this.cache.get(new HashMap<>());\n    Outer.this.run();\n    list.add(g(value));\n    return null;\n  }\n}\n");
  const ParsedFunction& f = only_named(result.functions, "p.C.format");
  // The annotation and keywords keep the line break of the source, while the name and the
  // parameter list, which touch in the source, are separated by one space. The body is left out.
  EXPECT_EQ(f.signature, "@Override\n  public <T> String format (T value) throws IOException");
  EXPECT_EQ(f.type_parameters, "T");
  EXPECT_EQ(f.decorators, std::vector<std::string>{"Override"});
  // The stars at the line starts are removed, and the procedure line stays in the text although it
  // is also read into procedures below.
  EXPECT_EQ(f.docstring, "Formats.\n@procedure: fmt_run");
  EXPECT_EQ(f.procedures, std::vector<std::string>{"fmt_run"});
  std::vector<std::string> calls;
  for (const CallSite& call : f.calls) calls.push_back(call.target + "@" + std::to_string(call.line));
  EXPECT_EQ(calls, (std::vector<std::string>{"formatter.format@8", "cache.get@9", "HashMap@9", "run@10",
                                             "list.add@11", "g@11"}));
  EXPECT_EQ(f.line_number, 6u);  // the annotation opens the declaration
  // The line of the closing brace, counted from the package line as 1.
  EXPECT_EQ(f.end_line, 13u);
}

// What a declaration states outside its body, whatever children stand between its parts: annotations and
// keywords, type parameters before a return type or before a constructor's name, a throws clause, no body.
struct DeclarationCase {
  const char* name;
  const char* member;  // declared in class p.C
  const char* qualified_name;
  // The parts outside the body joined by single spaces, so it differs from the source where two
  // parts touch.
  const char* signature;
  // Kept as written, with package and type arguments, unlike the shortened names used for bases.
  std::optional<std::string> return_type;
  // The text between the angle brackets, bounds included.
  std::optional<std::string> type_parameters;
  const char* visibility;
  std::vector<std::string> decorators;
  const char* parameters;  // names joined by ","
};
void PrintTo(const DeclarationCase& c, std::ostream* os) { *os << c.name; }

class JavaDeclarationPartsTest : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(JavaDeclarationPartsTest, ReadOutsideTheBody) {
  const DeclarationCase& c = GetParam();
  const ParseResult result = parse_java(std::string("package p;\nabstract class C {\n") + c.member + "\n}\n");
  const ParsedFunction& f = only_named(result.functions, c.qualified_name);
  EXPECT_EQ(f.signature, c.signature);
  EXPECT_EQ(f.return_type, c.return_type);
  EXPECT_EQ(f.type_parameters, c.type_parameters);
  EXPECT_EQ(f.visibility, c.visibility);
  EXPECT_EQ(f.decorators, c.decorators);
  std::string parameters;
  for (const ParsedParameter& p : f.parameters) parameters += (parameters.empty() ? "" : ",") + p.name;
  EXPECT_EQ(parameters, c.parameters);
}

// An abstract method has no body to leave out, so its semicolon remains as the last part and its
// signature ends in " ;". An empty <> stays in the signature but states no type parameters, so
// that field is absent, not empty. The generic constructor shows that the type parameters before
// its name are taken neither for the name nor for a return type.
INSTANTIATE_TEST_SUITE_P(
    Declarations, JavaDeclarationPartsTest,
    ::testing::Values(
        DeclarationCase{"annotations_keywords_and_type_parameters_before_the_return_type",
                        "@Deprecated @SuppressWarnings(\"x\") protected static <K, V extends Comparable<V>> "
                        "java.util.Map<K, V> index(java.util.List<V> items, K key) throws java.io.IOException "
                        "{ return null; }",
                        "p.C.index",
                        "@Deprecated @SuppressWarnings(\"x\") protected static <K, V extends Comparable<V>> "
                        "java.util.Map<K, V> index (java.util.List<V> items, K key) throws java.io.IOException",
                        "java.util.Map<K, V>", "K, V extends Comparable<V>", "protected",
                        {"Deprecated", "SuppressWarnings(\"x\")"}, "items,key"},
        DeclarationCase{"generic_constructor_names_itself_after_its_type_parameters",
                        "private <T> C(T seed, int n) { this(); }", "p.C.C", "private <T> C (T seed, int n)",
                        std::nullopt, "T", "private", {}, "seed,n"},
        DeclarationCase{"no_body_keeps_every_child", "abstract <T> T pick(T a, T b);", "p.C.pick",
                        "abstract <T> T pick (T a, T b) ;", "T", "T", "package-private", {}, "a,b"},
        DeclarationCase{"array_return_and_no_modifiers", "int[] values() { return new int[0]; }", "p.C.values",
                        "int[] values ()", "int[]", std::nullopt, "package-private", {}, ""},
        DeclarationCase{"empty_type_parameter_list_states_none", "<> void bad() {}", "p.C.bad",
                        "<> void bad ()", "void", std::nullopt, "package-private", {}, ""}),
    CaseName{});

// A call on a name the method binds with a stated type carries that type, so that a method of a library type
// (`List`, `Map`) is not taken for a project method of the same name; every call counts its arguments.
struct ReceiverCase {
  const char* name;
  const char* body;  // the body of `void f(Map<String, Integer> counts, String... names)` in a class with a
                     // field `List<String> items`
  std::vector<std::string> calls;  // target/receiver type/argument count
};
void PrintTo(const ReceiverCase& c, std::ostream* os) { *os << c.name; }

class JavaReceiverTypes : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(JavaReceiverTypes, CallsOnLocalsCarryTheStatedType) {
  // The field items, the parameters and the type variable T are what the rows refer to. Without
  // <T> in this header, T item would state a type like any other class name.
  const ParseResult result = parse_java(std::string("package p;\nclass C {\n  private List<String> items;\n"
                                                    "  <T> void f(Map<String, Integer> counts, String... names) {\n") +
                                        GetParam().body + "\n  }\n}\n");
  std::vector<std::string> rows;
  for (const CallSite& call : only_named(result.functions, "p.C.f").calls) {
    // An unknown receiver type leaves the middle part empty, so "g//2" is a call of g with two
    // arguments and no receiver type.
    rows.push_back(call.target + "/" + call.receiver_type + "/" +
                   (call.argument_count ? std::to_string(*call.argument_count) : "-"));
  }
  EXPECT_EQ(rows, GetParam().calls);
}

// A variable declared with var takes its type from a construction, shortened from
// java.util.HashSet to HashSet, but not from a call. Bindings are held for the whole method, not
// for each block: a is a List in one block and a Queue in the next, so both calls lose the type. A
// local Queue named items clashes with the List field in the same way. A capitalised receiver such
// as Collections is its own type, unless it is a local, a type variable or written all in
// capitals.
INSTANTIATE_TEST_SUITE_P(
    Cases, JavaReceiverTypes,
    ::testing::Values(
        ReceiverCase{"generic_local", "List<String> xs = new ArrayList<>(); xs.add(\"a\");",
                     {"ArrayList//0", "xs.add/List/1"}},
        ReceiverCase{"var_of_a_construction", "var seen = new java.util.HashSet<String>(); seen.contains(x);",
                     {"java.util.HashSet/java.util.HashSet/0", "seen.contains/HashSet/1"}},
        ReceiverCase{"parameter", "counts.put(k, 1);", {"counts.put/Map/2"}},
        ReceiverCase{"comments_among_arguments_are_no_arguments", "g(k, /* v */ 1); h(/* none */); new Box(// x\n);",
                     {"g//2", "h//0", "Box//0"}},
        ReceiverCase{"project_type", "Registry r = lookup(); r.get(key, 2);", {"lookup//0", "r.get/Registry/2"}},
        ReceiverCase{"loop_variable", "for (Entry e : entries) e.getKey();", {"e.getKey/Entry/0"}},
        ReceiverCase{"type_variable_states_nothing", "T item = make(); item.run();", {"make//0", "item.run//0"}},
        ReceiverCase{"var_of_a_call_states_nothing", "var r = lookup(); r.get();", {"lookup//0", "r.get//0"}},
        ReceiverCase{"two_types_for_one_name_state_nothing",
                     "{ List a = x; a.size(); } { Queue a = y; a.size(); }", {"a.size//0", "a.size//0"}},
        ReceiverCase{"lambda_parameter_shadows_nothing_known", "counts.forEach((k, v) -> k.trim());",
                     {"counts.forEach/Map/1", "k.trim//0"}},
        ReceiverCase{"field_of_the_class_with_or_without_this", "this.items.add(1); items.addAll(xs);",
                     {"items.add/List/1", "items.addAll/List/1"}},
        ReceiverCase{"local_of_a_fields_name_with_another_type", "Queue<String> items = q(); items.offer(1);",
                     {"q//0", "items.offer//1"}},
        ReceiverCase{"a_type_name_is_the_type_of_a_static_call_and_a_chain_stays_unknown",
                     "Collections.sort(xs); a.b.run();", {"Collections.sort/Collections/1", "b.run//0"}},
        ReceiverCase{"capitalised_locals_and_constants_are_no_type_names",
                     "var Cache = lookup(); Cache.get(); INSTANCE.run(); T.make();",
                     {"lookup//0", "Cache.get//0", "INSTANCE.run//0", "T.make//0"}}),
    CaseName{});

// Every method of a class reads its fields' types, and none sees another method's locals: a local of a
// field's name with another type leaves the name unknown in that method only.
struct FieldScopeCase {
  const char* name;
  const char* members;  // of class p.C, after the field `List<String> items` and `int count`
  // Calls of the other methods are not compared; those methods are there to show that their locals
  // do not leak.
  std::vector<std::string> calls;  // of p.C.last: target/receiver type/argument types
};
void PrintTo(const FieldScopeCase& c, std::ostream* os) { *os << c.name; }

class JavaFieldScopeTest : public ::testing::TestWithParam<FieldScopeCase> {};

TEST_P(JavaFieldScopeTest, FieldsAreSharedAndLocalsStayInTheirMethod) {
  const ParseResult result =
      parse_java(std::string("package p;\nclass C {\n  List<String> items;\n  int count;\n") + GetParam().members +
                 "\n}\n");
  std::vector<std::string> rows;
  for (const CallSite& call : only_named(result.functions, "p.C.last").calls) {
    std::string arguments;
    // An unknown argument type leaves the last part empty, so "items.add//" means that neither the
    // receiver nor the argument is known.
    for (const std::string& type : call.argument_types) arguments += (arguments.empty() ? "" : ",") + type;
    rows.push_back(call.target + "/" + call.receiver_type + "/" + arguments);
  }
  EXPECT_EQ(rows, GetParam().calls);
}

// In the first row the method first binds items to Queue and count to long, yet last still reads
// List and int from the fields. Had the two methods shared one table, both names would have
// clashed and the result would be "items.add//". A local that repeats the field's type causes no
// clash, while a local or a parameter of another type hides the field's type without supplying its
// own.
INSTANTIATE_TEST_SUITE_P(
    Cases, JavaFieldScopeTest,
    ::testing::Values(
        FieldScopeCase{"an_earlier_methods_local_of_a_fields_name_is_its_own",
                       "void first() { Queue items = q(); long count = 0; }\n"
                       "  void last() { items.add(count); }",
                       {"items.add/List/int"}},
        FieldScopeCase{"a_local_of_the_fields_type_keeps_it",
                       "void last() { List<String> items = fresh(); int count = 1; items.add(count); }",
                       {"fresh//", "items.add/List/int"}},
        FieldScopeCase{"a_local_of_another_type_leaves_the_name_unknown",
                       "void last() { Set<String> items = fresh(); long count = 1; items.add(count); }",
                       {"fresh//", "items.add//"}},
        FieldScopeCase{"a_parameter_of_another_type_leaves_the_name_unknown",
                       "void last(Set<String> items, String count) { items.add(count); }",
                       {"items.add//"}}),
    CaseName{});

// The code a body writes inside a type (an annotation's arguments) or inside a string template is code of the
// body: its calls and branches count, however much of the type or string around it holds none.
struct CodeInsideCase {
  const char* name;
  const char* body;  // of `void f()` in class p.C
  std::vector<std::string> calls;
  std::uint32_t branch_count;
};
void PrintTo(const CodeInsideCase& c, std::ostream* os) { *os << c.name; }

class JavaCodeInsideTest : public ::testing::TestWithParam<CodeInsideCase> {};

TEST_P(JavaCodeInsideTest, CallsAndBranchesAreTheBodys) {
  const ParseResult result =
      parse_java(std::string("package p;\nclass C {\n  void f() {\n") + GetParam().body + "\n  }\n}\n");
  const ParsedFunction& f = only_named(result.functions, "p.C.f");
  std::vector<std::string> calls;
  for (const CallSite& call : f.calls) calls.push_back(call.target);
  EXPECT_EQ(calls, GetParam().calls);
  EXPECT_EQ(f.branch_count, GetParam().branch_count);
}

// In the first row the ternary in the annotation gives the one branch, and pick is recorded before
// make because it stands first in the source. After C++ unescaping, the template row holds \{,
// which opens embedded code, so name counts as a call. The last row holds \\{ in an ordinary
// string, which is an escaped backslash and a plain brace, so g is no call.
INSTANTIATE_TEST_SUITE_P(
    Cases, JavaCodeInsideTest,
    ::testing::Values(
        CodeInsideCase{"annotation_in_a_type_argument",
                       "java.util.List<@Tag(pick() ? 1 : 2) String> xs = make();", {"pick", "make"}, 1},
        CodeInsideCase{"annotation_on_array_dimensions", "int @Dim(size() > 0 ? 1 : 0) [] a = null;", {"size"}, 1},
        CodeInsideCase{"string_template", "String s = STR.\"a \\{name(x ? 1 : 2)} b\";", {"name"}, 1},
        CodeInsideCase{"plain_types_and_strings_hold_none",
                       "Map<String, List<Integer>> m = new HashMap<>(); String t = \"\\\\{ g() }\"; m.put(t, null);",
                       {"HashMap", "m.put"}, 0}),
    CaseName{});

struct FileCase {
  const char* name;
  const char* path;
  const char* source;
  // The package name when the source states one, otherwise a name made from the path below the
  // root.
  const char* module;
  bool is_test;
  std::vector<std::string> imports;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class JavaFileRecordTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(JavaFileRecordTest, ModuleTestFlagAndImports) {
  const FileCase& c = GetParam();
  const ParseResult result = parse_java(c.source, c.path);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].module, c.module);
  EXPECT_EQ(result.files[0].is_test, c.is_test);
  EXPECT_EQ(result.files[0].imports, c.imports);
  EXPECT_EQ(result.files[0].language, "java");
}

// Without a package, the directories below the root are joined by dots, and a file directly in the
// root takes its own name without the extension. The test flag needs a test directory directly
// inside src, also below another directory such as lib; test alone or src/tests does not set it. A
// wildcard import is listed by its package, a static one loses the keyword, and a name without a
// dot, such as Single, is not listed.
INSTANTIATE_TEST_SUITE_P(
    Files, JavaFileRecordTest,
    ::testing::Values(
        FileCase{"package_wins_over_directory", "/w/proj/src/x/C.java", "package a.b;\nclass C {}\n", "a.b", false, {}},
        FileCase{"first_package_only", "/w/proj/C.java", "package a;\npackage b;\n", "a", false, {}},
        FileCase{"directory_module", "/w/proj/src/main/java/acme/util/Text.java", "class Text {}\n",
                 "src.main.java.acme.util", false, {}},
        FileCase{"root_file_module_is_stem", "/w/proj/Text.java", "class Text {}\n", "Text", false, {}},
        FileCase{"maven_test", "/w/proj/src/test/java/FooTest.java", "package x;\n", "x", true, {}},
        FileCase{"nested_src_test", "/w/proj/lib/src/test/Foo.java", "package x;\n", "x", true, {}},
        FileCase{"test_directory_alone_is_not_test", "/w/proj/test/Foo.java", "package x;\n", "x", false, {}},
        FileCase{"src_tests_is_not_test", "/w/proj/src/tests/Foo.java", "package x;\n", "x", false, {}},
        FileCase{"imports", "/w/proj/C.java",
                 "package x;\nimport java.util.List;\nimport java.util.*;\nimport static org.Assert.eq;\nimport Single;\n",
                 "x", false, {"java.util.List", "java.util", "org.Assert.eq"}}),
    CaseName{});

TEST(JavaParseFile, RecordsAreClassesOfKindRecordAndAnnotationTypesAreIgnored) {
  const ParseResult result = parse_java("package p;\nrecord R(int x) {}\n@interface A {}\nclass C { record S() {} }\n");
  // Records stand in the same list as classes, in source order, with a nested one after the type
  // around it.
  EXPECT_EQ(qualified_names(result.classes), (std::vector<std::string>{"p.R", "p.C", "p.C.S"}));
  EXPECT_EQ(result.classes[0].kind, "record");
  EXPECT_EQ(result.classes[1].kind, "class");
  // Neither the component x of the record nor the annotation type yields a function.
  EXPECT_TRUE(result.functions.empty());
}

// Work markers are read from each comment form in document order, in any case, from the file's first bytes to
// its last; a keyword in a string, one split across lines, one inside a word and one not opening its comment
// line give none.
TEST(JavaParseFile, WorkMarkersOfEachCommentForm) {
  // The first marker starts at the very first byte and the last line has no line break after it,
  // so both ends of the file are covered. The word noted begins like a keyword but runs on, and TO
  // and DO stand on separate lines.
  const ParseResult result = parse_java(
      "// todo: first bytes\n"
      "package p;\n"
      "/** Docs.\n"
      " * Note: a doc line\n"
      " *   noted, not a marker, nor is TO\n"
      " * DO split across lines\n"
      " */\n"
      "class C {\n"
      "  String s = \"// FIXME in a string\";  /* HaCk: after code */\n"
      "  void f() { int x = 1; /* XXX */ }\n"
      "  // the SAFETY here does not open the line\n"
      "}\n"
      "// Bug: last bytes");
  ASSERT_EQ(result.files.size(), 1u);
  // Has to hold before the optional is dereferenced below.
  ASSERT_TRUE(result.files[0].annotations.has_value());
  const std::vector<Annotation> expected = {{"TODO", "first bytes", 1},
                                            {"NOTE", "a doc line", 4},
                                            {"HACK", "after code", 9},
                                            {"XXX", "", 10},
                                            {"BUG", "last bytes", 13}};
  EXPECT_EQ(*result.files[0].annotations, expected);
}

// Classes nested deeper than the walk's bound are passed over, and the file record says where; method bodies
// nested just as deep are walked without recursion and keep every call.
TEST(JavaParseFile, DeepNestingDoesNotExhaustTheStack) {
  constexpr int kDepth = 20000;
  // Top first gets a method with 20000 calls, each the argument of the one before, and then 20000
  // classes, each inside the one before. Last follows after Top closes.
  std::string source = "package p;\nclass Top {\n void body() {\n";
  for (int i = 0; i < kDepth; ++i) source += "f(\n";
  source += "1";
  for (int i = 0; i < kDepth; ++i) source += ")\n";
  source += ";\n }\n";
  for (int i = 0; i < kDepth; ++i) source += "class N {\n";
  for (int i = 0; i < kDepth; ++i) source += "}\n";
  source += "}\nclass Last {}\n";
  ParseResult result;
  // Only the parse runs inside the helper. The result is declared outside and captured by
  // reference, so it outlives the call and the checks below can read it.
  vantrel::ingest::testing::run_on_small_stack([&] { result = parse_java(source); });
  ASSERT_EQ(result.files.size(), 1u);
  ASSERT_TRUE(result.files[0].truncation.has_value());
  // All 20000 calls are kept although their nesting equals that of the classes: the bound applies
  // to nested types, not to expressions.
  EXPECT_EQ(only_named(result.functions, "p.Top.body").calls.size(), static_cast<std::size_t>(kDepth));
  // Last stands after the classes that were passed over, so finding it shows that the walk goes on
  // with what follows instead of ending at the bound.
  EXPECT_EQ(result.classes.back().qualified_name, "p.Last");
}

}  // namespace
}  // namespace vantrel::ingest::java
