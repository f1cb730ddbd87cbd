/*
 * Turns one class or interface node into records appended to a ParseResult: the type itself, its
 * heritage relations, its methods and, for a class, its fields. A class is read in two passes: the
 * first gathers field types from declarations, constructor parameters and constructor assignments,
 * the second reads the method bodies. Between them the parent name, field types and stated method
 * returns are lent to the shared context, which lets a call through `this.pump` in a method find
 * the type of `pump`. The methods are also gathered in one `inherent` relation, appended last.
 * Both entry points copy the names they still need before moving the type's record into the
 * result.
 */
#include "parsers/typescript/typescript_class_info.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"
#include "parsers/typescript/typescript_declarations.hpp"
#include "parsers/typescript/typescript_function_info.hpp"
#include "parsers/typescript/typescript_local_names.hpp"
#include "parsers/typescript/typescript_readers.hpp"

namespace vantrel::ingest::typescript {
namespace {

// Limit on the text kept of a field's default value, so that a field set to a long literal or a
// whole function does not copy all of it into its record.
constexpr std::size_t kDefaultChars = 100;

// Adds one relation per target, in the order written; an empty list adds nothing, and a target
// named twice gives two relations.
void append_relations(ParseResult& result, std::string_view type_name, std::string_view kind,
                      const std::vector<std::string>& targets) {
  for (const std::string& target : targets) {
    TypeRelation relation;
    relation.type_name = std::string(type_name);
    relation.kind = std::string(kind);
    relation.target = target;
    result.type_relations.push_back(std::move(relation));
  }
}

// The field record of a class member, or none for a member without a plain name (#private, computed, quoted).
std::optional<ParsedField> read_field(TSNode member, const TsContext& context, std::string_view owner) {
  const TsSymbols& k = context.k;
  std::optional<std::string_view> name;
  ParsedField field;
  field.visibility = "private";
  // True only while looking at the child right after the `=` token. It is tested before it is set
  // again at each child, so in `size = 4` the `=` sets it and the next child, `4`, becomes the
  // default.
  bool after_equals = false;
  bool have_default = false;
  for_each_child(member, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (after_equals && !have_default) {
      field.default_value = std::string(utf8_first_chars(node_text(child, context.source), kDefaultChars));
      have_default = true;
    }
    after_equals = kind == k.equals && !ts_node_is_named(child);
    if (kind == k.identifier || kind == k.property_identifier) {
      // The first identifier wins, because an initializer can be one too: `size = limit` is named
      // `size`, and `limit` is only its default.
      if (!name) name = node_text(child, context.source);
    } else if (kind == k.type_annotation) {
      field.type = annotation_text(child, context);
    } else if (kind == k.accessibility_modifier) {
      field.visibility = std::string(node_text(child, context.source));
    }
  });
  if (!name) return std::nullopt;
  field.name = std::string(*name);
  field.qualified_name = std::string(owner) + "." + field.name;
  field.owner = std::string(owner);
  field.file_path = std::string(context.file_path);
  field.line_number = ts_node_start_point(member).row + 1;
  return field;
}

// The type a field declaration states (its annotation) or its initializer has by its form (`new Map()`).
std::optional<std::string> stated_field_type(TSNode member, const TsContext& context, const LocalNames& reader) {
  const TsSymbols& k = context.k;
  // An annotation decides alone: if its type cannot be stated, the initializer is not tried. The
  // type itself is the annotation's first named child, which leaves out the colon.
  if (const TSNode annotation = first_child_of(member, k.type_annotation);
      !ts_node_is_null(annotation) && ts_node_named_child_count(annotation) > 0) {
    return reader.stated_type(ts_node_named_child(annotation, 0), context);
  }
  // Constructor parameters come through here as well; their default value is looked up under the
  // same field as a class field's initializer.
  const TSNode value = ts_node_child_by_field_id(member, k.field_value);
  return ts_node_is_null(value) ? std::nullopt : value_type(value, context);
}

// The fields a constructor's parameter properties declare (`constructor(private spare: Engine)`,
// `readonly pump = new Pump()`): a parameter with an accessibility modifier or `readonly` is a field of the class,
// of the type its annotation states or its default value has by its form. A plain parameter is no field.
void add_parameter_property_types(TSNode class_body, const TsContext& context, const LocalNames& reader,
                                  std::vector<std::pair<std::string, std::string>>& field_types) {
  const TsSymbols& k = context.k;
  for_each_child(class_body, [&](TSNode member) {
    if (!is_kind(member, k.method_definition) || typescript_node_name(member, context) != "constructor") return;
    const TSNode parameters = first_child_of(member, k.formal_parameters);
    if (ts_node_is_null(parameters)) return;
    for_each_child(parameters, [&](TSNode parameter) {
      if (!is_kind(parameter, k.required_parameter) && !is_kind(parameter, k.optional_parameter)) return;
      bool property = false;
      for_each_child(parameter, [&](TSNode part) {
        // The accessibility modifier is a node kind of its own, while `readonly` is an unnamed
        // token and has to be recognised by its text.
        property = property || is_kind(part, k.accessibility_modifier) ||
                   (!ts_node_is_named(part) && node_text(part, context.source) == "readonly");
      });
      const TSNode pattern = ts_node_child_by_field_id(parameter, k.field_pattern);
      // A destructuring pattern has no single name a field could take, so only a plain identifier
      // goes on.
      if (!property || ts_node_is_null(pattern) || !is_kind(pattern, k.identifier)) return;
      std::string name(node_text(pattern, context.source));
      // A type already found for that name stays, since the field declarations were read first.
      if (std::any_of(field_types.begin(), field_types.end(), [&name](const auto& f) { return f.first == name; })) {
        return;
      }
      // A parameter property without a known type adds no entry, which leaves the name open to
      // add_constructor_field_types.
      if (std::optional<std::string> type = stated_field_type(parameter, context, reader)) {
        field_types.emplace_back(std::move(name), std::move(*type));
      }
    });
  });
}

// The fields a constructor assigns in its own statements (`this.deps = new Set()`, the way a JavaScript class
// declares its fields) that the class body does not declare, with the type the assigned value has by its form.
// A field assigned values of two types, or one whose type is unknown, gets none.
void add_constructor_field_types(TSNode class_body, const TsContext& context,
                                 std::vector<std::pair<std::string, std::string>>& field_types) {
  const TsSymbols& k = context.k;
  // Marks where the entries of the earlier passes end; those take precedence over anything
  // assigned in the constructor. The list holds only fields with a known type, so a field declared
  // as a bare `deps;` can still get its type from `this.deps = new Set()`.
  const std::size_t declared = field_types.size();
  std::vector<std::pair<std::string, std::string>> assigned;
  for_each_child(class_body, [&](TSNode member) {
    if (!is_kind(member, k.method_definition) || typescript_node_name(member, context) != "constructor") return;
    const TSNode body = ts_node_child_by_field_id(member, k.field_body);
    if (ts_node_is_null(body)) return;
    for_each_child(body, [&](TSNode statement) {
      // Only the constructor's direct statements are read: an assignment inside an `if` or a loop
      // neither gives a type nor rules one out.
      if (!is_kind(statement, k.expression_statement) || ts_node_named_child_count(statement) == 0) return;
      const TSNode assignment = ts_node_named_child(statement, 0);
      if (!is_kind(assignment, k.assignment_expression)) return;
      const TSNode left = ts_node_child_by_field_id(assignment, k.field_left);
      if (ts_node_is_null(left) || !is_kind(left, k.member_expression)) return;
      const TSNode object = ts_node_child_by_field_id(left, k.field_object);
      const TSNode property = ts_node_child_by_field_id(left, k.field_property);
      // The object has to be `this` itself. In `this.a.b = x` the object is `this.a`, so the
      // assignment says nothing about a field of this class.
      if (ts_node_is_null(object) || !is_kind(object, k.this_) || ts_node_is_null(property)) return;
      const TSNode value = ts_node_child_by_field_id(assignment, k.field_right);
      // An unknown type is kept as an empty string rather than dropped, so that it counts against
      // the other assignments to the same field in the check below.
      std::string type = ts_node_is_null(value) ? std::string() : value_type(value, context).value_or("");
      assigned.emplace_back(std::string(node_text(property, context.source)), std::move(type));
    });
  });
  for (const auto& [name, type] : assigned) {
    const auto same_name = [&name](const auto& field) { return field.first == name; };
    if (std::any_of(field_types.begin(), field_types.begin() + static_cast<std::ptrdiff_t>(declared), same_name)) {
      continue;
    }
    // All assignments to the name must agree. `Set` and `Set` give `Set`; `Set` and `Map`, or
    // `Set` and an unknown type, give nothing.
    const bool known = !type.empty() && std::all_of(assigned.begin(), assigned.end(), [&](const auto& other) {
      return other.first != name || other.second == type;
    });
    // A field assigned the same type twice passes the check above both times; looking through the
    // whole list again keeps it to one entry.
    if (known && std::none_of(field_types.begin(), field_types.end(), same_name)) field_types.emplace_back(name, type);
  }
}

// A heritage name without its type arguments and namespace: `ns.Base<T>` is Base.
std::string simple_type_name(std::string_view written) {
  // The type arguments must go before the namespace, because they may contain dots: in
  // `Base<ns.T>`, cutting at the last dot first would leave `T>`. Without a `<`, find returns npos
  // and substr keeps the whole text.
  written = written.substr(0, written.find('<'));
  if (const std::size_t dot = written.rfind('.'); dot != std::string_view::npos) written.remove_prefix(dot + 1);
  return std::string(trim_unicode_space(written));
}

// The inherent relation of a type, filled as its methods are recorded.
TypeRelation inherent_relation(std::string_view qualified_name) {
  // Names no target. The callers append the relation only if it has gathered a method.
  TypeRelation relation;
  relation.type_name = std::string(qualified_name);
  relation.kind = "inherent";
  return relation;
}

// A class field initialised with a function value (`handle = () => { ... }`): a method in all but syntax.
struct FieldFunction {
  std::string name;
  std::string visibility;
  // The function node inside any wrapping expression. It is a handle into the syntax tree, usable
  // only while that tree exists.
  TSNode value;
};

// Gives none for a member that is no field, has no initializer, is initialised with something
// other than a function, or has no name read_field can give.
std::optional<FieldFunction> field_function_of(TSNode member, const TsContext& context) {
  const TsSymbols& k = context.k;
  if (!is_kind(member, k.public_field_definition) && !is_kind(member, k.field_definition)) return std::nullopt;
  const TSNode raw_value = ts_node_child_by_field_id(member, k.field_value);
  if (ts_node_is_null(raw_value)) return std::nullopt;
  const TSNode value = unwrap_expression(raw_value, k);
  if (!is_function_value(value, k)) return std::nullopt;
  // The owner is left empty because only the name and visibility are taken from this record; its
  // qualified name is dropped.
  std::optional<ParsedField> field = read_field(member, context, {});
  if (!field) return std::nullopt;
  return FieldFunction{std::move(field->name), std::move(field->visibility), value};
}

// The record built from a field's function value takes the field's name and visibility.
void name_field_method(ParsedFunction& method, const FieldFunction& field, std::string_view class_qualified_name) {
  method.name = field.name;
  method.qualified_name = std::string(class_qualified_name) + "." + field.name;
  method.visibility = field.visibility;
  // A call `this.handle()` is recorded with the target `handle`, without the `this`, so comparing
  // targets with the field's name finds it.
  method.is_recursive = std::any_of(method.calls.begin(), method.calls.end(),
                                    [&](const CallSite& call) { return call.target == field.name; });
}

}  // namespace

