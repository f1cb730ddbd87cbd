#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace vantrel::ingest::docs {

// Adds the markdown (.md, .mdx) and reStructuredText (.rst) documents below the source root to the code graph as
// Doc nodes keyed by their path without extension, then links them: MENTIONS to the symbols they name,
// DOCUMENTS to the files and documents they link, and, with a project id, HAS_DOC from the Project node.
// Runs after the code graph is loaded, with the graph held exclusively. Documents left out are named on
// standard error with "[docs] "; the first error of the node load or a linking step is returned unchanged.
std::expected<void, std::string> ingest_docs(tessel::graph::dir_graph::DirGraph& graph,
                                             const std::filesystem::path& root,
                                             const std::optional<std::string>& project_id, bool verbose);

// A List or Map as its compact JSON text (without typed tags; an empty text when it cannot be written); any other
// value unchanged.
tessel::datatypes::Value property_value(const tessel::datatypes::Value& value);

// The ATX headings of a markdown text outside fenced blocks, at most `limit`: the line without leading white
// space, then without its leading '#' characters, trimmed; empty headings are not kept.
std::vector<std::string> markdown_headings(std::string_view text, std::size_t limit);

}  // namespace vantrel::ingest::docs
