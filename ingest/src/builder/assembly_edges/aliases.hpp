#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::assembly_edges {

// The links of one kind: an equation (ALIAS_OF) or an address constant (POINTS_TO), to a constant or to a
// function. The source end is always a constant.
struct AliasGroup {
  std::string_view edge_type;     // "ALIAS_OF" or "POINTS_TO"
  std::string_view target_label;  // "Constant" or "Function"
  std::vector<SymbolAlias> rows;  // sorted by source, target, line, text; no repeats

  friend bool operator==(const AliasGroup&, const AliasGroup&) = default;
};

// The alias links whose two ends are parsed symbols (the target a function when the link says so, else a
// constant), grouped in the order ALIAS_OF to Constant, ALIAS_OF to Function, POINTS_TO to Constant,
// POINTS_TO to Function; kinds without a link are left out.
std::vector<AliasGroup> resolve_alias_edges(std::span<const SymbolAlias> aliases,
                                            std::span<const ParsedFunction> functions,
                                            std::span<const ParsedConstant> constants);

}  // namespace vantrel::ingest::assembly_edges
