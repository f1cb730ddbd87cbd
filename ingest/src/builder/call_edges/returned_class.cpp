#include "builder/call_edges/returned_class.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/call_selection.hpp"
#include "parsers/cpp/cpp_type_family.hpp"

namespace vantrel::ingest::call_edges {

namespace {

// The type written after the last `->` of a signature whose declared return type is `auto`, or empty.
std::string_view trailing_return_type(std::string_view signature) {
  const std::size_t arrow = signature.rfind("->");
  const std::size_t close = signature.rfind(')');
  // An arrow inside the parameter list (a default value's `p->x`) is no trailing type.
  if (arrow == std::string_view::npos || (close != std::string_view::npos && close > arrow)) return {};
  std::string_view type = signature.substr(arrow + 2);
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front()))) type.remove_prefix(1);
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.remove_suffix(1);
  return type;
}

// The pieces of a template argument or parameter list, split at its top-level commas and trimmed.
std::vector<std::string_view> template_list_pieces(std::string_view list) {
  std::vector<std::string_view> pieces;
  int depth = 0;
  std::size_t start = 0;
  const auto push = [&](std::size_t end) {
    std::string_view piece = list.substr(start, end - start);
    while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front()))) piece.remove_prefix(1);
    while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back()))) piece.remove_suffix(1);
    pieces.push_back(piece);
  };
  for (std::size_t at = 0; at < list.size(); ++at) {
    const char c = list[at];
    depth += (c == '<' || c == '(') ? 1 : (c == '>' || c == ')') ? -1 : 0;
    if (c == ',' && depth == 0) {
      push(at);
      start = at + 1;
    }
  }
  push(list.size());
  return pieces;
}

// The name a template parameter declares (`typename T`, `class E = error`, `typename... T`), or empty.
std::string_view template_parameter_name(std::string_view parameter) {
  parameter = parameter.substr(0, parameter.find('='));
  while (!parameter.empty() && (std::isspace(static_cast<unsigned char>(parameter.back())))) parameter.remove_suffix(1);
  std::size_t begin = parameter.size();
  while (begin > 0 && (std::isalnum(static_cast<unsigned char>(parameter[begin - 1])) || parameter[begin - 1] == '_')) {
    --begin;
  }
  return parameter.substr(begin);
}

// What a class template's member states as one of the class's own parameters (`const T*` of
// `expected<T, E>::operator->`) is for a value of the alias `alias` (`using scan_result = expected<scan_data<R>,
// scan_error>`): the class the alias writes in that parameter's place, by its simple name, const-marked as the
// member states it; empty where the alias writes no class there or is no alias of the member's class.
std::string substituted_class(std::string_view stated, std::string_view member, std::string_view alias,
                              const CallIndexes& indexes) {
  const bool constant = stated.starts_with(cpp::kConstValueMark);
  if (constant) stated.remove_prefix(cpp::kConstValueMark.size());
  const auto owner = indexes.owner_of(member);
  const auto short_owner = indexes.owner_short_of(member);
  const auto* parameters = !owner.has_value() ? nullptr : find_in(indexes.class_type_parameters, *owner);
  const auto* written = find_in(indexes.cpp_alias_targets, alias);
  if (parameters == nullptr || !short_owner.has_value() || written == nullptr) return {};
  const std::size_t open = written->find('<');
  const std::size_t close = written->rfind('>');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
      simple_part(written->substr(0, open)) != *short_owner) {
    return {};
  }
  const std::vector<std::string_view> names = template_list_pieces(*parameters);
  const std::vector<std::string_view> arguments = template_list_pieces(written->substr(open + 1, close - open - 1));
  for (std::size_t at = 0; at < names.size() && at < arguments.size(); ++at) {
    if (template_parameter_name(names[at]) != stated) continue;
    std::string argument = cpp::cpp_class_name(arguments[at]);
    if (argument.empty()) return {};
    std::string named(simple_part(std::string_view(argument).substr(0, argument.find('<'))));
    return constant ? std::string(cpp::kConstValueMark).append(named) : named;
  }
  return {};
}

// The class a value of either stated class has where the two differ in their const mark alone (a method's
// const and non-const overloads, `impl()` returning `Impl*` and `const Impl*`): the class without the mark,
// since which overload runs is the caller's to tell; empty where the classes differ.
std::string one_class_apart_from_const(std::string_view first, std::string_view second) {
  const auto unmarked = [](std::string_view stated) {
    return stated.starts_with(cpp::kConstValueMark) ? stated.substr(cpp::kConstValueMark.size()) : stated;
  };
  return unmarked(first) == unmarked(second) ? std::string(unmarked(first)) : std::string{};
}

