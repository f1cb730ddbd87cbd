#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpp_test_support.hpp"

namespace vantrel::ingest::cpp {
namespace {

// The walk of a function body passes below no node whose text shows nothing it reads. Each row puts what it
// reads where one mark, or one holder that shows none, is all that leads the walk to it: an operator an
// overload may stand for, a construction, a declaration whose class a later call on the name gets as its
// receiver's type, or a branch.
struct BodyCase {
  const char* name;
  const char* body;                // the statements of `int f(V v, int k)`
  std::vector<std::string> calls;  // target ":" receiver type, in order
  std::uint32_t branch_count;
};
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class CppBodyWalkTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(CppBodyWalkTest, ReadsWhatEachMarkOrHolderLeadsTo) {
  const BodyCase& c = GetParam();
  const std::string source = std::string("struct V { int n; };\nint f(V v, int k) {\n") + c.body + "\n}\n";
  const ParseResult result = testing::parse_cpp(source);
  ASSERT_EQ(result.files.size(), 1u);
  // Every row parses without errors (a tree with errors is walked whole).
  EXPECT_TRUE(result.files[0].syntax_errors.empty());
  const ParsedFunction& f = testing::only_named(result.functions, "M::f");
  std::vector<std::string> calls;
  for (const CallSite& call : f.calls) calls.push_back(call.target + ":" + call.receiver_type);
  EXPECT_EQ(calls, c.calls);
  EXPECT_EQ(f.branch_count, c.branch_count);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, CppBodyWalkTest,
    ::testing::Values(
        // Operators written without parentheses, each the only mark of the statement holding it.
        BodyCase{"binary_operator", "return v + v;", {"value.operator+:V"}, 0},
        BodyCase{"shift_operator", "return v << k;", {"value.operator<<:V"}, 0},
        BodyCase{"word_operator", "return v and k;", {"value.operatorand:V"}, 0},
        BodyCase{"subscript", "return v[k];", {"value.operator[]:V"}, 0},
        BodyCase{"prefix_increment", "return ++v;", {"value.operator++:V"}, 0},
        BodyCase{"postfix_decrement", "return v--;", {"value.operator--:V"}, 0},
        BodyCase{"dereference", "return *v;", {"value.operator*:V"}, 0},
        BodyCase{"member_then_operator", "return v.n % k;", {"value.operator%:V .n"}, 0},
        BodyCase{"new_without_arguments", "return new V;", {"V:V"}, 0},
        BodyCase{"ternary", "return k ? k : 0;", {}, 1},
        // Holders of a declaration that show no mark of their own.
        BodyCase{"declaration_under_a_case", "switch (k) { case 1: V w; break; }", {"V:V"}, 1},
        BodyCase{"declaration_under_a_label", "done: V w;", {"V:V"}, 0},
        BodyCase{"declaration_before_a_condition", "if (V w; k) {}", {"V:V"}, 1},
        BodyCase{"label_under_an_else", "if (k) {} else done: V w;", {"V:V"}, 1},
        BodyCase{"case_under_an_else", "switch (k) { case 1: if (k) {} else case 2: V w; }", {"V:V"}, 3},
        BodyCase{"declaration_under_a_conditional_line", "#ifdef X\nV w;\n#endif", {"V:V"}, 0},
        // A declaration's class read by a later call, reached through a holder without a mark.
        BodyCase{"declared_class_under_a_case", "switch (k) { case 1: V w; return w + w; }",
                 {"V:V", "value.operator+:V"}, 1}),
    testing::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::cpp
