// The structural rendering of the valid-time guards and the relationship filter predicates. The planner compares
// renderings to learn whether a pass changed a statement, so every field shows.
#include <array>

#include "graph/languages/cypher/parser/render_support.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::languages::cypher {

namespace render_detail {

namespace {

std::vector<NameKeyText> name_keys(const std::vector<std::string>& names) {
  std::vector<NameKeyText> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) keys.push_back(NameKeyText{name});
  return keys;
}

}  // namespace

void put(std::string& out, IntervalConvention c) { out += c == IntervalConvention::Closed ? "Closed" : "HalfOpen"; }

void put(std::string& out, EdgePropertyOp op) {
  static constexpr std::array<std::string_view, 9> names{"Eq", "Ne",         "Gt",       "Ge",      "Lt",
                                                         "Le", "StartsWith", "Contains", "EndsWith"};
  out += names[static_cast<std::size_t>(op)];
}

void put(std::string& out, const GuardBounds& b) {
  Rec(out, "GuardBounds")
      .f("from", b.from)
      .f("to", b.to)
      .f("from_key", NameKeyText{b.from})
      .f("to_key", NameKeyText{b.to})
      .f("convention", b.convention);
}

void put(std::string& out, const NodeGuard& g) { Rec(out, "NodeGuard").f("label", g.label).f("bounds", g.bounds); }

void put(std::string& out, const EdgeGuard& g) {
  Rec(out, "EdgeGuard")
      .f("rel_type", g.rel_type)
      .f("rel_key", NameKeyText{g.rel_type})
      .f("source_type", g.source_type)
      .f("source_type_key", g.source_type ? std::optional<NameKeyText>(NameKeyText{*g.source_type}) : std::nullopt)
      .f("bounds", g.bounds);
}

void put(std::string& out, EdgeFilterAnchor a) { out += a == EdgeFilterAnchor::Source ? "Source" : "Target"; }


void put(std::string& out, NameKeyText k) {
  out += "InternedKey(";
  out += std::to_string(storage::InternedKey::from_name(k.name).value);
  out += ')';
}

void put(std::string& out, NodeIndexText x) {
  out += "NodeIndex(";
  out += std::to_string(x.index);
  out += ')';
}

void put(std::string& out, const std::pair<std::string, NodeIndex>& x) {
  out += '(';
  put(out, x.first);
  out += ", ";
  put(out, NodeIndexText{x.second});
  out += ')';
}

void put(std::string& out, const GuardTemplate& g) { Rec(out, "GuardTemplate").f("nodes", g.nodes).f("edges", g.edges); }

void put(std::string& out, const MergedGuard& m) {
  Rec(out, "MergedGuard")
      .f("template", m.guard_template ? std::optional<GuardTemplate>(*m.guard_template) : std::nullopt)
      .f("target_names", m.target_names);
}

void put(std::string& out, const RelEdgePredicate& p) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, rel_predicate::True>) out += "True";
        else if constexpr (std::is_same_v<T, rel_predicate::False>) out += "False";
        else if constexpr (std::is_same_v<T, rel_predicate::TypeIn>) tuple(out, "TypeIn", name_keys(x.types));
        else if constexpr (std::is_same_v<T, rel_predicate::Property>)
          Rec(out, "Property").f("prop", x.prop).f("op", x.op).f("value", x.value);
        else if constexpr (std::is_same_v<T, rel_predicate::PropertyIsNull>) Rec(out, "PropertyIsNull").f("prop", x.prop);
        else if constexpr (std::is_same_v<T, rel_predicate::StartNodeIsPeer>) out += "StartNodeIsPeer";
        else if constexpr (std::is_same_v<T, rel_predicate::EndNodeIsPeer>) out += "EndNodeIsPeer";
        else if constexpr (std::is_same_v<T, rel_predicate::StartNodeIs>) tuple(out, "StartNodeIs", NodeIndexText{x.node});
        else if constexpr (std::is_same_v<T, rel_predicate::EndNodeIs>) tuple(out, "EndNodeIs", NodeIndexText{x.node});
        else if constexpr (std::is_same_v<T, rel_predicate::And>) tuple(out, "And", x.members);
        else if constexpr (std::is_same_v<T, rel_predicate::Or>) tuple(out, "Or", x.members);
        else tuple(out, "Not", *x.member);
      },
      p.v);
}

void put(std::string& out, const RelEdgeFilter& f) {
  Rec(out, "RelEdgeFilter").f("predicate", f.predicate).f("anchor", f.anchor);
}

}  // namespace render_detail

std::string render_guard_template(const GuardTemplate& g) {
  std::string out;
  render_detail::put(out, g);
  return out;
}

std::string render_rel_edge_predicate(const RelEdgePredicate& p) {
  std::string out;
  render_detail::put(out, p);
  return out;
}

}  // namespace tessel::graph::languages::cypher
