/*
 * Reads a function's parameters and body into a map from local name to stated type, where an empty
 * type marks a name whose type is unknown. collect_rust_locals gathers the function's type
 * parameter names, then feeds its parameters and its block to a LocalsReader, which binds plain
 * names with their type and sends other patterns through untyped. The map is flat for the whole
 * function, so a shadowing name and its predecessor share one entry, and bind settles a
 * disagreement by clearing the type.
 */
#include "parsers/rust/rust_local_bindings.hpp"

#include "hashing/flat_hash.hpp"

#include "parsers/rust/rust_stated_types.hpp"
#include "parsers/rust/rust_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::rust {
namespace {

// Calls `bind(name)` for every name a pattern binds. Constructor paths of tuple-struct and struct patterns
// bind nothing, and neither do capitalised names (unit variants and constants).
template <typename Bind>
void pattern_names(TSNode pattern, std::string_view source, Bind&& bind) {
  const RustSymbols& k = RustSymbols::get();
  walk_subtree(pattern, [&](TSNode node) {
    const TSSymbol kind = ts_node_symbol(node);
    // Returning false keeps the walk out of the path, so neither segment of `Shape::Circle` is
    // offered as a name.
    if (kind == k.scoped_identifier || kind == k.scoped_type_identifier) return false;
    if (kind == k.identifier || kind == k.shorthand_field_identifier) {
      const TSNode parent = ts_node_parent(node);
      // The constructor is told from its arguments by node identity, not by text: in `wrap(wrap)`
      // the first identifier is the `type` field and is dropped, the second is bound.
      const bool names_constructor =
          (is_kind(parent, k.tuple_struct_pattern) || is_kind(parent, k.struct_pattern)) &&
          ts_node_eq(ts_node_child_by_field_id(parent, k.field_type), node);
      const std::string_view name = node_text(node, source);
      if (!names_constructor && !name.empty() && !(name.front() >= 'A' && name.front() <= 'Z')) bind(name);
      return false;
    }
    return true;
  });
}

class LocalsReader {
 public:
  LocalsReader(std::string_view source, std::optional<std::string_view> owner,
               hashing::FlatHashSet<std::string> generics)
      : source_(source), owner_(owner), generics_(std::move(generics)), k_(RustSymbols::get()) {}

  // A parameter or typed closure parameter: its pattern's names, with the declared type when the pattern is
  // one plain name.
  void parameter(TSNode parameter) {
    const TSNode pattern = ts_node_child_by_field_id(parameter, k_.field_pattern);
    const TSNode type = ts_node_child_by_field_id(parameter, k_.field_type);
    if (ts_node_is_null(pattern) || is_kind(pattern, k_.self)) return;
    // A declared type describes the whole pattern, so it is used only for a plain name: `x: &Foo`
    // binds x to "Foo", while `(a, b): (Foo, Bar)` goes on to untyped and binds a and b without a
    // type.
    if (is_kind(pattern, k_.identifier) && !ts_node_is_null(type)) {
      locals_.bind(node_text(pattern, source_), receiver_type_name(type, source_, owner_, generics_));
      return;
    }
    untyped(pattern);
  }

  void let_declaration(TSNode declaration) {
    const TSNode pattern = ts_node_child_by_field_id(declaration, k_.field_pattern);
    if (ts_node_is_null(pattern)) return;
    if (!is_kind(pattern, k_.identifier)) {
      untyped(pattern);
      return;
    }
    const TSNode type = ts_node_child_by_field_id(declaration, k_.field_type);
    const TSNode value = ts_node_child_by_field_id(declaration, k_.field_value);
    std::string stated;
    // An annotation wins over the value, even when it reads as unknown: `let p: (A, B) =
    // Foo::new()` leaves p without a type. With neither, as in `let x;`, the name is still bound,
    // so that find reports it as a local.
    if (!ts_node_is_null(type)) {
      stated = receiver_type_name(type, source_, owner_, generics_);
    } else if (!ts_node_is_null(value)) {
      stated = stated_value_type(value, source_, owner_);
    }
    locals_.bind(node_text(pattern, source_), stated);
  }

  void untyped(TSNode pattern) {
    pattern_names(pattern, source_, [&](std::string_view name) { locals_.bind(name, {}); });
  }

  void body(TSNode block) {
    walk_subtree(block, [&](TSNode node) {
      const TSSymbol kind = ts_node_symbol(node);
      // A nested function cannot capture the locals around it, so its own names must stay out of
      // this map.
      if (kind == k_.function_item) return false;
      if (kind == k_.let_declaration) {
        let_declaration(node);
      } else if (kind == k_.let_condition || kind == k_.for_expression) {
        const TSNode pattern = ts_node_child_by_field_id(node, k_.field_pattern);
        if (!ts_node_is_null(pattern)) untyped(pattern);
      } else if (kind == k_.match_pattern) {
        for_each_child(node, [&](TSNode child) {
          // A `let` inside a match guard is skipped here because the walk reaches that
          // let_condition as a node of its own and binds just its pattern, not the names in its
          // value.
          if (ts_node_is_named(child) && !is_kind(child, k_.let_condition)) untyped(child);
        });
      } else if (kind == k_.closure_parameters) {
        for_each_child(node, [&](TSNode child) {
          // In `|a, b: Foo|` only `b: Foo` is a parameter node; `a` is a bare pattern and binds
          // without a type.
          if (is_kind(child, k_.parameter)) {
            parameter(child);
          } else if (ts_node_is_named(child)) {
            untyped(child);
          }
        });
      }
      // The walk goes on below a handled node, since a let value or a match arm can hold closures
      // and blocks with bindings of their own.
      return true;
    });
  }

  RustLocals take() && { return std::move(locals_); }

 private:
  std::string_view source_;
  std::optional<std::string_view> owner_;
  hashing::FlatHashSet<std::string> generics_;
  const RustSymbols& k_;
  RustLocals locals_;
};

}  // namespace

void RustLocals::bind(std::string_view name, std::string_view type) {
  const auto [at, fresh] = types_.try_emplace(std::string(name), type);
  // An empty type is final for a name: "Foo" then "Foo" keeps "Foo", a following "Bar" clears it,
  // and a later "Foo" differs from the empty string and leaves it empty. An unknown type clears a
  // known one in the same way.
  if (!fresh && at->second != type) at->second.clear();
}

std::optional<std::string_view> RustLocals::find(std::string_view name) const {
  const auto at = types_.find(std::string(name));
  if (at == types_.end()) return std::nullopt;
  // The view points into the map's own string, so it must be used while this object lives and
  // before another bind can change the entry.
  return std::string_view(at->second);
}

RustLocals collect_rust_locals(TSNode function, std::string_view source, std::optional<std::string_view> owner) {
  const RustSymbols& k = RustSymbols::get();
  LocalsReader reader(source, owner, type_parameter_names(function, source));
  for_each_child(function, [&](TSNode child) {
    if (is_kind(child, k.parameters)) {
      for_each_child(child, [&](TSNode parameter) {
        if (is_kind(parameter, k.parameter)) reader.parameter(parameter);
      });
    } else if (is_kind(child, k.block)) {
      reader.body(child);
    }
  });
  return std::move(reader).take();
}

}  // namespace vantrel::ingest::rust
