/*
 * Runs a read procedure chosen by its lower-case name and holds the rows it answers against the
 * statement's limits. read_procedure_is_served tells a caller beforehand whether a name can run,
 * and call_graph_procedure then walks a chain of name tests that hands the call to one family's
 * entry point. A constant table covers the schema and analysis names, while the other families are
 * recognised by their own predicates. The two functions test the same families separately, so a
 * family added to one has to be added to the other. cluster() is the exception: it counts as
 * served here, but run_read_procedure runs it without entering the chain.
 */
#include "graph/languages/cypher/procedures/read_dispatcher.hpp"

#include <array>
#include <string>

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/procedures/algorithm_procedures.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/procedures/analysis_procedures.hpp"
#include "graph/languages/cypher/procedures/cdc_procedures.hpp"
#include "graph/languages/cypher/procedures/cluster_procedure.hpp"
#include "graph/languages/cypher/procedures/embedding_procedures.hpp"
#include "graph/languages/cypher/procedures/ontology_procedures.hpp"
#include "graph/languages/cypher/procedures/text_index_procedures.hpp"
#include "graph/languages/cypher/procedures/procedure_listing.hpp"
#include "graph/languages/cypher/procedures/rule_procedures.hpp"
#include "graph/languages/cypher/procedures/schema_procedures.hpp"

namespace tessel::graph::languages::cypher::procedures {

namespace {

// Selects which of the two table-driven entry points, call_schema_procedure or
// call_analysis_procedure, receives a routed name.
enum class Family : std::uint8_t { Schema, Analysis };

struct Route {
  std::string_view name;  // lower case
  Family family;
};

// The read procedures this build runs, besides the change-capture readers, the graph algorithms, cluster()
// (which the CALL driver runs once over all incoming rows), the rule procedures with the ontology listings, and
// db.ontology.show. The multilevel community and description families are catalogued but need subsystems this
// build lacks; their names reach `not_available_text`.
constexpr std::array<Route, 19> kRoutes{{
    {"db.labels", Family::Schema},
    {"db.relationshiptypes", Family::Schema},
    {"db.propertykeys", Family::Schema},
    {"db.schema", Family::Schema},
    {"db.schema.visualization", Family::Schema},
    {"db.schema.nodetypeproperties", Family::Schema},
    {"db.schema.reltypeproperties", Family::Schema},
    {"apoc.meta.nodetypeproperties", Family::Schema},
    {"apoc.meta.reltypeproperties", Family::Schema},
    {"db.graph_stats", Family::Schema},
    {"db.property_stats", Family::Schema},
    {"db.property_uniqueness", Family::Schema},
    {"db.indexes", Family::Schema},
    {"db.constraints", Family::Schema},
    {"db.temporal.declarations", Family::Schema},
    {"dead_code", Family::Analysis},
    {"rev_diff", Family::Analysis},
    {"refresh_stats", Family::Analysis},
    {"affected_tests", Family::Analysis},
}};

constexpr std::string_view kListProcedures = "list_procedures";
constexpr std::string_view kShowOntology = "db.ontology.show";

// The shared names the parser routes to the node or relationship listing and query: they run too.
bool is_routed_embedding_read_procedure(std::string_view lower_name) {
  return lower_name == "db.embeddings.list" || lower_name == "db.embeddings.query";
}

// Compares the name exactly, so the caller must pass it lower-cased. The pointer refers to the
// constant table and stays valid for the whole run; null means that the name belongs to another
// family or to none.
const Route* route_of(std::string_view lower_name) {
  for (const Route& route : kRoutes)
    if (route.name == lower_name) return &route;
  return nullptr;
}

// Rows past this count need an explicit budget.
constexpr std::uint64_t kRowCeiling = 10'000'000;

}  // namespace

executor::Status charge_row_work_units(const executor::CypherExecutor& ex, std::string_view name,
                                       std::uint64_t rows) {
  const std::string label = "CALL " + std::string(name);
  // With a work budget set, the row count is checked against it whatever its size, and the ceiling
  // below plays no part. Without one, 10,000,000 rows still pass here, and 10,000,001 go on to the
  // check under the unit "rows".
  if (ex.budget.max_work_units) return executor::check_row_budget(ex.budget, 0, rows, "work units", label);
  if (rows <= kRowCeiling) return {};
  return executor::check_row_budget(ex.budget, 0, rows, "rows", label);
}

bool read_procedure_is_served(std::string_view catalogue_name) {
  // Catalogue names may carry capitals, while the table and the constants are lower case, so the
  // name is lowered once before all the tests.
  const std::string lower = ascii_lowered(catalogue_name);
  return lower == kListProcedures || lower == kShowOntology || lower == kClusterProcedureName || route_of(lower) != nullptr ||
         is_algorithm_procedure(lower) || is_cdc_read_procedure(lower) || is_rule_procedure_served(lower) ||
         is_embedding_read_procedure(lower) || is_routed_embedding_read_procedure(lower) ||
         is_node_text_index_read_procedure(lower) || is_relationship_text_index_read_procedure(lower);
}

ProcedureRows call_graph_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                   const std::vector<YieldItem>& items, const ProcedureArgs& args) {
  if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));
  ProcedureRows rows;
  if (name == kListProcedures) {
    rows = procedure_listing_rows(items);
  } else if (name == kShowOntology) {
    // The chain runs from exact names through the table to the family predicates, and the first
    // match wins. A name accepted by two tests would go to the earlier one.
    rows = ontology_show_rows(*ex.graph, args, items);
  } else if (const Route* route = route_of(name)) {
    rows = route->family == Family::Schema ? call_schema_procedure(ex, name, args, items)
                                           : call_analysis_procedure(ex, name, args, items);
  } else if (is_rule_procedure_served(name)) {
    rows = run_rule_procedure(ex, name, args, items);
  } else if (is_embedding_read_procedure(name)) {
    rows = call_embedding_read_procedure(ex, name, args, items);
  } else if (is_node_text_index_read_procedure(name)) {
    rows = call_node_text_index_read_procedure(ex, name, args, items);
  } else if (is_relationship_text_index_read_procedure(name)) {
    rows = call_relationship_text_index_read_procedure(ex, name, args, items);
  } else if (is_algorithm_procedure(name)) {
    // A change-capture name that the catalogue marks as a write is refused before the read test,
    // so the user is told to run it as its own statement. The two internal errors further down are
    // reached only by a name that no earlier branch claimed.
    rows = call_algorithm_procedure(ex, name, items, args);
  } else if (name.starts_with("db.cdc.") && is_write_procedure(name)) {
    return executor::fail("Procedure '" + std::string(name) +
                          "' changes graph state and cannot run on the read path. Run it as its own statement on a "
                          "writable graph \u2014 a read-only transaction or a read-only graph cannot execute it.");
  } else if (is_cdc_read_procedure(name)) {
    rows = call_cdc_read_procedure(*ex.graph, name, args, items);
  } else if (name.starts_with("db.cdc.")) {
    return executor::fail("internal: '" + std::string(name) + "' is not a CDC read procedure but was routed as one");
  } else {
    return executor::fail("internal error: entered unreachable code");
  }
  // A failed call is returned with its own error. The charge comes after the rows exist, so it
  // limits what is handed on and not the work spent producing them; that work is bounded by the
  // deadline.
  if (!rows) return rows;
  if (auto ok = charge_row_work_units(ex, name, rows->size()); !ok) return executor::fail(std::move(ok.error()));
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures
