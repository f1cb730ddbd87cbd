/*
 * Answers questions about a query's text without running it: whether it writes, which output flags
 * and literal limits it carries, and which parameters it names. The inspection parses the text
 * through the parse cache and walks its clauses twice, once for writes and once for the other
 * facts, both walks descending into UNION branches and CALL subqueries. Parameter names come from
 * the tokens alone, so that path needs no parse.
 */
#include "graph/languages/cypher/query_inspection.hpp"

#include <algorithm>
#include <array>

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/parse_cache.hpp"
#include "graph/languages/cypher/tokenizer.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// The catalogue names of the procedures that change the graph or its indexes.
constexpr std::array<std::string_view, 38> kWriteProcedures{
    "db.cdc.enable", "db.cdc.disable", "table.upsert", "table.delete", "db.node_embeddings.set",
    "db.node_embeddings.embed", "db.node_embeddings.remove", "db.node_embeddings.drop",
    "db.node_embeddings.build_index", "db.node_embeddings.refresh_index", "db.node_embeddings.drop_index",
    "db.embeddings.set", "db.embeddings.embed", "db.embeddings.remove", "db.embeddings.drop",
    "db.embeddings.build_index", "db.embeddings.refresh_index", "db.embeddings.drop_index",
    "db.node_text_index.build", "db.node_text_index.refresh", "db.node_text_index.drop", "db.text_index.build",
    "db.text_index.refresh", "db.text_index.drop", "db.relationship_embeddings.set",
    "db.relationship_embeddings.embed", "db.relationship_embeddings.remove", "db.relationship_embeddings.drop",
    "db.relationship_embeddings.build_index", "db.relationship_embeddings.refresh_index",
    "db.relationship_embeddings.drop_index", "db.relationship_text_index.build",
    "db.relationship_text_index.refresh", "db.relationship_text_index.drop", "db.temporal.declare",
    "db.temporal.undeclare", "db.ontology.declare", "db.ontology.clear"};

// Adds to `out` and never resets it, so one record can be passed down through nested queries. A
// flag set by any part stays set for the whole statement.
void collect_statement_facts(const CypherQuery& q, QueryInspection& out) {
  out.explain = out.explain || q.explain;
  out.profile = out.profile || q.profile;
  out.csv_output = out.csv_output || q.output_format == QueryOutputFormat::Csv;
  for (const auto& clause : q.clauses) {
    if (const auto* limit = clause.as<LimitClause>()) {
      // Only a literal integer is recorded. A LIMIT with any other count leaves no entry, so an
      // empty list does not mean that the query has no LIMIT.
      if (const auto* lit = limit->count.as<expr::Literal>(); lit && lit->value.kind() == datatypes::ValueKind::Int64) {
        out.literal_limits.push_back(lit->value.as_int64());
      }
    } else if (clause.as<LoadCsvClause>()) {
      out.load_csv = true;
    } else if (const auto* u = clause.as<UnionClause>()) {
      // Limits of nested queries join the same list at the point where the walk meets them, and
      // the list does not say which query a limit belongs to.
      collect_statement_facts(*u->query, out);
    } else if (const auto* s = clause.as<CallSubqueryClause>()) {
      collect_statement_facts(*s->body, out);
    }
  }
}

}  // namespace

// Without the procedure catalogue's aliases at hand, a CALL writes when its name is a write procedure's
// catalogue name.
bool is_write_procedure_clause(const Clause& clause) {
  // These clauses count as writes by their kind alone. FOREACH is included without a look at its
  // body.
  if (clause.as<CreateClause>() || clause.as<SetClause>() || clause.as<DeleteClause>() || clause.as<RemoveClause>() ||
      clause.as<MergeClause>() || clause.as<ForeachClause>()) {
    return true;
  }
  if (const auto* call = clause.as<CallClause>()) {
    // The name is compared as the query spelled it, so case must be ignored: DB.CDC.Enable matches
    // db.cdc.enable.
    return std::any_of(kWriteProcedures.begin(), kWriteProcedures.end(),
                       [&](std::string_view name) { return ascii_iequals(name, call->procedure_name); });
  }
  // Calls back into this function for each clause of a nested query, so a CREATE inside a subquery
  // inside a UNION branch marks the outermost clause as writing.
  const auto any_writes = [](const CypherQuery& q) {
    return std::any_of(q.clauses.begin(), q.clauses.end(), is_write_procedure_clause);
  };
  if (const auto* schema = clause.as<SchemaCommand>()) return schema_command_writes(*schema);
  if (const auto* u = clause.as<UnionClause>()) return any_writes(*u->query);
  if (const auto* s = clause.as<CallSubqueryClause>()) return any_writes(*s->body);
  return false;
}

// A text that does not parse gives the parser's error and no partial inspection.
std::expected<QueryInspection, error::EngineError> inspect_query(std::string_view text) {
  auto q = parse_cached(text);
  if (!q) return std::unexpected(std::move(q.error()));
  QueryInspection out;
  out.writes = std::any_of(q->clauses.begin(), q->clauses.end(), is_write_procedure_clause);
  collect_statement_facts(*q, out);
  return out;
}

// Works on text that can be split into tokens even if it would not parse as a query. Only a
// tokenizer failure is an error, and a text without parameters gives an empty list.
std::expected<std::vector<std::string>, error::EngineError> query_parameter_names(std::string_view text) {
  auto tokens = tokenize(text);
  if (!tokens) return std::unexpected(error::variant::CypherSyntax{std::move(tokens.error()), std::nullopt, std::nullopt});
  std::vector<std::string> names;
  for (const auto& t : tokens->tokens) {
    if (t.token.kind != TokenKind::Parameter) continue;
    // The linear search keeps the order of first appearance: parameters b, a, b give b, a.
    if (std::find(names.begin(), names.end(), t.token.text) == names.end()) names.push_back(t.token.text);
  }
  return names;
}

}  // namespace tessel::graph::languages::cypher
