#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/engine/graphs.hpp"
#include "vault/vault_config.hpp"

namespace vantrel::ingest::vault {

struct VaultBuildReport {
  std::vector<std::pair<std::string, std::string>> embed_targets;  // (node type, text column) the declaration asks for
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::uint64_t files_scanned = 0;  // markdown files the walk listed as notes
  std::uint64_t concepts = 0;       // parsed notes, that is note nodes
  std::map<std::string, std::uint64_t> nodes;
  std::map<std::string, std::uint64_t> edges;
  std::uint64_t dangling_links = 0;
  std::uint64_t folder_notes = 0;
  std::uint64_t missing_attachments = 0;
  std::uint64_t ambiguous_attachments = 0;
  std::uint64_t indexes_declared = 0;
  std::uint64_t text_indexes_built = 0;
  std::uint64_t skills_imported = 0;
  std::uint64_t recipes_imported = 0;
  std::uint64_t forced_chunk_splits = 0;  // extra chunks made by splitting blocks over the chunk limits
};

// The kind of the build diagnostics a vault graph carries its build's warnings as.
inline constexpr std::string_view kVaultBuildWarningKind = "vault_build_warning";

struct VaultBuild {
  VaultBuildReport report;
  tessel::graph::engine::Graph graph;
};

// Builds the graph of one vault directory: a node per note (one type per label) with its front matter as
// properties, `Source` nodes for web links, a `Tag` hub per tag, an edge per link resolved to its note, and a
// provisional `Concept` node for every link target that names no note. Notes that cannot be read, broken
// links and every parse message land in the report; only a vault directory that is missing, or a node or
// edge load the graph refuses, fails the build. `threads` parse notes at once; 0 takes the threads the system
// grants.
std::expected<VaultBuild, std::string> build_vault_graph(const std::filesystem::path& root, const VaultConfig& options,
                                                         unsigned threads);

// The report as the text `rebuild_graph` answers: one line per count, then the errors and the warnings.
std::string vault_build_report_text(const VaultBuildReport& report);

// The lookup key of a link target: ASCII lower case, runs of blanks, '-' and '_' as one '-', none at the ends.
std::string slugify_link_key(std::string_view text);

}  // namespace vantrel::ingest::vault
