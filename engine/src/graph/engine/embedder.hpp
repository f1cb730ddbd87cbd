#pragma once

#include "graph/embeddings/text_embedder.hpp"

// What a host implements to give the engine a text embedder, and the holder it registers it through
// (Engine::set_embedder): the engine never makes a model of its own.
namespace tessel::graph::engine {

using embeddings::CallableEmbedder;
using embeddings::EmbedderHolder;
using embeddings::TextEmbedder;

}  // namespace tessel::graph::engine
