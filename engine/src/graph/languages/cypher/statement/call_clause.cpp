/*
 * Runs a CALL clause on the read path by joining the names a procedure lists to the incoming rows.
 * The procedure name is normalised first, then the YIELD items are resolved against the catalogue
 * and checked for clashes with the input. Write procedures and those without an entry in the
 * runnable table are refused before any graph read. The remaining ones return a sorted list of
 * names, which is crossed with the input rows.
 */
#include "graph/languages/cypher/statement/call_clause.hpp"

#include <algorithm>
#include <array>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

std::string joined(auto&& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// The comparison is case-sensitive, so the caller lowercases first: `Tessel.DB.Labels` becomes
// `tessel.db.labels` and then `db.labels`.
std::string without_prefix(std::string name) {
  constexpr std::string_view kPrefix = "tessel.";
  if (name.starts_with(kPrefix)) name.erase(0, kPrefix.size());
  return name;
}

std::vector<std::string> label_names(const dir_graph::DirGraph& graph) {
  std::vector<std::string> out;
  for (const std::string_view name : storage::disk::type_indices_type_names(graph.store.type_indices))
    out.emplace_back(name);
  // A secondary label is listed only while some node carries it. It may repeat a name from the
  // type indices, hence the sort before `unique`, which drops adjacent duplicates only.
  for (const auto& [key, nodes] : graph.store.secondary_labels) {
    if (nodes.empty()) continue;
    if (auto name = graph.store.interner.try_resolve(key)) out.emplace_back(*name);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Scans every edge in the backend, so the cost grows with the number of edges rather than of
// types.
std::vector<std::string> relationship_type_names(const dir_graph::DirGraph& graph) {
  std::vector<std::string> out;
  auto edges = storage::storage_edge_references(graph.store.backend);
  absl::flat_hash_set<std::uint64_t> seen;
  while (const auto edge = edges.next()) {
    // Deduplicating on the numeric type keeps name resolution to one attempt per type, even when
    // the name cannot be resolved.
    if (!seen.insert(edge->connection_type.value).second) continue;
    if (auto name = graph.store.interner.try_resolve(edge->connection_type)) out.emplace_back(*name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The catalogue procedures this build runs on the read path, each with the one column of names it answers.
// The unknown-procedure message offers exactly these: every other catalogue entry only answers that it is
// not available.
struct RunnableProcedure {
  std::string_view name;
  std::vector<std::string> (*values)(const dir_graph::DirGraph& graph);
};

constexpr std::array<RunnableProcedure, 2> kRunnable{{
    {"db.labels", label_names},
    {"db.relationshipTypes", relationship_type_names},
}};

// Ignores ASCII case and returns null for a procedure that has no implementation in the table.
const RunnableProcedure* runnable_procedure(std::string_view catalogue_name) {
  for (const RunnableProcedure& p : kRunnable)
    if (ascii_iequals(p.name, catalogue_name)) return &p;
  return nullptr;
}

}  // namespace

// `lookup` is the normalised name used for the search, while `written` keeps the user's spelling
// for messages. A CALL without YIELD items gets every column of the procedure, unaliased;
// otherwise one unknown column fails the whole clause.
Outcome<std::vector<YieldItem>> resolve_procedure_yield_columns(std::string_view lookup, std::string_view written,
                                                                const std::vector<YieldItem>& items) {
  const ProcedureNames* entry = lookup_procedure(lookup);
  if (entry == nullptr) {
    // Catalogue order, limited to what a caller can run here.
    std::vector<std::string_view> names;
    for (const ProcedureNames& p : procedure_catalogue())
      if (runnable_procedure(p.name) != nullptr) names.push_back(p.name);
    return executor::fail("Unknown procedure '" + std::string(written) + "'. Available: " + joined(names));
  }
  if (items.empty()) {
    std::vector<YieldItem> all;
    for (const std::string_view column : entry->yield_columns) all.push_back(YieldItem{std::string(column), {}});
    return all;
  }
  for (const YieldItem& item : items) {
    if (std::find(entry->yield_columns.begin(), entry->yield_columns.end(), item.name) == entry->yield_columns.end())
      return executor::fail("Procedure '" + std::string(written) + "' does not yield '" + item.name +
                            "'. Available: " + joined(entry->yield_columns));
  }
  return items;
}

executor::Status check_yield_conflicts(const std::vector<YieldItem>& items, const ResultSet& input) {
  for (const YieldItem& item : items) {
    const std::string& name = item.alias ? *item.alias : item.name;
    bool taken = std::find(input.columns.begin(), input.columns.end(), name) != input.columns.end();
    // A name can be bound in the rows without being listed in `columns`, as `execute_call` itself
    // leaves its yielded names, so the bindings of the first row are checked too.
    if (!taken && !input.rows.empty()) {
      const ResultRow& first = input.rows.front();
      taken = first.node(name) || first.edge(name) || first.path(name) || first.value(name) != nullptr;
    }
    if (taken)
      return executor::fail("CALL procedure YIELD column `" + name +
                            "` already exists in the outer scope; rename it with YIELD ... AS ...");
  }
  return {};
}

Outcome<ResultSet> execute_call(const executor::CypherExecutor& ex, const CallClause& clause, ResultSet input) {
  const std::string lookup = without_prefix(ascii_lowered(clause.procedure_name));
  auto items = resolve_procedure_yield_columns(lookup, clause.procedure_name, clause.yield_items);
  if (!items) return executor::fail(std::move(items.error()));
  if (auto ok = check_yield_conflicts(*items, input); !ok) return executor::fail(std::move(ok.error()));
  // The test runs on the name without its prefix: "tessel.<write procedure>" is the same write procedure.
  if (is_write_procedure(lookup))
    return executor::fail("Procedure '" + lookup +
                          "' changes graph state and cannot run on the read path. Run it as its own statement on a "
                          "writable graph \u2014 a read-only transaction or a read-only graph cannot execute it.");
  // `entry` cannot be null here, since resolving the YIELD columns has already failed for an
  // unknown name.
  const ProcedureNames* entry = lookup_procedure(lookup);
  const RunnableProcedure* runnable = runnable_procedure(entry->name);
  if (runnable == nullptr)
    return executor::fail("Procedure '" + std::string(entry->name) + "' is not available in this engine build");
  const std::vector<std::string> values = runnable->values(*ex.graph);
  if (!clause.parameters.empty())
    return executor::fail(std::string(entry->name) + ": unknown parameter '" + clause.parameters.front().first +
                          "'. Accepted: (none \u2014 this procedure takes no parameters).");
  ResultSet out;
  out.columns = input.columns;
  std::vector<ResultRow> incoming = std::move(input.rows);
  // With no incoming rows, one blank row stands in, so that the loop below still emits the
  // procedure's values.
  if (incoming.empty()) incoming.emplace_back();
  for (const ResultRow& row : incoming) {
    if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    // Each incoming row is repeated once per value: 3 rows and 2 values give 6 rows, and an empty
    // value list gives none. All YIELD items of a row receive the same value, which relies on
    // runnable procedures having a single column.
    for (const std::string& value : values) {
      ResultRow r = row;
      for (const YieldItem& item : *items) r.bind_value(item.alias ? *item.alias : item.name, Value::string(value));
      out.rows.push_back(std::move(r));
    }
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::statement
