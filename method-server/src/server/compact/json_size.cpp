/*
 * Adds up the length of a JSON value's text by walking it recursively, so a payload can be held
 * against a size target cheaply.
 */
#include "server/compact/json_size.hpp"

namespace ferrule::compact {

std::uint64_t json_size_estimate(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: return 4;
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? 4 : 5;
    case nlohmann::json::value_t::string: return value.get_ref<const std::string&>().size() + 2;
    case nlohmann::json::value_t::array: {
      std::uint64_t size = 2;
      for (const auto& item : value) size += json_size_estimate(item) + 1;
      return size;
    }
    case nlohmann::json::value_t::object: {
      std::uint64_t size = 2;
      // The 4 covers the key's two quotes, the colon and a comma: {"a":1} counts 2 + 1 + 1 + 4 =
      // 8, against 7 real bytes.
      for (const auto& [key, item] : value.items()) size += key.size() + json_size_estimate(item) + 4;
      return size;
    }
    default: return value.dump().size();
  }
}

}  // namespace ferrule::compact
