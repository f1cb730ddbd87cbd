/*
 * Turns one JSON-RPC request into a JSON result or an error, choosing the handler or fixed reply
 * by method name. Before that choice, `_meta` is copied from the params into the context, and the
 * protocol version named there helps settle whether the caller is treated as legacy. Afterwards
 * the outcome is adjusted to that finding: legacy results lose a "resultType" of "complete", and
 * for other callers resource-not-found becomes invalid params. Errors returned early, from the
 * version checks or a malformed initialize, skip that last step.
 */
#include "server/core/method_server.hpp"
#include "json_release/json_tree_release.hpp"
#include "server/core/request_version.hpp"
#include "server/protocol/versions.hpp"
#include "server/support/json_text_equal.hpp"
#include "server/support/logging.hpp"

namespace ferrule::core {
namespace {

protocol::RpcError method_not_found(const std::string& method) {
  return protocol::RpcError::make(protocol::kMethodNotFound, method);
}

nlohmann::json supported_versions() {
  nlohmann::json versions = nlohmann::json::array();
  for (std::string_view version : protocol::kSupportedVersions) versions.push_back(version);
  return versions;
}

// A request that declares the newest protocol must carry its own version and capabilities in `_meta`.
std::optional<protocol::RpcError> check_required_meta(const nlohmann::json& meta) {
  // Both fields are checked before answering, so one error names everything that is wrong. A field
  // of the wrong type counts as missing, while an empty capabilities object passes.
  std::vector<std::string> missing;
  const auto version = meta.find(protocol::kMetaProtocolVersion);
  if (version == meta.end() || !version->is_string()) missing.emplace_back(protocol::kMetaProtocolVersion);
  const auto capabilities = meta.find(protocol::kMetaClientCapabilities);
  if (capabilities == meta.end() || !capabilities->is_object()) missing.emplace_back(protocol::kMetaClientCapabilities);
  if (missing.empty()) return std::nullopt;
  std::string message = "request _meta is missing or has malformed required fields: ";
  for (std::size_t i = 0; i < missing.size(); ++i) message += (i ? ", " : "") + missing[i];
  return protocol::RpcError::make(protocol::kInvalidParams, std::move(message));
}

}  // namespace

protocol::RpcOutcome MethodServer::handle_request(const std::string& method, nlohmann::json params,
                                                  protocol::RequestContext& context) {
  // Released leaves first however the request ends (a null once handed to the tool call).
  const vantrel::json_release::JsonTreeRelease release_params(params);
  // Comes before the version checks, which read context.meta and not params. Params that are no
  // object, or a `_meta` that is none, leave the context's meta as it was.
  if (params.is_object()) {
    if (const auto meta = params.find("_meta"); meta != params.end() && meta->is_object()) context.meta = *meta;
  }
  // A first finding only: a request that passes the check for the newest protocol below is set to
  // non-legacy whatever this says.
  bool legacy = is_legacy_request(context);
  // initialize is exempt because it names its version in its own params and falls back instead of
  // being refused.
  if (method != "initialize") {
    const auto named = context.meta.find(protocol::kMetaProtocolVersion);
    const bool names_version = named != context.meta.end() && named->is_string();
    if (names_version && !protocol::is_supported_version(named->get<std::string>())) {
      auto error = protocol::RpcError::make(protocol::kUnsupportedProtocolVersion, "Unsupported protocol version");
      error.data = nlohmann::json{{"requested", *named}, {"supported", supported_versions()}};
      return std::unexpected(std::move(error));
    }
    // server/discover must meet the newest protocol's rules even when it names no version; a
    // version that is not a string gets past the refusal above and is reported here as malformed.
    if (method == "server/discover" || (names_version && protocol::is_current_version(named->get<std::string>()))) {
      if (auto error = check_required_meta(context.meta)) return std::unexpected(std::move(*error));
      legacy = false;
    }
  }

  protocol::RpcOutcome outcome;
  if (method == "ping") {
    outcome = legacy ? protocol::RpcOutcome(nlohmann::json::object()) : std::unexpected(method_not_found(method));
  } else if (method == "initialize") {
    if (context.session == nullptr) {
      return std::unexpected(protocol::RpcError::make(protocol::kInternalError, "internal error: request without a session"));
    }
    if (!params.is_object()) {
      return std::unexpected(protocol::RpcError::make(protocol::kInvalidParams, "invalid type: expected InitializeRequestParams"));
    }
    {
      // Copied member by member: the library's copy, refused part way, lets its copied members go through
      // their allocating destructor.
      nlohmann::json peer;
      const vantrel::json_release::JsonTreeRelease release_peer(peer);  // a null once handed on
      vantrel::json_release::copy_json_tree(params, peer);
      context.session->set_peer_record(std::move(peer));
    }
    nlohmann::json info = server_info();
    const vantrel::json_release::JsonTreeRelease release_info(info);  // moved into the outcome, or let go
    // Still readable here because the session was given a copy of params, not params itself.
    const auto requested = params.find("protocolVersion");
    if (requested != params.end() && requested->is_string() &&
        protocol::is_supported_version(requested->get<std::string>())) {
      // A supported version is echoed back. Otherwise info goes out as server_info() built it and
      // initialize still succeeds, with only a warning in the log.
      info["protocolVersion"] = *requested;
    } else {
      log::emit(log::Level::warn, "ferrule::server::server",
                "client requested unsupported protocol version; falling back to server default");
    }
    outcome = std::move(info);
  } else if (method == "server/discover") {
    nlohmann::json info = server_info();
    const vantrel::json_release::JsonTreeRelease release_info(info);
    // A reference into info, so it has to be filled before info is moved into the outcome.
    nlohmann::json& versions = info["supportedVersions"];
    versions = supported_versions();
    outcome = std::move(info);
  } else if (method == "completion/complete") {
    outcome = nlohmann::json{{"completion", {{"values", nlohmann::json::array()}}}, {"resultType", "complete"}};
  } else if (method == "prompts/get") {
    outcome = get_prompt(params, context);
  } else if (method == "prompts/list") {
    outcome = list_prompts(context);
  } else if (method == "resources/list") {
    outcome = nlohmann::json{{"resources", nlohmann::json::array()}, {"resultType", "complete"}};
  } else if (method == "resources/templates/list") {
    outcome = nlohmann::json{{"resourceTemplates", nlohmann::json::array()}, {"resultType", "complete"}};
  } else if (method == "tools/call") {
    // The one branch that gives params away; nothing after it may read them.
    outcome = call_tool(std::move(params), context);
  } else if (method == "tools/list") {
    outcome = list_tools(context);
  } else if (method == "tasks/get" || method == "tasks/update" || method == "tasks/cancel") {
    // The server information is consulted for a task capability it never declares.
    (void)server_info();
    outcome = std::unexpected(method_not_found(method));
  } else {
    outcome = std::unexpected(method_not_found(method));
  }

  if (outcome) {
    if (legacy && outcome->is_object()) {
      // Only the exact value "complete" is dropped for a legacy caller; another resultType goes
      // out unchanged.
      if (const auto type = outcome->find("resultType"); type != outcome->end() && support::json_text_equal(*type, "complete")) {
        outcome->erase("resultType");
      }
    }
  } else if (!legacy && outcome.error().code == protocol::kResourceNotFound) {
    // Only the code changes here; the error's message and data stay, and a legacy caller still
    // sees the original code.
    outcome.error().code = protocol::kInvalidParams;
  }
  return outcome;
}

}  // namespace ferrule::core
