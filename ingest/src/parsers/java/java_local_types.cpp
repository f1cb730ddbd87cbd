/*
 * Turns the declarations of a method or class into a table from name to stated type, and answers
 * lookups in it. `add` takes one node at a time, reduces its type node to a name and passes that
 * to `bind`, which writes two maps under the same key: one for named types, one for primitives.
 * Lookups go through `joined`, which merges a map with the same map of `outer_`. An answer covers
 * only the bindings added so far, so a conflicting declaration added later can still turn a known
 * type into an unknown one.
 */
#include "parsers/java/java_local_types.hpp"

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::java {
namespace {

bool is_type_variable_name(std::string_view name) {
  return name.size() == 1 && name.front() >= 'A' && name.front() <= 'Z';
}

// The type of a `var` declaration's value when the value is a construction (`new HashMap<>()`); else empty.
std::string_view constructed_type(const JavaSymbols& k, TSNode value, std::string_view source) {
  if (ts_node_is_null(value) || !is_kind(value, k.object_creation_expression)) return {};
  return stated_type_name(k, ts_node_child_by_field_id(value, k.field_type), source);
}

// The primitive type a type node states (`int`, `double`, `boolean`); empty for any other type.
std::string_view primitive_type_name(TSNode type, std::string_view source) {
  // The kinds are compared by their grammar names, so this needs no symbol table. An array such as
  // `int[]` is a kind of its own and gives empty.
  if (ts_node_is_null(type)) return {};
  const std::string_view kind = ts_node_type(type);
  if (kind != "integral_type" && kind != "floating_point_type" && kind != "boolean_type") return {};
  return node_text(type, source);
}

// The type a local or a parameter is declared with, as a call on it is read: a class nested in another is
// written with its outer classes (`BaseCalendar.Date`, `Map.Entry<K, V>` gives "Map.Entry"), since another class
// of its simple name (`java.util.Date`) is another type; any other type by its simple name (stated_type_name).
std::string_view declared_type_name(const JavaSymbols& k, TSNode type, std::string_view source) {
  TSNode named = type;
  // `Map.Entry<K, V>` is a generic type around the scoped name, so the wrapper comes off before
  // the scoped test.
  if (!ts_node_is_null(named) && is_kind(named, k.generic_type)) named = ts_node_named_child(named, 0);
  if (!ts_node_is_null(named) && is_kind(named, k.scoped_type_identifier)) {
    std::string_view text = node_text(named, source);
    text = text.substr(0, text.find('<'));
    // A capital first letter tells an outer class from a package: `Map.Entry` is kept whole, while
    // `java.util.Date` starts with `j` and falls through to "Date". Text with whitespace inside
    // also falls through, since it would not equal the same name written without it.
    const bool outer_class = !text.empty() && text.front() >= 'A' && text.front() <= 'Z' &&
                             text.find_first_of(" \t\n") == std::string_view::npos;
    if (outer_class && !stated_type_name(k, type, source).empty()) return text;
  }
  return stated_type_name(k, type, source);
}

}  // namespace

// Descends until it meets a plain type identifier: `java.util.List<String>` goes from the generic
// type to its first child, the scoped name, then to that name's last child, `List`. Any other kind
// ends the descent with an empty result, as does a null node.
std::string_view stated_type_name(const JavaSymbols& k, TSNode type, std::string_view source) {
  while (!ts_node_is_null(type)) {
    if (is_kind(type, k.type_identifier)) {
      const std::string_view name = node_text(type, source);
      return name == "var" || is_type_variable_name(name) ? std::string_view() : name;
    }
    if (is_kind(type, k.generic_type)) {
      type = ts_node_named_child(type, 0);
    } else if (is_kind(type, k.scoped_type_identifier)) {
      const std::uint32_t count = ts_node_named_child_count(type);
      type = count == 0 ? TSNode{} : ts_node_named_child(type, count - 1);
    } else {
      return {};
    }
  }
  return {};
}

// No value means that neither scope binds the name; an empty string means it is bound but its type
// is unknown. `binds` relies on that difference, while `type_of` folds both into empty. Only one
// outer level is consulted, not the outer's own outer.
std::optional<std::string_view> JavaLocalTypes::joined(const Names& own, const Names* outer, std::string_view name) {
  const auto inner = own.find(name);
  const auto from_outer = [&]() -> std::optional<std::string_view> {
    if (outer == nullptr) return std::nullopt;
    const auto found = outer->find(name);
    return found == outer->end() ? std::nullopt : std::optional<std::string_view>(found->second);
  };
  const std::optional<std::string_view> shared = from_outer();
  // With a field `List items` and a parameter `Map items` the answer is empty, and so it is when
  // only one of the two has a known type.
  if (inner == own.end()) return shared;
  // Bound in both: known only when the two scopes agree.
  if (shared && *shared != inner->second) return std::string_view();
  // The view looks into the map's own string, so read it before the next `bind` on that table,
  // which may clear the string.
  return std::string_view(inner->second);
}

std::string_view JavaLocalTypes::type_of(std::string_view name) const {
  return joined(types_, outer_ == nullptr ? nullptr : &outer_->types_, name).value_or(std::string_view());
}

bool JavaLocalTypes::binds(std::string_view name) const {
  return joined(types_, outer_ == nullptr ? nullptr : &outer_->types_, name).has_value();
}

std::string_view JavaLocalTypes::argument_type_of(std::string_view name) const {
  // A name bound as both `int` and `String` gives nothing here: each of the two maps has seen two
  // different values for it and holds an empty one.
  if (const std::string_view type = type_of(name); !type.empty()) return type;
  return joined(primitives_, outer_ == nullptr ? nullptr : &outer_->primitives_, name).value_or(std::string_view());
}

// Every binding writes to both maps, with an empty string where it has nothing to state, so that a
// clash between a primitive and a named type shows in each. An emptied entry stays empty: `int n`,
// `long n`, `int n` leaves "" because "int" differs from the stored "".
void JavaLocalTypes::bind(std::string_view name, std::string_view type, std::string_view primitive) {
  const auto [at, fresh] = types_.try_emplace(name, type);
  if (!fresh && at->second != type) at->second.clear();
  const auto [value, first] = primitives_.try_emplace(name, primitive);
  if (!first && value->second != primitive) value->second.clear();
}

void JavaLocalTypes::add(const JavaSymbols& k, TSNode node, TSSymbol kind, std::string_view source) {
  const auto name_of = [&](TSNode holder) { return ts_node_child_by_field_id(holder, k.field_name); };
  if (kind == k.local_variable_declaration || kind == k.field_declaration) {
    const TSNode type_node = ts_node_child_by_field_id(node, k.field_type);
    const std::string_view type = declared_type_name(k, type_node, source);
    const std::string_view primitive = primitive_type_name(type_node, source);
    // `var` states no type of its own, so each declarator is judged by its own value, and only a
    // construction such as `new HashMap<>()` gives one.
    const bool inferred = !ts_node_is_null(type_node) && node_text(type_node, source) == "var";
    for_each_named_child(node, [&](TSNode declarator) {
      if (!is_kind(declarator, k.variable_declarator)) return;
      const TSNode name = name_of(declarator);
      if (ts_node_is_null(name)) return;
      const std::string_view stated =
          inferred ? constructed_type(k, ts_node_child_by_field_id(declarator, k.field_value), source) : type;
      bind(node_text(name, source), stated, inferred ? std::string_view() : primitive);
    });
  } else if (kind == k.formal_parameter || kind == k.enhanced_for_statement || kind == k.resource) {
    const TSNode name = name_of(node);
    // A resource that merely names an existing variable has no name field and binds nothing.
    if (!ts_node_is_null(name)) {
      const TSNode type = ts_node_child_by_field_id(node, k.field_type);
      bind(node_text(name, source), declared_type_name(k, type, source), primitive_type_name(type, source));
    }
  } else if (kind == k.catch_formal_parameter) {
    const TSNode name = name_of(node);
    // The name is bound even though no type is recorded: left out, a field of the same name would
    // lend the variable its type through `joined`.
    if (!ts_node_is_null(name)) bind(node_text(name, source), "");
  } else if (kind == k.spread_parameter) {
    // The name of a variable arity parameter sits in a declarator child. Its value is an array, so
    // the element type written before the dots is not recorded.
    for_each_named_child(node, [&](TSNode declarator) {
      if (!is_kind(declarator, k.variable_declarator)) return;
      const TSNode name = name_of(declarator);
      if (!ts_node_is_null(name)) bind(node_text(name, source), "");
    });
  } else if (kind == k.lambda_expression) {
    // Lambda parameters without a type: `x -> x.run()` and `(a, b) -> ...`.
    const TSNode parameters = ts_node_child_by_field_id(node, k.field_parameters);
    if (ts_node_is_null(parameters)) return;
    // A lone `x` is the parameters node itself, whereas `(a, b)` wraps its identifiers in a list.
    // Parameters with written types match neither branch; their own formal parameter nodes bind
    // them when passed to `add`.
    if (is_kind(parameters, k.identifier)) {
      bind(node_text(parameters, source), "");
    } else if (is_kind(parameters, k.inferred_parameters)) {
      for_each_named_child(parameters, [&](TSNode name) {
        if (is_kind(name, k.identifier)) bind(node_text(name, source), "");
      });
    }
  }
}

}  // namespace vantrel::ingest::java
