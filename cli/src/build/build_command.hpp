#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cli_error.hpp"
#include "codec/json/json_value.hpp"
#include "command_line/cli_records.hpp"
#include "graph/dir_graph/dir_graph.hpp"

namespace vantrel::cli {

// What the build command asks of the working-tree build.
struct TreeBuildRequest {
  std::filesystem::path source;  // canonical
  bool include_tests = true;
  bool include_docs = false;
  std::optional<std::uint64_t> max_loc_per_file;
  bool verbose = false;
};

// Builds the graph of a working tree; the error is the build's own message.
using TreeBuilder =
    std::function<std::expected<tessel::graph::dir_graph::SharedGraph, std::string>(const TreeBuildRequest&)>;

// The artifact a build writes when no --output is given: `<source>/.tessel/code-review.tsl`, with the
// directory of a manifest file standing in for the source.
std::filesystem::path default_artifact_path(const std::filesystem::path& canonical_source);

// Builds the graph of `args.source` with `build_tree`, saves it, writes the freshness sidecar beside it and
// returns the build summary. The source fingerprint is taken before the build, so that an edit made while
// the build runs reads as stale afterwards.
std::expected<tessel::codec::json::JsonValue, CliError> build_command(const BuildArgs& args,
                                                                      const TreeBuilder& build_tree);

}  // namespace vantrel::cli
