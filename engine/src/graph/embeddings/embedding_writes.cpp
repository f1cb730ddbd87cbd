/*
 * Checks and applies batches of caller-supplied vectors, and converts between text column names
 * and store names. A batch passes through three stages whose order matters: every entry is
 * checked, then compared with what is stored, and only then are the differing ones written. The
 * store is an in-out optional, which the write stage fills when it arrives empty.
 */
#include "graph/embeddings/embedding_writes.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <limits>

namespace tessel::graph::embeddings {
namespace {

std::string entity_word(EntityKind kind) { return kind == EntityKind::Node ? "node" : "relationship"; }
std::string id_word(EntityKind kind) { return kind == EntityKind::Node ? "Node" : "Relationship slot"; }

}  // namespace

// No metric given counts as valid; callers treat that as "keep what the store has".
std::expected<void, std::string> check_metric_name(std::optional<std::string_view> metric) {
  if (!metric || parse_vector_metric(*metric)) return {};
  return std::unexpected("Unknown distance metric '" + std::string(*metric) +
                         "'. Use cosine, dot_product, euclidean, or poincare.");
}

std::string embedding_store_name(std::string_view text_column) { return std::string(text_column) + "_emb"; }

// Inverse of embedding_store_name: "title_emb" gives "title". A bare "_emb" gives nothing, because
// the column name would be empty.
std::optional<std::string> strip_emb_suffix(std::string_view store_name) {
  if (store_name.size() <= 4 || !store_name.ends_with("_emb")) return std::nullopt;
  return std::string(store_name.substr(0, store_name.size() - 4));
}

std::expected<SetEmbeddingsResult, std::string> set_embeddings_checked(
    std::optional<EmbeddingStore>& store, EntityKind kind, std::span<const VectorEntry> entries,
    std::optional<std::string_view> metric, std::string_view parameter_name, const EntityChecks& checks,
    const EmbeddingWriteLimits& limits) {
  // An empty batch succeeds before the metric is looked at, with all counts zero even if the store
  // holds vectors.
  if (entries.empty()) return SetEmbeddingsResult{};
  if (auto bad = check_metric_name(metric); !bad) return std::unexpected(bad.error());
  if (entries.size() > limits.max_entries) {
    return std::unexpected("the batch holds " + std::to_string(entries.size()) + " embeddings, more than max_entries (" +
                           std::to_string(limits.max_entries) + "); split it or raise max_entries");
  }
  // An existing store fixes the length; otherwise the first entry sets it and the rest must match.
  const std::size_t dimension = store ? store->dimension() : entries.front().vector.size();
  if (dimension == 0) return std::unexpected("Embedding vectors must not be empty");
  // A store without a recorded metric is compared as cosine, so "euclidean" is refused for it
  // while "cosine" passes and is recorded further down.
  if (store && metric) {
    const std::string stored = store->metric().value_or("cosine");
    if (stored != *metric) {
      return std::unexpected("Store metric is '" + stored + "', but this batch requested '" + std::string(*metric) + "'");
    }
  }
  hashing::FlatHashSet<std::uint64_t> seen;
  seen.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const VectorEntry& entry = entries[i];
    if (!seen.insert(entry.id).second) {
      return std::unexpected(id_word(kind) + " " + std::to_string(entry.id) + " appears more than once in the batch");
    }
    if (entry.id > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(id_word(kind) + " " + std::to_string(entry.id) + " does not fit a 32-bit " +
                             entity_word(kind) + " index");
    }
    // The check callback may be left empty, but label must be set, since the length and finiteness
    // errors call it.
    if (checks.check) {
      if (auto bad = checks.check(entry.id)) return std::unexpected(*bad);
    }
    const std::string where = " (" + std::string(parameter_name) + "[" + std::to_string(i) + "])";
    if (entry.vector.size() != dimension) {
      return std::unexpected("Embedding for " + entity_word(kind) + " " + checks.label(entry.id) + where +
                             " has dimension " + std::to_string(entry.vector.size()) + ", expected " +
                             std::to_string(dimension));
    }
    if (auto bad = first_non_finite(entry.vector)) {
      return std::unexpected("Invalid embedding for " + entity_word(kind) + " " + checks.label(entry.id) + where + ": " +
                             non_finite_coordinate_text(bad->first, bad->second));
    }
  }
  // Taken before the write stage fills `store`, after which the two cases could not be told apart.
  const bool created = !store.has_value();
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const VectorEntry& entry = entries[i];
    bool same = false;
    if (store) {
      const auto old = store->vector_of(entry.id);
      // An equal vector that still has a source hash counts as changed, so that the write loop
      // erases the hash. Comparison is by float equality, so 0.0 and -0.0 match; NaN was refused
      // above.
      same = old && std::equal(old->begin(), old->end(), entry.vector.begin(), entry.vector.end()) &&
             !store->source_hashes().contains(entry.id);
    }
    if (!same) changed.push_back(i);
  }
  const bool adopt_metric = store && metric && !store->metric();
  // Nothing to write: returning here also leaves the store's model in place.
  if (!created && changed.empty() && !adopt_metric) {
    return SetEmbeddingsResult{store->slot_count(), dimension, 0, false};
  }
  if (created) store = EmbeddingStore::with_metric(dimension, metric ? std::optional<std::string>(*metric) : std::nullopt);
  for (std::size_t i : changed) {
    // Every length was checked against the store's dimension above.
    if (auto written = store->set_embedding(entries[i].id, entries[i].vector); !written) {
      return std::unexpected("internal error: " + written.error());
    }
    store->erase_source_hash(entries[i].id);
  }
  // One written vector is enough to clear the model, since it no longer describes every vector in
  // the store.
  store->set_model(std::nullopt);
  if (adopt_metric) store->set_metric(std::string(*metric));
  // For a store of 10 and a batch with one equal, one overwritten and one new vector, stored is 11
  // and changed is 2.
  return SetEmbeddingsResult{store->slot_count(), dimension, changed.size(), created};
}

}  // namespace tessel::graph::embeddings
