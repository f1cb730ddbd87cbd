/*
 * Runs a CALL on the read path, either as a finished result set or as a row stream for a call that
 * opens the statement. Both entry points reduce the written name to one lookup name and settle the
 * YIELD list before any procedure work starts. A full run then checks the output names against the
 * input rows, refuses write procedures, and hands the input to the read dispatcher, through the
 * valid slice when the statement needs it. The stream form takes only graph algorithms that do not
 * need the slice, and otherwise answers none. Errors travel back as failed outcomes.
 */
#include "graph/languages/cypher/executor/operators/procedure/call_clause.hpp"

#include <algorithm>

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/procedures/algorithm_procedures.hpp"
#include "graph/languages/cypher/procedures/read_dispatcher.hpp"
#include "graph/languages/cypher/procedures/read_procedure_call.hpp"
#include "graph/languages/cypher/executor/operators/procedure/valid_slice_call.hpp"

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

}  // namespace

// Lowering comes before the prefix test, so "TESSEL.PageRank" and "pagerank" both become
// "pagerank". One prefix at most is removed.
std::string procedure_lookup_name(std::string_view written) {
  constexpr std::string_view kPrefix = "tessel.";
  std::string name = ascii_lowered(written);
  if (name.starts_with(kPrefix)) name.erase(0, kPrefix.size());
  return name;
}

// The returned list is what later steps take output names from, so an empty YIELD must be expanded
// here. Messages show `written`, so the user sees the name as typed.
Outcome<std::vector<YieldItem>> resolve_procedure_yield_columns(std::string_view lookup, std::string_view written,
                                                                const std::vector<YieldItem>& items) {
  const ProcedureNames* entry = lookup_procedure(lookup);
  if (entry == nullptr) {
    // Catalogue order, limited to what a caller can run here.
    std::vector<std::string_view> names;
    for (const ProcedureNames& p : procedure_catalogue())
      if (procedures::read_procedure_is_served(p.name)) names.push_back(p.name);
    return executor::fail(executor::CypherErrorClass::Procedure, "Unknown procedure '" + std::string(written) + "'. Available: " + joined(names));
  }
  // Expanded items carry no alias, so each column is output under its own catalogue name, in
  // catalogue order.
  if (items.empty()) {
    std::vector<YieldItem> all;
    for (const std::string_view column : entry->yield_columns) all.push_back(YieldItem{std::string(column), {}});
    return all;
  }
  for (const YieldItem& item : items) {
    // The column name is compared, not the alias, and the comparison is exact: unlike the
    // procedure's name, a YIELD name is not lowered first.
    if (std::find(entry->yield_columns.begin(), entry->yield_columns.end(), item.name) == entry->yield_columns.end())
      return executor::fail("Procedure '" + std::string(written) + "' does not yield '" + item.name +
                            "'. Available: " + joined(entry->yield_columns));
  }
  return items;
}

executor::Status check_yield_conflicts(const std::vector<YieldItem>& items, const ResultSet& input) {
  for (const YieldItem& item : items) {
    // The alias wins when there is one, so YIELD node AS n clashes with an existing n but not with
    // an existing node.
    const std::string& name = item.alias ? *item.alias : item.name;
    bool taken = std::find(input.columns.begin(), input.columns.end(), name) != input.columns.end();
    // A name can be bound in the rows without being listed as a column. The first row stands for
    // the rest, and with no rows the columns alone decide.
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

Outcome<ResultSet> execute_call(const executor::CypherExecutor& ex, const CallParts& call, ResultSet input) {
  const std::string lookup = procedure_lookup_name(call.procedure_name);
  // This has to come first: an unknown name returns here, which is why *lookup_procedure(lookup)
  // can be dereferenced further down without a null test.
  auto items = resolve_procedure_yield_columns(lookup, call.procedure_name, call.yield_items);
  if (!items) return executor::fail(std::move(items.error()));
  if (auto ok = check_yield_conflicts(*items, input); !ok) return executor::fail(std::move(ok.error()));
  // The test runs on the name without its prefix: "tessel.<write procedure>" is the same write procedure.
  if (is_write_procedure(lookup))
    return executor::fail("Procedure '" + lookup +
                          "' changes graph state and cannot run on the read path. Run it as its own statement on a "
                          "writable graph \u2014 a read-only transaction or a read-only graph cannot execute it.");
  if (routes_to_valid_slice(ex, lookup))
    return run_on_valid_slice(ex, lookup, *items, [&](const executor::CypherExecutor& sliced) {
      // The lambda moves `input` out of the enclosing call, so it may be run once only;
      // run_on_valid_slice does exactly that.
      return procedures::run_read_procedure(sliced, lookup, *lookup_procedure(lookup), call.arguments, *items,
                                           std::move(input));
    });
  return procedures::run_read_procedure(ex, lookup, *lookup_procedure(lookup), call.arguments, *items,
                                       std::move(input));
}

// There are three answers to tell apart: none means the call is not handled here and has not been
// started, a failed outcome means it was taken on and went wrong, and otherwise the stream is
// ready to be read.
std::optional<Outcome<procedures::ProcedureRowStream>> stream_opening_call(const executor::CypherExecutor& ex,
                                                                           const CallParts& call) {
  const std::string lookup = procedure_lookup_name(call.procedure_name);
  // On the valid slice the rows are made at once, so that their nodes can be mapped back.
  if (!procedures::is_algorithm_procedure(lookup) || routes_to_valid_slice(ex, lookup)) return std::nullopt;
  using Streamed = Outcome<procedures::ProcedureRowStream>;
  auto items = resolve_procedure_yield_columns(lookup, call.procedure_name, call.yield_items);
  if (!items) return Streamed(executor::fail(std::move(items.error())));
  // Arguments are evaluated once, against an empty row, since no earlier clause has bound a
  // variable they could refer to.
  auto args = procedures::evaluate_call_arguments(ex, call.arguments, ResultRow{});
  if (!args) return Streamed(executor::fail(std::move(args.error())));
  if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return Streamed(executor::fail(std::move(ok.error())));
  auto stream = procedures::algorithm_row_stream(ex, lookup, *items, std::move(*args));
  if (!stream) return Streamed(executor::fail(std::move(stream.error())));
  // The charge is made for the stream's full size before a row is drawn, so a reader that stops
  // early is charged the same.
  if (auto ok = procedures::charge_row_work_units(ex, lookup, stream->size()); !ok)
    return Streamed(executor::fail(std::move(ok.error())));
  return stream;
}

}  // namespace tessel::graph::languages::cypher::statement
