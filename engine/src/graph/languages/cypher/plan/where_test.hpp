#pragma once

#include <string>
#include <variant>

#include "graph/languages/cypher/parser/membership_set.hpp"
#include "graph/languages/cypher/parser/owned.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// A WHERE condition as a step runs it: the boolean connectives of the written condition, down to leaves that
// are either a membership test the planner prepared (the needle and the set of its fixed members, built once
// per plan) or a part of the condition left as written. A condition without a prepared test is one written leaf.
namespace tessel::graph::languages::cypher {

struct WhereTest;

namespace where_test {
// The written condition, evaluated as the syntax says.
struct Written {
  Predicate predicate;
  bool operator==(const Written&) const = default;
};
// `needle IN [fixed members]`: the members were read once, so a row only looks the needle up.
struct Member {
  Expression needle;
  MembershipSet set;
  bool operator==(const Member&) const = default;
};
template <int Tag>
struct Logical {
  Owned<WhereTest> left;
  Owned<WhereTest> right;
  bool operator==(const Logical&) const = default;
};
using And = Logical<1>;
using Or = Logical<2>;
using Xor = Logical<3>;
struct Not {
  Owned<WhereTest> operand;
  bool operator==(const Not&) const = default;
};
}  // namespace where_test

struct WhereTest {
  std::variant<where_test::Written, where_test::Member, where_test::And, where_test::Or, where_test::Xor,
               where_test::Not>
      v;
  bool operator==(const WhereTest&) const = default;
};

// The structural rendering, in the words of the written condition's own rendering: a connective as the
// predicate's connective, a written leaf as its predicate, a prepared membership test as
// InLiteralSet { expr, values }.
void put(std::string& out, const WhereTest& test);

}  // namespace tessel::graph::languages::cypher
