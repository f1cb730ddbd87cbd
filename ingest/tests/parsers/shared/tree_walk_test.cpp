#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/shared/parsed_source.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest {
namespace {

// The walks step through a tree with a cursor and count each node's children to know its last one; what they
// reach is checked against the tree as the library's indexed access gives it, which shares none of that.

using WalkedSource = testing::ParsedSource;

// A node as the events name it: its kind and where it starts, so that two nodes of one kind differ.
std::string walk_label(TSNode node) {
  return std::string(ts_node_type(node)) + "@" + std::to_string(ts_node_start_byte(node));
}

// The enter and leave events of a pre-order walk that does not go below nodes of kind `pruned`, by indexed
// access and recursion (the test inputs are shallow).
void indexed_walk_events(TSNode node, std::string_view pruned, std::vector<std::string>& events) {
  events.push_back("+" + walk_label(node));
  if (pruned == ts_node_type(node)) return;
  for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i) {
    indexed_walk_events(ts_node_child(node, i), pruned, events);
  }
  events.push_back("-" + walk_label(node));
}

std::vector<std::string> cursor_walk_events(TSNode root, std::string_view pruned) {
  std::vector<std::string> events;
  walk_subtree(
      root,
      [&](TSNode node) {
        events.push_back("+" + walk_label(node));
        return pruned != ts_node_type(node);
      },
      [&](TSNode node) { events.push_back("-" + walk_label(node)); });
  return events;
}

// How a walk told of the tokens around a node's children may pass over them, read from the tree by indexed
// access: a node without errors whose first child is a one-byte token and whose last child is a token has its
// inner children walked, one whose last child alone is a token all but that one.
Descent token_descent(TSNode node) {
  const std::uint32_t count = ts_node_child_count(node);
  if (count < 2 || ts_node_has_error(node)) return Descent::all_children;
  const TSNode first = ts_node_child(node, 0);
  const TSNode last = ts_node_child(node, count - 1);
  if (ts_node_is_named(last)) return Descent::all_children;
  if (!ts_node_is_named(first) && ts_node_end_byte(first) == ts_node_start_byte(first) + 1) {
    return Descent::inner_children;
  }
  return Descent::all_but_last;
}

// The events of the same walk by indexed access: the children the descent leaves out are never reached.
void indexed_token_walk_events(TSNode node, std::vector<std::string>& events) {
  events.push_back("+" + walk_label(node));
  const Descent descent = token_descent(node);
  std::uint32_t from = descent == Descent::inner_children ? 1 : 0;
  std::uint32_t to = ts_node_child_count(node);
  if (descent != Descent::all_children) --to;
  for (std::uint32_t i = from; i < to; ++i) indexed_token_walk_events(ts_node_child(node, i), events);
  events.push_back("-" + walk_label(node));
}

struct WalkCase {
  const char* name;
  Grammar grammar;
  std::string source;
  const char* pruned;  // the kind the walk does not go below ("" for none)
  const char* nested;  // the kind at which a second walk of the node runs inside the first
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

// Sources whose trees hold the shapes a cursor passes through: long lists (the library nests their items in
// hidden nodes), comments among list items (extras), aliased nodes, and nodes made by error recovery.
std::string walk_statements(int count) {
  std::string body;
  for (int i = 0; i < count; ++i) body += "    x" + std::to_string(i) + " = f(a, b);\n";
  return body;
}
std::string walk_arguments(int count) {
  std::string arguments;
  for (int i = 0; i < count; ++i) arguments += (i == 0 ? "" : ", ") + std::string("a") + std::to_string(i);
  return arguments;
}

class TreeWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TreeWalkTest, ReachesWhatIndexedAccessGivesInOrder) {
  const WalkCase& c = GetParam();
  const WalkedSource parsed(c.grammar, c.source);
  std::vector<std::string> expected;
  indexed_walk_events(parsed.root(), c.pruned, expected);
  EXPECT_EQ(cursor_walk_events(parsed.root(), c.pruned), expected);
}

