/*
 * Turns nested records into nested text by appending to one string that the caller owns. The type
 * of the argument selects a put overload; Rec, tuple and the generic forms call put again for what
 * they hold, so the recursion follows the shape of the data. Text is added at the end and not
 * revisited, which makes the order of calls the order of the output. A Rec opens its brace with
 * the first field and closes it on destruction, so it is meant to live for one statement.
 */
#pragma once

// The pieces of the structural rendering shared by the files that render parsed-statement records: one `put`
// per record type, the generic forms (optional, list, pair, owned) and the record and tuple writers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher {

namespace render_detail {

// The overloads are declared ahead of the template bodies on purpose. Inside a template, put is
// looked up among the declarations visible there plus the namespaces of the argument types, and
// std::string, bool or a record from an enclosing namespace does not lead back to render_detail. A
// new record type needs its declaration up here.
void put(std::string& out, const std::string& s);
void put(std::string& out, bool b);
void put(std::string& out, const Value& v);
// The generic forms are declared before any of them is defined so that they can nest in either
// order, such as an optional list or a list of optionals.
template <typename T>
void put(std::string& out, const Owned<T>& o);
template <typename T>
void put(std::string& out, const std::optional<T>& o);
template <typename T>
void put(std::string& out, const std::vector<T>& list);
template <typename A, typename B>
void put(std::string& out, const std::pair<A, B>& p);
struct Raw {
  // Holds text that is already rendered; put appends it with no further treatment.
  std::string text;
};
void put(std::string& out, const Raw& r);
void put(std::string& out, ComparisonOp x);
void put(std::string& out, CreateDirection x);
void put(std::string& out, EdgeDirection x);
void put(std::string& out, ListQuantifier x);
void put(std::string& out, NullsOrder x);
void put(std::string& out, QueryOutputFormat x);
void put(std::string& out, SetOperationKind x);
void put(std::string& out, const CallClause& x);
void put(std::string& out, const Clause& x);
void put(std::string& out, const ContextInstant& x);
void put(std::string& out, const CreateClause& x);
void put(std::string& out, const CreateEdgePattern& x);
void put(std::string& out, const CreateElement& x);
void put(std::string& out, const CreateNodePattern& x);
void put(std::string& out, const CreatePattern& x);
void put(std::string& out, const CypherQuery& x);
void put(std::string& out, const DeleteClause& x);
void put(std::string& out, const EdgePattern& x);
void put(std::string& out, const Expression& x);
void put(std::string& out, const LimitClause& x);
void put(std::string& out, const LoadCsvClause& x);
void put(std::string& out, const MatchClause& x);
void put(std::string& out, const MergeClause& x);
void put(std::string& out, const NodePattern& x);
void put(std::string& out, const OrderByClause& x);
void put(std::string& out, const OrderItem& x);
void put(std::string& out, const ParamLabel& x);
void put(std::string& out, const PathAssignment& x);
void put(std::string& out, const Pattern& x);
void put(std::string& out, const PatternElement& x);
void put(std::string& out, const Predicate& x);
void put(std::string& out, const PropertyMatcher& x);
void put(std::string& out, const PropertyMatchers& x);
void put(std::string& out, const RemoveClause& x);
void put(std::string& out, const RemoveItem& x);
void put(std::string& out, const ReturnClause& x);
void put(std::string& out, const ReturnItem& x);
void put(std::string& out, const SetClause& x);
void put(std::string& out, const SetItem& x);
void put(std::string& out, const SetPathStep& x);
void put(std::string& out, const SkipClause& x);
void put(std::string& out, const StatementContext& x);
void put(std::string& out, const SubqueryImport& x);
void put(std::string& out, const UnionClause& x);
void put(std::string& out, const UnwindClause& x);
void put(std::string& out, const WhereClause& x);
void put(std::string& out, const WithClause& x);
void put(std::string& out, const YieldItem& x);
void put(std::string& out, const expr::CaseCondition& x);
void put(std::string& out, const expr::MapProjectionItem& x);
// The records of the schema statements and the guards.
void put(std::string& out, std::uint64_t n);
void put(std::string& out, std::uint8_t n);
void put(std::string& out, const SchemaCommand& x);
void put(std::string& out, const GuardTemplate& x);
void put(std::string& out, const MergedGuard& x);
// A name shown as its interned key, InternedKey(n): the rendering keeps the keys the records no longer hold.
struct NameKeyText {
  // A view that does not own its characters, so the name must outlive the put call.
  std::string_view name;
};
void put(std::string& out, NameKeyText x);
// A node slot index in the tuple form NodeIndex(n).
struct NodeIndexText {
  NodeIndex index;
};
void put(std::string& out, NodeIndexText x);
// A plain function wins over the template for pairs when both match exactly, so this type of pair
// gets its own rendering.
void put(std::string& out, const std::pair<std::string, NodeIndex>& x);
void put(std::string& out, IndexKind x);
void put(std::string& out, const IndexTarget& x);
void put(std::string& out, const DropIndexSelector& x);
void put(std::string& out, const ConstraintRequirement& x);
void put(std::string& out, const CreateConstraint& x);
void put(std::string& out, const ConstraintCommand& x);
void put(std::string& out, IntervalConvention x);
void put(std::string& out, const GuardBounds& x);
void put(std::string& out, const NodeGuard& x);
void put(std::string& out, const EdgeGuard& x);

template <typename T>
void put(std::string& out, const Owned<T>& o) {
  // The box is looked through and leaves no mark in the text. It is dereferenced without a test,
  // so it must hold a record.
  put(out, *o);
}
template <typename T>
void put(std::string& out, const std::optional<T>& o) {
  // The wrapper words keep absence apart from an empty content: a missing list is None, an empty
  // one is Some([]).
  if (!o) {
    out += "None";
    return;
  }
  out += "Some(";
  put(out, *o);
  out += ')';
}
template <typename T>
void put(std::string& out, const std::vector<T>& list) {
  // Three items give [a, b, c] and an empty list gives [], in the order of the vector.
  out += '[';
  bool first = true;
  for (const auto& item : list) {
    if (!first) out += ", ";
    first = false;
    put(out, item);
  }
  out += ']';
}
template <typename A, typename B>
void put(std::string& out, const std::pair<A, B>& p) {
  out += '(';
  put(out, p.first);
  out += ", ";
  put(out, p.second);
  out += ')';
}

// Record form: Name { a: 1, b: 2 }; a record without fields is its bare name.
class Rec {
 public:
  // Writes the name at once and keeps a reference to the string, which must outlive the Rec.
  Rec(std::string& out, std::string_view name) : out_(out) { out_ += name; }
  template <typename T>
  Rec& f(std::string_view field, const T& value) {
    // The first field opens the brace and later ones add a comma, so a Rec that gets no field
    // stays a bare name.
    out_ += first_ ? " { " : ", ";
    first_ = false;
    out_ += field;
    out_ += ": ";
    put(out_, value);
    // Returns the same object for chaining. Copying the result into a variable would create a
    // second Rec, and both destructors would write a closing brace.
    return *this;
  }
  ~Rec() {
    // Runs at the end of the full expression for a temporary, after the last field. Nested records
    // are finished inside f, so their braces close before this one.
    if (!first_) out_ += " }";
  }

 private:
  std::string& out_;
  bool first_ = true;
};

template <typename... T>
void tuple(std::string& out, std::string_view name, const T&... fields) {
  out += name;
  out += '(';
  // The fold over the comma operator runs left to right, clearing the flag before the next field:
  // two fields give Name(a, b). Without fields the result would be Name(), which is why variants
  // with no payload append their name directly.
  bool first = true;
  ((out += first ? "" : ", ", first = false, put(out, fields)), ...);
  out += ')';
}

}  // namespace render_detail

// The diagnostic rendering of a value: its kind's name and its payload in full (String("a"), Int64(1), Null).
void append_value_rendering(std::string& out, const Value& v);

}  // namespace tessel::graph::languages::cypher
