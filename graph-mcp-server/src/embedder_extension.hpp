#pragma once

#include <expected>
#include <string>

#include "server/manifest/workspace_manifest.hpp"

// The manifest's `extensions.embedder` block, which asks the server to embed query texts with a model that a
// Python host constructs. This server process hosts no Python interpreter, so a block that passes its checks is
// still refused: the operator learns why at start-up instead of finding text scores failing later.
namespace tessel::mcp {

// The `library` value that would select an embedding library compiled into the server; no build has one.
inline constexpr const char* kCompiledInEmbedderLibrary = "native";

// Success when the manifest attaches no embedder; otherwise the start-up error, the trust check first.
std::expected<void, std::string> register_embedder_extension(const ferrule::manifest::WorkspaceManifest* manifest);

}  // namespace tessel::mcp
