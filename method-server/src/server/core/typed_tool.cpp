/*
 * Ends tool answers with up to two trailing notes: pointers to skills the session has not loaded,
 * then whatever the configured postprocess hook adds. A typed route decodes the arguments, runs
 * its body on them and passes the resulting text through finish_text, while with_skill_hint wraps
 * a call that builds its own result and edits that result's content blocks. Both take their
 * pointers from skill_hint_for_tool, which records them in the server's skill log under its mutex.
 * Asking for a hint therefore uses it up, so a caller should ask only when the answer will carry
 * it.
 */
#include "server/core/typed_tool.hpp"

#include "json_release/json_tree_release.hpp"
#include "server/core/budget_preview.hpp"
#include "server/support/quoted.hpp"

namespace ferrule::core {
namespace {

// Kept per thread, so a hook running for one request does not raise the depth seen by requests on
// other threads. It is a count rather than a flag so that nested scopes unwind correctly.
thread_local std::uint32_t t_postprocess_depth = 0;

// The hook is shown the text with the skill hint already attached, and its own note follows as a
// further paragraph. Without a hook the hinted text is the final answer.
std::string finish_text(MethodServer& server, const std::string& tool, const nlohmann::json& arguments,
                        std::string text, const std::optional<std::string>& hint) {
  std::string first = join_with_blank_line(std::move(text), hint);
  const MethodServerConfig& config = server.config();
  if (!config.postprocess_hook) return first;
  PostprocessContext context;
  if (config.source_roots_provider) context.source_roots = config.source_roots_provider->source_roots();
  if (config.workspace) context.active_repo = config.workspace->active_repo();
  std::optional<std::string> note;
  {
    // The block lowers the depth as soon as the hook returns, and also if it throws.
    HookDepthScope depth;
    note = config.postprocess_hook->postprocess(tool, arguments, first, context);
  }
  return join_with_blank_line(std::move(first), note);
}

}  // namespace

std::uint32_t postprocess_depth() { return t_postprocess_depth; }

HookDepthScope::HookDepthScope() { ++t_postprocess_depth; }
HookDepthScope::~HookDepthScope() {
  // The counter is unsigned: lowering it from zero would wrap to a huge depth.
  if (t_postprocess_depth > 0) --t_postprocess_depth;
}

// Each early return comes before the lock and leaves the log untouched. The skill-loading tool
// itself gets no hint, and neither does a call without a session, as there would be nothing to
// record the pointer against.
std::optional<std::string> skill_hint_for_tool(MethodServer& server, const std::string& tool) {
  const auto skill_tool = server.skill_tool_name();
  if (!skill_tool || *skill_tool == tool) return std::nullopt;
  const auto skills = server.skill_pointers_for(tool);
  if (!skills || skills->empty()) return std::nullopt;
  const protocol::PeerRecord session = calling_session();
  if (!session) return std::nullopt;
  std::string hint;
  std::lock_guard lock(server.skill_log_mutex());
  SessionSkillLog& log = server.skill_log();
  const auto now = Clock::now();
  SessionSkillLog::Entry* entry = log.find(session);
  if (entry == nullptr) {
    // Pruning happens only when a session is about to be added, and before `entry` is taken, so it
    // cannot invalidate that pointer.
    log.prune(now);
    entry = &log.entries.emplace_back(SessionSkillLog::Entry{session, {}, now, {}});
  }
  for (const std::string& skill : *skills) {
    // The test order matters: a delivered skill is skipped before it reaches `reminded`, and a
    // failed insert means it was named earlier. With skills a, b and c, a delivered and b already
    // reminded, only c gets a line; the next call gets no hint.
    if (entry->delivered.contains(skill) || !entry->reminded.insert(skill).second) continue;
    if (!hint.empty()) hint += '\n';
    hint += "Skill " + support::quoted(skill) + " applies to this tool and has not been loaded this session — call " +
            *skill_tool + "(" + support::quoted(skill) + ").";
  }
  if (hint.empty()) return std::nullopt;
  return hint;
}

std::string postprocess_tool_text(MethodServer& server, const std::string& tool, const nlohmann::json& arguments,
                                  std::string text) {
  const auto hint = skill_hint_for_tool(server, tool);
  return finish_text(server, tool, arguments, std::move(text), hint);
}

std::expected<nlohmann::json, protocol::RpcError> decode_routed_arguments(const args::RecordSpec& record,
                                                                          const ToolCallContext& context) {
  // Read in place, not copied: the library's destructor of a copied tree allocates (an empty object's does not).
  const nlohmann::json none = nlohmann::json::object();
  auto decoded = args::decode_record(record, context.arguments ? *context.arguments : none);
  if (!decoded) {
    return std::unexpected(
        protocol::RpcError::make(protocol::kInvalidParams, "failed to deserialize parameters: " + decoded.error()));
  }
  // `*decoded` is an lvalue, so without the move the whole tree would be copied into the return
  // value.
  return std::move(*decoded);
}

ToolRoute typed_tool_route(std::string name, std::string description, const args::RecordSpec& record,
                           std::function<ToolOutcome(const nlohmann::json& decoded)> body) {
  ToolRoute route;
  route.definition.name = name;
  route.definition.description = std::move(description);
  route.definition.input_schema = args::input_schema(record);
  route.adds_skill_notes = true;
  auto shared_body = std::make_shared<const std::function<ToolOutcome(const nlohmann::json&)>>(std::move(body));
  // The lambda holds `record` by reference, so the spec must outlive every copy of the route. The
  // body is shared too and may be entered by several requests at once.
  route.call = std::make_shared<const ToolCall>(
      [name, shared_body, &record](ToolCallContext& context) -> protocol::RpcOutcome {
        const auto hint = skill_hint_for_tool(context.server, name);
        nlohmann::json arguments_value;  // null for a call without arguments
        // Taken apart leaves first when the call is done with it: the library's destructor of a whole tree
        // allocates, and a refusal there, as a refused allocation of the call unwinds, would end the process.
        const vantrel::json_release::JsonTreeRelease release_arguments(arguments_value);
        ToolOutcome outcome;
        if (context.arguments) {
          // The hook later receives the arguments as the caller sent them, not the decoded record
          // with its defaults.
          vantrel::json_release::copy_json_tree(*context.arguments, arguments_value);
          auto decoded = args::decode_record(record, *context.arguments);
          nlohmann::json none;
          // Declared after `decoded` and `none`, so it runs before either is destroyed; `none`
          // gives it a tree to hold when decoding failed.
          const vantrel::json_release::JsonTreeRelease release_decoded(decoded ? *decoded : none);
          outcome = decoded ? (*shared_body)(*decoded) : ToolOutcome{"invalid arguments: " + decoded.error(), true};
        } else {
          nlohmann::json defaults = args::default_record(record);
          const vantrel::json_release::JsonTreeRelease release_defaults(defaults);
          outcome = (*shared_body)(defaults);
        }
        std::string text = finish_text(context.server, name, arguments_value, std::move(outcome.text), hint);
        return text_tool_result(std::move(text), outcome.is_error);
      });
  return route;
}

std::shared_ptr<const ToolCall> with_skill_hint(std::string name, std::shared_ptr<const ToolCall> inner) {
  return std::make_shared<const ToolCall>(
      [name = std::move(name), inner = std::move(inner)](ToolCallContext& context) -> protocol::RpcOutcome {
        // A protocol error passes through unchanged. A tool result that reports an error still
        // counts as an outcome here and can gain the hint.
        protocol::RpcOutcome outcome = (*inner)(context);
        if (!outcome) return outcome;
        nlohmann::json& result = *outcome;
        // A refused allocation below leaves through the result, whose library destructor allocates.
        const vantrel::json_release::JsonTreeUnwindRelease release_result(result);
        // Asked only for a result that will carry it: asking marks the skills as pointed at for the session.
        const auto hint = skill_hint_for_tool(context.server, name);
        if (!hint || hint->empty()) return outcome;
        // Indexing inserts a null when the member is missing, which the next check turns into an
        // empty array.
        nlohmann::json& content = result["content"];
        if (!content.is_array()) content = nlohmann::json::array();
        // Made in place, member by member: a block of its own, copied in and then destroyed, would allocate in
        // its destructor.
        const auto append_hint_block = [&] {
          nlohmann::json& block = content.emplace_back(nlohmann::json::object());
          block["text"] = *hint;
          block["type"] = "text";
        };
        // By MCP convention a text block may then repeat the structured value as serialized JSON,
        // which appended prose would break, so the hint gets its own block.
        if (result.contains("structuredContent")) {
          append_hint_block();
          return outcome;
        }
        // Searched from the back so the hint lands at the end of the last text block: for text A,
        // image, text B, image, it joins B.
        for (auto block = content.rbegin(); block != content.rend(); ++block) {
          if (block->is_object() && block->value("type", "") == "text" && (*block)["text"].is_string()) {
            (*block)["text"] = join_with_blank_line((*block)["text"].get<std::string>(), hint);
            return outcome;
          }
        }
        // Reached when no block holds text, as with empty or image-only content.
        append_hint_block();
        return outcome;
      });
}

}  // namespace ferrule::core
