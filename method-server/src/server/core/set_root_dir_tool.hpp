#pragma once

#include <memory>

#include "server/core/tool_router.hpp"
#include "server/workspace/workspace.hpp"

namespace ferrule::core {

// The `set_root_dir` tool of a local workspace: hands `path` and `revs` to the workspace, whose text (refusals
// included) is the answer.
ToolRoute set_root_dir_route(std::shared_ptr<workspace::Workspace> workspace);

}  // namespace ferrule::core
