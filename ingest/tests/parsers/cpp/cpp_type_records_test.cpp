/*
 * Checks the records the parser makes for classes, structs, unions, enums and typedefs, with their
 * fields and relations. Each test parses a source string held in memory and compares the records,
 * often flattened into text rows, with what is expected. The table-driven tests take a case
 * struct, pick the C or C++ flavour from it and run one shared body, so a new case is usually one
 * more table entry. Lists are compared as ordered vectors, so the order of records matters as well
 * as their content.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cpp_test_support.hpp"

namespace vantrel::ingest::cpp {
namespace {

using testing::CaseName;
using testing::only_named;
using testing::parse_c;
using testing::parse_cpp;
using testing::qualified_names;
using vantrel::ingest::testing::relation_rows;

// "owner|name|type|visibility|line" per field.
std::vector<std::string> field_rows(const ParseResult& result) {
  std::vector<std::string> rows;
  for (const ParsedField& f : result.fields) {
    // A field without a recorded type shows `-`, as the member `slot` of an inline union does, so
    // a missing type cannot be mistaken for an empty one. The rows keep the order of
    // `result.fields`.
    rows.push_back(f.owner + "|" + f.qualified_name + "|" + f.type.value_or("-") + "|" + f.visibility + "|" +
                   std::to_string(f.line_number));
  }
  return rows;
}

TEST(CppClassRecords, AccessSectionsFieldsMethodsAndRelations) {
  const ParseResult result = parse_cpp(
      "class Shape {\n public:\n  virtual double area() const = 0;\n protected:\n  int id;\n private:\n  void reset();\n};\n");
  // This must be an ASSERT: the next check indexes `classes[0]`, which would be out of bounds if
  // nothing had been recorded.
  ASSERT_EQ(qualified_names(result.classes), std::vector<std::string>{"M::Shape"});
  EXPECT_EQ(result.classes[0].kind, "class");
  // Both methods are only declared, yet in C++ each makes a function record. They come in source
  // order, which the indexes below rely on.
  EXPECT_EQ(qualified_names(result.functions), (std::vector<std::string>{"M::Shape::area", "M::Shape::reset"}));
  EXPECT_EQ(result.functions[0].visibility, "public");
  EXPECT_EQ(result.functions[1].visibility, "private");
  EXPECT_TRUE(result.functions[0].is_method);
  // A declaration has no body to count branches in, so the count is absent rather than zero.
  EXPECT_EQ(result.functions[0].branch_count, std::nullopt);
  // The `int id;` member stands on the fifth line of the source, counting from `class Shape {` as
  // 1. The methods must not appear among the fields.
  EXPECT_EQ(field_rows(result), std::vector<std::string>{"M::Shape|M::Shape::id|int|protected|5"});
  // One inherent relation lists all methods of the class, whatever access section they stand in.
  EXPECT_EQ(relation_rows(result), std::vector<std::string>{"M::Shape inherent - M::Shape::area M::Shape::reset"});
}

// The three vectors are the complete expected output, so an empty one asserts that no such record
// is made.
struct ClassCase {
  const char* name;
  const char* source;
  std::vector<std::string> classes;
  std::vector<std::string> fields;
  std::vector<std::string> relations;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the case type. Without it a failure would print the raw bytes of the struct instead of its name.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

// The leading `::` matters: inside this namespace a plain `testing` finds the helper namespace of
// the support header, not GoogleTest's.
class CppTypeRecordTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(CppTypeRecordTest, ClassesFieldsAndRelations) {
  const ClassCase& c = GetParam();
  // The case name selects the language, so renaming a case can change how its source is parsed.
  // `c_union` is read as C, while `class_members_default_private` and
  // `cpp_typedef_of_anonymous_struct` do not begin with `c_` and are read as C++.
  const bool is_c = std::string_view(c.name).starts_with("c_");
  const ParseResult result = is_c ? parse_c(c.source) : parse_cpp(c.source);
  EXPECT_EQ(qualified_names(result.classes), c.classes);
  EXPECT_EQ(field_rows(result), c.fields);
  EXPECT_EQ(relation_rows(result), c.relations);
}

// The expected names depend on the flavour: field `x` of `point` is `M/point.x` in C, while field
// `x` of `P` is `M::P::x` in C++. Field types leave out the declarator, so `int *next` is recorded
// as `int` and `char name[16]` as `char`. Bases lose their access keyword and template arguments:
// `public Tpl<int>` becomes `Tpl`. Default access follows the innermost type, so `i` in a union
// inside a class is public although the union's own member `slot` is private. Line numbers count
// from 1 within each source string.
INSTANTIATE_TEST_SUITE_P(
    Types, CppTypeRecordTest,
    ::testing::Values(
        ClassCase{"struct_members_are_public", "struct P { int x, y; };", {"M::P"},
                  {"M::P|M::P::x|int|public|1", "M::P|M::P::y|int|public|1"}, {}},
        ClassCase{"class_members_default_private", "class Q { int x; };", {"M::Q"}, {"M::Q|M::Q::x|int|private|1"}, {}},
        ClassCase{"bases_in_order", "class D : public Base, private ns::Mixin, public Tpl<int> {};", {"M::D"}, {},
                  {"D extends Base", "D extends ns::Mixin", "D extends Tpl"}},
        // A nested type defined outside its owner is the owner's member, and so are its methods.
        ClassCase{"nested_type_defined_outside_its_owner",
                  "namespace ns {\nstruct Outer {\n  struct Inner;\n};\nstruct Outer::Inner {\n  int v;\n"
                  "  int value() { return v; }\n};\n}\n",
                  {"M::ns::Outer", "M::ns::Outer::Inner"},
                  {"M::ns::Outer::Inner|M::ns::Outer::Inner::v|int|public|6"},
                  {"M::ns::Outer::Inner inherent - M::ns::Outer::Inner::value"}},
        ClassCase{"annotated_data_members_are_fields",
                  "class Cache {\n  int key_ GUARDED_BY(mu_);\n  int* data_ PT_GUARDED_BY(mu_) = nullptr;\n"
                  "  void put(int key) LOCKS_EXCLUDED(mu_);\n};",
                  {"M::Cache"},
                  {"M::Cache|M::Cache::key_|int|private|2", "M::Cache|M::Cache::data_|int|private|3"},
                  {"M::Cache inherent - M::Cache::put"}},
        // `using Base::name;` brings the base's members of the name beside the class's own, as written.
        ClassCase{"using_declarations_of_base_members",
                  "class D : public Base {\n public:\n  using Base::draw;\n  using detail::buffer<T>::append;\n"
                  "  using Alias = int;\n};",
                  {"M::D"}, {}, {"D extends Base", "D using Base::draw", "D using detail::buffer<T>::append"}},
        ClassCase{"double_pointer_member_has_no_name", "struct S { int **pp; int *p; };", {"M::S"},
                  {"M::S|M::S::p|int|public|1"}, {}},
        ClassCase{"forward_declarations_record_nothing",
                  "class Parser;\nstruct Node;\ntemplate <class T> class Box;\nclass Outer { class Impl; };",
                  {"M::Outer"}, {}, {}},
        ClassCase{"nested_class_is_scoped_by_its_encloser", "class Outer { class Inner { void f(); }; };",
                  {"M::Outer", "M::Outer::Inner"}, {}, {"M::Outer::Inner inherent - M::Outer::Inner::f"}},
        ClassCase{"conditional_member_is_not_recorded", "class C {\n#ifdef X\n  int hidden;\n#endif\n  int shown;\n};",
                  {"M::C"}, {"M::C|M::C::shown|int|private|5"}, {}},
        ClassCase{"anonymous_struct_has_no_record", "struct { int a; } anon;", {}, {}, {}},
        ClassCase{"c_struct_fields", "struct point { int x; int *next; char name[16]; };", {"M/point"},
                  {"M/point|M/point.x|int|public|1", "M/point|M/point.next|int|public|1",
                   "M/point|M/point.name|char|public|1"},
                  {}},
        ClassCase{"c_anonymous_struct_has_no_record", "struct { int a; } anon;", {}, {}, {}},
        // Without a body the words after `typedef struct` are the tag and the alias, both names, whatever case
        // they are written in: a tag in upper-snake case, which may be a macro, gives way to the alias.
        ClassCase{"c_typedef_of_named_struct", "typedef struct rtl_section LIB_SECTION;", {"M/rtl_section"}, {},
                  {}},
        ClassCase{"c_typedef_of_upper_snake_tag", "typedef struct _RTL_SECTION LIB_SECTION;", {"M/LIB_SECTION"}, {},
                  {}},
        ClassCase{"typedef_of_upper_snake_tag", "typedef struct _RTL_SECTION LIB_SECTION;", {"M::LIB_SECTION"}, {},
                  {}},
        ClassCase{"c_typedef_of_anonymous_struct", "typedef struct { double x, y; } vec2;", {"M/vec2"},
                  {"M/vec2|M/vec2.x|double|public|1", "M/vec2|M/vec2.y|double|public|1"}, {}},
        ClassCase{"cpp_typedef_of_anonymous_struct", "typedef struct { double x, y; } vec2;", {"M::vec2"},
                  {"M::vec2|M::vec2::x|double|public|1", "M::vec2|M::vec2::y|double|public|1"}, {}},
        ClassCase{"c_typedef_records_the_tag", "typedef struct list_node { struct list_node *next; } list_node_t;",
                  {"M/list_node"}, {"M/list_node|M/list_node.next|struct list_node|public|1"}, {}},
        ClassCase{"upper_snake_name_after_export_macro",
                  "class EXPORT_MACRO DB {\n public:\n  int get(int k) { return k; }\n  int size;\n};\n", {"M::DB"},
                  {"M::DB|M::DB::size|int|public|4"}, {"M::DB inherent - M::DB::get"}},
        ClassCase{"c_upper_snake_struct_name", "struct RB { int n; };\nstruct NODE_T *next;\n", {"M/RB"},
                  {"M/RB|M/RB.n|int|public|1"}, {}},
        ClassCase{"union", "union Value { int i; double d; };", {"M::Value"},
                  {"M::Value|M::Value::i|int|public|1", "M::Value|M::Value::d|double|public|1"}, {}},
        ClassCase{"union_in_class", "class Cell { union Slot { int i; } slot; };", {"M::Cell", "M::Cell::Slot"},
                  {"M::Cell::Slot|M::Cell::Slot::i|int|public|1", "M::Cell|M::Cell::slot|-|private|1"}, {}},
        ClassCase{"c_union", "union Value { int i; double d; };\nunion Value v;\n", {"M/Value"},
                  {"M/Value|M/Value.i|int|public|1", "M/Value|M/Value.d|double|public|1"}, {}},
        ClassCase{"c_union_in_declaration", "static union Cell { char c; } cell;", {"M/Cell"},
                  {"M/Cell|M/Cell.c|char|public|1"}, {}},
        ClassCase{"c_typedef_of_anonymous_union", "typedef union { int a; } alias_u;", {"M/alias_u"},
                  {"M/alias_u|M/alias_u.a|int|public|1"}, {}}),
    CaseName{});

// Every mention of `struct X` reaches the struct builder; one file must still leave one record per type, and it
// must be the definition's (its lines and comment), wherever the mentions stand.
struct MergeCase {
  const char* name;
  Flavour flavour;
  const char* source;
  const char* qualified_name;
  // The first line of the definition itself, not of its comment or of an earlier mention.
  std::uint32_t line;
  // The comment text without its markers, or `std::nullopt` when the definition has no comment.
  std::optional<std::string> docstring;
  // Counts the fields of the whole result, so a field recorded twice through a second mention
  // would show up here.
  std::size_t fields;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class CppStructMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(CppStructMergeTest, OneRecordPerTypeCarryingTheDefinition) {
  const MergeCase& c = GetParam();
  const ParseResult result = testing::parse_as(c.flavour, c.source);
  // Stops the test before `front()` is called on an empty vector, and prints the names found so
  // that a duplicate can be recognised.
  ASSERT_EQ(result.classes.size(), 1u) << ::testing::PrintToString(qualified_names(result.classes));
  const ParsedClass& record = result.classes.front();
  EXPECT_EQ(record.qualified_name, c.qualified_name);
  EXPECT_EQ(record.line_number, c.line);
  EXPECT_EQ(record.docstring, c.docstring);
  EXPECT_EQ(result.fields.size(), c.fields);
}

// A file that only uses or declares ahead a type defined elsewhere records no type of its own: the type keeps
// one record, in the file that defines it, and no record of another file of its module can replace it.
TEST(CppStructMerge, UsesAndForwardDeclarationsOfAnOuterTypeMakeNoRecord) {
  for (Flavour flavour : {Flavour::c, Flavour::cpp}) {
    // The four lines cover a variable, a static array of pointers, an extern enum variable and a
    // bare forward declaration. The enum is why `enums` is checked as well as `classes`.
    const ParseResult result = testing::parse_as(
        flavour, "struct point origin;\nstatic struct point *cache[4];\nextern enum Mode mode;\nstruct point;\n");
    EXPECT_TRUE(result.classes.empty()) << ::testing::PrintToString(qualified_names(result.classes));
    EXPECT_TRUE(result.enums.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Merge, CppStructMergeTest,
    ::testing::Values(
        MergeCase{"c_uses_after_definition", Flavour::c,
                  "/** A point. */\nstruct point { int x; };\nstruct point p;\nstruct point *make(void);\n",
                  "M/point", 2, "A point.", 1},
        MergeCase{"c_use_before_definition", Flavour::c,
                  "struct point *make(void);\n/** A point. */\nstruct point { int x; int y; };\n", "M/point", 3,
                  "A point.", 2},
        MergeCase{"c_typedef_mention_and_definition", Flavour::c,
                  "typedef struct node node_t;\nstruct node { node_t *next; };\n", "M/node", 2, std::nullopt, 1},
        MergeCase{"c_enum_use_adds_nothing", Flavour::c, "struct point { int x; };\nenum Mode mode;\n", "M/point", 1,
                  std::nullopt, 1},
        MergeCase{"cpp_forward_declaration_then_definition", Flavour::cpp,
                  "class Parser;\n/// The parser.\nclass Parser { int depth; };\nclass Parser;\n", "M::Parser", 3,
                  "The parser.", 1}),
    CaseName{});

