#include "builder/call_edges/julia_dispatch.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "parsers/julia/julia_argument_kinds.hpp"
#include "parsers/julia/julia_base_types.hpp"

namespace vantrel::ingest::call_edges {
namespace {

using julia::JuliaBaseView;

// How deeply nested types (unions in unions, tuples of tuples) are read; a deeper one admits anything, so
// that hostile text cannot exhaust the stack.
constexpr std::uint32_t kMaxTypeDepth = 8;

// A type as a method's head declares it: its name without module and type arguments, and the dimensions
// `AbstractArray{T,3}` writes (0 where it writes none).
struct Declared {
  std::string_view name;
  std::uint8_t dimensions = 0;
  std::string_view text;  // the whole annotation, type arguments included
};

std::string_view without_module(std::string_view type) {
  const std::string_view head = type.substr(0, type.find('{'));
  const std::size_t dot = head.rfind('.');
  return dot == std::string_view::npos ? type : type.substr(dot + 1);
}

// The types a declared annotation admits values of: one, or a union's members; none when one of them is of a
// form not read here (a type parameter constrained elsewhere, `typeof(f)`), which then admits anything.
std::optional<std::vector<Declared>> declared_types(std::string_view annotation, std::uint32_t depth = 0) {
  // Unions of unions are read this far; deeper ones admit anything.
  if (depth > kMaxTypeDepth) return std::nullopt;
  annotation = without_module(annotation);
  const std::string_view name = annotation.substr(0, annotation.find('{'));
  std::vector<Declared> types;
  if (name == "Union") {
    for (const std::string_view member : julia::julia_type_arguments(annotation)) {
      auto inner = declared_types(member, depth + 1);
      if (!inner) return std::nullopt;
      types.insert(types.end(), inner->begin(), inner->end());
    }
    if (types.empty()) return std::nullopt;
    return types;
  }
  if (const auto members = julia::julia_union_members(name)) {
    types.push_back({members->first, 0, members->first});
    types.push_back({members->second, 0, members->second});
    return types;
  }
  Declared declared{name, 0, annotation};
  if (name == "AbstractArray" || name == "Array" || name == "DenseArray") {
    const std::vector<std::string_view> arguments = julia::julia_type_arguments(annotation);
    if (arguments.size() == 2 && arguments[1].size() == 1 && arguments[1][0] >= '1' && arguments[1][0] <= '9') {
      declared.dimensions = static_cast<std::uint8_t>(arguments[1][0] - '0');
    }
  }
  types.push_back(declared);
  return types;
}

bool dimensions_agree(std::uint8_t a, std::uint8_t b) { return a == 0 || b == 0 || a == b; }

// What the tree's type `type` lies below among the library's types: the nearest library types its declared
// supertypes name; `open` when one of its supertypes is of another package (it may lie below anything).
struct TreeAncestry {
  std::vector<JuliaBaseView> library;
  bool open = false;
};

TreeAncestry tree_ancestry(std::string_view type, const CallIndexes& indexes) {
  TreeAncestry ancestry;
  const auto* ancestors = find_in(indexes.ancestors, type);
  if (ancestors == nullptr) return ancestry;
  for (const std::string_view ancestor : *ancestors) {
    if (const auto base = julia::julia_base_type(ancestor)) {
      ancestry.library.push_back(*base);
    } else if (julia::julia_union_members(ancestor) || !indexes.tree_type_names.contains(ancestor)) {
      ancestry.open = true;
    }
  }
  return ancestry;
}

// Whether a value of the library type `value` (with the dimensions it fixes) lies below `type`.
bool base_below(const JuliaBaseView& value, const JuliaBaseView& type) {
  return julia::julia_base_below(*value.type, *type.type) && dimensions_agree(value.dimensions, type.dimensions);
}

// Whether some value may be of both the stated type (its name alone) and the declared one.
bool may_share_type(std::string_view stated, const Declared& declared, const CallIndexes& indexes) {
  const bool stated_tree = indexes.tree_type_names.contains(stated);
  const bool declared_tree = indexes.tree_type_names.contains(declared.name);
  const std::optional<JuliaBaseView> stated_base =
      stated_tree ? std::nullopt : julia::julia_base_type(stated);
  std::optional<JuliaBaseView> declared_base =
      declared_tree ? std::nullopt : julia::julia_base_type(declared.name);
  if (declared_base && declared.dimensions != 0) declared_base->dimensions = declared.dimensions;
  if ((!stated_tree && !stated_base) || (!declared_tree && !declared_base)) return true;
  if (stated_tree && declared_tree) {
    const auto* above_stated = find_in(indexes.ancestors, stated);
    const auto* above_declared = find_in(indexes.ancestors, declared.name);
    return stated == declared.name || (above_stated != nullptr && above_stated->contains(declared.name)) ||
           (above_declared != nullptr && above_declared->contains(stated));
  }
  if (stated_base && declared_base) {
    return base_below(*stated_base, *declared_base) || base_below(*declared_base, *stated_base);
  }
  // One of the tree's types against a library type: the tree's type and everything below it lie below the
  // library types it names as supertypes, and below nothing else of the library's but `Any`.
  const std::string_view tree_type = stated_tree ? stated : declared.name;
  const JuliaBaseView& library = stated_tree ? *declared_base : *stated_base;
  const TreeAncestry ancestry = tree_ancestry(tree_type, indexes);
  if (ancestry.open) return true;
  if (library.type->name == "Any") return true;
  return std::any_of(ancestry.library.begin(), ancestry.library.end(),
                     [&](const JuliaBaseView& above) { return base_below(above, library); });
}

// A stated type as the call writes it: its name and what it tells of its values' parts, the one kind of a
// tuple's elements (`Tuple{UnitRange}` for `(1:k, 1:k)`) or the symbol a `Val` carries (`Val{:none}`).
struct Stated {
  std::string_view name;
  std::string_view part;
};

Stated read_stated(std::string_view stated) {
  const std::size_t open = stated.find('{');
  if (open == std::string_view::npos || !stated.ends_with('}')) return {stated, {}};
  return {stated.substr(0, open), stated.substr(open + 1, stated.size() - open - 2)};
}

bool may_share(std::string_view stated_text, const Declared& declared, const CallIndexes& indexes,
               std::uint32_t depth);

// Whether some value stated by `stated_text` may be of one of the types `annotation` declares; true where the
// annotation is of a form not read here or nests too deeply.
bool may_share_any(std::string_view stated_text, std::string_view annotation, const CallIndexes& indexes,
                   std::uint32_t depth = 0) {
  const auto declared = depth > kMaxTypeDepth ? std::nullopt : declared_types(annotation);
  return !declared || std::any_of(declared->begin(), declared->end(), [&](const Declared& type) {
    return may_share(stated_text, type, indexes, depth);
  });
}

bool may_share(std::string_view stated_text, const Declared& declared, const CallIndexes& indexes,
               std::uint32_t depth) {
  const Stated stated = read_stated(stated_text);
  if (!may_share_type(stated.name, declared, indexes)) return false;
  if (stated.part.empty()) return true;
  const std::vector<std::string_view> arguments = julia::julia_type_arguments(declared.text);
  if (stated.name == "Tuple" && (declared.name == "Tuple" || declared.name == "NTuple")) {
    // `NTuple{N,E}` holds elements of `E`; `Tuple{A,B}` of `A` and of `B`, all of which a tuple of one kind of
    // element must fit.
    if (declared.name == "NTuple") {
      return arguments.size() != 2 || may_share_any(stated.part, arguments[1], indexes, depth + 1);
    }
    return std::all_of(arguments.begin(), arguments.end(), [&](std::string_view element) {
      return element.starts_with("Vararg") || may_share_any(stated.part, element, indexes, depth + 1);
    });
  }
  if (stated.name == "Val" && declared.name == "Val" && arguments.size() == 1) {
    return !(stated.part.starts_with(':') && arguments[0].starts_with(':') && arguments[0] != stated.part);
  }
  return true;
}

// Whether every value of the type `inner` is of the type `outer`, both as a head declares them; false where
// either is not known here.
bool within(const Declared& inner, const Declared& outer, const CallIndexes& indexes) {
  if (inner.name == outer.name && (outer.dimensions == 0 || inner.dimensions == outer.dimensions)) return true;
  const bool inner_tree = indexes.tree_type_names.contains(inner.name);
  const bool outer_tree = indexes.tree_type_names.contains(outer.name);
  if (outer_tree) {
    const auto* above = inner_tree ? find_in(indexes.ancestors, inner.name) : nullptr;
    return above != nullptr && above->contains(outer.name);
  }
  std::optional<JuliaBaseView> outer_base = julia::julia_base_type(outer.name);
  if (!outer_base) return false;
  if (outer.dimensions != 0) outer_base->dimensions = outer.dimensions;
  if (inner_tree) {
    const TreeAncestry ancestry = tree_ancestry(inner.name, indexes);
    return std::any_of(ancestry.library.begin(), ancestry.library.end(),
                       [&](const JuliaBaseView& a) { return base_below(a, *outer_base); });
  }
  std::optional<JuliaBaseView> inner_base = julia::julia_base_type(inner.name);
  if (!inner_base) return false;
  if (inner.dimensions != 0) inner_base->dimensions = inner.dimensions;
  // An array type that fixes no dimensions holds arrays of every dimension, not only the outer one's.
  if (inner_base->dimensions == 0 && outer_base->dimensions != 0) return false;
  return base_below(*inner_base, *outer_base);
}

// The one type a parameter is declared with, none for a union, a form not read here or no annotation (which
// admits any value; `Any` written out is read as the type).
std::optional<Declared> single_declared(const ParsedParameter& parameter) {
  if (!parameter.type_annotation) return std::nullopt;
  const auto declared = declared_types(*parameter.type_annotation);
  if (!declared || declared->size() != 1) return std::nullopt;
  return declared->front();
}

// Whether `narrow` is chosen over `wide` for every value the call may pass: in each place whose argument's
// type is stated, both take every value of that type and `narrow` declares a type within `wide`'s (narrower
// in one place at least); in every other place they declare the same text.
bool more_specific(const ParsedFunction& narrow, const ParsedFunction& wide, std::span<const std::string> stated,
                   const CallIndexes& indexes) {
  bool narrower = false;
  for (std::size_t at = 0; at < stated.size(); ++at) {
    if (at >= narrow.parameters.size() || at >= wide.parameters.size()) return false;
    const ParsedParameter& a = narrow.parameters[at];
    const ParsedParameter& b = wide.parameters[at];
    if (a.kind != ParameterKind::positional || b.kind != ParameterKind::positional) return false;
    const std::optional<Declared> a_type = single_declared(a);
    const std::optional<Declared> b_type = single_declared(b);
    const std::string_view name = read_stated(stated[at]).name;
    const Declared argument{name, 0, name};
    const bool known = !name.empty() && (indexes.tree_type_names.contains(name) ||
                                         julia::julia_base_type(name).has_value());
    if (!known) {
      if (a.type_annotation != b.type_annotation) return false;
      continue;
    }
    // No annotation takes every value, as `Any` does.
    const Declared any{"Any", 0, "Any"};
    const Declared& a_declared = a_type ? *a_type : any;
    const Declared& b_declared = b_type ? *b_type : any;
    if ((a.type_annotation && !a_type) || (b.type_annotation && !b_type)) {
      if (a.type_annotation != b.type_annotation) return false;
      continue;
    }
    if (!within(argument, a_declared, indexes) || !within(argument, b_declared, indexes) ||
        !within(a_declared, b_declared, indexes)) {
      return false;
    }
    narrower = narrower || !within(b_declared, a_declared, indexes);
  }
  return narrower;
}

}  // namespace

void julia_keep_most_specific(std::vector<std::string_view>& candidates, std::span<const std::string> stated,
                              const CallIndexes& indexes) {
  if (candidates.size() < 2 || stated.empty()) return;
  std::vector<const ParsedFunction*> records;
  records.reserve(candidates.size());
  for (const std::string_view c : candidates) {
    const auto* record = find_in(indexes.record_of, c);
    if (record == nullptr) return;
    records.push_back(*record);
  }
  std::vector<bool> shadowed(candidates.size(), false);
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (std::size_t j = 0; j < records.size() && !shadowed[i]; ++j) {
      shadowed[i] = i != j && more_specific(*records[j], *records[i], stated, indexes);
    }
  }
  std::size_t at = 0;
  std::erase_if(candidates, [&](std::string_view) { return shadowed[at++]; });
}

