#include "parsers/julia/julia_argument_kinds.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "parsers/julia/julia_base_types.hpp"
#include "parsers/julia/julia_syntax.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::julia {
namespace {

// The type an annotation names, without its module and its type arguments (`Base.AbstractVector{<:Real}` is
// `AbstractVector`).
std::string_view named_type(std::string_view annotation) {
  annotation = annotation.substr(0, annotation.find('{'));
  if (const std::size_t dot = annotation.rfind('.'); dot != std::string_view::npos) annotation.remove_prefix(dot + 1);
  return annotation;
}

// How deeply an argument's text is read: nested tuples, parentheses and views of views are read this far and
// no further, so that hostile text cannot exhaust the stack.
constexpr std::uint32_t kMaxKindDepth = 8;

// How an argument's kind is read: with the locals the body binds or not (while they are being collected),
// and how deep into the argument's text the reading is.
struct KindReading {
  bool with_locals = true;
  std::uint32_t depth = 0;
  KindReading deeper() const { return KindReading{with_locals, depth + 1}; }
};

// A tuple whose elements are all of one stated kind states that kind as its part: `Tuple{UnitRange}`.
std::string tuple_kind(std::span<const std::string> elements) {
  if (elements.empty() || elements.front().empty() ||
      std::any_of(elements.begin(), elements.end(), [&](const std::string& e) { return e != elements.front(); })) {
    return "Tuple";
  }
  return "Tuple{" + elements.front() + "}";
}

// The kind an annotation states for the values of a parameter: its type's name, with the kind of a tuple's
// elements (`NTuple{2,UnitRange{Int}}` states `Tuple{UnitRange}`).
std::string annotated_kind(std::string_view annotation, std::uint32_t depth = 0) {
  const std::string_view name = named_type(annotation);
  if (depth > kMaxKindDepth) return {};
  if (name != "NTuple" && name != "Tuple") return std::string(name);
  const std::vector<std::string_view> arguments = julia_type_arguments(annotation);
  std::vector<std::string> elements;
  if (name == "NTuple" && arguments.size() == 2) elements.emplace_back(annotated_kind(arguments[1], depth + 1));
  if (name == "Tuple") {
    for (const std::string_view a : arguments) elements.emplace_back(a.starts_with("Vararg") ? "" : annotated_kind(a, depth + 1));
  }
  return tuple_kind(elements);
}

// The names a `where` text gives types: `{T<:Real, N}` gives T and N, `T` gives T.
std::vector<std::string_view> where_names(std::string_view where) {
  while (!where.empty() && where.front() == ' ') where.remove_prefix(1);
  while (!where.empty() && where.back() == ' ') where.remove_suffix(1);
  std::vector<std::string_view> pieces =
      where.starts_with('{') ? julia_type_arguments(where) : std::vector<std::string_view>{where};
  std::vector<std::string_view> names;
  for (const std::string_view piece : pieces) {
    std::size_t length = 0;
    while (length < piece.size() && (std::isalnum(static_cast<unsigned char>(piece[length])) || piece[length] == '_')) {
      ++length;
    }
    if (length != 0) names.push_back(piece.substr(0, length));
  }
  return names;
}

bool is_array_kind(std::string_view kind) {
  const std::optional<JuliaBaseView> base = julia_base_type(kind);
  const std::optional<JuliaBaseView> array = julia_base_type("AbstractArray");
  return base && julia_base_below(*base->type, *array->type) && base->type->name != "AbstractRange" &&
         !julia_base_below(*base->type, *julia_base_type("AbstractRange")->type);
}

// The dimensions of what indexing an array by `indices` (the nodes after the array) gives: one for each `:`
// or range, none for an integer; 0 where an index's kind is not written (a vector of indices, a name).
std::uint32_t indexed_dimensions(const JuliaSymbols& k, std::span<const TSNode> indices, std::string_view source) {
  std::uint32_t dimensions = 0;
  for (const TSNode index : indices) {
    if (is_kind(index, k.operator_) && node_text(index, source) == ":") {
      ++dimensions;
    } else if (is_kind(index, k.range_expression)) {
      ++dimensions;
    } else if (!is_kind(index, k.integer_literal)) {
      return 0;
    }
  }
  return dimensions;
}

std::vector<TSNode> named_children(TSNode node) {
  std::vector<TSNode> children;
  for_each_child(node, [&](TSNode child) {
    if (ts_node_is_named(child)) children.push_back(child);
  });
  return children;
}

std::string value_kind(const JuliaSymbols& k, TSNode node, std::string_view source, const JuliaCallerScope& scope,
                       KindReading reading);

// `X[i, j]` or `view(X, i, j)` (`@view X[i, j]`) of an array the scope states: an array of as many dimensions
// as the indices keep, a copy for indexing and a view of `X` otherwise; empty where that is not told.
std::string indexed_kind(const JuliaSymbols& k, TSNode array, std::span<const TSNode> indices,
                         std::string_view source, const JuliaCallerScope& scope, KindReading reading, bool view) {
  if (!is_array_kind(value_kind(k, array, source, scope, reading.deeper()))) return {};
  const std::uint32_t dimensions = indexed_dimensions(k, indices, source);
  if (dimensions == 1) return view ? "AbstractVector" : "Vector";
  if (dimensions == 2) return view ? "AbstractMatrix" : "Matrix";
  return dimensions == 0 ? std::string() : std::string("AbstractArray");
}

std::string index_expression_kind(const JuliaSymbols& k, TSNode index, std::string_view source,
                                  const JuliaCallerScope& scope, KindReading reading, bool view) {
  const TSNode array = julia_named_child(index, 0);
  const TSNode list = julia_named_child(index, 1);
  if (!is_kind(list, k.vector_expression)) return {};
  const std::vector<TSNode> indices = named_children(list);
  return indexed_kind(k, array, indices, source, scope, reading, view);
}

// What a call of one of Julia's own functions that every program uses gives, whatever its arguments: an array
// (`sort!(unique(x))`), a vector, an integer, a random number generator; empty for every other name.
std::string_view library_result(std::string_view name) {
  struct Result {
    std::string_view name;
    std::string_view kind;
  };
  static constexpr Result kResults[] = {
      {"collect", "AbstractArray"}, {"sort", "AbstractArray"}, {"sort!", "AbstractArray"},
      {"unique", "Vector"},         {"vec", "AbstractVector"}, {"zeros", "Array"},
      {"ones", "Array"},            {"fill", "Array"},         {"reshape", "AbstractArray"},
      {"length", "Int"},            {"ndims", "Int"},          {"firstindex", "Int"},
      {"lastindex", "Int"},         {"default_rng", "AbstractRNG"},
  };
  for (const Result& result : kResults) {
    if (result.name == name) return result.kind;
  }
  return {};
}

std::string call_kind(const JuliaSymbols& k, TSNode call, std::string_view source, const JuliaCallerScope& scope,
                      KindReading reading) {
  const TSNode callee = julia_named_child(call, 0);
  if (is_kind(callee, k.parametrized_type_expression)) {
    // `Vector{Float64}(undef, n)`, `Array{T,3}(undef, ...)`: a value of the type, of the dimensions it writes.
    const TSNode type = julia_named_child(callee, 0);
    if (!is_kind(type, k.identifier)) return {};
    const std::string_view name = node_text(type, source);
    if (name != "Array") return std::string(name);
    const std::string_view arguments = node_text(julia_named_child(callee, 1), source);
    if (arguments.ends_with(",1}") || arguments.ends_with(", 1}")) return "Vector";
    if (arguments.ends_with(",2}") || arguments.ends_with(", 2}")) return "Matrix";
    return "Array";
  }
  if (!is_kind(callee, k.identifier)) return {};
  const std::string_view name = node_text(callee, source);
  // `Val(:none)` is the value of `Val{:none}`, the type a method declares to be chosen for it.
  if (name == "Val") {
    const std::vector<TSNode> arguments = named_children(julia_child_of_kind(call, k.argument_list));
    if (arguments.size() == 1 && value_kind(k, arguments.front(), source, scope, reading.deeper()) == "Symbol") {
      return "Val{" + std::string(node_text(arguments.front(), source)) + "}";
    }
    return "Val";
  }
  if (name == "view") {
    const TSNode list = julia_child_of_kind(call, k.argument_list);
    const std::vector<TSNode> arguments = named_children(list);
    if (arguments.size() < 2) return {};
    return indexed_kind(k, arguments.front(), std::span<const TSNode>(arguments).subspan(1), source, scope,
                        reading, true);
  }
  if (const std::string_view result = library_result(name); !result.empty()) return std::string(result);
  // A call of a capitalised name constructs a value of the type of that name, as Julia's types are named.
  const unsigned char first = name.empty() ? 0 : static_cast<unsigned char>(name.front());
  if (std::isupper(first)) return std::string(name);
  return std::string(name) + std::string(kCallValueMark);
}

std::string value_kind(const JuliaSymbols& k, TSNode node, std::string_view source, const JuliaCallerScope& scope,
                       KindReading reading) {
  if (reading.depth > kMaxKindDepth) return {};
  if (is_kind(node, k.integer_literal)) return "Int";
  if (is_kind(node, k.float_literal)) {
    const std::string_view text = node_text(node, source);
    return !text.starts_with("0x") && text.find('f') != std::string_view::npos ? "Float32" : "Float64";
  }
  if (is_kind(node, k.boolean_literal)) return "Bool";
  if (is_kind(node, k.string_literal)) return "String";
  if (is_kind(node, k.character_literal)) return "Char";
  if (is_kind(node, k.quote_expression)) {
    const std::vector<TSNode> children = named_children(node);
    return children.size() == 1 && is_kind(children.front(), k.identifier) ? "Symbol" : "";
  }
  if (is_kind(node, k.tuple_expression)) {
    bool named = false;
    std::vector<std::string> elements;
    for (const TSNode child : named_children(node)) {
      named = named || is_kind(child, k.named_field);
      elements.push_back(value_kind(k, child, source, scope, reading.deeper()));
    }
    return named ? "NamedTuple" : tuple_kind(elements);
  }
  if (is_kind(node, k.range_expression)) {
    // `a:b` is a `UnitRange` for integers, what it is written with nearly always; a float literal in it, or
    // a step (`a:s:b`), makes another kind of range.
    const std::vector<TSNode> bounds = named_children(node);
    const bool stepped = bounds.size() != 2 || is_kind(bounds.front(), k.range_expression);
    const bool floats = std::any_of(bounds.begin(), bounds.end(), [&](TSNode b) { return is_kind(b, k.float_literal); });
    return stepped || floats ? "AbstractRange" : "UnitRange";
  }
  if (is_kind(node, k.vector_expression)) return "Vector";
  if (is_kind(node, k.matrix_expression)) return "Matrix";
  if (is_kind(node, k.parenthesized_expression)) {
    // `((a, b) = extrema(x); a:b)` is a block, whose value is its last expression's.
    const std::vector<TSNode> children = named_children(node);
    return children.empty() ? "" : value_kind(k, children.back(), source, scope, reading.deeper());
  }
  if (is_kind(node, k.typed_expression)) {
    const TSNode type = julia_named_child(node, 1);
    return ts_node_is_null(type) ? "" : annotated_kind(node_text(type, source));
  }
  if (is_kind(node, k.call_expression)) return call_kind(k, node, source, scope, reading);
  if (is_kind(node, k.index_expression)) return index_expression_kind(k, node, source, scope, reading, false);
  if (is_kind(node, k.macrocall_expression)) {
    const TSNode macro = julia_child_of_kind(node, k.macro_identifier);
    const std::string_view name = node_text(macro, source);
    if (name != "@view" && name != "@views") return {};
    TSNode list = julia_child_of_kind(node, k.macro_argument_list);
    if (ts_node_is_null(list)) list = julia_child_of_kind(node, k.argument_list);
    const std::vector<TSNode> arguments = named_children(list);
    if (arguments.size() != 1 || !is_kind(arguments.front(), k.index_expression)) return {};
    return index_expression_kind(k, arguments.front(), source, scope, reading, true);
  }
  if (!is_kind(node, k.identifier)) return {};
  const std::string_view name = node_text(node, source);
  const auto parameter = std::find_if(scope.parameters.begin(), scope.parameters.end(),
                                      [&](const ParsedParameter& p) { return p.name == name; });
  if (parameter != scope.parameters.end()) {
    if (!parameter->type_annotation) return {};
    // A splatted parameter holds the tuple of what was passed in its place.
    return parameter->kind == ParameterKind::variadic ? "Tuple" : annotated_kind(*parameter->type_annotation);
  }
  if (reading.with_locals) {
    if (const auto local = scope.locals.find(name); local != scope.locals.end()) return local->second;
  }
  if (scope.locals.contains(name)) return {};
  if (std::find(scope.type_parameters.begin(), scope.type_parameters.end(), name) != scope.type_parameters.end()) {
    return "Type";
  }
  if (name == "nothing") return "Nothing";
  if (name == "missing") return "Missing";
  if (julia_base_type(name) || julia_union_members(name)) return "Type";
  return {};
}

// Every identifier below `node`: names a binding other than `name = value` gives.
void add_identifiers(const JuliaSymbols& k, TSNode node, std::string_view source,
                     hashing::FlatHashSet<std::string_view>& names) {
  walk_subtree(node, [&](TSNode visited) {
    if (is_kind(visited, k.identifier)) names.insert(node_text(visited, source));
    return true;
  });
}

}  // namespace

