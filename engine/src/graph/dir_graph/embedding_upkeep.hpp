#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/indices.hpp"

// Keeps the embedding stores and text indexes in step with deletions: a vector or a document never outlives
// its entity, so that a slot reused by a later entity can never be answered with what the one deleted before
// it held.
namespace tessel::graph::dir_graph {

// Takes the vectors of the nodes out of every node store of their type, and their documents out of the node
// text indexes of their type (read from the storage, so call before the nodes leave it). A store that loses a
// vector loses its HNSW index until it is built again.
void forget_node_embeddings(DirGraph& graph, std::span<const NodeIndex> nodes);

// The same for one relationship and the relationship stores of its type, and its document in the relationship
// text indexes of its type; call before it leaves the storage.
void forget_relationship_embedding(DirGraph& graph, storage::EdgeIndex edge);

// After the storage renumbered its edges (`new_slot[old]`, all ones for an edge it dropped): every
// relationship vector and every relationship awaiting the ontology's checks takes its edge's new number; a
// dropped edge's vectors go. The vectors keep their slots, so a store keeps its index unless one went.
// Fails with the store's "internal error: ..." when a store's slots and ids disagree.
std::expected<void, std::string> renumber_relationships(DirGraph& graph, std::span<const std::uint32_t> new_slot);

}  // namespace tessel::graph::dir_graph