struct EnumCase {
  const char* name;
  Flavour flavour;
  const char* source;
  // One row per enum, for example `M/Color: Red Green Blue`. An empty vector means that no enum is
  // recorded.
  std::vector<std::string> enums;  // "qualified: variants"
};
void PrintTo(const EnumCase& c, std::ostream* os) { *os << c.name; }

class CppEnumTest : public ::testing::TestWithParam<EnumCase> {};

TEST_P(CppEnumTest, EnumRecords) {
  const EnumCase& c = GetParam();
  const ParseResult result = testing::parse_as(c.flavour, c.source);
  std::vector<std::string> rows;
  for (const ParsedEnum& e : result.enums) {
    std::string row = e.qualified_name + ":";
    // The space goes before each variant, so an enum without recorded variants would give a row
    // ending in the colon.
    for (const std::string& v : e.variants) row += " " + v;
    rows.push_back(row);
  }
  EXPECT_EQ(rows, c.enums);
}

// Variants in upper-snake case are left out: `MODE_READ`, `MODE_WRITE` and `OFF` vanish, while the
// single letter `A` and the mixed-case `On` stay. That filter does not touch the enum's own name,
// so `RC` keeps its record. Values such as `= 2` and underlying types do not reach the row. An
// anonymous enum is recorded only when a typedef names it, and then under the alias.
INSTANTIATE_TEST_SUITE_P(
    Enums, CppEnumTest,
    ::testing::Values(EnumCase{"c_enum", Flavour::c, "enum Color { Red, Green = 2, Blue };", {"M/Color: Red Green Blue"}},
                      EnumCase{"cpp_enum", Flavour::cpp, "enum Color { Red, Green = 2, Blue };",
                               {"M::Color: Red Green Blue"}},
                      EnumCase{"upper_snake_variants_pass", Flavour::c, "enum Mode { MODE_READ, MODE_WRITE, A };",
                               {"M/Mode: A"}},
                      EnumCase{"anonymous", Flavour::c, "enum { A, B };", {}},
                      EnumCase{"enum_class", Flavour::cpp, "enum class Kind : unsigned char { kOne, two };",
                               {"M::Kind: kOne two"}},
                      // A later typedef of the enum mentions it without a body: one record, the definition's.
                      EnumCase{"c_typedef_after_the_definition", Flavour::c,
                               "enum Color { Red, Green };\ntypedef enum Color Colour;\n", {"M/Color: Red Green"}},
                      EnumCase{"typedef_anonymous_enum", Flavour::c, "typedef enum { OFF, On } state_t;",
                               {"M/state_t: On"}},
                      EnumCase{"enums_in_a_class", Flavour::cpp,
                               "class Shape {\n public:\n  enum Kind { Circle, Square };\n  enum class Fill : int { none } "
                               "fill;\n  Kind kind;\n};\n",
                               {"M::Shape::Kind: Circle Square", "M::Shape::Fill: none"}},
                      EnumCase{"enum_in_a_nested_struct", Flavour::cpp, "struct A { struct B { enum E { x }; }; };",
                               {"M::A::B::E: x"}},
                      EnumCase{"upper_snake_enum_name", Flavour::c, "enum RC { Ok, Failed };\nenum RC last;\n",
                               {"M/RC: Ok Failed"}}),
    CaseName{});