// The functions of `member`'s top-level list owned by the class `owner` or one of its `ancestors` (null for
// none), in list order. A list long enough to be indexed is read through the positions its owners' simple
// names hold, so a name many classes define (`begin`, `operator<<`) costs the members found, not every one.
// Those positions are the candidates whose owner split_qualifier gives; a PHP method named under its class
// has its owner from the class alone and no position, so a tree that holds one has the list read whole.
std::vector<std::string_view> members_of_class(std::string_view member, std::string_view owner,
                                               const hashing::FlatHashSet<std::string_view>* ancestors,
                                               const CallIndexes& indexes) {
  const std::span<const std::string_view> top = indexes.by_name.top(member);
  std::vector<std::string_view> found;
  if (top.size() < kIndexedCandidates || !indexes.backslash_named_methods.empty()) {
    for (const std::string_view candidate : top) {
      const auto short_owner = indexes.owner_short_of(candidate);
      if (short_owner.has_value() &&
          (*short_owner == owner || (ancestors != nullptr && ancestors->contains(*short_owner)))) {
        found.push_back(candidate);
      }
    }
    return found;
  }
  const NamePositions::NameSlice by_owner = indexes.by_owner_short.slice(member);
  std::vector<std::uint32_t> positions;
  const auto add_owned_by = [&](std::string_view type) {
    const auto owned = NamePositions::find(by_owner, type);
    positions.insert(positions.end(), owned.begin(), owned.end());
  };
  add_owned_by(owner);
  if (ancestors != nullptr) {
    for (const std::string_view ancestor : *ancestors) add_owned_by(ancestor);
  }
  // A position has one owner and an ancestor set never names the class itself, so no position is met twice;
  // sorted, the members are read in list order as the whole list is.
  std::sort(positions.begin(), positions.end());
  found.reserve(positions.size());
  for (const std::uint32_t position : positions) found.push_back(top[position]);
  return found;
}

std::vector<std::optional<std::string>> parameter_types(const ParsedFunction& function) {
  std::vector<std::optional<std::string>> types;
  types.reserve(function.parameters.size());
  for (const ParsedParameter& parameter : function.parameters) types.push_back(parameter.type_annotation);
  return types;
}

}  // namespace

bool is_const_method(const ParsedFunction& function) {
  std::string_view head = function.signature;
  head = head.substr(0, head.find("->"));
  const std::size_t close = head.rfind(')');
  return close != std::string_view::npos && cpp::has_const_word(head.substr(close + 1));
}

void select_by_constness(std::vector<std::string_view>& candidates, bool constant, const CallIndexes& indexes) {
  if (candidates.size() != 2) return;
  const auto* first = find_in(indexes.record_of, candidates[0]);
  const auto* second = find_in(indexes.record_of, candidates[1]);
  if (first == nullptr || second == nullptr || is_const_method(**first) == is_const_method(**second) ||
      parameter_types(**first) != parameter_types(**second)) {
    return;
  }
  const std::string_view kept = is_const_method(**first) == constant ? candidates[0] : candidates[1];
  candidates.assign(1, kept);
}

namespace {

// The class a C++ function is declared to return, as written: its own template parameters included.
std::string written_return_class(const ParsedFunction& function) {
  std::string_view type = function.return_type ? std::string_view(*function.return_type) : std::string_view{};
  if (type.empty() || type == "auto") type = trailing_return_type(function.signature);
  if (type.empty() || type.find("decltype") != std::string_view::npos) return {};
  return cpp::cpp_class_name(type);
}

// The class a C++ function is declared to return a pointer to, as written (`UnitTest* GetInstance()`,
// `auto operator->() const -> const T*`), const-marked where `const` is written before the pointer: its own
// template parameters included.
std::string written_pointee_class(const ParsedFunction& function) {
  // The recorded return type leaves out the pointer its declarator writes; the signature shows it between the
  // type and the name (`static UnitTest * GetInstance()`, `UnitTest* UnitTest::GetInstance()`).
  if (function.name.empty()) return {};
  const std::string_view signature = function.signature;
  std::string named(function.name);
  named.push_back('(');
  const std::size_t at = signature.find(named);
  if (at == std::string_view::npos) return {};
  std::string_view head = signature.substr(0, at);
  while (head.ends_with("::")) {
    head.remove_suffix(2);
    while (!head.empty() && (std::isalnum(static_cast<unsigned char>(head.back())) || head.back() == '_')) {
      head.remove_suffix(1);
    }
  }
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.back()))) head.remove_suffix(1);
  std::string name;
  if (head.ends_with('*') && !head.ends_with("**")) {
    if (!function.return_type) return {};
    head.remove_suffix(1);
    name = cpp::cpp_class_name(*function.return_type);
  } else if (head.ends_with("auto")) {
    head = trailing_return_type(signature);
    if (!head.ends_with('*') || head.ends_with("**")) return {};
    head.remove_suffix(1);
    name = cpp::cpp_class_name(head);
  }
  if (name.empty()) return {};
  if (cpp::has_const_word(head)) name.insert(0, cpp::kConstValueMark);
  return name;
}

}  // namespace

