/*
 * Finds conditions whose outcome the declared type of a property already settles, and words a
 * message for each. predicate_type_notes walks a condition and hands its comparisons, IN tests and
 * string predicates to the note functions. These look up the property's type class through
 * typed_read, set it against the class of the other side, and stay silent as soon as a type, class
 * or value is unknown. Messages go through add_type_finding_once, which relies on the `added` set
 * and `out` list that the context lends to every call.
 */
#include "graph/languages/cypher/semantic/declared_type_findings.hpp"

#include <algorithm>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/languages/cypher/semantic/property_references.hpp"
#include "graph/schema/declared_type_class.hpp"
#include "graph/schema/schema_definition.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

using datatypes::Value;
using datatypes::ValueKind;
using schema::DeclaredTypeClass;

// Empty when the declared type belongs to no known class; typed_read then gives no read, and so no
// finding is made.
std::optional<DeclaredTypeClass> class_of(const DeclaredPropertyType& declared) {
  if (const auto* type = std::get_if<schema::PropertyType>(&declared.type)) return schema::declared_type_class(*type);
  return schema::declared_type_class(std::get<std::string>(declared.type));
}

// Texts and date-times are not told apart at plan time: a text may spell the date it is compared with.
bool text_meets_date(DeclaredTypeClass a, DeclaredTypeClass b) {
  // Both orders are tested, so callers may pass the two classes either way round.
  return (a == DeclaredTypeClass::String && b == DeclaredTypeClass::DateTime) ||
         (a == DeclaredTypeClass::DateTime && b == DeclaredTypeClass::String);
}

// A read `v.p` with a declared type of a known class.
struct TypedRead {
  // Points into the expression examined, so a TypedRead must not outlive it.
  const expr::PropertyAccess* access = nullptr;
  DeclaredPropertyType declared;
  DeclaredTypeClass type_class = DeclaredTypeClass::Numeric;
};

// Only a bare `v.p` qualifies: `n.age + 1` gives nothing, even when `age` has a declared type.
std::optional<TypedRead> typed_read(const TypeFindingContext& context, const Expression& e) {
  const auto* access = e.as<expr::PropertyAccess>();
  if (access == nullptr) return std::nullopt;
  auto declared = declared_property_type_of(context.graph, context.labels, access->variable, access->property);
  if (!declared) return std::nullopt;
  const auto type_class = class_of(*declared);
  if (!type_class) return std::nullopt;
  return TypedRead{access, std::move(*declared), *type_class};
}

// An INTEGER constraint on Person.age reads "Person.age (declared INTEGER)".
std::string read_text(const TypedRead& read) {
  return read.declared.label + "." + read.access->property + " (" + read.declared.shown() + ")";
}

// A text as the message quotes it: whole, or its first 40 characters and an ellipsis.
std::string quoted_text(const std::string& text) {
  // Counts UTF-8 characters, not bytes, so the cut never splits one. With 39 ASCII letters, then a
  // two-byte letter, then `x`, the loop stops at byte 41 of 42 and keeps the two-byte letter
  // whole. A text of exactly 40 characters ends with `at` equal to the size and is quoted without
  // an ellipsis.
  std::size_t at = 0;
  for (int characters = 0; at < text.size() && characters < 40; ++characters) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte of a UTF-8 sequence tells its length, so `at` moves from one character start
    // to the next.
    at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  if (at >= text.size()) return "'" + text + "'";
  return "'" + text.substr(0, at) + "\u2026'";
}

std::string value_text(const Value& value) {
  return value.is(ValueKind::String) ? quoted_text(value.as_string()) : datatypes::value_display(value);
}

// The value side of a comparison known at plan time, with the words that describe it.
struct ComparedValue {
  Value value;
  std::string described;
};

// Only a literal or a supplied parameter has a value before rows are read. Anything else, a
// parameter absent from the map included, gives nothing, and the comparison goes without a
// finding.
std::optional<ComparedValue> compared_value(const TypeFindingContext& context, const Expression& e) {
  if (const auto* literal = e.as<expr::Literal>()) {
    const Value& v = literal->value;
    return ComparedValue{v, "a " + std::string(schema::value_kind_type_name(v.kind())) + " literal " + value_text(v)};
  }
  if (const auto* parameter = e.as<expr::Parameter>()) {
    const auto it = context.params.find(parameter->name);
    if (it == context.params.end()) return std::nullopt;
    const Value& v = it->second;
    return ComparedValue{v, "a " + std::string(schema::value_kind_type_name(v.kind())) + " parameter $" +
                                parameter->name + " (" + value_text(v) + ")"};
  }
  return std::nullopt;
}