// Unions are types of their own kind; like a struct's, their members are public.
TEST(CppUnions, RecordTheUnionKind) {
  for (const Flavour flavour : {Flavour::c, Flavour::cpp}) {
    // The two declarations cover both ways a union gets its name: from its own tag and, when it
    // has none, from the typedef alias.
    const ParseResult result = testing::parse_as(flavour, "union U { int a; };\ntypedef union { int b; } V;\n");
    // Guards the two indexed reads below.
    ASSERT_EQ(result.classes.size(), 2u);
    EXPECT_EQ(result.classes[0].kind, "union");
    EXPECT_EQ(result.classes[1].kind, "union");
  }
}

// Plain typedefs become constants of kind `type_alias`, and the preview is limited by characters,
// not bytes.
TEST(CppTypedefs, AliasConstantsAndTheirPreview) {
  std::string e_acute_run;
  // The run is 90 characters but 180 bytes, long enough for the whole typedef to pass the
  // preview's limit. A cut after 100 bytes would keep only 39 of these characters, since 78 bytes
  // remain after the head.
  for (int i = 0; i < 90; ++i) e_acute_run += "\xC3\xA9";  // two bytes each, so byte and character cuts differ
  const ParseResult result = parse_c("typedef unsigned long ulong_t;\ntypedef unsigned long " + e_acute_run +
                                     "_t;\ntypedef int (*handler_fn)(int);\n");
  // The third typedef, a function pointer, is expected to make no constant, so only two names are
  // listed.
  ASSERT_EQ(qualified_names(result.constants), (std::vector<std::string>{"M/ulong_t", "M/" + e_acute_run + "_t"}));
  EXPECT_EQ(result.constants[0].kind, "type_alias");
  // The preview is not a copy of the source: it has a space before the semicolon that the source
  // lacks.
  EXPECT_EQ(result.constants[0].value_preview, "typedef unsigned long ulong_t ;");
  // 100 characters: the 22 of the head and 78 of the name.
  EXPECT_EQ(result.constants[1].value_preview, "typedef unsigned long " + e_acute_run.substr(0, 78 * 2));
  // Shortening the preview must not affect the position, which is still that of the second
  // typedef.
  EXPECT_EQ(result.constants[1].line_number, 2u);
}

}  // namespace
}  // namespace vantrel::ingest::cpp
