#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vantrel::json_release {

// Parses a JSON text as nlohmann::json::parse(text, nullptr, false) does (a text that is not JSON gives a
// discarded value), except that a refused allocation part way through takes the half-built tree apart leaves
// first before std::bad_alloc leaves, instead of leaving it to the library's allocating destructor.
nlohmann::json parse_json_tree(std::string_view text);

}  // namespace vantrel::json_release
