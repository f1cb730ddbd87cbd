/*
 * Parses small Rust sources and checks the records that come out for modules, functions, structs,
 * enums, traits, impl blocks and constants. The tests hand text to parse_rust, whose default path
 * makes the expected names start with `crate::src::m` unless a test passes its own. The records
 * sit in separate lists of one ParseResult, and many checks compare whole lists of qualified
 * names, so an extra record fails as surely as a missing one. Binding structs and impl blocks run
 * as tables, with one parsed source per row.
 */
#include "parsers/rust/rust_walk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rust_test_support.hpp"

namespace vantrel::ingest::rust {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::only_named;
using testing::param_name;
using testing::parse_rust;
using testing::qualified_names;

TEST(RustWalk, ModulesDeclaredInlineAndElsewhere) {
  const ParseResult result = parse_rust(
      "mod other;\n"
      "#[cfg(test)]\nmod tests { mod helpers; fn t() {} mod deeper { fn d() {} } }\n"
      "mod a { mod b { fn f() {} } }\n"
      "fn top() {}\n",
      "/r/x.rs");
  ASSERT_EQ(result.files.size(), 1u);
  // A `mod name;` without a body counts as a submodule even inside an inline module, and by its
  // bare name: `helpers`, not `tests::helpers`. Inline modules such as `a` are not listed.
  EXPECT_THAT(result.files[0].submodules, ElementsAre("other", "helpers"));
  EXPECT_THAT(qualified_names(result.functions),
              ElementsAre("crate::x::tests::t", "crate::x::tests::deeper::d", "crate::x::a::b::f", "crate::x::top"));
  // The `#[cfg(test)]` on `tests` reaches `t` directly and also `d`, one inline module further
  // down.
  EXPECT_EQ(result.functions[0].extra.at("is_test"), nlohmann::json(true));
  EXPECT_EQ(result.functions[1].extra.at("is_test"), nlohmann::json(true));
  // Outside test code the key is absent instead of false.
  EXPECT_FALSE(result.functions[2].extra.contains("is_test"));
  EXPECT_FALSE(result.functions[3].extra.contains("is_test"));
}

TEST(RustWalk, BodiesAndMacroDefinitionsAreNotEntered) {
  const ParseResult result = parse_rust(
      "fn outer() { fn inner() {} struct Local; impl Local { fn m(&self) {} } }\n"
      "macro_rules! make { () => { fn made() {} } }\n"
      "make!();\n"
      "items! { fn hidden() {} }\n"
      "extern \"C\" { fn ext(); }\n"
      "union U { a: u8 }\n"
      "const _: () = { struct InConst; };\n");
  // a macro call's braced body is read as items (below); a parenthesised one and a definition are not
  EXPECT_THAT(qualified_names(result.functions), ElementsAre("crate::src::m::outer", "crate::src::m::hidden"));
  EXPECT_THAT(result.classes, IsEmpty());
  EXPECT_THAT(result.type_relations, IsEmpty());
  // The constant itself is recorded although its block is not entered, and `_` is kept as an
  // ordinary name.
  ASSERT_EQ(result.constants.size(), 1u);
  EXPECT_EQ(result.constants[0].name, "_");
}

// Crates gate items behind macro calls: a braced body that reads as items gives them at their own lines, in the
// module around the call and inside nested calls; a body of a macro's own syntax gives nothing.
TEST(RustWalk, ItemsInsideBracedMacroCallsAreRecorded) {
  const ParseResult result = parse_rust(
      "cfg_net! {\n"
      "    pub struct TcpStream { io: u8 }\n"
      "    impl TcpStream {\n"
      "        pub fn connect() -> TcpStream { TcpStream { io: 0 } }\n"
      "    }\n"
      "}\n"
      "mod inner {\n"
      "    pin_project! { pub struct Pinned<T> { #[pin] inner: T } }\n"
      "    outer! { inner! { fn deep() {} } }\n"
      "}\n"
      "choose! { if #[cfg(unix)] { fn broken() {} } else { fn other() {} } }\n"
      "paren!(fn in_parens() {});\n");
  // The body of `choose!` starts with `if`, which does not read as items, so neither `broken` nor
  // `other` appears. `deep` is reached through two nested calls that add nothing to its name.
  EXPECT_THAT(qualified_names(result.functions),
              ElementsAre("crate::src::m::TcpStream::connect", "crate::src::m::inner::deep"));
  // Lines count from the start of the whole source, not from the start of the macro body.
  EXPECT_EQ(result.functions[0].line_number, 4u);
  EXPECT_EQ(result.functions[1].line_number, 9u);
  ASSERT_EQ(result.classes.size(), 2u);
  EXPECT_EQ(result.classes[0].qualified_name, "crate::src::m::TcpStream");
  EXPECT_EQ(result.classes[0].line_number, 2u);
  EXPECT_EQ(result.classes[1].qualified_name, "crate::src::m::inner::Pinned");
}

TEST(RustWalk, StructWithFields) {
  const ParseResult result = parse_rust(
      "/// A point.\n#[derive(Debug)]\npub struct Point<T: Copy> {\n"
      "    pub x: T,\n    pub(in crate::a) y: T,\n    z: Vec<T>,\n}\n"
      "struct Pair(pub u8, u8);\nstruct Unit;\n");
  const ParsedClass& point = only_named(result.classes, "crate::src::m::Point");
  EXPECT_EQ(point.kind, "struct");
  EXPECT_EQ(point.visibility, "pub");
  EXPECT_EQ(point.docstring, "A point.");
  EXPECT_EQ(point.type_parameters, "T: Copy");
  EXPECT_EQ(point.line_number, 3u);
  EXPECT_EQ(point.end_line, 7u);
  EXPECT_EQ(point.extra, (ExtraProperties{{"is_pyclass", false}}));
  // All three come from `Point`; the two unnamed fields of `Pair` add none.
  ASSERT_EQ(result.fields.size(), 3u);
  const ParsedField& x = result.fields[0];
  EXPECT_EQ(x.qualified_name, "crate::src::m::Point::x");
  EXPECT_EQ(x.owner, "crate::src::m::Point");
  EXPECT_EQ(x.visibility, "pub");
  EXPECT_EQ(x.type, "T");
  EXPECT_EQ(x.line_number, 4u);
  // A `pub(in path)` scope is reduced to `pub(crate)`, and the path `crate::a` is lost.
  EXPECT_EQ(result.fields[1].visibility, "pub(crate)");
  EXPECT_EQ(result.fields[2].visibility, "private");
  EXPECT_EQ(result.fields[2].type, "Vec<T>");
  // Tuple and unit structs give records without fields.
  EXPECT_THAT(qualified_names(result.classes),
              ElementsAre("crate::src::m::Point", "crate::src::m::Pair", "crate::src::m::Unit"));
}

TEST(RustWalk, FieldWhoseTypeIsMissingHasNoType) {
  const ParseResult result = parse_rust("struct S { a: , b: u8 }\n");
  // The gap after `a:` costs only the type: the field keeps its place, and the one after it is
  // still read.
  ASSERT_EQ(result.fields.size(), 2u);
  EXPECT_EQ(result.fields[0].name, "a");
  EXPECT_EQ(result.fields[0].type, std::nullopt);
  EXPECT_EQ(result.fields[1].type, "u8");
}

struct PyClassCase {
  const char* name;
  const char* source;
  const char* visibility;
  ExtraProperties extra;
};
void PrintTo(const PyClassCase& c, std::ostream* os) { *os << c.name; }

class RustPyClassTest : public ::testing::TestWithParam<PyClassCase> {};

TEST_P(RustPyClassTest, MarksBindingStructs) {
  const ParseResult result = parse_rust(GetParam().source);
  ASSERT_EQ(result.classes.size(), 1u);
  EXPECT_EQ(result.classes[0].visibility, GetParam().visibility);
  EXPECT_EQ(result.classes[0].extra, GetParam().extra);
}

// A private struct with the attribute becomes `pub(py)`, while one already `pub` keeps that value.
// Of the arguments `name = "Foo", frozen` only the name reaches the record.
INSTANTIATE_TEST_SUITE_P(
    Structs, RustPyClassTest,
    ::testing::Values(
        PyClassCase{"PrivatePyClass", "#[pyclass]\nstruct S;", "pub(py)", {{"is_pyclass", true}}},
        PyClassCase{"PublicWithName", "#[pyclass(name = \"Foo\", frozen)]\npub struct S;", "pub",
                    {{"is_pyclass", true}, {"py_name", "Foo"}}},
        PyClassCase{"NoBinding", "#[derive(Clone)]\nstruct S;", "private", {{"is_pyclass", false}}}),
    param_name<PyClassCase>);

TEST(RustWalk, EnumVariantsWithDetails) {
  const ParseResult result = parse_rust(
      "/// Shapes.\npub enum Shape {\n  A,\n  #[default] B(i32, pub(crate) String),\n  C { x: f64, y: },\n  D = 4,\n}\n"
      "enum Empty {}\n");
  const ParsedEnum& shape = only_named(result.enums, "crate::src::m::Shape");
  EXPECT_EQ(shape.visibility, "pub");
  EXPECT_EQ(shape.docstring, "Shapes.");
  EXPECT_THAT(shape.variants, ElementsAre("A", "B", "C", "D"));
  using Object = nlohmann::json::object_t;
  using Array = nlohmann::json::array_t;
  ASSERT_TRUE(shape.variant_details);
  std::vector<nlohmann::json> details;
  for (const OwnedJson& detail : *shape.variant_details) details.push_back(detail.value());
  // Attributes, visibility and discriminants leave no trace: `B` shows neither `#[default]` nor
  // `pub(crate)`, and `D = 4` is a plain unit. The field `y` has no type in the source, so its
  // object has no `type` key at all.
  EXPECT_THAT(details,
              ElementsAre(nlohmann::json(Object{{"kind", "unit"}, {"name", "A"}}),
                          nlohmann::json(Object{{"fields", Array{Object{{"type", "i32"}}, Object{{"type", "String"}}}},
                                           {"kind", "tuple"},
                                           {"name", "B"}}),
                          nlohmann::json(Object{{"fields", Array{Object{{"name", "x"}, {"type", "f64"}}, Object{{"name", "y"}}}},
                                           {"kind", "struct"},
                                           {"name", "C"}}),
                          nlohmann::json(Object{{"kind", "unit"}, {"name", "D"}})));
  const ParsedEnum& empty = only_named(result.enums, "crate::src::m::Empty");
  EXPECT_THAT(empty.variants, IsEmpty());
  // An enum without variants has no detail list, which differs from having an empty one.
  EXPECT_EQ(empty.variant_details, std::nullopt);
}

TEST(RustWalk, TraitsWithAndWithoutMethods) {
  const ParseResult result = parse_rust(
      "/// Shows.\npub trait Show<T> { fn show(&self) -> String; fn twice(&self) { self.show(); } }\n"
      "trait Marker {}\n");
  EXPECT_THAT(qualified_names(result.interfaces), ElementsAre("crate::src::m::Show", "crate::src::m::Marker"));
  const ParsedInterface& show = result.interfaces[0];
  EXPECT_EQ(show.kind, "trait");
  EXPECT_EQ(show.visibility, "pub");
  EXPECT_EQ(show.docstring, "Shows.");
  EXPECT_EQ(show.type_parameters, "T");
  // Only `Show` gives a relation, as `Marker` has no methods. An impl block without methods does
  // give one, as the `InherentWithoutMethods` case below shows.
  ASSERT_EQ(result.type_relations.size(), 1u);
  const TypeRelation& relation = result.type_relations[0];
  EXPECT_EQ(relation.type_name, "crate::src::m::Show");
  EXPECT_EQ(relation.kind, "inherent");
  EXPECT_EQ(relation.target, std::nullopt);
  EXPECT_THAT(qualified_names(relation.methods),
              ElementsAre("crate::src::m::Show::show", "crate::src::m::Show::twice"));
  // Trait methods stand in both lists, whether they only declare a signature, like `show`, or
  // carry a body, like `twice`.
  EXPECT_THAT(qualified_names(result.functions),
              ElementsAre("crate::src::m::Show::show", "crate::src::m::Show::twice"));
  EXPECT_EQ(relation.methods[1], result.functions[1]);
}

struct ImplCase {
  const char* name;
  const char* source;
  std::optional<const char*> type_name;  // none: no relation
  const char* kind;
  std::optional<const char*> target;
  std::vector<std::string> methods;
};
void PrintTo(const ImplCase& c, std::ostream* os) { *os << c.name; }

class RustImplTest : public ::testing::TestWithParam<ImplCase> {};

TEST_P(RustImplTest, RecordsTheRelation) {
  const ImplCase& c = GetParam();
  const ParseResult result = parse_rust(c.source);
  // A block on a slice, pointer or trait object gets no relation, and its methods are dropped with
  // it instead of becoming free functions. The remaining fields of the case are not read.
  if (!c.type_name) {
    EXPECT_THAT(result.type_relations, IsEmpty());
    EXPECT_THAT(result.functions, IsEmpty());
    return;
  }
  ASSERT_EQ(result.type_relations.size(), 1u);
  const TypeRelation& relation = result.type_relations[0];
  EXPECT_EQ(relation.type_name, *c.type_name);
  EXPECT_EQ(relation.kind, c.kind);
  EXPECT_EQ(relation.target, c.target ? std::optional<std::string>(*c.target) : std::nullopt);
  // The relation and the flat function list must give the same names in the same order; the
  // associated constant in the `Inherent` case enters neither.
  EXPECT_EQ(qualified_names(relation.methods), c.methods);
  EXPECT_EQ(qualified_names(result.functions), c.methods);
}

// The type name is the last path segment without generics: `other::Wrapper<T>` gives `Wrapper`,
// while the trait keeps its path and loses its arguments, as in `ops::Add`. When a trait is
// implemented for a reference, tuple, primitive or function type, the trait takes the place of the
// type: the relation is named `Show`, turns `inherent` and has no target, and methods are named
// under `Show` too. A negative impl is recorded as `implements`, with the `!` dropped from its
// target.
INSTANTIATE_TEST_SUITE_P(
    Blocks, RustImplTest,
    ::testing::Values(
        ImplCase{"Inherent", "impl Counter { fn a(&self) {} const X: u8 = 1; fn b() {} }", "Counter", "inherent",
                 std::nullopt, {"crate::src::m::Counter::a", "crate::src::m::Counter::b"}},
        ImplCase{"InherentWithoutMethods", "impl Counter {}", "Counter", "inherent", std::nullopt, {}},
        ImplCase{"GenericTraitForGenericPath", "impl<T> ops::Add<T> for other::Wrapper<T> { fn add(self, t: T) {} }",
                 "Wrapper", "implements", "ops::Add", {"crate::src::m::Wrapper::add"}},
        ImplCase{"TraitForReference", "impl<'a> Show for &'a Counter { fn show(&self) {} }", "Show", "inherent",
                 std::nullopt, {"crate::src::m::Show::show"}},
        ImplCase{"TraitForTuple", "impl Show for (u8, u8) {}", "Show", "inherent", std::nullopt, {}},
        ImplCase{"TraitForPrimitive", "impl Show for u8 {}", "Show", "inherent", std::nullopt, {}},
        ImplCase{"TraitForFunctionType", "impl Show for fn(u8) {}", "Show", "inherent", std::nullopt, {}},
        ImplCase{"SliceIsPassedOver", "impl [u8] { fn f(&self) {} }", std::nullopt, "", std::nullopt, {}},
        ImplCase{"PointerIsPassedOver", "impl *const u8 { fn f(&self) {} }", std::nullopt, "", std::nullopt, {}},
        ImplCase{"TraitObjectIsPassedOver", "impl dyn Show { fn f(&self) {} }", std::nullopt, "", std::nullopt, {}},
        ImplCase{"NegativeImpl", "impl !Send for Counter {}", "Counter", "implements", "Send", {}}),
    param_name<ImplCase>);

TEST(RustWalk, ConstantsStaticsAndTypeAliases) {
  const std::string long_value(120, 'x');
  // The long string puts a two-byte letter before the cut: its first 100 characters take 101
  // bytes, so a cut counted in bytes would keep one letter fewer and fail.
  const ParseResult result = parse_rust(
      "pub const MAX: usize = 10;\n"
      "static mut COUNT: u32 = 0;\n"
      "const LONG: &str = \"" + std::string(60, 'e') + "\xc3\xa9" + std::string(60, 'e') + "\";\n"
      "pub(crate) type Map<K> = std::collections::HashMap<K, " + std::string(100, 'V') + ">;\n");
  // Statics and type aliases share this list with constants and differ by `kind`.
  ASSERT_EQ(result.constants.size(), 4u);
  const ParsedConstant& max = result.constants[0];
  EXPECT_EQ(max.qualified_name, "crate::src::m::MAX");
  EXPECT_EQ(max.kind, "constant");
  EXPECT_EQ(max.visibility, "pub");
  EXPECT_EQ(max.type_annotation, "usize");
  EXPECT_EQ(max.value_preview, "10");
  EXPECT_EQ(max.line_number, 1u);
  const ParsedConstant& count = result.constants[1];
  EXPECT_EQ(count.kind, "static");
  EXPECT_EQ(count.type_annotation, "u32");
  EXPECT_EQ(count.value_preview, "0");
  // 100 characters: the quote, 60 letters, the two-byte letter and 38 more.
  EXPECT_EQ(result.constants[2].value_preview, "\"" + std::string(60, 'e') + "\xc3\xa9" + std::string(38, 'e'));
  const ParsedConstant& alias = result.constants[3];
  EXPECT_EQ(alias.qualified_name, "crate::src::m::Map");
  EXPECT_EQ(alias.kind, "type_alias");
  EXPECT_EQ(alias.visibility, "pub(crate)");
  // The aliased type is cut at 100 characters too: the 29 up to and including `K, `, then 71 of
  // the `V`s, without the closing bracket.
  EXPECT_EQ(alias.type_annotation, ("std::collections::HashMap<K, " + std::string(100, 'V')).substr(0, 100));
  EXPECT_EQ(alias.value_preview, std::nullopt);
}

}  // namespace
}  // namespace vantrel::ingest::rust