bool julia_may_take(const ParsedFunction& method, std::span<const std::string> argument_types,
                    const CallIndexes& indexes) {
  // `Histogram{T,N,E}(edges, ...) = ...` is a method of the parametric type `Histogram{T,N,E}`: only a call
  // that writes type parameters (`Histogram{T,N,typeof(e)}(...)`, never recorded as a call of the name) runs
  // it.
  std::string_view head = method.signature;
  if (head.starts_with("function ")) head.remove_prefix(9);
  if (head.starts_with(method.name) && head.substr(method.name.size()).starts_with('{')) return false;
  std::size_t position = 0;
  for (const ParsedParameter& parameter : method.parameters) {
    if (parameter.kind != ParameterKind::positional || position >= argument_types.size()) break;
    const std::string_view stated = argument_types[position++];
    if (stated.empty() || !parameter.type_annotation) continue;
    if (!may_share_any(stated, *parameter.type_annotation, indexes)) return false;
  }
  return true;
}

bool julia_adds_to_module_function(const ParsedFunction& function) {
  std::string_view head = function.signature;
  if (head.starts_with("function ")) head.remove_prefix(9);
  head = head.substr(0, head.find('('));
  return head.find('.') != std::string_view::npos;
}

JuliaReturnedKinds build_julia_returned_kinds(std::span<const ParsedFunction> functions, const CallIndexes& indexes) {
  JuliaReturnedKinds kinds;
  hashing::FlatHashSet<std::string_view> untold;
  for (const ParsedFunction& function : functions) {
    if (!indexes.rules_of(function.file_path).multiple_dispatch) continue;
    const auto* imported = find_in(indexes.julia_imported_functions, function.file_path);
    if (function.returned_kind.empty() || julia_adds_to_module_function(function) ||
        (imported != nullptr && imported->contains(function.name))) {
      untold.insert(function.name);
      continue;
    }
    const auto [at, added] = kinds.try_emplace(function.name, function.returned_kind);
    if (!added && at->second != function.returned_kind) untold.insert(function.name);
  }
  for (const std::string_view name : untold) kinds.erase(name);
  return kinds;
}

