#pragma once

#include <string>
#include <string_view>

#include "error/engine_error.hpp"

namespace vantrel::cli {

// What `vantrel query` tells its user when the statement asks for something the command does not do.
inline constexpr std::string_view kQueryReadOnlyText =
    "vantrel query runs read-only Cypher against a saved graph; write clauses (CREATE, MERGE, SET, DELETE, "
    "REMOVE, FOREACH), index and constraint changes, procedures that change the graph, and LOAD CSV anywhere but "
    "as the first clause of a read are not supported by this command";

// What `vantrel query` tells its user when a statement's LOAD CSV names a file and no directory was granted.
inline constexpr std::string_view kQueryLoadCsvOffText =
    "LOAD CSV is off for vantrel query unless it is given a directory to read from: rerun with --allow-csv-import "
    "<DIR> to let the statement read CSV files beneath DIR, or pass the rows in as a parameter (--param or "
    "--params) and UNWIND them";

// The text the query command shows for an engine failure. The engine's refusals of writes and of LOAD CSV
// name its own entry points and servers; here they become what this read-only command does and does not do,
// and which of its options grants LOAD CSV a directory. The engine words its timeout and row-ceiling
// advice for every host (per-call deadlines and work budgets that this command line does not offer); here
// that advice is replaced by what this command can do, so the message names only options that exist.
// Every other failure keeps the engine's own text.
std::string query_error_text(const tessel::error::EngineError& error);

}  // namespace vantrel::cli
