/*
 * Looks up embedding stores by type and name, words the errors for a store that is absent, and
 * turns decoded stores from a saved graph into live ones. Loading runs each decoded store through
 * one checker, which builds it, tests its structure, rebuilds its norms, attaches the source
 * hashes and then asks the probe about each entity. The first refusal ends the whole load, and
 * stores built before it are dropped with the local map.
 */
#include "graph/embeddings/embedding_stores.hpp"

#include <limits>

#include "text/single_quote.hpp"

namespace tessel::graph::embeddings {

using text::single_quoted;

namespace {

// Serves the four lookups below: Map deduces as const or non-const, so the returned pointer has
// the same constness as the map. The pair of views goes straight to the map's transparent
// comparison. Null means no such store; otherwise the pointer leads into the map's own element and
// holds until that element is erased.
template <typename Map>
auto find_store(Map& map, std::string_view type, std::string_view name) -> decltype(&map.begin()->second) {
  const auto found = map.find(std::pair<std::string_view, std::string_view>(type, name));
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

const EmbeddingStore* EmbeddingStores::node_store(std::string_view type, std::string_view name) const {
  return find_store(nodes, type, name);
}
const EmbeddingStore* EmbeddingStores::relationship_store(std::string_view type, std::string_view name) const {
  return find_store(relationships, type, name);
}
EmbeddingStore* EmbeddingStores::node_store(std::string_view type, std::string_view name) {
  return find_store(nodes, type, name);
}
EmbeddingStore* EmbeddingStores::relationship_store(std::string_view type, std::string_view name) {
  return find_store(relationships, type, name);
}

std::string missing_node_embedding_message(const EmbeddingStores& stores, std::string_view store_name,
                                           std::string_view node_type) {
  const std::string base =
      "embedding(): no embedding " + single_quoted(store_name) + " found for node type " + single_quoted(node_type);
  const std::string suffixed = embedding_store_name(store_name);
  // The hint needs both conditions: with 'title' asked for and 'title_emb' present, the message
  // suggests 'title_emb'. A name already ending in "_emb" gets the base text alone.
  if (!store_name.ends_with("_emb") && stores.node_store(node_type, suffixed)) {
    return base + ". Did you mean " + single_quoted(suffixed) + "? embedding() takes the embedding store name, as vector_score() does.";
  }
  return base;
}

std::string relationship_missing_embedding_error(const EmbeddingStores& stores, std::string_view relationship_type,
                                                 std::optional<std::string_view> text_score_column,
                                                 std::string_view store_name) {
  const std::string type(relationship_type);
  // A text_score call is answered wholly in this branch from the column, and store_name is not
  // read. The vector_score wording below is reached only without a column.
  if (text_score_column) {
    const std::string column(*text_score_column);
    const std::string base =
        "text_score(): no embedding for property " + single_quoted(column) + " on relationship type " + single_quoted(type);
    // Catches a store name passed where the text column belongs: 'body_emb' with a store of that
    // name loses its last 4 characters and the message proposes 'body'.
    if (column.ends_with("_emb") && stores.relationship_store(type, column)) {
      const std::string bare = column.substr(0, column.size() - 4);
      return base + ". " + single_quoted(column) + " is the embedding store of " + single_quoted(bare) + ". Did you mean " +
             single_quoted(bare) + "? text_score(r, " + single_quoted(bare) + ", <query text>) takes the text column.";
    }
    return base + ". Embed it first with MATCH ()-[r:" + type +
           "]->() WITH collect(r) AS rs CALL db.relationship_embeddings.embed({type: " + single_quoted(type) +
           ", text_column: " + single_quoted(column) + ", relationships: rs}).";
  }
  const std::string base =
      "vector_score(): no embedding " + single_quoted(store_name) + " found for relationship type " + single_quoted(type);
  const std::string suffixed = embedding_store_name(store_name);
  // The reverse mix-up: vector_score was given 'body' while only 'body_emb' exists. The message
  // offers both ways out, the store name here or text_score with the column.
  if (stores.relationship_store(type, suffixed)) {
    return base + ". Did you mean " + single_quoted(suffixed) + "? vector_score() takes the embedding store name; text_score(r, " +
           single_quoted(store_name) + ", <query text>) takes the text column.";
  }
  return base;
}

namespace {

// The first reason a decoded store is refused, or the built store.
std::expected<EmbeddingStore, std::string> build_loaded_store(const DecodedStore& d, EntityKind kind,
                                                              const EntityProbe& probe) {
  const bool edges = kind == EntityKind::Relationship;
  const std::string entity = edges ? "relationship slot " : "node ";
  // The parts are copied, so the decoded store stays intact for the caller's error text. A
  // repeated id is found while the id map is built, so it is reported ahead of every check below.
  auto built = EmbeddingStore::from_parts(d.dimension, d.data, d.slot_ids, d.metric, d.model);
  if (!built) return std::unexpected(entity + std::to_string(built.error()) + " appears more than once");
  EmbeddingStore& store = *built;
  if (d.type.empty()) return std::unexpected(edges ? "relationship type is empty" : "node type is empty");
  // Only the success of the strip matters here; the column it yields is dropped. A name that is
  // just "_emb" is refused too, as no column would remain.
  if (!strip_emb_suffix(d.name)) {
    return std::unexpected("embedding property '" + d.name + "' is not a canonical *_emb store name");
  }
  if (d.dimension == 0) return std::unexpected("embedding dimension is zero");
  if (auto bad = store.validate()) return std::unexpected(*bad);
  // The norms came out of from_parts empty, so this fills them as well as finding NaN or infinite
  // coordinates. Note the opposite senses: validate returns a value on failure, recompute_norms
  // returns one without an error on success.
  if (auto bad = store.recompute_norms(); !bad) {
    return std::unexpected(non_finite_coordinate_text(bad.error().first, bad.error().second));
  }
  for (const auto& [id, hash] : d.text_hashes) {
    // A source hash is accepted only for an id that has a slot, so no hash can outlive or precede
    // its vector in a loaded store.
    if (!store.slot_of(id)) {
      return std::unexpected("source hash names absent " + std::string(edges ? "relationship slot " : "node ") +
                             std::to_string(id));
    }
    store.set_source_hash(id, hash);
  }
  for (std::uint64_t id : store.slot_ids()) {
    const std::string named = entity + std::to_string(id);
    // Must come before the cast below, which keeps only the low 32 bits: id 4294967301 would
    // become 5 and be checked against the wrong entity.
    if (id > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(named + " does not fit a 32-bit " + (edges ? "relationship slot" : "node index"));
    }
    const auto slot = static_cast<std::uint32_t>(id);
    if (!probe.live(slot)) return std::unexpected(named + " is not live");
    if (const std::string actual = probe.type_name(slot); actual != d.type) {
      return std::unexpected(named + " has type '" + actual + "', expected '" + d.type + "'");
    }
    // Nodes are done at this point, so the probe's endpoints and node_live are called for
    // relationships only.
    if (!edges) continue;
    const auto ends = probe.endpoints(slot);
    if (!ends) return std::unexpected(named + " has no endpoints");
    if (!probe.node_live(ends->first) || !probe.node_live(ends->second)) return std::unexpected(named + " has a dead endpoint");
  }
  // `store` is a reference into `built`, so the explicit move hands the vectors and maps over
  // instead of copying them.
  return std::move(*built);
}

std::expected<StoreMap, std::string> load_stores(std::span<const DecodedStore> decoded, EntityKind kind,
                                                 const EntityProbe& probe) {
  // An empty list is an error, not an empty result, so a caller with no stores to load must not
  // call this.
  if (decoded.empty()) return std::unexpected("required payload contains no stores");
  StoreMap loaded;
  for (const DecodedStore& d : decoded) {
    auto store = build_loaded_store(d, kind, probe);
    if (!store) return std::unexpected("store '" + d.type + "." + d.name + "' is invalid: " + store.error());
    // Keys are unique in the map: if two decoded stores share type and name, the later one
    // replaces the earlier.
    loaded.insert_or_assign(StoreKey{d.type, d.name}, std::move(*store));
  }
  return loaded;
}

}  // namespace

std::expected<StoreMap, std::string> load_relationship_embedding_stores(std::span<const DecodedStore> decoded,
                                                                        const EntityProbe& probe) {
  return load_stores(decoded, EntityKind::Relationship, probe);
}

// The probe needs only live and type_name set for this call.
std::expected<StoreMap, std::string> load_node_embedding_stores(std::span<const DecodedStore> decoded,
                                                                const EntityProbe& probe) {
  return load_stores(decoded, EntityKind::Node, probe);
}

}  // namespace tessel::graph::embeddings
