#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The steps of one plan run in order over the rows each hands to the next. Before every step the deadline and
// the cancel flag are tested; after it, its row count is held against the work budget or the safety ceiling. A MATCH directly followed by WHERE takes the predicate into the match, so rows the WHERE
// would drop are never materialised.
namespace tessel::graph::languages::cypher::statement {

// What the pipeline of a CALL { } body knows of the subquery it runs: the names in scope when the body starts,
// the imported names that stay bound through every WITH of the body (the scoped import forms) and the seed
// row they are bound from. The seed row also starts every set-operation arm of the body.
struct SubqueryScope {
  std::vector<std::string> initial_names;
  std::vector<std::string> kept_across_with;
  const executor::ResultRow* seed = nullptr;
};

// `scope` is set only for the body of a CALL { } subquery. `opens_statement`: the clauses begin the statement,
// so a first clause that starts from a row gets one empty row; a run of read clauses after a write clause starts
// from the rows it is given, even none.
executor::Outcome<executor::ResultSet> run_clause_pipeline(const executor::CypherExecutor& ex,
                                                           const std::vector<PlanStep>& clauses,
                                                           executor::ResultSet input,
                                                           const SubqueryScope* scope = nullptr,
                                                           bool opens_statement = true);

// The clauses at positions [begin, end) of `clauses` alone; the positions stay those of the whole list, so that
// what a clause reads of its neighbours is read as in the whole run. `node_bindings_stand` is handed to every
// WITH (see execute_with).
executor::Outcome<executor::ResultSet> run_clause_range(const executor::CypherExecutor& ex,
                                                        const std::vector<PlanStep>& clauses, std::size_t begin,
                                                        std::size_t end, executor::ResultSet input,
                                                        const SubqueryScope* scope, bool opens_statement = true,
                                                        bool node_bindings_stand = false);

// The names a WITH at `position` must carry for the WHERE or ORDER BY right after it although it does not
// project them (sorted); empty for anything but a plain, non-aggregating WITH.
std::vector<std::string> variables_used_after(const std::vector<PlanStep>& clauses, std::size_t position);

// SKIP + LIMIT when the clauses at `at` are a LIMIT, or a SKIP and a LIMIT, both with literal counts (before
// `end`): the rows past that many are never kept. None otherwise.
std::optional<std::uint64_t> literal_skip_limit_rows(const std::vector<PlanStep>& clauses, std::size_t at,
                                                     std::size_t end);

// Whether the clause reads a node passed on as its binding alone as it would read the node's value: it makes
// the value from the binding where it needs one, and expands no `*` (whose columns follow the order of a row's
// values and bindings).
bool reads_nodes_through_bindings(const PlanStep& clause);

// Whether a WITH at `position` may pass its nodes on as bindings alone: the clauses after it, up to and with the
// next projection (which either drops a name or makes its value again), all read nodes through bindings.
bool node_bindings_stand_after(const std::vector<PlanStep>& clauses, std::size_t position, std::size_t end);

// Removes the names carried through the WITH that the clause at `position` follows, once no WHERE, ORDER BY,
// SKIP or LIMIT after `position` can still read them.
void prune_unused_bindings(const std::vector<PlanStep>& clauses, std::size_t position,
                           std::vector<executor::ResultRow>& rows);

}  // namespace tessel::graph::languages::cypher::statement
