#include "builder/call_edges/builtin_calls.hpp"

#include <algorithm>

#include "builder/call_edges/call_target.hpp"
#include "parsers/registry/language_table.hpp"

namespace vantrel::ingest::call_edges {

namespace {

// Whether a function `name` is owned by the type `type_name` or one of its ancestors (compared by their simple
// names), or by one member of a union of types: `size()` on a project buffer is the buffer's base's method, not
// the library's.
bool type_defines(std::string_view type_name, std::string_view name, const NameLists* nested_names,
                  const CallIndexes& idx) {
  if (const std::size_t cut = type_name.find(kClassUnionSeparator); cut != std::string_view::npos) {
    return type_defines(type_name.substr(0, cut), name, nested_names, idx) ||
           type_defines(type_name.substr(cut + 1), name, nested_names, idx);
  }
  const std::string_view type = simple_part(type_name);
  const auto* ancestors = find_in(idx.ancestors, type);
  const auto owned = [&](std::string_view c) {
    const auto* short_owner = find_in(idx.owner_short_of, c);
    return short_owner != nullptr &&
           (*short_owner == type || (ancestors != nullptr && ancestors->contains(*short_owner)));
  };
  const auto top = idx.by_name.top(name);
  const auto nested = FunctionNameIndex::in(nested_names, name);
  return std::any_of(top.begin(), top.end(), owned) || std::any_of(nested.begin(), nested.end(), owned);
}

// Whether a free function of the file bears `name` at its top level.
bool file_defines(std::string_view file, std::string_view name, const CallIndexes& idx) {
  const auto top = idx.by_name.top(name);
  const auto of_this_file = [&idx, file](std::string_view c) {
    const auto* found = idx.file_of_function(c);
    return found != nullptr && *found == file && !idx.methods.contains(c);
  };
  if (top.size() < kIndexedCandidates) return std::any_of(top.begin(), top.end(), of_this_file);
  const auto here = CallIndexes::positions(idx.by_file, name, file);
  return std::any_of(here.begin(), here.end(), [&](std::uint32_t at) { return of_this_file(top[at]); });
}

}  // namespace

bool calls_the_builtin(const ParsedFunction& caller, const CallSite& site, std::string_view name, bool bare,
                       std::string_view receiver_type, const NameSet& builtins, const CallIndexes& idx) {
  const auto* language_builtins = find_in(idx.builtins_of_file, caller.file_path);
  const NameSet& own_builtins = language_builtins != nullptr ? **language_builtins : builtins;
  if (!own_builtins.contains(name)) return false;
  const NameLists* nested_names = idx.by_name.nested(caller.file_path);
  if (!receiver_type.empty() && type_defines(receiver_type, name, nested_names, idx)) return false;
  const CallRules& rules = idx.rules_of(caller.file_path);
  if (rules.definitions_shadow_builtins && bare && file_defines(caller.file_path, site.target, idx)) return false;
  const auto* owner_short = find_in(idx.owner_short_of, std::string_view(caller.qualified_name));
  return !(rules.receivers == CallRules::Receivers::cpp && bare && owner_short != nullptr &&
           idx.methods.contains(caller.qualified_name) && type_defines(*owner_short, name, nested_names, idx));
}

}  // namespace vantrel::ingest::call_edges
