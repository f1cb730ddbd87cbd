#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "cli_error.hpp"
#include "command_line/cli_records.hpp"
#include "builder/working_tree_build.hpp"
#include "graph/engine/graphs.hpp"

namespace vantrel::cli {

using vantrel::ingest::TreeBuildRequest;

// Builds the graph of a working tree; the error is the build's own message.
using TreeBuilder =
    std::function<std::expected<tessel::graph::engine::Graph, std::string>(const TreeBuildRequest&)>;

// The artifact a build writes when no --output is given: `<source>/.tessel/code-review.tsl`, with the
// directory of a manifest file standing in for the source.
std::filesystem::path default_artifact_path(const std::filesystem::path& canonical_source);

// Builds the graph of `args.source` with `build_tree`, saves it, writes the freshness sidecar beside it and
// returns the build summary. The source fingerprint is taken before the build, so that an edit made while
// the build runs reads as stale afterwards. Given `kept`, a successful build leaves its graph there instead
// of freeing it on return.
std::expected<nlohmann::json, CliError> build_command(const BuildArgs& args, const TreeBuilder& build_tree,
                                                      tessel::graph::engine::Graph* kept = nullptr);

}  // namespace vantrel::cli
