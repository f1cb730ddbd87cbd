/*
 * Checks which class a chain of member calls such as `Widget get()` evaluates to, given the
 * declared return types and the inheritance relations. The functions of a case are joined by
 * unrelated methods of the same name, all of them go into one call index, and the receiver text is
 * resolved against it. This is repeated with two amounts of unrelated methods, so that both ways
 * of looking up candidates have to give the same answer.
 */
#include "builder/call_edges/returned_class.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/call_edges/call_indexes.hpp"
#include "builder/resolution_fixture.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::call_edges {
namespace {

using test_fixture::file;
using test_fixture::fn;
using test_fixture::relation;

// A method `qualified_name` of a header, declared to return `returned`.
ParsedFunction returning(std::string qualified_name, std::string header, std::string returned) {
  ParsedFunction f = fn(std::move(qualified_name), std::move(header));
  f.is_method = true;
  f.return_type = std::move(returned);
  return f;
}

// Replaces the short name after `fn` has built the record; used for the PHP method, whose
// qualified name is joined by backslashes instead of `::`.
ParsedFunction named(ParsedFunction f, std::string name) {
  f.name = std::move(name);
  return f;
}

struct MemberCase {
  std::string name;
  std::vector<ParsedFunction> functions;
  std::vector<TypeRelation> relations;
  // A class name followed by one `name()` per call, resolved from left to right.
  std::string receiver;
  std::string value_class;
};
void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.name; }
class ValueOfAMemberCall : public ::testing::TestWithParam<MemberCase> {};

// Each case runs beside decoys (other classes' `get`, each returning a class of its own) just below and at the
// count from which a name's candidates are read through their owners' positions: both roads give one class.
TEST_P(ValueOfAMemberCall, IsWhatTheMembersOfTheClassAndItsAncestorsReturn) {
  // A case brings at most two `get` functions of its own, so the first run has at most
  // kIndexedCandidates - 3 + 2 of them, one short of the threshold, while the second reaches it
  // with decoys alone. A case with three or more would lift both runs to the threshold and leave
  // the other lookup untested.
  for (const std::size_t decoys : {kIndexedCandidates - 3, kIndexedCandidates}) {
    SCOPED_TRACE("decoys: " + std::to_string(decoys));
    // Copied afresh in each round, because the decoys are appended to it.
    std::vector<ParsedFunction> functions = GetParam().functions;
    std::vector<ParsedFile> files;
    for (const ParsedFunction& f : functions) {
      files.push_back(file(f.file_path, f.file_path.ends_with(".php") ? "php" : "cpp"));
    }
    for (std::size_t i = 0; i < decoys; ++i) {
      const std::string n = std::to_string(i);
      // The first decoy is `d0.h::D0::get` returning `R0`. Since no case expects an `R` class, a
      // decoy that slipped into the candidates would show in the result.
      functions.push_back(returning("d" + n + ".h::D" + n + "::get", "d" + n + ".h", "R" + n));
      files.push_back(file("d" + n + ".h", "cpp"));
    }
    const CallIndexes idx = build_call_indexes(functions, files, GetParam().relations, nullptr);
    EXPECT_EQ(value_class(GetParam().receiver, idx), GetParam().value_class);
  }
}

// A class's own `get` does not hide an inherited one: with Canvas from Widget and Paper from Base
// neither is chosen, while Canvas from both is accepted. Ancestors are followed over more than one
// step, as from Widget through Middle to Base. In `Widget get() get()` the first call gives
// Canvas, whose own `get` then gives Brush.
INSTANTIATE_TEST_SUITE_P(
    Members, ValueOfAMemberCall,
    ::testing::Values(
        MemberCase{"own_member", {returning("w.h::Widget::get", "w.h", "Canvas")}, {}, "Widget get()", "Canvas"},
        MemberCase{"member_of_an_ancestor",
                   {returning("b.h::Base::get", "b.h", "Canvas")},
                   {relation("Widget", "extends", "Base")},
                   "Widget get()",
                   "Canvas"},
        MemberCase{"member_of_an_ancestor_s_ancestor",
                   {returning("b.h::Base::get", "b.h", "Canvas")},
                   {relation("Widget", "extends", "Middle"), relation("Middle", "extends", "Base")},
                   "Widget get()",
                   "Canvas"},
        MemberCase{"own_and_inherited_members_that_disagree",
                   {returning("w.h::Widget::get", "w.h", "Canvas"), returning("b.h::Base::get", "b.h", "Paper")},
                   {relation("Widget", "extends", "Base")},
                   "Widget get()",
                   ""},
        MemberCase{"own_and_inherited_members_that_agree",
                   {returning("w.h::Widget::get", "w.h", "Canvas"), returning("b.h::Base::get", "b.h", "Canvas")},
                   {relation("Widget", "extends", "Base")},
                   "Widget get()",
                   "Canvas"},
        MemberCase{"class_without_the_member",
                   {returning("w.h::Widget::get", "w.h", "Canvas")},
                   {},
                   "Gadget get()",
                   ""},
        MemberCase{"member_of_the_value_a_member_gives",
                   {returning("w.h::Widget::get", "w.h", "Canvas"), returning("c.h::Canvas::get", "c.h", "Brush")},
                   {},
                   "Widget get() get()",
                   "Brush"},
        // A PHP method named under its class is owned by the class its name holds, with no separator to split.
        MemberCase{"method_named_under_its_class",
                   {named(returning("App\\Models\\User\\get", "user.php", "Canvas"), "get")},
                   {},
                   "App\\Models\\User get()",
                   "Canvas"}),
    tessel::test_support::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::call_edges
