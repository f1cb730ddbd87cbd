/*
 * Sorts alias links into four fixed groups and drops those whose ends are not parsed symbols. Name
 * sets built from the functions and constants decide which links stay, group_of picks the slot,
 * and each filled slot is then sorted, cleared of repeats and moved to the result.
 */
#include "builder/assembly_edges/aliases.hpp"

#include "builder/assembly_edges/record_names.hpp"

#include <algorithm>
#include <array>
#include <tuple>

namespace vantrel::ingest::assembly_edges {
namespace {

// The group of a link: address links after equations, function targets after constant targets.
std::size_t group_of(const SymbolAlias& a) { return (a.points_to == 1 ? 2 : 0) + (a.targets_function() ? 1 : 0); }

}  // namespace

std::vector<AliasGroup> resolve_alias_edges(std::span<const SymbolAlias> aliases,
                                            std::span<const ParsedFunction> functions,
                                            std::span<const ParsedConstant> constants) {
  const auto function_names = qualified_names(functions);
  const auto constant_names = qualified_names(constants);
  // A link's source has to be a constant, so without constants no link can pass, whatever the
  // functions are.
  if (aliases.empty() || constant_names.empty()) return {};
  // The slots follow the numbers group_of returns: points_to 1 with a function target gives 2 + 1
  // = 3, the last slot.
  std::array<AliasGroup, 4> groups = {AliasGroup{"ALIAS_OF", "Constant", {}}, AliasGroup{"ALIAS_OF", "Function", {}},
                                      AliasGroup{"POINTS_TO", "Constant", {}}, AliasGroup{"POINTS_TO", "Function", {}}};
  for (const SymbolAlias& a : aliases) {
    if (!constant_names.contains(a.source)) continue;
    const auto& targets = a.targets_function() ? function_names : constant_names;
    if (!targets.contains(a.target)) continue;
    groups[group_of(a)].rows.push_back(a);
  }
  std::vector<AliasGroup> out;
  for (AliasGroup& group : groups) {
    if (group.rows.empty()) continue;
    auto key = [](const SymbolAlias& a) { return std::tie(a.source, a.target, a.line, a.text); };
    // std::unique drops only neighbours, so the rows are sorted by the same key first; among equal
    // rows the one given first stays.
    std::stable_sort(group.rows.begin(), group.rows.end(),
                     [&](const SymbolAlias& a, const SymbolAlias& b) { return key(a) < key(b); });
    group.rows.erase(std::unique(group.rows.begin(), group.rows.end(),
                                 [&](const SymbolAlias& a, const SymbolAlias& b) { return key(a) == key(b); }),
                     group.rows.end());
    out.push_back(std::move(group));
  }
  return out;
}

}  // namespace vantrel::ingest::assembly_edges
