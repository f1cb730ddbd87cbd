/*
 * Builds the error value for each kind of recipe failure and renders it as JSON. The recipe_*
 * builders put the machine-readable facts into a details object, then pass it with a code and a
 * sentence to envelope(), which assembles the result. Builders that know both recipe and query
 * start their details from identity_details(), so a client finds those two keys in the same place
 * whichever of these errors it gets. recipe_error_body() later copies the envelope into the wire
 * object.
 */
#include "recipe_queries/recipe_error_envelope.hpp"

#include <cstdio>
#include <utility>

#include "json_release/json_tree_release.hpp"

namespace tessel::mcp::recipes {
namespace {

// Returns an object, never null, so callers can go on adding members such as "cause" or "limit"
// next to the two names.
nlohmann::json identity_details(const RecipeQueryIdentity& identity) {
  nlohmann::json details = nlohmann::json::object();
  details["recipe"] = identity.recipe;
  details["query"] = identity.query;
  return details;
}

// Takes its arguments by value and moves them in, so a builder hands over its details tree without
// a deep copy. Builders that pass {} for the audit leave both of its fields unset, and
// recipe_error_body() then writes neither key.
RecipeErrorEnvelope envelope(RecipeErrorCode code, std::string message, nlohmann::json details, RecipeAudit audit) {
  RecipeErrorEnvelope built;
  built.code = code;
  built.message = std::move(message);
  built.details = std::move(details);
  built.audit = std::move(audit);
  return built;
}

// Top-level variable names only: a nested path names no variable of its own.
nlohmann::json issue_variable_names(const std::vector<param::ParameterIssue>& issues, param::ParameterIssueKind kind) {
  // Starts as an explicit array so that no match is sent as [] and not as null.
  nlohmann::json names = nlohmann::json::array();
  for (const auto& issue : issues) {
    // The prefix test also makes substr(2) valid: a path that names the root alone, "$", is
    // skipped here.
    if (issue.kind != kind || !issue.path.starts_with("$.")) continue;
    const std::string_view rest = std::string_view(issue.path).substr(2);
    // "$.city" yields "city", while "$.filter.city" and "$.ids[0]" are left out. Their issues
    // still reach the client through the "issues" list that recipe_invalid_variables() builds from
    // the same input.
    if (rest.find_first_of(".[") == std::string_view::npos) names.push_back(std::string(rest));
  }
  return names;
}

}  // namespace

// Releases the two JSON trees before the members' own destructors run. A moved-from envelope
// passes through here too, with its details left null by the move, so the release has to cope with
// an empty tree.
RecipeErrorEnvelope::~RecipeErrorEnvelope() {
  vantrel::json_release::release_json_tree(details);
  if (audit.parameters) vantrel::json_release::release_json_tree(*audit.parameters);
}

std::string_view recipe_error_code_name(RecipeErrorCode code) noexcept {
  // There is no default label, so a compiler that checks enum switches can point out a new code
  // that has no name yet.
  switch (code) {
    case RecipeErrorCode::InvalidRequest: return "invalid_request";
    case RecipeErrorCode::UnknownRecipe: return "unknown_recipe";
    case RecipeErrorCode::UnknownQuery: return "unknown_query";
    case RecipeErrorCode::InvalidVariables: return "invalid_variables";
    case RecipeErrorCode::NoActiveGraph: return "no_active_graph";
    case RecipeErrorCode::StaleGraph: return "stale_graph";
    case RecipeErrorCode::QueryFailed: return "query_failed";
    case RecipeErrorCode::ResultLimitExceeded: return "result_limit_exceeded";
  }
  // Reached only by a value outside the enumerators; the function is noexcept and has to return
  // some name.
  return "invalid_request";
}

std::string quoted_recipe_name(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the "< 0x20" test. The
    // unsigned copy keeps them out of the escape branch, so the bytes of multi-byte UTF-8
    // characters are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(byte));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// The specific reason travels only in details; the message is the same for every invalid request,
// and there is no audit pair.
RecipeErrorEnvelope recipe_invalid_request(std::string reason) {
  nlohmann::json details = nlohmann::json::object();
  details["reason"] = std::move(reason);
  return envelope(RecipeErrorCode::InvalidRequest, "Recipe tool request is invalid.", std::move(details), {});
}

RecipeErrorEnvelope recipe_unknown_recipe(const std::string& recipe) {
  nlohmann::json details = nlohmann::json::object();
  // The details carry the name exactly as given, while the message shows it quoted and escaped. A
  // client comparing names should read the details.
  details["recipe"] = recipe;
  return envelope(RecipeErrorCode::UnknownRecipe, "Unknown recipe " + quoted_recipe_name(recipe) + ".",
                  std::move(details), {});
}

RecipeErrorEnvelope recipe_unknown_query(const RecipeQueryIdentity& identity) {
  return envelope(RecipeErrorCode::UnknownQuery,
                  "Unknown query " + quoted_recipe_name(identity.query) + " in recipe " +
                      quoted_recipe_name(identity.recipe) + ".",
                  identity_details(identity), {});
}

RecipeErrorEnvelope recipe_no_active_graph(const RecipeQueryIdentity& identity, RecipeAudit audit) {
  return envelope(RecipeErrorCode::NoActiveGraph, "No active graph is available for the recipe query.",
                  identity_details(identity), std::move(audit));
}

RecipeErrorEnvelope recipe_invalid_variables(const RecipeQueryIdentity& identity, RecipeAudit audit,
                                             const std::vector<param::ParameterIssue>& issues) {
  nlohmann::json details = identity_details(identity);
  // "missing" and "unknown" are shortcuts drawn from the same issues as the full list below. An
  // issue of another kind, such as a wrong type, appears only in that list, so both arrays can be
  // empty although the variables were refused.
  details["missing"] = issue_variable_names(issues, param::ParameterIssueKind::Missing);
  details["unknown"] = issue_variable_names(issues, param::ParameterIssueKind::Unknown);
  nlohmann::json listed = nlohmann::json::array();
  for (const auto& issue : issues) {
    nlohmann::json detail = nlohmann::json::object();
    detail["path"] = issue.path;
    detail["category"] = std::string(param::parameter_issue_code(issue.kind));
    detail["message"] = issue.message;
    listed.push_back(std::move(detail));
  }
  details["issues"] = std::move(listed);
  return envelope(RecipeErrorCode::InvalidVariables, "Recipe query variables do not match the declared schema.",
                  std::move(details), std::move(audit));
}

RecipeErrorEnvelope recipe_query_failed_from_engine_error(const RecipeQueryIdentity& identity, RecipeAudit audit,
                                                          const error::EngineError& failure) {
  const auto report = failure.report();
  nlohmann::json cause = nlohmann::json::object();
  cause["category"] = std::string(report.code);
  cause["tessel_code"] = std::string(report.kind);
  cause["message"] = report.message;
  // What kind of mistake the statement made (a syntax, semantic, type or argument error, an entity not
  // found), for a client that acts on it without reading the message; absent for other failures.
  if (const auto error_class = error::cypher_error_class_name(report.error_class); !error_class.empty())
    cause["class"] = std::string(error_class);
  // The key is left out when the engine reports no position, so clients must not count on it.
  if (report.position) {
    nlohmann::json position = nlohmann::json::object();
    position["line"] = report.position->first;
    position["column"] = report.position->second;
    cause["position"] = std::move(position);
  }
  nlohmann::json details = identity_details(identity);
  details["cause"] = std::move(cause);
  return envelope(RecipeErrorCode::QueryFailed, "Recipe query execution failed.", std::move(details),
                  std::move(audit));
}

RecipeErrorEnvelope recipe_result_limit_exceeded(const RecipeQueryIdentity& identity, RecipeAudit audit,
                                                 std::size_t limit, std::size_t observed_count) {
  nlohmann::json details = identity_details(identity);
  // The two numbers are repeated outside the message so that a client need not parse them from its
  // text.
  details["limit"] = limit;
  details["observed_count"] = observed_count;
  return envelope(RecipeErrorCode::ResultLimitExceeded,
                  "Recipe query returned " + std::to_string(observed_count) + " rows, exceeding the " +
                      std::to_string(limit) + "-row MCP payload limit.",
                  std::move(details), std::move(audit));
}

nlohmann::json recipe_error_body(const RecipeErrorEnvelope& envelope) {
  nlohmann::json body = nlohmann::json::object();
  body["code"] = std::string(recipe_error_code_name(envelope.code));
  body["message"] = envelope.message;
  body["details"] = envelope.details;
  // Each audit field is tested by itself, so the body is also right for an envelope that has only
  // one of them.
  if (envelope.audit.cypher) body["cypher"] = *envelope.audit.cypher;
  if (envelope.audit.parameters) body["parameters"] = *envelope.audit.parameters;
  return body;
}

}  // namespace tessel::mcp::recipes
