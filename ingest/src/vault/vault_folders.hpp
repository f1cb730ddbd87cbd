#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "vault/note_parser.hpp"
#include "vault/vault_build.hpp"
#include "vault/vault_edges.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

namespace vantrel::ingest::vault {

// The folder stage: a `Folder` node for every folder that holds a note at some depth and has no folder note
// (a note F.md beside the folder F, or F/N.md inside it, where the dialect pairs them), titled and described
// from the folder's index.md; `CONTAINS` edges from each folder to the notes and folders directly inside it,
// and the folder-note edge between a folder note and the notes of its folder. Returns the edges; writes the
// nodes. Fails only with the error of the node load.
std::expected<EdgeTables, std::string> build_vault_folders(tessel::graph::dir_graph::DirGraph& graph,
                                                           const std::vector<ParsedNote>& notes,
                                                           const std::map<std::string, std::filesystem::path>& folder_index,
                                                           const VaultConfig& config, VaultBuildReport& report);

}  // namespace vantrel::ingest::vault
