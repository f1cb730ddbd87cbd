#pragma once

#include <memory>

#include "server/core/tool_router.hpp"
#include "server/workspace/workspace.hpp"

namespace ferrule::core {

// The `repo_management` tool of a GitHub workspace: decodes strictly, hands its arguments to the workspace and
// finishes the workspace's text (refusals included) with the result notes.
ToolRoute repo_management_route(std::shared_ptr<workspace::Workspace> workspace);

}  // namespace ferrule::core
