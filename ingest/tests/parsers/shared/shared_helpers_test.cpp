/*
 * Pins the reading of node text and the scoped-name helpers. The text tests parse small Python
 * sources with a parser of their own. A node holds no text, just a byte range into the source and
 * a pointer into its tree, so both must outlive the nodes taken from them. The scope tests need no
 * parse and work on strings and ParsedFunction records.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <memory>

#include "parsers/grammar.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/scoped_names.hpp"

namespace vantrel::ingest {
namespace {

using ::testing::ElementsAre;

struct UnbracketedCase {
  const char* source;  // a Python class header whose type parameter list is read
  // Empty when the header has no type parameter list, which the test tells apart from an empty
  // text.
  std::optional<std::string> text;
};

class ChildTextUnbracketedTest : public ::testing::TestWithParam<UnbracketedCase> {};

TEST_P(ChildTextUnbracketedTest, Reads) {
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
  ts_parser_set_language(parser.get(), grammar_language(Grammar::Python));
  const std::string source = GetParam().source;
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
      ts_parser_parse_string(parser.get(), nullptr, source.data(), static_cast<uint32_t>(source.size())),
      ts_tree_delete);
  // The class is the first statement of each source, hence child 0 of the root.
  const TSNode definition = ts_node_child(ts_tree_root_node(tree.get()), 0);
  // The brackets and the blanks just inside them are removed, so "[ T ]" reads "T"; the inside of
  // "[K, V]" stays as written.
  EXPECT_EQ(child_text_unbracketed(definition, source, "type_parameter"), GetParam().text) << source;
}

INSTANTIATE_TEST_SUITE_P(Headers, ChildTextUnbracketedTest,
                         ::testing::Values(UnbracketedCase{"class A[ T ]: pass\n", "T"},
                                           UnbracketedCase{"class A[K, V]: pass\n", "K, V"},
                                           UnbracketedCase{"class A: pass\n", std::nullopt}));

TEST(NodeText, InvalidUtf8ReadsEmptyAndOutOfRangeIsAFault) {
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
  ts_parser_set_language(parser.get(), grammar_language(Grammar::Python));
  // The byte 0xFF cannot occur in valid UTF-8.
  const std::string source = "x = '\xFF'\n";
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
      ts_parser_parse_string(parser.get(), nullptr, source.data(), static_cast<uint32_t>(source.size())),
      ts_tree_delete);
  const TSNode root = ts_tree_root_node(tree.get());
  // The root's range covers the bad byte, so its whole text reads as empty instead of throwing.
  EXPECT_EQ(node_text(root, source), "");
  // Descends from the statement to the assignment to its left side. That range leaves out the bad
  // byte, so a broken literal elsewhere does not spoil the name.
  EXPECT_EQ(node_text(ts_node_child(ts_node_child(ts_node_child(root, 0), 0), 0), source), "x");
  // The view is cut to 3 bytes while the root ends at byte 8. A range beyond the source means that
  // tree and text do not belong together, and that throws.
  EXPECT_THROW(node_text(root, std::string_view(source).substr(0, 3)), std::logic_error);
}

TEST(ScopedNames, JoinPushAndScopeProperties) {
  const std::vector<std::string> scopes = {"Outer", "run"};
  EXPECT_EQ(join_scoped_name("pkg.mod", scopes, "inner"), "pkg.mod.Outer.run.inner");
  EXPECT_EQ(join_scoped_name("", {}, "x"), ".x");
  // Given a span, push_scope returns the extended list itself; given an optional, it passes
  // nullopt through.
  EXPECT_THAT(push_scope(std::span<const std::string>(scopes), "x"), ElementsAre("Outer", "run", "x"));
  EXPECT_EQ(push_scope(std::optional<std::vector<std::string>>{}, "x"), std::nullopt);
  EXPECT_EQ(push_scope(std::optional<std::vector<std::string>>{std::vector<std::string>{}}, "x"),
            std::optional<std::vector<std::string>>({"x"}));

  ParsedFunction f;
  f.extra.insert_or_assign("parent_scope", "old");
  set_scope_props(f, "m", scopes, 2);
  // Comparing the whole map also shows that the old parent_scope is replaced and that no further
  // property is added.
  EXPECT_EQ(f.extra, (ExtraProperties{{"parent_scope", "m.Outer.run"}, {"nesting_depth", JsonValue(std::uint32_t{2})}}));
  ParsedFunction top;
  set_scope_props(top, "m", {}, 0);
  EXPECT_TRUE(top.extra.empty());
}

TEST(ScopedNames, DisambiguatesRepeatedNestedNamesOnly) {
  // Without a depth the nesting_depth property is left unset, which is not the same input as depth
  // 0.
  const auto record = [](std::string name, std::uint32_t line, std::optional<std::uint32_t> depth) {
    ParsedFunction f;
    f.qualified_name = std::move(name);
    f.line_number = line;
    if (depth) f.extra.insert_or_assign("nesting_depth", JsonValue(*depth));
    return f;
  };
  std::vector<ParsedFunction> functions = {record("m.f", 3, 1), record("m.f", 9, 1), record("m.g", 1, std::nullopt),
                                           record("m.g", 5, std::nullopt), record("m.f", 12, 0),
                                           record("m.f#9", 20, 1)};
  disambiguate_nested_functions(functions);
  std::vector<std::string> names;
  for (const ParsedFunction& f : functions) names.push_back(f.qualified_name);
  EXPECT_THAT(names, ElementsAre("m.f", "m.f#9", "m.g", "m.g", "m.f", "m.f#9#20"));
}

}  // namespace
}  // namespace vantrel::ingest
