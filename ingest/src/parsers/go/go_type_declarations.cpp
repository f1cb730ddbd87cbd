#include "parsers/go/go_type_declarations.hpp"

#include <optional>
#include <string>
#include <vector>

#include "parsers/go/go_file_facts.hpp"
#include "parsers/go/go_readers.hpp"
#include "parsers/go/go_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::go {
namespace {

// What every record of one declared type shares.
struct TypeHead {
  std::string_view name;
  std::string qualified_name;
  std::optional<std::string> type_parameters;
  std::uint32_t line = 0;
  std::uint32_t end_line = 0;
  const std::optional<std::string>* docstring = nullptr;
};

bool is_declared_type(TSSymbol kind, const GoSymbols& k) {
  return kind == k.map_type || kind == k.slice_type || kind == k.array_type || kind == k.struct_type ||
         kind == k.pointer_type || kind == k.channel_type || kind == k.function_type || kind == k.interface_type ||
         kind == k.qualified_type || kind == k.type_identifier;
}

// The declared type: the first child of a declared-type kind after the name. A generic instantiation or a
// parenthesised type is not one.
TSNode declared_type(TSNode spec) {
  const GoSymbols& k = GoSymbols::get();
  TSNode found{};
  bool passed_name = false;
  for_each_child(spec, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.type_identifier && !passed_name) {
      passed_name = true;
      return true;
    }
    if (!is_declared_type(kind, k)) return true;
    found = child;
    return false;
  });
  return found;
}

// Names and type of one "field_declaration": named fields share the type; an embedded type names the field
// after itself, one leading "*" removed. The first named child other than a name decides the type, so a tag
// after it changes nothing.
void record_fields(TSNode declaration, const TypeHead& owner, GoFileContext& context) {
  const GoSymbols& k = GoSymbols::get();
  std::vector<std::string_view> names;
  std::optional<std::string_view> type;
  for_each_child(declaration, [&](TSNode child) {
    if (is_kind(child, k.field_identifier)) {
      names.push_back(node_text(child, context.source));
    } else if (ts_node_is_named(child) && !is_kind(child, k.comment) && !type) {
      type = node_text(child, context.source);
      if (names.empty()) {
        std::string_view embedded = *type;
        if (embedded.starts_with('*')) embedded.remove_prefix(1);
        names.push_back(embedded);
      }
    }
  });
  for (std::string_view name : names) {
    ParsedField field;
    field.name = std::string(name);
    field.qualified_name.append(owner.qualified_name).append(".").append(name);
    field.owner = owner.qualified_name;
    field.visibility = std::string(go_visibility(name));
    field.file_path = std::string(context.file_path);
    if (type) field.type = std::string(*type);
    field.line_number = start_line(declaration);
    context.result.fields.push_back(std::move(field));
  }
}

// A type or interface record: both carry the same facts of the declared type.
template <typename Record>
Record type_record(const TypeHead& head, std::string_view kind, const GoFileContext& context) {
  Record record;
  record.name = std::string(head.name);
  record.qualified_name = head.qualified_name;
  record.kind = std::string(kind);
  record.visibility = std::string(go_visibility(head.name));
  record.file_path = std::string(context.file_path);
  record.docstring = *head.docstring;
  record.type_parameters = head.type_parameters;
  record.line_number = head.line;
  record.end_line = head.end_line;
  return record;
}

void record_struct(TSNode struct_type, const TypeHead& head, GoFileContext& context) {
  const GoSymbols& k = GoSymbols::get();
  context.result.classes.push_back(type_record<ParsedClass>(head, "struct", context));
  for_each_child(struct_type, [&](TSNode list) {
    if (!is_kind(list, k.field_declaration_list)) return;
    for_each_child(list, [&](TSNode declaration) {
      if (is_kind(declaration, k.field_declaration)) record_fields(declaration, head, context);
    });
  });
}

ParsedFunction interface_method(TSNode method, std::string_view name, const TypeHead& owner,
                                GoFileContext& context) {
  ParsedFunction function;
  function.name = std::string(name);
  function.qualified_name.append(owner.qualified_name).append(".").append(name);
  function.visibility = std::string(go_visibility(name));
  function.signature = std::string(node_text(method, context.source));
  function.file_path = std::string(context.file_path);
  function.line_number = start_line(method);
  function.end_line = end_line(method);
  function.is_method = true;
  return function;
}

void record_interface(TSNode interface_type, const TypeHead& head, GoFileContext& context) {
  const GoSymbols& k = GoSymbols::get();
  context.result.interfaces.push_back(type_record<ParsedInterface>(head, "interface", context));

  TypeRelation relation;
  relation.type_name = head.qualified_name;
  relation.kind = "inherent";
  // Embedded interfaces and type constraints ("type_elem") are no methods.
  for_each_child(interface_type, [&](TSNode child) {
    if (!is_kind(child, k.method_elem)) return;
    const std::optional<std::string_view> name = go_name_child(child, context.source, k.field_identifier);
    if (!name) return;
    ParsedFunction method = interface_method(child, *name, head, context);
    relation.methods.push_back(method);
    context.result.functions.push_back(std::move(method));
  });
  if (!relation.methods.empty()) context.result.type_relations.push_back(std::move(relation));
}

// A defined type over anything but a struct or an interface (`type Celsius float64`, `type HandlerFunc
// func(...)`) carries methods as a struct does, so it is a type record of its own kind beside the structs: the
// owner its methods name is then a node with its file and line.
void record_named_type(const TypeHead& head, GoFileContext& context) {
  context.result.classes.push_back(type_record<ParsedClass>(head, "named_type", context));
}

}  // namespace

void go_type_declaration(TSNode declaration, GoFileContext& context) {
  const GoSymbols& k = GoSymbols::get();
  std::optional<std::optional<std::string>> docstring;  // read once, on the first recorded declared type
  for_each_child(declaration, [&](TSNode spec) {
    if (!is_kind(spec, k.type_spec)) return;
    const std::optional<std::string_view> name = go_name_child(spec, context.source, k.type_identifier);
    if (!name) return;
    const TSNode type = declared_type(spec);
    if (ts_node_is_null(type)) return;
    if (!docstring) docstring = go_doc_comment(declaration, context.source);
    TypeHead head;
    head.name = *name;
    head.qualified_name.append(context.module).append(".").append(*name);
    if (const auto parameters = child_text_unbracketed(spec, context.source, "type_parameter_list")) {
      head.type_parameters = std::string(*parameters);
    }
    head.line = start_line(declaration);
    head.end_line = end_line(declaration);
    head.docstring = &*docstring;
    if (is_kind(type, k.interface_type)) {
      record_interface(type, head, context);
    } else if (is_kind(type, k.struct_type)) {
      record_struct(type, head, context);
    } else {
      record_named_type(head, context);
    }
  });
}

}  // namespace vantrel::ingest::go
