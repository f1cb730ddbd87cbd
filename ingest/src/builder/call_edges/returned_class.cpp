#include "builder/call_edges/returned_class.hpp"

#include <cctype>

#include "builder/call_edges/call_indexes.hpp"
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

// The class a value of either stated class has where the two differ in their const mark alone (a method's
// const and non-const overloads, `impl()` returning `Impl*` and `const Impl*`): the class without the mark,
// since which overload runs is the caller's to tell; empty where the classes differ.
std::string one_class_apart_from_const(std::string_view first, std::string_view second) {
  const auto unmarked = [](std::string_view stated) {
    return stated.starts_with(cpp::kConstValueMark) ? stated.substr(cpp::kConstValueMark.size()) : stated;
  };
  return unmarked(first) == unmarked(second) ? std::string(unmarked(first)) : std::string{};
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

std::string declared_return_class(const ParsedFunction& function) {
  std::string_view type = function.return_type ? std::string_view(*function.return_type) : std::string_view{};
  if (type.empty() || type == "auto") type = trailing_return_type(function.signature);
  if (type.empty() || type.find("decltype") != std::string_view::npos) return {};
  std::string name = cpp::cpp_class_name(type);
  if (!name.empty() && names_template_parameter(function, name)) return {};
  return name;
}

std::string declared_pointee_class(const ParsedFunction& function) {
  // The recorded return type leaves out the pointer its declarator writes; the signature shows it between the
  // type and the name (`static UnitTest * GetInstance()`, `UnitTest* UnitTest::GetInstance()`).
  if (!function.return_type || function.name.empty()) return {};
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
  if (!head.ends_with('*') || head.ends_with("**")) return {};
  head.remove_suffix(1);
  std::string name = cpp::cpp_class_name(*function.return_type);
  if (name.empty() || names_template_parameter(function, name)) return {};
  if (cpp::has_const_word(head)) name.insert(0, cpp::kConstValueMark);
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
    const auto* returned = find_in(pointee ? indexes.returned_pointee : indexes.returned_class, receiver);
    return returned == nullptr ? std::string{} : *returned;
  }
  std::string owner = value_class(receiver.substr(0, space), indexes);
  // A method's value is no more constant than its declared type says, which the class alone does not tell.
  if (owner.starts_with(cpp::kConstValueMark)) owner.erase(0, cpp::kConstValueMark.size());
  if (owner.empty()) return {};
  const std::string_view member = receiver.substr(space + 1);
  const auto* ancestors = find_in(indexes.ancestors, owner);
  std::string result;
  for (const std::string_view candidate : indexes.by_name.top(member)) {
    const auto* short_owner = find_in(indexes.owner_short_of, candidate);
    if (short_owner == nullptr || (*short_owner != owner && (ancestors == nullptr || !ancestors->contains(*short_owner)))) {
      continue;
    }
    const auto* record = find_in(indexes.record_of, candidate);
    if (record == nullptr) return {};
    const std::string stated = pointee ? declared_pointee_class(**record) : declared_return_class(**record);
    if (stated.empty()) return {};
    result = result.empty() ? stated : one_class_apart_from_const(result, stated);
    if (result.empty()) return {};
  }
  return result;
}

namespace {

// The class every function of a name states by `read` (see build_returned_classes), type names aside.
template <typename Read>
ReturnedClasses fold_stated_classes(std::span<const ParsedFunction> functions,
                                    const hashing::FlatHashSet<std::string_view>& cpp_files,
                                    const hashing::FlatHashSet<std::string_view>& type_names, Read read) {
  ReturnedClasses returned;
  // Names some function of which states no class, or two functions of which state different ones.
  hashing::FlatHashSet<std::string_view> unknown;
  for (const ParsedFunction& f : functions) {
    if (f.is_overload_signature || !cpp_files.contains(f.file_path) || type_names.contains(f.name) ||
        unknown.contains(f.name)) {
      continue;
    }
    std::string stated = read(f);
    // A prototype whose head a macro opens (`GTEST_API_ Result failure();`) may state no type the parser
    // reads; the definition states it.
    if (stated.empty() && f.is_declaration) continue;
    if (stated.empty()) {
      returned.erase(f.name);
      unknown.insert(f.name);
      continue;
    }
    // try_emplace leaves `stated` alone when the name is there already.
    const auto [at, fresh] = returned.try_emplace(f.name, std::move(stated));
    if (!fresh && at->second != stated) {
      at->second = one_class_apart_from_const(at->second, stated);
      if (at->second.empty()) {
        returned.erase(at);
        unknown.insert(f.name);
      }
    }
  }
  return returned;
}

}  // namespace

ReturnedClasses build_returned_classes(std::span<const ParsedFunction> functions,
                                       const hashing::FlatHashSet<std::string_view>& cpp_files,
                                       const hashing::FlatHashSet<std::string_view>& type_names) {
  ReturnedClasses returned = fold_stated_classes(functions, cpp_files, type_names, declared_return_class);
  for (const std::string_view name : type_names) returned.emplace(name, std::string(name));
  return returned;
}

ReturnedClasses build_returned_pointees(std::span<const ParsedFunction> functions,
                                        const hashing::FlatHashSet<std::string_view>& cpp_files) {
  return fold_stated_classes(functions, cpp_files, {}, declared_pointee_class);
}

}  // namespace vantrel::ingest::call_edges
