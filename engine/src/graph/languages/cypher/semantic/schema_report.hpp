#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/flat_hash.hpp"

// What comparing a statement with the graph found, before any rewrite: property reads the graph does not
// know for the node type read, finished warning texts, and conditions that declared property types make
// impossible. Unlocked, all of it becomes warnings; under a locked schema the property reads and the hard
// findings refuse the statement.
namespace tessel::graph::languages::cypher::semantic {

// Where a property is read; the name is what messages print, the kind of read chooses the warning text.
enum class ReferenceContext : std::uint8_t {
  WhereComparison = 0,
  FilterComparison = 1,
  WhereNullTest = 2,
  FilterNullTest = 3,
  WhereOther = 4,
  FilterOther = 5,
  Return = 6,
  With = 7,
  OrderBy = 8,
};

std::string_view reference_context_name(ReferenceContext context);

struct PropertyReference {
  std::string property;
  std::string node_type;
  std::string hint;  // a did-you-mean suffix, or empty
  ReferenceContext context = ReferenceContext::WhereComparison;
  bool operator==(const PropertyReference&) const = default;
};

struct TypeFinding {
  std::string message;
  bool hard = false;  // every declared type it cites comes from a DDL constraint
  bool operator==(const TypeFinding&) const = default;
};

struct SchemaCheckReport {
  std::vector<PropertyReference> property_refs;
  std::vector<std::string> warnings;
  std::vector<TypeFinding> type_findings;
};

// A node variable and the one node type its MATCH gives it; the names live in the statement.
using VariableLabels = hashing::FlatHashMap<std::string_view, std::string_view>;

// The warnings of a report in their order: one per property reference, the report's own warnings, then
// the message of every type finding.
std::vector<std::string> render_schema_warnings(const SchemaCheckReport& report);

}  // namespace tessel::graph::languages::cypher::semantic
