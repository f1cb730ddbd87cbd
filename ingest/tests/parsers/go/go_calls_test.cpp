/*
 * Checks the call list that parse_go records for a Go function, in two tables. The first wraps a
 * few statements in a fixed function and looks mainly at how the callee is written and on which
 * line. The second supplies whole files, because the binding and the receiver type of a call
 * depend on imports, types, results and scopes declared around it. Both compare complete vectors,
 * so a missing call, an extra call or a different order fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "go_test_support.hpp"

namespace vantrel::ingest::go {
namespace {

using testing::CaseName;
using testing::parse_go;
using testing::bare;
using testing::site;

struct CallCase {
  const char* name;
  // The closing brace is appended directly after this text, so each body ends with a newline. A
  // function literal in it must not become a function of its own, since the test requires exactly
  // one parsed function.
  const char* body;  // statements of a function body starting on line 4
  // Expected order is outer call before inner: f(g(x)) lists f and then g, and New().Start() lists
  // New().Start before New. An empty vector means that the statements yield no call at all.
  std::vector<CallSite> calls;
};
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class GoCallTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(GoCallTest, TargetsAndLines) {
  const ParseResult result = parse_go(std::string("package util\n\nfunc F() {\n") + GetParam().body + "}\n");
  // A fatal check is needed here, because front() on an empty vector is undefined.
  ASSERT_EQ(result.functions.size(), 1u);
  EXPECT_EQ(result.functions.front().calls, GetParam().calls);
}

// A selector call keeps only the operand text after its last dot, so s.mu.Lock becomes mu.Lock.
// The cut ignores parentheses: the operand x.Get(a.b) ends in b), which gives b).Do. Builtins and
// conversions such as int(x) look like calls and are listed too. Callees that are indexed,
// parenthesised or literals give no entry themselves, though calls inside a literal do, at their
// own line. Map[int](xs) is expected to give nothing, while the second table expects NewSet[T]()
// with no arguments to be recorded.
INSTANTIATE_TEST_SUITE_P(
    Calls, GoCallTest,
    ::testing::Values(
        CallCase{"plain_name", "\tOpen(name)\n", {bare("Open", 4)}},
        CallCase{"package_function", "\tfmt.Println(x)\n", {site("fmt.Println", 4)}},
        CallCase{"last_operand_segment", "\ts.mu.Lock()\n", {site("mu.Lock", 4)}},
        CallCase{"long_chain", "\ta.b.c.Run()\n", {site("c.Run", 4)}},
        CallCase{"call_result_called_again", "\tNew().Start()\n", {site("New().Start", 4), bare("New", 4)}},
        CallCase{"builtin_unfiltered", "\titems = append(items, len(items))\n", {bare("append", 4), bare("len", 4)}},
        CallCase{"conversion", "\t_ = int(x)\n", {bare("int", 4)}},
        CallCase{"indexed_callee", "\thandlers[i](w)\n", {}},
        CallCase{"literal_called_in_place", "\tfunc() {\n\t\tinner()\n\t}()\n", {bare("inner", 5)}},
        CallCase{"closure_assigned", "\tf := func() { save() }\n\t_ = f\n", {bare("save", 4)}},
        CallCase{"nested_outer_first", "\tf(g(x))\n", {bare("f", 4), bare("g", 4)}},
        CallCase{"receiver_call", "\ts.Save()\n", {site("s.Save", 4)}},
        CallCase{"operand_cut_at_last_dot", "\tx.Get(a.b).Do()\n", {site("b).Do", 4), site("x.Get", 4)}},
        CallCase{"multi_line_call_keeps_start", "\tfmt.Println(\n\t\tg(),\n\t)\n",
                 {site("fmt.Println", 4), bare("g", 5)}},
        CallCase{"generic_instantiation", "\tMap[int](xs)\n", {}},
        CallCase{"parenthesised_callee", "\t(f)(x)\n", {}},
        CallCase{"no_calls", "\tx := 1\n\t_ = x\n", {}}),
    CaseName{});


// What a call's own file says about its callee: the function F of `source` (a whole file) has exactly `calls`.
struct DescribedCallCase {
  const char* name;
  const char* source;
  // Each entry is the callee text, its line in source, the binding and the receiver type. The type
  // is empty when the file does not reveal it.
  std::vector<CallSite> calls;
};
void PrintTo(const DescribedCallCase& c, std::ostream* os) { *os << c.name; }

class GoDescribedCallTest : public ::testing::TestWithParam<DescribedCallCase> {};

TEST_P(GoDescribedCallTest, BindingAndReceiverType) {
  const ParseResult result = parse_go(GetParam().source);
  // Sources may also declare constructors or methods next to F, so the function is looked up by
  // name and not by position.
  const auto f = std::find_if(result.functions.begin(), result.functions.end(),
                              [](const ParsedFunction& function) { return function.name == "F"; });
  // Stops the test before the end iterator could be dereferenced below.
  ASSERT_NE(f, result.functions.end());
  EXPECT_EQ(f->calls, GetParam().calls);
}

// Expected for a name bound inside the function whose type stays undetermined: a function-typed
// parameter, a range variable, or x := os.Open(), whose result type is not in the file.
constexpr CallBinding kLocal = CallBinding::local_value;
// Goes with every entry that has a receiver type, where the type and not the binding describes the
// callee. It also covers package selectors such as fmt.Println, which have neither.
constexpr CallBinding kUnknown = CallBinding::unknown;
// Used for a bare call of a type declared in the file, which is a conversion, as in Celsius(x).
constexpr CallBinding kClass = CallBinding::class_name;
// Expected for a bare name with no local binding in force at the call. The file need not declare
// it: new and an undeclared save get it as well.
constexpr CallBinding kPackage = CallBinding::module_scope;

INSTANTIATE_TEST_SUITE_P(
    Calls, GoDescribedCallTest,
    ::testing::Values(
        DescribedCallCase{"parameter_of_function_type", "package p\nfunc F(f func()) {\n\tf()\n}\n",
                          {{"f", 3, kLocal, ""}}},
        DescribedCallCase{"generic_call_of_an_imported_package",
                          "package p\nimport \"example.com/set\"\nfunc F() {\n\tset.NewSet[*T]()\n}\n",
                          {{"set.NewSet", 4, kUnknown, ""}}},
        DescribedCallCase{"generic_call_of_the_file",
                          "package p\nfunc NewSet[T any]() *Set[T] { return nil }\nfunc F() {\n\tNewSet[T]()\n}\n",
                          {{"NewSet", 4, kPackage, ""}}},
        DescribedCallCase{"parameter_of_package_type", "package p\nfunc F(c *exec.Cmd) {\n\tc.Run()\n}\n",
                          {{"c.Run", 3, kUnknown, "exec.Cmd"}}},
        DescribedCallCase{"variadic_parameter_is_a_slice", "package p\nfunc F(ts ...T) {\n\tts.Len()\n}\n",
                          {{"ts.Len", 3, kLocal, ""}}},
        DescribedCallCase{"receiver_names_its_type",
                          "package p\ntype T struct{}\nfunc (t *T) F() {\n\tt.Save()\n}\n",
                          {{"t.Save", 4, kUnknown, "p.T"}}},
        DescribedCallCase{"receiver_of_function_type_called_bare",
                          "package p\ntype H func()\nfunc (h H) F() {\n\th()\n}\n", {{"h", 4, kLocal, ""}}},
        DescribedCallCase{"composite_literal_address",
                          "package p\nfunc F() {\n\tx := &T{}\n\tx.Save()\n}\n", {{"x.Save", 4, kUnknown, "p.T"}}},
        DescribedCallCase{"generic_composite_literal",
                          "package p\nfunc F() {\n\tx := Pair[int]{}\n\tx.Swap()\n}\n",
                          {{"x.Swap", 4, kUnknown, "p.Pair"}}},
        DescribedCallCase{"new_of_type", "package p\nfunc F() {\n\tx := new(T)\n\tx.Save()\n}\n",
                          {{"new", 3, kPackage, ""}, {"x.Save", 4, kUnknown, "p.T"}}},
        DescribedCallCase{"constructor_of_the_file",
                          "package p\nfunc NewT() *T { return nil }\nfunc F() {\n\tx := NewT()\n\tx.Save()\n}\n",
                          {{"NewT", 4, kPackage, ""}, {"x.Save", 5, kUnknown, "p.T"}}},
        DescribedCallCase{"results_paired_in_order",
                          "package p\nfunc Open() (*T, error)\nfunc F() {\n\tx, err := Open()\n\tx.Save()\n"
                          "\terr.Error()\n}\n",
                          {{"Open", 4, kPackage, ""},
                           {"x.Save", 5, kUnknown, "p.T"},
                           {"err.Error", 6, kUnknown, "error"}}},
        DescribedCallCase{"method_of_the_file_with_a_declared_result",
                          "package p\ntype T struct{}\nfunc (t *T) Next() (*T, bool) { return t, true }\n"
                          "func F(t *T) {\n\tn, ok := t.Next()\n\tn.Save()\n\tok.Save()\n}\n",
                          {{"t.Next", 5, kUnknown, "p.T"}, {"n.Save", 6, kUnknown, "p.T"},
                           {"ok.Save", 7, kUnknown, "bool"}}},
        DescribedCallCase{"function_of_another_package_says_nothing",
                          "package p\nfunc F() {\n\tx := os.Open()\n\tx.Close()\n\texec.Command(\"go\").Run()\n}\n",
                          {{"os.Open", 3, kUnknown, ""}, {"x.Close", 4, kLocal, ""},
                           {"Command(\"go\").Run", 5, kUnknown, ""}, {"exec.Command", 5, kUnknown, ""}}},
        DescribedCallCase{"var_with_type", "package p\nfunc F() {\n\tvar b bytes.Buffer\n\tb.Reset()\n}\n",
                          {{"b.Reset", 4, kUnknown, "bytes.Buffer"}}},
        DescribedCallCase{"range_variable", "package p\nfunc F(xs []io.Closer) {\n\tfor _, c := range xs {\n"
                          "\t\tc.Close()\n\t}\n}\n",
                          {{"c.Close", 4, kLocal, ""}}},
        DescribedCallCase{"binding_starts_after_its_declaration",
                          "package p\nfunc F() {\n\tsave()\n\tsave := func() {}\n\tsave()\n}\n",
                          {{"save", 3, kPackage, ""}, {"save", 5, kLocal, ""}}},
        DescribedCallCase{"binding_ends_with_its_block",
                          "package p\nfunc F() {\n\tif ok {\n\t\tsave := g\n\t\tsave()\n\t}\n\tsave()\n}\n",
                          {{"save", 5, kLocal, ""}, {"save", 7, kPackage, ""}}},
        DescribedCallCase{"binding_of_an_if_header_ends_with_the_if",
                          "package p\nfunc F() {\n\tif save := g; ok {\n\t\tsave()\n\t}\n\tsave()\n}\n",
                          {{"save", 4, kLocal, ""}, {"save", 6, kPackage, ""}}},
        DescribedCallCase{"binding_ends_with_its_case_clause",
                          "package p\nfunc F(x int) {\n\tswitch x {\n\tcase 1:\n\t\tsave := g\n\t\tsave()\n"
                          "\tcase 2:\n\t\tsave()\n\t}\n}\n",
                          {{"save", 6, kLocal, ""}, {"save", 8, kPackage, ""}}},
        DescribedCallCase{"binding_after_a_closed_block_reaches_the_end_of_the_body",
                          "package p\nfunc F() {\n\tif ok {\n\t\tfor {\n\t\t}\n\t}\n\tsave := g\n\tsave()\n}\n",
                          {{"save", 8, kLocal, ""}}},
        DescribedCallCase{"declaration_reads_the_outer_name",
                          "package p\nfunc F(t *T) {\n\tt := t.Next()\n\tt.Save()\n}\n",
                          {{"t.Next", 3, kUnknown, "p.T"}, {"t.Save", 4, kLocal, ""}}},
        DescribedCallCase{"closure_parameter",
                          "package p\nfunc F() {\n\tg := func(w io.Writer) { w.Write(nil) }\n\tg(nil)\n}\n",
                          {{"w.Write", 3, kUnknown, "io.Writer"}, {"g", 4, kLocal, ""}}},
        DescribedCallCase{"conversion_to_a_type_of_the_file",
                          "package p\ntype Celsius float64\nfunc F(x float64) {\n\tCelsius(x).String()\n}\n",
                          {{"Celsius(x).String", 4, kUnknown, "p.Celsius"}, {"Celsius", 4, kClass, ""}}},
        DescribedCallCase{"field_of_a_struct_of_the_file",
                          "package p\ntype S struct {\n\tmu sync.Mutex\n\t*Base\n}\nfunc (s *S) F() {\n"
                          "\ts.mu.Lock()\n\ts.Base.Init()\n}\n",
                          {{"mu.Lock", 7, kUnknown, "sync.Mutex"}, {"Base.Init", 8, kUnknown, "p.Base"}}},
        DescribedCallCase{"package_variable_of_the_file", "package p\nvar std = &T{}\nfunc F() {\n\tstd.Save()\n}\n",
                          {{"std.Save", 4, kUnknown, "p.T"}}},
        DescribedCallCase{"method_expression", "package p\ntype T struct{}\nfunc F(t T) {\n\tT.Save(t)\n}\n",
                          {{"T.Save", 4, kUnknown, "p.T"}}},
        DescribedCallCase{"package_function", "package p\nfunc F() {\n\tfmt.Println()\n}\n",
                          {{"fmt.Println", 3, kUnknown, ""}}},
        DescribedCallCase{"type_of_an_imported_package",
                          "package p\nimport run \"os/exec\"\nfunc F(c *run.Cmd, n int) {\n\tc.Run()\n"
                          "\tvar e error\n\te.Unwrap()\n}\n",
                          {{"c.Run", 4, kUnknown, "exec/os/exec.Cmd"}, {"e.Unwrap", 6, kUnknown, "error"}}}),
    CaseName{});

}  // namespace
}  // namespace vantrel::ingest::go
