#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// Serialises a message for the wire while holding at most a bound of its bytes: past the bound the rest is
// only counted, so an answer far above the response limit is measured without ever being written out whole.
namespace ferrule::stdio {

struct BoundedDump {
  // The first bytes of the serialised message: all of them when `complete`.
  std::string text;
  // The length of the whole serialised message.
  std::size_t size = 0;
  bool complete() const { return text.size() == size; }
};

// Compact form, invalid UTF-8 replaced, as `dump(-1, ' ', false, replace)` writes it.
BoundedDump bounded_dump(const nlohmann::json& message, std::size_t max_bytes);

// The same with the string `at` inside `message` written as `written` stands (the inside of its JSON string
// literal, already escaped). Past the bound only the size is known, and no text is kept.
BoundedDump bounded_dump(const nlohmann::json& message, std::size_t max_bytes, const nlohmann::json* at,
                         std::string_view written);

}  // namespace ferrule::stdio
