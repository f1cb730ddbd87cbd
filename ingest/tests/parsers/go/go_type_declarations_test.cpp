/*
 * Checks the records the Go parser makes from type declarations. A struct gives a class and its
 * fields, an interface gives an interface record plus functions and one relation for the methods
 * it declares itself, and many other named types give a class of kind named_type. Each test feeds
 * a short source text to parse_go and compares the lists of the result, where positions are
 * one-based lines of that text. Size checks use ASSERT, since the lines after them index into
 * those lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "go_test_support.hpp"

namespace vantrel::ingest::go {
namespace {

using testing::CaseName;
using testing::only_named;
using testing::parse_go;
using testing::qualified_names;

TEST(GoStructs, StructWithFieldsAndTags) {
  const ParseResult result = parse_go(
      "package util\n\n// User is a user.\ntype User struct {\n\tName string `json:\"name\"`\n\tage  int // years\n"
      "\tX, Y float64\n}\n");
  ASSERT_EQ(result.classes.size(), 1u);
  const ParsedClass& user = result.classes.front();
  EXPECT_EQ(user.name, "User");
  EXPECT_EQ(user.qualified_name, "util.User");
  EXPECT_EQ(user.kind, "struct");
  EXPECT_EQ(user.visibility, "exported");
  EXPECT_EQ(user.file_path, "util.go");
  EXPECT_EQ(user.docstring, "User is a user.");
  EXPECT_EQ(user.line_number, 4u);
  EXPECT_EQ(user.end_line, 8u);
  EXPECT_EQ(user.type_parameters, std::nullopt);
  EXPECT_TRUE(user.bases.empty());
  EXPECT_TRUE(result.type_relations.empty());

  ASSERT_EQ(qualified_names(result.fields),
            (std::vector<std::string>{"util.User.Name", "util.User.age", "util.User.X", "util.User.Y"}));
  const ParsedField& name = result.fields[0];
  EXPECT_EQ(name.owner, "util.User");
  EXPECT_EQ(name.visibility, "exported");
  EXPECT_EQ(name.type, "string");
  EXPECT_EQ(name.default_value, std::nullopt);
  EXPECT_EQ(name.line_number, 5u);
  EXPECT_EQ(name.file_path, "util.go");
  EXPECT_EQ(result.fields[1].visibility, "unexported");
  EXPECT_EQ(result.fields[1].type, "int");
  EXPECT_EQ(result.fields[2].type, "float64");
  EXPECT_EQ(result.fields[3].type, "float64");
  EXPECT_EQ(result.fields[3].line_number, 7u);
}

// The star of an embedded pointer is left out of both the name and the type, so *Other becomes
// util.Child.Other of type Other. An embedded type from another package keeps its qualifier, which
// gives the name util.Child.io.Reader with one more dot than the others.
TEST(GoStructs, EmbeddedFieldsAreNamedAfterTheirType) {
  const ParseResult result =
      parse_go("package util\n\ntype Child struct {\n\tBase\n\t*Other\n\tio.Reader\n\tcount int\n}\n");
  ASSERT_EQ(qualified_names(result.fields), (std::vector<std::string>{"util.Child.Base", "util.Child.Other",
                                                                      "util.Child.io.Reader", "util.Child.count"}));
  EXPECT_EQ(result.fields[0].type, "Base");
  EXPECT_EQ(result.fields[1].type, "Other");
  EXPECT_EQ(result.fields[2].type, "io.Reader");
  EXPECT_TRUE(result.type_relations.empty());  // embedding makes no relation
}

TEST(GoStructs, GenericStructKeepsItsTypeParameters) {
  const ParseResult result = parse_go("package util\n\ntype Pair[ K comparable, V any ] struct{ Key K }\n");
  ASSERT_EQ(result.classes.size(), 1u);
  // The list is kept as written between the brackets, without the brackets themselves and the
  // spaces next to them.
  EXPECT_EQ(result.classes.front().type_parameters, "K comparable, V any");
  EXPECT_EQ(result.fields.front().type, "K");
}

TEST(GoInterfaces, MethodsBecomeFunctionsAndOneRelation) {
  const ParseResult result = parse_go(
      "package util\n\n// ReadCloser reads.\ntype ReadCloser interface {\n\tio.Writer\n\tRead(p []byte) (n int, err error)\n"
      "\tclose() error\n}\n");
  ASSERT_EQ(result.interfaces.size(), 1u);
  const ParsedInterface& iface = result.interfaces.front();
  EXPECT_EQ(iface.qualified_name, "util.ReadCloser");
  EXPECT_EQ(iface.kind, "interface");
  EXPECT_EQ(iface.visibility, "exported");
  EXPECT_EQ(iface.docstring, "ReadCloser reads.");
  EXPECT_EQ(iface.line_number, 4u);
  EXPECT_EQ(iface.end_line, 8u);

  ASSERT_EQ(qualified_names(result.functions),
            (std::vector<std::string>{"util.ReadCloser.Read", "util.ReadCloser.close"}));
  const ParsedFunction& read = result.functions[0];
  EXPECT_EQ(read.signature, "Read(p []byte) (n int, err error)");
  EXPECT_TRUE(read.is_method);
  EXPECT_EQ(read.visibility, "exported");
  EXPECT_EQ(read.line_number, 6u);
  EXPECT_EQ(read.end_line, 6u);
  // An interface method has no body, and these values stay unset instead of being zero. The
  // parameters and results can still be read from the signature text.
  EXPECT_EQ(read.is_recursive, std::nullopt);
  EXPECT_EQ(read.param_count, std::nullopt);
  EXPECT_EQ(read.branch_count, std::nullopt);
  EXPECT_EQ(read.return_type, std::nullopt);
  EXPECT_EQ(read.docstring, std::nullopt);
  EXPECT_TRUE(read.parameters.empty());
  EXPECT_EQ(result.functions[1].visibility, "unexported");

  ASSERT_EQ(result.type_relations.size(), 1u);
  const TypeRelation& relation = result.type_relations.front();
  EXPECT_EQ(relation.type_name, "util.ReadCloser");
  EXPECT_EQ(relation.kind, "inherent");
  // The relation carries full copies of the method records, not just their names, so a change to
  // how these functions are recorded has to reach both places.
  EXPECT_EQ(relation.methods, result.functions);
}

// With no method of its own an interface still gets its record but no relation. The union ~int |
// ~float64 counts as a constraint and yields no function either.
TEST(GoInterfaces, OnlyEmbeddingsAndConstraintsMakeNoRelation) {
  const ParseResult result =
      parse_go("package util\n\ntype RW interface {\n\tio.Reader\n\tio.Writer\n}\ntype Num interface{ ~int | ~float64 }\n");
  EXPECT_EQ(qualified_names(result.interfaces), (std::vector<std::string>{"util.RW", "util.Num"}));
  EXPECT_TRUE(result.functions.empty());
  EXPECT_TRUE(result.type_relations.empty());
}

// A case whose recorded is false expects that the declaration leaves no class behind.
struct NamedTypeCase {
  const char* name;
  const char* declaration;
  bool recorded;
};
void PrintTo(const NamedTypeCase& c, std::ostream* os) { *os << c.name; }

class GoNamedTypeTest : public ::testing::TestWithParam<NamedTypeCase> {};

TEST_P(GoNamedTypeTest, RecordedAsNamedTypeRecord) {
  const ParseResult result = parse_go(std::string("package util\n\n// Doc.\n") + GetParam().declaration + "\n");
  EXPECT_TRUE(result.interfaces.empty());
  EXPECT_TRUE(result.constants.empty());
  // The checks on interfaces and constants above hold for both outcomes; the ones after this
  // branch need a record to look at.
  if (!GetParam().recorded) {
    EXPECT_TRUE(result.classes.empty());
    return;
  }
  ASSERT_EQ(result.classes.size(), 1u);
  const ParsedClass& type = result.classes.front();
  EXPECT_EQ(type.qualified_name, "util.T");
  EXPECT_EQ(type.name, "T");
  EXPECT_EQ(type.kind, "named_type");
  EXPECT_EQ(type.file_path, "util.go");
  EXPECT_EQ(type.docstring, "Doc.");
  EXPECT_EQ(type.line_number, 4u);
  EXPECT_EQ(type.end_line, 4u);
  EXPECT_EQ(type.visibility, "exported");
}

// The right side decides: names, qualified names, maps, slices, arrays, pointers, functions and
// channels make a record. An alias, an instantiated generic type such as Pair[K, int] and a
// parenthesised type do not. Type parameters on the left side are no obstacle, as T[X any] X
// shows.
INSTANTIATE_TEST_SUITE_P(
    Forms, GoNamedTypeTest,
    ::testing::Values(NamedTypeCase{"plain_name", "type T int", true},
                      NamedTypeCase{"map", "type T map[string]int", true},
                      NamedTypeCase{"slice", "type T []byte", true},
                      NamedTypeCase{"array", "type T [4]byte", true},
                      NamedTypeCase{"pointer", "type T *Node", true},
                      NamedTypeCase{"function", "type T func(int) error", true},
                      NamedTypeCase{"channel", "type T chan<- int", true},
                      NamedTypeCase{"qualified", "type T time.Duration", true},
                      NamedTypeCase{"generic_over_plain_name", "type T[X any] X", true},
                      NamedTypeCase{"alias_makes_no_record", "type T = int", false},
                      NamedTypeCase{"generic_instantiation_makes_no_record", "type T[K comparable] Pair[K, int]",
                                    false},
                      NamedTypeCase{"parenthesised_makes_no_record", "type T (int)", false}),
    CaseName{});

TEST(GoTypeDeclarations, GroupMembersShareTheGroupsLinesAndDoc) {
  const ParseResult result = parse_go(
      "package util\n\n// Shapes.\ntype (\n\tpoint struct{ x int }\n\tShape interface{ Area() float64 }\n"
      "\tID string\n\tOld = ID\n)\n");
  // Two classes come from four members: point and ID count, Shape goes to the interfaces, and the
  // alias Old leaves no record.
  ASSERT_EQ(result.classes.size(), 2u);
  ASSERT_EQ(result.interfaces.size(), 1u);
  EXPECT_TRUE(result.constants.empty());
  for (const auto& [line, end, doc] :
       {std::tuple{result.classes[0].line_number, result.classes[0].end_line, result.classes[0].docstring},
        std::tuple{result.classes[1].line_number, result.classes[1].end_line, result.classes[1].docstring},
        std::tuple{result.interfaces[0].line_number, result.interfaces[0].end_line, result.interfaces[0].docstring}}) {
    EXPECT_EQ(line, 4u);
    EXPECT_EQ(end, 9u);
    EXPECT_EQ(doc, "Shapes.");
  }
  EXPECT_EQ(result.classes[0].visibility, "unexported");
  EXPECT_EQ(result.classes[1].qualified_name, "util.ID");
  EXPECT_EQ(result.classes[1].kind, "named_type");
  // The interface method keeps its own line.
  EXPECT_EQ(only_named(result.functions, "util.Shape.Area").line_number, 6u);
  EXPECT_EQ(only_named(result.fields, "util.point.x").line_number, 5u);
}

}  // namespace
}  // namespace vantrel::ingest::go
