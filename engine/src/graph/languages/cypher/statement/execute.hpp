#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/engine_error.hpp"
#include "graph/embeddings/text_embedder.hpp"
#include "graph/languages/cypher/executor/load_csv_source.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/executor/operators/result/result_table.hpp"
#include "graph/languages/cypher/statement/execute_options.hpp"
#include "param/query_params.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// The statement drivers: a Cypher text in, a result table or an engine error out. The read driver refuses
// any statement that would change the graph before anything runs; a failed statement is classified by the
// state of its deadline and cancel flag, so a statement stopped by its deadline is a timeout, never a
// shorter answer.
namespace tessel::graph::languages::cypher::statement {

std::expected<CypherResult, error::EngineError> execute_read(const dir_graph::DirGraph& graph, std::string_view text,
                                                             const ExecuteOptions& options);

// The pieces of a statement run that the write driver shares with the read driver: the plan (through the
// engine's caches when it lends them), the executor the statement evaluates with, the result table made
// from its last rows, and the engine error a failure text becomes (a timeout or a cancellation when the
// deadline or the flag says so). An id index that planning builds warns of repeated ids into
// `duplicate_ids` (standard error when none).
std::expected<planner::PlannedQuery, error::EngineError> plan_statement(const dir_graph::DirGraph& graph,
                                                                       std::string_view text,
                                                                       const ExecuteOptions& options,
                                                                       dir_graph::DuplicateIdCollector* duplicate_ids);
// Rewrites the statement's embedding queries that pass `text` into vector form on a copy of the plan and
// binds the vectors as hidden parameters, from one call of the embedder (the options', else the graph's).
// EXPLAIN embeds nothing.
std::expected<void, error::EngineError> embed_statement_texts(const dir_graph::DirGraph& graph,
                                                              const ExecuteOptions& options,
                                                              planner::PlannedQuery& planned);
executor::CypherExecutor statement_executor(const dir_graph::DirGraph& graph, const param::QueryParams& params,
                                            const ExecuteOptions& options);
executor::Outcome<CypherResult> result_from_rows(const executor::CypherExecutor& ex, const Plan& query,
                                                 executor::ResultSet rows, std::optional<std::uint64_t> row_limit);
error::EngineError statement_failure(const ExecuteOptions& options, executor::Failure message);

// Appends to `warnings` each of `more`, in order, that it does not hold yet.
void append_new_warnings(std::vector<std::string>& warnings, const std::vector<std::string>& more);
// Moves the duplicate-id warnings the statement collected into its warnings, in the order raised. A failed
// statement never calls it: its warnings are dropped with the collector.
void attach_duplicate_id_warnings(std::vector<std::string>& warnings, dir_graph::DuplicateIdCollector& collected);

}  // namespace tessel::graph::languages::cypher::statement
