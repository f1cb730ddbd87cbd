/*
 * Builds a lookup table from a struct name and field name to the field's type name by walking a
 * parsed Rust source tree. The walk hands each struct item it reaches to a reader, which adds one
 * entry per named field, and lookups then treat an entry with empty text the same as a missing
 * one.
 */
#include "parsers/rust/rust_field_types.hpp"

#include "hashing/flat_hash.hpp"

#include "parsers/rust/rust_stated_types.hpp"
#include "parsers/rust/rust_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::rust {
namespace {

// The newline cannot occur in an identifier, so "ab" with "c" and "a" with "bc" get different
// keys.
std::string key_of(std::string_view owner, std::string_view field) {
  std::string key;
  key.reserve(owner.size() + 1 + field.size());
  key.append(owner).append("\n").append(field);
  return key;
}

void read_struct(TSNode item, std::string_view source, RustFieldTypes& out) {
  const RustSymbols& k = RustSymbols::get();
  const TSNode name = first_child_of(item, k.type_identifier);
  if (ts_node_is_null(name)) return;
  const std::string_view owner = node_text(name, source);
  const hashing::FlatHashSet<std::string> generics = type_parameter_names(item, source);
  for_each_child(item, [&](TSNode list) {
    if (!is_kind(list, k.field_declaration_list)) return;
    for_each_child(list, [&](TSNode declaration) {
      if (!is_kind(declaration, k.field_declaration)) return;
      const TSNode field = ts_node_child_by_field_id(declaration, k.field_name);
      const TSNode type = ts_node_child_by_field_id(declaration, k.field_type);
      if (ts_node_is_null(field) || ts_node_is_null(type)) return;
      out.add(owner, node_text(field, source), receiver_type_name(type, source, owner, generics));
    });
  });
}

}  // namespace

// The result views the stored string, so a later add that clears the entry invalidates it.
std::optional<std::string_view> RustFieldTypes::find(std::string_view owner, std::string_view field) const {
  const auto at = types_.find(key_of(owner, field));
  if (at == types_.end() || at->second.empty()) return std::nullopt;
  return std::string_view(at->second);
}

void RustFieldTypes::add(std::string_view owner, std::string_view field, std::string type) {
  // Two structs of one name (in different inline modules) may type a field apart: such a field stays unknown.
  const auto [at, fresh] = types_.try_emplace(key_of(owner, field), type);
  // The emptied entry stays in the table as a marker: after "A" then "B", a third "A" still
  // differs from the empty text and cannot revive the field.
  if (!fresh && at->second != type) at->second.clear();
}

RustFieldTypes collect_rust_field_types(TSNode root, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  RustFieldTypes types;
  // The root matches none of the item kinds, so it is let through by identity; function bodies are
  // not entered, which leaves out structs declared inside them.
  walk_subtree(root, [&](TSNode node) {
    const TSSymbol kind = ts_node_symbol(node);
    if (kind == k.struct_item) {
      read_struct(node, source, types);
      return false;
    }
    // Items only: modules and their bodies are entered, nothing else.
    return ts_node_eq(node, root) || kind == k.mod_item || kind == k.declaration_list;
  });
  return types;
}

}  // namespace vantrel::ingest::rust
