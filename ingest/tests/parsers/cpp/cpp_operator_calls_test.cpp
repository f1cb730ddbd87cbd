#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpp_test_support.hpp"

namespace vantrel::ingest::cpp {
namespace {

std::string site_text(const CallSite& call) {
  std::string text = call.target + ":" + call.receiver_type + ":" +
                     (call.argument_count ? std::to_string(*call.argument_count) : "-");
  for (const std::string& family : call.argument_types) text += ":" + family;
  return text;
}

// An operator on an operand whose class the text states is a call of that class's operator, taking the other
// operand (with its family where the text states one); a postfix `++` or `--` passes one more `int`. An
// operand of no stated class, and taking an address, call nothing.
struct OperatorCase {
  const char* name;
  const char* body;                // the statements of `void f(V v, int k, V* p)`
  std::vector<std::string> sites;  // target:receiver:count[:family...], in order
};
void PrintTo(const OperatorCase& c, std::ostream* os) { *os << c.name; }

class CppOperatorCallTest : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(CppOperatorCallTest, SitesOfTheOperandsClass) {
  const OperatorCase& c = GetParam();
  const ParseResult result = testing::parse_cpp(std::string("void f(V v, int k, V* p) {\n") + c.body + "\n}\n");
  std::vector<std::string> sites;
  for (const CallSite& call : testing::only_named(result.functions, "M::f").calls) sites.push_back(site_text(call));
  EXPECT_EQ(sites, c.sites);
}

INSTANTIATE_TEST_SUITE_P(
    Operators, CppOperatorCallTest,
    ::testing::Values(
        OperatorCase{"binary_with_a_literal", "v + 1;", {"value.operator+:V:1:int"}},
        OperatorCase{"binary_with_a_declared_name", "v << k;", {"value.operator<<:V:1:int"}},
        OperatorCase{"binary_with_a_string", "v == \"x\";", {"value.operator==:V:1:string"}},
        OperatorCase{"binary_with_nothing_stated", "v - q;", {"value.operator-:V:1"}},
        OperatorCase{"assignment", "v = 2.5;", {"value.operator=:V:1:double"}},
        OperatorCase{"compound_assignment", "v += k;", {"value.operator+=:V:1:int"}},
        OperatorCase{"subscript_with_one_index", "v[k];", {"value.operator[]:V:1:int"}},
        OperatorCase{"prefix_increment", "++v;", {"value.operator++:V:0"}},
        OperatorCase{"postfix_increment", "v++;", {"value.operator++:V:1"}},
        OperatorCase{"postfix_decrement", "v--;", {"value.operator--:V:1"}},
        OperatorCase{"dereference", "*v;", {"value.operator*:V:0"}},
        OperatorCase{"dereference_of_a_pointer", "*p + 1;", {"value.operator+:V:1:int"}},
        // Nothing is called: the class is stated on the right only, by no operand, or an address is taken.
        OperatorCase{"class_on_the_right_only", "k + v;", {}},
        OperatorCase{"no_operand_of_a_class", "k * 2;", {}},
        OperatorCase{"address_of", "&v;", {}},
        OperatorCase{"pointer_arithmetic", "p + 1;", {}},
        // A chain states the class of its first operand only; the inner operator's value is the outer's.
        OperatorCase{"chain", "v << 1 << k;", {"value.operator<<:V operator<<():1:int", "value.operator<<:V:1:int"}}),
    testing::CaseName{});

// A method's walk finds the class whose body defines it, however deep that class stands, and reads that
// class's data members; a function outside every class body reaches none.
struct MemberReachCase {
  const char* name;
  const char* source;              // defines `g`, whose body calls `m.go()`
  std::vector<std::string> sites;  // target:receiver of g's calls
};
void PrintTo(const MemberReachCase& c, std::ostream* os) { *os << c.name; }

class CppMemberReachTest : public ::testing::TestWithParam<MemberReachCase> {};

TEST_P(CppMemberReachTest, MembersOfTheClassAroundTheMethod) {
  const MemberReachCase& c = GetParam();
  const ParseResult result = testing::parse_cpp(c.source);
  std::vector<std::string> sites;
  for (const ParsedFunction& f : result.functions) {
    if (f.name != "g") continue;
    for (const CallSite& call : f.calls) sites.push_back(call.target + ":" + call.receiver_type);
  }
  EXPECT_EQ(sites, c.sites);
}

INSTANTIATE_TEST_SUITE_P(
    Members, CppMemberReachTest,
    ::testing::Values(
        MemberReachCase{"class_in_a_namespace", "namespace n {\nint a();\nstruct W {\n  V m;\n  void g() { m.go(); }\n};\n}\n",
                        {"m.go:V"}},
        MemberReachCase{"const_method_in_nested_namespaces",
                        "namespace n { namespace d {\nstruct W {\n  V m;\n  void g() const { m.go(); }\n};\n} }\n",
                        {"m.go:const V"}},
        MemberReachCase{"template_method", "namespace n {\nstruct W {\n  V m;\n  template <class T> void g() { m.go(); }\n};\n}\n",
                        {"m.go:V"}},
        MemberReachCase{"class_template", "namespace n {\ntemplate <class T> struct W {\n  V m;\n  void g() { m.go(); }\n};\n}\n",
                        {"m.go:V"}},
        MemberReachCase{"class_nested_in_a_class",
                        "namespace n {\nstruct O {\n  U m;\n  struct W {\n    V m;\n    void g() { m.go(); this->h(); }\n  };\n};\n}\n",
                        {"m.go:V", "this.h:W"}},
        MemberReachCase{"class_under_a_conditional_line",
                        "namespace n {\n#ifdef X\nstruct W {\n  V m;\n  void g() { m.go(); }\n};\n#endif\n}\n", {"m.go:V"}},
        MemberReachCase{"free_function_after_a_class",
                        "namespace n {\nstruct W {\n  V m;\n  void h() {}\n};\nvoid g() { m.go(); }\n}\n", {"m.go:"}},
        MemberReachCase{"free_function_in_a_class_template_file",
                        "template <class T> struct W {\n  V m;\n};\nvoid g() { m.go(); }\n", {"m.go:"}}),
    testing::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::cpp
