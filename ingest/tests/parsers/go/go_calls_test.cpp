#include <gtest/gtest.h>

#include <string>

#include "go_test_support.hpp"

namespace vantrel::ingest::go {
namespace {

using testing::CaseName;
using testing::parse_go;

struct CallCase {
  const char* name;
  const char* body;  // statements of a function body starting on line 4
  std::vector<CallSite> calls;
};
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class GoCallTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(GoCallTest, TargetsAndLines) {
  const ParseResult result = parse_go(std::string("package util\n\nfunc F() {\n") + GetParam().body + "}\n");
  ASSERT_EQ(result.functions.size(), 1u);
  EXPECT_EQ(result.functions.front().calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, GoCallTest,
    ::testing::Values(
        CallCase{"plain_name", "\tOpen(name)\n", {{"Open", 4}}},
        CallCase{"package_function", "\tfmt.Println(x)\n", {{"fmt.Println", 4}}},
        CallCase{"last_operand_segment", "\ts.mu.Lock()\n", {{"mu.Lock", 4}}},
        CallCase{"long_chain", "\ta.b.c.Run()\n", {{"c.Run", 4}}},
        CallCase{"call_result_called_again", "\tNew().Start()\n", {{"New().Start", 4}, {"New", 4}}},
        CallCase{"builtin_unfiltered", "\titems = append(items, len(items))\n", {{"append", 4}, {"len", 4}}},
        CallCase{"conversion", "\t_ = int(x)\n", {{"int", 4}}},
        CallCase{"indexed_callee", "\thandlers[i](w)\n", {}},
        CallCase{"literal_called_in_place", "\tfunc() {\n\t\tinner()\n\t}()\n", {{"inner", 5}}},
        CallCase{"closure_assigned", "\tf := func() { save() }\n\t_ = f\n", {{"save", 4}}},
        CallCase{"nested_outer_first", "\tf(g(x))\n", {{"f", 4}, {"g", 4}}},
        CallCase{"receiver_call", "\ts.Save()\n", {{"s.Save", 4}}},
        CallCase{"operand_cut_at_last_dot", "\tx.Get(a.b).Do()\n", {{"b).Do", 4}, {"x.Get", 4}}},
        CallCase{"multi_line_call_keeps_start", "\tfmt.Println(\n\t\tg(),\n\t)\n", {{"fmt.Println", 4}, {"g", 5}}},
        CallCase{"generic_instantiation", "\tMap[int](xs)\n", {}},
        CallCase{"parenthesised_callee", "\t(f)(x)\n", {}},
        CallCase{"no_calls", "\tx := 1\n\t_ = x\n", {}}),
    CaseName{});

}  // namespace
}  // namespace vantrel::ingest::go
