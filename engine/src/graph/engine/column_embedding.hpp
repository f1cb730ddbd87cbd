#pragma once

#include "graph/dir_graph/embed_texts.hpp"

// Computing the vectors of a text column of a type with the host's embedder outside any statement, as a vault
// build does for the targets its declaration names: the vectors replace the type's store for the column whole,
// and a failure leaves the graph as it was.
namespace tessel::graph::engine {

using dir_graph::embed_texts;
using dir_graph::EmbedTextsOptions;
using dir_graph::EmbedTextsResult;

}  // namespace tessel::graph::engine
