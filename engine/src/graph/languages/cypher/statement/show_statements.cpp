/*
 * Answers schema statements that only read. execute_schema_statement tests the command against one
 * kind after another and hands index, constraint and ontology listings to the schema_ddl executors
 * along with the graph. The procedure listing is built here from the procedure catalogue and never
 * touches the graph: the requested columns are checked first, then each catalogue entry becomes a
 * row. A command that cannot be answered comes back as a failed outcome with a message.
 */
#include "graph/languages/cypher/statement/show_statements.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/executor/schema_ddl/show_listings.hpp"
#include "graph/languages/cypher/executor/schema_ddl/show_ontology.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/procedures/procedure_descriptions.hpp"

namespace tessel::graph::languages::cypher::statement {
namespace {

using datatypes::Value;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

// The names a request may yield, in the order the error message lists them. A name added here also
// needs a branch in procedure_column, whose last return would otherwise fill the column with the
// signature.
constexpr std::array<std::string_view, 5> kShowProceduresColumns{"name", "description", "mode", "worksOnSystem",
                                                                 "signature"};

bool starts_with_any(std::string_view name, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes)
    if (name.starts_with(prefix)) return true;
  return false;
}

// Table writers and embedding writers change data; every other write procedure changes the graph's setup.
std::string_view procedure_mode(std::string_view name) {
  // Tested before is_write_procedure is asked, so these names report WRITE whatever that predicate
  // answers.
  if (name.starts_with("table.")) return "WRITE";
  const bool writes = is_write_procedure(name);
  // The prefix alone does not decide: an embeddings procedure that is_write_procedure rejects
  // falls through to READ.
  if (writes && starts_with_any(name, {"db.node_embeddings.", "db.relationship_embeddings.", "db.embeddings."}))
    return "WRITE";
  return writes ? "SCHEMA" : "READ";
}

// The argument part is the same fixed text for every procedure, and each yield column is typed
// ANY?. Yield columns a and b after a name p give "p(config = {} :: MAP?) :: (a :: ANY?, b ::
// ANY?)"; no yield columns leave the last parentheses empty.
std::string procedure_signature(const ProcedureNames& entry) {
  std::string signature(entry.name);
  signature += "(config = {} :: MAP?) :: (";
  for (std::size_t i = 0; i < entry.yield_columns.size(); ++i) {
    if (i > 0) signature += ", ";
    signature += entry.yield_columns[i];
    signature += " :: ANY?";
  }
  return signature + ")";
}

// Expects a column name that show_procedures has already checked, because the final return takes
// any unmatched name for the signature.
Value procedure_column(const ProcedureNames& entry, std::string_view column) {
  if (column == "name") return Value::string(std::string(entry.name));
  if (column == "description") return Value::string(std::string(procedures::procedure_description(entry.name)));
  if (column == "mode") return Value::string(std::string(procedure_mode(entry.name)));
  if (column == "worksOnSystem") return Value::boolean(false);
  return Value::string(procedure_signature(entry));
}

Outcome<ResultSet> show_procedures(const std::vector<YieldItem>& requested) {
  std::vector<YieldItem> items = requested;
  // With nothing requested the listing has four columns; the signature appears only when it is
  // asked for by name.
  if (items.empty()) {
    for (std::string_view column : {"name", "description", "mode", "worksOnSystem"})
      items.push_back(YieldItem{std::string(column), std::nullopt});
  }
  // All names are checked before any row is built, so one unknown column fails the whole
  // statement.
  for (const YieldItem& item : items) {
    if (std::find(kShowProceduresColumns.begin(), kShowProceduresColumns.end(), item.name) !=
        kShowProceduresColumns.end())
      continue;
    std::string available;
    for (std::string_view column : kShowProceduresColumns) available += (available.empty() ? "" : ", ") + std::string(column);
    return executor::fail("SHOW PROCEDURES does not yield '" + item.name + "'. Available: " + available);
  }
  ResultSet result;
  for (const YieldItem& item : items) result.columns.push_back(item.alias.value_or(item.name));
  for (const ProcedureNames& entry : procedure_catalogue()) {
    ResultRow row;
    // The value is looked up by the original name but bound under the alias, the same key the
    // header uses. For name AS n, both header and row say n while procedure_column still receives
    // name.
    for (const YieldItem& item : items) row.bind_value(item.alias.value_or(item.name), procedure_column(entry, item.name));
    result.rows.push_back(std::move(row));
  }
  return result;
}

}  // namespace

Outcome<ResultSet> execute_schema_statement(const dir_graph::DirGraph& graph, const SchemaCommand& command) {
  if (command.as<schema_command::ShowIndexes>()) return executor::schema_ddl::show_indexes(graph);
  // Only the Show form is answered here; any other constraint command falls through to the failure
  // at the end.
  if (const auto* constraint = command.as<ConstraintCommand>();
      constraint != nullptr && std::holds_alternative<constraint_command::Show>(constraint->v))
    return executor::schema_ddl::show_constraints(graph);
  if (const auto* procedures = command.as<schema_command::ShowProcedures>())
    return show_procedures(procedures->yield_items);
  if (command.as<schema_command::ShowOntology>()) return executor::schema_ddl::show_ontology(graph);
  // This build keeps no function catalogue with categories and signatures to list.
  if (command.as<schema_command::ShowFunctions>())
    return executor::fail("SHOW FUNCTIONS is not supported by this engine build");
  return executor::fail("internal: a schema mutation reached the read engine; is_schema_read must gate it");
}

}  // namespace tessel::graph::languages::cypher::statement
