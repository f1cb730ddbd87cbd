#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vault/bundle_walk.hpp"
#include "vault/note_parser.hpp"
#include "vault/vault_build.hpp"
#include "vault/vault_edges.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

namespace vantrel::ingest::vault {

// The MIME type of a lower-case extension; "application/octet-stream" for one the table does not know.
std::string_view mime_type_for_extension(std::string_view extension);

// The attachment stage: every walked file that a note references becomes an `Image` (PNG, JPEG, GIF, WebP) or
// `Attachment` node keyed by its vault path, every reference an edge from the note carrying its ordinal, alt
// text and section; a reference that names no file, or whose file name fits several, becomes a provisional
// node marked missing and a warning. Nothing is done unless the dialect collects attachments.
std::expected<EdgeTables, std::string> build_vault_attachments(tessel::graph::dir_graph::DirGraph& graph,
                                                               const std::vector<ParsedNote>& notes,
                                                               const std::vector<BundleFile>& attachments,
                                                               const VaultConfig& config, VaultBuildReport& report);

}  // namespace vantrel::ingest::vault
