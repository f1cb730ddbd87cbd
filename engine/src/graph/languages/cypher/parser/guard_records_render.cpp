// The structural rendering of the valid-time guards. The planner compares renderings to learn whether a pass
// changed a statement, so every field shows.

#include "graph/languages/cypher/parser/render_support.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::languages::cypher {

namespace render_detail {

void put(std::string& out, IntervalConvention c) { out += c == IntervalConvention::Closed ? "Closed" : "HalfOpen"; }

// The two keys are worked out from the bound names while rendering, as the record has no field for
// them.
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
  // `source_type` and its key are present or absent together, so an edge guard without a source
  // type never shows the key of some placeholder name.
  Rec(out, "EdgeGuard")
      .f("rel_type", g.rel_type)
      .f("rel_key", NameKeyText{g.rel_type})
      .f("source_type", g.source_type)
      .f("source_type_key", g.source_type ? std::optional<NameKeyText>(NameKeyText{*g.source_type}) : std::nullopt)
      .f("bounds", g.bounds);
}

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

// NodeIndex is only an alias of std::uint32_t, so an overload on it would catch plain integers
// too. The NodeIndexText wrapper picks the labelled form: index 3 comes out as `NodeIndex(3)`.
void put(std::string& out, const std::pair<std::string, NodeIndex>& x) {
  out += '(';
  put(out, x.first);
  out += ", ";
  put(out, NodeIndexText{x.second});
  out += ')';
}

void put(std::string& out, const GuardTemplate& g) { Rec(out, "GuardTemplate").f("nodes", g.nodes).f("edges", g.edges); }

// The template is copied into an optional so that its content is rendered and not the pointer, in
// line with how MergedGuard compares. A null pointer renders as an absent value.
void put(std::string& out, const MergedGuard& m) {
  Rec(out, "MergedGuard")
      .f("template", m.guard_template ? std::optional<GuardTemplate>(*m.guard_template) : std::nullopt)
      .f("target_names", m.target_names);
}

}  // namespace render_detail

std::string render_guard_template(const GuardTemplate& g) {
  // The put overloads append to `out`, so the rendering has to start from an empty string.
  std::string out;
  render_detail::put(out, g);
  return out;
}

}  // namespace tessel::graph::languages::cypher
