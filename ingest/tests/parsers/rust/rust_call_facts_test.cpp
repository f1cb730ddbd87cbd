// What Rust call sites say about their callee beyond the target text: the receiver's stated type and whether
// the name called through is a local binding; and the names the file's use declarations bind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "rust_test_support.hpp"

namespace vantrel::ingest::rust {
namespace {

using testing::param_name;
using testing::parse_rust;

// The last two members are the facts expected of that call; an empty receiver_type means that no
// type is recorded.
struct FactCase {
  const char* name;
  const char* source;  // a whole file; the call checked is the one of the last function with `target`
  const char* target;
  CallBinding binding;
  const char* receiver_type;
};
void PrintTo(const FactCase& c, std::ostream* os) { *os << c.name; }

class RustCallFactsTest : public ::testing::TestWithParam<FactCase> {};

// A target keeps the last two parts of the callee, joined by a dot: a::b::c() becomes b.c and
// self.v.m() becomes v.m. A self or Self directly before the name is replaced by the impl type or
// the trait, as in Blob.b.
TEST_P(RustCallFactsTest, RecordsBindingAndReceiverType) {
  const ParseResult result = parse_rust(GetParam().source);
  ASSERT_FALSE(result.functions.empty());
  const std::vector<CallSite>& calls = result.functions.back().calls;
  // This takes the first call with a matching target, so a second call with the same target in
  // that function would go unchecked.
  const auto found = std::find_if(calls.begin(), calls.end(),
                                  [](const CallSite& c) { return c.target == GetParam().target; });
  // The iterator is dereferenced next, so a missing call must end the test here.
  ASSERT_NE(found, calls.end());
  const CallSite& call = *found;
  EXPECT_EQ(call.binding, GetParam().binding);
  EXPECT_EQ(call.receiver_type, GetParam().receiver_type);
}

// In the receiver rows a local value is marked as such only while its type is not known. With p:
// &Foo the type Foo is recorded and the binding stays unknown; with a type parameter the binding
// is local and the type empty. Rebinding b from Blob::new() to a string also leaves it local
// without a type.
constexpr CallBinding kUnknown = CallBinding::unknown;
constexpr CallBinding kLocal = CallBinding::local_value;
constexpr CallBinding kClass = CallBinding::class_name;
constexpr CallBinding kModule = CallBinding::module_scope;

// The type comes from what the source spells out: an annotation, a literal, a declared field, or
// forms such as Blob::new and vec!. References and generic arguments are dropped and a path keeps
// its last part, so &mut a::Foo<u8> gives Foo. Blob::open gives nothing, since its name does not
// tell what it returns. Fields are followed one by one: in self.b.c.m(), self is A, b is B and c
// is String, although both structs stand after the impl.
INSTANTIATE_TEST_SUITE_P(
    Receivers, RustCallFactsTest,
    ::testing::Values(
        FactCase{"SelfMethodNamesTheImplType", "struct Blob;\nimpl Blob { fn a(&self) { self.b(); } }", "Blob.b",
                 kUnknown, "Blob"},
        FactCase{"SelfPathNamesTheImplType", "struct Blob;\nimpl Blob { fn a() { Self::b(); } }", "Blob.b", kUnknown,
                 "Blob"},
        FactCase{"TraitDefaultMethodNamesTheTrait", "trait T { fn a(&self) { self.b(); } }", "T.b", kUnknown, "T"},
        FactCase{"ReferenceParameter", "fn f(p: &Foo) { p.m(); }", "p.m", kUnknown, "Foo"},
        FactCase{"GenericPathParameter", "fn f(p: &mut a::Foo<u8>) { p.m(); }", "p.m", kUnknown, "Foo"},
        FactCase{"StrParameter", "fn f(s: &str) { s.as_bytes(); }", "s.as_bytes", kUnknown, "str"},
        FactCase{"TypeParameterIsNoType", "fn f<R: Read>(r: R) { r.m(); }", "r.m", kLocal, ""},
        FactCase{"TraitObjectIsNoType", "fn f(r: &dyn Read) { r.m(); }", "r.m", kLocal, ""},
        FactCase{"StringLiteralReceiver", "fn f() { \"x\".len(); }", "\"x\".len", kUnknown, "str"},
        FactCase{"LetFromConstructor", "fn f() { let b = Blob::new(1); b.m(); }", "b.m", kUnknown, "Blob"},
        FactCase{"LetFromStructLiteral", "fn f() { let b = Blob { n: 1 }; b.m(); }", "b.m", kUnknown, "Blob"},
        FactCase{"LetFromStringFrom", "fn f() { let s = String::from(\"a\"); s.m(); }", "s.m", kUnknown, "String"},
        FactCase{"LetFromFormat", "fn f() { let s = format!(\"{}\", 1); s.m(); }", "s.m", kUnknown, "String"},
        FactCase{"LetFromVecMacro", "fn f() { let v = vec![1]; v.m(); }", "v.m", kUnknown, "Vec"},
        FactCase{"TypedLet", "fn f() { let v: Vec<u8> = g(); v.m(); }", "v.m", kUnknown, "Vec"},
        FactCase{"LetFromOtherCallIsUnknown", "fn f() { let b = Blob::open(); b.m(); }", "b.m", kLocal, ""},
        FactCase{"RebindingWithOtherTypeForgetsIt", "fn f() { let b = Blob::new(); let b = \"x\"; b.m(); }", "b.m",
                 kLocal, ""},
        FactCase{"TypePathCall", "fn f() { u32::from(1); }", "u32.from", kUnknown, "u32"},
        FactCase{"ModulePathCallHasNoType", "fn f() { a::b::c(); }", "b.c", kUnknown, ""},
        FactCase{"ChainedReceiverIsUnknown", "fn f(p: Foo) { p.g().m(); }", "g().m", kUnknown, ""},
        FactCase{"NonLocalReceiverIsUnknown", "fn f() { GLOBAL.m(); }", "GLOBAL.m", kUnknown, ""},
        FactCase{"FieldOfSelf", "struct S { v: Vec<u8> }\nimpl S { fn a(&self) { self.v.m(); } }", "v.m", kUnknown,
                 "Vec"},
        FactCase{"FieldPathThroughStructs",
                 "impl A { fn a(&self) { self.b.c.m(); } }\nstruct A { b: B }\nstruct B { c: String }", "c.m",
                 kUnknown, "String"},
        FactCase{"FieldOfLocalOfStatedType", "struct S { v: Vec<u8> }\nfn f(s: &S) { s.v.m(); }", "v.m", kUnknown,
                 "Vec"},
        FactCase{"FieldOfTypeParameterIsUnknown", "struct S<T> { v: T }\nimpl<T> S<T> { fn a(&self) { self.v.m(); } }",
                 "v.m", kUnknown, ""},
        FactCase{"UndeclaredFieldIsUnknown", "struct S;\nimpl S { fn a(&self) { self.x.m(); } }", "x.m", kUnknown,
                 ""}),
    param_name<FactCase>);

// Each target here is a bare name. A parameter or pattern binding makes it local; otherwise it is
// left to module scope, as is Some, which names a variant and binds nothing. A let inside a nested
// fn does not reach the outer call. Macro arguments are bare tokens, so g in m!(x.g()) stays
// unknown. P(1) is a construction because the file declares the tuple struct P, even below its
// use.
INSTANTIATE_TEST_SUITE_P(
    LocalNames, RustCallFactsTest,
    ::testing::Values(
        FactCase{"ClosureBoundByLet", "fn f() { let g = |x: u32| x; g(1); }", "g", kLocal, ""},
        FactCase{"Parameter", "fn f(g: fn()) { g(); }", "g", kLocal, ""},
        FactCase{"ClosureParameter", "fn f() { h(|g| g()); }", "g", kLocal, ""},
        FactCase{"MatchArmBinding", "fn f(o: O) { match o { Some(g) => g(), None => {} } }", "g", kLocal, ""},
        FactCase{"IfLetBinding", "fn f(o: O) { if let Some(g) = o { g(); } }", "g", kLocal, ""},
        FactCase{"ForBinding", "fn f(v: V) { for g in v { g(); } }", "g", kLocal, ""},
        FactCase{"TuplePatternBinding", "fn f() { let (a, g) = p(); g(); }", "g", kLocal, ""},
        FactCase{"StructPatternShorthand", "fn f() { let S { g, .. } = p(); g(); }", "g", kLocal, ""},
        FactCase{"VariantNameIsNoBinding", "fn f(o: O) { if let Some(x) = o { Some(x); } }", "Some", kModule, ""},
        FactCase{"FreeFunctionIsLookedUpInModuleScope", "fn f() { g(); }", "g", kModule, ""},
        FactCase{"LoneNameInAMacroMayBeAMethod", "fn f() { m!(x.g()); }", "g", kUnknown, ""},
        FactCase{"NestedFunctionBindingsStayInside", "fn f() { fn inner() { let g = 1; } g(); }", "g", kModule,
                 ""},
        FactCase{"TupleStructOfTheFileIsAConstruction", "fn f() { P(1); }\nstruct P(u8);", "P", kClass, ""}),
    param_name<FactCase>);

// The path matters as much as the source, since crate, self and super are resolved from where the
// file lies.
struct BindingCase {
  const char* name;
  const char* path;  // the file, under /r
  const char* source;
  std::vector<NameBinding> bindings;
};
void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.name; }

class RustUseBindingsTest : public ::testing::TestWithParam<BindingCase> {};

// The list is compared in order, so the names of a group must come out as written: b, d, then a.
TEST_P(RustUseBindingsTest, BindsNamesToQualifiedPaths) {
  const ParseResult result = parse_rust(GetParam().source, GetParam().path);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].bindings, GetParam().bindings);
}

