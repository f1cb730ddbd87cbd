/*
 * Checks the shape of the manifest's block, then leaves the syntax of the value to
 * `parse_valid_time_default` and puts the key's name in front of its error.
 */
#include "valid_time_extension.hpp"

#include "server_cli.hpp"

namespace tessel::mcp {

std::expected<std::optional<std::string>, std::string> read_valid_time_extension(const nlohmann::json& extensions) {
  const auto block = extensions.find("valid_time");
  if (block == extensions.end()) return std::nullopt;
  if (!block->is_object()) return std::unexpected(std::string("extensions.valid_time must be a map with an optional 'default' key"));
  // Keys are checked before `default` is looked up, so a misspelt `defualt` is refused and not
  // taken for a missing default.
  for (const auto& [key, value] : block->items()) {
    if (key != "default") {
      return std::unexpected("extensions.valid_time: unknown key '" + key + "'; the only key is 'default'");
    }
  }
  const auto given = block->find("default");
  if (given == block->end()) return std::nullopt;
  // An explicit null is refused here, unlike an absent key.
  if (!given->is_string()) {
    return std::unexpected(std::string("extensions.valid_time.default must be 'today', 'all' or a YYYY-MM-DD date"));
  }
  auto parsed = parse_valid_time_default(given->get_ref<const std::string&>());
  if (!parsed) return std::unexpected("extensions.valid_time.default: " + parsed.error());
  return std::optional<std::string>(std::move(*parsed));
}

}  // namespace tessel::mcp
