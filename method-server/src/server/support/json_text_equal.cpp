/*
 * Compares a JSON value with text by reference, without a copy.
 */
#include "server/support/json_text_equal.hpp"

#include <nlohmann/json.hpp>

namespace ferrule::support {

bool json_text_equal(const nlohmann::json& value, std::string_view text) noexcept {
  // The type is tested first: get_ref throws for any other type, which would end the process in a
  // noexcept function.
  return value.is_string() && value.get_ref<const std::string&>() == text;
}

}  // namespace ferrule::support
