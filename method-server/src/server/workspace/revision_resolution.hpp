#pragma once

#include <expected>
#include <string>
#include <vector>

#include "server/args/revs_request.hpp"

namespace ferrule::workspace {

// The revisions a request builds in `dir`, in build order and each once: for a count n, the newest n stable
// release tags of the dominant tag family, oldest first, then "HEAD"; for a list, its revisions as given, each
// checked to name a commit.
std::expected<std::vector<std::string>, std::string> resolve_revs(const std::string& dir, const args::RevsRequest& request);

}  // namespace ferrule::workspace
