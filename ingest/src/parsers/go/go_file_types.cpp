/*
 * Builds the per-file type tables that later tell what type a value in a function body has. The
 * first pass over the root's children records types, functions and methods; a second pass reads
 * variables, whose initialisers may depend on the first. Type nodes are reduced to a comparable
 * name by go_type_name, and an empty text stands for a type that has none. The table keys are
 * views into the source, so the source text must stay alive as long as the result.
 */
#include "parsers/go/go_file_types.hpp"

#include "parsers/go/go_declarations.hpp"
#include "parsers/go/go_readers.hpp"
#include "parsers/go/go_symbols.hpp"
#include "parsers/go/go_value_types.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::go {
namespace {

// The type node of a declaration with a "type" field, or the first named child that is no name, no comment
// and no tag (an embedded field has only its type).
TSNode declared_type_of(TSNode declaration) {
  const GoSymbols& k = GoSymbols::get();
  const TSNode typed = ts_node_child_by_field_id(declaration, k.field_type);
  if (!ts_node_is_null(typed)) return typed;
  // Zero-initialised, this is tree-sitter's null node, so a declaration without any type child
  // reaches the caller as null.
  TSNode found{};
  for_each_child(declaration, [&](TSNode child) {
    // Returning true moves on to the next child and false ends the walk, so the first type-like
    // child wins. A tag follows the type and is therefore never reached.
    if (!ts_node_is_named(child) || is_kind(child, k.field_identifier) || is_kind(child, k.comment)) return true;
    found = child;
    return false;
  });
  return found;
}

void read_struct_fields(TSNode struct_type, std::string_view source,
                        hashing::FlatHashMap<std::string_view, std::string>& fields) {
  const GoSymbols& k = GoSymbols::get();
  for_each_child(struct_type, [&](TSNode list) {
    if (!is_kind(list, k.field_declaration_list)) return;
    for_each_child(list, [&](TSNode declaration) {
      if (!is_kind(declaration, k.field_declaration)) return;
      const TSNode type_node = declared_type_of(declaration);
      if (ts_node_is_null(type_node)) return;
      // A field of slice, map or function type gets an empty text here. It is still recorded under
      // its name, which keeps "field without a named type" distinct from "no such field".
      const std::string_view type = go_type_name(type_node, source).value_or("");
      bool named = false;
      for_each_child(declaration, [&](TSNode child) {
        if (!is_kind(child, k.field_identifier)) return;
        named = true;
        // One declaration may name several fields: "a, b Conn" stores both a and b with the type
        // "Conn".
        fields.insert_or_assign(node_text(child, source), std::string(type));
      });
      if (named || type.empty()) return;
      // An embedded field is named after its type, without the package qualifier.
      std::string_view name = type;
      // For an embedded exec.Cmd the last dot is at index 4, so five characters are dropped: the
      // key is "Cmd" while the stored type stays "exec.Cmd". An unqualified type has no dot and is
      // its own key.
      if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
      fields.insert_or_assign(name, std::string(type));
    });
  });
}

void read_types(TSNode declaration, std::string_view source, GoFileTypes& types) {
  const GoSymbols& k = GoSymbols::get();
  for_each_child(declaration, [&](TSNode spec) {
    // Children without a type name, such as the parentheses of a grouped declaration or a comment,
    // are passed over.
    const std::optional<std::string_view> name = go_name_child(spec, source, k.type_identifier);
    if (!name) return;
    types.type_names.emplace(*name);
    const TSNode type = ts_node_child_by_field_id(spec, k.field_type);
    if (!ts_node_is_null(type) && is_kind(type, k.struct_type)) {
      // Indexing creates the entry first, so a struct without fields still has an empty field
      // table. Other kinds of type appear in type_names alone.
      read_struct_fields(type, source, types.fields[*name]);
    }
  });
}

// Gives one text per result value, so an index into the vector is the position of the value that
// the function returns.
std::vector<std::string> read_results(TSNode result, std::string_view source) {
  const GoSymbols& k = GoSymbols::get();
  std::vector<std::string> types;
  // A result without parentheses is a type node by itself and yields exactly one entry.
  if (!is_kind(result, k.parameter_list)) {
    types.emplace_back(go_type_name(result, source).value_or(""));
    return types;
  }
  for_each_child(result, [&](TSNode declaration) {
    if (!is_kind(declaration, k.parameter_declaration)) return;
    const TSNode type_node = ts_node_child_by_field_id(declaration, k.field_type);
    const std::string type(ts_node_is_null(type_node) ? "" : go_type_name(type_node, source).value_or(""));
    std::size_t names = 0;
    for_each_child(declaration, [&](TSNode child) { names += is_kind(child, k.identifier) ? 1 : 0; });
    // Each declaration adds as many entries as it has names, or one when it has just a type. "(a,
    // b Conn, err error)" gives Conn, Conn, error, and "(Conn, error)" gives Conn, error. Skipping
    // an unnamed type instead of adding its empty text would shift the later positions.
    types.insert(types.end(), names == 0 ? 1 : names, type);
  });
  return types;
}

void read_variables(TSNode declaration, const GoValueFacts& facts, GoFileTypes& types) {
  const GoSymbols& k = GoSymbols::get();
  walk_subtree(declaration, [&](TSNode node) {
    // Descending until a var_spec is met also reaches the specs inside a parenthesised group. Once
    // one is found its subtree is not walked, so variables declared inside a function literal in
    // an initialiser are not taken for package-level ones.
    if (!is_kind(node, k.var_spec)) return true;
    const TSNode type_node = ts_node_child_by_field_id(node, k.field_type);
    const TSNode values = ts_node_child_by_field_id(node, k.field_value);
    std::uint32_t position = 0;
    for_each_child(node, [&](TSNode child) {
      if (!is_kind(child, k.identifier)) return;
      std::optional<std::string> type;
      // A stated type settles the matter: if it has no named form, as with "var m map[string]T =
      // f()", the variable is left out and the initialiser is not consulted.
      if (!ts_node_is_null(type_node)) {
        if (const auto stated = go_type_name(type_node, facts.source)) type = std::string(*stated);
      } else if (!ts_node_is_null(values) && position < ts_node_named_child_count(values)) {
        type = go_expression_type(ts_node_named_child(values, position), facts, 0);
      }
      // Counted for each name, typed or not, since a skipped count would pair the following names
      // with the wrong values.
      ++position;
      if (type) types.variables.insert_or_assign(node_text(child, facts.source), std::move(*type));
    });
    return false;
  });
}

}  // namespace

