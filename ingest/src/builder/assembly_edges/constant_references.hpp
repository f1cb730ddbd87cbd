#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::assembly_edges {

// A REFERENCES row from a function to a constant. A row found by name carries only the line; a row folded
// from reference sites carries every field.
struct ReferenceEdge {
  std::string function;
  std::string constant;
  std::uint32_t line = 0;
  std::optional<std::string> reference_lines;  // distinct site lines, ascending, joined with ","
  std::optional<std::uint64_t> reference_count;  // distinct site lines
  std::optional<std::string> opcodes;   // distinct opcodes, byte order, joined with ","
  std::optional<std::string> accesses;  // access kinds seen, in the order address, read, read_write, unknown, write
  std::optional<bool> has_read;
  std::optional<bool> has_write;
  std::optional<bool> has_address;

  friend bool operator==(const ReferenceEdge&, const ReferenceEdge&) = default;
};

// Names a function body mentions, linked to every constant of that simple name (a shared name links to all of
// them); one row per (function, constant) with the first line. Rows in function, mention and constant order.
std::vector<ReferenceEdge> resolve_constant_references(std::span<const ParsedFunction> functions,
                                                       std::span<const ParsedConstant> constants);

// Reference sites whose function and constant are both parsed, folded into one row per (function, constant),
// sorted by function then constant.
std::vector<ReferenceEdge> aggregate_reference_sites(std::span<const SymbolRef> references,
                                                     std::span<const ParsedFunction> functions,
                                                     std::span<const ParsedConstant> constants);

}  // namespace vantrel::ingest::assembly_edges
