/*
 * Reads type names and enum variants out of syntax nodes by the kinds of their direct children,
 * without descending further than the lists they need. Type names come back as views, so the text
 * behind them must outlive them, while variants are copied into strings and JSON objects. A shape
 * that is not recognised gives nothing rather than an error.
 */
#include "parsers/rust/rust_type_names.hpp"

#include <nlohmann/json.hpp>


#include "parsers/rust/rust_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::rust {
namespace {

// The last "type_identifier" child of a path type: the final segment of the path.
std::optional<std::string_view> last_type_identifier(TSNode scoped, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  std::optional<std::string_view> last;
  for_each_child(scoped, [&](TSNode child) {
    // Each hit overwrites the one before, so the last segment is what remains.
    if (is_kind(child, k.type_identifier)) last = node_text(child, source);
  });
  return last;
}

// The objects of a tuple variant's fields: the text of every named child but a visibility modifier.
nlohmann::json::array_t tuple_fields(TSNode list, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  nlohmann::json::array_t fields;
  for_each_child(list, [&](TSNode child) {
    // Parentheses and commas are anonymous nodes: `(pub u32, String)` gives two objects, with the
    // types u32 and String.
    if (!ts_node_is_named(child) || is_kind(child, k.visibility_modifier)) return;
    fields.emplace_back(nlohmann::json::object_t{{"type", std::string(node_text(child, source))}});
  });
  return fields;
}

// The objects of a struct variant's fields: the name before ":", the first named child after it as the type.
nlohmann::json::array_t struct_fields(TSNode list, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  nlohmann::json::array_t fields;
  for_each_child(list, [&](TSNode declaration) {
    if (!is_kind(declaration, k.field_declaration)) return;
    std::optional<std::string_view> name;
    std::optional<std::string_view> type;
    // The colon splits the declaration in two. Without it, a type that is a plain identifier could
    // not be told from the field's name.
    bool colon_seen = false;
    for_each_child(declaration, [&](TSNode child) {
      if (!colon_seen) {
        if (is_kind(child, k.colon)) {
          colon_seen = true;
        } else if (is_kind(child, k.identifier) || is_kind(child, k.field_identifier)) {
          name = node_text(child, source);
        }
      } else if (!type && ts_node_is_named(child) && !ts_node_is_missing(child)) {
        // A type the parser had to invent (a zero-width missing node) is no type.
        type = node_text(child, source);
      }
    });
    // A field without a name is dropped, but one without a type is kept with its name alone: `x:
    // i32` gives both keys.
    if (!name) return;
    nlohmann::json::object_t field{{"name", std::string(*name)}};
    if (type) field.emplace("type", std::string(*type));
    fields.emplace_back(std::move(field));
  });
  return fields;
}

}  // namespace

std::optional<std::string_view> first_child_text(TSNode node, std::string_view source, TSSymbol kind) {
  const TSNode child = first_child_of(node, kind);
  if (ts_node_is_null(child)) return std::nullopt;
  return node_text(child, source);
}

std::optional<std::string_view> rust_type_name(TSNode type, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  const TSSymbol kind = ts_node_symbol(type);
  if (kind == k.type_identifier) return node_text(type, source);
  if (kind == k.scoped_type_identifier) return last_type_identifier(type, source);
  if (kind != k.generic_type) return std::nullopt;
  std::optional<std::string_view> name;
  // The arguments of a generic type sit in a child node of their own, which is not entered:
  // Vec<String> gives Vec, and std::rc::Rc<Node> gives Rc.
  for_each_child(type, [&](TSNode child) {
    if (is_kind(child, k.scoped_type_identifier)) {
      name = last_type_identifier(child, source);
      return false;
    }
    if (is_kind(child, k.type_identifier)) {
      name = node_text(child, source);
      return false;
    }
    return true;
  });
  return name;
}

EnumVariants rust_enum_variants(TSNode enum_item, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  EnumVariants variants;
  for_each_child(enum_item, [&](TSNode list) {
    if (!is_kind(list, k.enum_variant_list)) return;
    for_each_child(list, [&](TSNode variant) {
      if (!is_kind(variant, k.enum_variant)) return;
      const std::optional<std::string_view> name = first_child_text(variant, source, k.identifier);
      // Leaving before either list grows keeps names and details aligned, so that one index means
      // the same variant in both.
      if (!name) return;
      variants.names.emplace_back(*name);
      // Every variant starts as a unit and is changed only when a field list turns up: `Quit = 3`
      // stays a unit and gets no "fields" key.
      nlohmann::json::object_t detail{{"name", std::string(*name)}, {"kind", "unit"}};
      // A discriminant ("= value") and attributes leave the kind as it is.
      for_each_child(variant, [&](TSNode child) {
        if (is_kind(child, k.ordered_field_declaration_list)) {
          // The key already exists, so it is assigned; an emplace would leave "unit" in place. An
          // empty list, as in `Empty()`, still makes a tuple, with an empty array of fields.
          detail["kind"] = "tuple";
          detail["fields"] = tuple_fields(child, source);
        } else if (is_kind(child, k.field_declaration_list)) {
          detail["kind"] = "struct";
          detail["fields"] = struct_fields(child, source);
        }
      });
      variants.details.emplace_back(nlohmann::json(std::move(detail)));
    });
  });
  return variants;
}

}  // namespace vantrel::ingest::rust
