/*
 * Checks which type names are picked out of parameter annotations, return types and signature
 * text, and under which label and position they are reported. The table-driven test puts one
 * function beside the same six classes, flattens the resolved map into strings and compares them
 * in order. Separate tests cover a short name shared by a class and an interface, an input without
 * types, and the offsets the underlying name matcher hands to its callback.
 */
#include "builder/other_edges/type_uses.hpp"

#include <gtest/gtest.h>

#include "builder/other_edges/name_matcher.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::other_edges {
namespace {

using Strings = std::vector<std::string>;

// The qualified name differs from the short one, so a case shows that `Point` is searched for
// while the row carries `geo.Point`. It is built first because `name` is moved from on the next
// line.
ParsedClass type(std::string name, std::string kind = "struct") {
  ParsedClass c;
  c.qualified_name = "geo." + name;
  c.name = std::move(name);
  c.kind = std::move(kind);
  return c;
}

ParsedParameter param(std::string annotation, ParameterKind kind = ParameterKind::positional) {
  ParsedParameter p;
  p.name = "p";
  p.type_annotation = std::move(annotation);
  p.kind = kind;
  return p;
}

struct UseCase {
  std::string name;
  std::vector<ParsedParameter> parameters;
  std::optional<std::string> return_type;
  std::string signature;
  // Compared in order: labels as the result iterates them, then the rows of a label. That is why
  // `Class` stands before `Struct` even where the Point parameter comes first.
  Strings expected;  // "type_name label position"
};
// gtest finds this by argument-dependent lookup and prints the case name on failure instead of the
// bytes of the struct, so it has to stay in the namespace of `UseCase`.
void PrintTo(const UseCase& c, std::ostream* os) { *os << c.name; }
class TypeUse : public ::testing::TestWithParam<UseCase> {};

TEST_P(TypeUse, FindsTypeNamesOnIdentifierBoundaries) {
  // `Point` is a prefix of `PointCloud`, `T` and `Id` lie on either side of the shortest accepted
  // name length, and the three kinds produce three different labels.
  const std::vector<ParsedClass> classes = {type("Point"), type("PointCloud"), type("Circle", "class"),
                                            type("Shape", "mixin"), type("T"), type("Id")};
  ParsedFunction f;
  f.qualified_name = "geo.area";
  f.parameters = GetParam().parameters;
  f.return_type = GetParam().return_type;
  f.signature = GetParam().signature;
  const std::vector<ParsedFunction> functions{f};
  Strings rows;
  for (const auto& [label, list] : resolve_type_uses(functions, classes, {}, {})) {
    for (const TypeUseRow& r : list) {
      EXPECT_EQ(r.label, label);
      EXPECT_EQ(r.function, "geo.area");
      rows.push_back(r.type_name + " " + std::string(r.label) + " " + std::string(r.position));
    }
  }
  EXPECT_EQ(rows, GetParam().expected);
}

// A type seen in two places gives one row with the position `both`, be it receiver and parameter
// or parameter and return. The signature text adds types only when no parameter is typed: in `fn
// area(c: Circle) -> Shape`, Circle is reported as `signature`, while Shape, also given as the
// return type, stays `return`.
INSTANTIATE_TEST_SUITE_P(
    Signatures, TypeUse,
    ::testing::Values(
        UseCase{"generic_argument", {param("Vec<Point>")}, {}, "", {"geo.Point Struct parameter"}},
        UseCase{"longest_name_wins", {param("Vec<PointCloud>")}, {}, "", {"geo.PointCloud Struct parameter"}},
        UseCase{"letter_before_is_no_boundary", {param("MyPoint")}, {}, "", {}},
        UseCase{"underscore_after_is_no_boundary", {param("Point_2")}, {}, "", {}},
        UseCase{"qualified_written_types_match", {param("geo.Point"), param("geo::Circle")}, {}, "",
                {"geo.Circle Class parameter", "geo.Point Struct parameter"}},
        UseCase{"receiver_and_parameter_are_both", {param("&Circle", ParameterKind::receiver), param("Circle")}, {}, "",
                {"geo.Circle Class both"}},
        UseCase{"parameter_and_return_are_both", {param("Circle")}, "Circle", "", {"geo.Circle Class both"}},
        UseCase{"signature_only_without_typed_parameters", {}, "Shape", "fn area(c: Circle) -> Shape",
                {"geo.Circle Class signature", "geo.Shape Mixin return"}},
        UseCase{"typed_parameter_stops_the_signature_scan", {param("Point")}, {}, "fn f(p: Point, c: Circle)",
                {"geo.Point Struct parameter"}},
        UseCase{"one_character_names_are_never_targets", {param("T")}, {}, "", {}},
        UseCase{"two_character_names_are", {param("Id")}, {}, "", {"geo.Id Struct parameter"}},
        UseCase{"matching_is_case_sensitive", {param("point")}, {}, "", {}}),
    tessel::test_support::CaseName{});

TEST(TypeUses, InterfacesWinAShortNameOverClassesAndLabelsFollowTheKind) {
  ParsedInterface shape;
  shape.name = "Shape";
  // Differs from the class's `geo.Shape`, so the row reveals which of the two types named `Shape`
  // was chosen.
  shape.qualified_name = "geo.ShapeTrait";
  shape.kind = "trait";
  ParsedEnum color;
  color.name = "Color";
  color.qualified_name = "geo.Color";
  ParsedFunction f;
  f.qualified_name = "geo.paint";
  f.parameters = {param("Shape"), param("Color")};
  // Listing the same function twice yields two rows per type: repeated functions are not merged,
  // hence the counts of 2 below.
  const std::vector<ParsedFunction> functions{f, f};
  const std::vector<ParsedClass> classes{type("Shape", "class")};
  const std::vector<ParsedEnum> enums{color};
  const std::vector<ParsedInterface> interfaces{shape};
  const TypeUses uses = resolve_type_uses(functions, classes, enums, interfaces);
  Strings labels;
  for (const auto& [label, rows] : uses) labels.push_back(std::string(label) + ":" + std::to_string(rows.size()));
  EXPECT_EQ(labels, (Strings{"Enum:2", "Trait:2"}));
  EXPECT_EQ(uses.at("Trait")[0].type_name, "geo.ShapeTrait");
}

TEST(TypeUses, NoTypesGiveNothing) {
  ParsedFunction f;
  f.parameters = {param("Point")};
  const std::vector<ParsedFunction> functions{f};
  // The annotation does name something, but with no known types the result holds no label at all,
  // not a label with an empty list.
  EXPECT_TRUE(resolve_type_uses(functions, {}, {}, {}).empty());
}

TEST(NameMatcher, ResumesAfterARejectedMatchWithoutTryingShorterNames) {
  const std::vector<std::string_view> patterns = {"PointCloud", "Point", "Cloud"};
  const NameMatcher matcher(patterns);
  Strings found;
  // The callback gets the pattern's index and a half-open range. At offset 0 the longest fit,
  // PointCloud, is reported although an X follows, so checking the boundary is left to the caller.
  // Scanning goes on from offset 10, which is why neither Point@0-5 nor Cloud@5-10 turns up and
  // the next match is Point@12-17.
  matcher.scan("PointCloudX Point", [&](std::size_t p, std::size_t start, std::size_t end) {
    found.push_back(std::string(patterns[p]) + "@" + std::to_string(start) + "-" + std::to_string(end));
  });
  EXPECT_EQ(found, (Strings{"PointCloud@0-10", "Point@12-17"}));
}

}  // namespace
}  // namespace vantrel::ingest::other_edges
