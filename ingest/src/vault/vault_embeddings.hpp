#pragma once

#include <cstdint>

namespace tessel::graph::dir_graph {
class DirGraph;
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

}  // namespace vantrel::ingest::vault
