/*
 * Lists the ontology declared on a graph as rows of one fixed set of columns. Rows come in the
 * order store, classes, relationships, and the kind column tells them apart. Each row starts with
 * every column null and then gets the values its kind has, with helpers turning optional texts,
 * lists, type maps and enforcement settings into values.
 */
#include "graph/languages/cypher/executor/operators/schema/show_ontology.hpp"

#include <array>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/ontology/ontology_store.hpp"

namespace tessel::graph::languages::cypher::executor::schema_ddl {
namespace {

using datatypes::Value;
using ontology::Enforcement;

// One set of columns serves all three kinds of row. blank_row binds each name here, and the later
// bindings must use the same spelling to replace those nulls.
constexpr std::array<std::string_view, 11> kColumns{"kind",           "name",        "is_a",        "abstract",
                                                    "domain",         "range",       "required_properties",
                                                    "property_types", "enforcement", "exempt",      "description"};

Value optional_text(const std::optional<std::string>& text) { return text ? Value::string(*text) : Value::null(); }

Value text_list(const std::vector<std::string>& items) {
  Value::List list;
  for (const std::string& item : items) list.push_back(Value::string(item));
  return Value::list(std::move(list));
}

Value type_map(const ontology::PropertyTypeDecls& types) {
  datatypes::PropMap map;
  for (const auto& [property, type] : types) map.insert(property, Value::string(type));
  return Value::map(std::move(map));
}

// The declaration's own level (an empty text for advisory), then its per-check overrides in check order.
std::string declaration_enforcement(Enforcement own, const ontology::EnforcementOverrides& overrides) {
  // A level named L with overrides a at M and b at N reads 'L; a=M, b=N'.
  std::string text = own == Enforcement::Advisory ? "" : std::string(ontology::enforcement_name(own));
  if (overrides.empty()) return text;
  text += "; ";
  bool first = true;
  for (const auto& [check, level] : overrides) {
    if (!first) text += ", ";
    first = false;
    text += check + "=" + std::string(ontology::enforcement_name(level));
  }
  return text;
}

// Gives null when nothing is exempt. Otherwise check c with classes A and B and check d with class
// C read 'c: [A, B]; d: [C]'.
Value exempt_text(const ontology::ExemptClasses& exempt) {
  if (exempt.empty()) return Value::null();
  std::string text;
  for (const auto& [check, classes] : exempt) {
    if (!text.empty()) text += "; ";
    text += check + ": [";
    for (std::size_t i = 0; i < classes.size(); ++i) text += (i == 0 ? "" : ", ") + classes[i];
    text += "]";
  }
  return Value::string(std::move(text));
}

// Binding null everywhere first means a caller sets only the columns that apply to its kind. It
// relies on a later bind_value for the same name taking the place of the earlier one, as kind does
// here.
ResultRow blank_row(std::string_view kind) {
  ResultRow row;
  for (std::string_view column : kColumns) row.bind_value(column, Value::null());
  row.bind_value("kind", Value::string(std::string(kind)));
  return row;
}

}  // namespace

// Levels 1 and 2 are written as warn and error; any other level adds nothing. Level 2 with closed
// labels gives 'closed_labels=true; enforcement=error', and level 0 without them gives no text, so
// show_ontology leaves out the store row.
std::optional<std::string> ontology_enforcement_text(std::uint8_t level, bool closed_labels) {
  std::string text;
  if (closed_labels) text = "closed_labels=true";
  if (level == 1 || level == 2) {
    if (!text.empty()) text += "; ";
    text += level == 1 ? "enforcement=warn" : "enforcement=error";
  }
  if (text.empty()) return std::nullopt;
  return text;
}

ResultSet show_ontology(const dir_graph::DirGraph& graph) {
  ResultSet result;
  result.columns.assign(kColumns.begin(), kColumns.end());
  const ontology::OntologyStore* store = dir_graph::graph_ontology(graph).get();
  // A graph without an ontology gives a result with all its columns and no rows, not an error.
  if (store == nullptr) return result;
  // The cast ties the numeric values of the store's enforcement enum to the levels 1 and 2 tested
  // above, so renumbering that enum would change this text.
  if (auto text = ontology_enforcement_text(static_cast<std::uint8_t>(store->enforcement), store->closed_labels)) {
    ResultRow row = blank_row("store");
    row.bind_value("enforcement", Value::string(std::move(*text)));
    // An empty list and an empty map replace the nulls, so these two columns hold the same types
    // of value in all three kinds of row.
    row.bind_value("required_properties", Value::list({}));
    row.bind_value("property_types", Value::map(datatypes::PropMap{}));
    result.rows.push_back(std::move(row));
  }
  for (const auto& [name, decl] : store->classes) {
    ResultRow row = blank_row("class");
    row.bind_value("name", Value::string(name));
    row.bind_value("is_a", optional_text(decl.is_a));
    // Bound for classes only. Relationship rows keep null here and in is_a, just as class rows
    // keep null in domain, range and exempt.
    row.bind_value("abstract", Value::boolean(decl.abstract));
    row.bind_value("required_properties", text_list(decl.required_properties));
    row.bind_value("property_types", type_map(decl.property_types));
    row.bind_value("enforcement", Value::string(declaration_enforcement(decl.enforcement, decl.enforcement_overrides)));
    row.bind_value("description", optional_text(decl.description));
    result.rows.push_back(std::move(row));
  }
  for (const auto& [name, decl] : store->relationships) {
    ResultRow row = blank_row("relationship");
    row.bind_value("name", Value::string(name));
    // An end of the relationship that the declaration leaves open shows as null.
    row.bind_value("domain", optional_text(decl.domain));
    row.bind_value("range", optional_text(decl.range));
    row.bind_value("required_properties", text_list(decl.required_properties));
    row.bind_value("property_types", type_map(decl.property_types));
    row.bind_value("enforcement", Value::string(declaration_enforcement(decl.enforcement, decl.enforcement_overrides)));
    row.bind_value("exempt", exempt_text(decl.exempt));
    row.bind_value("description", optional_text(decl.description));
    result.rows.push_back(std::move(row));
  }
  return result;
}

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl
