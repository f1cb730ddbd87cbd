#pragma once

#include <span>
#include <string>
#include <string_view>

#include "datatypes/value.hpp"

// The words the vault declaration's messages use for values.
namespace vantrel::ingest::vault {

// "an integer", "a float", "a string", "a boolean", "nothing" (null), "a list", "a mapping", else "that value".
std::string value_kind_phrase(const tessel::datatypes::Value& value);

// The names joined with ", ", in their order.
std::string join_texts(std::span<const std::string_view> names);

}  // namespace vantrel::ingest::vault
