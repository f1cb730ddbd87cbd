#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ferrule::support {

// Whether `value` is the JSON string `text`. The library's own `value == "text"` first makes a JSON value of
// the literal, an allocation inside an operator declared not to throw: refused, it ends the process. This
// one reads the string in place and allocates nothing.
bool json_text_equal(const nlohmann::json& value, std::string_view text) noexcept;

}  // namespace ferrule::support
