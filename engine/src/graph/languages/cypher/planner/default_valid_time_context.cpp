/*
 * Settles which valid-time context a statement plans with and turns an instant in it into guards
 * on the query. plan_valid_time_context first fills an empty query.context, taking the skip reason
 * or the instant from the two helpers above it, then handles that context and one the query
 * brought along in the same way. The result is left in the context as a skip reason, a refusal or
 * the merged targets.
 */
#include "graph/languages/cypher/planner/default_valid_time_context.hpp"

#include "datatypes/civil_date.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/valid_time_guards/statement_guards.hpp"
#include "graph/languages/cypher/valid_time_guards/valid_time_walks.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

constexpr std::string_view kAxis = "VALID_TIME";

}  // namespace

std::optional<std::string> default_context_skip_reason(const CypherQuery& query, const semantic::BoundStatement& bound) {
  // The order of the tests decides the reason: a writing statement that also calls valid_at()
  // reports "write".
  if (bound.effects.writes) return "write";
  valid_time_guards::ValidAtUsage usage;
  for (const Clause& clause : query.clauses) valid_time_guards::clause_valid_at_usage(clause, usage);
  if (usage.uses_valid_at) return "valid_at";
  if (usage.uses_unaware_procedure) return "procedure";
  return std::nullopt;
}

Expression default_instant_expression(const dir_graph::DirGraph& graph) {
  const dir_graph::ValidTimeDefault& configured = dir_graph::graph_active_valid_time_default(graph);
  // The list stays empty for every kind but Date, which gives date(). Kind::All would give that
  // too, so the caller rules it out first.
  std::vector<Expression> args;
  if (configured.kind == dir_graph::ValidTimeDefault::Kind::Date)
    args.emplace_back(expr::Literal{Value::string(datatypes::format_iso_date(configured.date))});
  return Expression{expr::FunctionCall{"date", std::move(args), false}};
}

bool valid_time_context_applies(const dir_graph::DirGraph& graph) {
  return !graph_catalogue(graph).valid_time_registry().empty();
}

void plan_valid_time_context(CypherQuery& query, const semantic::BoundStatement& bound, const dir_graph::DirGraph& graph) {
  const bool install_default = !query.context && !query.suppress_default && valid_time_context_applies(graph);
  if (install_default) {
    StatementContext context;
    context.axis = std::string(kAxis);
    context.origin = ContextOriginKind::Default;
    // Under All the context is still installed, with origin Default and no instant, so the test
    // further down returns before any guard is made.
    if (dir_graph::graph_active_valid_time_default(graph).kind != dir_graph::ValidTimeDefault::Kind::All) {
      if (auto reason = default_context_skip_reason(query, bound)) {
        context.origin = ContextOriginKind::Skipped;
        context.skipped_reason = std::move(*reason);
      } else {
        context.instant.as_of = default_instant_expression(graph);
      }
    }
    query.context = std::move(context);
  }
  // Still empty when the default is suppressed or the graph declares no validity.
  if (!query.context) return;
  StatementContext& context = *query.context;
  // A graph without declarations refuses the instant itself, a bad axis is refused before anything else, and
  // a writing statement under an instant is refused by the write road: none of them runs under guards.
  if (!context.instant.as_of || context.refusal || !ascii_iequals(context.axis, kAxis) ||
      !valid_time_context_applies(graph) || bound.effects.writes)
    return;
  const std::optional<std::string> refusal = valid_time_guards::install_statement_guards(
      query, graph, valid_time_guards::guard_declarations(graph), context.origin == ContextOriginKind::Default);
  // A refusal must not leave guards or merged targets behind, so both are cleared before
  // returning.
  if (refusal) {
    valid_time_guards::clear_statement_guards(query);
    context.refusal = *refusal;
    context.merged.reset();
    return;
  }
  context.merged = valid_time_guards::valid_time_context_targets(query);
}

}  // namespace tessel::graph::languages::cypher::planner