bool is_constant(const Expression& e) { return e.as<expr::Literal>() != nullptr || e.as<expr::Parameter>() != nullptr; }

// A finding needs every item to be a literal of a known class that differs from the property's.
// One item that might match ends the search: for a numeric property, ['a', 'b'] is reported but
// ['a', 3] is not. An empty list returns early, since the loop would otherwise finish without an
// objection and report it.
void in_type_note(TypeFindingContext& context, const pred::In& in) {
  const auto read = typed_read(context, *in.expr);
  if (!read || in.list.empty()) return;
  for (const Expression& item : in.list) {
    const auto* literal = item.as<expr::Literal>();
    if (literal == nullptr) return;
    const auto item_class = schema::declared_type_class(literal->value.kind());
    if (!item_class || *item_class == read->type_class || text_meets_date(*item_class, read->type_class)) return;
  }
  add_type_finding_once(context,
                        std::string(context.clause_label) + " tests " + read_text(*read) +
                            " with IN against a list holding no " + read->declared.bare_name() +
                            " value \u2014 cross-type values are never equal, so this filters out every row.",
                        read->declared.from_constraint());
}

}  // namespace

std::string DeclaredPropertyType::bare_name() const {
  if (const auto* t = std::get_if<schema::PropertyType>(&type)) return std::string(schema::property_type_name(*t));
  return std::get<std::string>(type);
}

std::string DeclaredPropertyType::shown() const {
  return (from_constraint() ? "declared " : "schema-defined ") + bare_name();
}

std::optional<DeclaredPropertyType> declared_property_type_of(const dir_graph::DirGraph& graph,
                                                              const VariableLabels& labels, std::string_view variable,
                                                              std::string_view property) {
  // Tested before any lookup, so a constraint or schema field on one of these four names is not
  // consulted.
  if (property == "title" || property == "name" || property == "type" || property == "id") return std::nullopt;
  const auto found = labels.find(variable);
  if (found == labels.end()) return std::nullopt;
  const std::string_view label = found->second;
  if (property_is_undeclared(graph, label, property)) return std::nullopt;
  const dir_graph::GraphCatalogue& catalogue = dir_graph::graph_catalogue(graph);
  // The constraint is asked first and wins: when the node schema also types the property, the
  // finding is still a hard one.
  if (const auto type =
          schema::property_type_constraint_for(catalogue.ddl_property_type_constraints(), label, property))
    return DeclaredPropertyType{std::string(label), *type};
  const auto& definition = catalogue.schema_definition();
  if (!definition) return std::nullopt;
  const auto node_schema = definition->node_schemas.find(label);
  if (node_schema == definition->node_schemas.end()) return std::nullopt;
  const auto field = node_schema->second.field_types.find(property);
  if (field == node_schema->second.field_types.end()) return std::nullopt;
  return DeclaredPropertyType{std::string(label), field->second};
}

// `subject` names what a row must have for the claim to hold, since comparing a missing property
// gives null, not true or false. The ordering text needs no such limit, as null drops the row in
// either case. The default text suits an inequality: `n.age <> 'x'` on an INTEGER property is true
// wherever `age` exists. comparison_type_note takes RegexMatch out beforehand, and a new operator
// would need its own case here.
std::string cross_type_comparison_warning(ComparisonOp op, std::string_view subject) {
  switch (op) {
    case ComparisonOp::LessThan:
    case ComparisonOp::LessThanEq:
    case ComparisonOp::GreaterThan:
    case ComparisonOp::GreaterThanEq:
      return "a cross-type ordering comparison is null in openCypher, so this filters out every row.";
    case ComparisonOp::Equals:
      return "cross-type values are never equal, so this filters out every row that has " + std::string(subject) + ".";
    default: return "this matches every row that has " + std::string(subject) + " (cross-type values are never equal).";
  }
}

// The text alone is the key, so a repeated message is dropped whatever its `hard` says. The set
// takes a copy, which leaves `message` free to be moved into the finding.
void add_type_finding_once(TypeFindingContext& context, std::string message, bool hard) {
  if (!context.added.insert(message).second) return;
  context.out.push_back(TypeFinding{std::move(message), hard});
}

