/*
 * Writes the ontology element of the description: an opening tag with totals, one line per class,
 * then one line per relationship. The entry function decides which declarations are listed and
 * leaves the wording to the two line writers, which share the helpers for escaped attributes,
 * property lists and enforcement levels. Everything is appended to the caller's string, so the
 * order of the calls is the order of the text.
 */
#include "graph/description/ontology_section.hpp"

#include <algorithm>

#include "graph/description/xml_text.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/operators/schema/show_ontology.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::description {
namespace {

using ClassMap = std::map<std::string, ontology::ClassDecl, std::less<>>;

// Starts with its own space, so calls can follow the element name or one another directly. Only
// the value is escaped; the name has to be a valid attribute name already.
void append_attribute_escaped(std::string& out, std::string_view name, std::string_view value) {
  out += " " + std::string(name) + "=\"";
  append_xml_escaped(out, value);
  out += "\"";
}

// The level's name, then the per-check overrides in check order.
std::string enforcement_text(ontology::Enforcement level, const ontology::EnforcementOverrides& overrides) {
  std::string text(ontology::enforcement_name(level));
  if (overrides.empty()) return text;
  // The level is set off by a semicolon and the overrides are parted by commas, in the form
  // "level; check=level, check=level".
  text += "; ";
  bool first = true;
  for (const auto& [check, override_level] : overrides) {
    if (!first) text += ", ";
    first = false;
    text += check + "=" + std::string(ontology::enforcement_name(override_level));
  }
  return text;
}

// Shared by classes and relationships. An empty list writes no attribute at all. Types are joined
// as name and type, so age of int and name of string give "age: int, name: string".
void ontology_property_attrs(std::string& out, const std::vector<std::string>& required,
                             const ontology::PropertyTypeDecls& types) {
  if (!required.empty()) {
    std::string joined;
    for (const std::string& name : required) joined += (joined.empty() ? "" : ", ") + name;
    append_attribute_escaped(out, "required_properties", joined);
  }
  if (!types.empty()) {
    std::string joined;
    for (const auto& [name, type] : types) joined += (joined.empty() ? "" : ", ") + name + ": " + type;
    append_attribute_escaped(out, "property_types", joined);
  }
}

// A class is related to a requested name when they are the same, or one is among the other's `is_a` ancestors.
bool related_to_any(const ClassMap& classes, std::string_view name, const std::vector<std::string>& requested) {
  // The name's own ancestors do not depend on the request, so they are fetched once, before the
  // loop. If Dog and Cat both have is_a Animal, asking for Animal keeps Dog through this list, and
  // asking for Dog keeps Animal through the list fetched below, but Cat is not kept for Dog. An
  // empty request relates to nothing.
  const std::vector<std::string> own_ancestors = ontology::ontology_class_ancestors(classes, name);
  for (const std::string& asked : requested) {
    if (asked == name) return true;
    if (std::find(own_ancestors.begin(), own_ancestors.end(), asked) != own_ancestors.end()) return true;
    const std::vector<std::string> asked_ancestors = ontology::ontology_class_ancestors(classes, asked);
    if (std::find(asked_ancestors.begin(), asked_ancestors.end(), name) != asked_ancestors.end()) return true;
  }
  return false;
}

void write_class_line(std::string& out, const dir_graph::DirGraph& graph, const std::string& name,
                      const ontology::ClassDecl& decl) {
  out += "    <class";
  append_attribute_escaped(out, "name", name);
  if (decl.abstract) out += " abstract=\"true\"";
  if (decl.is_a) append_attribute_escaped(out, "is_a", *decl.is_a);
  // A class the type index does not hold gets no count attribute, rather than a count of zero.
  if (const auto view = storage::disk::type_indices_get(graph_type_indices(graph), name)) {
    out += " count=\"" + std::to_string(storage::disk::type_indices_view_len(*view)) + "\"";
  }
  // The remark in brackets becomes part of the attribute's value, so a reader of the output does
  // not get the bare name.
  if (decl.by) append_attribute_escaped(out, "by", *decl.by + " (unenforced discriminator)");
  if (decl.description) append_attribute_escaped(out, "desc", *decl.description);
  ontology_property_attrs(out, decl.required_properties, decl.property_types);
  out += " enforcement=\"" + enforcement_text(decl.enforcement, decl.enforcement_overrides) + "\"/>\n";
}

// A missing bound leaves its side blank: a minimum of 1 alone gives "1..", a maximum of 3 alone
// "..3", and neither gives "..".
std::string cardinality_text(const ontology::CardinalityDecl& cardinality) {
  return (cardinality.min ? std::to_string(*cardinality.min) : "") + ".." +
         (cardinality.max ? std::to_string(*cardinality.max) : "");
}

// Optional parts that are unset and flags that are false are left out, so a missing attribute
// means not declared.
void write_relationship_line(std::string& out, const std::string& name, const ontology::RelationshipDecl& decl) {
  out += "    <relationship";
  append_attribute_escaped(out, "name", name);
  if (decl.domain) append_attribute_escaped(out, "from", *decl.domain);
  if (decl.range) append_attribute_escaped(out, "to", *decl.range);
  if (decl.inverse_name) append_attribute_escaped(out, "inverse", *decl.inverse_name);
  if (decl.required) out += " required=\"true\"";
  if (decl.cardinality) out += " cardinality=\"" + cardinality_text(*decl.cardinality) + "\"";
  if (decl.transitive) out += " transitive=\"true\"";
  // The value carries advice besides the flag: in Cypher, *1.. matches paths of one or more hops.
  if (decl.ancestry) out += " ancestry=\"true (walk with *1..)\"";
  if (decl.symmetric) out += " symmetric=\"true\"";
  ontology_property_attrs(out, decl.required_properties, decl.property_types);
  out += " enforcement=\"" + enforcement_text(decl.enforcement, decl.enforcement_overrides) + "\"";
  if (!decl.exempt.empty()) {
    std::string joined;
    // Groups are parted by semicolons and the names inside one by commas: check a exempting X and
    // Y and check b exempting Z read "a: [X, Y]; b: [Z]".
    for (const auto& [check, exempted] : decl.exempt) {
      if (!joined.empty()) joined += "; ";
      joined += check + ": [";
      for (std::size_t i = 0; i < exempted.size(); ++i) joined += (i > 0 ? ", " : "") + exempted[i];
      joined += "]";
    }
    append_attribute_escaped(out, "exempt", joined);
  }
  if (decl.description) append_attribute_escaped(out, "desc", *decl.description);
  out += "/>\n";
}

}  // namespace

