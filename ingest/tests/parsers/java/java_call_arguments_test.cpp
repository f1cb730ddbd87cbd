/*
 * Pastes each row's statements into the one method of a small Java class, parses it, and flattens
 * every call recorded for that method into a string of target, argument count and argument types.
 * The list of strings is compared whole, so a lost call, an extra one or a changed order fails the
 * row as surely as a wrong type does. The rows depend on the fixed parameter list around them: s,
 * n, xs and rest are declared there, while a name such as u is not.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "parsers/java/java_parser.hpp"
#include "parsers/shared/record_lookup.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::java {
namespace {

// Each call counts the arguments its own list holds and states the type each one's text or binding gives, however
// the arguments are written and whatever they hold: calls, lambdas, anonymous classes, comments, type arguments
// beside the list, a list the parser could not read whole.
struct ArgumentsCase {
  const char* name;
  const char* body;                // the statements of `void f(String s, int n, long[] xs, Object... rest)`
  std::vector<std::string> calls;  // target "/" argument count ("-" for none read) "/" argument types, in order
  bool syntax_error = false;
};
void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

class JavaCallArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(JavaCallArgumentsTest, EachCallReadsItsOwnList) {
  const ArgumentsCase& c = GetParam();
  const std::string source =
      std::string("package p;\nclass C {\n  void f(String s, int n, long[] xs, Object... rest) {\n") + c.body +
      "\n  }\n}\n";
  const ParseResult result = JavaParser().parse_text("/w/proj/C.java", "/w/proj", source);
  ASSERT_EQ(result.files.size(), 1u);
  // Checked both ways: a row marked as broken has to report an error and every other row has to
  // report none, so no row passes on a tree of the other kind.
  EXPECT_EQ(result.files[0].syntax_errors.empty(), !c.syntax_error);
  std::vector<std::string> rows;
  for (const CallSite& call : testing::only_named(result.functions, "p.C.f").calls) {
    std::string types;
    for (std::size_t at = 0; at < call.argument_types.size(); ++at) {
      // The separator depends on the index, not on whether types is still empty, because an
      // unknown first type adds no text: an empty type followed by int gives ",int", which keeps
      // int in second place.
      types += (at == 0 ? "" : ",") + call.argument_types[at];
    }
    rows.push_back(call.target + "/" + (call.argument_count ? std::to_string(*call.argument_count) : "-") + "/" +
                   types);
  }
  EXPECT_EQ(rows, c.calls);
}

// An outer call comes before the calls in its arguments, and in a chain the last call comes first.
// An argument of unknown type leaves its place empty, as null does between boolean and String, but
// a list with no known type at all gives nothing: k(m(), m(xs)) is "k/2/", not "k/2/,".
INSTANTIATE_TEST_SUITE_P(
    Calls, JavaCallArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"literals_and_names", "g(1, 2L, 1.5, 2f, 'c', \"t\", true, null, s, n, u);",
                      {"g/11/int,long,double,float,char,String,boolean,,String,int,"}},
        ArgumentsCase{"casts_and_constructions_state_the_class_they_name",
                      "g((long) n, (java.util.List<String>) u, new Box<String>(s), new int[] {n});",
                      {"g/4/,List,Box,", "Box/1/String"}},
        ArgumentsCase{"a_nested_call_keeps_its_arguments", "g(h(1, s, 'c'), n); k(m(), m(xs));",
                      {"g/2/,int", "h/3/int,String,char", "k/2/", "m/0/", "m/1/"}},
        ArgumentsCase{"a_call_on_a_call_reads_the_list_after_its_receiver", "a(s).b(n).c(\"t\", 1L);",
                      {"b(n).c/2/String,long", "a(s).b/1/int", "a/1/String"}},
        ArgumentsCase{"lambdas_and_method_references_are_one_argument_each",
                      "g((a, b) -> a.run(b, 1), x -> x, String::valueOf, n);",
                      {"g/4/,,,int", "a.run/2/,int"}},
        ArgumentsCase{"type_arguments_beside_the_list_are_no_arguments",
                      "this.<String, Integer>g(s); java.util.Collections.<Integer>h(n); new <String>Box<Long>(1L);",
                      {"g/1/String", "Collections.h/1/int", "Box/1/long"}},
        ArgumentsCase{"varargs_and_arrays", "g(rest); g(s, s, s, n); g(xs); g(new Object[] {s, n});",
                      {"g/1/", "g/4/String,String,String,int", "g/1/", "g/1/"}},
        ArgumentsCase{"comments_between_arguments", "g(n /* a, b */, // c, d\n s, /* e */ 2);",
                      {"g/3/int,String,int"}},
        ArgumentsCase{"an_anonymous_class_body_after_the_list_holds_no_arguments",
                      "g(new Runnable() { int k = h(2, s); public void run() { h(n); } }, n);",
                      {"g/2/Runnable,int", "Runnable/0/", "h/2/int,String"}},
        ArgumentsCase{"a_list_with_a_missing_argument", "g(1, , s); h(n);", {"g/3/int,,String", "h/1/int"}, true},
        ArgumentsCase{"a_list_left_open", "g(n, s; h(1);", {"g/2/int,String", "h/1/int"}, true}),
    tessel::test_support::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::java
