/*
 * Builds the tool and prompt listings and runs a prompt by name. Each of the three methods takes a
 * snapshot of its routing table and works on it without the router lock, so a registration
 * meanwhile does not disturb it. The legacy flag comes from the request and feeds the size
 * measurement; in the tool listing it also decides which fields go in. Where a send ledger exists,
 * sizes are taken from the finished answer just before it is returned.
 */
#include <algorithm>

#include "server/core/budget_preview.hpp"
#include "server/core/method_server.hpp"
#include "server/core/request_version.hpp"

namespace ferrule::core {
namespace {

// Sizes are of the serialized JSON. A missing description or output schema counts as 0, while name
// and inputSchema are required: `at` throws when either is absent.
nlohmann::json ledger_entry(const nlohmann::json& tool) {
  const auto description = tool.find("description");
  const auto output = tool.find("outputSchema");
  return {
      {"name", tool.at("name")},
      {"description_bytes", description == tool.end() ? 0 : json_serialized_len(*description)},
      {"input_schema_bytes", json_serialized_len(tool.at("inputSchema"))},
      {"output_schema_bytes", output == tool.end() ? 0 : json_serialized_len(*output)},
  };
}

}  // namespace

nlohmann::json MethodServer::list_tools(const protocol::RequestContext& context) {
  const bool legacy = is_legacy_request(context);
  const auto skill_tool = skill_tool_name();
  const auto router = tool_router_snapshot();
  // The router's map is ordered by name in byte order already.
  nlohmann::json tools = nlohmann::json::array();
  for (const auto& [name, route] : router->routes()) {
    if (router->is_disabled(name)) continue;
    nlohmann::json definition = route.definition.to_json();
    // The skill tool's results are exempt from the response budget, so it is listed without the
    // preview property; with no skill tool set, each listed route gets it.
    if (!skill_tool || *skill_tool != name) definition = add_preview_property(std::move(definition));
    tools.push_back(std::move(definition));
  }
  tools.push_back(inspect_tool_definition(expansion_tool_name()));
  nlohmann::json result = {{"tools", std::move(tools)}, {"resultType", "complete"}};
  if (!legacy) {
    result["ttlMs"] = 0;
    result["cacheScope"] = "public";
  }
  if (send_ledger_) {
    nlohmann::json entries = nlohmann::json::array();
    // Read back from the result because `tools` was moved into it; the expansion tool is therefore
    // counted too.
    for (const auto& tool : result["tools"]) entries.push_back(ledger_entry(tool));
    std::optional<std::string> label;
    if (context.session != nullptr) {
      if (auto record = context.session->peer_record()) label = protocol::session_label(record);
    }
    send_ledger_->append("tools/list", label,
                         {{"tools", std::move(entries)}, {"total_bytes", response_total_bytes(result, legacy)}});
  }
  return result;
}

nlohmann::json MethodServer::list_prompts(const protocol::RequestContext& context) {
  const bool legacy = is_legacy_request(context);
  const auto table = prompt_table_snapshot();
  nlohmann::json prompts = nlohmann::json::array();
  for (const auto& [name, route] : *table) prompts.push_back(route.definition);
  nlohmann::json result = {{"prompts", std::move(prompts)}, {"resultType", "complete"}};
  if (send_ledger_) {
    send_ledger_->append("prompts/list", std::nullopt, {{"total_bytes", response_total_bytes(result, legacy)}});
  }
  return result;
}

protocol::RpcOutcome MethodServer::get_prompt(const nlohmann::json& params, protocol::RequestContext& context) {
  const bool legacy = is_legacy_request(context);
  const auto table = prompt_table_snapshot();
  // A missing or non-string name becomes an empty one and is looked up like any other, so params
  // of the wrong shape need no error of their own.
  const std::string name = params.is_object() && params.contains("name") && params["name"].is_string()
                               ? params["name"].get<std::string>()
                               : std::string();
  const auto it = table->find(name);
  if (it == table->end()) {
    nlohmann::json available = nlohmann::json::array();
    for (const auto& [prompt_name, route] : *table) available.push_back(prompt_name);
    auto error = protocol::RpcError::make(protocol::kInvalidParams, "prompt '" + name + "' not found");
    error.data = nlohmann::json{{"available_prompts", std::move(available)}};
    return std::unexpected(std::move(error));
  }
  // `table` keeps this route and its handler alive through the call, even if register_prompt
  // publishes a new table meanwhile.
  protocol::RpcOutcome outcome = (*it->second.handler)(params, context);
  if (outcome && send_ledger_) {
    send_ledger_->append("prompts/get", std::nullopt, {{"total_bytes", response_total_bytes(*outcome, legacy)}});
  }
  return outcome;
}

}  // namespace ferrule::core
