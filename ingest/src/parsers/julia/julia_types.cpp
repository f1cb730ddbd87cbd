/*
 * Records Julia's abstract types and structs. Both entry points parse the type head into views of
 * the source, build the class record from it with `type_record` and end in `push_type`, which also
 * adds the relation to the supertype. For a struct the members are read in between: fields go to
 * `result.fields` and inner constructors to `result.functions`, so both are in place before the
 * class record. A definition whose head cannot be read adds nothing.
 */
#include "parsers/julia/julia_types.hpp"

#include <utility>
#include <vector>

#include "parsers/julia/julia_functions.hpp"
#include "parsers/julia/julia_syntax.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::julia {
namespace {

// The name and declared type of `x` or `x::T`; none for other shapes.
struct NameAndType {
  std::string_view name;
  std::optional<std::string_view> type;
};
std::optional<NameAndType> field_target(const JuliaSymbols& k, TSNode node, std::string_view source) {
  if (is_kind(node, k.identifier)) return NameAndType{node_text(node, source), std::nullopt};
  if (!is_kind(node, k.typed_expression)) return std::nullopt;
  NameAndType target;
  const TSNode name = julia_named_child(node, 0);
  const TSNode type = julia_named_child(node, 1);
  // A name that is not there stays empty, and `julia_struct_info` drops such a target.
  if (!ts_node_is_null(name)) target.name = node_text(name, source);
  if (!ts_node_is_null(type)) target.type = node_text(type, source);
  return target;
}

// Fills what both kinds of type share. The head's views are copied into strings, so the record
// does not depend on the source text.
ParsedClass type_record(const JuliaContext& context, TSNode definition, TSNode previous, std::string_view module,
                        const JuliaTypeHead& head, const char* kind) {
  ParsedClass record;
  record.name = std::string(head.name);
  record.qualified_name = julia_qualified_name(module, head.name);
  record.kind = kind;
  record.visibility = julia_visibility(head.name);
  record.file_path = std::string(context.file_path);
  if (head.supertype) record.bases.emplace_back(*head.supertype);
  record.docstring = julia_docstring(context.k, definition, previous, context.source);
  if (head.type_parameters) record.type_parameters = std::string(*head.type_parameters);
  record.line_number = ts_node_start_point(definition).row + 1;
  record.end_line = ts_node_end_point(definition).row + 1;
  return record;
}

// Stores the record and, when there is a supertype, one "extends" relation. The relation takes its
// name from `head` because the record has already been moved. The target is the supertype as
// written, without its parameters and not resolved to a module.
void push_type(JuliaContext& context, ParsedClass record, const JuliaTypeHead& head) {
  context.result.classes.push_back(std::move(record));
  if (!head.supertype) return;
  TypeRelation relation;
  relation.type_name = std::string(head.name);
  relation.kind = "extends";
  relation.target = std::string(*head.supertype);
  context.result.type_relations.push_back(std::move(relation));
}

std::optional<JuliaTypeHead> head_of(const JuliaContext& context, TSNode definition) {
  const TSNode type_head = julia_child_of_kind(definition, context.k.type_head);
  if (ts_node_is_null(type_head)) return std::nullopt;
  return parse_julia_type_head(context.k, type_head, context.source);
}

// What a member written under macros (`@inline Base.@propagate_inbounds Foo(x) = ...`) holds: the one argument
// of the innermost macro call; the member itself when it is no macro call or a macro takes other than one.
TSNode macro_wrapped_definition(const JuliaSymbols& k, TSNode member) {
  TSNode current = member;
  while (is_kind(current, k.macrocall_expression)) {
    const TSNode arguments = julia_child_of_kind(current, k.macro_argument_list);
    // Gives back the whole member, even after some macros were peeled: in `@a @b x y` the inner
    // call has two arguments, so the result is the full `@a` call.
    if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1) return member;
    current = ts_node_named_child(arguments, 0);
  }
  return current;
}

}  // namespace

