#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/engine_error.hpp"
#include "param/parameter_schema.hpp"

// The one machine-readable body of every recipe tool failure: a stable code, a one-sentence message, details
// whose shape the code tells, and, once the query was resolved, the audit pair the call asked for.
namespace tessel::mcp::recipes {

enum class RecipeErrorCode : std::uint8_t {
  InvalidRequest,
  UnknownRecipe,
  UnknownQuery,
  InvalidVariables,
  NoActiveGraph,
  StaleGraph,
  QueryFailed,
  ResultLimitExceeded,
};

std::string_view recipe_error_code_name(RecipeErrorCode code) noexcept;

// The Cypher text as run and the call's variables; both present only when the call asked for include_cypher.
struct RecipeAudit {
  std::optional<std::string> cypher;
  std::optional<nlohmann::json> parameters;
};

struct RecipeQueryIdentity {
  std::string recipe;
  std::string query;
};

struct RecipeErrorEnvelope {
  RecipeErrorEnvelope() = default;
  RecipeErrorEnvelope(const RecipeErrorEnvelope&) = default;
  RecipeErrorEnvelope(RecipeErrorEnvelope&&) noexcept = default;
  RecipeErrorEnvelope& operator=(const RecipeErrorEnvelope&) = default;
  RecipeErrorEnvelope& operator=(RecipeErrorEnvelope&&) noexcept = default;
  // Its trees are taken apart leaves first: an envelope is let go once answered, also while memory is short,
  // and the library's destructor of a tree allocates.
  ~RecipeErrorEnvelope();

  RecipeErrorCode code = RecipeErrorCode::InvalidRequest;
  std::string message;
  // The member record of the code, already in its wire form.
  nlohmann::json details;
  RecipeAudit audit;
};

RecipeErrorEnvelope recipe_invalid_request(std::string reason);
RecipeErrorEnvelope recipe_unknown_recipe(const std::string& recipe);
RecipeErrorEnvelope recipe_unknown_query(const RecipeQueryIdentity& identity);
RecipeErrorEnvelope recipe_no_active_graph(const RecipeQueryIdentity& identity, RecipeAudit audit);
RecipeErrorEnvelope recipe_invalid_variables(const RecipeQueryIdentity& identity, RecipeAudit audit,
                                             const std::vector<param::ParameterIssue>& issues);
// The cause carries the engine's recipe-level category, its taxonomy code, its display text and, where the
// error has one, the position in the statement.
RecipeErrorEnvelope recipe_query_failed_from_engine_error(const RecipeQueryIdentity& identity, RecipeAudit audit,
                                                          const error::EngineError& failure);
RecipeErrorEnvelope recipe_result_limit_exceeded(const RecipeQueryIdentity& identity, RecipeAudit audit,
                                                 std::size_t limit, std::size_t observed_count);

// The envelope's JSON body: keys in byte order, audit fields only when present.
nlohmann::json recipe_error_body(const RecipeErrorEnvelope& envelope);

// A name between double quotes as messages show it: '"' and '\' escaped, NUL, tab, line feed and carriage return
// as \0 \t \n \r, other control characters as \u{hex}.
std::string quoted_recipe_name(std::string_view name);

}  // namespace tessel::mcp::recipes
