#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The names of the procedure catalogue as far as the parser needs them: every procedure a CALL can reach, its
// aliases and the columns it can YIELD, in catalogue order. Descriptions and the procedures themselves live with
// the procedure families.
namespace tessel::graph::languages::cypher {

struct ProcedureNames {
  std::string_view name;
  std::span<const std::string_view> aliases;
  std::span<const std::string_view> yield_columns;
};

std::span<const ProcedureNames> procedure_catalogue();

// The entry whose name or one of whose aliases equals `name` under ASCII case folding; the first hit wins.
const ProcedureNames* lookup_procedure(std::string_view name);

// Whether the entry found for `name` is one of the procedures that change the graph or its indexes. An unknown
// name never is, and the name is looked up as written (a "tessel." prefix is not removed).
bool is_write_procedure(std::string_view name);

}  // namespace tessel::graph::languages::cypher
