#include "parsers/typescript/typescript_local_names.hpp"

#include <array>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/typescript/typescript_readers.hpp"

namespace vantrel::ingest::typescript {
namespace {

// Generic types that transform or wrap another type: a value of `Partial<Foo>` has no methods of a type
// called Partial, so the name says nothing usable about the receiver.
constexpr std::array<std::string_view, 14> kTypeOperators = {
    "Partial", "Readonly", "Required", "Pick", "Omit", "Record", "NonNullable", "ReturnType", "Awaited",
    "InstanceType", "Parameters", "Exclude", "Extract", "NoInfer"};

bool is_type_operator(std::string_view name) {
  return std::find(kTypeOperators.begin(), kTypeOperators.end(), name) != kTypeOperators.end();
}

// A value that holds a function wrapped in a call (`useCallback(() => ...)`, `memo(function () {})`): the
// parser may record it under the bound name, so the name is not taken for a local value either.
bool wraps_function_value(TSNode value, const TsSymbols& k) {
  if (!is_kind(value, k.call_expression)) return false;
  const TSNode arguments = ts_node_child_by_field_id(value, k.field_arguments);
  if (ts_node_is_null(arguments)) return false;
  bool found = false;
  for_each_child(arguments, [&](TSNode argument) {
    found = is_function_value(unwrap_expression(argument, k), k);
    return !found;
  });
  return found;
}

}  // namespace

std::string_view LocalNames::type_of(std::string_view name) const {
  const auto found = types_.find(key(name));
  return found == types_.end() ? std::string_view() : std::string_view(found->second);
}

void LocalNames::bind(std::string_view name, std::string_view type) {
  const auto [at, fresh] = types_.try_emplace(key(name), type);
  if (!fresh && at->second != type) at->second.clear();
}

void LocalNames::bind_pattern(TSNode pattern, const TsContext& context, std::string_view type) {
  const TsSymbols& k = context.k;
  const TSSymbol kind = ts_node_symbol(pattern);
  if (kind == k.identifier) {
    bind(node_text(pattern, context.source), type);
  } else if (kind == k.shorthand_property_identifier_pattern) {
    bind(node_text(pattern, context.source), "");
  } else if (kind == k.pair_pattern) {
    const TSNode value = ts_node_child_by_field_id(pattern, k.field_value);
    if (!ts_node_is_null(value)) bind_pattern(value, context, "");
  } else if (kind == k.assignment_pattern || kind == k.object_assignment_pattern) {
    const TSNode left = ts_node_child_by_field_id(pattern, k.field_left);
    if (!ts_node_is_null(left)) bind_pattern(left, context, "");
  } else if (kind == k.object_pattern || kind == k.array_pattern || kind == k.rest_pattern) {
    for_each_child(pattern, [&](TSNode child) {
      if (ts_node_is_named(child)) bind_pattern(child, context, "");
    });
  }
}

std::optional<std::string> LocalNames::annotation_type(TSNode holder, const TsContext& context) const {
  const TSNode annotation = first_child_of(holder, context.k.type_annotation);
  if (ts_node_is_null(annotation) || ts_node_named_child_count(annotation) == 0) return std::nullopt;
  return stated_type(ts_node_named_child(annotation, 0), context);
}

void LocalNames::add_parameters(TSNode formal_parameters, const TsContext& context) {
  const TsSymbols& k = context.k;
  for_each_child(formal_parameters, [&](TSNode parameter) {
    if (!ts_node_is_named(parameter)) return;
    const TSSymbol kind = ts_node_symbol(parameter);
    if (kind == k.required_parameter || kind == k.optional_parameter) {
      const TSNode pattern = ts_node_child_by_field_id(parameter, k.field_pattern);
      if (ts_node_is_null(pattern)) return;
      const std::optional<std::string> type = is_kind(pattern, k.identifier) ? annotation_type(parameter, context) : std::nullopt;
      bind_pattern(pattern, context, type.value_or(""));
    } else {
      bind_pattern(parameter, context, "");
    }
  });
}

void LocalNames::add_declarator(TSNode declarator, const TsContext& context) {
  const TsSymbols& k = context.k;
  const TSNode name = ts_node_child_by_field_id(declarator, k.field_name);
  if (ts_node_is_null(name)) return;
  const TSNode value = ts_node_child_by_field_id(declarator, k.field_value);
  if (!ts_node_is_null(value)) {
    const TSNode unwrapped = unwrap_expression(value, k);
    // A function value bound to a name is a nested definition the parser records, not a local value.
    if (is_kind(name, k.identifier) && (is_function_value(unwrapped, k) || wraps_function_value(unwrapped, k))) return;
  }
  std::optional<std::string> type;
  if (is_kind(name, k.identifier)) {
    type = annotation_type(declarator, context);
    if (!type && !ts_node_is_null(value)) type = value_type(value, context);
  }
  bind_pattern(name, context, type.value_or(""));
}

void LocalNames::add_loop(TSNode for_in_statement, const TsContext& context) {
  const TSNode left = ts_node_child_by_field_id(for_in_statement, context.k.field_left);
  if (!ts_node_is_null(left)) bind_pattern(left, context, "");
}

void LocalNames::add_catch(TSNode catch_clause, const TsContext& context) {
  const TSNode parameter = ts_node_child_by_field_id(catch_clause, context.k.field_parameter);
  if (!ts_node_is_null(parameter)) bind_pattern(parameter, context, "");
}

std::optional<std::string> LocalNames::stated_type(TSNode type, const TsContext& context) const {
  const TsSymbols& k = context.k;
  const TSSymbol kind = ts_node_symbol(type);
  const auto named = [&](std::string_view name) -> std::optional<std::string> {
    if (name.empty() || type_parameters_.contains(key(name)) || is_type_operator(name)) return std::nullopt;
    if (name == "ReadonlyArray") return std::string("Array");
    return std::string(name);
  };
  if (kind == k.type_identifier) return named(node_text(type, context.source));
  if (kind == k.nested_type_identifier) {
    const TSNode name = ts_node_child_by_field_id(type, k.field_name);
    return ts_node_is_null(name) ? std::nullopt : named(node_text(name, context.source));
  }
  if (kind == k.generic_type) {
    const TSNode name = ts_node_child_by_field_id(type, k.field_name);
    return ts_node_is_null(name) ? std::nullopt : stated_type(name, context);
  }
  if (kind == k.array_type || kind == k.tuple_type) return std::string("Array");
  if (kind == k.predefined_type) {
    const std::string_view name = node_text(type, context.source);
    if (name == "string") return std::string("string");
    if (name == "number") return std::string("Number");
    if (name == "boolean") return std::string("Boolean");
    return std::nullopt;
  }
  if (kind == k.parenthesized_type || kind == k.readonly_type) {
    return ts_node_named_child_count(type) == 1 ? stated_type(ts_node_named_child(type, 0), context) : std::nullopt;
  }
  if (kind == k.union_type) {
    // `Foo | undefined`, `Foo | null`: the value, when a call on it runs, is a Foo.
    std::optional<std::string> only;
    std::size_t members = 0;
    bool known = true;
    for_each_child(type, [&](TSNode member) {
      if (!ts_node_is_named(member)) return;
      const std::string_view text = node_text(member, context.source);
      if (text == "undefined" || text == "null") return;
      ++members;
      only = stated_type(member, context);
      known = known && only.has_value();
    });
    return members == 1 && known ? only : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> value_type(TSNode value, const TsContext& context) {
  const TsSymbols& k = context.k;
  value = unwrap_expression(value, k);
  const TSSymbol kind = ts_node_symbol(value);
  if (kind == k.string || kind == k.template_string) return std::string("string");
  if (kind == k.array) return std::string("Array");
  if (kind == k.object) return std::string("Object");
  if (kind == k.regex) return std::string("RegExp");
  if (kind == k.number) return std::string("Number");
  if (kind != k.new_expression) return std::nullopt;
  TSNode constructor = ts_node_child_by_field_id(value, k.field_constructor);
  if (ts_node_is_null(constructor)) return std::nullopt;
  if (is_kind(constructor, k.member_expression)) constructor = ts_node_child_by_field_id(constructor, k.field_property);
  if (ts_node_is_null(constructor)) return std::nullopt;
  const TSSymbol constructor_kind = ts_node_symbol(constructor);
  if (constructor_kind != k.identifier && constructor_kind != k.property_identifier) return std::nullopt;
  return std::string(node_text(constructor, context.source));
}

std::vector<std::pair<std::string, std::string>> top_level_constant_types(TSNode root, const TsContext& context) {
  const TsSymbols& k = context.k;
  const LocalNames reader({});
  std::vector<std::pair<std::string, std::string>> types;
  const auto read = [&](TSNode declaration) {
    if (!is_kind(declaration, k.lexical_declaration) || ts_node_child_count(declaration) == 0 ||
        node_text(ts_node_child(declaration, 0), context.source) != "const") {
      return;
    }
    for_each_child(declaration, [&](TSNode declarator) {
      if (!is_kind(declarator, k.variable_declarator)) return;
      const TSNode name = ts_node_child_by_field_id(declarator, k.field_name);
      if (ts_node_is_null(name) || !is_kind(name, k.identifier)) return;
      std::optional<std::string> type;
      if (const TSNode annotation = first_child_of(declarator, k.type_annotation);
          !ts_node_is_null(annotation) && ts_node_named_child_count(annotation) > 0) {
        type = reader.stated_type(ts_node_named_child(annotation, 0), context);
      } else if (const TSNode value = ts_node_child_by_field_id(declarator, k.field_value); !ts_node_is_null(value)) {
        type = value_type(value, context);
      }
      if (type) types.emplace_back(node_text(name, context.source), std::move(*type));
    });
  };
  for_each_child(root, [&](TSNode child) {
    if (is_kind(child, k.export_statement)) {
      const TSNode declaration = ts_node_child_by_field_id(child, k.field_declaration);
      if (!ts_node_is_null(declaration)) read(declaration);
    } else {
      read(child);
    }
  });
  return types;
}

absl::flat_hash_set<std::string> enclosing_type_parameters(TSNode definition, const TsContext& context) {
  const TsSymbols& k = context.k;
  absl::flat_hash_set<std::string> names;
  for (TSNode node = definition; !ts_node_is_null(node); node = ts_node_parent(node)) {
    const TSNode parameters = first_child_of(node, k.type_parameters);
    if (ts_node_is_null(parameters)) continue;
    for_each_child(parameters, [&](TSNode parameter) {
      if (!is_kind(parameter, k.type_parameter)) return;
      const TSNode name = first_child_of(parameter, k.type_identifier);
      if (!ts_node_is_null(name)) names.emplace(node_text(name, context.source));
    });
  }
  return names;
}

}  // namespace vantrel::ingest::typescript
