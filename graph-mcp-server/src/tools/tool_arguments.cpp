/*
 * Reads optional tool arguments by looking up the key and checking the JSON type before
 * converting, so a missing or mistyped value gives an empty result instead of an exception. The
 * source roots come from the server's configuration instead.
 */
#include "tools/tool_arguments.hpp"

#include "server/core/method_server.hpp"

namespace tessel::mcp::tools {

std::optional<std::string> text_argument(const nlohmann::json& arguments, const char* name) {
  const auto it = arguments.find(name);
  return it != arguments.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

std::optional<std::uint64_t> count_argument(const nlohmann::json& arguments, const char* name) {
  const auto it = arguments.find(name);
  if (it == arguments.end() || !it->is_number_integer()) return std::nullopt;
  // Unsigned values are read first, since one above the signed 64-bit range would turn negative
  // below. A signed 5 still passes, and -1 is absent.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  const auto value = it->get<std::int64_t>();
  return value >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(value)) : std::nullopt;
}

std::optional<bool> flag_argument(const nlohmann::json& arguments, const char* name) {
  const auto it = arguments.find(name);
  return it != arguments.end() && it->is_boolean() ? std::optional<bool>(it->get<bool>()) : std::nullopt;
}

std::vector<std::string> current_source_roots(const ferrule::core::ToolCallContext& context) {
  const auto& provider = context.server.config().source_roots_provider;
  return provider ? provider->source_roots() : std::vector<std::string>{};
}

}  // namespace tessel::mcp::tools
