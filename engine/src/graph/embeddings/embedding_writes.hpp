#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/embeddings/embedding_store.hpp"

namespace tessel::graph::embeddings {

// Whose vectors a store holds: node stores are keyed by node index, relationship stores by relationship slot.
// Both are 32-bit numbers in storage, so a wider id can only be damage and is refused, never cut to its low bits.
enum class EntityKind : std::uint8_t { Node, Relationship };

struct VectorEntry {
  std::uint64_t id = 0;
  std::vector<float> vector;
};

struct SetEmbeddingsResult {
  std::uint64_t stored = 0;
  std::uint64_t dimension = 0;
  std::uint64_t changed = 0;
  bool created = false;
};

// The ceiling on one call's entries; the message names the option that raises it.
struct EmbeddingWriteLimits {
  std::size_t max_entries = 1'000'000;
};

// What the graph answers about an entity while a batch is checked: an error text when it is not live or not of
// the store's type, and the label naming it in messages.
struct EntityChecks {
  std::function<std::optional<std::string>(std::uint64_t id)> check;
  std::function<std::string(std::uint64_t id)> label;
};

// "Unknown distance metric '<m>'. Use cosine, dot_product, euclidean, or poincare." for a name outside the four.
std::expected<void, std::string> check_metric_name(std::optional<std::string_view> metric);

// Upserts caller-supplied vectors into `store` (created when absent, with the metric given). Every entry is
// checked before anything is written, so a refused batch leaves the store exactly as it was: the metric, the
// ceiling, the dimension, then per entry a repeated id, an id beyond 32 bits, the entity check, the vector's
// length and its finite components. Written vectors lose their source hash and the store its model; vectors
// equal to the stored ones and without a source hash are not rewritten.
std::expected<SetEmbeddingsResult, std::string> set_embeddings_checked(
    std::optional<EmbeddingStore>& store, EntityKind kind, std::span<const VectorEntry> entries,
    std::optional<std::string_view> metric, std::string_view parameter_name, const EntityChecks& checks,
    const EmbeddingWriteLimits& limits = {});

// The store name of a text column (the column followed by "_emb"), and the column of a store name.
std::string embedding_store_name(std::string_view text_column);
std::optional<std::string> strip_emb_suffix(std::string_view store_name);

}  // namespace tessel::graph::embeddings
