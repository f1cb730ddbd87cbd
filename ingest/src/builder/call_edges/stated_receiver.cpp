#include "builder/call_edges/stated_receiver.hpp"

#include <algorithm>

#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/extension_members.hpp"
#include "builder/call_edges/returned_class.hpp"
#include "parsers/cpp/cpp_type_family.hpp"
#include "parsers/registry/language_table.hpp"

namespace vantrel::ingest::call_edges {

std::size_t narrow_to_ancestors(Selection& list, std::string_view name,
                                const hashing::FlatHashSet<std::string_view>& ancestors, const CallIndexes& idx,
                                std::vector<std::uint32_t>& scratch) {
  scratch.clear();
  if (const NamePositions::NameSlice by_owner = list.slice(idx.by_owner_short, name); !by_owner.keys.empty()) {
    for (const std::string_view ancestor : ancestors) {
      const auto positions = NamePositions::find(by_owner, ancestor);
      scratch.insert(scratch.end(), positions.begin(), positions.end());
    }
  }
  return list.narrow(union_of(scratch), [&idx, &ancestors](std::string_view c) {
    const auto short_owner = idx.owner_short_of(c);
    return short_owner.has_value() && ancestors.contains(*short_owner);
  });
}

StatedType narrow_to_stated_type(Selection& list, std::string_view name, std::span<const std::string_view> top,
                                 std::string_view type, bool of_other_value, const CallRules& rules,
                                 const CallIndexes& idx, std::vector<std::uint32_t>& ancestor_scratch,
                                 std::vector<std::uint32_t>& extension_scratch, std::string_view caller) {
  const bool csharp_value = rules.receivers == CallRules::Receivers::csharp && of_other_value;
  // A type written with its module is matched whole first, so that same-named types of different modules stay
  // apart.
  const std::string_view simple = simple_part(type);
  if (simple.size() != type.size() &&
      list.narrow(list.positions(idx.by_owner, name, type), [&idx, type](std::string_view c) {
        const auto o = idx.owner_of(c);
        return o.has_value() && *o == type;
      }) != 0) {
    return StatedType::owned;
  }
  // Where names are package-scoped the parser writes every type of the tree with its package: a type without
  // one is predeclared, and another package's type of the simple name is another type.
  if (rules.package_scope) return StatedType::unreachable;
  const bool cpp = rules.receivers == CallRules::Receivers::cpp;
  if (cpp && type.starts_with(cpp::kLibraryScope)) return StatedType::unreachable;
  if (csharp_value && narrow_to_implementations(list, top, simple, idx, extension_scratch) != 0) {
    return StatedType::owned;
  }
  const auto owned_by_simple = [&idx, simple](std::string_view c) {
    const auto short_owner = idx.owner_short_of(c);
    return short_owner.has_value() && *short_owner == simple;
  };
  // Keeps the candidates the simple name owns that pass `keep`, through its positions filtered the same way (a
  // selection takes an indexed name's positions as they are). Returns whether any was kept, and whether the
  // simple name owned one `keep` refused.
  const auto narrow_owned = [&](auto keep) {
    bool refused = false;
    ancestor_scratch.clear();
    const auto positions = CallIndexes::positions(idx.by_owner_short, name, simple);
    for (const std::uint32_t p : positions) {
      if (p >= top.size()) continue;
      if (keep(top[p])) {
        ancestor_scratch.push_back(p);
      } else {
        refused = true;
      }
    }
    // A name too rare to be indexed is tested whole, as the selection tests it.
    if (top.size() < kIndexedCandidates) {
      list.for_each([&](std::string_view c) { refused = refused || (owned_by_simple(c) && !keep(c)); });
    }
    const bool kept =
        list.narrow(ancestor_scratch, [&](std::string_view c) { return owned_by_simple(c) && keep(c); }) != 0;
    return std::pair{kept, refused};
  };
  // A class nested in another is named by its simple name only inside the class that holds it; elsewhere a
  // type read as that simple name is another scope's (C++ `ExpectationSet::const_iterator`, a typedef of a
  // library iterator; Java `Date` beside `Calendar.Date`), not the nested class of that name.
  const std::string_view separator = cpp ? "::" : ".";
  // C++ looks a simple type name up from the caller's scopes outward and takes the first class of that name
  // it meets: a class of that name in a namespace around the caller hides every other namespace's, so that
  // a construction (a call of the class's own name) makes that class (`MockFunction<F> f;` in `testing` is a
  // `testing::MockFunction`, not a `testing::internal::MockFunction`). Its other members are looked up
  // through its bases as well, below. A type the parser read with its scopes written is another's.
  const std::optional<std::string_view> nearest = cpp && name == simple && simple.size() == type.size()
                                                      ? nearest_cpp_class(idx, caller, simple)
                                                      : std::nullopt;
  const auto in_reach = [&idx, caller, cpp, separator, &nearest](std::string_view c) {
    const auto owner = idx.owner_of(c);
    if (nearest && (!owner.has_value() || scope_path(*owner) != *nearest)) return false;
    const std::size_t cut = !owner.has_value() ? std::string_view::npos : owner->rfind(separator);
    if (cut == std::string_view::npos || !idx.class_qualified_names.contains(owner->substr(0, cut))) return true;
    const std::string_view outer = cpp ? scope_path(owner->substr(0, cut)) : owner->substr(0, cut);
    const std::string_view inside = cpp ? scope_path(caller) : caller;
    return inside.size() > outer.size() + separator.size() && inside.starts_with(outer) &&
           inside.substr(outer.size()).starts_with(separator);
  };
  if (rules.package_classes && simple.size() != type.size()) {
    // A Java class written with its outer classes (`BaseCalendar.Date`) is the nested class of those, not
    // another class of its simple name; where the tree declares no such outer class it is a library one.
    const auto nested_as_written = [&idx, type](std::string_view c) {
      const auto owner = idx.owner_of(c);
      return owner.has_value() && owner->size() > type.size() && owner->ends_with(type) &&
             (*owner)[owner->size() - type.size() - 1] == '.';
    };
    if (narrow_owned(nested_as_written).first) return StatedType::owned;
    const std::string_view outer = simple_part(type.substr(0, type.size() - simple.size() - 1));
    if (!idx.tree_type_names.contains(outer)) return StatedType::unreachable;
  } else if (cpp || rules.package_classes) {
    const auto [kept, refused] = narrow_owned(in_reach);
    if (kept) return StatedType::owned;
    if (refused) return StatedType::unreachable;
  } else if (list.narrow(list.positions(idx.by_owner_short, name, simple), owned_by_simple) != 0) {
    return StatedType::owned;
  }
  const auto* ancestors = find_in(idx.ancestors, simple);
  const std::size_t kept =
      ancestors == nullptr ? 0 : narrow_to_ancestors(list, name, *ancestors, idx, ancestor_scratch);
  if (kept == 1) return StatedType::inherited_once;
  if (kept >= 2) return StatedType::inherited;
  if (rules.libraries) {
    return narrow_to_extension_types(list, name, idx, extension_scratch) == 0 ? StatedType::unreachable
                                                                             : StatedType::added;
  }
  if (csharp_value) {
    return narrow_to_receiver_extensions(list, top, type, idx, extension_scratch) == 0 ? StatedType::unreachable
                                                                                       : StatedType::added;
  }
  if (rules.package_targets && narrow_to_library_protocol_extensions(list, name, simple, idx, ancestor_scratch) != 0) {
    return StatedType::inherited;
  }
  return StatedType::unreachable;
}

namespace {

// The class an operand's stated kind names (see value_class), by its simple name; empty where none is.
std::string operand_class(std::string_view stated, const CallIndexes& idx) {
  std::string named = value_class(stated, idx);
  if (named.starts_with(cpp::kConstValueMark)) named.erase(0, cpp::kConstValueMark.size());
  return std::string(simple_part(std::string_view(named).substr(0, named.find('<'))));
}

// Whether a parameter declared with the class `declared` takes a value of the class `stated`: the class itself
// or one it derives from or an alias names.
bool takes_class(std::string_view declared, std::string_view stated, const CallIndexes& idx) {
  if (declared == stated) return true;
  const auto* ancestors = find_in(idx.ancestors, stated);
  return ancestors != nullptr && ancestors->contains(declared);
}

}  // namespace

bool operator_refuses_operand(std::string_view member, std::string_view argument, const CallIndexes& idx) {
  const auto* record = find_in(idx.record_of, member);
  if (record == nullptr || argument.empty()) return false;
  CppParameterFamilies read;
  const std::vector<std::string>& declared = cpp_parameters_of(**record, idx, read).classes;
  if (declared.size() != 1 || !idx.class_names.contains(declared.front())) return false;
  const std::string stated = operand_class(argument, idx);
  return !stated.empty() && idx.tree_type_names.contains(stated) && !takes_class(declared.front(), stated, idx);
}

std::vector<std::string_view> free_operators_taking(std::span<const std::string_view> top, std::string_view type,
                                                    std::uint32_t operand_count, std::string_view argument,
                                                    std::string_view caller_file, const CallIndexes& idx) {
  std::vector<std::string_view> found;
  // The class the other operand is of; none where the call states none.
  const std::string other = operand_count == 1 ? operand_class(argument, idx) : std::string();
  if (operand_count == 1 && other.empty()) return found;
  const auto* includes = find_in(idx.imports_of_file, caller_file);
  const auto seen_by_caller = [&](std::string_view file) {
    return file == caller_file ||
           (includes != nullptr && std::any_of((*includes)->begin(), (*includes)->end(),
                                               [file](const std::string& include) { return include_names(include, file); }));
  };
  const std::string_view simple = simple_part(type.substr(0, type.find('<')));
  for (const std::string_view c : top) {
    const auto* record = find_in(idx.record_of, c);
    if (record == nullptr || idx.methods.contains(c) || !idx.cpp_files.contains((*record)->file_path)) continue;
    // The parameters are counted before their classes are worked out: most operators of a name take another
    // number of operands than the call passes.
    const auto& parameters = (*record)->parameters;
    if (std::count_if(parameters.begin(), parameters.end(), [](const ParsedParameter& parameter) {
          return parameter.kind == ParameterKind::positional;
        }) != operand_count + 1) {
      continue;
    }
    CppParameterFamilies read;
    const std::vector<std::string>& declared = cpp_parameters_of(**record, idx, read).classes;
    if (declared.front().empty()) continue;
    if (operand_count == 1 && !takes_class(declared[1], other, idx)) continue;
    if (takes_class(declared.front(), simple, idx) && seen_by_caller((*record)->file_path)) found.push_back(c);
  }
  return found;
}

}  // namespace vantrel::ingest::call_edges
