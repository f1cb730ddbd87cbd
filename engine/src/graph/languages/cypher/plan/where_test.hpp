#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "graph/languages/cypher/plan/membership_set.hpp"
#include "graph/languages/cypher/parser/owned.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// A WHERE condition as a step runs it: the boolean connectives of the written condition, down to leaves that
// are either a membership test the planner prepared (the needle and the set of its fixed members, built once
// per plan) or a part of the condition left as written. A condition with no membership test to prepare has no
// tree: it runs as written.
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

// Which of a step's WHERE conditions a prepared test stands for: a kept clause's own (MATCH, OPTIONAL MATCH,
// WITH, WHERE, FILTER) or one a fused step holds.
enum class WhereSlot : std::uint8_t {
  Clause,          // the kept clause's WHERE
  Match,           // a fused step's MATCH clause's WHERE
  With,            // a fused step's WITH clause's WHERE
  Filter,          // a fused scan's `where_predicate`
  Remainder,       // a spatial join's `remainder`
  JoinMatch,       // a valid-time join's MATCH clause's WHERE
  JoinWhere,       // a valid-time join's `where_clause`
  JoinResidual,    // a valid-time join's `residual`
};

// The test a step runs for one of its WHERE conditions, made by the planner only where the condition holds
// a membership test it could prepare; the other conditions run as written.
struct PreparedWhere {
  WhereSlot slot;
  WhereTest test;
  bool operator==(const PreparedWhere&) const = default;
};

// The structural rendering, in the words of the written condition's own rendering: a connective as the
// predicate's connective, a written leaf as its predicate, a prepared membership test as
// InLiteralSet { expr, values }.
void put(std::string& out, const WhereTest& test);
// A step's prepared tests, as `PreparedWhere(Slot: test, ...)`.
void put(std::string& out, const std::vector<PreparedWhere>& prepared);

}  // namespace tessel::graph::languages::cypher
