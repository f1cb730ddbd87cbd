#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "docs/doc_record.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace vantrel::ingest::docs {

// A link target resolved against a document's directory ('/'-separated, may be empty) into a normalised path
// relative to the source root. Query and anchor are dropped; web and mail addresses, pure anchors and links that
// normalise to nothing give none. A leading '/' means the source root; ".." never climbs above it.
std::optional<std::string> resolve_doc_link(std::string_view target, std::string_view directory);

// Adds DOCUMENTS edges from each document to the File node (matched by a file name that exactly one File node
// has) or the Doc node that its markdown links and reStructuredText doc roles point to; a document never links
// itself. Returns the pairs handed to `add_doc_edges`, or its error.
std::expected<std::uint64_t, std::string> link_doc_files(tessel::graph::dir_graph::DirGraph& graph,
                                                         std::span<const DocRecord> documents);

// Adds one HAS_DOC edge from the Project node to every document. Returns 0 without documents.
std::expected<std::uint64_t, std::string> link_project_docs(tessel::graph::dir_graph::DirGraph& graph,
                                                            std::string_view project_id,
                                                            std::span<const DocRecord> documents);

}  // namespace vantrel::ingest::docs
