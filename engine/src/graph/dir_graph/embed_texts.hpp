#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/embeddings/text_embedder.hpp"
#include "graph/embeddings/text_generation.hpp"

// Computing the vectors of one text column over every node of a type with the host's embedder, outside any
// statement: what a vault build runs for the targets its declaration names after each build. The vectors go
// into the node store (type, column + "_emb"), which is replaced whole once every batch has been checked, so a
// failure leaves the graph as it was.
namespace tessel::graph::dir_graph {

struct EmbedTextsOptions {
  std::size_t batch_size = 256;
  // Load the model (and report its dimension) even when nothing needs embedding.
  bool load_always = false;
};

struct EmbedTextsResult {
  std::uint64_t embedded = 0;
  std::uint64_t no_text = 0;
  std::uint64_t skipped = 0;
  std::uint64_t changed = 0;
  std::uint64_t dimension = 0;
};

// The property a generation over `node_type` reads for `text_column`: seen through the type's id and title
// aliases; accepted when it is "id" or "title", when some node of the type carries it, or when it is one of
// the names a node answers without storing ("node_type", "label", "name", "type"); refused otherwise.
std::expected<std::string, std::string> check_text_column(const DirGraph& graph, std::string_view node_type,
                                                          std::string_view text_column);

// Embeds the text column of the type's nodes under `mode` and installs the store; takes the graph for writing
// (copied first when shared) only to install it. The errors are the texts callers show as they are.
std::expected<EmbedTextsResult, std::string> embed_texts(SharedGraph& graph, std::string_view node_type,
                                                         std::string_view text_column, embeddings::EmbedMode mode,
                                                         embeddings::TextEmbedder& embedder,
                                                         const EmbedTextsOptions& options = {},
                                                         std::optional<std::string_view> metric = std::nullopt);

}  // namespace tessel::graph::dir_graph
