/*
 * Routes a writing clause to the handler of its kind and hands back the rows that handler
 * produces. One function tells callers whether a clause belongs here, and the other runs it,
 * trusting that the first has said yes. Schema statements take a separate path: they run against
 * the graph directly, and their counts are added to the statement's running totals.
 */
#include "graph/languages/cypher/executor/operators/write/write_clauses.hpp"

#include "graph/languages/cypher/executor/operators/write/create_clause.hpp"
#include "graph/languages/cypher/executor/operators/write/delete_clause.hpp"
#include "graph/languages/cypher/executor/operators/write/foreach_clause.hpp"
#include "graph/languages/cypher/executor/operators/write/merge_clause.hpp"
#include "graph/languages/cypher/executor/operators/write/remove_clause.hpp"
#include "graph/languages/cypher/executor/operators/write/set_clause.hpp"
#include "graph/languages/cypher/executor/operators/schema/schema_ddl.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

// A schema statement stands alone; it yields no rows, only its four counters.
Outcome<ResultSet> execute_schema_clause(const WriteClauseContext& ctx, const SchemaCommand& command) {
  auto counts = executor::schema_ddl::execute_schema_ddl(ctx.graph, command, ctx.ex.deadline, ctx.write_scope);
  // A failure returns before any counter is touched, so the totals count completed schema commands
  // alone.
  if (!counts) return executor::fail(std::move(counts.error()));
  ctx.stats.indexes_added += counts->indexes_added;
  ctx.stats.indexes_removed += counts->indexes_removed;
  ctx.stats.constraints_added += counts->constraints_added;
  ctx.stats.constraints_removed += counts->constraints_removed;
  return ResultSet{};
}

}  // namespace

// A schema command qualifies just when schema_command_writes accepts it. The dispatcher below
// tests the type alone, so a schema command that reads has to be turned away here.
bool has_write_handler(const Clause& clause) {
  return clause.as<CreateClause>() || clause.as<SetClause>() || clause.as<DeleteClause>() ||
         clause.as<RemoveClause>() || clause.as<MergeClause>() || clause.as<ForeachClause>() ||
         (clause.as<SchemaCommand>() && schema_command_writes(*clause.as<SchemaCommand>()));
}

Outcome<ResultSet> execute_write_clause(const WriteClauseContext& ctx, const Clause& clause, ResultSet input) {
  if (const auto* c = clause.as<CreateClause>()) return execute_create(ctx, *c, std::move(input));
  if (const auto* c = clause.as<SetClause>()) return execute_set(ctx, *c, std::move(input));
  if (const auto* c = clause.as<DeleteClause>()) return execute_delete(ctx, *c, std::move(input));
  if (const auto* c = clause.as<RemoveClause>()) return execute_remove(ctx, *c, std::move(input));
  if (const auto* c = clause.as<MergeClause>()) return execute_merge(ctx, *c, std::move(input));
  if (const auto* c = clause.as<ForeachClause>()) return execute_foreach(ctx, *c, std::move(input));
  // The input rows are dropped: a schema command neither reads them nor passes them on.
  if (const auto* c = clause.as<SchemaCommand>()) return execute_schema_clause(ctx, *c);
  // Reached when the precondition was broken; the rendered clause shows which one arrived.
  return executor::fail("internal error: no write handler for " + render_clause(clause));
}

}  // namespace tessel::graph::languages::cypher::write
