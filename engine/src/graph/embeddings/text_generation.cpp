/*
 * Chooses which entities a pass must embed, then sends their texts to the model and writes the
 * answers to a store. select_text records each chosen text with its hash; embed_in_batches stores
 * that hash beside the vector, and a later pass in Changed mode compares against it. The caller
 * loads and releases the embedder around the batch loop, which does neither.
 */
#include "graph/embeddings/text_generation.hpp"

#include <algorithm>

#include "graph/embeddings/vector_metric.hpp"

namespace tessel::graph::embeddings {

void select_text(TextSelection& selection, const EmbeddingStore* store, EmbedMode mode, std::uint32_t id,
                 std::optional<std::string_view> text) {
  if (!text || text->empty()) {
    ++selection.no_text;
    return;
  }
  const std::uint64_t hash = text_source_hash(*text);
  // An entity without a vector skips this block and is taken in every mode, without counting as
  // changed.
  if (store != nullptr && mode != EmbedMode::All && store->slot_of(id)) {
    if (mode == EmbedMode::Missing) {
      ++selection.skipped;
      return;
    }
    const auto recorded = store->source_hashes().find(id);
    // A vector with no recorded hash counts as changed, since nothing shows which text it came
    // from.
    if (recorded != store->source_hashes().end() && recorded->second == hash) {
      ++selection.skipped;
      return;
    }
    ++selection.changed;
  }
  // The entity id travels in the item's slot field, and set_embedding later receives it from
  // there.
  selection.items.push_back({std::string(*text), hash, id});
}

std::expected<void, std::string> embed_in_batches(EmbeddingStore& working, std::span<const GenerationItem> items,
                                                  TextEmbedder& embedder, std::size_t dimension,
                                                  std::size_t batch_size) {
  const std::size_t step = std::max<std::size_t>(batch_size, 1);
  std::vector<std::string> texts;
  for (std::size_t begin = 0; begin < items.size(); begin += step) {
    const auto batch = items.subspan(begin, std::min(step, items.size() - begin));
    texts.clear();
    for (const GenerationItem& item : batch) texts.push_back(item.text);
    auto vectors = embedder.embed(texts);
    if (!vectors) return std::unexpected(std::move(vectors.error()));
    if (vectors->size() != batch.size()) {
      return std::unexpected("the model returned " + std::to_string(vectors->size()) + " vectors for " +
                             std::to_string(batch.size()) + " texts");
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const std::vector<float>& vector = (*vectors)[i];
      if (vector.size() != dimension) {
        return std::unexpected("the model returned a vector of dimension " + std::to_string(vector.size()) +
                               " (expected " + std::to_string(dimension) + ")");
      }
      if (auto bad = first_non_finite(vector)) {
        return std::unexpected("the model returned an invalid vector: " +
                               non_finite_coordinate_text(bad->first, bad->second));
      }
      // A vector is written only after its own checks, though earlier ones of the same batch are
      // already stored if a later one fails.
      if (auto written = working.set_embedding(batch[i].slot, vector); !written) {
        return std::unexpected("internal error: " + written.error());
      }
      working.set_source_hash(batch[i].slot, batch[i].source_hash);
    }
  }
  return {};
}

}  // namespace tessel::graph::embeddings
