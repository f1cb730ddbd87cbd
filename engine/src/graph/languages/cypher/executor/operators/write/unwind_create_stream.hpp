#pragma once

#include <cstddef>
#include <vector>

#include "graph/languages/cypher/executor/operators/write/write_context.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// `UNWIND <list> AS x CREATE ...` at the end of a statement creates one pattern per list item. Holding every
// item's row first would cost a row per item for nothing: CREATE walks its rows one at a time and the
// statement returns no rows, so each item's row is made, written from and dropped in turn. The result is the
// same as running the two clauses one after the other: the same items in the same order, each seeing what
// the items before it created, the same row ceiling and budget texts.
namespace tessel::graph::languages::cypher::write {

// True when the clause at `unwind_at` is an UNWIND whose only follower, the last clause of the statement, is
// a CREATE.
bool streams_unwind_into_create(const std::vector<PlanStep>& clauses, std::size_t unwind_at);

// Runs the UNWIND at `unwind_at` and the CREATE after it over `input`; the rows they would have left are not
// kept, so the answer is an empty row set.
Outcome<ResultSet> stream_unwind_into_create(const WriteClauseContext& ctx, const std::vector<PlanStep>& clauses,
                                             std::size_t unwind_at, ResultSet input);

}  // namespace tessel::graph::languages::cypher::write
