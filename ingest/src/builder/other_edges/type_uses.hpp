#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::other_edges {

// A type that a function's signature mentions (a USES_TYPE edge) and where: "parameter", "return",
// "receiver", "signature" or "both".
struct TypeUseRow {
  std::string function;
  std::string type_name;
  std::string_view label;
  std::string_view position;
  // Where the two records stand: the function in the function list, the type in its kind's list (the classes,
  // the enums or the interfaces, as `label` tells), the record whose qualified name `type_name` is.
  std::uint32_t function_record = 0;
  std::uint32_t type_record = 0;

  friend bool operator==(const TypeUseRow&, const TypeUseRow&) = default;
};

// Node label to its rows, labels in byte order; a label without rows is absent.
using TypeUses = std::map<std::string_view, std::vector<TypeUseRow>>;

// Scans every function's parameter annotations and return type (or, without any annotation, its signature)
// for the short names of the parsed types, on identifier boundaries. Functions run in parallel; rows come in
// function order and, within a function, in pattern order.
TypeUses resolve_type_uses(std::span<const ParsedFunction> functions, std::span<const ParsedClass> classes,
                           std::span<const ParsedEnum> enums, std::span<const ParsedInterface> interfaces);

}  // namespace vantrel::ingest::other_edges