TEST_P(TreeWalkTest, AWalkInsideAWalkLeavesTheOuterOneWhereItWas) {
  const WalkCase& c = GetParam();
  const WalkedSource parsed(c.grammar, c.source);
  std::vector<std::string> expected;
  indexed_walk_events(parsed.root(), "", expected);
  std::vector<std::string> events;
  int inner_walks = 0;
  walk_subtree(
      parsed.root(),
      [&](TSNode node) {
        events.push_back("+" + walk_label(node));
        if (c.nested == std::string_view(ts_node_type(node))) {
          std::vector<std::string> inner_expected;
          indexed_walk_events(node, "", inner_expected);
          EXPECT_EQ(cursor_walk_events(node, ""), inner_expected) << walk_label(node);
          ++inner_walks;
        }
        return true;
      },
      [&](TSNode node) {
        events.push_back("-" + walk_label(node));
        // A walk started while leaving a node must not disturb the nodes the outer walk still has open.
        if (c.nested == std::string_view(ts_node_type(node))) cursor_walk_events(node, "");
      });
  EXPECT_EQ(events, expected);
  EXPECT_GT(inner_walks, 0) << "no " << c.nested;
}

TEST_P(TreeWalkTest, PassesOverTheTokensItIsToldOf) {
  const WalkCase& c = GetParam();
  const WalkedSource parsed(c.grammar, c.source);
  std::vector<std::string> expected;
  indexed_token_walk_events(parsed.root(), expected);
  std::vector<std::string> events;
  walk_subtree(
      parsed.root(),
      [&](TSNode node) {
        events.push_back("+" + walk_label(node));
        return token_descent(node);
      },
      [&](TSNode node) { events.push_back("-" + walk_label(node)); });
  EXPECT_EQ(events, expected);
}

TEST_P(TreeWalkTest, ChildIterationGivesEveryChildAndStopsWhereAsked) {
  const WalkCase& c = GetParam();
  const WalkedSource parsed(c.grammar, c.source);
  std::vector<TSNode> nodes;
  walk_subtree(parsed.root(), [&](TSNode node) {
    nodes.push_back(node);
    return true;
  });
  for (const TSNode node : nodes) {
    std::vector<std::string> expected;
    std::vector<std::string> expected_with_fields;
    for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i) {
      expected.push_back(walk_label(ts_node_child(node, i)));
      const char* field = ts_node_field_name_for_child(node, i);
      expected_with_fields.push_back(expected.back() + ":" + (field == nullptr ? "" : field));
    }
    std::vector<std::string> children;
    for_each_child(node, [&](TSNode child) { children.push_back(walk_label(child)); });
    EXPECT_EQ(children, expected) << walk_label(node);
    std::vector<std::string> with_fields;
    for_each_child_with_field(node, [&](TSNode child, TSFieldId field) {
      const char* name = field == 0 ? nullptr : ts_language_field_name_for_id(ts_node_language(node), field);
      with_fields.push_back(walk_label(child) + ":" + (name == nullptr ? "" : name));
    });
    EXPECT_EQ(with_fields, expected_with_fields) << walk_label(node);
    if (expected.size() < 2) continue;
    std::vector<std::string> first_two;
    for_each_child(node, [&](TSNode child) {
      first_two.push_back(walk_label(child));
      return first_two.size() < 2;
    });
    EXPECT_EQ(first_two, std::vector<std::string>(expected.begin(), expected.begin() + 2)) << walk_label(node);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, TreeWalkTest,
    ::testing::Values(
        WalkCase{"java_long_block_and_argument_list", Grammar::Java,
                 "class C {\n  void f() {\n" + walk_statements(40) + "    g(" + walk_arguments(33) + ");\n  }\n}\n",
                 "", "argument_list"},
        WalkCase{"java_comments_among_arguments_and_members", Grammar::Java,
                 "class C {\n  // one\n  int a; /* two */ int b;\n"
                 "  void f() { g(a, /* three */ b, // four\n c); h(/* five */ a); k(a /* six */); m(); }\n}\n",
                 "", "block"},
        WalkCase{"java_walk_not_below_method_bodies", Grammar::Java,
                 "class C {\n  void f() { g(1); }\n  int x = h(2);\n  void k() { if (x) { m(); } }\n}\n", "block",
                 "class_body"},
        WalkCase{"java_syntax_errors", Grammar::Java, "class C {\n  void f() { g(1; int = ; h(2) }\n  void k( {\n}\n",
                 "", "method_declaration"},
        WalkCase{"cpp_aliased_identifiers", Grammar::Cpp,
                 "struct S { int field; void m(); };\nvoid S::m() { field = 1; this->field += g(2, 3); }\n", "",
                 "compound_statement"},
        WalkCase{"python_not_below_functions", Grammar::Python,
                 "def f(a, b):\n" + walk_statements(20) + "class K:\n    def g(self):\n        return 1\n",
                 "function_definition", "class_definition"}),
    tessel::test_support::CaseName{});

}  // namespace
}  // namespace vantrel::ingest
