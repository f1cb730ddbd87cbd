/*
 * Checks the readers that items share: doc comments, visibility, attributes and the Python name
 * inside an attribute. Most tests parse a small source and look at what reached the
 * ParsedFunction, so they cover the reader together with its use. Two go lower: rust_attributes
 * runs on a node of a tree built by hand with tree-sitter, and py_name_from_attributes gets plain
 * strings. Absent results are expected as nullopt.
 */
#include "parsers/rust/rust_item_readers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "parsers/grammar.hpp"
#include "rust_test_support.hpp"

namespace vantrel::ingest::rust {
namespace {

using ::testing::ElementsAre;
using testing::param_name;
using testing::parse_rust;

// The doc comment the parser records for the one function `fn f() {}` at the end of `source`.
std::optional<std::string> doc_of_f(std::string_view source) {
  const ParseResult result = parse_rust(source);
  EXPECT_EQ(result.functions.size(), 1u);
  // The docstring is copied out, since the parse result ends with this function. The empty check
  // is needed because the EXPECT above does not return.
  return result.functions.empty() ? std::nullopt : result.functions.back().docstring;
}

// A source ending in fn f() {} and its doc comment, or nullopt when none is to be recorded.
struct DocCase {
  const char* name;
  const char* source;
  std::optional<const char*> doc;
};
void PrintTo(const DocCase& c, std::ostream* os) { *os << c.name; }

class RustDocCommentTest : public ::testing::TestWithParam<DocCase> {};

TEST_P(RustDocCommentTest, ReadsTheCommentAboveTheItem) {
  const std::optional<std::string> doc = doc_of_f(GetParam().source);
  if (GetParam().doc) {
    // The expected text is turned into a std::string so that the contents are compared.
    EXPECT_EQ(doc, std::string(*GetParam().doc));
  } else {
    EXPECT_EQ(doc, std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Comments, RustDocCommentTest,
    ::testing::Values(
        DocCase{"LinesJoinedAcrossAnAttribute", "/// one\n///  two\n///three\n#[inline]\nfn f() {}", "one\n two\nthree"},
        DocCase{"PlainCommentHidesTheLinesAbove", "/// doc\n// plain\nfn f() {}", std::nullopt},
        DocCase{"ThreeSlashesAloneGiveAnEmptyLine", "/// a\n///\n/// b\nfn f() {}", "a\n\nb"},
        DocCase{"FourSlashesKeepTheFourth", "////x\nfn f() {}", "/x"},
        DocCase{"BlockDocComment", "/** First\n * second */\nfn f() {}", "First\nsecond"},
        DocCase{"SingleStarBlockIsNoDoc", "/* not a doc */\nfn f() {}", std::nullopt},
        DocCase{"OnlyTheNearestBlockCounts", "/// above\n/** near */\nfn f() {}", "near"},
        DocCase{"BlankBlockDocGivesNothing", "/** */\nfn f() {}", std::nullopt},
        DocCase{"InnerDocIsNotTheItems", "//! crate doc\nfn f() {}", std::nullopt},
        DocCase{"NoCommentGivesNothing", "fn f() {}", std::nullopt}),
    param_name<DocCase>);

struct VisibilityCase {
  const char* name;
  const char* source;
  const char* visibility;
};
void PrintTo(const VisibilityCase& c, std::ostream* os) { *os << c.name; }

class RustVisibilityTest : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(RustVisibilityTest, ReadsTheModifier) {
  const ParseResult result = parse_rust(GetParam().source);
  ASSERT_EQ(result.functions.size(), 1u);
  EXPECT_EQ(result.functions[0].visibility, GetParam().visibility);
}

// The modifier is reduced to three values. A restriction that names crate gives "pub(crate)", even
// with a longer path as in pub(in crate::a), while super and self fall back to "pub".
INSTANTIATE_TEST_SUITE_P(Modifiers, RustVisibilityTest,
                         ::testing::Values(VisibilityCase{"Pub", "pub fn f() {}", "pub"},
                                           VisibilityCase{"PubCrate", "pub(crate) fn f() {}", "pub(crate)"},
                                           VisibilityCase{"PubInCratePath", "pub(in crate::a) fn f() {}", "pub(crate)"},
                                           VisibilityCase{"PubSuper", "pub(super) fn f() {}", "pub"},
                                           VisibilityCase{"PubSelf", "pub(self) fn f() {}", "pub"},
                                           VisibilityCase{"None", "fn f() {}", "private"}),
                         param_name<VisibilityCase>);

TEST(RustAttributes, LineCommentsBetweenAttributesAreSkippedBlockCommentsEndTheRun) {
  // The attributes are read through the binding markers, whose flags show which were seen.
  const ParseResult marked = parse_rust(
      "#[pyfunction]\n// note\n#[no_mangle]\nfn f() {}\n"
      "#[pyfunction]\n/* block */\n#[no_mangle]\nfn g() {}\n");
  ASSERT_EQ(marked.functions.size(), 2u);
  EXPECT_EQ(marked.functions[0].extra.at("is_pymethod"), nlohmann::json(true));
  // Both markers are seen on f, and the Python binding takes precedence over extern_c as its kind.
  EXPECT_EQ(marked.functions[0].extra.at("ffi_kind"), nlohmann::json("pyo3"));
  // For g the block comment stops the search above #[no_mangle], so #[pyfunction] goes unseen and
  // only the C marker is left.
  EXPECT_EQ(marked.functions[1].extra.at("is_pymethod"), nlohmann::json(false));
  EXPECT_EQ(marked.functions[1].extra.at("ffi_kind"), nlohmann::json("extern_c"));
}

TEST(RustAttributes, ReadFromTheItemsSiblings) {
  const ParseResult result = parse_rust("#[derive(Debug)]\n// c\n#[repr(C)]\nstruct S;\n");
  ASSERT_EQ(result.classes.size(), 1u);
  // The walk's leading run and the backwards search over siblings see the same attributes.
  TSParser* parser = ts_parser_new();
  // Setting the language fails when the grammar's ABI version does not suit the library, and
  // parsing would then give no tree.
  ASSERT_TRUE(ts_parser_set_language(parser, grammar_language(Grammar::Rust)));
  // Nodes hold positions and no text, so the reader needs this same string again to cut the
  // attributes out.
  const std::string source = "#[derive(Debug)]\n// c\n#[repr(C)]\nstruct S;\n";
  TSTree* tree = ts_parser_parse_string(parser, nullptr, source.data(), static_cast<uint32_t>(source.size()));
  const TSNode root = ts_tree_root_node(tree);
  // Comments and attributes are named siblings of the item in the tree, so the struct is the last
  // of four named children, at index 3.
  const TSNode item = ts_node_named_child(root, ts_node_named_child_count(root) - 1);
  // The attributes come back in source order although the search runs backwards from the item.
  EXPECT_THAT(rust_attributes(item, source), ElementsAre("#[derive(Debug)]", "#[repr(C)]"));
  // The nodes refer into the tree, so it may be freed only after their last use.
  ts_tree_delete(tree);
  ts_parser_delete(parser);
}

// Attribute texts to search, the marker that selects among them, and the name expected.
struct PyNameCase {
  const char* name;
  std::vector<std::string> attributes;
  const char* marker;
  std::optional<const char*> py_name;
};
void PrintTo(const PyNameCase& c, std::ostream* os) { *os << c.name; }

class RustPyNameTest : public ::testing::TestWithParam<PyNameCase> {};

TEST_P(RustPyNameTest, FindsTheNameArgument) {
  // The marker is an opening piece such as "#[pyclass", without a closing bracket, so it matches
  // an attribute that carries arguments.
  const std::optional<std::string> found = py_name_from_attributes(GetParam().attributes, GetParam().marker);
  if (GetParam().py_name) {
    EXPECT_EQ(found, std::string(*GetParam().py_name));
  } else {
    EXPECT_EQ(found, std::nullopt);
  }
}

// The name may stand anywhere among the arguments, with spaces around the equals sign. An
// attribute with another marker is skipped even if it has a name: of "x" and "y" only the one
// under #[pyfunction is returned.
INSTANTIATE_TEST_SUITE_P(
    Attributes, RustPyNameTest,
    ::testing::Values(
        PyNameCase{"NameAmongOtherArguments", {R"(#[pyclass(module = "m", name = "Foo", subclass)])"}, "#[pyclass", "Foo"},
        PyNameCase{"NoNameArgument", {"#[pyclass(subclass)]"}, "#[pyclass", std::nullopt},
        PyNameCase{"KeyEndingInName", {R"(#[pyclass(rename_name = "Bar")])"}, "#[pyclass", "Bar"},
        PyNameCase{"SpacesAroundTheEquals", {R"(#[pyfunction(name  =  "g")])"}, "#[pyfunction", "g"},
        PyNameCase{"EmptyNameIsNoName", {R"(#[pyfunction(name = "")])"}, "#[pyfunction", std::nullopt},
        PyNameCase{"OtherMarkersAreIgnored", {R"(#[other(name = "x")])", R"(#[pyfunction(name = "y")])"}, "#[pyfunction", "y"}),
    param_name<PyNameCase>);

}  // namespace
}  // namespace vantrel::ingest::rust