INSTANTIATE_TEST_SUITE_P(
    Uses, RustUseBindingsTest,
    ::testing::Values(
        BindingCase{"CratePath", "/r/src/m.rs", "use crate::a::b::f;", {{"f", "crate::src::a::b::f"}}},
        BindingCase{"SuperWithAlias", "/r/src/a/m.rs", "use super::x as y;", {{"y", "crate::src::a::x"}}},
        BindingCase{"SelfFromModFile", "/r/src/a/mod.rs", "use self::x::g;", {{"g", "crate::src::a::x::g"}}},
        BindingCase{"SelfFromMainIsTheCrateRoot", "/r/src/main.rs", "use self::x::g;", {{"g", "crate::src::x::g"}}},
        BindingCase{"Group",
                    "/r/src/m.rs",
                    "use crate::a::{b, c::d, self};",
                    {{"b", "crate::src::a::b"}, {"d", "crate::src::a::c::d"}, {"a", "crate::src::a"}}},
        BindingCase{"ExternalPathsStayAsWritten",
                    "/r/src/m.rs",
                    "use std::hash::Hasher;\nuse serde::{Serialize as S};",
                    {{"Hasher", "std::hash::Hasher"}, {"S", "serde::Serialize"}}},
        BindingCase{"GlobAndUnderscoreBindNothing", "/r/src/m.rs", "use crate::a::*;\nuse std::io::Read as _;", {}},
        BindingCase{"WorkspaceMemberCrate",
                    "/r/crates/k/src/x.rs",
                    "use crate::y::f;",
                    {{"f", "crate::crates::k::src::y::f"}}},
        BindingCase{"BinaryUnderSrcBin", "/r/src/bin/tool.rs", "use crate::opts::p;", {{"p", "crate::src::bin::tool::opts::p"}}},
        BindingCase{"BuildScriptIsItsOwnRoot", "/r/build.rs", "use crate::gen::g;", {{"g", "crate::gen::g"}}},
        BindingCase{"BinaryOutsideSrc", "/r/tools/cli/main.rs", "use crate::util::u;", {{"u", "crate::tools::cli::util::u"}}},
        BindingCase{"InlineModuleUsesAreNotTopLevel", "/r/src/m.rs", "mod inner { use crate::a::f; }", {}}),
    param_name<BindingCase>);

