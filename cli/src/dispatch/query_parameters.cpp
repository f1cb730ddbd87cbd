/*
 * Merges --params and each --param into one JSON object, refusing repeated names, then converts it
 * to engine parameters.
 */
#include "dispatch/query_parameters.hpp"

#include <nlohmann/json.hpp>

namespace vantrel::cli {

namespace {

nlohmann::json assigned_value(std::string_view text) {
  // With exceptions off, a failed parse yields a discarded value, which becomes the plain string.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return nlohmann::json(std::string(text));
  return value;
}

}  // namespace

std::expected<tessel::param::QueryParams, CliError> query_parameters(const QueryArgs& args) {
  // The grammar has checked both shapes already.
  const nlohmann::json given = args.params ? nlohmann::json::parse(*args.params) : nlohmann::json::object();
  // The untouched original lets a duplicate's message tell a clash with --params from a repeated
  // --param.
  nlohmann::json object = given;
  for (const std::string& assignment : args.param) {
    // Only the first '=' splits, so `q=a=b` binds q to "a=b".
    const std::size_t equals = assignment.find('=');
    const std::string name = assignment.substr(0, equals);
    if (object.contains(name)) {
      const char* sources = given.contains(name) ? "--params and --param" : "--param twice";
      return std::unexpected(
          CliError("query parameter `" + name + "` is given more than once (by " + sources + ")"));
    }
    object[name] = assigned_value(std::string_view(assignment).substr(equals + 1));
  }
  auto params = tessel::param::params_from_json_object(object);
  if (!params) return std::unexpected(CliError(params.error().message()));
  return std::move(*params);
}

}  // namespace vantrel::cli
