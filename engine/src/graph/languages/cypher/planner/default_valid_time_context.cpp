#include "graph/languages/cypher/planner/default_valid_time_context.hpp"

#include <algorithm>
#include <array>

#include "datatypes/civil_date.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/parser/query_inspection.hpp"
#include "graph/languages/cypher/procedure_valid_time_class.hpp"
#include "graph/languages/cypher/tokenizer.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

constexpr std::string_view kAxis = "VALID_TIME";

// Functions that read a node's relationships straight from storage, so no row filter can hide a relationship
// from them.
constexpr std::array<std::string_view, 4> kBlockedFunctions = {"degree", "indegree", "outdegree",
                                                               "shortest_path_length"};

bool is_one_of(std::string_view name, const auto& names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return ascii_iequals(name, n); });
}

// Function calls are read from the tokens: a name followed by "(" that is neither a property, a namespaced
// name nor the procedure of a CALL. The tokens reach every expression the clauses hold, subqueries and
// comprehensions included, without a walk of each record kind.
void scan_function_calls(std::string_view text, ValidTimeCalls& out) {
  auto tokens = tokenize(text);
  if (!tokens) return;
  const auto& list = tokens->tokens;
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    const Token& token = list[i].token;
    if (!token.is(TokenKind::Identifier) || !list[i + 1].token.is(TokenKind::LParen)) continue;
    if (i > 0 && (list[i - 1].token.is(TokenKind::Dot) || list[i - 1].token.is(TokenKind::Call))) continue;
    if (ascii_iequals(token.text, "valid_at") || ascii_iequals(token.text, "valid_during")) out.uses_valid_at = true;
    else if (!out.blocked_function && is_one_of(token.text, kBlockedFunctions)) out.blocked_function = token.text;
  }
}

void scan_procedures(const std::vector<Clause>& clauses, ValidTimeCalls& out) {
  for (const Clause& clause : clauses) {
    if (const auto* call = clause.as<CallClause>()) {
      if (!out.unaware_procedure &&
          procedure_valid_time_class(call->procedure_name) == ProcedureValidTimeClass::Unaware)
        out.unaware_procedure = call->procedure_name;
    } else if (const auto* u = clause.as<UnionClause>()) {
      scan_procedures(u->query->clauses, out);
    } else if (const auto* s = clause.as<CallSubqueryClause>()) {
      scan_procedures(s->body->clauses, out);
    } else if (const auto* f = clause.as<ForeachClause>()) {
      scan_procedures(f->body, out);
    }
  }
}

std::string blocked_function_refusal(std::string_view name, ContextOriginKind origin) {
  if (origin == ContextOriginKind::Default)
    return std::string(name) +
           "() counts or walks a node's relationships outside the pattern matcher, so it cannot run under the "
           "default valid-time context (valid today); count relationships with COUNT { (n)--() }, which respects "
           "the context, or prefix the statement with FOR VALID_TIME ALL to count every version";
  return std::string(name) +
         "() counts or walks a node's relationships outside the pattern matcher, so it is not available under a "
         "valid-time context; count relationships with COUNT { (n)--() }, or bind MATCH p = shortestPath(...) "
         "and read length(p)";
}

std::string blocked_procedure_refusal(std::string_view name) {
  return "procedure " + std::string(name) +
         " enumerates graph elements and is not valid-time aware, so it cannot run under FOR VALID_TIME AS OF; "
         "metadata procedures such as db.labels and db.temporal.declarations can, and so can the graph algorithms "
         "(pagerank, louvain, connected_components, …) and the embedding queries";
}

}  // namespace

ValidTimeCalls valid_time_calls(const CypherQuery& query, std::string_view text) {
  ValidTimeCalls out;
  scan_function_calls(text, out);
  scan_procedures(query.clauses, out);
  return out;
}

std::optional<std::string> default_context_skip_reason(const CypherQuery& query, const ValidTimeCalls& calls) {
  if (std::any_of(query.clauses.begin(), query.clauses.end(), is_write_procedure_clause)) return "write";
  if (calls.uses_valid_at) return "valid_at";
  if (calls.unaware_procedure) return "procedure";
  return std::nullopt;
}

Expression default_instant_expression(const dir_graph::DirGraph& graph) {
  const dir_graph::ValidTimeDefault& configured = graph.session.active_valid_time_default;
  std::vector<Expression> args;
  if (configured.kind == dir_graph::ValidTimeDefault::Kind::Date)
    args.emplace_back(expr::Literal{Value::string(datatypes::format_iso_date(configured.date))});
  return Expression{expr::FunctionCall{"date", std::move(args), false}};
}

void plan_valid_time_context(CypherQuery& query, const dir_graph::DirGraph& graph, std::string_view text) {
  const bool install_default =
      !query.context && !query.suppress_default && !graph.catalog.valid_time_registry.empty();
  if (!install_default && !(query.context && query.context->instant.as_of)) return;
  const ValidTimeCalls calls = valid_time_calls(query, text);
  if (install_default) {
    StatementContext context;
    context.axis = std::string(kAxis);
    context.origin = ContextOriginKind::Default;
    if (graph.session.active_valid_time_default.kind != dir_graph::ValidTimeDefault::Kind::All) {
      if (auto reason = default_context_skip_reason(query, calls)) {
        context.origin = ContextOriginKind::Skipped;
        context.skipped_reason = std::move(*reason);
      } else {
        context.instant.as_of = default_instant_expression(graph);
      }
    }
    query.context = std::move(context);
  }
  StatementContext& context = *query.context;
  // A graph without declarations refuses the instant itself, and a bad axis is refused before anything else.
  if (!context.instant.as_of || context.refusal || !ascii_iequals(context.axis, kAxis) ||
      graph.catalog.valid_time_registry.empty())
    return;
  if (calls.blocked_function) context.refusal = blocked_function_refusal(*calls.blocked_function, context.origin);
  else if (calls.unaware_procedure) context.refusal = blocked_procedure_refusal(*calls.unaware_procedure);
}

}  // namespace tessel::graph::languages::cypher::planner