JuliaCallerScope julia_caller_scope(const JuliaSymbols& k, std::span<const TSNode> body, std::string_view source,
                                    std::span<const ParsedParameter> parameters, std::string_view where) {
  JuliaCallerScope scope;
  scope.parameters = parameters;
  scope.type_parameters = where_names(where);
  // Each name bound by `name = value`, with the value's kind (empty where not told) and how often it is bound;
  // a name bound also otherwise (a loop, a tuple, `+=`, a closure's or `do` block's parameter, `catch`) holds
  // values of no one kind.
  hashing::FlatHashMap<std::string_view, std::pair<std::string, std::uint32_t>> assigned;
  hashing::FlatHashSet<std::string_view> rebound;
  for (const TSNode node : body) {
    walk_subtree(node, [&](TSNode visited) {
      if (!ts_node_is_named(visited)) return false;
      if (is_kind(visited, k.function_definition) || is_kind(visited, k.macro_definition) ||
          (is_kind(visited, k.assignment) && is_short_function_definition(k, visited))) {
        return false;
      }
      const TSNode first = julia_named_child(visited, 0);
      if (is_kind(visited, k.assignment)) {
        const TSNode value = julia_last_named_child(visited);
        if (is_kind(first, k.identifier)) {
          auto& entry = assigned[node_text(first, source)];
          std::string kind = value_kind(k, value, source, scope, KindReading{false});
          if (entry.second != 0 && entry.first != kind) kind.clear();
          entry = {std::move(kind), entry.second + 1};
        } else if (is_kind(first, k.typed_expression)) {
          const TSNode name = julia_named_child(first, 0);
          if (is_kind(name, k.identifier)) rebound.insert(node_text(name, source));
        } else if (is_kind(first, k.tuple_expression) || is_kind(first, k.open_tuple) ||
                   is_kind(first, k.parenthesized_expression)) {
          add_identifiers(k, first, source, rebound);
        }
      } else if (is_kind(visited, k.compound_assignment_expression) || is_kind(visited, k.for_binding) ||
                 is_kind(visited, k.let_binding) || is_kind(visited, k.catch_clause) ||
                 is_kind(visited, k.arrow_function_expression) || is_kind(visited, k.do_clause)) {
        if (is_kind(first, k.identifier) || is_kind(first, k.argument_list) || is_kind(first, k.tuple_expression) ||
            is_kind(first, k.typed_expression)) {
          add_identifiers(k, first, source, rebound);
        }
      }
      return true;
    });
  }
  for (auto& [name, entry] : assigned) {
    // Set, whatever the kind, the name is no longer what it may name outside (a library type's name).
    scope.locals.try_emplace(name, rebound.contains(name) || entry.second != 1 ? std::string() : entry.first);
  }
  for (const std::string_view name : rebound) scope.locals.try_emplace(name);
  return scope;
}