struct TraitCase {
  const char* name;
  const char* source;
  const char* target;
};
void PrintTo(const TraitCase& c, std::ostream* os) { *os << c.name; }

class RustTraitTargetTest : public ::testing::TestWithParam<TraitCase> {};

TEST_P(RustTraitTargetTest, WritesTheTraitSoThatOnlyLocalTraitsResolveLocally) {
  const ParseResult result = parse_rust(GetParam().source);
  // The first implements relation is the one checked, so each source holds a single trait impl.
  const auto relation = std::find_if(result.type_relations.begin(), result.type_relations.end(),
                                     [](const TypeRelation& r) { return r.kind == "implements"; });
  ASSERT_NE(relation, result.type_relations.end());
  // Wrapping the expected text in an optional makes an absent target fail as a plain mismatch.
  EXPECT_EQ(relation->target, std::optional<std::string>(GetParam().target));
}

// A trait from outside the crate keeps its full path and a local one shrinks to its bare name, so
// std::hash::Hasher cannot be confused with the struct Hasher beside it. Use declarations apply
// wherever they stand: use std::fmt after the impl still turns fmt::Debug into std::fmt::Debug.
// From is not declared here and gets its prelude path, while a trait Default declared in the file
// wins over the prelude. Render is found in neither and stays short.
INSTANTIATE_TEST_SUITE_P(
    ImplHeaders, RustTraitTargetTest,
    ::testing::Values(
        TraitCase{"StdPath", "struct Error;\nstruct E;\nimpl std::error::Error for E {}", "std::error::Error"},
        TraitCase{"SameNameAsTheType", "struct Hasher;\nimpl std::hash::Hasher for Hasher {}", "std::hash::Hasher"},
        TraitCase{"NameBoundToStd", "use core::hash::Hasher;\nstruct A;\nimpl Hasher for A {}", "core::hash::Hasher"},
        TraitCase{"UseAfterTheImpl", "struct A;\nimpl fmt::Debug for A {}\nuse std::fmt;", "std::fmt::Debug"},
        TraitCase{"OtherCrate", "struct A;\nimpl serde::Serialize for A {}", "serde::Serialize"},
        TraitCase{"GenericArgumentsDropped", "struct A;\nimpl From<u8> for A {}", "core::convert::From"},
        TraitCase{"CratePath", "struct A;\nimpl crate::shapes::Area for A {}", "Area"},
        TraitCase{"SuperPath", "struct A;\nimpl super::Area for A {}", "Area"},
        TraitCase{"NameBoundToLocalPath", "use crate::shapes::Area as Ar;\nstruct A;\nimpl Ar for A {}", "Area"},
        TraitCase{"ThroughDeclaredModule", "mod shapes;\nstruct A;\nimpl shapes::Area for A {}", "Area"},
        TraitCase{"ThroughInlineModule", "mod s { pub trait Area {} }\nstruct A;\nimpl s::Area for A {}", "Area"},
        TraitCase{"LocalTraitShadowsThePrelude", "trait Default {}\nstruct A;\nimpl Default for A {}", "Default"},
        TraitCase{"LoneUnknownNameStaysShort", "struct A;\nimpl Render for A {}", "Render"}),
    param_name<TraitCase>);

}  // namespace
}  // namespace vantrel::ingest::rust
