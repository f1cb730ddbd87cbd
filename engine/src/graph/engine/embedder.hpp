#pragma once

#include "graph/embeddings/text_embedder.hpp"

// What a host implements to give the engine a text embedder, and the holder it registers it through
// (Engine::set_embedder): the engine never makes a model of its own.
namespace tessel::graph::engine {

using embeddings::CallableEmbedder;
using embeddings::EmbedderHolder;
using embeddings::TextEmbedder;

// What a host that constructs models on request hands a server: the model that a settings text (JSON) describes,
// or why there is none.
using EmbedderConstructor =
    std::function<std::expected<std::shared_ptr<TextEmbedder>, std::string>(const std::string& settings)>;

}  // namespace tessel::graph::engine
