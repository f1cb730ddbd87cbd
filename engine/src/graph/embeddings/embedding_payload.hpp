#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "graph/embeddings/embedding_stores.hpp"

// The saved forms of embedding stores and of their HNSW indexes, as the optional sections of a saved graph
// carry them. Stores come in ascending key order with their id pairs and text hashes sorted by id; norms are
// not saved (they are recomputed on load) and each index travels in a payload of its own with its tracker.
namespace tessel::graph::embeddings {

std::vector<std::uint8_t> encode_store_payload(const StoreMap& stores);
// Decodes the stores of a payload; every count is checked against the bytes left and the id pairs against the
// slot list, so damaged bytes are refused and never reserve more than the input holds.
std::expected<std::vector<DecodedStore>, std::string> decode_store_payload(std::span<const std::uint8_t> bytes);

// The indexes of the stores that have one, keyed as the stores are.
std::vector<std::uint8_t> encode_index_payload(const StoreMap& stores);
// Restores each saved index into its store after checking it against the store (dimension, slot count,
// neighbour lists, level draws, tracker); the first failure refuses the whole payload and changes nothing.
std::expected<void, std::string> restore_index_payload(std::span<const std::uint8_t> bytes, StoreMap& stores);

}  // namespace tessel::graph::embeddings
