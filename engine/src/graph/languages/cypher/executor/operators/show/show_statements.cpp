/*
 * Index, constraint and ontology listings are handed on to the schema operators, while procedures
 * and functions are listed here from their catalogues, without the graph. Both of these take the
 * same path: `listing_items` settles and checks the wanted columns, then `listing_rows` asks a
 * column function for the value of each item on each entry. The column functions test every column
 * but their last by name, so they rely on that check having run first. No state is kept between
 * calls.
 */
#include "graph/languages/cypher/executor/operators/show/show_statements.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string_view>

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/executor/operators/schema/show_listings.hpp"
#include "graph/languages/cypher/executor/operators/schema/show_ontology.hpp"
#include "graph/languages/cypher/executor/scalar_functions/function_catalogue.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/procedures/procedure_descriptions.hpp"

namespace tessel::graph::languages::cypher::statement {
namespace {

using datatypes::Value;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

// The names a YIELD may ask for, in the order an error message lists them. A name added here also
// needs its own test in `procedure_column`, or it would be answered with the signature.
constexpr std::array<std::string_view, 5> kShowProceduresColumns{"name", "description", "mode", "worksOnSystem",
                                                                 "signature"};
constexpr std::array<std::string_view, 5> kShowFunctionsColumns{"name", "category", "description", "signature",
                                                                "aliases"};

bool starts_with_any(std::string_view name, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes)
    if (name.starts_with(prefix)) return true;
  return false;
}

// Table writers and embedding writers change data; every other write procedure changes the graph's setup.
std::string_view procedure_mode(std::string_view name) {
  // Tested ahead of `is_write_procedure`, so a name under `table.` reports WRITE whatever that
  // call would say of it.
  if (name.starts_with("table.")) return "WRITE";
  const bool writes = is_write_procedure(name);
  // The prefix alone is not enough: a procedure under `db.embeddings.` that does not write falls
  // through to READ.
  if (writes && starts_with_any(name, {"db.node_embeddings.", "db.relationship_embeddings.", "db.embeddings."}))
    return "WRITE";
  return writes ? "SCHEMA" : "READ";
}

// An entry `p` that yields `a` and `b` gives `p(config = {} :: MAP?) :: (a :: ANY?, b :: ANY?)`,
// and one that yields nothing ends in `:: ()`. Only column names are read from the entry, so each
// column gets the same type.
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

Value procedure_column(const ProcedureNames& entry, std::string_view column) {
  if (column == "name") return Value::string(std::string(entry.name));
  if (column == "description") return Value::string(std::string(procedures::procedure_description(entry.name)));
  if (column == "mode") return Value::string(std::string(procedure_mode(entry.name)));
  if (column == "worksOnSystem") return Value::boolean(false);
  // Only "signature" is left here, because `listing_items` has refused names outside the listing's
  // columns.
  return Value::string(procedure_signature(entry));
}

// The items a listing yields: those asked for, each checked against the listing's columns, or the default
// columns when none were asked for.
Outcome<std::vector<YieldItem>> listing_items(std::string_view listing, std::span<const std::string_view> columns,
                                              std::initializer_list<std::string_view> defaults,
                                              const std::vector<YieldItem>& requested) {
  std::vector<YieldItem> items = requested;
  if (items.empty()) {
    for (std::string_view column : defaults) items.push_back(YieldItem{std::string(column), std::nullopt});
  }
  // Defaults pass through the same check as requested items. The match is exact, case included,
  // and looks at the column's own name, never at its alias; the first unknown name ends the
  // statement.
  for (const YieldItem& item : items) {
    if (std::find(columns.begin(), columns.end(), item.name) != columns.end()) continue;
    std::string available;
    for (std::string_view column : columns) available += (available.empty() ? "" : ", ") + std::string(column);
    return executor::fail("SHOW " + std::string(listing) + " does not yield '" + item.name + "'. Available: " +
                          available);
  }
  return items;
}

// One row per entry, each item's column stored under its output name (a repeated output name keeps the later
// value); the columns are the output names in item order.
template <typename Entries, typename Column>
ResultSet listing_rows(const std::vector<YieldItem>& items, const Entries& entries, Column column) {
  ResultSet result;
  // A repeated output name is still listed once per item here: `name AS x, mode AS x` gives the
  // columns x, x, while each row holds a single x with the mode.
  for (const YieldItem& item : items) result.columns.push_back(item.alias.value_or(item.name));
  for (const auto& entry : entries) {
    ResultRow row;
    for (const YieldItem& item : items) row.bind_value(item.alias.value_or(item.name), column(entry, item.name));
    result.rows.push_back(std::move(row));
  }
  return result;
}

// Rows keep the catalogue's own order. `signature` is not among the defaults, so it shows only
// when asked for.
Outcome<ResultSet> show_procedures(const std::vector<YieldItem>& requested) {
  auto items = listing_items("PROCEDURES", kShowProceduresColumns, {"name", "description", "mode", "worksOnSystem"},
                             requested);
  if (!items) return executor::fail(std::move(items.error()));
  return listing_rows(*items, procedure_catalogue(), procedure_column);
}

using executor::scalar_functions::FunctionCatalogueEntry;

// Takes a pointer because `show_functions` sorts pointers to the entries, and `listing_rows`
// passes on whatever its range holds.
Value function_column(const FunctionCatalogueEntry* entry, std::string_view column) {
  if (column == "name") return Value::string(std::string(entry->name));
  if (column == "category") return Value::string(std::string(entry->category));
  if (column == "description") return Value::string(std::string(entry->description));
  if (column == "signature") return Value::string(std::string(entry->signature));
  // What remains is "aliases". A function without any gives an empty list, not null.
  Value::List aliases;
  for (std::string_view alias : entry->aliases) aliases.push_back(Value::string(std::string(alias)));
  return Value::list(std::move(aliases));
}

Outcome<ResultSet> show_functions(const std::vector<YieldItem>& requested) {
  auto items = listing_items("FUNCTIONS", kShowFunctionsColumns, {"name", "category", "description"}, requested);
  if (!items) return executor::fail(std::move(items.error()));
  // Byte order of the names, so that a name sorts before every name it is a prefix of.
  std::vector<const FunctionCatalogueEntry*> entries;
  // The pointers are read after this loop has ended, so they need a catalogue whose entries
  // outlive it, not one returned by value.
  for (const FunctionCatalogueEntry& entry : executor::scalar_functions::function_catalogue())
    entries.push_back(&entry);
  // In byte order capitals come before small letters, so `Z` sorts ahead of `a`.
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
  return listing_rows(*items, entries, function_column);
}

}  // namespace

// Each test picks one alternative of the command, and the first match returns. The graph is const
// here, so a command that would change it has no branch.
Outcome<ResultSet> execute_schema_statement(const dir_graph::DirGraph& graph, const SchemaCommand& command) {
  if (command.as<schema_command::ShowIndexes>()) return executor::schema_ddl::show_indexes(graph);
  // A constraint command matches only in its Show form; its other forms fall past the remaining
  // tests to the error at the end.
  if (const auto* constraint = command.as<ConstraintCommand>();
      constraint != nullptr && std::holds_alternative<constraint_command::Show>(constraint->v))
    return executor::schema_ddl::show_constraints(graph);
  if (const auto* procedures = command.as<schema_command::ShowProcedures>())
    return show_procedures(procedures->yield_items);
  if (command.as<schema_command::ShowOntology>()) return executor::schema_ddl::show_ontology(graph);
  if (const auto* functions = command.as<schema_command::ShowFunctions>())
    return show_functions(functions->yield_items);
  // Reached by a command that no branch above answers. It comes back as an error, so a caller that
  // skipped the gate sees a failed statement and not an empty result.
  return executor::fail("internal: a schema mutation reached the read engine; is_schema_read must gate it");
}

}  // namespace tessel::graph::languages::cypher::statement