// Reads `Foo{T} <: Bar{T}` from the right: the last child `Bar{T}` is cut to Bar, then the first
// child `Foo{T}` gives the name Foo and the parameters {T}. The views point into `source`.
std::optional<JuliaTypeHead> parse_julia_type_head(const JuliaSymbols& k, TSNode type_head, std::string_view source) {
  TSNode head = julia_named_child(type_head, 0);
  if (ts_node_is_null(head)) return std::nullopt;
  JuliaTypeHead parsed;
  if (is_kind(head, k.binary_expression)) {
    const TSNode super = julia_last_named_child(head);
    if (ts_node_is_null(super)) return std::nullopt;
    std::string_view text = node_text(super, source);
    // Without a brace `find` gives npos and `substr` keeps the whole text.
    text = trim_unicode_space(text.substr(0, text.find('{')));
    if (!text.empty()) parsed.supertype = text;
    // From here on `head` is the left side alone, so the code below serves types with and without
    // a supertype.
    head = julia_named_child(head, 0);
    if (ts_node_is_null(head)) return std::nullopt;
  }
  if (is_kind(head, k.identifier)) {
    parsed.name = node_text(head, source);
  } else if (is_kind(head, k.parametrized_type_expression)) {
    const TSNode name = julia_named_child(head, 0);
    if (ts_node_is_null(name)) return std::nullopt;
    parsed.name = node_text(name, source);
    const TSNode parameters = julia_named_child(head, 1);
    if (!ts_node_is_null(parameters)) parsed.type_parameters = node_text(parameters, source);
  } else {
    // A name of any other shape, such as an interpolated one, gives no head, and the type is left
    // out.
    return std::nullopt;
  }
  return parsed;
}

void julia_abstract_info(JuliaContext& context, TSNode definition, TSNode previous, std::string_view module) {
  const std::optional<JuliaTypeHead> head = head_of(context, definition);
  if (!head) return;
  push_type(context, type_record(context, definition, previous, module, *head, "abstract_type"), *head);
}

void julia_struct_info(JuliaContext& context, TSNode definition, TSNode previous, std::string_view module) {
  const JuliaSymbols& k = context.k;
  // Looked up here rather than through `head_of`, because the node itself is needed below to tell
  // where the members start.
  const TSNode type_head = julia_child_of_kind(definition, k.type_head);
  if (ts_node_is_null(type_head)) return;
  const std::optional<JuliaTypeHead> head = parse_julia_type_head(k, type_head, context.source);
  if (!head) return;
  ParsedClass record = type_record(context, definition, previous, module, *head, "struct");

  bool is_mutable = false;
  for_each_child(definition, [&](TSNode child) {
    // `mutable` is a bare token, not a named node, so it is looked for among the unnamed children.
    // The flag is set only for mutable structs; others carry none.
    is_mutable = is_mutable || (!ts_node_is_named(child) && ts_node_symbol(child) == k.mutable_keyword);
  });
  if (is_mutable) record.extra.set_flag("is_mutable", true);

  TSNode previous_member{};
  for (TSNode member : julia_nodes_after(definition, type_head)) {
    // Swapped at the top, so that each `continue` below still leaves this member as the next one's
    // predecessor. `before` is the sibling of the member as a whole, so a docstring above `@inline
    // Foo(x) = new(x)` is found though the constructor lies inside the macro call.
    const TSNode before = std::exchange(previous_member, member);
    std::optional<NameAndType> target;
    std::optional<std::string> default_value;
    const TSNode wrapped = macro_wrapped_definition(k, member);
    if (is_kind(wrapped, k.function_definition) ||
        (is_kind(wrapped, k.assignment) && is_short_function_definition(k, wrapped))) {
      // An inner constructor, in either form and under any macros (`@inline`): a method of the module like an
      // outer one.
      if (auto constructor = julia_function_info(k, wrapped, before, context.source, module, context.file_path)) {
        context.result.functions.push_back(std::move(*constructor));
      }
      // Leaves even when no function record came back; otherwise `Foo(x) = new(x)`, an assignment
      // too, would go on to the field code.
      continue;
    }
    // A field with a default: `n::Int = 3` gives the name n, the type Int and the default 3.
    if (is_kind(member, k.assignment)) {
      const TSNode lhs = julia_named_child(member, 0);
      if (ts_node_is_null(lhs)) continue;
      const TSNode value = julia_last_named_child(member);
      // As for constants, the left side itself or an operator is no value, and the field then has
      // no default.
      if (!ts_node_eq(value, lhs) && !is_kind(value, k.operator_)) {
        default_value = julia_value_preview(node_text(value, context.source));
      }
      target = field_target(k, lhs, context.source);
    } else {
      target = field_target(k, member, context.source);
    }
    // Members of other shapes, docstrings among them, end here.
    if (!target || target->name.empty()) continue;
    ParsedField field;
    field.name = std::string(target->name);
    // Field x of `M.Point` becomes `M.Point.x`. The owner below is the same string as the class
    // record's qualified name, which ties the two records together.
    field.qualified_name = record.qualified_name + "." + field.name;
    field.owner = record.qualified_name;
    field.visibility = julia_visibility(target->name);
    field.file_path = std::string(context.file_path);
    if (target->type) field.type = std::string(*target->type);
    field.default_value = std::move(default_value);
    field.line_number = ts_node_start_point(member).row + 1;
    context.result.fields.push_back(std::move(field));
  }
  // Moved only now, since the loop reads `record.qualified_name` for each field.
  push_type(context, std::move(record), *head);
}

}  // namespace vantrel::ingest::julia