std::string declared_return_class(const ParsedFunction& function) {
  std::string name = written_return_class(function);
  if (!name.empty() && names_template_parameter(function, name)) return {};
  return name;
}

std::string declared_pointee_class(const ParsedFunction& function) {
  std::string name = written_pointee_class(function);
  const std::string_view unmarked =
      std::string_view(name).substr(name.starts_with(cpp::kConstValueMark) ? cpp::kConstValueMark.size() : 0);
  if (unmarked.empty() || names_template_parameter(function, unmarked)) return {};
  return name;
}

std::string value_class(std::string_view receiver, const CallIndexes& indexes) {
  // `<value> .member`: the class of a data member of the value's class or one of its ancestors; a member of a
  // constant value is constant. `<value> .member*`: the class the pointer member points at.
  if (const std::size_t mark = receiver.rfind(cpp::kMemberMark);
      mark != std::string_view::npos && receiver.find(' ', mark + cpp::kMemberMark.size()) == std::string_view::npos) {
    std::string owner = value_class(receiver.substr(0, mark), indexes);
    const bool constant = owner.starts_with(cpp::kConstValueMark);
    if (constant) owner.erase(0, cpp::kConstValueMark.size());
    if (owner.empty()) return {};
    std::string_view member = receiver.substr(mark + cpp::kMemberMark.size());
    // `member*`: the object a pointer member points at.
    const bool pointee = member.ends_with('*');
    if (pointee) member.remove_suffix(1);
    const auto& members = pointee ? indexes.member_pointee : indexes.member_class;
    const auto member_of = [&](std::string_view type) -> const std::string* {
      const auto at = members.find(std::pair<std::string_view, std::string_view>{type, member});
      return at == members.end() ? nullptr : &at->second;
    };
    const std::string* found = member_of(owner);
    if (found == nullptr) {
      if (const auto* ancestors = find_in(indexes.ancestors, owner)) {
        for (const std::string_view ancestor : *ancestors) {
          const std::string* inherited = member_of(ancestor);
          if (inherited == nullptr) continue;
          if (found != nullptr && *found != *inherited) return {};
          found = inherited;
        }
      }
    }
    if (found == nullptr) return {};
    // The object a member of a constant value points at is not constant itself.
    return constant && !pointee ? std::string(cpp::kConstValueMark).append(*found) : *found;
  }
  const bool pointee = receiver.ends_with("()*");
  if (pointee) receiver.remove_suffix(1);
  if (!receiver.ends_with("()")) return std::string(receiver);
  receiver.remove_suffix(2);
  const std::size_t space = receiver.rfind(' ');
  if (space == std::string_view::npos) {
    const std::string_view called = receiver;
    // `scope::name()`: the functions of that scope decide first, then every function of the simple name.
    // A function of the top scope may be the scope's, through a namespace a macro opens.
    if (const std::size_t scoped = receiver.rfind("::"); scoped != std::string_view::npos) {
      if (!pointee) {
        const auto* in_scope = find_in(indexes.returned_scoped_class, receiver);
        const auto* at_top = find_in(indexes.returned_scoped_class, receiver.substr(scoped));
        if (in_scope != nullptr && at_top != nullptr) return *in_scope == *at_top ? *in_scope : std::string{};
        if (in_scope != nullptr || at_top != nullptr) return in_scope != nullptr ? *in_scope : *at_top;
      }
      receiver.remove_prefix(scoped + 2);
    }
    const auto* returned = find_in(pointee ? indexes.returned_pointee : indexes.returned_class, receiver);
    if (returned != nullptr) return *returned;
    // `make()->value()` on a function that returns a class's value, not a pointer: through the class's
    // `operator->`.
    if (pointee && !value_class(std::string(called).append("()"), indexes).empty()) {
      return value_class(std::string(called).append("() operator->()*"), indexes);
    }
    return {};
  }
  std::string owner = value_class(receiver.substr(0, space), indexes);
  // A method's value is no more constant than its declared type says, which the class alone does not tell.
  if (owner.starts_with(cpp::kConstValueMark)) owner.erase(0, cpp::kConstValueMark.size());
  if (owner.empty()) return {};
  const std::string_view member = receiver.substr(space + 1);
  std::string result;
  const auto* ancestors = find_in(indexes.ancestors, owner);
  for (const std::string_view candidate : members_of_class(member, owner, ancestors, indexes)) {
    const auto short_owner = indexes.owner_short_of(candidate);
    const auto* record = find_in(indexes.record_of, candidate);
    if (record == nullptr) return {};
    std::string stated = pointee ? declared_pointee_class(**record) : declared_return_class(**record);
    // A member of a class template stating one of the class's parameters, called on a value of an alias
    // that writes the class with its arguments, gives the argument in that place.
    if (stated.empty() && *short_owner != owner) {
      stated = substituted_class(pointee ? written_pointee_class(**record) : written_return_class(**record),
                                 candidate, owner, indexes);
    }
    if (stated.empty()) return {};
    result = result.empty() ? stated : one_class_apart_from_const(result, stated);
    if (result.empty()) return {};
  }
  return result;
}

