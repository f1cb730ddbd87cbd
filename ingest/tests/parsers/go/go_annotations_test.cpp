/*
 * Parses short Go sources with tree-sitter and runs two annotation readers over the same tree. The
 * result of go_annotations must equal that of collect_annotations, which serves as the reference,
 * and the size must match a hand-counted number. That count catches the case where both readers
 * agree on a wrong answer.
 */
#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <array>
#include <memory>
#include <string>

#include "go_test_support.hpp"
#include "parsers/go/go_annotations.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/thread_parser.hpp"

namespace vantrel::ingest::go {
namespace {

using testing::CaseName;

struct AnnotationCase {
  const char* name;
  const char* source;
  std::size_t count;  // annotations the source holds
};
void PrintTo(const AnnotationCase& c, std::ostream* os) { *os << c.name; }

class GoAnnotationsTest : public ::testing::TestWithParam<AnnotationCase> {};

// The keyword-guided reader must find exactly what the walk over every comment node finds.
TEST_P(GoAnnotationsTest, SameAsTheWalkOverEveryComment) {
  const std::string source = GetParam().source;
  // The tree is a C allocation, so the deleter frees it when the test body ends. Nodes point into
  // the tree and it holds offsets rather than text, so tree and source must both outlive root.
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
      ts_parser_parse_string(thread_parser(Grammar::Go), nullptr, source.data(),
                             static_cast<std::uint32_t>(source.size())),
      ts_tree_delete);
  const TSNode root = ts_tree_root_node(tree.get());
  constexpr std::array<std::string_view, 3> kCommentKinds = {"line_comment", "block_comment", "comment"};
  const std::optional<std::vector<Annotation>> expected = collect_annotations(root, source, kCommentKinds);
  EXPECT_EQ(go_annotations(root, source), expected);
  // A missing result counts as zero here, while the comparison above still tells a missing list
  // from an empty one.
  EXPECT_EQ(expected.value_or(std::vector<Annotation>{}).size(), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, GoAnnotationsTest,
    ::testing::Values(
        AnnotationCase{"none", "package p\n\nfunc F() {}\n", 0},
        AnnotationCase{"keyword_only_in_code", "package p\n\nvar debug = \"TODO: not a comment\"\nfunc note() {}\n", 0},
        AnnotationCase{"line_comment", "package p\n\n// TODO: split\nfunc F() {}\n", 1},
        AnnotationCase{"keyword_inside_a_comment_line", "package p\n\n// see the note below\n// NOTE: here\n", 1},
        AnnotationCase{"block_comment_lines", "package p\n\n/*\n TODO: one\n FIXME: two\n*/\nfunc F() {}\n", 2},
        AnnotationCase{"comments_in_bodies", "package p\n\nfunc F() {\n\tx := 1 // HACK: y\n\t_ = x /* XXX */\n}\n", 2},
        AnnotationCase{"code_then_comment_on_one_line", "package p\n\nvar debug = 1 // BUG(x): wrong\n", 1},
        AnnotationCase{"lower_case_keywords", "package p\n\n// todo: lower\n// Warning: mixed\n", 2},
        AnnotationCase{"many_in_one_comment", "package p\n\n// TODO: a\n// TODO: b\n// SAFETY: c\n", 3},
        AnnotationCase{"keyword_at_the_end", "package p\n// todo", 1}),
    CaseName{});

}  // namespace
}  // namespace vantrel::ingest::go
