/*
 * Gives the recursive relationship predicate its deep copy, its comparison by value and its text
 * form. The members of And, Or and Not are defined here because RelEdgePredicate is still
 * incomplete where the header declares them. Rendering appends to one string: the filter's put
 * hands over its predicate and anchor, and the predicate's put picks a form by the alternative
 * held, with nested predicates rendered through the same overload.
 */
#include "graph/languages/cypher/plan/rel_edge_filter.hpp"

#include <array>
#include <string_view>

#include "graph/languages/cypher/parser/render_support.hpp"

namespace tessel::graph::languages::cypher {

namespace rel_predicate {
bool And::operator==(const And&) const = default;
bool Or::operator==(const Or&) const = default;
Not::Not(RelEdgePredicate p) : member(std::make_unique<RelEdgePredicate>(std::move(p))) {}
Not::Not(const Not& other)
    : member(other.member ? std::make_unique<RelEdgePredicate>(*other.member) : nullptr) {}
Not& Not::operator=(const Not& other) {
  // The copy is complete before the old member is freed, so assigning from a Not nested inside
  // this one still reads live data.
  if (this != &other) member = other.member ? std::make_unique<RelEdgePredicate>(*other.member) : nullptr;
  return *this;
}
Not::~Not() = default;
bool Not::operator==(const Not& other) const {
  // Comparing the pointers compares addresses, which settles two nulls or the same object; two
  // separate trees are then compared by value.
  return member == other.member || (member && other.member && *member == *other.member);
}
}  // namespace rel_predicate

namespace {

std::vector<render_detail::NameKeyText> name_keys(const std::vector<std::string>& names) {
  std::vector<render_detail::NameKeyText> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) keys.push_back(render_detail::NameKeyText{name});
  return keys;
}

}  // namespace

void put(std::string& out, EdgePropertyOp op) {
  // The operator's value is the index, so the names must keep the enum's order: Contains is 7 and
  // names[7] is "Contains".
  static constexpr std::array<std::string_view, 9> names{"Eq", "Ne",         "Gt",       "Ge",      "Lt",
                                                         "Le", "StartsWith", "Contains", "EndsWith"};
  out += names[static_cast<std::size_t>(op)];
}

void put(std::string& out, EdgeFilterAnchor anchor) { out += anchor == EdgeFilterAnchor::Source ? "Source" : "Target"; }

void put(std::string& out, const RelEdgePredicate& predicate) {
  using render_detail::NodeIndexText;
  using render_detail::Rec;
  using render_detail::tuple;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // The final else takes what no test before it matched, which is Not alone, and
        // dereferences its member, so a moved-from Not must not be rendered. A new alternative
        // needs a branch of its own ahead of it.
        if constexpr (std::is_same_v<T, rel_predicate::True>) out += "True";
        else if constexpr (std::is_same_v<T, rel_predicate::False>) out += "False";
        else if constexpr (std::is_same_v<T, rel_predicate::TypeIn>) tuple(out, "TypeIn", name_keys(x.types));
        else if constexpr (std::is_same_v<T, rel_predicate::Property>)
          Rec(out, "Property").f("prop", x.prop).f("op", x.op).f("value", x.value);
        else if constexpr (std::is_same_v<T, rel_predicate::PropertyIsNull>)
          Rec(out, "PropertyIsNull").f("prop", x.prop);
        else if constexpr (std::is_same_v<T, rel_predicate::StartNodeIsPeer>) out += "StartNodeIsPeer";
        else if constexpr (std::is_same_v<T, rel_predicate::EndNodeIsPeer>) out += "EndNodeIsPeer";
        else if constexpr (std::is_same_v<T, rel_predicate::StartNodeIs>)
          tuple(out, "StartNodeIs", NodeIndexText{x.node});
        else if constexpr (std::is_same_v<T, rel_predicate::EndNodeIs>) tuple(out, "EndNodeIs", NodeIndexText{x.node});
        else if constexpr (std::is_same_v<T, rel_predicate::And>) tuple(out, "And", x.members);
        else if constexpr (std::is_same_v<T, rel_predicate::Or>) tuple(out, "Or", x.members);
        else tuple(out, "Not", *x.member);
      },
      predicate.v);
}

void put(std::string& out, const RelEdgeFilter& filter) {
  render_detail::Rec(out, "RelEdgeFilter").f("predicate", filter.predicate).f("anchor", filter.anchor);
}

std::string render_rel_edge_predicate(const RelEdgePredicate& predicate) {
  std::string out;
  put(out, predicate);
  return out;
}

}  // namespace tessel::graph::languages::cypher
