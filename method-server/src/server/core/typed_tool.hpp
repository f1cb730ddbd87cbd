#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/args/record_spec.hpp"
#include "server/core/method_server.hpp"
#include "server/core/tool_router.hpp"

namespace ferrule::core {

// A tool body's answer: a text, and whether it reports an error.
struct ToolOutcome {
  std::string text;
  bool is_error = false;
};

// A typed tool: arguments decoded leniently into the record (a call without arguments runs with the record's
// defaults), a decoding failure answered as an error result, and every text finished with the result notes.
// The body gets the decoded object; `TypedArgs::from_decoded` views it as the record.
ToolRoute typed_tool_route(std::string name, std::string description, const args::RecordSpec& record,
                           std::function<ToolOutcome(const nlohmann::json& decoded)> body);

// Strict decoding of a built-in tool's arguments: an absent object counts as empty, a failure is the -32602
// "failed to deserialize parameters: ..." error.
std::expected<nlohmann::json, protocol::RpcError> decode_routed_arguments(const args::RecordSpec& record,
                                                                          const ToolCallContext& context);

// The text with the skill hint and the embedding program's note appended.
std::string postprocess_tool_text(MethodServer& server, const std::string& tool, const nlohmann::json& arguments,
                                  std::string text);

// "Skill ... applies to this tool and has not been loaded this session" lines for the calling session, one for each
// of the tool's skills that the session has neither loaded nor been pointed at before; those named are recorded as
// pointed at, so a session reads each pointer once instead of at the end of every answer.
std::optional<std::string> skill_hint_for_tool(MethodServer& server, const std::string& tool);

// Wraps a registered route's call so its successful results gain the tool's skill hint.
std::shared_ptr<const ToolCall> with_skill_hint(std::string name, std::shared_ptr<const ToolCall> inner);

// Hook calls in progress on this thread; the skill injection refuses to run while it is non-zero.
std::uint32_t postprocess_depth();

// Raised for the duration of a hook call or a skill injection pass; nothing between raise and lower suspends,
// so it cannot leak.
class HookDepthScope {
 public:
  HookDepthScope();
  ~HookDepthScope();
  HookDepthScope(const HookDepthScope&) = delete;
  HookDepthScope& operator=(const HookDepthScope&) = delete;
};

}  // namespace ferrule::core