void write_ontology_section(std::string& out, const dir_graph::DirGraph& graph,
                            const std::vector<std::string>* names) {
  const ontology::OntologyStore* store = dir_graph::graph_ontology(graph).get();
  if (store == nullptr || (store->classes.empty() && store->relationships.empty())) return;
  // These totals cover the whole store, so with names given they can exceed the number of lines
  // that follow.
  out += "  <ontology classes=\"" + std::to_string(store->classes.size()) + "\" relationships=\"" +
         std::to_string(store->relationships.size()) + "\" note=\"" + std::string(kOntologyNote) + "\"";
  if (const auto text = languages::cypher::executor::schema_ddl::ontology_enforcement_text(
          static_cast<std::uint8_t>(store->enforcement), store->closed_labels)) {
    append_attribute_escaped(out, "store", *text);
  }
  out += ">\n";
  for (const auto& [name, decl] : store->classes) {
    if (names && !related_to_any(store->classes, name, *names)) continue;
    write_class_line(out, graph, name, decl);
  }
  for (const auto& [name, decl] : store->relationships) {
    // One related end is enough to keep a relationship. One that declares neither domain nor range
    // is listed only when no names are given.
    if (names) {
      const bool listed = (decl.domain && related_to_any(store->classes, *decl.domain, *names)) ||
                          (decl.range && related_to_any(store->classes, *decl.range, *names));
      if (!listed) continue;
    }
    write_relationship_line(out, name, decl);
  }
  out += "  </ontology>\n";
}

}  // namespace tessel::graph::description
