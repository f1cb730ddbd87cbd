#pragma once

#include <expected>
#include <string>
#include <vector>

#include "server/support/child_process.hpp"

namespace ferrule::support {

// Every git child of the method server starts here: `git -C dir arguments...` with the guarded environment of
// git_guard, so that nothing the repository under a source root configures (hooks, fsmonitor, helpers, pager)
// runs. The directory is the value of `-C`, so one named like an option is not read as one.
std::expected<ProgramOutput, std::string> run_git(const std::string& dir, const std::vector<std::string>& arguments);

}  // namespace ferrule::support
