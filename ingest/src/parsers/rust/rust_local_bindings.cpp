#include "parsers/rust/rust_local_bindings.hpp"

#include <array>

#include "parsers/rust/rust_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::rust {
namespace {

constexpr std::array<std::string_view, 17> kPrimitiveTypes = {"bool", "char",  "str",  "u8",    "u16",   "u32",
                                                              "u64",  "u128",  "usize", "i8",   "i16",   "i32",
                                                              "i64",  "i128",  "isize", "f32",  "f64"};

std::string_view last_segment(std::string_view path) {
  const std::size_t at = path.rfind("::");
  return at == std::string_view::npos ? path : path.substr(at + 2);
}

// The two last segments of a path call: the qualifier (empty for a lone name) and the function.
std::pair<std::string_view, std::string_view> qualifier_and_name(std::string_view path) {
  const std::size_t at = path.rfind("::");
  if (at == std::string_view::npos) return {{}, path};
  return {last_segment(path.substr(0, at)), path.substr(at + 2)};
}

// Calls `bind(name)` for every name a pattern binds. Constructor paths of tuple-struct and struct patterns
// bind nothing, and neither do capitalised names (unit variants and constants).
template <typename Bind>
void pattern_names(TSNode pattern, std::string_view source, Bind&& bind) {
  const RustSymbols& k = RustSymbols::get();
  walk_subtree(pattern, [&](TSNode node) {
    const TSSymbol kind = ts_node_symbol(node);
    if (kind == k.scoped_identifier || kind == k.scoped_type_identifier) return false;
    if (kind == k.identifier || kind == k.shorthand_field_identifier) {
      const TSNode parent = ts_node_parent(node);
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

absl::flat_hash_set<std::string> type_parameter_names(TSNode function, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  absl::flat_hash_set<std::string> names;
  const TSNode list = first_child_of(function, k.type_parameters);
  if (ts_node_is_null(list)) return names;
  for_each_child(list, [&](TSNode child) {
    if (!is_kind(child, k.type_parameter)) return;
    const TSNode name = ts_node_child_by_field_id(child, k.field_name);
    if (!ts_node_is_null(name)) names.emplace(node_text(name, source));
  });
  return names;
}

class LocalsReader {
 public:
  LocalsReader(std::string_view source, std::optional<std::string_view> owner,
               absl::flat_hash_set<std::string> generics)
      : source_(source), owner_(owner), generics_(std::move(generics)), k_(RustSymbols::get()) {}

  // A parameter or typed closure parameter: its pattern's names, with the declared type when the pattern is
  // one plain name.
  void parameter(TSNode parameter) {
    const TSNode pattern = ts_node_child_by_field_id(parameter, k_.field_pattern);
    const TSNode type = ts_node_child_by_field_id(parameter, k_.field_type);
    if (ts_node_is_null(pattern) || is_kind(pattern, k_.self)) return;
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
      if (kind == k_.function_item) return false;
      if (kind == k_.let_declaration) {
        let_declaration(node);
      } else if (kind == k_.let_condition || kind == k_.for_expression) {
        const TSNode pattern = ts_node_child_by_field_id(node, k_.field_pattern);
        if (!ts_node_is_null(pattern)) untyped(pattern);
      } else if (kind == k_.match_pattern) {
        for_each_child(node, [&](TSNode child) {
          if (ts_node_is_named(child) && !is_kind(child, k_.let_condition)) untyped(child);
        });
      } else if (kind == k_.closure_parameters) {
        for_each_child(node, [&](TSNode child) {
          if (is_kind(child, k_.parameter)) {
            parameter(child);
          } else if (ts_node_is_named(child)) {
            untyped(child);
          }
        });
      }
      return true;
    });
  }

  RustLocals take() && { return std::move(locals_); }

 private:
  std::string_view source_;
  std::optional<std::string_view> owner_;
  absl::flat_hash_set<std::string> generics_;
  const RustSymbols& k_;
  RustLocals locals_;
};

}  // namespace

void RustLocals::bind(std::string_view name, std::string_view type) {
  const auto [at, fresh] = types_.try_emplace(std::string(name), type);
  if (!fresh && at->second != type) at->second.clear();
}

std::optional<std::string_view> RustLocals::find(std::string_view name) const {
  const auto at = types_.find(std::string(name));
  if (at == types_.end()) return std::nullopt;
  return std::string_view(at->second);
}

bool is_type_like_segment(std::string_view segment) {
  if (segment.empty()) return false;
  if (segment.front() >= 'A' && segment.front() <= 'Z') return true;
  for (const std::string_view primitive : kPrimitiveTypes) {
    if (segment == primitive) return true;
  }
  return false;
}

std::string receiver_type_name(TSNode type, std::string_view source, std::optional<std::string_view> owner,
                               const absl::flat_hash_set<std::string>& generics) {
  const RustSymbols& k = RustSymbols::get();
  // References and generic applications wrap the nominal type; each step goes one level in.
  for (;;) {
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
  if (name == "Self") return owner ? std::string(*owner) : std::string();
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
    const std::string_view name = last_segment(node_text(macro, source));
    if (name == "format") return "String";
    if (name == "vec") return "Vec";
    return {};
  }
  if (kind == k.struct_expression) {
    const TSNode name = ts_node_child_by_field_id(value, k.field_name);
    if (ts_node_is_null(name)) return {};
    std::string_view text = node_text(name, source);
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
  if (ts_node_is_null(function) || !is_kind(function, k.scoped_identifier)) return {};
  const auto [qualifier, name] = qualifier_and_name(node_text(function, source));
  if (qualifier == "String" && (name == "from" || name == "new" || name == "with_capacity")) return "String";
  if (qualifier == "Vec" && (name == "new" || name == "with_capacity")) return "Vec";
  if (name != "new" || !is_type_like_segment(qualifier)) return {};
  if (qualifier == "Self") return owner ? std::string(*owner) : std::string();
  return std::string(qualifier);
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
