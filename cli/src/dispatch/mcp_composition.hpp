#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "server_run.hpp"

// What `vantrel-mcp` and the Python module's `_run_mcp_server` add to the plain graph MCP server: the
// code-review skill, the code-review recipe catalogue and the producer of code graphs built from a directory
// or from git revisions. The plain `tessel-mcp-server` runs without them, but with the freshness check.
namespace vantrel::cli {

// The extensions of the code-review server; everything is embedded in the program, nothing is read. Fails
// with "vantrel recipe catalogue is invalid: <cause>" when the embedded catalogue does not parse.
std::expected<tessel::mcp::ServerExtensions, std::string> compose_mcp_server();

// How both servers judge a served graph file against the source its sidecar records, as `vantrel status` does,
// and which working tree they watch for the edits that call for judging it again.
tessel::mcp::tools::FreshnessProbe source_freshness_probe();

// The worker threads of the code-review server: one per processor the process may run on, each with an 8 MiB
// stack, so that the depth a tool call can reach does not follow the stack limit of the shell that started it.
tessel::mcp::RunSettings mcp_run_settings();

// The code graph the server asked for: the working tree of the root with tests and documents, or, with a
// revision list, the merged graph of those revisions (repeated names once, first occurrence kept) together
// with the list actually built.
std::expected<tessel::mcp::tools::WorkspaceBuild, std::string> build_workspace_graph(
    const tessel::mcp::tools::WorkspaceBuildRequest& request);

// Whether a change to `path` calls for a new graph: a source file of a language the build parses, or a
// markdown or reStructuredText document (extension "md" or "rst", any ASCII case).
bool is_workspace_graph_path(const std::filesystem::path& path);

}  // namespace vantrel::cli