namespace {

// The class every function of a key (by `key_of`, empty for none) states by `read` (see
// build_returned_classes), type names aside.
template <typename Table, typename Key, typename Read>
Table fold_stated_classes(std::span<const ParsedFunction> functions,
                          const hashing::FlatHashSet<std::string_view>& cpp_files,
                          const hashing::FlatHashSet<std::string_view>& type_names, Key key_of, Read read) {
  Table returned;
  // Keys some function of which states no class, or two functions of which state different ones.
  hashing::FlatHashSet<typename Table::key_type> unknown;
  for (const ParsedFunction& f : functions) {
    if (f.is_overload_signature || !cpp_files.contains(f.file_path) || type_names.contains(f.name)) continue;
    const auto key = key_of(f);
    if (std::string_view(key).empty() || unknown.contains(key)) continue;
    std::string stated = read(f);
    // A prototype whose head a macro opens (`GTEST_API_ Result failure();`) may state no type the parser
    // reads; the definition states it.
    if (stated.empty() && f.is_declaration) continue;
    if (stated.empty()) {
      returned.erase(key);
      unknown.insert(key);
      continue;
    }
    // try_emplace leaves `stated` alone when the key is there already.
    const auto [at, fresh] = returned.try_emplace(key, std::move(stated));
    if (!fresh && at->second != stated) {
      at->second = one_class_apart_from_const(at->second, stated);
      if (at->second.empty()) {
        returned.erase(at);
        unknown.insert(key);
      }
    }
  }
  return returned;
}

}  // namespace

ReturnedClasses build_returned_classes(std::span<const ParsedFunction> functions,
                                       const hashing::FlatHashSet<std::string_view>& cpp_files,
                                       const hashing::FlatHashSet<std::string_view>& type_names) {
  ReturnedClasses returned = fold_stated_classes<ReturnedClasses>(
      functions, cpp_files, type_names, [](const ParsedFunction& f) { return std::string_view(f.name); },
      declared_return_class);
  for (const std::string_view name : type_names) returned.emplace(name, std::string(name));
  return returned;
}

ScopedReturnedClasses build_scoped_returned_classes(std::span<const ParsedFunction> functions,
                                                    const hashing::FlatHashSet<std::string_view>& cpp_files) {
  const auto scoped_name = [](const ParsedFunction& f) {
    const std::string_view path = scope_path(digest_base(f.qualified_name).value_or(f.qualified_name));
    const std::string_view scope = enclosing_scope(path);
    // A function of the top scope may be one of a namespace a macro opens, which the parser does not read.
    if (scope.empty()) return std::string("::").append(f.name);
    const std::size_t cut = scope.rfind("::");
    return std::string(cut == std::string_view::npos ? scope : scope.substr(cut + 2)).append("::").append(f.name);
  };
  return fold_stated_classes<ScopedReturnedClasses>(functions, cpp_files, {}, scoped_name, declared_return_class);
}

ReturnedClasses build_returned_pointees(std::span<const ParsedFunction> functions,
                                        const hashing::FlatHashSet<std::string_view>& cpp_files) {
  return fold_stated_classes<ReturnedClasses>(
      functions, cpp_files, {}, [](const ParsedFunction& f) { return std::string_view(f.name); },
      declared_pointee_class);
}

}  // namespace vantrel::ingest::call_edges