void typescript_class_info(TSNode node, TsContext& context, ParseResult& result) {
  const TsSymbols& k = context.k;
  ParsedClass record;
  record.name = std::string(typescript_node_name(node, context));
  record.qualified_name = std::string(context.module) + "." + record.name;
  record.kind = "class";
  record.visibility = std::string(typescript_visibility(node, context));
  record.file_path = std::string(context.file_path);
  record.line_number = ts_node_start_point(node).row + 1;
  record.end_line = ts_node_end_point(node).row + 1;
  record.docstring = jsdoc_docstring(node, context);
  HeritageNames heritage = heritage_names(node, context);
  record.bases = heritage.extends;
  if (auto type_parameters = child_text_unbracketed(node, context.source, "type_parameters")) {
    record.type_parameters = std::string(*type_parameters);
  }
  if (std::vector<std::string> decorators = preceding_decorators(node, context); !decorators.empty()) {
    record.extra.set_texts("decorators", std::move(decorators));
  }
  // Copies, because the record is moved into the result next while both names are needed to the
  // end of the function.
  const std::string name = record.name;
  const std::string qualified_name = record.qualified_name;
  result.classes.push_back(std::move(record));
  // The relations name the class by its qualified name: two modules may each define a type of that simple name
  // (a class in one API version, an interface in the next), and the simple name cannot say which one extends.
  append_relations(result, qualified_name, "extends", heritage.extends);
  append_relations(result, qualified_name, "implements", heritage.implements);

  const TSNode body = typescript_body(node, k);
  // Without a body the class record and its heritage relations still stand; there are just no
  // fields or methods to add.
  if (ts_node_is_null(body)) return;
  // Holds the type parameters in scope at the class and no local names; it serves only to read the
  // types that annotations state.
  const LocalNames type_reader(enclosing_type_parameters(node, context));
  std::vector<std::pair<std::string, std::string>> field_types;
  for_each_child(body, [&](TSNode member) {
    if (!is_kind(member, k.public_field_definition) && !is_kind(member, k.field_definition)) return;
    if (std::optional<ParsedField> field = read_field(member, context, qualified_name)) {
      if (std::optional<std::string> type = stated_field_type(member, context, type_reader)) {
        // The name is copied here because the whole field is moved into the result just below. A
        // field holding a function is recorded as a field in this pass and as a method in the
        // next.
        field_types.emplace_back(field->name, std::move(*type));
      }
      result.fields.push_back(std::move(*field));
    }
  });
  // The order of these two calls sets the precedence: a declared field's type beats a parameter
  // property's, and both beat a constructor assignment.
  add_parameter_property_types(body, context, type_reader, field_types);
  add_constructor_field_types(body, context, field_types);

  TypeRelation inherent = inherent_relation(qualified_name);
  const std::string parent = heritage.extends.empty() ? std::string() : simple_type_name(heritage.extends.front());
  // The outer values are kept and put back at the end, so that a caller already working inside
  // another class finds its own parent, fields and returns again.
  const std::string_view outer_parent = context.class_parent;
  const auto* outer_field_types = context.class_field_types;
  const auto* outer_method_returns = context.class_method_returns;
  const std::vector<std::pair<std::string, std::string>> method_returns = stated_returns(body, context);
  // From here the context refers to locals of this call. They must outlive the loop below, and a
  // return added before the values are restored would leave the context pointing at destroyed
  // objects.
  context.class_parent = parent;
  context.class_field_types = &field_types;
  context.class_method_returns = &method_returns;
  for_each_child(body, [&](TSNode member) {
    const bool method_member = is_kind(member, k.method_definition) || is_kind(member, k.function_declaration);
    const std::optional<FieldFunction> field_function = method_member ? std::nullopt : field_function_of(member, context);
    if (!method_member && !field_function) return;
    const TSNode definition = method_member ? member : field_function->value;
    const std::string method_name(method_member ? typescript_member_name(member, context) : field_function->name);
    std::vector<ParsedFunction> nested;
    NodeIds skip;
    // Nested declarations are gathered before the method itself, since their nodes form the `skip`
    // list that keeps their calls from being counted as the method's. `open` lasts only for this
    // block. If the definition is not entered, both lists stay empty and the method is still
    // recorded.
    if (const OpenDefinition open(context, definition); open.entered()) {
      skip = nested_declarations(definition, context, std::vector<std::string>{name, method_name}, 1, nested);
    }
    ParsedFunction method = typescript_function_info(definition, context, true, name, skip);
    // Has to come before the copy below, so that the relation and the function list hold the same
    // name and visibility.
    if (field_function) name_field_method(method, *field_function, qualified_name);
    // Copied here and moved on the next line; the other way round, the relation would receive a
    // moved-from record.
    inherent.methods.push_back(method);
    result.functions.push_back(std::move(method));
    result.functions.insert(result.functions.end(), std::make_move_iterator(nested.begin()),
                            std::make_move_iterator(nested.end()));
  });
  context.class_parent = outer_parent;
  context.class_field_types = outer_field_types;
  context.class_method_returns = outer_method_returns;
  if (!inherent.methods.empty()) result.type_relations.push_back(std::move(inherent));
}

