// The structural rendering of the schema statement records.
#include <array>

#include "graph/languages/cypher/parser/render_support.hpp"

namespace tessel::graph::languages::cypher {

namespace render_detail {

// Turns a parsed schema command into a structural text form that spells out record names, field
// names and variant choices. The public entry point starts an empty string and hands it to the
// overload for the whole command, which picks a branch by the variant's active alternative. Nested
// parts, such as a target or a requirement, have overloads of their own that append to the same
// string. Nothing is kept between calls, and the records are only read.
void put(std::string& out, IndexKind k) {
  static constexpr std::array<std::string_view, 7> names{"Unspecified", "Range",  "Text",  "Point",
                                                         "Fulltext",    "Vector", "Lookup"};
  // The enum value is the position in the table, so the names must stay in the declaration order
  // of IndexKind. Fulltext, for example, has the value 4 and picks the fifth entry.
  out += names[static_cast<std::size_t>(k)];
}

void put(std::string& out, const IndexTarget& t) {
  if (const auto* n = std::get_if<index_target::Node>(&t.v)) {
    Rec(out, "Node").f("variable", n->variable).f("label", n->label);
  } else {
    // With two alternatives, not being a Node means being a Relationship. A third alternative
    // would make this std::get throw instead of failing to compile.
    const auto& r = std::get<index_target::Relationship>(t.v);
    Rec(out, "Relationship").f("variable", r.variable).f("rel_type", r.rel_type);
  }
}

void put(std::string& out, const DropIndexSelector& s) {
  if (const auto* n = std::get_if<drop_selector::Name>(&s.v)) {
    tuple(out, "Name", n->name);
  } else {
    const auto& d = std::get<drop_selector::Descriptor>(s.v);
    Rec(out, "Descriptor").f("target", d.target).f("properties", d.properties);
  }
}

void put(std::string& out, const ConstraintRequirement& r) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // Requirements without data are written as a bare word. The last branch reads type_text,
        // so a new alternative without such a field stops the build here.
        if constexpr (std::is_same_v<T, requirement::Unique>) out += "Unique";
        else if constexpr (std::is_same_v<T, requirement::NotNull>) out += "NotNull";
        else if constexpr (std::is_same_v<T, requirement::Key>) out += "Key";
        else tuple(out, "PropertyType", x.type_text);
      },
      r.v);
}

void put(std::string& out, const CreateConstraint& c) {
  Rec(out, "CreateConstraint")
      .f("name", c.name)
      .f("if_not_exists", c.if_not_exists)
      .f("target", c.target)
      .f("properties", c.properties)
      .f("requirement", c.requirement);
}

void put(std::string& out, const ConstraintCommand& c) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // The variant choice and the record carry different names here: Create is the alternative,
        // while the record inside it is rendered as CreateConstraint.
        if constexpr (std::is_same_v<T, CreateConstraint>) tuple(out, "Create", x);
        else if constexpr (std::is_same_v<T, constraint_command::Drop>)
          Rec(out, "Drop").f("name", x.name).f("if_exists", x.if_exists);
        else out += "Show";
      },
      c.v);
}


void put(std::string& out, const SchemaCommand& s) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, schema_command::ShowOntology>) {
          out += "ShowOntology";
        } else if constexpr (std::is_same_v<T, CreateIndex>) {
          // The name is written twice on purpose of structure: first for the chosen alternative,
          // then for the record it holds. DropIndex has the same two layers, while
          // UnsupportedIndexType and the SHOW listings have one.
          out += "CreateIndex(";
          Rec(out, "CreateIndex")
              .f("name", x.name)
              .f("index_type", x.index_type)
              .f("if_not_exists", x.if_not_exists)
              .f("target", x.target)
              .f("properties", x.properties)
              .f("has_options", x.has_options);
          out += ')';
        } else if constexpr (std::is_same_v<T, UnsupportedIndexType>) {
          Rec(out, "UnsupportedIndexType").f("index_type", x.index_type).f("name", x.name);
        } else if constexpr (std::is_same_v<T, DropIndex>) {
          out += "DropIndex(";
          Rec(out, "DropIndex").f("selector", x.selector).f("if_exists", x.if_exists);
          out += ')';
        } else if constexpr (std::is_same_v<T, schema_command::ShowIndexes>) {
          out += "ShowIndexes";
        } else if constexpr (std::is_same_v<T, schema_command::ShowProcedures>) {
          Rec(out, "ShowProcedures").f("yield_items", x.yield_items);
        } else if constexpr (std::is_same_v<T, schema_command::ShowFunctions>) {
          Rec(out, "ShowFunctions").f("yield_items", x.yield_items);
        } else {
          // ConstraintCommand is the one alternative left at this point.
          tuple(out, "Constraint", x);
        }
      },
      s.v);
}

}  // namespace render_detail

std::string render_schema_command(const SchemaCommand& s) {
  std::string out;
  render_detail::put(out, s);
  return out;
}

}  // namespace tessel::graph::languages::cypher