// Dates get no exception here, unlike in comparisons: CONTAINS on a DATE property is reported,
// because the property itself has to be a text.
void declared_type_note(TypeFindingContext& context, const Expression& e, std::string_view op) {
  const auto read = typed_read(context, e);
  if (!read || read->type_class == DeclaredTypeClass::String) return;
  add_type_finding_once(context,
                        std::string(context.clause_label) + " applies " + std::string(op) + " to " + read_text(*read) +
                            " \u2014 string predicates only match STRING values, so this filters out every row.",
                        read->declared.from_constraint());
}

void comparison_type_note(TypeFindingContext& context, const Expression& left, ComparisonOp op,
                          const Expression& right) {
  // Only the left side is checked, as the value that must be a text; the pattern on the right is
  // not looked at.
  if (op == ComparisonOp::RegexMatch) {
    declared_type_note(context, left, "=~");
    return;
  }
  // Puts the property first, so `5 < n.age` is examined as `n.age` against 5. The operator is not
  // mirrored, which is harmless because the message is the same for all four orderings and
  // equality is symmetric.
  const bool swap = is_constant(left) && right.as<expr::PropertyAccess>() != nullptr;
  const Expression& subject = swap ? right : left;
  const Expression& other = swap ? left : right;
  const auto read = typed_read(context, subject);
  if (!read) return;
  // Two properties are compared by declared class alone, with no value at hand. If the second has
  // no known type, nothing is reported.
  if (other.as<expr::PropertyAccess>() != nullptr) {
    const auto other_read = typed_read(context, other);
    if (!other_read || other_read->type_class == read->type_class ||
        text_meets_date(read->type_class, other_read->type_class))
      return;
    // Hard only if constraints declare both types; one side typed by a node schema makes the whole
    // finding a warning.
    add_type_finding_once(context,
                          std::string(context.clause_label) + " compares " + read_text(*read) + " with " +
                              read_text(*other_read) + " \u2014 " + cross_type_comparison_warning(op, "both properties"),
                          read->declared.from_constraint() && other_read->declared.from_constraint());
    return;
  }
  const auto value = compared_value(context, other);
  if (!value) return;
  // A value whose kind has no declared class proves nothing about the rows, so it ends the check
  // just as a matching class does.
  const auto value_class = schema::declared_type_class(value->value.kind());
  if (!value_class || *value_class == read->type_class || text_meets_date(*value_class, read->type_class)) return;
  add_type_finding_once(context,
                        std::string(context.clause_label) + " compares " + read_text(*read) + " with " +
                            value->described + " \u2014 " + cross_type_comparison_warning(op, "the property"),
                        read->declared.from_constraint());
}

// Left operands are visited before right ones, so findings come out in the order the condition is
// written. A predicate kind without a branch is passed over silently; a new kind needs one here to
// be checked.
void predicate_type_notes(TypeFindingContext& context, const Predicate& predicate) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::Comparison>) {
          comparison_type_note(context, *x.left, x.op, *x.right);
        } else if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or> ||
                             std::is_same_v<T, pred::Xor>) {
          predicate_type_notes(context, *x.left);
          predicate_type_notes(context, *x.right);
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          predicate_type_notes(context, *x.operand);
        } else if constexpr (std::is_same_v<T, pred::In>) {
          in_type_note(context, x);
        } else if constexpr (std::is_same_v<T, pred::StartsWith>) {
          declared_type_note(context, *x.expr, "STARTS WITH");
        } else if constexpr (std::is_same_v<T, pred::EndsWith>) {
          declared_type_note(context, *x.expr, "ENDS WITH");
        } else if constexpr (std::is_same_v<T, pred::Contains>) {
          declared_type_note(context, *x.expr, "CONTAINS");
        }
      },
      predicate.v);
}

// A node schema counts even if it types no field, so true means that a declared type may exist,
// not that a given property has one.
bool graph_declares_property_types(const dir_graph::DirGraph& graph) {
  const dir_graph::GraphCatalogue& catalogue = dir_graph::graph_catalogue(graph);
  const auto& definition = catalogue.schema_definition();
  return !catalogue.ddl_property_type_constraints().empty() ||
         (definition && !definition->node_schemas.empty());
}

}  // namespace tessel::graph::languages::cypher::semantic