// Peels the node recursively and returns the remaining text as a view of the source: "*exec.Cmd"
// goes through the pointer case to the qualified type and gives "exec.Cmd". Expression kinds are
// accepted next to type kinds because a type written where a value may stand is parsed as an
// expression.
std::optional<std::string_view> go_type_name(TSNode type, std::string_view source) {
  const GoSymbols& k = GoSymbols::get();
  const TSSymbol kind = ts_node_symbol(type);
  if (kind == k.pointer_type || kind == k.parenthesized_expression) {
    if (ts_node_named_child_count(type) != 1) return std::nullopt;
    const TSNode inner = ts_node_named_child(type, 0);
    if (is_kind(inner, k.pointer_type)) return std::nullopt;  // **T has no methods
    return go_type_name(inner, source);
  }
  if (kind == k.generic_type) {
    // Type arguments are siblings of the base type, so following the base alone turns "Set[int]"
    // into "Set".
    const TSNode base = ts_node_child_by_field_id(type, k.field_type);
    return ts_node_is_null(base) ? std::nullopt : go_type_name(base, source);
  }
  if (kind == k.type_identifier || kind == k.identifier || kind == k.qualified_type) {
    return node_text(type, source);
  }
  if (kind == k.selector_expression) {
    const TSNode operand = ts_node_child_by_field_id(type, k.field_operand);
    // The operand must be a plain identifier, so "pkg.T" is accepted and a longer chain such as
    // "a.b.T" is not.
    if (ts_node_is_null(operand) || !is_kind(operand, k.identifier)) return std::nullopt;
    return node_text(type, source);
  }
  return std::nullopt;
}

GoFileTypes go_file_types(TSNode root, std::string_view source) {
  const GoSymbols& k = GoSymbols::get();
  GoFileTypes types;
  for_each_child(root, [&](TSNode child) {
    if (is_kind(child, k.type_declaration)) {
      read_types(child, source, types);
    } else if (is_kind(child, k.function_declaration)) {
      const std::optional<std::string_view> name = go_name_child(child, source, k.identifier);
      const TSNode result = ts_node_child_by_field_id(child, k.field_result);
      // A function without results gets no entry, so presence in this table means that the file
      // declares the function with a result. go_instantiated_function relies on that.
      if (name && !ts_node_is_null(result)) types.results.insert_or_assign(*name, read_results(result, source));
    } else if (is_kind(child, k.method_declaration)) {
      const std::optional<std::string_view> receiver = go_receiver_type(child, source);
      const std::optional<std::string_view> name = go_name_child(child, source, k.field_identifier);
      const TSNode result = ts_node_child_by_field_id(child, k.field_result);
      // Recorded before the result is looked at, so a method that returns nothing is still known
      // as a method of its receiver.
      if (receiver && name) types.methods.insert(std::pair{*receiver, *name});
      if (receiver && name && !ts_node_is_null(result)) {
        types.method_results.insert_or_assign(std::pair{*receiver, *name}, read_results(result, source));
      }
    }
  });
  // Variables last: their initialisers may name the file's functions and types.
  const GoValueFacts facts{source, types, nullptr};
  for_each_child(root, [&](TSNode child) {
    if (is_kind(child, k.var_declaration)) read_variables(child, facts, types);
  });
  return types;
}

}  // namespace vantrel::ingest::go
