/*
 * Checks takes_labels, which decides whether a function head can accept a call from the call's
 * argument labels and, where known, the types of its literal arguments. Each table row holds a
 * head, a call and the expected answer, and one parameterized test runs them all.
 */
#include "builder/call_edges/argument_labels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::ingest::call_edges {
namespace {

// Whether a head takes a call written with some labels ("" for an argument without one): the parameters are
// filled in order under their labels, and an unfilled one must have a default; a variadic one also takes the
// unlabelled arguments after it. A head whose parameter list cannot be read takes every call.
struct LabelCase {
  std::string name;
  std::string signature;
  std::vector<std::string> labels;
  bool takes;
  // Types of the literal arguments, in call order. Rows that leave it out test the labels alone.
  std::vector<std::string> literal_types = {};
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LabelCase; a failure then shows the head.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.signature; }

class ArgumentLabels : public ::testing::TestWithParam<LabelCase> {};
TEST_P(ArgumentLabels, SelectTheHeadsThatTakeThem) {
  // Just the name and the signature are filled in, so the answers here rest on these two fields of
  // the function.
  ParsedFunction function;
  function.name = GetParam().name;
  function.signature = GetParam().signature;
  EXPECT_EQ(takes_labels(function, GetParam().labels, GetParam().literal_types), GetParam().takes);
}
// The "run" heads with an attribute put parentheses before the parameter list and commas inside
// brackets, and "x, y" puts one inside a quoted default; none of these may split a parameter. A
// variadic parameter may take no argument at all, as the log call with just a separator shows. The
// make head is never closed, so it takes an unknown label. A String literal is refused by [String]
// and an Array literal by String?, while [String]? takes an Array and the named type Words takes a
// String.
INSTANTIATE_TEST_SUITE_P(
    Heads, ArgumentLabels,
    ::testing::Values(
        LabelCase{"first", "func first ( matching parsed: ParsedArgument ) -> ArgumentDefinition?", {"matching"}, true},
        LabelCase{"first", "func first ( matching parsed: ParsedArgument ) -> ArgumentDefinition?", {"where"}, false},
        LabelCase{"first", "func first ( matching parsed: ParsedArgument ) -> ArgumentDefinition?", {}, false},
        LabelCase{"append", "mutating func append ( optional value: Element? )", {""}, false},
        LabelCase{"init", "init ( _ short: Character, name: String = \"x, y\" )", {""}, true},
        LabelCase{"init", "init ( _ short: Character, name: String = \"x, y\" )", {"", "name"}, true},
        LabelCase{"init", "init ( _ short: Character, name: String = \"x, y\" )", {"name"}, false},
        LabelCase{"init", "init ( _ short: Character, name: String = \"x, y\" )", {"", "name", ""}, false},
        LabelCase{"run", "@available(macOS 10.15, *) public func run ( command: [String: Int] = [:], "
                         "on map: Dictionary<String, Int>, _ body: (Int) -> Bool )",
                  {"on", ""}, true},
        LabelCase{"run", "@available(macOS 10.15, *) public func run ( command: [String: Int] = [:], "
                         "on map: Dictionary<String, Int>, _ body: (Int) -> Bool )",
                  {"command", "on"}, false},
        LabelCase{"log", "func log ( _ items: Any..., separator: String = \" \" )", {"", "", "", "separator"}, true},
        LabelCase{"log", "func log ( _ items: Any..., separator: String = \" \" )", {"separator"}, true},
        LabelCase{"make", "static func make ( count: Int", {"other"}, true},
        LabelCase{"run", "func run ( command: [String], expected: String? = nil )", {"command"}, false, {"String"}},
        LabelCase{"run", "func run ( command: String, expected: String? = nil )", {"command"}, true, {"String"}},
        LabelCase{"run", "func run ( command: String?, expected: String? = nil )", {"command"}, false, {"Array"}},
        LabelCase{"run", "func run ( command: [String]? = nil )", {"command"}, true, {"Array"}},
        LabelCase{"run", "func run ( command: Words )", {"command"}, true, {"String"}}));

}  // namespace
}  // namespace vantrel::ingest::call_edges
