#include "server/core/budget_preview.hpp"
#include "server/core/method_server.hpp"
#include "server/core/request_version.hpp"
#include "server/core/response_budget.hpp"

#include "json_release/json_tree_release.hpp"

namespace ferrule::core {
namespace {

protocol::RpcError invalid_call(std::string message) {
  return protocol::RpcError::make(protocol::kInvalidParams, std::move(message));
}

// A plain tool result as the protocol defines it; anything else is a conversion failure.
std::optional<std::string> tool_result_problem(const nlohmann::json& result) {
  if (!result.is_object()) return "invalid type: expected a tool result object";
  if (const auto type = result.find("resultType"); type != result.end() && *type != "complete") {
    return "unknown variant " + type->dump() + ", expected `complete`";
  }
  if (!result.contains("content") && !result.contains("structuredContent") && !result.contains("isError") &&
      !result.contains("_meta")) {
    return "data did not match any variant of untagged enum CallToolResult";
  }
  if (const auto content = result.find("content"); content != result.end() && !content->is_array()) {
    return "invalid type: expected a sequence for `content`";
  }
  return std::nullopt;
}

}  // namespace

protocol::RpcOutcome MethodServer::call_tool(nlohmann::json params, protocol::RequestContext& context) {
  // Taken apart leaves first when the call is done with it, before the caller destroys what is left: the
  // library's destructor of a whole tree allocates, and a refusal there would end the process.
  const vantrel::json_release::JsonTreeRelease release_params(params);
  const std::string expansion_tool = expansion_tool_name();
  const bool legacy = is_legacy_request(context);
  const protocol::PeerRecord session = context.session != nullptr ? context.session->peer_record() : nullptr;
  if (!session) return std::unexpected(protocol::RpcError::make(protocol::kInvalidRequest, "initialize is required"));
  if (!params.is_object() || !params.contains("name") || !params["name"].is_string()) {
    return std::unexpected(invalid_call("missing field `name`"));
  }
  const std::string tool = params["name"].get<std::string>();
  std::optional<nlohmann::json> arguments;
  if (const auto it = params.find("arguments"); it != params.end() && !it->is_null()) {
    if (!it->is_object()) return std::unexpected(invalid_call("invalid type: expected a map for `arguments`"));
    arguments = std::move(*it);  // nothing reads the params past this
  }
  nlohmann::json no_arguments;
  const vantrel::json_release::JsonTreeRelease release_given_arguments(arguments ? *arguments : no_arguments);
  {
    std::lock_guard lock(skill_log_mutex_);
    const Clock::time_point now = Clock::now();
    skill_log_.prune(now);
    if (SessionSkillLog::Entry* entry = skill_log_.find(session)) entry->last_activity = now;
  }

  // A preview's text goes to a transport that takes it already escaped; the send ledger reads the text itself.
  std::optional<std::string>* written_text = context.takes_written_text && !send_ledger_ ? &context.written_text : nullptr;
  if (tool == expansion_tool) {
    ExpansionOutcome expansion = run_expansion_tool(*this, session, arguments, written_text);
    if (!expansion.answer) return expansion.answer;
    if (auto problem = tool_result_problem(*expansion.answer)) {
      return std::unexpected(protocol::RpcError::make(protocol::kInternalError, *problem));
    }
    if (send_ledger_) {
      send_ledger_->record_tool_call(session, tool, expansion.arguments_bytes, *expansion.answer, "exempt", legacy);
    }
    return expansion.answer;
  }

  // The snapshot keeps the route alive for this call even if a registration replaces it meanwhile.
  const auto router = tool_router_snapshot();
  const ToolRoute* route = router->find(tool);
  if (route == nullptr || router->is_disabled(tool)) return std::unexpected(invalid_call("Unknown tool"));

  ResponseOptions options;
  if (arguments) {
    const std::string key =
        route->definition.input_schema ? response_options_key(*route->definition.input_schema) : "_response";
    if (const auto it = arguments->find(key); it != arguments->end()) {
      auto read = read_response_options(*it);
      if (!read) return std::unexpected(invalid_call(read.error()));
      options = *read;
      arguments->erase(key);
    }
  }
  // The tool takes the arguments themselves; the budget retains this copy beside its result.
  nlohmann::json arguments_value = arguments.value_or(nlohmann::json());
  // The trees of the call are taken apart leaves first when the call is done with them, by return or by an
  // exception: the library's destructor of a whole tree allocates, and a refusal there would end the process.
  const vantrel::json_release::JsonTreeRelease release_arguments(arguments_value);
  const std::uint64_t arguments_bytes = send_ledger_ ? json_serialized_len(arguments_value) : 0;

  std::optional<DeferredMember> deferred;
  protocol::RpcOutcome outcome = [&] {
    CallingSessionScope scope(session);
    ToolCallContext call{.arguments = std::move(arguments), .server = *this, .request = context, .response = options};
    nlohmann::json none;
    const vantrel::json_release::JsonTreeRelease release_call_arguments(call.arguments ? *call.arguments : none);
    protocol::RpcOutcome answer = (*route->call)(call);
    deferred = std::move(call.deferred);
    return answer;
  }();
  nlohmann::json result;
  const vantrel::json_release::JsonTreeRelease release_result(result);
  if (!outcome) {
    if (outcome.error().code == protocol::kInvalidParams &&
        outcome.error().message.starts_with("failed to deserialize parameters:")) {
      result = text_tool_result(outcome.error().message, true);
    } else {
      return outcome;
    }
  } else {
    result = std::move(*outcome);
  }
  if (auto problem = tool_result_problem(result)) {
    return std::unexpected(protocol::RpcError::make(protocol::kInternalError, *problem));
  }
  if (auto provider = preview_provider()) {
    nlohmann::json preview = provider->preview(tool, arguments_value, result);
    const vantrel::json_release::JsonTreeRelease release_preview(preview);
    // The member first: `result[...] = std::move(preview)` moves the tree into a temporary before the
    // member is made, and a refused allocation making it would destroy that tree whole.
    nlohmann::json& slot = result["_meta"]["ferrule/preview"];
    slot = std::move(preview);
  }
  BudgetOutcome budgeted =
      apply_response_budget(*this, session, tool, std::move(arguments_value), std::move(result), options,
                            std::move(deferred), written_text);
  const vantrel::json_release::JsonTreeRelease release_budgeted(budgeted.result);
  if (auto problem = tool_result_problem(budgeted.result)) {
    return std::unexpected(protocol::RpcError::make(protocol::kInternalError, *problem));
  }
  if (send_ledger_) {
    send_ledger_->record_tool_call(session, tool, arguments_bytes, budgeted.result, budgeted.status, legacy);
  }
  return std::move(budgeted.result);
}

}  // namespace ferrule::core
