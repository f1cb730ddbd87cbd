/*
 * Checks that each linked tree-sitter grammar can be loaded and parses a sample file without a
 * syntax error. A parameterized test takes one entry of kCases at a time, reads its fixture,
 * parses it and inspects the root node; first_error is used to describe a failure. A second test
 * compares the case table with the list of grammars, so a grammar without a fixture is noticed.
 */
#include "parsers/grammar.hpp"

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "source_paths.hpp"

namespace vantrel::ingest {
namespace {

struct GrammarCase {
  Grammar grammar;
  const char* fixture;
  // The node kind expected at the top of the tree. Several grammars share the kind program, so
  // this does not tell them apart; the pairwise comparison in CoversEveryGrammarOnce does.
  const char* root_kind;
};

void PrintTo(const GrammarCase& c, std::ostream* os) { *os << grammar_name(c.grammar) << " " << c.fixture; }

// A file that cannot be opened gives an empty string, which the caller treats as a missing
// fixture. Binary mode keeps the bytes unchanged.
std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(VANTREL_FIXTURES_DIR) + "/grammars/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first node that holds a syntax error, as "kind at row:column", for a readable failure.
std::string first_error(TSNode node) {
  if (ts_node_is_error(node) || ts_node_is_missing(node)) {
    // tree-sitter counts rows and columns from zero, hence the added one; its columns are bytes,
    // not characters.
    TSPoint at = ts_node_start_point(node);
    return std::string(ts_node_type(node)) + " at " + std::to_string(at.row + 1) + ":" + std::to_string(at.column + 1);
  }
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) {
    TSNode child = ts_node_child(node, i);
    // The error flag of a node covers its whole subtree, so following the first flagged child
    // leads down to the earliest error without searching clean branches.
    if (ts_node_has_error(child)) return first_error(child);
  }
  return "error flag without an error node";
}

class GrammarParse : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(GrammarParse, ParsesFixtureWithoutErrors) {
  const GrammarCase& c = GetParam();
  const TSLanguage* language = grammar_language(c.grammar);
  ASSERT_NE(language, nullptr);
  uint32_t abi = ts_language_abi_version(language);
  EXPECT_GE(abi, 13u);
  EXPECT_LE(abi, 15u);

  std::string source = read_fixture(c.fixture);
  ASSERT_FALSE(source.empty()) << "missing fixture " << c.fixture;

  // The parser and the tree are C objects, released here through their own delete functions. Nodes
  // merely refer to the tree, so root must not be used after tree is gone.
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
  ASSERT_TRUE(ts_parser_set_language(parser.get(), language));
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
      ts_parser_parse_string(parser.get(), nullptr, source.data(), static_cast<uint32_t>(source.size())),
      ts_tree_delete);
  ASSERT_NE(tree, nullptr);
  TSNode root = ts_tree_root_node(tree.get());
  EXPECT_STREQ(ts_node_type(root), c.root_kind);
  EXPECT_FALSE(ts_node_has_error(root)) << grammar_name(c.grammar) << ": " << first_error(root);
  // A tree without named children could also be free of errors, so this makes sure that something
  // was recognized.
  EXPECT_GT(ts_node_named_child_count(root), 0u);
}

const GrammarCase kCases[] = {
    {Grammar::C, "sample.c", "translation_unit"},
    {Grammar::Cpp, "sample.cpp", "translation_unit"},
    {Grammar::CSharp, "sample.cs", "compilation_unit"},
    {Grammar::Css, "sample.css", "stylesheet"},
    {Grammar::Dart, "sample.dart", "program"},
    {Grammar::Go, "sample.go", "source_file"},
    {Grammar::Html, "sample.html", "document"},
    {Grammar::Java, "Sample.java", "program"},
    {Grammar::JavaScript, "sample.js", "program"},
    {Grammar::Julia, "sample.jl", "source_file"},
    {Grammar::Php, "sample.php", "program"},
    {Grammar::Python, "sample.py", "module"},
    {Grammar::R, "sample.R", "program"},
    {Grammar::Rust, "sample.rs", "source_file"},
    {Grammar::Swift, "sample.swift", "source_file"},
    {Grammar::TypeScript, "sample.ts", "program"},
    {Grammar::Tsx, "sample.tsx", "program"},
};

INSTANTIATE_TEST_SUITE_P(AllGrammars, GrammarParse, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GrammarCase>& info) {
                           return std::string(grammar_name(info.param.grammar));
                         });

TEST(GrammarTable, CoversEveryGrammarOnce) {
  // The count is enough to find a gap: a grammar listed twice would repeat a test name, which
  // GoogleTest rejects.
  EXPECT_EQ(std::size(kCases), kGrammarCount);
  for (std::size_t i = 0; i < kGrammarCount; ++i) {
    // The enum values must run from 0 without gaps, in the order of kAllGrammars.
    EXPECT_EQ(static_cast<std::size_t>(kAllGrammars[i]), i);
    for (std::size_t j = i + 1; j < kGrammarCount; ++j) {
      EXPECT_NE(grammar_language(kAllGrammars[i]), grammar_language(kAllGrammars[j]));
      EXPECT_NE(grammar_name(kAllGrammars[i]), grammar_name(kAllGrammars[j]));
    }
  }
}

}  // namespace
}  // namespace vantrel::ingest