// Unlike a class, an interface lends nothing to the context and yields no field records; its
// properties are passed over, even one of function type such as `run: () => void`.
void typescript_interface_info(TSNode node, TsContext& context, ParseResult& result) {
  const TsSymbols& k = context.k;
  ParsedInterface record;
  record.name = std::string(typescript_node_name(node, context));
  record.qualified_name = std::string(context.module) + "." + record.name;
  record.kind = "interface";
  record.visibility = std::string(typescript_visibility(node, context));
  record.file_path = std::string(context.file_path);
  record.line_number = ts_node_start_point(node).row + 1;
  record.end_line = ts_node_end_point(node).row + 1;
  record.docstring = jsdoc_docstring(node, context);
  if (auto type_parameters = child_text_unbracketed(node, context.source, "type_parameters")) {
    record.type_parameters = std::string(*type_parameters);
  }
  const std::string name = record.name;
  const std::string qualified_name = record.qualified_name;
  result.interfaces.push_back(std::move(record));
  append_relations(result, qualified_name, "extends", heritage_names(node, context).extends);

  TypeRelation inherent = inherent_relation(qualified_name);
  for_each_child(node, [&](TSNode child) {
    // The body is accepted under either of two node kinds; other children, such as the name and
    // the heritage clause, are skipped.
    if (!is_kind(child, k.object_type) && !is_kind(child, k.interface_body)) return;
    for_each_child(child, [&](TSNode member) {
      if (!is_kind(member, k.method_signature) && !is_kind(member, k.method_definition)) return;
      // The `skip` list is empty because no nested declarations are gathered for interface
      // members.
      ParsedFunction method = typescript_function_info(member, context, true, name, {});
      inherent.methods.push_back(method);
      result.functions.push_back(std::move(method));
    });
  });
  if (!inherent.methods.empty()) result.type_relations.push_back(std::move(inherent));
}

}  // namespace vantrel::ingest::typescript
