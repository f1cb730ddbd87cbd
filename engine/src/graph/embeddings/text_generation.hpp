#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/embeddings/embedding_store.hpp"
#include "graph/embeddings/text_embedder.hpp"

// The pieces a generation of vectors from a text column shares: which entities a pass embeds under its mode,
// and the batch loop that asks the model and checks what it answers.
namespace tessel::graph::embeddings {

// missing: only entities without a vector; changed: also those whose recorded text hash differs from their
// text now (or was never recorded); all: every entity with text.
enum class EmbedMode : std::uint8_t { Missing, Changed, All };

// What a pass takes to the model, and the entities it left alone.
struct TextSelection {
  std::vector<GenerationItem> items;
  std::uint64_t no_text = 0;  // no text: absent, not a string, or empty
  std::uint64_t skipped = 0;  // a vector that the mode keeps
  std::uint64_t changed = 0;  // a vector embedded again because its text changed
};

// Adds entity `id` with its text (none when it has no string, or an empty one) to the selection, against the
// existing store (none: every entity with text is taken).
void select_text(TextSelection& selection, const EmbeddingStore* store, EmbedMode mode, std::uint32_t id,
                 std::optional<std::string_view> text);

// Embeds the items batch by batch into `working` (a batch size of 0 counts as 1), recording each item's text
// hash, and checks every answer: one vector per text, `dimension` components each, all finite. The first
// failure ends the loop; vectors stored before it stay in `working`, which the caller then drops.
std::expected<void, std::string> embed_in_batches(EmbeddingStore& working, std::span<const GenerationItem> items,
                                                  TextEmbedder& embedder, std::size_t dimension,
                                                  std::size_t batch_size);

}  // namespace tessel::graph::embeddings
