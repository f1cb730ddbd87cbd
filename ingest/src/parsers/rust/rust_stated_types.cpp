/*
 * Reduces a type node or a value expression to one simple type name, with the empty string for
 * unknown. receiver_type_name reads declared types, stated_value_type judges an initialiser by its
 * form, and type_parameter_names supplies the generic names that receiver_type_name turns away.
 * They work on syntax alone and resolve no imports, so types of the same simple name in two
 * modules read alike.
 */
#include "parsers/rust/rust_stated_types.hpp"

#include <array>
#include <utility>

#include "parsers/rust/rust_crate_paths.hpp"
#include "parsers/rust/rust_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::rust {
namespace {

constexpr std::array<std::string_view, 17> kPrimitiveTypes = {"bool", "char",  "str",  "u8",    "u16",   "u32",
                                                              "u64",  "u128",  "usize", "i8",   "i16",   "i32",
                                                              "i64",  "i128",  "isize", "f32",  "f64"};

// The two last segments of a path call: the qualifier (empty for a lone name) and the function.
std::pair<std::string_view, std::string_view> qualifier_and_name(std::string_view path) {
  // `a::Foo::new` splits at the last `::` into the path `a::Foo`, reduced to `Foo`, and the name
  // `new`.
  const std::size_t at = path.rfind("::");
  if (at == std::string_view::npos) return {{}, path};
  return {last_path_segment(path.substr(0, at)), path.substr(at + 2)};
}

}  // namespace

bool is_type_like_segment(std::string_view segment) {
  if (segment.empty()) return false;
  // `Self` passes this test too, so callers must replace it themselves. Primitives need the list
  // below because they begin in lower case, as a module such as `io` does.
  if (segment.front() >= 'A' && segment.front() <= 'Z') return true;
  for (const std::string_view primitive : kPrimitiveTypes) {
    if (segment == primitive) return true;
  }
  return false;
}

std::string receiver_type_name(TSNode type, std::string_view source, std::optional<std::string_view> owner,
                               const hashing::FlatHashSet<std::string>& generics) {
  const RustSymbols& k = RustSymbols::get();
  // References and generic applications wrap the nominal type; each step goes one level in.
  for (;;) {
    // `&Arc<Foo>` goes from the reference to the generic type to `Arc`, which is the result; the
    // argument `Foo` is never looked at.
    if (is_kind(type, k.reference_type) || is_kind(type, k.generic_type)) {
      type = ts_node_child_by_field_id(type, k.field_type);
      if (ts_node_is_null(type)) return {};
      continue;
    }
    break;
  }
  std::string_view name;
  if (is_kind(type, k.type_identifier) || is_kind(type, k.primitive_type)) {
    name = node_text(type, source);
  } else if (is_kind(type, k.scoped_type_identifier)) {
    const TSNode last = ts_node_child_by_field_id(type, k.field_name);
    if (ts_node_is_null(last)) return {};
    name = node_text(last, source);
  } else {
    return {};
  }
  // Outside an impl or trait there is no owner, so `Self` reads as unknown.
  if (name == "Self") return owner ? std::string(*owner) : std::string();
  // In `fn f<T>(item: T)` the name `T` would otherwise pass for a nominal type called "T".
  if (generics.contains(std::string(name))) return {};
  return std::string(name);
}

std::string stated_value_type(TSNode value, std::string_view source, std::optional<std::string_view> owner) {
  const RustSymbols& k = RustSymbols::get();
  const TSSymbol kind = ts_node_symbol(value);
  if (kind == k.string_literal || kind == k.raw_string_literal) return "str";
  if (kind == k.macro_invocation) {
    const TSNode macro = ts_node_child_by_field_id(value, k.field_macro);
    if (ts_node_is_null(macro)) return {};
    // Only the last segment counts, so `std::format!` reads like `format!`.
    const std::string_view name = last_path_segment(node_text(macro, source));
    if (name == "format") return "String";
    if (name == "vec") return "Vec";
    return {};
  }
  if (kind == k.struct_expression) {
    const TSNode name = ts_node_child_by_field_id(value, k.field_name);
    if (ts_node_is_null(name)) return {};
    std::string_view text = node_text(name, source);
    // `a::Foo { .. }` gives "Foo" through the path's `name` field; a name that is neither a path
    // nor a plain type identifier gives unknown.
    if (is_kind(name, k.scoped_type_identifier)) {
      const TSNode last = ts_node_child_by_field_id(name, k.field_name);
      if (ts_node_is_null(last)) return {};
      text = node_text(last, source);
    } else if (!is_kind(name, k.type_identifier)) {
      return {};
    }
    if (text == "Self") return owner ? std::string(*owner) : std::string();
    return std::string(text);
  }
  if (kind != k.call_expression) return {};
  const TSNode function = ts_node_child_by_field_id(value, k.field_function);
  // A lone function name or a method call says nothing about the type it returns, so only a path
  // call goes on.
  if (ts_node_is_null(function) || !is_kind(function, k.scoped_identifier)) return {};
  const auto [qualifier, name] = qualifier_and_name(node_text(function, source));
  if (qualifier == "String" && (name == "from" || name == "new" || name == "with_capacity")) return "String";
  if (qualifier == "Vec" && (name == "new" || name == "with_capacity")) return "Vec";
  // Only `new` is taken to return its own type. `Foo::open(..)` may well return a Result, so it
  // stays unknown, and so does `io::new()`, whose qualifier is no type.
  if (name != "new" || !is_type_like_segment(qualifier)) return {};
  if (qualifier == "Self") return owner ? std::string(*owner) : std::string();
  return std::string(qualifier);
}

hashing::FlatHashSet<std::string> type_parameter_names(TSNode item, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  hashing::FlatHashSet<std::string> names;
  const TSNode list = first_child_of(item, k.type_parameters);
  if (ts_node_is_null(list)) return names;
  for_each_child(list, [&](TSNode child) {
    // Lifetimes and const parameters are nodes of other kinds and are passed over, so `<'a, T,
    // const N: usize>` gives just `T`.
    if (!is_kind(child, k.type_parameter)) return;
    const TSNode name = ts_node_child_by_field_id(child, k.field_name);
    if (!ts_node_is_null(name)) names.emplace(node_text(name, source));
  });
  return names;
}

}  // namespace vantrel::ingest::rust
