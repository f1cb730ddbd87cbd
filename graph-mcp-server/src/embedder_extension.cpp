#include "embedder_extension.hpp"

#include "http/json_debug_form.hpp"
#include "server/support/quoted.hpp"

namespace tessel::mcp {
namespace {

bool is_load_mode(const nlohmann::json& value) { return value == "lazy" || value == "eager"; }

// Whole seconds: a JSON integer without sign; a fraction, a string or a negative number is refused.
bool is_cooldown(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return true;
  return value.is_number_integer() && value.get<std::int64_t>() >= 0;
}

std::string no_python_host_text(const nlohmann::json& block) {
  const auto library = block.find("library");
  const bool named = library != block.end() && library->is_string();
  return "extensions.embedder.library = " +
         ferrule::support::quoted(named ? library->get<std::string>() : std::string("<a Python library>")) +
         " is a Python embedding library, but the standalone `tessel-mcp-server` binary has no Python interpreter to "
         "host it.";
}

}  // namespace

std::expected<void, std::string> register_embedder_extension(const ferrule::manifest::WorkspaceManifest* manifest) {
  if (manifest == nullptr || !manifest->extensions.is_object()) return {};
  const auto found = manifest->extensions.find("embedder");
  if (found == manifest->extensions.end()) return {};
  if (!manifest->trust.allow_embedder) {
    return std::unexpected("extensions.embedder is disabled unless the manifest explicitly sets trust.allow_embedder: true");
  }
  const nlohmann::json& block = *found;
  if (!block.is_object()) {
    return std::unexpected("extensions.embedder must be a mapping (got: " + http::json_debug_form(block) + ")");
  }
  if (const auto load = block.find("load"); load != block.end() && !is_load_mode(*load)) {
    return std::unexpected("extensions.embedder.load must be \"lazy\" or \"eager\" (got: " + load->dump() + ")");
  }
  if (const auto cooldown = block.find("cooldown"); cooldown != block.end() && !is_cooldown(*cooldown)) {
    return std::unexpected("extensions.embedder.cooldown must be a non-negative integer number of seconds (got: " +
                           cooldown->dump() + ")");
  }
  if (const auto library = block.find("library"); library != block.end() && *library == kCompiledInEmbedderLibrary) {
    const auto model = block.find("model");
    if (model == block.end() || !model->is_string()) {
      return std::unexpected(std::string("extensions.embedder.model is required when extensions.embedder.library is \"") +
                             kCompiledInEmbedderLibrary + "\"");
    }
    return std::unexpected(std::string("extensions.embedder.library = \"") + kCompiledInEmbedderLibrary +
                           "\" names an embedding library compiled into the server, and this tessel-mcp-server build "
                           "has none; name a Python embedding library instead (for example `sentence-transformers`)");
  }
  return std::unexpected(no_python_host_text(block));
}

}  // namespace tessel::mcp
