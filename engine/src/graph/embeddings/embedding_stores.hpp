#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/embeddings/embedding_store.hpp"
#include "graph/embeddings/embedding_writes.hpp"

namespace tessel::graph::embeddings {

// (entity type, store name); ordered so that listings and saved sections come in ascending key order.
using StoreKey = std::pair<std::string, std::string>;
// Orders keys by type, then name, and finds a key from two string views without building strings.
struct StoreKeyLess {
  using is_transparent = void;
  using Views = std::pair<std::string_view, std::string_view>;
  static Views views(const StoreKey& key) { return {key.first, key.second}; }
  static Views views(const Views& key) { return key; }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return views(a) < views(b);
  }
};
using StoreMap = std::map<StoreKey, EmbeddingStore, StoreKeyLess>;

// The node stores and the relationship stores of one graph, in two maps, so that a node type and a
// relationship type of the same name never share a store.
struct EmbeddingStores {
  StoreMap nodes;
  StoreMap relationships;

  const EmbeddingStore* node_store(std::string_view type, std::string_view name) const;
  const EmbeddingStore* relationship_store(std::string_view type, std::string_view name) const;
  EmbeddingStore* node_store(std::string_view type, std::string_view name);
  EmbeddingStore* relationship_store(std::string_view type, std::string_view name);
};

// embedding() naming a store that node type T lacks: the base message, with a hint naming N_emb when N lacks
// the suffix and that store exists.
std::string missing_node_embedding_message(const EmbeddingStores& stores, std::string_view store_name,
                                           std::string_view node_type);

// vector_score() or text_score() on relationships of a type without the named store. `text_score_column` is
// the column when the name came from a text_score call.
std::string relationship_missing_embedding_error(const EmbeddingStores& stores, std::string_view relationship_type,
                                                 std::optional<std::string_view> text_score_column,
                                                 std::string_view store_name);

// A relationship store as a saved section gives it back: no id map, no norms, no index.
struct DecodedStore {
  std::string type;
  std::string name;
  std::size_t dimension = 0;
  std::vector<float> data;
  std::vector<std::uint64_t> slot_ids;
  std::optional<std::string> metric;
  std::optional<std::string> model;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> text_hashes;
};

// What the loaded graph answers about an entity of a store: whether it is live, its type's name, and for
// relationships their endpoints and whether a node is live.
struct EntityProbe {
  std::function<bool(std::uint32_t id)> live;
  std::function<std::string(std::uint32_t id)> type_name;
  std::function<std::optional<std::pair<std::uint32_t, std::uint32_t>>(std::uint32_t slot)> endpoints;
  std::function<bool(std::uint32_t node)> node_live;
};

// Builds the relationship stores of a loaded graph, refusing the first store that breaks the record's
// invariants or no longer matches the graph with "store '<type>.<name>' is invalid: <reason>"; nothing is
// returned on a refusal. Slots wider than 32 bits are refused: looked up by their low bits they would attach
// vectors to another relationship.
std::expected<StoreMap, std::string> load_relationship_embedding_stores(std::span<const DecodedStore> decoded,
                                                                        const EntityProbe& probe);
// The same for node stores, whose ids are node indexes ("node <id> is not live", ...); endpoints are not read.
std::expected<StoreMap, std::string> load_node_embedding_stores(std::span<const DecodedStore> decoded,
                                                                const EntityProbe& probe);

}  // namespace tessel::graph::embeddings
