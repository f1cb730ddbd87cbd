/*
 * Builds the route of a tool that changes the workspace's source root, with a handler that turns
 * the decoded arguments into one call on the workspace.
 */
#include "server/core/set_root_dir_tool.hpp"

#include "server/args/tool_args.hpp"
#include "server/core/typed_tool.hpp"

namespace ferrule::core {

namespace {

// Adjacent literals are joined with nothing between them, and some break inside a word ("c" and
// "anonicalises"), so each space has to stand within the quotes.
constexpr const char* kDescription =
    "Swap the active source root (local-workspace mode only). Pass `path` to a directory; the framework c"
    "anonicalises it, rebinds the source tools (`read_source`, `grep`, `list_source`), and fires the post"
    "-activate hook so any downstream graph rebuilds against the new root. Pass `revs` (an integer N, or "
    "a list of git revspecs) to load multiple revisions of the root into one graph — N loads the newest N"
    " stable release tags of the dominant tag family plus HEAD (prereleases and unrelated tag families sk"
    "ipped); requires the root to be a git repo. Inventory persists across swaps; SHA-gating skips rebuil"
    "ds when the same root is re-bound with no content changes.";

}  // namespace

ToolRoute set_root_dir_route(std::shared_ptr<workspace::Workspace> workspace) {
  // The handler holds its own share of the workspace, which therefore lives at least as long as
  // the route's handler.
  return typed_tool_route("set_root_dir", kDescription, args::set_root_dir_args(),
                          [workspace = std::move(workspace)](const nlohmann::json& decoded) {
                            const std::string path = decoded.value("path", std::string());
                            // Stays empty when `revs` is missing or null, so the workspace can
                            // tell no request from a given one.
                            std::optional<args::RevsRequest> revs;
                            // The decoder already checked the form, so this cannot fail here.
                            if (const auto found = decoded.find("revs"); found != decoded.end() && !found->is_null()) {
                              if (auto parsed = args::revs_from_json(*found)) revs = std::move(*parsed);
                            }
                            // The flag is false whatever the text says, so a refusal from the
                            // workspace goes out the same way as a success.
                            return ToolOutcome{workspace->set_root_dir(path, revs), false};
                          });
}

}  // namespace ferrule::core
