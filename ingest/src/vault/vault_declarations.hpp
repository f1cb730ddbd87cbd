#pragma once

#include <filesystem>

#include "graph/engine/graphs.hpp"
#include "vault/vault_build.hpp"
#include "vault/vault_config.hpp"

// The graph-level sections of a vault's declaration made graph state once every note and edge is written:
// property indexes, text indexes, the ontology and the embedding targets. Nothing here fails a build; each
// refusal is a line of the report and the next item follows. Under the obsidian dialect the vault's own skill
// documents (`.tessel/skills/*.md`) are then stored in the graph; a symbolic link there is refused, as the
// bundle walk refuses links among the notes.
namespace vantrel::ingest::vault {

struct VaultDeclaration;

// `declaration` none: nothing is declared, and nothing is installed.
void apply_vault_declarations(const std::filesystem::path& root, VaultDialect dialect,
                              const VaultDeclaration* declaration, tessel::graph::engine::Graph& graph,
                              VaultBuildReport& report);

}  // namespace vantrel::ingest::vault
