/*
 * Builds dotted names for definitions nested in others and stores them in function records.
 * push_scope extends a scope list by copying it, so the caller's list stays as it was, and
 * set_scope_props turns such a list into the parent's name. disambiguate_nested_functions reads
 * the "nesting_depth" that set_scope_props writes, so it has to run afterwards.
 */
#include "parsers/shared/scoped_names.hpp"

#include <unordered_set>

namespace vantrel::ingest {

std::string join_scoped_name(std::string_view prefix, std::span<const std::string> scopes, std::string_view name) {
  // One byte is counted per dot: "m" with scopes A, B and name "f" needs 3 + 2 + 2 = 7, the length
  // of "m.A.B.f".
  std::size_t size = prefix.size() + 1 + name.size();
  for (const std::string& scope : scopes) size += scope.size() + 1;
  std::string joined;
  joined.reserve(size);
  joined.append(prefix);
  for (const std::string& scope : scopes) joined.append(".").append(scope);
  joined.append(".").append(name);
  return joined;
}

std::vector<std::string> push_scope(std::span<const std::string> scopes, std::string_view name) {
  std::vector<std::string> pushed;
  pushed.reserve(scopes.size() + 1);
  pushed.assign(scopes.begin(), scopes.end());
  pushed.emplace_back(name);
  return pushed;
}

std::optional<std::vector<std::string>> push_scope(const std::optional<std::vector<std::string>>& scopes,
                                                   std::string_view name) {
  if (!scopes) return std::nullopt;
  return push_scope(std::span<const std::string>(*scopes), name);
}

void set_scope_props(ParsedFunction& function, std::string_view module, std::span<const std::string> scopes,
                     std::uint32_t depth) {
  if (!scopes.empty()) {
    // The last scope serves as the name and the ones before it as the path: module "m" with A, B
    // gives "m.A.B".
    function.extra.insert_or_assign("parent_scope",
                                    join_scoped_name(module, scopes.first(scopes.size() - 1), scopes.back()));
  }
  if (depth != 0) function.extra.insert_or_assign("nesting_depth", JsonValue(depth));
}

void disambiguate_nested_functions(std::vector<ParsedFunction>& functions) {
  std::unordered_set<std::string> seen;
  for (ParsedFunction& function : functions) {
    if (seen.insert(function.qualified_name).second) continue;
    const auto depth = function.extra.find("nesting_depth");
    if (depth == function.extra.end() || !depth->second.is_positive_integer()) continue;
    function.qualified_name.append("#").append(std::to_string(function.line_number));
    // The new name is entered too, so a later record already bearing it counts as a repeat.
    seen.insert(function.qualified_name);
  }
}

}  // namespace vantrel::ingest
