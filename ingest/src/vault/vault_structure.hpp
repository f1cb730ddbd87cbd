#pragma once

#include <expected>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vault/note_parser.hpp"
#include "vault/vault_build.hpp"
#include "vault/vault_edges.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

namespace vantrel::ingest::vault {

// The lookups from a link's anchor to one note's constructs.
struct NoteAnchorIndex {
  std::unordered_map<std::string, std::string> label_by_key;
  std::unordered_map<std::string, std::string> key_by_lower_key;
  std::unordered_map<std::string, std::string> key_by_title;
  std::unordered_map<std::string, std::string> key_by_lower_title;
};

struct VaultStructureOutput {
  EdgeTables edge_tables;
  std::unordered_map<std::string, NoteAnchorIndex> anchor_index;  // by note id
  bool sections_declared = false;
};

// The structure stage: every construct of every note becomes a node (one batch per label, labels in byte order),
// every construct edge a row of the returned tables; rules and edge tables that produced nothing are warnings.
// `undeclared` loses the declared (label, property) pairs of every label written. Fails only with the error of a
// node batch.
std::expected<VaultStructureOutput, std::string> build_vault_structure(
    tessel::graph::dir_graph::DirGraph& graph, const std::vector<ParsedNote>& notes, const VaultConfig& config,
    const std::map<std::string, std::map<std::string, std::string>>& declared_types,
    std::set<std::pair<std::string, std::string>>& undeclared, VaultBuildReport& report);

// The construct an anchor names in the note `note_id`: its node id and label, or none.
std::optional<std::pair<std::string, std::string>> resolve_anchor(const VaultStructureOutput& structure,
                                                                  const std::string& note_id, std::string_view anchor);

}  // namespace vantrel::ingest::vault
