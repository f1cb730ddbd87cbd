#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace tessel::graph::dir_graph {
class DirGraph;
}
namespace tessel::graph::embeddings {
class TextEmbedder;
}

namespace vantrel::ingest::vault {

struct CarriedEmbeddings {
  std::uint64_t stores = 0;   // node stores that received at least one vector
  std::uint64_t vectors = 0;  // vectors copied
  std::uint64_t skipped = 0;  // vectors whose node has no node of the same type and id in the new graph
};

// Copies the node embedding stores of `previous` into `rebuilt`, matching nodes by type and id, so that a
// rebuild of a vault keeps the vectors of every node it built again; the vectors of nodes that are gone are
// dropped. A store's dimension, metric, model and per-vector text hashes travel with it. `rebuilt` must be
// held by the caller alone.
CarriedEmbeddings carry_over_embeddings(tessel::graph::dir_graph::DirGraph& rebuilt,
                                        const tessel::graph::dir_graph::DirGraph& previous);

struct VaultBuild;

// What computing one embed target gave: the number of vectors made, or why none could be.
struct EmbedTargetOutcome {
  std::string type;
  std::string column;
  std::expected<std::uint64_t, std::string> embedded;
};

// Computes the vectors of the embed targets the build's report lists, in order, with `embedder` (none: the
// report gets one warning that nothing was computed). Only texts that changed since the vectors the graph
// already holds go to the model. A target that fails is a warning of the report and the others still run.
std::vector<EmbedTargetOutcome> run_embed_targets(VaultBuild& build, tessel::graph::embeddings::TextEmbedder* embedder);

}  // namespace vantrel::ingest::vault
