/*
 * Checks how Rust `use` declarations turn into import paths, first through the whole parser and
 * then on the path helpers alone. The parsed cases compare the imports of the one file record, so
 * they cover list flattening, alias removal and source order together. The rewriting and joining
 * tests call the helpers directly, which keeps the path arithmetic apart from the walk over the
 * source.
 */
#include "parsers/rust/rust_use_paths.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rust_test_support.hpp"

namespace vantrel::ingest::rust {
namespace {

using testing::param_name;
using testing::parse_rust;

struct UseCase {
  const char* name;
  const char* source;
  // Compared as a whole list, so a lost duplicate or a changed order fails the case.
  std::vector<std::string> imports;
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// type; without it a failure prints the struct's raw bytes.
void PrintTo(const UseCase& c, std::ostream* os) { *os << c.name; }

class RustUsePathTest : public ::testing::TestWithParam<UseCase> {};

TEST_P(RustUsePathTest, RecordsTheImports) {
  const ParseResult result = parse_rust(GetParam().source);
  // Stops here on an empty result, since the next line indexes the first file.
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].imports, GetParam().imports);
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, RustUsePathTest,
    ::testing::Values(
        UseCase{"SelfAliasAndGlobInAList", "use a::{self, b as c, d::*};", {"a", "a::b", "a::d"}},
        UseCase{"NestedListsConcatenate", "use std::{io::{Read, Write}, fmt};", {"std::io::Read", "std::io::Write", "std::fmt"}},
        UseCase{"GlobUnderSuperAtTopLevel", "use super::*;", {"super"}},
        UseCase{"GlobUnderSuperInInlineModule", "mod m { use super::*; }", {"self"}},
        UseCase{"SuperInDepthOne", "mod m { use super::Foo; use super::super::Foo; use crate::x::Y; use self::z; use ext::W; }",
                {"self::Foo", "super::Foo", "crate::x::Y", "self::z", "ext::W"}},
        UseCase{"SuperInDepthTwo", "mod a { mod b { use super::x; use super::super::x; use super::super::super::x; } }",
                {"self::x", "self::x", "super::x"}},
        UseCase{"PublicReExport", "pub use crate::inner::Thing;", {"crate::inner::Thing"}},
        UseCase{"AliasDropped", "use std::collections::HashMap as Map;", {"std::collections::HashMap"}},
        UseCase{"BareGlobInAListGivesNothing", "use a::{*, b};", {"a::b"}},
        UseCase{"CrateRootList", "use crate::{a, b::c};", {"crate::a", "crate::b::c"}},
        UseCase{"InSourceOrderAcrossModules", "use a; mod m { use b; } use c;", {"a", "b", "c"}},
        UseCase{"DuplicatesStay", "use a::b; use a::b;", {"a::b", "a::b"}}),
    param_name<UseCase>);

struct RewriteCase {
  const char* name;
  const char* path;
  // How many inline modules enclose the path. Up to this many leading `super` segments collapse to
  // `self`, and any beyond it remain: three of them at depth 1 leave `super::super::x`, while at
  // depth 2 they leave `super::x`.
  std::size_t depth;
  const char* rewritten;
};
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class RustRelativeUsePathTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RustRelativeUsePathTest, Rewrites) {
  EXPECT_EQ(rewrite_relative_use_path(GetParam().path, GetParam().depth), GetParam().rewritten);
}

INSTANTIATE_TEST_SUITE_P(Paths, RustRelativeUsePathTest,
                         ::testing::Values(RewriteCase{"OneUpAtDepthOne", "super::Foo", 1, "self::Foo"},
                                           RewriteCase{"TwoUpAtDepthOne", "super::super::Foo", 1, "super::Foo"},
                                           RewriteCase{"BareSuperAtDepthOne", "super", 1, "self"},
                                           RewriteCase{"BareDoubleSuperAtDepthOne", "super::super", 1, "super"},
                                           RewriteCase{"ThreeUpAtDepthOne", "super::super::super::x", 1, "super::super::x"},
                                           RewriteCase{"NoSuperIsUnchanged", "crate::a", 2, "crate::a"},
                                           RewriteCase{"SuperInsideIsNotLeading", "a::super::b", 1, "a::super::b"}),
                         param_name<RewriteCase>);

// The separator appears only between two non-empty sides.
TEST(RustJoinPath, EmptySidesDrop) {
  EXPECT_EQ(join_rust_path("", "b"), "b");
  EXPECT_EQ(join_rust_path("a", ""), "a");
  EXPECT_EQ(join_rust_path("a", "b"), "a::b");
}

}  // namespace
}  // namespace vantrel::ingest::rust
