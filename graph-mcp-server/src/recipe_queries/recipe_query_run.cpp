/*
 * Runs one catalogue query from lookup to JSON body, returning an error envelope at the first step
 * that fails. The recipe, query, variables and date prefix are settled first, and only then is the
 * served state refreshed and its shared lock taken. Under that lock the statement is inspected,
 * run with a deadline and a cancel flag, and its rows are counted against the cap. Both outcomes
 * can carry the audit pair, which audit_of() fills only on request.
 */
#include "recipe_queries/recipe_query_run.hpp"

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "graph/engine/engine.hpp"
#include "graph/engine/valid_at_literal.hpp"
#include "param/json_form.hpp"
#include "param/parameter_validation.hpp"
#include "param/query_params.hpp"
#include "tools/cypher_envelope.hpp"
#include "tools/cypher_query.hpp"

namespace tessel::mcp::recipes {
namespace {

// Records the variables as the caller sent them, without the defaults filled in for the run. The
// text is passed in because it changes on the way: the stored Cypher before the date prefix is
// applied, the prefixed statement afterwards.
RecipeAudit audit_of(const RunRecipeQueryArgs& args, const std::string& cypher) {
  RecipeAudit audit;
  if (!args.include_cypher) return audit;
  audit.cypher = cypher;
  audit.parameters = args.variables;
  return audit;
}

// The engine gives every statement it ran a diagnostics record, so the result always carries one.
nlohmann::json result_body(const graph::engine::QueryResult& result, const tools::ExecutionFacts& facts) {
  // An explicit array, so that a query without rows answers [] and not null.
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& row : result.rows) {
    nlohmann::json cells = nlohmann::json::array();
    for (const auto& value : row) cells.push_back(param::value_to_tagged_json(value));
    rows.push_back(std::move(cells));
  }
  nlohmann::json body = nlohmann::json::object();
  body["columns"] = result.columns;
  body["rows"] = std::move(rows);
  body["row_count"] = result.rows.size();
  body["diagnostics"] = tools::query_diagnostics_to_json(result, facts);
  return body;
}

}  // namespace

std::expected<nlohmann::json, RecipeErrorEnvelope> run_catalogue_query(tools::ServedGraphState& state,
                                                                       const RecipeCatalogue& catalogue,
                                                                       const RunRecipeQueryArgs& args,
                                                                       const std::stop_token& cancelled) {
  // The recipe is looked up before the query because query names belong to their recipe; an
  // unknown recipe is therefore reported even when the query name is wrong too.
  const auto recipe = catalogue.find(args.recipe);
  if (recipe == catalogue.end()) return std::unexpected(recipe_unknown_recipe(args.recipe));
  const RecipeQueryIdentity identity{args.recipe, args.query};
  const auto query = recipe->second.queries.find(args.query);
  if (query == recipe->second.queries.end()) return std::unexpected(recipe_unknown_query(identity));
  const RecipeQueryDefinition& definition = query->second;

  // A copy, since the defaults are written into it while args.variables must stay as sent for the
  // audit.
  nlohmann::json variables = args.variables;
  // Defaults go in before validation and conversion, so both work on the completed variables.
  param::apply_parameter_defaults(definition.parameters.schema, variables);
  if (auto issues = param::validate_recipe_variables(definition.parameters.schema, variables))
    return std::unexpected(recipe_invalid_variables(identity, audit_of(args, definition.cypher), *issues));
  auto params = param::params_from_json_object(variables);
  if (!params) {
    param::ParameterIssue issue;
    // A failed conversion is reported in the same form as a validation issue: an error path of
    // "when" becomes "$.when". Its kind is WrongType, so the envelope's "missing" and "unknown"
    // lists stay empty.
    issue.path = "$." + params.error().path;
    issue.message = params.error().message();
    issue.kind = param::ParameterIssueKind::WrongType;
    return std::unexpected(recipe_invalid_variables(identity, audit_of(args, definition.cypher), {issue}));
  }
  auto statement = graph::engine::valid_at_prefix_statement(state.engine(), definition.cypher, args.valid_at);
  if (!statement) return std::unexpected(recipe_invalid_request(std::move(statement.error())));
  // From here on the audit shows the statement as run, including any prefix.
  const RecipeAudit audit = audit_of(args, *statement);

  // Called before this function takes the lock, so the check for an active graph below sees the
  // state after the refresh.
  state.refresh_before_call();
  // Held until the function returns, so that the graph stays in place while it is queried and its
  // values are turned into JSON. Being shared, it lets other readers run alongside.
  std::shared_lock lock(state.active_mutex());
  if (!state.active()) return std::unexpected(recipe_no_active_graph(identity, audit));
  // The options hold this object's flag and a pointer to params, so both must outlive the query
  // call.
  const tools::StatementCancel cancel(cancelled);
  graph::engine::QueryOptions options;
  options.params = &*params;
  options.cancel = cancel.flag();
  options.max_materialised_bytes = state.max_intermediate_bytes();
  // Taken before the inspection below, so that its time counts towards both the deadline and
  // elapsed_ms.
  const auto started = std::chrono::steady_clock::now();
  options.started_at = started;
  options.deadline = started + std::chrono::milliseconds(tools::kDefaultTimeoutMs);
  // Stored queries were checked read-only when the catalogue was read; this guards the text as run. Read through
  // the engine's parse cache, so the run below finds the text parsed.
  if (const auto inspection = state.engine().inspect(*statement); inspection && inspection->writes)
    return std::unexpected(recipe_invalid_request(tools::kReadOnlyRefusalText));
  auto result = state.engine().query(*state.active()->graph, *statement, std::move(options));
  tools::ExecutionFacts facts;
  facts.elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  facts.timeout_ms = tools::kDefaultTimeoutMs;
  if (!result) return std::unexpected(recipe_query_failed_from_engine_error(identity, audit, result.error()));
  // Exactly kRecipeResultCap rows pass. One more refuses the whole result, so a client never gets
  // a silently shortened one.
  if (result->rows.size() > kRecipeResultCap)
    return std::unexpected(recipe_result_limit_exceeded(identity, audit, kRecipeResultCap, result->rows.size()));

  nlohmann::json body = nlohmann::json::object();
  body["recipe"] = args.recipe;
  body["query"] = args.query;
  body["result"] = result_body(*result, facts);
  if (audit.cypher) body["cypher"] = *audit.cypher;
  if (audit.parameters) body["parameters"] = *audit.parameters;
  return body;
}

}  // namespace tessel::mcp::recipes
