#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/call_step.hpp"
#include "graph/languages/cypher/procedures/procedure_row_stream.hpp"

// CALL of a catalogue procedure on the read path: the name is resolved in the catalogue (case-insensitive, an
// optional "tessel." prefix removed), the YIELD list checked against the procedure's columns and against the
// names already in scope, and write procedures refused before anything runs.
namespace tessel::graph::languages::cypher::statement {

// The name a CALL is looked up and dispatched by: lower case, without an optional "tessel." prefix.
std::string procedure_lookup_name(std::string_view written);

// The YIELD items the call produces (all columns when none are listed), or the unknown-procedure or
// does-not-yield message. `lookup` finds the entry; `written` is the name the messages show.
executor::Outcome<std::vector<YieldItem>> resolve_procedure_yield_columns(std::string_view lookup,
                                                                          std::string_view written,
                                                                          const std::vector<YieldItem>& items);

// The first output name that is already a column of the rows or bound in their first row, as the message.
executor::Status check_yield_conflicts(const std::vector<YieldItem>& items, const executor::ResultSet& input);

// Runs the call once per input row with the arguments it runs with, each answered row joined to its row.
executor::Outcome<executor::ResultSet> execute_call(const executor::CypherExecutor& ex, const CallParts& call,
                                                    executor::ResultSet input);

// The rows a CALL that opens a statement answers, as a stream, for a procedure that answers one row per node
// from arrays of its own (the graph algorithms); none for any other procedure. The call is resolved, checked
// and charged as execute_call does it for its one empty input row.
std::optional<executor::Outcome<procedures::ProcedureRowStream>> stream_opening_call(const executor::CypherExecutor& ex,
                                                                                     const CallParts& call);

}  // namespace tessel::graph::languages::cypher::statement
