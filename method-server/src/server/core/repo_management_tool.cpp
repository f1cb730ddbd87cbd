/*
 * Builds the route for managing repositories: its definition and the handler behind it. A call is
 * decoded against the same argument record that gives the input schema, split into name, flags and
 * revs, and passed to the workspace. The text that comes back goes through postprocess_tool_text
 * together with a normalized copy of the arguments, and is returned as a single text item.
 */
#include "server/core/repo_management_tool.hpp"

#include "server/args/tool_args.hpp"
#include "server/core/method_server.hpp"
#include "server/core/typed_tool.hpp"

namespace ferrule::core {

namespace {

constexpr const char* kRepoManagementDescription =
    "Manage GitHub repos in the workspace. Pass `name='org/repo'` to clone (if missing) and activate it as the "
    "source root for read_source / grep / list_source. Pass `delete=true` to remove a repo. Pass `update=true` to "
    "fetch upstream changes for the active repo (rebuild auto-skipped when HEAD hasn't moved since the last build; "
    "set `force_rebuild=true` to bypass). Pass `revs` (an integer N, or a list of git revspecs) to load multiple "
    "revisions of the repo into one graph \xE2\x80\x94 N loads the newest N stable release tags of the dominant tag "
    "family plus HEAD (prereleases and unrelated tag families skipped); a revs request always rebuilds. Call with "
    "no arguments to list all known repos with their last-access counts. Idle repos auto-sweep on each call "
    "(default 7 days, configurable via --stale-after-days).";

// The arguments the result notes see: rebuilt from the decoded record, optional keys left out when absent.
nlohmann::json notes_arguments(const nlohmann::json& decoded) {
  // For example, {"name": "org/repo", "revs": null} becomes the name plus three false flags, with
  // no revs key. The flags must be booleans when present, since json::value falls back to its
  // default just for a missing key and throws on a null.
  nlohmann::json arguments = nlohmann::json::object();
  if (const auto name = decoded.find("name"); name != decoded.end() && !name->is_null()) arguments["name"] = *name;
  arguments["delete"] = decoded.value("delete", false);
  arguments["update"] = decoded.value("update", false);
  arguments["force_rebuild"] = decoded.value("force_rebuild", false);
  if (const auto revs = decoded.find("revs"); revs != decoded.end() && !revs->is_null()) arguments["revs"] = *revs;
  return arguments;
}

}  // namespace

ToolRoute repo_management_route(std::shared_ptr<workspace::Workspace> workspace) {
  ToolRoute route;
  route.definition.name = "repo_management";
  route.definition.description = kRepoManagementDescription;
  route.definition.input_schema = args::input_schema(args::repo_management_args());
  // The handler holds a share of the workspace, so the workspace lives at least as long as the
  // route's call does.
  route.call = std::make_shared<const ToolCall>([workspace = std::move(workspace)](ToolCallContext& context)
                                                    -> protocol::RpcOutcome {
    auto decoded = decode_routed_arguments(args::repo_management_args(), context);
    // Arguments that do not decode end here as an RPC error, before the workspace is touched;
    // whatever the workspace itself reports comes back as text with isError false.
    if (!decoded) return std::unexpected(decoded.error());
    // A null name and an absent one both leave this empty, so the workspace sees one form for "no
    // name".
    std::optional<std::string> name;
    if (const auto found = decoded->find("name"); found != decoded->end() && found->is_string()) {
      name = found->get<std::string>();
    }
    std::optional<args::RevsRequest> revs;
    // The decoder already checked the form, so reading it again cannot fail.
    if (const auto found = decoded->find("revs"); found != decoded->end() && !found->is_null()) {
      if (auto parsed = args::revs_from_json(*found)) revs = std::move(*parsed);
    }
    const std::string answer =
        workspace->handle_repo_management(name, decoded->value("delete", false), decoded->value("update", false),
                                          decoded->value("force_rebuild", false), revs);
    return nlohmann::json{
        {"content",
         nlohmann::json::array(
             {{{"type", "text"},
               {"text", postprocess_tool_text(context.server, "repo_management", notes_arguments(*decoded), answer)}}})},
        {"isError", false}};
  });
  return route;
}

}  // namespace ferrule::core