std::string julia_argument_kind(const JuliaSymbols& k, TSNode argument, std::string_view source,
                                const JuliaCallerScope& scope) {
  return value_kind(k, argument, source, scope, KindReading{true});
}

std::string julia_returned_kind(const JuliaSymbols& k, std::span<const TSNode> body, std::string_view source,
                                const JuliaCallerScope& scope, std::optional<std::string_view> declared) {
  if (declared) {
    const std::string kind = annotated_kind(*declared);
    // A `where` parameter (`f(x::T)::T`) or a union names no one kind.
    const bool parameter =
        std::find(scope.type_parameters.begin(), scope.type_parameters.end(), kind) != scope.type_parameters.end();
    return parameter || kind == "Union" ? std::string() : kind;
  }
  std::optional<std::string> agreed;
  bool told = true;
  const auto give = [&](std::string kind) {
    if (kind.empty() || (agreed && *agreed != kind)) told = false;
    agreed = std::move(kind);
  };
  TSNode last{};
  for (const TSNode node : body) {
    if (is_kind(node, k.line_comment) || is_kind(node, k.block_comment)) continue;
    last = node;
    walk_subtree(node, [&](TSNode visited) {
      if (!told || !ts_node_is_named(visited)) return false;
      // A `return` in a closure or a nested definition gives that one's value.
      if (is_kind(visited, k.function_definition) || is_kind(visited, k.macro_definition) ||
          is_kind(visited, k.arrow_function_expression) || is_kind(visited, k.do_clause) ||
          (is_kind(visited, k.assignment) && is_short_function_definition(k, visited))) {
        return false;
      }
      if (!is_kind(visited, k.return_statement)) return true;
      const TSNode value = julia_named_child(visited, 0);
      give(ts_node_is_null(value) ? std::string("Nothing") : julia_argument_kind(k, value, source, scope));
      return false;
    });
  }
  if (ts_node_is_null(last)) return {};
  if (!is_kind(last, k.return_statement)) give(julia_argument_kind(k, last, source, scope));
  return told && agreed ? *agreed : std::string();
}

}  // namespace vantrel::ingest::julia
