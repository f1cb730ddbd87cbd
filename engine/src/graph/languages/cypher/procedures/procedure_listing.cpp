/*
 * Turns the procedure catalogue into result rows, one per entry and in catalogue order, each
 * holding whichever of the name, help line and joined column list the call yields.
 */
#include "graph/languages/cypher/procedures/procedure_listing.hpp"

#include <string>

#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/procedures/procedure_descriptions.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

namespace tessel::graph::languages::cypher::procedures {

using datatypes::Value;

std::vector<executor::ResultRow> procedure_listing_rows(const std::vector<YieldItem>& items) {
  std::vector<executor::ResultRow> rows;
  rows.reserve(procedure_catalogue().size());
  for (const ProcedureNames& entry : procedure_catalogue()) {
    std::string columns;
    for (const std::string_view column : entry.yield_columns) {
      // The separator goes in only once some text is present, so columns a and b give "a, b", a
      // single column stands alone, and an entry without columns gives an empty string.
      if (!columns.empty()) columns += ", ";
      columns += column;
    }
    executor::ResultRow& row = rows.emplace_back();
    bind_yielded(row, items, "name", Value::string(std::string(entry.name)));
    bind_yielded(row, items, "description", Value::string(std::string(procedure_description(entry.name))));
    bind_yielded(row, items, "yield_columns", Value::string(std::move(columns)));
  }
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures
