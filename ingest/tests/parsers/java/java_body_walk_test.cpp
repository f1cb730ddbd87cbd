#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/java/java_parser.hpp"
#include "parsers/shared/record_lookup.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::java {
namespace {

// The walk of a method body passes below no node whose text shows nothing it reads. Each row puts what it reads
// where one kind of mark, or one kind of holder that shows none, is all that leads the walk to it: a call, a
// branch, or a binding whose stated type a later call on the name gets as its receiver's type.
struct BodyCase {
  const char* name;
  const char* body;                 // the statements of `void f(String t, boolean a, int k)`
  std::vector<std::string> calls;   // target ":" receiver type, in order
  std::uint32_t branch_count;
};
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class JavaBodyWalkTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(JavaBodyWalkTest, ReadsWhatEachMarkOrHolderLeadsTo) {
  const BodyCase& c = GetParam();
  const std::string source =
      std::string("package p;\nclass C {\n  void f(String t, boolean a, int k) {\n") + c.body + "\n  }\n}\n";
  const ParseResult result = JavaParser().parse_text("/w/proj/C.java", "/w/proj", source);
  ASSERT_EQ(result.files.size(), 1u);
  // Every row parses without errors (a tree with errors is walked whole).
  EXPECT_TRUE(result.files[0].syntax_errors.empty());
  const ParsedFunction& f = testing::only_named(result.functions, "p.C.f");
  std::vector<std::string> calls;
  for (const CallSite& call : f.calls) calls.push_back(call.target + ":" + call.receiver_type);
  EXPECT_EQ(calls, c.calls);
  EXPECT_EQ(f.branch_count, c.branch_count);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, JavaBodyWalkTest,
    ::testing::Values(
        // Holders that show no mark of their own.
        BodyCase{"declaration_under_a_label", "outer: String s = t; s.trim();", {"s.trim:String"}, 0},
        BodyCase{"labels_of_switch_groups", "switch (k) { case 1: k = 2; break; case 2: default: k = 3; }", {}, 3},
        BodyCase{"field_among_a_local_enums_members", "enum E { A; String s; } s.trim();",
                 {"s.trim:String"}, 0},
        // Each mark alone.
        BodyCase{"lambda_parameter_without_parentheses",
                 "String x = t; java.util.function.UnaryOperator<String> g = x -> x; x.trim();", {"x.trim:"}, 0},
        BodyCase{"labels_of_switch_rules", "switch (k) { case 1 -> k = 2; default -> k = 3; }", {}, 2},
        BodyCase{"ternary_in_a_declaration", "int n = a ? 1 : 2;", {}, 1},
        BodyCase{"declaration_in_a_nested_block", "{ String s = t; } s.trim();", {"s.trim:String"}, 0},
        BodyCase{"field_of_a_local_class", "class L { String u; } u.trim();", {"u.trim:String"}, 0},
        // Code in the places a call hides in a declaration.
        BodyCase{"call_in_a_lambda_in_an_anonymous_class_field",
                 "Object o = new Object() { Runnable r = () -> go(); };", {"Object:", "go:"}, 0},
        BodyCase{"call_in_a_switch_expression_arm", "int v = switch (k) { case 1 -> one(); default -> 0; };",
                 {"one:"}, 2},
        BodyCase{"call_in_an_annotation_argument", "@SuppressWarnings(names()) int z = 0;", {"names:"}, 0}),
    tessel::test_support::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::java