bool julia_states_call_value(std::span<const std::string> argument_types) {
  return std::any_of(argument_types.begin(), argument_types.end(), [](const std::string& kind) {
    return kind.find(julia::kCallValueMark) != std::string::npos;
  });
}

namespace {

// The kind a call's value `value` (`weights()`) is of, through a chain of `f(x) = g(x)` followed this far (a
// longer chain, or a cycle, tells nothing); empty where the tree does not tell it.
std::string_view kind_of_call_value(std::string_view value, const CallIndexes& indexes) {
  for (std::uint32_t step = 0; value.ends_with(julia::kCallValueMark); ++step) {
    const auto* given = step <= kMaxTypeDepth
                            ? find_in(indexes.julia_returned_kind, value.substr(0, value.size() - julia::kCallValueMark.size()))
                            : nullptr;
    value = given == nullptr ? std::string_view() : *given;
  }
  return value;
}

}  // namespace

void julia_read_call_values(std::vector<std::string>& argument_types, const CallIndexes& indexes) {
  bool any = false;
  for (std::string& kind : argument_types) {
    const Stated stated = read_stated(kind);
    if (stated.name == "Tuple" && stated.part.ends_with(julia::kCallValueMark)) {
      // A tuple of call values of one function (`(span(x), span(y))`) is a tuple of what that call gives.
      const std::string_view part = kind_of_call_value(stated.part, indexes);
      kind = part.empty() ? std::string("Tuple") : "Tuple{" + std::string(part) + "}";
    } else if (kind.ends_with(julia::kCallValueMark)) {
      kind = std::string(kind_of_call_value(kind, indexes));
    }
    any = any || !kind.empty();
  }
  if (!any) argument_types.clear();
}

}  // namespace vantrel::ingest::call_edges
