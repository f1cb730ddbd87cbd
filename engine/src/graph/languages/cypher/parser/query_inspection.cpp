/*
 * Answers questions about a statement from its parsed records, without running it. Text is parsed
 * first and then takes the same path as a statement already parsed: one walk looks for a clause
 * that writes, a second gathers the flags and limits. Both walks follow UNION arms and CALL
 * subqueries to any depth.
 */
#include "graph/languages/cypher/parser/query_inspection.hpp"

#include <algorithm>
#include <array>

#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/parser/statement.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// Adds to `out` and never resets it, so a flag set in a nested query holds for the whole
// statement. `LIMIT 5` sets `limited` and records 5; `LIMIT $n` sets only `limited`.
void collect_statement_facts(const CypherQuery& q, QueryInspection& out) {
  out.explain = out.explain || q.explain;
  out.profile = out.profile || q.profile;
  out.csv_output = out.csv_output || q.output_format == QueryOutputFormat::Csv;
  for (const auto& clause : q.clauses) {
    if (const auto* limit = clause.as<LimitClause>()) {
      out.limited = true;
      if (const auto* lit = limit->count.as<expr::Literal>(); lit && lit->value.kind() == datatypes::ValueKind::Int64) {
        out.literal_limits.push_back(lit->value.as_int64());
      }
    } else if (clause.as<LoadCsvClause>()) {
      out.load_csv = true;
    } else if (const auto* u = clause.as<UnionClause>()) {
      collect_statement_facts(*u->query, out);
    } else if (const auto* s = clause.as<CallSubqueryClause>()) {
      collect_statement_facts(*s->body, out);
    }
  }
}

}  // namespace

// Judges by the kind of clause, not by its effect: a MERGE counts even if it would find its
// pattern, and a FOREACH counts without a look at its body.
bool is_write_procedure_clause(const Clause& clause) {
  if (clause.as<CreateClause>() || clause.as<SetClause>() || clause.as<DeleteClause>() || clause.as<RemoveClause>() ||
      clause.as<MergeClause>() || clause.as<ForeachClause>()) {
    return true;
  }
  if (const auto* call = clause.as<CallClause>()) {
    return is_write_procedure(call->procedure_name);
  }
  const auto any_writes = [](const CypherQuery& q) {
    return std::any_of(q.clauses.begin(), q.clauses.end(), is_write_procedure_clause);
  };
  if (const auto* schema = clause.as<SchemaCommand>()) return schema_command_writes(*schema);
  if (const auto* u = clause.as<UnionClause>()) return any_writes(*u->query);
  if (const auto* s = clause.as<CallSubqueryClause>()) return any_writes(*s->body);
  return false;
}

// Both tests are needed: the prefix alone would also match `db.cdc.` procedures that do not write.
bool calls_cdc_switch(const Clause& clause) {
  const auto any_switch = [](const std::vector<Clause>& clauses) {
    return std::any_of(clauses.begin(), clauses.end(), calls_cdc_switch);
  };
  if (const auto* call = clause.as<CallClause>())
    return call->procedure_name.starts_with("db.cdc.") && is_write_procedure(call->procedure_name);
  if (const auto* u = clause.as<UnionClause>()) return any_switch(u->query->clauses);
  if (const auto* f = clause.as<ForeachClause>()) return any_switch(f->body);
  if (const auto* s = clause.as<CallSubqueryClause>()) return any_switch(s->body->clauses);
  return false;
}

// Parameter names are taken from the outermost query's own list; the walk does not gather them
// from nested ones.
QueryInspection inspect_parsed(const CypherQuery& query) {
  QueryInspection out;
  out.writes = std::any_of(query.clauses.begin(), query.clauses.end(), is_write_procedure_clause);
  collect_statement_facts(query, out);
  out.parameter_names = query.parameter_names;
  return out;
}

std::expected<QueryInspection, error::EngineError> inspect_query(std::string_view text) {
  auto q = parse_statement(text);
  if (!q) return std::unexpected(std::move(q.error()));
  return inspect_parsed(*q);
}

}  // namespace tessel::graph::languages::cypher
