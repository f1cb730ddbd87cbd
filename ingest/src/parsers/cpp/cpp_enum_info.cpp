/*
 * Turns the enum specifiers and typedefs of a syntax tree into records in the context's shared
 * result. Both entry points name the type first, then build a record and hand it to a step that
 * merges repeated mentions by qualified name. A typedef is first searched for a struct, union or
 * enum it introduces, and only when none is recorded does it become an alias constant.
 */
#include "parsers/cpp/cpp_enum_info.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "parsers/cpp/cpp_class_info.hpp"
#include "parsers/cpp/cpp_names.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::cpp {
namespace {

// `lines_from` sets the line range and the doc comment, and need not be the enum specifier: a
// typedef passes itself, since its comment stands before the word `typedef`.
ParsedEnum enum_record(const CppContext& context, TSNode lines_from, std::string_view name, std::string_view scope) {
  ParsedEnum record;
  record.name = std::string(name);
  record.qualified_name.append(scope).append(context.separator()).append(name);
  record.visibility = "public";
  record.file_path = std::string(context.file_path);
  record.docstring = cpp_doc_comment(context.k, previous_named_sibling(context, lines_from), context.source);
  record.line_number = line_of(lines_from);
  record.end_line = end_line_of(lines_from);
  return record;
}

// The text of the typedef's last direct type identifier: `typedef struct {...} vec2;` gives `vec2`.
std::optional<std::string_view> typedef_name(const CppSymbols& k, TSNode node, std::string_view source) {
  std::optional<std::string_view> name;
  for_each_child(node, [&](TSNode child) {
    // Each match overwrites the one before, so `typedef Foo Bar;` sees `Foo`, then `Bar`, and
    // gives `Bar`.
    if (is_kind(child, k.type_identifier)) name = node_text(child, source);
  });
  return name;
}

// Adds an enum record unless the file already holds one of its qualified name: a mention without a body
// (`typedef enum Color Colour;`, `enum Color c;`) never adds a second one, and a definition takes the place of
// an earlier mention.
void add_enum_record(CppContext& context, ParsedEnum record, bool defined) {
  std::vector<ParsedEnum>& enums = context.result.enums;
  const auto known = std::ranges::find(enums, record.qualified_name, &ParsedEnum::qualified_name);
  if (known == enums.end()) {
    enums.push_back(std::move(record));
  } else if (defined && known->variants.empty() && known->end_line == known->line_number) {
    *known = std::move(record);
  }
}

// Asks for the list itself rather than for variants, so `enum E {};` counts as a definition though
// it names none.
bool has_body(const CppSymbols& k, TSNode specifier) {
  return !ts_node_is_null(first_child_of(specifier, k.enumerator_list));
}

}  // namespace

std::vector<std::string> cpp_enum_variants(const CppSymbols& k, TSNode node, std::string_view source) {
  std::vector<std::string> variants;
  for_each_child(node, [&](TSNode list) {
    if (!is_kind(list, k.enumerator_list)) return;
    for_each_child(list, [&](TSNode enumerator) {
      if (!is_kind(enumerator, k.enumerator)) return;
      if (auto name = cpp_name(k, enumerator, k.identifier, source)) variants.emplace_back(*name);
    });
  });
  return variants;
}

void cpp_enum_info(CppContext& context, TSNode node, std::string_view scope) {
  const std::optional<std::string_view> name = cpp_type_name(context.k, node, context.source);
  // An enum without a name is dropped here; inside a typedef it can still take the alias as its
  // name.
  if (!name) return;
  ParsedEnum record = enum_record(context, node, *name, scope);
  record.variants = cpp_enum_variants(context.k, node, context.source);
  add_enum_record(context, std::move(record), has_body(context.k, node));
}

void cpp_typedef_info(CppContext& context, TSNode node, std::string_view scope) {
  const CppSymbols& k = context.k;
  const std::string_view source = context.source;
  const std::optional<std::string_view> alias = typedef_name(k, node, source);
  bool recorded = false;
  for_each_child(node, [&](TSNode child) {
    const TSSymbol symbol = ts_node_symbol(child);
    const bool is_struct = symbol == k.struct_specifier || symbol == k.union_specifier;
    if (!is_struct && symbol != k.enum_specifier) return true;
    std::optional<std::string_view> name = cpp_name(k, child, k.type_identifier, source);
    // The tag wins over the alias: `typedef struct node {...} Node;` is recorded as `node`, and
    // `Node` gets no record of its own.
    if (!name) name = alias;
    if (!name) return true;
    if (is_struct) {
      ParsedClass record = cpp_type_record(context, node, *name, scope, cpp_type_kind(k, symbol));
      // Copied before the record is moved from on the next statement, because the fields still
      // need their owner's name.
      const std::string owner = record.qualified_name;
      add_type_record(context, std::move(record), !ts_node_is_null(first_child_of(child, k.field_declaration_list)));
      for (ParsedField& field : c_struct_fields(context, child, owner)) context.result.fields.push_back(std::move(field));
    } else {
      ParsedEnum record = enum_record(context, node, *name, scope);
      // Variants and body are read from the specifier, whose direct child the enumerator list is;
      // the typedef node would show neither.
      record.variants = cpp_enum_variants(k, child, source);
      add_enum_record(context, std::move(record), has_body(k, child));
    }
    recorded = true;
    return false;
  });
  // Reached with an alias for typedefs such as `typedef unsigned int uint;`, where no child is a
  // struct, union or enum.
  if (recorded || !alias) return;
  ParsedConstant constant;
  constant.name = std::string(*alias);
  constant.qualified_name.append(scope).append(context.separator()).append(*alias);
  constant.kind = "type_alias";
  constant.visibility = "public";
  constant.file_path = std::string(context.file_path);
  constant.value_preview = std::string(utf8_first_chars(cpp_signature(k, node, source), 100));
  constant.line_number = line_of(node);
  context.result.constants.push_back(std::move(constant));
}

}  // namespace vantrel::ingest::cpp
